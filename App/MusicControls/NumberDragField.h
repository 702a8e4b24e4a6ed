#pragma once
// A one-line numeric field: a control that shows a float value as text (a printf format and an optional
// suffix, such as "120.00 BPM") and changes it by the arrows at its right end (auto-repeating while
// held), by wheel steps, by a drag with the secondary or middle button, and by typing into the window's
// edit box. Every value is rounded to the step and clamped to the range. The owner fills the public
// fields before the first SetValue.

#include "App/Generation/SpinArrows.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"

#include <atomic>
#include <functional>

class NumberDragField : public UIControl {
public:
    static constexpr uint32 kLiveUpdates = 0x01;
    static constexpr uint32 kDoubleClickToType = 0x04;
    static constexpr uint32 kNoDrag = 0x10;
    // The formatter's text goes in front of the number.
    static constexpr uint32 kCustomText = 0x20;
    // Arrow states.
    static constexpr int32 kNoArrow = kSpinNoArrow;
    static constexpr int32 kUpperArrow = kSpinUpperArrow;
    static constexpr int32 kLowerArrow = kSpinLowerArrow;
    // How long a wheel step shows its arrow pressed, in microseconds.
    static constexpr uint32 kWheelArrowTime = kSpinWheelArrowTime;
    // Edge colour roles.
    static constexpr uint32 kRoleBorderNormal = 0xEC0000;
    static constexpr uint32 kRoleBorderSelected = 0xED0000;

    explicit NumberDragField(uint32 flags);
    ~NumberDragField() override;

    // Rounds to a multiple of the step (a remainder of half a step or more rounds away from zero), clamps
    // to the range, stores the value (and into the linked variable) and shows it. Calls no change function.
    void SetValue(float newValue);
    // One step of the increment up (delta > 0) or down (delta < 0) for a wheel event on the field, then
    // the change function. Points outside the field are ignored. In a window the pressed arrow shows
    // until a deadline on the window's animation thread; the window thread never waits for it.
    void Wheel(CxPoint point, float delta, uint32 modifiers);
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    // Arrows (auto-repeat), typing, and drags with the other buttons; on the mouse worker.
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    bool MouseUp(CxPoint point) override;

    // The face rectangle in window coordinates, and whether a point is in its arrow zone.
    CxRect FaceRect() const;
    int32 ArrowAt(CxPoint point) const;
    int32 ArrowState() const { return mArrowState.load(); }
    // The value after a drag that has moved by (dx, dy) from a press at the start value.
    float DragValue(float startValue, float dx, float dy) const;
    // The delay before the next auto-repeat step, given the counter (which it updates), in microseconds.
    static int64 NextRepeatDelay(int32& counter);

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

private:
    void SetArrowState(int32 state);
    void StepByIncrement(bool up);
    void StartTyping();
    void TypingDone(const CxString& text, bool accepted);
    void CallChange();
    void RepaintIfInWindow(UIWindow* window);

    std::atomic<int32> mArrowState{kNoArrow};
    // Wheel steps so far; a deadline clears the arrow only when no later step came.
    std::atomic<uint32> mWheelSerial{0};
};
