/*
 * Presents one SliderControl as three amounts that share its maximum. The inner slider holds the
 * values, so the setters and getters pass straight through to it and the third amount is worked
 * out on demand. Its events return through SliderChanged, which runs the owner's callback first
 * and then posts a filled-in copy of the message template. The range mode flag decides which
 * fields that copy carries.
 */
#include "App/MusicControls/ThreeValueSlider.h"

#include "App/MusicControls/SliderControl.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

ThreeValueSlider::ThreeValueSlider(const CxRect& frame, const char* name, const char* label,
                                   const char* firstCaption, const char* secondCaption, float minimum,
                                   float maximum, const CxMessage* message)
    : UIView(frame, name, 0, 1, 6000, 1, 6000, 0, 0) {
    // The view keeps its preferred size.
    weight = -2.0f;
    mSlider = new SliderControl(frame, "sc3sl1", label, "", minimum, maximum, nullptr, nullptr, nullptr,
                                nullptr, 0);
    mSlider->SetLabels(label, firstCaption);
    mSlider->SetCallback([this](SliderControl*, int32 event) { SliderChanged(event); });
    mSlider->SetLabels(label, secondCaption);
    mSlider->SetDisplayStyle(6, 0, 0);
    mSlider->splitMode = true;
    SetKind(kKindColumn);
    AddChild(mSlider);
    if (message != nullptr) {
        mMessage = std::make_unique<CxMessage>(*message);
        mMessage->AddPointer("slidercontrol", this);
    }
    // A frame narrower than 40 is not used as a width and gives 260, while one of 120 keeps 120.
    // The result is stored so that UpdatePreferredSize can restore it later.
    mPreferredWidth = frame.Width() < 40 ? 260 : frame.Width();
    preferredWidth = mPreferredWidth;
    ApplySizeRules();
}

ThreeValueSlider::~ThreeValueSlider() = default;

void ThreeValueSlider::SetValue1(float value) {
    mSlider->SetValue(value, SliderControl::kSilent);
}

void ThreeValueSlider::SetValue2(float value) {
    mSlider->SetValue2(value, SliderControl::kSilent);
}

float ThreeValueSlider::GetValue1() const {
    return mSlider->GetValue();
}

float ThreeValueSlider::GetValue2() const {
    return mSlider->GetValue2();
}

// With a maximum of 100, value 1 at 30 and value 2 at 20, this gives 50. The minimum takes no part
// in the sum.
float ThreeValueSlider::GetValue3() const {
    return mSlider->Maximum() - GetValue1() - GetValue2();
}

void ThreeValueSlider::SetAltLayout(bool rangeMode) {
    mSlider->SetAltLayout(rangeMode);
    // SliderChanged reads this copy of the mode to choose the message fields, so it must change
    // together with the slider's.
    mRangeMode = rangeMode;
}

void ThreeValueSlider::SetBothValues(float a, float b) {
    mSlider->SetBothValues(a, b);
}

void ThreeValueSlider::SetEnabled(bool enabled) {
    mSlider->SetEnabled(enabled);
}

void ThreeValueSlider::UpdatePreferredSize() {
    preferredWidth = mPreferredWidth;
    ApplySizeRules();
}

// The callback gets the event without the second-handle bit, while the message below keeps it. The
// callback needs neither a window nor a template.
void ThreeValueSlider::SliderChanged(int32 event) {
    if (mCallback)
        mCallback(this, event & ~SliderControl::kSecondHandle);
    UIWindow* window = Window();
    if (window == nullptr || !mMessage)
        return;
    // A fresh copy for each event leaves the template as the constructor made it.
    CxMessage sent(*mMessage);
    if (mRangeMode) {
        sent.ReplaceFloat("value1", mSlider->RawValue());
        sent.ReplaceFloat("value1max", mSlider->GetValue2());
    } else {
        const float first = mSlider->GetValue();
        sent.ReplaceFloat("value1", first);
        sent.ReplaceFloat("value2", mSlider->GetValue2());
        sent.ReplaceFloat("value3", mSlider->Maximum() - first - mSlider->GetValue2());
    }
    sent.ReplaceInt32("event", event);
    window->PostMessageTo(&sent, mTarget);
}
