#pragma once
// A compact integer field: a control that shows an int32 value as text (a printf format and an optional
// suffix, such as "4 Beats") and changes it by wheel steps. Every value is snapped to the step and clamped
// to the range. The owner fills the public fields before the first SetValue.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"

#include <functional>

class ValueSlider : public UIControl {
public:
    using ChangeCallback = std::function<void(ValueSlider*)>;

    explicit ValueSlider(uint32 flags);

    // Snaps to a multiple of the step (a remainder of at least step >> 1 moves away from zero), clamps to
    // the range (the minimum wins over a smaller maximum), stores the value (and into the linked variable)
    // and shows it. Calls no change callback.
    void SetValue(int32 newValue);
    // A typed value: the number at the start of the text, cut toward zero ("7.9" is 7), then SetValue, and
    // the change callback. Text without a number (or NaN) keeps the value and returns false.
    bool SetValueFromText(const char* text);
    // Text converters: the formatter's text goes before the formatted number, and typed text goes through
    // the parser instead of being read as a number.
    void SetTextConverters(std::function<CxString(int32)> toText,
                           std::function<int32(const CxString&)> fromText);
    // Moves the function object into the change callback, replacing the old one.
    void SetCallback(ChangeCallback&& callback);
    // One arrow step up (delta > 0) or down (delta < 0) for a wheel event on the slider, then the change
    // callback. Points outside the slider are ignored.
    void Wheel(CxPoint point, float delta, uint32 modifiers);

    uint32 flags;
    int32 minimum = 0;
    int32 maximum = 0;
    int32 step = 1;
    int32 arrowStep = 1;
    int32 value = 0;
    CxString format;
    CxString suffix;
    int32* linkedValue = nullptr;
    ChangeCallback changeCallback;
    std::function<CxString(int32)> formatter;
    std::function<int32(const CxString&)> parser;
};
