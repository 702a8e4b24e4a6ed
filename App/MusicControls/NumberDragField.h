#pragma once
// A one-line numeric field: a control that shows a float value as text (a printf format and an optional
// suffix, such as "120.00 BPM") and changes it by wheel steps. Every value is rounded to the step and
// clamped to the range. The owner fills the public fields before the first SetValue.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"

#include <functional>

class NumberDragField : public UIControl {
public:
    static constexpr uint32 kLiveUpdates = 0x01;
    static constexpr uint32 kDoubleClickToType = 0x04;
    static constexpr uint32 kNoDrag = 0x10;
    // The formatter's text goes in front of the number.
    static constexpr uint32 kCustomText = 0x20;

    explicit NumberDragField(uint32 flags);

    // Rounds to a multiple of the step (a remainder of half a step or more rounds away from zero), clamps
    // to the range, stores the value (and into the linked variable) and shows it. Calls no change function.
    void SetValue(float newValue);
    // One step of the increment up (delta > 0) or down (delta < 0) for a wheel event on the field, then
    // the change function. Points outside the field are ignored.
    void Wheel(CxPoint point, float delta, uint32 modifiers);

    uint32 flags;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 1.0f;
    float increment = 1.0f;
    float value = 0.0f;
    CxString format;
    CxString suffix;
    float* linkedValue = nullptr;
    std::function<void(NumberDragField*)> changeFunction;
    std::function<CxString(float)> formatter;
    std::function<float(const CxString&)> parser;
};
