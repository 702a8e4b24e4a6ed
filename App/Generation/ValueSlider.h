#pragma once
// A compact integer field: a control that shows an int32 (or int16) value as text (a printf format and an
// optional suffix, such as "4 Beats") with a pair of arrows at its right end. The arrows (repeating while
// held) and the wheel step the value by the arrow step, a right or middle drag sweeps the range
// (horizontally, or ten times finer vertically), a left click elsewhere types a number into an in-place box.
// Every value is snapped to the step and clamped to the range. The change callback follows each user change,
// never SetValue, and (unless kCallWhileMoving) never during a repeat or a drag, only after it.

#include "App/Generation/SpinArrows.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"

#include <atomic>
#include <functional>

class UIWindow;

// The field over one integer type: ValueSlider holds an int32, ShortValueSlider an int16; Derived is the
// field's own class, which its change callback receives.
template <typename Number, typename Derived> class BasicValueSlider : public UIControl {
public:
    using ChangeCallback = std::function<void(Derived*)>;

    // Option flags given to the constructor: the change callback also after each repeat step and drag
    // move; a single click on the number opens no box (a double click does); no drag; text converters set
    // (by SetTextConverters).
    static constexpr uint32 kCallWhileMoving = 0x01;
    static constexpr uint32 kDoubleClickTypes = 0x04;
    static constexpr uint32 kNoDrag = 0x10;
    static constexpr uint32 kConverters = 0x20;

    static constexpr uint32 kBehaviour = 1024;
    static constexpr uint32 kRoleFace = 0xE80000;
    static constexpr uint32 kRoleEdge = 0xEC0000;
    static constexpr uint32 kRoleEdgeActive = 0xED0000;
    static constexpr int32 kNoArrow = kSpinNoArrow;
    static constexpr int32 kUpperArrow = kSpinUpperArrow;
    static constexpr int32 kLowerArrow = kSpinLowerArrow;
    // How long a wheel step shows its arrow pressed, in microseconds.
    static constexpr uint32 kWheelArrowTime = kSpinWheelArrowTime;

    explicit BasicValueSlider(uint32 flags);
    ~BasicValueSlider() override;

    // Snaps to a multiple of the step (a remainder of at least step >> 1 moves away from zero), clamps to
    // the range (the minimum wins over a smaller maximum), stores the value (and into the linked variable)
    // and shows it. Calls no change callback.
    void SetValue(Number newValue);
    // The range, the step, the arrow step, the format and the suffix (null as empty); the width limits 1 to
    // 4096; then the value set to the maximum, so that the preferred size fits the widest text.
    void SetRange(Number newMinimum, Number newMaximum, Number newStep, Number newArrowStep,
                  const char* newFormat, const char* newSuffix);
    // A typed value: the number at the start of the text, cut toward zero ("7.9" is 7; no number is 0),
    // then SetValue, and the change callback. Empty text changes nothing and returns false.
    bool SetValueFromText(const char* text);
    // Text converters: the formatter's text goes before the formatted number and is what the in-place box
    // opens on, and typed text goes through the parser instead of being read as a number.
    void SetTextConverters(std::function<CxString(Number)> toText,
                           std::function<Number(const CxString&)> fromText);
    // Moves the function object into the change callback, replacing the old one (an empty one leaves the
    // slider without a callback); the passed object is empty afterwards.
    void SetCallback(ChangeCallback&& callback);
    // One arrow step up (delta > 0) or down (delta < 0) for a wheel event on the face, then the change
    // callback (also at a limit). The arrow shows pressed until a deadline of the window's animations.
    void Wheel(CxPoint point, float delta, uint32 modifiers);
    // The value snapped to the arrow step, then one arrow step up or down.
    void StepArrow(bool up);
    // Start value plus the range times the drag's factor (dx * 0.005 when the drag is mostly horizontal,
    // else -dy * 0.0005), cut toward zero.
    Number DragValue(Number startValue, float dx, float dy) const;

    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    bool MouseUp(CxPoint point) override;
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    // The face in the parent's coordinates, and which arrow a point on it is over (0 none, 1, 2).
    CxRect FaceRect() const;
    int32 ArrowAt(CxPoint point) const;
    int32 ArrowState() const { return mArrowState.load(); }

    uint32 flags;
    Number minimum = 0;
    Number maximum = 0;
    Number step = 1;
    Number arrowStep = 1;
    Number value = 0;
    CxString format;
    CxString suffix;
    Number* linkedValue = nullptr;
    ChangeCallback changeCallback;
    std::function<CxString(Number)> formatter;
    std::function<Number(const CxString&)> parser;

private:
    void SetArrowState(int32 state);
    void CallChange();
    // SetValueFromText without the change callback.
    bool ReadText(const char* text);
    void StartTyping();
    void RepaintIfInWindow(UIWindow* window);

    std::atomic<int32> mArrowState{kNoArrow};
    // Wheel steps so far; a deadline clears the arrow only when no later step came.
    std::atomic<uint32> mWheelSerial{0};
};

class ValueSlider : public BasicValueSlider<int32, ValueSlider> {
public:
    using BasicValueSlider::BasicValueSlider;
};

// The 16-bit field of the strum options.
class ShortValueSlider : public BasicValueSlider<int16, ShortValueSlider> {
public:
    using BasicValueSlider::BasicValueSlider;
};

extern template class BasicValueSlider<int32, ValueSlider>;
extern template class BasicValueSlider<int16, ShortValueSlider>;

// A slider ready for a panel: the height fixed to its preferred one, the range, step, arrow step, format
// (null as empty) and suffix (null or empty: none), width 1 to 4096 sized for the widest value (the
// maximum), the help text (null: none), then the value.
ValueSlider* CreateValueSlider(int32 value, int32 minimum, int32 maximum, int32 step, int32 arrowStep,
                               const char* format, const char* suffix, const char* help);
