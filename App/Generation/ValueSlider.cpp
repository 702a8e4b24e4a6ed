#include "App/Generation/ValueSlider.h"

#include "CORVEX/UtilityKit/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

} // namespace

ValueSlider::ValueSlider(uint32 flags)
    : UIControl(CxRect(0, 0, 1, 1), nullptr, "100000", nullptr, nullptr), flags(flags), format("%.0f") {
    SetFlags((Flags() & ~kMinWidthFollowsLabel) | kMinHeightFollowsLabel);
}

void ValueSlider::SetValue(int32 newValue) {
    const int64 snapped = Snap(newValue, step);
    const int32 v = int32(std::max<int64>(minimum, std::min<int64>(maximum, snapped)));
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

bool ValueSlider::SetValueFromText(const char* text) {
    if (text == nullptr)
        return false;
    if (parser) {
        SetValue(parser(CxString(text)));
        if (changeCallback)
            changeCallback(this);
        return true;
    }
    char* end = nullptr;
    const double typed = std::strtod(text, &end);
    if (end == text || std::isnan(typed))
        return false;
    // Clamped before the cut: an int32 cannot hold every double.
    const double held = std::clamp(std::trunc(typed), double(INT32_MIN), double(INT32_MAX));
    SetValue(int32(held));
    if (changeCallback)
        changeCallback(this);
    return true;
}

void ValueSlider::SetTextConverters(std::function<CxString(int32)> toText,
                                    std::function<int32(const CxString&)> fromText) {
    formatter = std::move(toText);
    parser = std::move(fromText);
    SetValue(value);
}

void ValueSlider::SetCallback(ChangeCallback&& callback) {
    changeCallback = std::move(callback);
    callback = nullptr;
}

void ValueSlider::Wheel(CxPoint point, float delta, uint32) {
    if (delta == 0 || !Frame().Contains(point))
        return;
    const int64 base = Snap(value, arrowStep);
    const int64 next = delta > 0 ? base + arrowStep : base - arrowStep;
    SetValue(int32(std::clamp<int64>(next, INT32_MIN, INT32_MAX)));
    if (changeCallback)
        changeCallback(this);
}
