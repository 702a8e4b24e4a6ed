#pragma once
// The horizontal value slider of the settings pages, inspectors and panels: a panel view that draws its
// bar, knob and texts itself and tracks the mouse itself. It holds one value between a minimum and a
// maximum, or two: in range mode a lower and an upper value, both measured from the left end, kept a
// minimum gap apart; in split mode a left value from the left end and a right value from the right end,
// cutting the bar into three parts.
//
// Changes made by the user reach up to three sinks: the callback object, the function callback and a copy
// of the message template (with "slidercontrol" pointing at the slider) posted through the window's looper
// to the slider's target while the slider is in a window. Press (event 1) and drag (event 0) reach every
// sink, a release (event 2) only the first present one; a change of the second handle adds 0x80 to the
// code the callbacks get. Setters called by code notify only through the message, and only SetValue and
// SetValue2 with a mode other than 3.

#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIPanelView.h"

#include <atomic>
#include <functional>
#include <memory>

class Context;
class CxMessage;
class CxTextLayout;

class SliderControl : public UIPanelView {
public:
    using FunctionCallback = void (*)(SliderControl* slider, int32 event, float value, int32 index);
    using Callback = std::function<void(SliderControl* slider, int32 event)>;

    // Flags.
    static constexpr uint32 kNoKnob = 0x1;
    static constexpr uint32 kSmallText = 0x2;
    static constexpr uint32 kReadOnly = 0x4;
    static constexpr uint32 kNoMainText = 0x8;
    static constexpr uint32 kFlat = 0x10;
    // Notify mask bits of the two-handle modes.
    static constexpr uint32 kNotifyPress = 0x1;
    static constexpr uint32 kNotifyDrag = 0x2;
    static constexpr uint32 kNotifyRelease = 0x4;
    // Events.
    static constexpr int32 kEventDrag = 0;
    static constexpr int32 kEventPress = 1;
    static constexpr int32 kEventRelease = 2;
    static constexpr int32 kSecondHandle = 0x80;
    // The value of a slider that no one has set yet.
    static constexpr float kUnsetValue = -1234.5f;
    // SetValue mode: the position follows, nothing is sent.
    static constexpr int32 kSilent = 3;

    // Colour roles.
    static constexpr uint32 kRoleColor1 = 0xE50000;
    static constexpr uint32 kRoleColor2 = 0xE40000;
    static constexpr uint32 kRoleText = 0xE60000;
    static constexpr uint32 kRoleCaption = 0xE70000;
    static constexpr uint32 kRoleSplitRight = 0xE50BDE;
    static constexpr uint32 kRolePanel = 0xF00000;

    // Texts may be null. The message template is copied.
    SliderControl(const CxRect& frame, const char* name, const char* label, const char* format, float minimum,
                  float maximum, const char* leftCaption, const char* middleCaption, const char* rightCaption,
                  const CxMessage* message, uint32 flags);
    // Placed by a layout: frame (0, 0, 100, 100), no name, the panel colour role, no message.
    SliderControl(const char* label, const char* format, float minimum, float maximum,
                  const char* leftCaption, const char* middleCaption, const char* rightCaption, uint32 flags);
    ~SliderControl() override;

    // Clamped into the range; nothing when equal to the current value. Mode bit 1 makes the position follow;
    // any mode but 3 posts the message (event 2) while in a window.
    void SetValue(float value, int32 mode);
    // The same for value 2, whose position is measured from the right end (split mode).
    void SetValue2(float value, int32 mode);
    // Range mode: value 2 := b, value := the smaller of a and b, both clamped; sends nothing.
    void SetBothValues(float a, float b);
    // The value, made whole (a half goes up) when the main text shows "%.0f".
    float GetValue() const;
    float RawValue() const { return mValue; }
    float GetValue2() const { return mValue2; }
    float Position1() const { return mPosition1; }
    float Position2() const { return mPosition2; }
    float Minimum() const { return mMinimum; }
    float Maximum() const { return mMaximum; }

    void SetAltLayout(bool rangeMode) { mRangeMode = rangeMode; }
    void SetDisplayStyle(int32 kind, uint32 styleA, uint32 styleB);
    // Replaces both texts as given (null empty); the label composition is not applied again.
    void SetLabels(const char* mainText, const char* rightText);
    void SetColors(uint32 color1, uint32 color2);
    void SetCallbackFunction(FunctionCallback function) { mFunctionCallback = function; }
    void SetCallback(Callback callback) { mCallback = std::move(callback); }
    // The handler the message is posted to through the window's looper (null: the window's own).
    void SetTarget(Context* target) { mTarget = target; }
    const CxMessage* Message() const { return mMessage.get(); }
    const CxString& MainText() const { return mMainText; }
    const CxString& RightText() const { return mRightText; }
    // The texts at the ends of the bar.
    const CxString& LeftCaption() const { return mLeftCaption; }
    const CxString& RightCaption() const { return mRightCaption; }
    float BarHeight() const { return mBarHeight; }
    bool IsTracking() const { return mTracking.load(); }

    // The main and right texts as drawn now: a dimmed slider shows its label alone and no right text.
    CxString MainDisplayText();
    CxString RightDisplayText();

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    void UpdatePreferredSize() override;
    // A bar of that height from now on instead of the font's line box (the small weight indicators).
    void SetBarHeight(float height);

    // Set directly by owners.
    bool splitMode = false;
    float minimumGap = 0;
    uint32 notifyMask = 7;
    bool fixedHeight = false;
    // A press that moved the value ends with a release notification also when no drag followed, for an
    // owner that takes each let-go value as one change (a click would otherwise end with none).
    bool releaseAfterPress = false;
    uint32 flags;

private:
    void Initialise(const char* label, const char* format, const char* leftCaption, const char* middleCaption,
                    const char* rightCaption, const CxMessage* message);
    // The position of a value from the left end; 0 for an empty range.
    float PositionOf(float value) const;
    // The position of value 2 measured from the right end (split mode); 0 for an empty range.
    float PositionFromRight(float value) const;
    float ValueAt(float position) const { return mMinimum + position * (mMaximum - mMinimum); }
    // The track position of a window x, 0 .. 1.
    float TrackPosition(float x) const;
    bool HitsBar(CxPoint point) const;
    bool RoundsToWhole() const;
    // The three modes' handle rules; handle 1 or 2.
    void MoveRangeHandle(int32 handle, float t);
    void MoveSplitHandle(int32 handle, float t);
    int32 PickHandle(float x) const;
    void Notify(int32 event, bool secondHandle, bool firstOnly);
    void PostValueMessage(int32 event);
    void Redraw(bool now);
    void TakeLineBox();
    // Drawing pieces.
    void DrawBar(CxBufferWindow& target, float p1, float p2);
    void DrawKnob(CxBufferWindow& target, float p1, float p2);
    void DrawTexts(CxBufferWindow& target);
    const CxString& TwoValueMainText();
    const CxString& TwoValueRightText();

    CxString mMainText;
    CxString mRightText;
    CxString mTwoValueMainText;
    CxString mTwoValueRightText;
    bool mTwoValueMainDerived = false;
    bool mTwoValueRightDerived = false;
    CxString mLeftCaption;
    CxString mMiddleCaption;
    CxString mRightCaption;
    std::unique_ptr<CxTextLayout> mMainLayout;
    std::unique_ptr<CxTextLayout> mRightLayout;
    std::unique_ptr<CxTextLayout> mCaptionLayout;
    CxColor mFrameColor = 0xFF888888;
    uint32 mColor1 = kRoleColor1;
    uint32 mColor2 = kRoleColor2;
    float mPosition1 = 0;
    float mPosition2 = 0;
    FunctionCallback mFunctionCallback = nullptr;
    Callback mCallback;
    // Set by the press on the mouse worker, asked by other threads.
    std::atomic<bool> mTracking{false};
    bool mRangeMode = false;
    int32 mDisplayKind = 0;
    uint32 mStyleA = 0;
    uint32 mStyleB = 0;
    float mValue = kUnsetValue;
    float mValue2 = 0;
    float mMinimum;
    float mMaximum;
    float mPreferredWidth = 260;
    float mBarHeight = 0;
    float mTextOffset = 0;
    std::unique_ptr<CxMessage> mMessage;
    Context* mTarget = nullptr;
};
