#include "App/MusicControls/UIChordController.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

constexpr const char* kNone = "<none>";

void Post(UIControl* control, CxMessage& message) {
    UIWindow* window = control->Window();
    if (window != nullptr)
        window->PostMessageTo(&message, control->UIView::Target());
}

// Both controllers look like a popup field and post to their target.
void LookAsPopup(UIControl* control, Context* target) {
    control->SetFaceStyle(UIControl::kFacePopup);
    control->UIView::SetTarget(target);
    control->SetSizeLimits(60, 6000, -1, -1, 1.0f, 0.5f);
}

} // namespace

UIChordController::UIChordController(const char* name, uint32 changeCode, uint32 previewCode, Context* target)
    : UIControl(CxRect(0, 0, 1, 1), name, kNone, nullptr, nullptr), changeCode(changeCode),
      previewCode(previewCode) {
    LookAsPopup(this, target);
}

void UIChordController::ShowChord(const Chord& shown) {
    chord = shown;
    UpdateFace();
}

void UIChordController::SetScale(const Scale& shownScale) {
    scale = shownScale;
    UpdateFace();
}

void UIChordController::UpdateFace() {
    if (chord.notecount <= 0) {
        SetLabel(kNone, true);
        return;
    }
    Chord named = chord;
    const char* text = named.NameText(notation, scale.HasNotes() ? &scale : nullptr);
    SetLabel(text != nullptr && text[0] != '\0' ? text : kNone, true);
}

void UIChordController::SendChange() {
    CxMessage message(changeCode);
    message.AddPointer("chordcontroller", this);
    Post(this, message);
}

ScaleController::ScaleController(const char* name, uint32 changeCode, uint32 previewCode, Context* target)
    : UIControl(CxRect(0, 0, 1, 1), name, kNone, nullptr, nullptr), changeCode(changeCode),
      previewCode(previewCode) {
    LookAsPopup(this, target);
}

void ScaleController::ShowScale(const Scale& shown) {
    scale = shown;
    if (!scale.HasNotes()) {
        SetLabel(kNone, true);
        return;
    }
    SetLabel(scale.ReadableName(), true);
}

void ScaleController::SendChange() {
    CxMessage message(changeCode);
    message.AddPointer("scalecontroller", this);
    Post(this, message);
}
