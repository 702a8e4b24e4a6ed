#pragma once
// One entry of a UIMenu: its label, the text the menu window shows (the label and, behind a TAB, its
// shortcut), a command id unique in the process, its check and enable state, an optional submenu it opens
// and what the application attaches to it: a message, a callback and a typed value.
//
// The item keeps its state itself; being in a menu (linked) only decides which menu marks it and where
// its frame lies. Separators are list entries labelled "---" that are never linked.

#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>

class CxMessage;
class UIMenu;

class UIMenuItem {
public:
    using Callback = std::function<void(UIMenuItem*)>;

    // Modifier bits of the shortcut shown beside the label.
    static constexpr uint32 kShift = 0x1;
    static constexpr uint32 kControl = 0x2;
    static constexpr uint32 kAlt = 0x4;
    static constexpr uint32 kOption = 0x8;

    // A copy of the message (none for null).
    UIMenuItem(const char* label, const CxMessage* message, char key, uint32 modifiers);
    // A new empty message of that code (none for 0).
    UIMenuItem(const char* label, uint32 what, char key, uint32 modifiers);
    UIMenuItem(const char* label, Callback callback);
    UIMenuItem(const CxString& label, Callback callback);
    UIMenuItem(const char* label, const DataItem& value);
    UIMenuItem(const CxString& label, const DataItem& value);
    // Opens the submenu, which the item owns from now on; the display text is the label unchanged.
    UIMenuItem(const char* label, UIMenu* submenu);
    ~UIMenuItem();
    UIMenuItem(const UIMenuItem&) = delete;
    UIMenuItem& operator=(const UIMenuItem&) = delete;

    const char* Label() const { return mLabel.Text(); }
    // The label with the shortcut part; every '&' is doubled, except after SetLabel.
    const char* DisplayText() const { return mDisplayText.Text(); }
    // The text a menu window draws: the display text with each "&&" shown as one '&'.
    CxString ShownText() const;
    // The label part and the shortcut part of the shown text (empty without a shortcut).
    CxString ShownLabel() const;
    CxString ShownShortcut() const;
    // Replaces the label; the display text keeps every '&' as it is.
    UIMenuItem* SetLabel(const char* text);
    UIMenuItem* SetEnabled(bool enabled);
    bool IsEnabled() const { return mEnabled.load(); }
    // With a submenu, marks every item below instead of this one.
    UIMenuItem* SetMarked(bool marked);
    bool IsMarked() const;
    CxMessage* Message() const { return mMessage.get(); }
    UIMenuItem* SetValue(const DataItem& value);
    const DataItem& Value() const { return *mValue; }
    UIMenu* Submenu() const { return mSubmenu; }
    // The menu the item was added to, null before (and always for separators).
    UIMenu* Menu() const { return mMenu; }
    const Callback& GetCallback() const { return mCallback; }
    int32 CommandId() const { return mId; }
    char ShortcutKey() const { return mKey; }
    uint32 Modifiers() const { return mModifiers; }
    bool IsSeparator() const { return mSeparator; }

    // The item's rectangle in its menu's window, relative to the menu's first entry; (0, 0, 0, 0) when the
    // item is in no menu. Menu rows have fixed heights, so the frame is known before the menu is shown.
    CxRect Frame() const;

    // The next command id of the process (1 first).
    static int32 TakeCommandId();

private:
    friend class UIMenu;
    // A separator's list entry.
    struct SeparatorTag {};
    explicit UIMenuItem(SeparatorTag);
    void BuildDisplayText(bool doubleAmpersands);
    void SetMarkedOwn(bool marked) { mMarked.store(marked); }

    CxString mLabel;
    CxString mDisplayText;
    int32 mId;
    char mKey = 0;
    uint32 mModifiers = 0;
    bool mSeparator = false;
    std::atomic<bool> mMarked{false};
    std::atomic<bool> mEnabled{true};
    UIMenu* mSubmenu = nullptr;
    UIMenu* mMenu = nullptr;
    Callback mCallback;
    std::unique_ptr<CxMessage> mMessage;
    std::unique_ptr<DataItem> mValue;
};
