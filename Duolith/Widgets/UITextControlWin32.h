#pragma once
// The one-line text field: an optional label (at the left or above) and a box showing the committed
// text. A click in the box (or StartEditing) opens the window's in-place edit box over it; Enter, a press
// elsewhere and the window losing the focus commit the typed text, Escape keeps the old one, and either
// way the owner hears of the end through the Enter callback, else the done function, else a copy of the
// field's message ("enterpressed" true, "element" the field) posted to the window. Every character typed
// reaches the Tab callback (Tab, when one is set) or the changed function or the message ("enterpressed"
// false). With a history the right 16 units of the box open the recent-entries menu, and every commit is
// recorded in it.
//
// Text, TextString, SetText and SetTextString may be called from any thread.

#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIView.h"

#include <atomic>
#include <functional>
#include <memory>

class Context;
class CxMessage;
class CxTextLayout;
class TextHistory;
class UIWindow;

class UITextControlWin32 : public UIView {
public:
    // Field flags.
    static constexpr uint32 kFlagLineHeight = 0x1;
    static constexpr uint32 kFlagBorder = 0x40;
    static constexpr uint32 kFlagLabelAbove = 0x100;
    static constexpr uint32 kFlagReadOnly = 0x800;
    // Mouse transits, clicks, drawing itself, own minimum width and height.
    static constexpr uint32 kViewFlags = 0xC004A;
    static constexpr uint32 kViewFlagMaxWidthToPreferred = 0x100000;
    static constexpr uint32 kViewFlagMaxHeightToPreferred = 0x200000;
    static constexpr uint32 kViewFlagMinWidth = 0x40000;
    static constexpr uint32 kViewFlagMinHeight = 0x80000;
    // The most bytes an edit starts with.
    static constexpr int32 kEditCapacity = 4095;
    static constexpr float kHistoryZoneWidth = 16.0f;
    static constexpr float kTextInsetX = 4.0f;
    static constexpr float kTextInsetY = 3.0f;

    using FieldFunction = void (*)(UITextControlWin32* field);
    using FieldCallback = std::function<void(UITextControlWin32* field)>;
    using HistoryCallback = std::function<void(TextHistory* history)>;

    // The message is copied; the caller keeps its own. A label width of -1 fits the label's text.
    UITextControlWin32(const CxRect& frame, const char* name, const char* label, float labelWidth,
                       uint32 flags, const CxMessage* message);
    UITextControlWin32(const CxRect& frame, const char* name, const char* label, float labelWidth,
                       uint32 flags, FieldFunction done, FieldFunction changed);
    UITextControlWin32(const char* label, float labelWidth, uint32 flags);
    // Ends an edit of this field still open, without its completion.
    ~UITextControlWin32() override;

    // While the window has an edit open (of whichever field), the text in its box; else the committed
    // text. The text lives in a buffer of the calling thread, valid until that thread's next call.
    const char* Text();
    // This field's open edit's text, else the committed text.
    CxString TextString();
    // Null changes nothing.
    void SetText(const char* text);
    void SetTextString(const CxString& text);
    void SetLabel(const char* label);
    // The callbacks are moved in; a moved-from argument is left empty.
    void SetEnterCallback(FieldCallback callback);
    void SetTabCallback(FieldCallback callback);
    // A history of that name under the parent context (the one already there, if any); one attached before
    // stays with its context.
    void SetHistory(const char* name, Context* parent, HistoryCallback choice);
    TextHistory* History() const { return mHistory; }
    // Opens the edit box as a click at the text area's top-left corner would.
    void StartEditing();
    void LayoutTextArea() { StartEditing(); }

    CxRect TextArea() const { return mTextArea; }
    float LineHeight() const { return mLineHeight; }
    float LabelWidth() const { return mLabelWidth; }
    uint32 FieldFlags() const { return mFieldFlags; }
    bool IsFocused() const { return mFocused.load(); }
    bool IsEditOpen();
    bool IsHistoryPressed() const { return mHistoryPressed.load(); }

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void UpdatePreferredSize() override;
    void MoveTo(CxPoint point, bool redraw) override;
    void ResizeTo(float width, float height, bool redraw) override;

private:
    void Construct(const CxRect& frame, const char* label, float labelWidth, uint32 flags);
    void ApplyTextAreaRule();
    void MeasureLabel(float* width, float* height) const;
    void OpenEdit();
    // The text area read under the view lock (empty when it cannot be had).
    CxRect TextAreaLocked();
    void Completed(uint64 edit, const CxString& text, bool committed);
    void Typed(uint64 edit, UIWindow* window, uint8 character);
    void NotifyEnd();
    void PostNotification(bool enterPressed);

    std::unique_ptr<char[]> mEditBuffer;
    TextHistory* mHistory = nullptr;
    std::atomic<bool> mHistoryPressed{false};
    HistoryCallback mHistoryChoice;
    float mLabelWidth = -1;
    std::unique_ptr<CxTextLayout> mLabel;
    FieldFunction mDone = nullptr;
    FieldFunction mChanged = nullptr;
    CxRect mTextArea;
    float mInsetX = kTextInsetX;
    float mInsetY = kTextInsetY;
    std::unique_ptr<CxTextLayout> mText; // guarded by mLock
    float mLabelHeight = 0;
    std::atomic<bool> mFocused{false};
    std::atomic<bool> mDestroying{false};
    // Edits are numbered; the latest one whose end has been handled, so a second completion is ignored.
    uint64 mEdits = 0;        // guarded by mLock
    uint64 mFinishedEdit = 0; // guarded by mLock
    bool mEditOpen = false;   // guarded by mLock
    // The window's serial of this field's open edit and that window (a removed field has none of its
    // own any more); guarded by mLock.
    uint64 mWindowEdit = 0;
    UIWindow* mEditWindow = nullptr;
    std::unique_ptr<CxMessage> mMessage;
    uint32 mFieldFlags = 0;
    float mBaseWidth = 10;
    float mBaseHeight = 0;
    float mLineHeight = 0;
    uint32 mLabelPosition = 0;
    FieldCallback mEnterCallback;
    FieldCallback mTabCallback;
    CxLock mLock{""};
};
