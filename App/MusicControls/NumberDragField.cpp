/*
 * Shows a float as a labelled field and turns arrow presses, wheel steps, drags and typed text
 * into new values. These inputs end in SetValue, which rounds to the step, clamps to the range,
 * writes the linked variable and rebuilds the label; the input handler then reports through
 * CallChange. SetValue itself reports nothing, so an owner may call it without hearing back. The
 * arrow state is atomic, and the wheel serial tells a late deadline that its step has been
 * superseded.
 */
#include "App/MusicControls/NumberDragField.h"
#include "App/Generation/SpinArrows.h"

#include "CORVEX/UtilityKit/NumberFormat.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>

namespace {

constexpr uint32 kRoleFace = 0xE80000;
constexpr int32 kRepeatStart = 40;
constexpr int32 kRepeatFloor = 5;
constexpr int32 kMaxTypedText = 127;

// Half away from zero onto multiples of step; a step that is not positive leaves the value alone.
float RoundToStep(float v, float step) {
    if (!(step > 0.0f) || !std::isfinite(v))
        return v;
    // Working on the magnitude treats both signs alike. A value of -7.5 with step 5 has the
    // remainder 2.5, which is not below half a step, so it becomes -10.
    const float magnitude = std::fabs(v);
    const float r = std::fmod(magnitude, step);
    const float rounded = r < step / 2 ? magnitude - r : magnitude - r + step;
    return v < 0 ? -rounded : rounded;
}

} // namespace

NumberDragField::NumberDragField(uint32 flags)
    : UIControl(CxRect(0, 0, 1, 1), nullptr, "100000", nullptr, nullptr), flags(flags), format("%.0f") {
    SetFlags((Flags() & ~kMinWidthFollowsLabel) | kMinHeightFollowsLabel);
    SetFaceStyle(kFaceSpin);
    SetColor(kRoleFace);
    SetEdge(kRoleBorderNormal, 1, -1);
}

NumberDragField::~NumberDragField() {
    // A pending wheel deadline must not find the field.
    ++mWheelSerial;
}

void NumberDragField::SetValue(float newValue) {
    float v = RoundToStep(newValue, step);
    // Clamping follows rounding, so a limit that is no multiple of the step can still be reached:
    // with step 5 and maximum 12, an input of 13 rounds to 15 and ends at 12.
    if (v > maximum)
        v = maximum;
    if (v < minimum)
        v = minimum;
    value = v;
    if (linkedValue != nullptr)
        *linkedValue = v;

    CxString text;
    if ((flags & kCustomText) && formatter)
        text = formatter(v);
    text += FormatNumber(format.Text(), double(v));
    if (suffix.Length() > 0) {
        text += ' ';
        text += suffix;
    }
    SetLabel(text.Text(), true);
}

CxRect NumberDragField::FaceRect() const {
    return FaceRectInWindow(*this);
}

int32 NumberDragField::ArrowAt(CxPoint point) const {
    const CxRect face = FaceRect();
    const float right = std::fmin(face.right, Frame().right);
    // The arrow zone is as wide as the face is high, less 4: with the right edge at 200 and a
    // height of 20 it begins beyond x 184.
    if (!(point.x > right + 4 - face.Height()))
        return kNoArrow;
    return point.y < face.top + std::floor(face.Height() / 2) ? kUpperArrow : kLowerArrow;
}

float NumberDragField::DragValue(float startValue, float dx, float dy) const {
    // The larger movement decides the axis. With a range of 100, 10 pixels sideways give 5, while
    // 10 pixels upwards, where dy is negative, give 0.5.
    const float t = std::fabs(dx) > std::fabs(dy) ? dx * 0.005f : -dy * 0.0005f;
    return (maximum - minimum) * t + startValue;
}

int64 NumberDragField::NextRepeatDelay(int32& counter) {
    // From 40 the counter drops to 20, then by one a step down to 5, so the delays run 200000,
    // 190000 and on to a steady 50000 microseconds.
    counter = counter == kRepeatStart ? 20 : (counter - 1 < kRepeatFloor ? kRepeatFloor : counter - 1);
    return int64(counter) * 10000;
}

void NumberDragField::SetArrowState(int32 state) {
    mArrowState.store(state);
    SetSpinState(state);
}

void NumberDragField::StepByIncrement(bool up) {
    // Aligning to the increment comes first: with increment 5, a value of 7 has the base 5 and
    // goes up to 10 or down to 0.
    const float base = RoundToStep(value, increment);
    SetValue(up ? base + increment : base - increment);
}

void NumberDragField::CallChange() {
    if (changeFunction) {
        // A copy: the function may delete the field.
        auto function = changeFunction;
        function(this);
    }
}

void NumberDragField::RepaintIfInWindow(UIWindow* window) {
    // The window is asked first because the change function may have taken the field out of it by
    // now.
    if (window != nullptr && window->ContainsView(this))
        Invalidate(0);
}

void NumberDragField::MouseWheel(CxPoint point, float delta, uint32 modifiers) {
    Wheel(point, delta, modifiers);
}

void NumberDragField::Wheel(CxPoint point, float delta, uint32) {
    WheelOverFace(
        *this, FaceRect(), point, delta, mWheelSerial, [this](int32 arrow) { SetArrowState(arrow); },
        [this](bool up) {
            StepByIncrement(up);
            CallChange();
        });
}

void NumberDragField::MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32) {
    if (!FaceRect().Contains(point))
        return;
    CancelPendingHelp();
    UIWindow* window = Window();
    if (buttons == 1) {
        const int32 arrow = ArrowAt(point);
        if (arrow != kNoArrow) {
            const float before = value;
            // The counter lives for one press, so a new press starts again at the slow delay.
            int32 counter = kRepeatStart;
            HoldArrow(
                *this, point, arrow, [this](int32 state) { SetArrowState(state); },
                [this, arrow] {
                    StepByIncrement(arrow == kUpperArrow);
                    if (flags & kLiveUpdates)
                        CallChange();
                },
                [&counter] { return NextRepeatDelay(counter); });
            if (value != before)
                CallChange();
            RepaintIfInWindow(window);
            return;
        }
        if (clicks == 2 || !(flags & kDoubleClickToType))
            StartTyping();
        return;
    }
    if (flags & kNoDrag)
        return;
    SetEdge(kRoleBorderSelected, 1, -1);
    Invalidate(0);
    const CxPoint from = point;
    // Each move is computed from the press and not from the last value; otherwise rounding to the
    // step would swallow small moves.
    const float start = value;
    if (window != nullptr) {
        window->TrackMouse(
            [this, from, start](CxPoint at) {
                SetValue(DragValue(start, at.x - from.x, at.y - from.y));
                if (flags & kLiveUpdates)
                    CallChange();
            },
            true);
    }
    SetEdge(kRoleBorderNormal, 1, -1);
    Invalidate(0);
    CallChange();
}

bool NumberDragField::MouseUp(CxPoint) {
    ReleaseArrow(*this, mArrowState, [this](int32 arrow) { SetArrowState(arrow); });
    return true;
}

void NumberDragField::StartTyping() {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    SetEdge(kRoleBorderSelected, 1, -1);
    Invalidate(0);
    CxString text;
    if ((flags & kCustomText) && formatter)
        text = formatter(value);
    else
        text = FormatNumber(format.Text(), double(value));
    if (text.Length() > kMaxTypedText) {
        // The copy keeps the source characters alive while text is being reassigned.
        const CxString whole = text;
        text.SetTo(whole.Text(), kMaxTypedText);
    }
    const CxRect bounds = Frame();
    CxRect screen = window->ConvertRectToScreen(bounds);
    screen = CxRect(screen.left + 2, screen.top + 2, screen.right - 2, screen.bottom - 2);
    window->StartTextEdit(
        screen, text.Text(), [this](CxString typed, bool accepted) { TypingDone(typed, accepted); }, nullptr,
        false, nullptr, true);
    SetEdge(kRoleBorderNormal, 1, -1);
    Invalidate(0);
}

void NumberDragField::TypingDone(const CxString& text, bool accepted) {
    UIWindow* window = Window();
    if (!accepted || text.Length() == 0) {
        RepaintIfInWindow(window);
        return;
    }
    if (window != nullptr && window->LockViews()) {
        const float typed = ((flags & kCustomText) && parser) ? parser(text) : text.AsFloat();
        // A NaN would slip through both comparisons in SetValue, so non-finite input becomes zero
        // and is then clamped into the range.
        SetValue(std::isfinite(typed) ? typed : 0.0f);
        window->UnlockViews();
    }
    CallChange();
    RepaintIfInWindow(window);
}
