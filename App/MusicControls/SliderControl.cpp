/*
 * Draws a horizontal bar with labels and lets the user set one value, a range of two values or a
 * split into two parts. Values are kept next to handle positions from 0 to 1: the mouse sets
 * positions and derives values with ValueAt, while the setters go the other way with PositionOf
 * and PositionFromRight. Press and drag changes are made under the window's view lock and reported
 * through Notify after its release. Drawing measures the texts first, drops the end captions when
 * they do not fit and clips the main text before the right one.
 */
#include "App/MusicControls/SliderControl.h"

#include "App/MusicControls/FormatSliderValue.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/Gradients.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32 kSliderViewFlags = 0x48;
// A frame narrower than this counts as having no width of its own, and the slider prefers
// kDefaultWidth instead.
constexpr float kNarrowFrame = 40;
constexpr float kDefaultWidth = 260;
constexpr float kSmallTextSize = 6;
// Units of wheel delta per whole bar, and with Shift for fine steps.
constexpr float kWheelUnits = 300;
constexpr float kFineWheelUnits = 4000;
constexpr float kFineDragFactor = 0.02f;
constexpr uint32 kShift = 0x1;
constexpr uint32 kSecondaryButton = 0x2;
constexpr uint8 kDimmedAlpha = 0x60;
constexpr CxColor kDarkBand = 0x22000000;
constexpr CxColor kLightBand = 0x44FFFFFF;
constexpr CxColor kKnobColor = 0xFF000000;
constexpr CxColor kKnobEdge = 0xFF666666;

// The colour of a value: a literal colour, or a role resolved; a role without a manager is the fallback.
CxColor Resolve(uint32 value, CxColor fallback) {
    const uint32 color = ColorManager::Resolve(value);
    // A resolved colour has a non-zero alpha byte and is therefore above 0xFFFFFF; a result
    // without one, such as an unresolved role, gives way to the fallback.
    return color > 0xFFFFFF ? color : fallback;
}

CxColor WithAlpha(CxColor color, uint8 alpha) {
    return (color & 0x00FFFFFF) | (uint32(alpha) << 24);
}

CxRect Box(float left, float top, float right, float bottom) {
    return CxRect(left, top, right, bottom);
}

void Shade(CxBufferWindow& target, float x0, float x1, float top, float height) {
    if (x1 <= x0)
        return;
    FillRect(target, Box(x0, top + 1, x1, top + 3), kFillBlend, kDarkBand);
    FillRect(target, Box(x0, top + height - 2, x1, top + height - 1), kFillBlend, kLightBand);
}

// Red at the left end, yellow at one half, green at the right end.
CxColor LevelColor(float q) {
    if (q < 0)
        return 0xFFFF0000;
    // The blend weight travels in the alpha byte. At q 0.25 it is int(127.75) = 127, about half
    // way to yellow; the factor 511 keeps it at 255 or less up to the end of each half.
    if (q < 0.5f)
        return BlendColor(0xFFFF0000, (uint32(int32(511 * q)) << 24) | 0xFFE800);
    if (q <= 1)
        return BlendColor(0xFFFFE800, (uint32(int32(511 * (q - 0.5f))) << 24) | 0x5BEF71);
    return 0xFF5BEF71;
}

// A label taken from a composed main text shows its percent signs single again.
CxString WithSinglePercents(const CxString& text) {
    CxString out;
    const char* p = text.Text();
    while (*p != 0) {
        out += *p;
        // A doubled sign is copied once and skipped twice, so "50%%" becomes "50%". Reading p[1]
        // stays inside the text, because it happens only when p[0] is a percent sign and not the
        // terminator.
        p += (p[0] == '%' && p[1] == '%') ? 2 : 1;
    }
    return out;
}

CxString Empty(const char* text) {
    return CxString(text != nullptr ? text : "");
}

} // namespace

SliderControl::SliderControl(const CxRect& frame, const char* name, const char* label, const char* format,
                             float minimum, float maximum, const char* leftCaption, const char* middleCaption,
                             const char* rightCaption, const CxMessage* message, uint32 flags)
    : UIPanelView(frame, name, 0, 0), flags(flags), mMinimum(minimum), mMaximum(maximum) {
    Initialise(label, format, leftCaption, middleCaption, rightCaption, message);
}

SliderControl::SliderControl(const char* label, const char* format, float minimum, float maximum,
                             const char* leftCaption, const char* middleCaption, const char* rightCaption,
                             uint32 flags)
    : UIPanelView(CxRect(0, 0, 100, 100), nullptr, kRolePanel, 0), flags(flags), mMinimum(minimum),
      mMaximum(maximum) {
    Initialise(label, format, leftCaption, middleCaption, rightCaption, nullptr);
}

SliderControl::~SliderControl() = default;

void SliderControl::Initialise(const char* label, const char* format, const char* leftCaption,
                               const char* middleCaption, const char* rightCaption,
                               const CxMessage* message) {
    SetFlags(Flags() | kSliderViewFlags);
    weight = kWeightFixed;
    if (message != nullptr) {
        // The slider keeps its own copy and puts its address in it, so a receiver can tell which
        // slider sent it.
        mMessage = std::make_unique<CxMessage>(*message);
        mMessage->ReplacePointer("slidercontrol", this);
    }
    mLeftCaption = Empty(leftCaption);
    mMiddleCaption = Empty(middleCaption);
    mRightCaption = Empty(rightCaption);
    mMainText = ComposeSliderMainText(label, format);

    CxFontEngine* engine = CxFontEngine::Instance();
    CxFont* small = (flags & kSmallText) ? engine->GetFont("system", 0, kSmallTextSize, 0) : nullptr;
    mMainLayout = std::make_unique<CxTextLayout>("", small, Resolve(kRoleText, 0xFF000000));
    if (small != nullptr)
        small->Release();
    mRightLayout = std::make_unique<CxTextLayout>("", nullptr, Resolve(kRoleText, 0xFF000000));
    mCaptionLayout = std::make_unique<CxTextLayout>("", nullptr, Resolve(kRoleCaption, 0xFF404040));

    mPreferredWidth = mFrame.Width() < kNarrowFrame ? kDefaultWidth : mFrame.Width();
    TakeLineBox();
    SetSizeLimits(-1, -1, mBarHeight, mBarHeight, kWeightFixed, alignment);
    preferredWidth = mPreferredWidth;
    preferredHeight = mBarHeight;
    ApplySizeRules();
}

void SliderControl::TakeLineBox() {
    float offset = 0;
    const float box = CxFontEngine::Instance()->LineBoxHeight(&offset, nullptr);
    if (box > 0) {
        mBarHeight = box;
        mTextOffset = offset;
    } else {
        // Without fonts (tests) the fixed line height stands in, boxed as the engine boxes a line.
        mBarHeight = TextMeasure::kLineHeight + 6;
        mTextOffset = 3;
    }
}

void SliderControl::UpdatePreferredSize() {
    preferredWidth = mPreferredWidth;
    // A height set with SetBarHeight is kept; otherwise the line box is measured anew, so a
    // changed font takes effect here.
    if (!fixedHeight)
        TakeLineBox();
    minHeight = maxHeight = preferredHeight = mBarHeight;
    ApplySizeRules();
}

void SliderControl::SetBarHeight(float height) {
    // The flag must be set before UpdatePreferredSize runs, which would otherwise replace the
    // height with that of the line box.
    fixedHeight = true;
    mBarHeight = height;
    UpdatePreferredSize();
}

// ---- Values ----

float SliderControl::PositionOf(float value) const {
    // Signs cancel in a reversed range: from 10 down to 0, the value 2.5 gives -7.5 / -10 = 0.75.
    // A range of zero puts the handle at the left end instead of dividing by zero.
    const float range = mMaximum - mMinimum;
    if (!(range != 0) || !std::isfinite(range))
        return 0;
    const float position = (value - mMinimum) / range;
    return std::isnan(position) ? 0 : std::clamp(position, 0.0f, 1.0f);
}

// Measures from the maximum, as a split slider's second value grows leftwards: in 0 to 100 a value
// of 30 stands at 0.7.
float SliderControl::PositionFromRight(float value) const {
    const float range = mMaximum - mMinimum;
    if (!(range != 0) || !std::isfinite(range))
        return 0;
    const float position = (mMaximum - value) / range;
    return std::isnan(position) ? 0 : std::clamp(position, 0.0f, 1.0f);
}

float SliderControl::TrackPosition(float x) const {
    // One pixel of frame is left out on each side. With left 10 and width 102, x 61 gives 50 / 100
    // = 0.5. Points beyond the ends are clamped, so a drag may leave the bar.
    const float length = mFrame.Width() - 2;
    if (!(length > 0))
        return 0;
    const float t = (x - mFrame.left - 1) / length;
    return std::isnan(t) ? 0 : std::clamp(t, 0.0f, 1.0f);
}

bool SliderControl::HitsBar(CxPoint point) const {
    return point.x >= mFrame.left && point.x < mFrame.right && point.y >= mFrame.top &&
           point.y < mFrame.top + mBarHeight;
}

bool SliderControl::RoundsToWhole() const {
    return mMainText.Contains("%.0f");
}

float SliderControl::GetValue() const {
    // Rounds halves upwards: 2.5 gives 3 and -2.5 gives -2. mValue keeps its fraction; only the
    // reported value is whole.
    return RoundsToWhole() ? std::floor(mValue + 0.5f) : mValue;
}

namespace {

float ClampInto(float value, float a, float b) {
    // std::clamp needs the lower bound first, and the limits may be given with the minimum above
    // the maximum.
    const float low = std::min(a, b), high = std::max(a, b);
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

} // namespace

void SliderControl::SetValue(float value, int32 mode) {
    value = ClampInto(value, mMinimum, mMaximum);
    // An unchanged value ends here, with no message and no redraw, which also ends the loop when a
    // receiver sets the same value again.
    if (value == mValue)
        return;
    mValue = value;
    // Bit 0 of the mode moves the handle along with the value; without it the handle stays where
    // it is. This setter runs no callbacks: it sends the message alone, and not even that when the
    // mode is kSilent.
    if (mode & 1)
        mPosition1 = PositionOf(value);
    if (mode != kSilent && Window() != nullptr && mMessage)
        PostValueMessage(kEventRelease);
    Redraw(false);
}

void SliderControl::SetValue2(float value, int32 mode) {
    value = ClampInto(value, mMinimum, mMaximum);
    if (value == mValue2)
        return;
    mValue2 = value;
    if (mode & 1)
        mPosition2 = PositionFromRight(value);
    if (mode != kSilent && Window() != nullptr && mMessage) {
        CxMessage sent(*mMessage);
        sent.ReplaceFloat("value2", mValue2);
        sent.ReplaceInt32("event", kEventRelease);
        Window()->PostMessageTo(&sent, mTarget);
    }
    Redraw(false);
}

void SliderControl::SetBothValues(float a, float b) {
    // The first value is capped by the second, so 80 and 50 end as 50 and 50. Both positions are
    // measured from the left here, as a range needs.
    const float second = ClampInto(b, mMinimum, mMaximum);
    const float first = std::min(ClampInto(a, mMinimum, mMaximum), second);
    if (second != mValue2)
        mPosition2 = PositionOf(second);
    if (first != mValue)
        mPosition1 = PositionOf(first);
    mValue2 = second;
    mValue = first;
    Redraw(false);
}

void SliderControl::SetDisplayStyle(int32 kind, uint32 styleA, uint32 styleB) {
    // The styles mean different things by kind: in kind 1 they go to HsvToRgb as two bytes, in
    // kinds 4 and 5 they are fill colours, and kind 5 replaces the first while drawing.
    mDisplayKind = kind;
    mStyleA = styleA;
    mStyleB = styleB;
}

void SliderControl::SetLabels(const char* mainText, const char* rightText) {
    mMainText = Empty(mainText);
    mRightText = Empty(rightText);
    // The two-value texts are derived from these strings when first needed, so they are marked
    // stale together with them.
    mTwoValueMainDerived = mTwoValueRightDerived = false;
}

void SliderControl::SetColors(uint32 color1, uint32 color2) {
    mColor1 = color1;
    mColor2 = color2;
}

// ---- Notifications ----

void SliderControl::Notify(int32 event, bool secondHandle, bool firstOnly) {
    // Callbacks get the handle in the code; the message gets the plain event. With firstOnly the
    // first receiver present ends the round, so a callback keeps the message from being sent.
    const int32 code = event + (secondHandle ? kSecondHandle : 0);
    if (mCallback) {
        mCallback(this, code);
        if (firstOnly)
            return;
    }
    if (mFunctionCallback != nullptr) {
        mFunctionCallback(this, code, secondHandle ? mValue2 : mValue, -1);
        if (firstOnly)
            return;
    }
    PostValueMessage(event);
}

void SliderControl::PostValueMessage(int32 event) {
    if (!mMessage || Window() == nullptr)
        return;
    CxMessage sent(*mMessage);
    // Range and split sliders send both values unrounded, a range winning when both modes are set.
    // A single value goes through GetValue, so 41.6 under "%.0f" is sent as 42.
    if (mRangeMode) {
        sent.ReplaceFloat("value", mValue);
        sent.ReplaceFloat("valuemax", mValue2);
    } else if (splitMode) {
        sent.ReplaceFloat("value", mValue);
        sent.ReplaceFloat("value2", mValue2);
    } else {
        sent.ReplaceFloat("value", GetValue());
    }
    sent.ReplaceInt32("event", event);
    Window()->PostMessageTo(&sent, mTarget);
}

void SliderControl::Redraw(bool now) {
    Invalidate(now ? 1 : 0);
}

// ---- Mouse ----

int32 SliderControl::PickHandle(float x) const {
    const float length = mFrame.Width() - 2;
    // The first handle is shifted left by a thousandth so that stacked handles can be told apart.
    // With both at 0.5 on a length of 1000 they count as 499 and 500 from the start: a press at
    // 499 takes the first, at 500 the second.
    const float d1 = std::fabs(mFrame.left + 1 + (mPosition1 - 0.001f) * length - x);
    const float d2 = std::fabs(mFrame.left + 1 + mPosition2 * length - x);
    return d1 <= d2 ? 1 : 2;
}

void SliderControl::MoveRangeHandle(int32 handle, float t) {
    const float v = ValueAt(t);
    const float gap = minimumGap;
    if (handle == 1) {
        // Moving the first handle pushes the second to keep the gap. In 0 to 100 with a gap of 10
        // and a second value of 50, dragging to 45 gives 45 and 55; dragging to 95 leaves no room,
        // so the pair stops at 90 and 100.
        if (gap > 0 && mValue2 - v < gap) {
            if (v + gap > mMaximum) {
                mValue2 = mMaximum;
                mValue = mMaximum - gap;
                mPosition2 = 1;
                mPosition1 = PositionOf(mMaximum - gap);
            } else {
                mValue2 = v + gap;
                mPosition2 = PositionOf(v + gap);
                mValue = v;
                mPosition1 = t;
            }
        } else {
            mValue = v;
            mPosition1 = t;
        }
        return;
    }
    // The mirror case: with the same range and gap, dragging the second handle to 5 would need a
    // first value of -5, so the pair stops at 0 and 10.
    if (gap > 0 && v - mValue < gap) {
        if (v - gap < mMinimum) {
            mValue = mMinimum;
            mPosition1 = 0;
            mValue2 = mMinimum + gap;
            mPosition2 = PositionOf(mMinimum + gap);
        } else {
            mValue = v - gap;
            mPosition1 = PositionOf(v - gap);
            mValue2 = v;
            mPosition2 = t;
        }
    } else {
        mValue2 = v;
        mPosition2 = t;
    }
}

// The two values are shares counted from opposite ends. In 0 to 100 with shares 30 and 40, moving
// the first handle to 0.7 gives 70, which is above the 60 left over, so the second shrinks to 30
// and both handles meet at 0.7.
void SliderControl::MoveSplitHandle(int32 handle, float t) {
    const float range = mMaximum - mMinimum;
    if (handle == 1) {
        mPosition1 = t;
        mValue = ValueAt(t);
        // The right part shrinks to what the left part leaves.
        if (mValue > range - mValue2) {
            mValue2 = mMaximum - mValue - mMinimum;
            mPosition2 = t;
        }
        return;
    }
    mPosition2 = t;
    mValue2 = mMinimum + (1 - t) * range;
    // The other way round, from the same 30 and 40, the second handle at 0.2 makes its share 80,
    // above the 70 the first leaves, so the first becomes 20.
    if (mValue2 > range - mValue) {
        mValue = range - mValue2;
        mPosition1 = t;
    }
}

void SliderControl::MouseDown(CxPoint point, uint32 buttons, int32, uint32) {
    // mTracking turns away a second press while a drag is still going on.
    if ((flags & kReadOnly) || mTracking)
        return;
    mTracking = true;
    if (!HitsBar(point)) {
        mTracking = false;
        return;
    }
    const bool twoHandles = mRangeMode || splitMode;
    int32 handle = 1;
    const float t = TrackPosition(point.x);
    const float valueBefore = mValue, value2Before = mValue2;
    // The press and the drag run on the mouse worker while the window paints the slider: its handles and
    // values change under the view lock, the callbacks run after it is released.
    UIWindow* window = Window();
    const bool pressLocked = window != nullptr && window->LockViews();
    if (mRangeMode) {
        handle = PickHandle(point.x);
        MoveRangeHandle(handle, t);
    } else if (splitMode) {
        handle = PickHandle(point.x);
        MoveSplitHandle(handle, t);
    } else {
        mPosition1 = t;
        mValue = ValueAt(t);
    }
    if (pressLocked)
        window->UnlockViews();
    // Two-handle sliders report a press only when the mask asks for it; single ones report it in
    // any case.
    if (!twoHandles || (notifyMask & kNotifyPress))
        Notify(kEventPress, handle == 2, false);
    Redraw(true);
    // Taken after the press has been applied, so that the end of the drag can tell movement from
    // the press itself.
    const float pressedValue = mValue, pressedValue2 = mValue2;

    if (window != nullptr) {
        const CxPoint press = point;
        const bool fine = buttons == kSecondaryButton;
        float lastX = point.x;
        window->TrackMouse(
            [&](CxPoint now) {
                // The fine position is scaled from the press point and not from the last move, so
                // errors do not add up: 50 pixels of pointer travel count as one.
                if (fine)
                    now = CxPoint(press.x + (now.x - press.x) * kFineDragFactor, now.y);
                if (now.x == lastX)
                    return;
                int32 movedAlong = 0;
                // The frame is the window's: a layout moves it under the views.
                const bool locked = window->LockViews();
                const float at = TrackPosition(now.x);
                if (mRangeMode)
                    MoveRangeHandle(handle, at);
                else if (splitMode)
                    MoveSplitHandle(handle, at);
                else {
                    mPosition1 = at;
                    mValue = ValueAt(at);
                }
                // Handles that cross travel on together at the pointer. movedAlong remembers the
                // other one, so that it gets a drag notification of its own after the lock is
                // released.
                if (twoHandles && handle == 1 && mPosition1 > mPosition2) {
                    mPosition2 = at;
                    mValue2 =
                        splitMode && !mRangeMode ? mMinimum + (1 - at) * (mMaximum - mMinimum) : ValueAt(at);
                    movedAlong = 2;
                } else if (twoHandles && handle == 2 && mPosition2 < mPosition1) {
                    mPosition1 = at;
                    mValue = ValueAt(at);
                    movedAlong = 1;
                }
                if (locked)
                    window->UnlockViews();
                if (!twoHandles || (notifyMask & kNotifyDrag)) {
                    Notify(kEventDrag, handle == 2, false);
                    if (movedAlong != 0)
                        Notify(kEventDrag, movedAlong == 2, false);
                }
                Redraw(true);
                lastX = now.x;
            },
            false);
    }
    // End states are compared, so without releaseAfterPress a drag that returns to the pressed
    // value sends no release. With it, a press that changed the value is enough.
    const bool moved = mValue != pressedValue || mValue2 != pressedValue2 ||
                       (releaseAfterPress && (mValue != valueBefore || mValue2 != value2Before));
    if (moved && (!twoHandles || (notifyMask & kNotifyRelease)))
        Notify(kEventRelease, handle == 2, true);
    mTracking = false;
}

void SliderControl::MouseWheel(CxPoint, float delta, uint32 modifiers) {
    if (flags & kReadOnly)
        return;
    // A delta of 120 moves the handle by 0.4 of the bar, and by 0.03 with Shift.
    const float step = delta / ((modifiers & kShift) ? kFineWheelUnits : kWheelUnits);
    mPosition1 += step;
    if (step > 0)
        mPosition1 = std::min(mPosition1, 1.0f);
    else
        mPosition1 = std::max(mPosition1, 0.0f);
    mValue = ValueAt(mPosition1);
    Redraw(true);
    // The wheel uses the release bit as its switch: without it no receiver hears of the step. The
    // callbacks get a press event, the message a release event.
    if (!(notifyMask & kNotifyRelease))
        return;
    if (mCallback)
        mCallback(this, kEventPress);
    if (mFunctionCallback != nullptr)
        mFunctionCallback(this, kEventPress, mValue, -1);
    PostValueMessage(kEventRelease);
}

// ---- Drawing ----

const CxString& SliderControl::TwoValueMainText() {
    if (!mTwoValueMainDerived) {
        mTwoValueMainText = TwoValueSliderText(mMainText, true);
        mTwoValueMainDerived = true;
    }
    return mTwoValueMainText;
}

const CxString& SliderControl::TwoValueRightText() {
    if (!mTwoValueRightDerived) {
        mTwoValueRightText = TwoValueSliderText(mRightText, false);
        mTwoValueRightDerived = true;
    }
    return mTwoValueRightText;
}

CxString SliderControl::MainDisplayText() {
    CxString text;
    // A text such as "Volume: %.0f" is cut to "Volume". This piece does not pass through the
    // formatter, so doubled percent signs are reduced separately.
    if (!IsEnabled()) {
        // Dimmed, a slider shows only its label.
        if (mMainText.IndexOf(CxString(":")) >= 0)
            return WithSinglePercents(mMainText.Before(':'));
        FormatSliderValue(&text, mMainText.Text(), mValue);
    } else if (mRangeMode && mValue != mValue2) {
        FormatSliderValues(&text, TwoValueMainText().Text(), mValue, mValue2);
    } else {
        FormatSliderValue(&text, mMainText.Text(), mValue);
    }
    return text;
}

CxString SliderControl::RightDisplayText() {
    CxString right;
    if (mRightText.Length() == 0 || !IsEnabled())
        return right;
    if (mRangeMode && mValue != mValue2) {
        // Complements swap the order: in 0 to 100 with values 20 and 70 the text gets 30 and 80,
        // smaller first.
        FormatSliderValues(&right, TwoValueRightText().Text(), mMaximum - mValue2, mMaximum - mValue);
        return right;
    }
    // A plain slider shows what is left to its right: at position 0.3 in 0 to 100 that is 70. It
    // follows the handle, not mValue.
    float v = splitMode ? mValue2 : mMinimum + (1 - mPosition1) * (mMaximum - mMinimum);
    // A complement a hair below zero would show as "-0".
    if (mRightText.Contains("%.0f") && v > -0.2f && v < 0)
        v = 0;
    FormatSliderValue(&right, mRightText.Text(), v);
    return right;
}

void SliderControl::DrawBar(CxBufferWindow& target, float p1, float p2) {
    const float L = mFrame.left, T = mFrame.top, W = mFrame.Width(), H = mBarHeight;
    const float len = W - 2;
    const CxColor c1 = Resolve(mColor1, 0xFF5B8DD6);
    const CxColor c2 = Resolve(mColor2, 0xFFCFCFCF);
    const CxRect left = Box(L + 1, T + 1, L + 1 + p1, T + H - 1);
    // Outside range and split mode p2 equals p1, so this part is empty and the bar has two
    // sections.
    const CxRect middle = Box(L + 1 + p1, T + 1, L + 1 + p2, T + H - 1);
    const CxRect right = Box(L + 1 + p2, T + 1, L + W - 1, T + H - 1);
    auto shade = [&](const CxRect& segment) { Shade(target, segment.left, segment.right, T, H); };
    switch (mDisplayKind) {
    case 0:
        FillRect(target, left, kFillCopy, c1);
        if (mRangeMode)
            FillGradient(target, middle, CxPoint(L + 1 + p1, T + 1), ColorComponents::FromColor(c1),
                         CxPoint(L + 1 + p2, T + 1), ColorComponents::FromColor(c2));
        FillRect(target, right, kFillCopy, c2);
        if (!(flags & kFlat)) {
            shade(left);
            if (mRangeMode)
                shade(middle);
            shade(right);
        }
        break;
    case 1: {
        const float x0 = std::clamp(L, 0.0f, 6000.0f);
        for (int32 i = 0; i < int32(len); ++i) {
            uint8 r = 0, g = 0, b = 0;
            HsvToRgb(uint8(int32(float(i) * 255 / len) % 256), uint8(mStyleA), uint8(mStyleB), r, g, b);
            FillRect(target, Box(x0 + 1 + float(i), T + 1, x0 + 2 + float(i), T + H - 1), kFillCopy,
                     MakeColor(0xFF, r, g, b));
        }
        break;
    }
    case 2:
        FillGradient(target, Box(L + 1, T + 1, L + W - 1, T + H - 1), CxPoint(L + 1, T + 1),
                     ColorComponents::FromColor(0xFF000000), CxPoint(L + W - 1, T + 1),
                     ColorComponents::FromColor(0xFFFFFFFF));
        break;
    case 3:
        FillRect(target, left, kFillCopy, c2);
        if (mRangeMode)
            FillRect(target, middle, kFillCopy, c1);
        FillRect(target, right, kFillCopy, c2);
        shade(left);
        if (mRangeMode)
            shade(middle);
        shade(right);
        break;
    case 5:
        mStyleA = LevelColor(mPosition1);
        [[fallthrough]];
    case 4:
        FillRect(target, Box(L + 1, T + 1, L + 1 + p1, T + H - 1), kFillCopy, mStyleA);
        FillRect(target, Box(L + 1 + p1, T + 1, L + W - 1, T + H - 1), kFillCopy, mStyleB);
        break;
    case 6:
        FillRect(target, left, kFillCopy, c1);
        if (splitMode)
            FillRect(target, middle, kFillCopy, c2);
        FillRect(target, right, kFillCopy, Resolve(kRoleSplitRight, 0xFF8FBF6F));
        shade(left);
        if (splitMode)
            shade(middle);
        shade(right);
        break;
    default:
        break;
    }
}

void SliderControl::DrawKnob(CxBufferWindow& target, float p1, float p2) {
    const float L = mFrame.left, T = mFrame.top, H = mBarHeight;
    auto line = [&](float p) {
        FillRect(target, Box(L + 1 + p, T + 1, L + 2 + p, T + H - 1), kFillCopy, kKnobColor);
    };
    auto edge = [&](float x) { FillRect(target, Box(x, T + 2, x + 1, T + H - 2), kFillCopy, kKnobEdge); };
    // A range gets edges on the outer sides alone, leaving the space between its two lines to the
    // bar.
    if (mRangeMode) {
        line(p1);
        line(p2);
        edge(L + p1);
        edge(L + 2 + p2);
        return;
    }
    line(p1);
    edge(L + p1);
    edge(L + 2 + p1);
}

namespace {
constexpr float kCaptionSlack = 3;
} // namespace

void SliderControl::DrawTexts(CxBufferWindow& target) {
    const float L = mFrame.left, T = mFrame.top, W = mFrame.Width();
    const bool enabled = IsEnabled();
    const CxColor textColor = mDisplayKind == 1 ? 0xFF000000 : Resolve(kRoleText, 0xFF000000);
    CxColor captionColor = mDisplayKind == 1 ? 0xFF000000 : Resolve(kRoleCaption, 0xFF404040);
    if (!enabled)
        captionColor = WithAlpha(captionColor, kDimmedAlpha);
    mMainLayout->SetColor(textColor);
    mRightLayout->SetColor(textColor);
    mCaptionLayout->SetColor(captionColor);
    int32 w = 0, h = 0;
    const auto widthOf = [&](CxTextLayout& layout, const CxString& s) {
        if (s.Length() == 0)
            return 0.0f;
        layout.SetText(s);
        layout.GetSize(&w, &h);
        return float(w);
    };
    // Captions up to 16 wide reserve a fixed 24 pixels; one of 30 reserves 38.
    const auto insetFor = [](float width) { return width <= 16 ? 24.0f : width + 8; };
    const CxString text = MainDisplayText();
    const bool showMain = !enabled || !(flags & kNoMainText);
    const CxString right = (enabled && mRightText.Length() > 0) ? RightDisplayText() : CxString();
    const float mainWidth = showMain ? widthOf(*mMainLayout, text) : 0;
    const float rightWidth = widthOf(*mRightLayout, right);
    const float leftCaptionWidth = widthOf(*mCaptionLayout, mLeftCaption);
    const float rightCaptionWidth = widthOf(*mCaptionLayout, mRightCaption);
    // The end captions give way first when the slider is too narrow for them and the texts, so a label
    // never runs into a value.
    bool captions = mLeftCaption.Length() > 0 || mRightCaption.Length() > 0;
    if (captions) {
        // The room the clip below leaves the label between the captions' insets; a label's measured width
        // ends in its last glyph's spacing, which may reach a few pixels into the inset's padding.
        const float leftEnd = 4 + (mLeftCaption.Length() > 0 ? insetFor(leftCaptionWidth) : 0);
        const float rightEnd = 4 + (mRightCaption.Length() > 0 ? insetFor(rightCaptionWidth) : 0) +
                               (rightWidth > 0 ? rightWidth + 4 : 0);
        // With W 200, captions of 10 and 20 and a right text of 30, the ends take 28 and 66. A
        // main text of 100 sums to 194 and keeps the captions; one of 120 makes 214, over the 203
        // allowed, and drops them.
        captions = leftEnd + mainWidth + rightEnd <= W + kCaptionSlack;
    }
    float leftInset = 0, rightInset = 0;
    if (captions && mLeftCaption.Length() > 0) {
        // The one caption layout measured both captions in turn and may still hold the right one,
        // so the text has to be set again before drawing.
        mCaptionLayout->SetText(mLeftCaption);
        mCaptionLayout->Draw(target, CxPoint(L + 4, T + mTextOffset));
        leftInset = insetFor(leftCaptionWidth);
    }
    if (captions && mRightCaption.Length() > 0) {
        mCaptionLayout->SetText(mRightCaption);
        mCaptionLayout->Draw(target, CxPoint(L + W - 4 - rightCaptionWidth, T + mTextOffset));
        rightInset = insetFor(rightCaptionWidth);
    }
    // Whatever is still too wide is cut short before the right-hand text.
    const float rightStart =
        L + W - 4 - rightInset - (rightWidth > 0 ? rightWidth + 4 : 0) + (rightInset > 0 ? kCaptionSlack : 0);
    // The clip is put back on both ways out; left narrowed, it would cut off the right text and
    // whatever is drawn later.
    const CxRect saved = target.clip;
    target.clip = saved & CxRect(saved.left, saved.top, std::max(saved.left, rightStart), saved.bottom);
    // A disabled slider draws its main text even when kNoMainText is set, and no right text.
    if (!enabled) {
        mMainLayout->SetText(text);
        mMainLayout->SetColor(WithAlpha(textColor, kDimmedAlpha));
        if (target.clip.IsValid())
            mMainLayout->Draw(target, CxPoint(L + 4 + leftInset, T + mTextOffset));
        mMainLayout->SetColor(textColor);
        target.clip = saved;
        return;
    }
    if (!(flags & kNoMainText) && target.clip.IsValid()) {
        mMainLayout->SetText(text);
        const float y = (flags & kSmallText) ? T - 1 : T + mTextOffset;
        mMainLayout->Draw(target, CxPoint(L + 4 + leftInset, y));
    }
    target.clip = saved;
    if (right.Length() == 0)
        return;
    mRightLayout->SetText(right);
    mRightLayout->Draw(target, CxPoint(L + W - 4 - rightWidth - rightInset, T + mTextOffset));
}

void SliderControl::Draw(CxBufferWindow& target, CxRect) {
    const float L = mFrame.left, T = mFrame.top, W = mFrame.Width(), H = mBarHeight;
    const float len = W - 2;
    // Adding 0.4 rounds up only from a fraction of about 0.6: 49.5 gives 49 and 49.7 gives 50. Bar
    // and knob share these whole-pixel offsets, so they line up.
    const float p1 = std::floor(mPosition1 * len + 0.4f);
    const float p2 = (mRangeMode || splitMode) ? std::floor(mPosition2 * len + 0.4f) : p1;
    FillRect(target, Box(L, T, L + 1, T + H), kFillCopy, mFrameColor);
    FillRect(target, Box(L, T, L + W, T + 1), kFillCopy, mFrameColor);
    FillRect(target, Box(L + W - 1, T, L + W, T + H), kFillCopy, mFrameColor);
    FillRect(target, Box(L, T + H - 1, L + W, T + H), kFillCopy, mFrameColor);
    // Disabled, the bar is one translucent surface without sections or knob, so the handle's place
    // cannot be read from it.
    if (!IsEnabled()) {
        const CxColor c2 = Resolve(mColor2, 0xFFCFCFCF);
        FillRect(target, Box(L + 1, T + 1, L + W - 1, T + H - 1), kFillBlend, WithAlpha(c2, kDimmedAlpha));
        Shade(target, L + 1, L + W - 1, T, H);
    } else {
        DrawBar(target, p1, p2);
        if (!(flags & kNoKnob))
            DrawKnob(target, p1, p2);
    }
    DrawTexts(target);
}
