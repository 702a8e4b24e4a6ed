/*
 * Builds a row of an optional label, a tempo field and an optional tap button, and reports the
 * changes the user makes there. The constructors differ in range, spacing and where the message
 * goes; all end in Build, which makes the children the other methods rely on. An edit on the field
 * goes to SendChange directly, while a press of the button goes through TapTempo to Tap, which
 * derives a tempo from the last five taps, writes it into the field and then calls SendChange. The
 * field holds the tempo itself, so SetTempo and GetTempo work on it.
 */
#include "App/MusicControls/UITempoController.h"

#include "App/MusicControls/NumberDragField.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

constexpr uint32 kRoleNormalText = 0xF30000;
// A colour value that names no role and so paints nothing.
constexpr uint32 kNoBackground = 0x00FFFFFF;

} // namespace

UITempoController::UITempoController(const CxRect& frame, const char* name, const char* label,
                                     float labelWidth, uint32 code, MessageCallback callback, void* cookie)
    : UIPanelView(frame, name, 0, 1), mCode(code), mCallback(callback), mCookie(cookie) {
    // The 4 pixels of spacing come out of the label's width, so that label and gap together take
    // labelWidth: 80 gives a minimum of 76. Zero or less means 50.
    Build(label, 20, 1200, 4, labelWidth > 0 ? labelWidth - 4 : 50);
}

UITempoController::UITempoController(const char* name, const char* label, uint32 options, uint32 code,
                                     Context* target)
    : UIPanelView(CxRect(0, 0, 1, 1), name, 0, 1), mOptions(options), mCode(code), mTarget(target) {
    Build(label, 20, 1200, 0, 80);
}

UITempoController::UITempoController(const char* label, uint32 options)
    : UIPanelView(CxRect(0, 0, 1, 1), nullptr, 0, 1), mOptions(options) {
    Build(label, 10, 600, 0, 80);
}

UITempoController::~UITempoController() = default;

void UITempoController::Build(const char* label, float minimum, float maximum, float spacing,
                              float labelMinWidth) {
    SetColor(kNoBackground);
    SetFlags(Flags() | 0x2);
    SetSizeLimits(-1, -1, -1, -1, -2.0f, alignment);
    SetKind(kKindRow);

    mField = new NumberDragField(0);
    mField->minimum = minimum;
    mField->maximum = maximum;
    mField->step = 0.01f;
    mField->increment = 1.0f;
    mField->format.SetTo("%.2f");
    mField->suffix.SetTo("BPM");
    mField->SetValue(maximum);
    // Measured with the widest text, so that no tempo the range allows is cut.
    mField->UpdatePreferredSize();
    float width = 0, height = 0;
    mField->GetPreferredSize(&width, &height);
    mField->SetSizeLimits(width > 1 ? width : 1, 4096, height, height, -2.0f, 0.5f);
    mField->SetHelpText("Tempo in beats per minute.");
    mField->SetValue(120);
    mField->changeFunction = [this](NumberDragField* field) { SendChange(field, true); };

    if (!(mOptions & kNoTapButton)) {
        mTapButton =
            new UIControl(CxRect(0, 0, 9, 9), "UITC", (mOptions & kShortTapLabel) ? "Tap" : "Tap Tempo",
                          nullptr, &UITempoController::TapTempo);
        mTapButton->SetStyle(0);
        mTapButton->SetSizeLimits(32, 120, 9, 99, -2.0f, 0.5f);
        mTapButton->SetHelpText("Adjust tempo by tapping");
    }
    SetSpacing(spacing);
    if (label != nullptr) {
        mLabel = new UITextView(label, nullptr, kRoleNormalText, false);
        mLabel->SetSizeLimits(labelMinWidth, 6000, 1, 100, -2.0f, 0.4f);
        AddChild(mLabel);
    }
    AddChild(mField);
    if (mTapButton != nullptr)
        AddChild(mTapButton);
}

void UITempoController::SetTempo(float bpm) {
    mField->SetValue(bpm);
}

float UITempoController::GetTempo() const {
    return mField->value;
}

void UITempoController::SetEnabled(bool enabled) {
    if (mLabel != nullptr)
        mLabel->SetEnabled(enabled);
    mField->SetEnabled(enabled);
    if (mTapButton != nullptr)
        mTapButton->SetEnabled(enabled);
}

bool UITempoController::TapTempo(UIControl* control, CxPoint, uint32 buttons, int32, uint32) {
    // The control base calls again with no buttons at the release: only presses are taps.
    if (buttons == 0 || control == nullptr)
        return true;
    // The button has to be a direct child of the controller, as its parent is how this static
    // function finds the object.
    if (auto* controller = dynamic_cast<UITempoController*>(control->Parent()))
        controller->Tap(SystemTime());
    return true;
}

void UITempoController::Tap(int64 now) {
    // A signed difference: a clock that went back continues the series.
    mTapCount = now - mTapTimes[0] <= kTapSeriesGap ? mTapCount + 1 : 1;
    // Times of an ended series stay in the array, but five new taps push them all out before the
    // count lets them be used.
    for (int32 i = kTapTimes - 1; i > 0; --i)
        mTapTimes[i] = mTapTimes[i - 1];
    mTapTimes[0] = now;
    if (mTapCount < kTapTimes)
        return;
    // Five taps span four gaps, so the shift by 2 gives the mean gap: taps 500000 apart span
    // 2000000, the mean is 500000, and the tempo 120.
    const int64 interval = (mTapTimes[0] - mTapTimes[kTapTimes - 1]) >> 2;
    // Equal times or a clock set back give no tempo; the tap still counts and the field keeps its
    // value.
    if (interval <= 0)
        return;
    mField->SetValue(float(60000000.0 / double(interval)));
    SendChange(mTapButton != nullptr ? static_cast<UIView*>(mTapButton) : this, false);
}

void UITempoController::SendChange(UIView* sender, bool withTempo) {
    CxMessage message(mCode);
    message.AddPointer("tempocontroller", this);
    if (withTempo)
        message.AddFloat("tempo", mField->value);
    if (changeFunction) {
        // Calling a copy lets the function replace changeFunction while it runs. The controller
        // must outlive the call, as its members are read below.
        auto function = changeFunction;
        function(this);
    }
    // Without a window neither the callback nor a post follows, though changeFunction has already
    // run.
    UIWindow* window = sender != nullptr ? sender->Window() : nullptr;
    if (window == nullptr)
        return;
    if (mCallback != nullptr) {
        mCallback(mCookie, &message);
        return;
    }
    Context* target = mTarget != nullptr ? mTarget : sender->UIView::Target();
    window->PostMessageTo(&message, target);
}
