#include "App/MusicControls/UIChordController.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>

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

void UIChordController::Notify(const std::function<void(CxMessage&)>& fill) {
    if (onChange)
        onChange(this);
    if (changeCode == 0)
        return;
    CxMessage message(changeCode);
    message.AddPointer("chordcontroller", this);
    fill(message);
    Post(this, message);
}

void UIChordController::OnRootSelected(int32 value) {
    if (value <= kHeaderValues)
        return;
    const bool lowered = value < -100;
    const int32 shown = lowered ? value + 100 : value;
    if (shown < 0) {
        chord.degree = 1;
        chord.SetRoot(int16(-2 - shown));
        chord.basealter = lowered ? -1 : 0;
    } else {
        chord.degree = 0;
        chord.SetRoot(int16(shown));
        chord.basealter = 0;
    }
    UpdateFace();
    Notify([&](CxMessage& message) {
        message.AddInt32("note", shown);
        message.AddInt32("relnotemod", lowered ? -1 : 0);
    });
}

void UIChordController::OnBassSelected(int32 value) {
    if (value <= kHeaderValues)
        return;
    const bool lowered = value < -100;
    const int32 shown = lowered ? value + 100 : value;
    if (shown < kNoBassValue) {
        chord.bass = int16(-shown - 2);
        chord.bassalter = lowered ? -1 : 0;
    } else {
        chord.SetBass(int16(shown));
        chord.bassalter = 0;
    }
    UpdateFace();
    Notify([&](CxMessage& message) {
        message.AddInt32("bass", shown);
        message.AddInt32("relnotemod", lowered ? -1 : 0);
    });
}

void UIChordController::OnOctaveSelected(int32 value) {
    if (value >= -1 && value <= 9)
        chord.SetOctave(value + 1);
    else
        chord.ClearOctave();
    UpdateFace();
    Notify([&](CxMessage& message) { message.AddInt32("octave", value); });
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
    if (std::strcmp(scale.name, "None") == 0)
        std::snprintf(scale.name, sizeof(scale.name), "%s", "Chromatic");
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
