#pragma once
// The compact value chooser: a face showing a prefix, a colon and the current entry, changed by a menu,
// by a small up/down stepper at the right end of the face (repeating while held) and by the wheel. In item
// mode its entries (at most 128: name, display name, value) live in the control, and fillers put MIDI note
// names, pitch classes and degree numerals into them; in menu mode it shows a menu given by its owner.

#include "Duolith/Views/UIControl.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class CxMessage;
class CxString;
class UIMenu;

class UIMenuSelector2 : public UIControl {
public:
    using ChangeFunction = void (*)(UIMenuSelector2* selector, int32 value);
    using ChangeFunctionObject = std::function<void(UIMenuSelector2*)>;

    // Flags.
    static constexpr uint32 kStepper = 0x2;
    static constexpr uint32 kClicksDoNothing = 0x4;
    static constexpr uint32 kClickOpensMenu = 0x8;
    static constexpr uint32 kOtherButtonsDoNothing = 0x10;
    static constexpr uint32 kDoubleClickEdits = 0x40;
    static constexpr uint32 kFullWidthFace = 0x80;
    static constexpr uint32 kReversedSteps = 0x100;

    static constexpr int32 kModeMenu = 0;
    static constexpr int32 kModeItems = 3;
    static constexpr int32 kMaxEntries = 128;
    static constexpr int32 kTextLength = 127;
    // The stepper's width at the face's right end.
    static constexpr float kStepperWidth = 20.0f;
    // Stepping while held: the mouse is polled this often, first this many times, then one less each
    // time down to the least.
    static constexpr int64 kPollInterval = 10000;
    static constexpr int32 kFirstPolls = 40;
    static constexpr int32 kSecondPolls = 20;
    static constexpr int32 kLeastPolls = 5;
    // Before the change function runs after a menu choice.
    static constexpr int64 kMenuChoiceDelay = 100000;
    // How long a wheel step shows its stepper half pressed.
    static constexpr uint32 kWheelMarkTime = 50000;

    // Spelling of note and pitch-class names.
    static constexpr int32 kSpellBoth = 0;
    static constexpr int32 kSpellSharps = 1;

    struct Entry {
        char name[kTextLength + 1] = {};
        char displayName[kTextLength + 1] = {};
        int32 value = 0;
    };

    // The menu (null: a new empty one) is owned. Texts are cut at 127 characters; null is empty.
    UIMenuSelector2(const char* prefix, const char* secondText, UIMenu* menu, uint32 flags,
                    ChangeFunction function);
    ~UIMenuSelector2() override;

    // Item mode. A 129th entry is ignored.
    void AddItem(const char* name, int32 value, const char* displayName = nullptr);
    void ClearItems();
    // MIDI notes from to to (within 0 to 127), valued by their numbers; the third argument has no effect.
    void SetNoteItems(int32 from, int32 to, int32 unused, int32 spelling);
    void AddPitchClassItems(int32 spelling);
    // For i = 1 to n: "b" and the numeral of i (value -101 - i), then the numeral (value -1 - i).
    void AddDegreeItems(int32 count);
    void SetMessage(const CxMessage* message) override;

    // Item mode: selects the entry of that value, else the nearest (the earlier of two as near). Nothing
    // is reported.
    void SetValue(int32 value);
    // The selected entry's value in item mode, else 0.
    int32 Value() const;
    void StepUp();
    void StepDown();

    int32 Mode() const { return mMode; }
    int32 CountEntries() const { return mCount; }
    const Entry* EntryAt(int32 index) const;
    int32 SelectedIndex() const { return mSelected.load(); }
    int32 MenuIndex() const { return mMenuIndex; }
    uint32 SelectorFlags() const { return mFlags; }
    UIMenu* Menu() const { return mMenu; }

    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    bool MouseUp(CxPoint point) override;
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;

    // Assigned by the owner directly.
    ChangeFunctionObject changeFunctionObject;

private:
    // The entry's display name, else its name.
    static const char* EntryText(const Entry& entry);
    void ShowSelection();
    void Step(int32 direction);
    void Notify(bool afterMenu, int32 menuIndex);
    bool InFace(CxPoint point) const;
    void RunStepper(CxPoint point);
    void OpenItemMenu();
    void OpenOwnerMenu();
    CxPoint MenuPoint(float offset);
    void Post(const CxMessage& message);
    void StartTyping();
    void TypingEnded(const CxString& text, bool accepted);
    void ClearWheelMarkLater();

    int32 mMenuIndex = -1;
    char mPrefix[kTextLength + 1] = {};
    char mSecondText[kTextLength + 1] = {};
    bool mRelabelled = false;
    CxMessage* mMessage = nullptr;
    int32 mMode = kModeMenu;
    int32 mCount = 0;
    std::array<Entry, kMaxEntries> mEntries{};
    std::atomic<int32> mSelected{0};
    UIMenu* mMenu = nullptr;
    uint32 mFlags = 0;
    bool mMenuStale = true;
    ChangeFunction mChangeFunction = nullptr;
    // Shared with what may outlive the selector (the wheel's pending mark clear, an open text edit's
    // completion): they touch it only while it is alive, and the mark clear only after the last wheel step.
    struct Lifetime {
        std::atomic<bool> alive{true};
        std::atomic<uint32> wheelSerial{0};
    };
    std::shared_ptr<Lifetime> mLifetime = std::make_shared<Lifetime>();
};
