#include "App/MusicControls/NumberDragField.h"

#include "CORVEX/UtilityKit/NumberFormat.h"

#include <cmath>

namespace {

// Half away from zero onto multiples of step; a step that is not positive leaves the value alone.
float RoundToStep(float v, float step) {
    if (!(step > 0.0f) || !std::isfinite(v))
        return v;
    const float magnitude = std::fabs(v);
    const float r = std::fmod(magnitude, step);
    const float rounded = r < step / 2 ? magnitude - r : magnitude - r + step;
    return v < 0 ? -rounded : rounded;
}

} // namespace

NumberDragField::NumberDragField(uint32 flags)
    : UIControl(CxRect(0, 0, 1, 1), nullptr, "100000", nullptr, nullptr), flags(flags), format("%.0f") {
    SetFlags((Flags() & ~kMinWidthFollowsLabel) | kMinHeightFollowsLabel);
}

void NumberDragField::SetValue(float newValue) {
    float v = RoundToStep(newValue, step);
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

void NumberDragField::Wheel(CxPoint point, float delta, uint32) {
    if (delta == 0 || !Frame().Contains(point))
        return;
    const float base = RoundToStep(value, increment);
    SetValue(delta > 0 ? base + increment : base - increment);
    if (changeFunction)
        changeFunction(this);
}
