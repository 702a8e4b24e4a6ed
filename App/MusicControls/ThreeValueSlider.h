#pragma once
// One bar divided into three parts: a left part (value 1), a right part (value 2, measured from the right
// end) and the middle that remains (value 3 = maximum - value 1 - value 2). The view holds one slider in
// split mode as its only child; the owner may switch that slider to range mode, where it reports a lower
// and an upper value instead. Every event of the inner slider reaches the callback with its plain code and,
// while the view is in a window, posts a copy of the message template with the values and the event
// (0x80 added for the second handle).

#include "Duolith/Views/UIView.h"

#include <functional>
#include <memory>

class Context;
class CxMessage;
class SliderControl;

class ThreeValueSlider : public UIView {
public:
    using Callback = std::function<void(ThreeValueSlider* slider, int32 event)>;

    // The main text is the label formatted with value 1, the right text the second caption formatted with
    // value 2 (the first caption is replaced by it before anything is drawn). The message template is
    // copied and gets "slidercontrol" pointing at this view.
    ThreeValueSlider(const CxRect& frame, const char* name, const char* label, const char* firstCaption,
                     const char* secondCaption, float minimum, float maximum, const CxMessage* message);
    ~ThreeValueSlider() override;

    // Neither notifies.
    void SetValue1(float value);
    void SetValue2(float value);
    float GetValue1() const;
    float GetValue2() const;
    float GetValue3() const;
    // Range mode of the inner slider (it takes precedence over split mode, which stays set).
    void SetAltLayout(bool rangeMode);
    void SetBothValues(float a, float b);
    // The inner slider takes the state; the view's own stays as it is.
    void SetEnabled(bool enabled) override;
    void UpdatePreferredSize() override;

    void SetCallback(Callback callback) { mCallback = std::move(callback); }
    // Where the message goes (null: the window's own handler).
    void SetTarget(Context* target) { mTarget = target; }
    SliderControl* Slider() const { return mSlider; }
    const CxMessage* Message() const { return mMessage.get(); }

private:
    void SliderChanged(int32 event);

    SliderControl* mSlider = nullptr;
    float mPreferredWidth = 260;
    Callback mCallback;
    std::unique_ptr<CxMessage> mMessage;
    Context* mTarget = nullptr;
    bool mRangeMode = false;
};
