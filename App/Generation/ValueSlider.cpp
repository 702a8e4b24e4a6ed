#include "App/Generation/ValueSlider.h"
#include "App/Generation/SpinArrows.h"

#include "CORVEX/UtilityKit/NumberFormat.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Snaps onto multiples of step in 64-bit arithmetic, so that values near the int32 limits cannot overflow;
// a step that is not positive leaves the value alone.
int64 Snap(int64 v, int32 step) {
    if (step <= 0)
        return v;
    const int64 magnitude = v < 0 ? -v : v;
    const int64 r = magnitude % step;
    if (r == 0)
        return v;
    const int64 snapped = r >= (step >> 1) ? magnitude + step - r : magnitude - r;
    return v < 0 ? -snapped : snapped;
}

// Cut toward zero and held to what the value type holds.
template <typename Number> Number ToValue(double v) {
    return Number(std::clamp(std::trunc(v), double(std::numeric_limits<Number>::min()),
                             double(std::numeric_limits<Number>::max())));
}

// The repeat runs at once, then after 200 ms, each later wait 10 ms shorter, down to 50 ms.
int64 NextRepeatDelay(int32& repeats) {
    const int64 milliseconds = std::max<int64>(50, 200 - int64(repeats) * 10);
    ++repeats;
    return milliseconds * 1000;
}

} // namespace

template <typename Number, typename Derived>
BasicValueSlider<Number, Derived>::BasicValueSlider(uint32 flags)
    : UIControl(CxRect(0, 0, 1, 1), nullptr, "100000", nullptr, nullptr), flags(flags), format("%.0f") {
    SetStyle(kBehaviour);
    SetFaceStyle(kFaceSpin);
    SetFlags((Flags() & ~kMinWidthFollowsLabel) | kMinHeightFollowsLabel);
    SetColor(kRoleFace);
    SetEdge(kRoleEdge, 1, -1);
    // Owners show the widest value first: the field keeps that width for every value.
    KeepWidestLabel(true);
}

template <typename Number, typename Derived> BasicValueSlider<Number, Derived>::~BasicValueSlider() {
    // A pending wheel deadline must not find the slider.
    ++mWheelSerial;
}

template <typename Number, typename Derived>
void BasicValueSlider<Number, Derived>::SetValue(Number newValue) {
    const int64 snapped = Snap(newValue, step);
    const Number v = Number(std::max<int64>(minimum, std::min<int64>(maximum, snapped)));
    value = v;
    if (linkedValue != nullptr)
        *linkedValue = v;
    CxString text = formatter ? formatter(v) : CxString();
    text += FormatNumber(format.Text(), double(v));
    if (suffix.Length() > 0) {
        text += ' ';
        text += suffix;
    }
    SetLabel(text.Text(), true);
}

template <typename Number, typename Derived>
bool BasicValueSlider<Number, Derived>::SetValueFromText(const char* text) {
    if (!ReadText(text))
        return false;
    CallChange();
    return true;
}

template <typename Number, typename Derived>
bool BasicValueSlider<Number, Derived>::ReadText(const char* text) {
    if (text == nullptr || *text == 0)
        return false;
    if (parser) {
        SetValue(parser(CxString(text)));
    } else {
        // Reading stops at the first character that does not fit; no number reads as 0.
        const double typed = std::strtod(text, nullptr);
        SetValue(std::isfinite(typed) ? ToValue<Number>(typed) : Number(0));
    }
    return true;
}

template <typename Number, typename Derived>
void BasicValueSlider<Number, Derived>::SetTextConverters(std::function<CxString(Number)> toText,
                                                          std::function<Number(const CxString&)> fromText) {
    formatter = std::move(toText);
    parser = std::move(fromText);
    flags |= kConverters;
    SetValue(value);
}

template <typename Number, typename Derived>
void BasicValueSlider<Number, Derived>::SetCallback(ChangeCallback&& callback) {
    if (&callback != &changeCallback)
        changeCallback = std::move(callback);
    callback = nullptr;
}

template <typename Number, typename Derived> void BasicValueSlider<Number, Derived>::CallChange() {
    if (changeCallback) {
        // A copy: the callback may rebuild the page that holds the slider.
        const ChangeCallback callback = changeCallback;
        callback(static_cast<Derived*>(this));
    }
}

template <typename Number, typename Derived> void BasicValueSlider<Number, Derived>::StepArrow(bool up) {
    const int64 base = Snap(value, arrowStep);
    const int64 next = up ? base + arrowStep : base - arrowStep;
    SetValue(Number(
        std::clamp<int64>(next, std::numeric_limits<Number>::min(), std::numeric_limits<Number>::max())));
}

template <typename Number, typename Derived>
Number BasicValueSlider<Number, Derived>::DragValue(Number startValue, float dx, float dy) const {
    const double factor = std::fabs(dx) > std::fabs(dy) ? dx * 0.005 : -dy * 0.0005;
    return ToValue<Number>(double(startValue) + (double(maximum) - double(minimum)) * factor);
}

template <typename Number, typename Derived> CxRect BasicValueSlider<Number, Derived>::FaceRect() const {
    return FaceRectInWindow(*this);
}

template <typename Number, typename Derived>
int32 BasicValueSlider<Number, Derived>::ArrowAt(CxPoint point) const {
    const CxRect face = FaceRect();
    if (!(point.x > face.right + 4 - face.Height()))
        return kNoArrow;
    return point.y < face.top + std::round(face.Height() / 2) ? kUpperArrow : kLowerArrow;
}

template <typename Number, typename Derived>
void BasicValueSlider<Number, Derived>::SetArrowState(int32 state) {
    mArrowState.store(state);
    SetSpinState(state);
}

template <typename Number, typename Derived>
void BasicValueSlider<Number, Derived>::RepaintIfInWindow(UIWindow* window) {
    if (window != nullptr && window->ContainsView(this))
        Invalidate(0);
}

template <typename Number, typename Derived>
void BasicValueSlider<Number, Derived>::MouseWheel(CxPoint point, float delta, uint32 modifiers) {
    Wheel(point, delta, modifiers);
}

template <typename Number, typename Derived>
void BasicValueSlider<Number, Derived>::Wheel(CxPoint point, float delta, uint32) {
    WheelOverFace(
        *this, FaceRect(), point, delta, mWheelSerial, [this](int32 arrow) { SetArrowState(arrow); },
        [this](bool up) {
            StepArrow(up);
            CallChange();
        });
}

template <typename Number, typename Derived>
void BasicValueSlider<Number, Derived>::MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32) {
    if (!FaceRect().Contains(point))
        return;
    CancelPendingHelp();
    UIWindow* window = Window();
    if (buttons == 1) {
        const int32 arrow = ArrowAt(point);
        if (arrow == kNoArrow) {
            if (clicks == 2 || (flags & kDoubleClickTypes) == 0)
                StartTyping();
            return;
        }
        const Number before = value;
        int32 repeats = 0;
        HoldArrow(
            *this, point, arrow, [this](int32 state) { SetArrowState(state); },
            [this, arrow] {
                StepArrow(arrow == kUpperArrow);
                if ((flags & kCallWhileMoving) != 0)
                    CallChange();
            },
            [&repeats] { return NextRepeatDelay(repeats); });
        if (value != before)
            CallChange();
        RepaintIfInWindow(window);
        return;
    }
    // Any other button, or several: the drag sweeps the range from the value it started at.
    if ((flags & kNoDrag) != 0)
        return;
    SetEdge(kRoleEdgeActive, 1, -1);
    Invalidate(0);
    const CxPoint from = point;
    const Number start = value;
    if (window != nullptr)
        window->TrackMouse(
            [this, from, start](CxPoint at) {
                SetValue(DragValue(start, at.x - from.x, at.y - from.y));
                if ((flags & kCallWhileMoving) != 0)
                    CallChange();
            },
            true);
    SetEdge(kRoleEdge, 1, -1);
    RepaintIfInWindow(window);
    CallChange();
}

template <typename Number, typename Derived> bool BasicValueSlider<Number, Derived>::MouseUp(CxPoint) {
    ReleaseArrow(*this, mArrowState, [this](int32 arrow) { SetArrowState(arrow); });
    return true;
}

template <typename Number, typename Derived> void BasicValueSlider<Number, Derived>::StartTyping() {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    SetEdge(kRoleEdgeActive, 1, -1);
    Invalidate(1);
    // A field with text converters types the formatter's text (a note name such as "D1"), which its
    // parser reads back; any other field types the number alone, without its suffix.
    const CxString text = formatter ? formatter(value) : FormatNumber(format.Text(), double(value));
    const CxRect screen = window->ConvertRectToScreen(Frame());
    window->StartTextEdit(
        CxRect(screen.left + 2, screen.top + 2, screen.right - 2, screen.bottom - 2), text.Text(),
        [this, window](CxString typed, bool accepted) {
            if (!accepted || typed.Length() == 0)
                return;
            // Taken in turn with the presses, as an arrow click is: a page the change rebuilds hands the
            // slider's deletion to them, so the slider stays until this is over.
            window->AfterPresses([this, window, typed] {
                if (!window->LockViews())
                    return;
                const bool inWindow = window->ContainsView(this);
                if (inWindow)
                    ReadText(typed.Text());
                window->UnlockViews();
                if (!inWindow)
                    return;
                // Called with the views free: a callback that takes other locks, or waits on a thread that
                // takes this one, must not find it held.
                CallChange();
                RepaintIfInWindow(window);
            });
        },
        nullptr, false, nullptr, true);
    SetEdge(kRoleEdge, 1, -1);
    Invalidate(0);
}

template <typename Number, typename Derived>
void BasicValueSlider<Number, Derived>::SetRange(Number newMinimum, Number newMaximum, Number newStep,
                                                 Number newArrowStep, const char* newFormat,
                                                 const char* newSuffix) {
    minimum = newMinimum;
    maximum = newMaximum;
    step = newStep;
    arrowStep = newArrowStep;
    format.SetTo(newFormat != nullptr ? newFormat : "");
    suffix.SetTo(newSuffix != nullptr ? newSuffix : "");
    float minW = 0, maxW = 0, minH = 0, maxH = 0, weight = 0, alignment = 0;
    GetSizeLimits(&minW, &maxW, &minH, &maxH, &weight, &alignment);
    SetSizeLimits(1, 4096, minH, maxH, weight, alignment);
    SetValue(maximum);
}

template class BasicValueSlider<int32, ValueSlider>;
template class BasicValueSlider<int16, ShortValueSlider>;

ValueSlider* CreateValueSlider(int32 value, int32 minimum, int32 maximum, int32 step, int32 arrowStep,
                               const char* format, const char* suffix, const char* help) {
    auto* slider = new ValueSlider(0);
    slider->FixHeightToPreferred();
    // The widest text first, so the preferred size fits it.
    slider->SetRange(minimum, maximum, step, arrowStep, format, suffix);
    if (help != nullptr)
        slider->SetHelpText(help);
    slider->SetValue(value);
    return slider;
}
