// The tempo pop-up of a master-track tempo label: eleven preset buttons and "Other:" with a tempo
// controller. A click sets the fragment's tempo at once and the tempo map follows it.
#include "App/MusicControls/UITempoController.h"
#include "App/SongEditor/PopupFrame.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Song/AudioPhraseLengths.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint32 kRoleListSelection = 0xF70000;
// Carried by the preset buttons and "Other:" alike; the click handler tells them apart by the
// message's tempo field, not by this code.
constexpr uint32 kTempoCode = FourCC("temp");
constexpr uint32 kControllerCode = FourCC("PUte");
constexpr uint32 kRadioStyle = 0x21;

} // namespace

// The order matters twice: the buttons are built in it, and TempoButtonClicked pairs the i-th
// child of the preset row with the i-th entry here. No entry may be 0, since 0 stands for "Other:"
// there.
const int32 SongEditor::kTempoPresets[11] = {80, 90, 100, 110, 115, 120, 125, 130, 135, 140, 160};

// Builds the pop-up around one fragment and marks the choice that matches its current tempo.
// Returns null when there is no fragment or no window.
UILayer* SongEditor::OpenTempoPopup(CxPoint position, SongFragment* fragment) {
    if (fragment == nullptr || Window() == nullptr)
        return nullptr;
    CxString path;
    fragment->GetDisplayPath(path);
    UIView* content = PopupFrame::ValueContent("Tempo", path.Text());
    // TempoButtonClicked finds this row and "buttongrp2" by name, so the names must stay the same
    // in both places.
    auto* presets = new UIView(UIView::kKindRow, "buttongrp", 0, 0);
    presets->SetSpacing(6);
    bool matched = false;
    for (const int32 preset : kTempoPresets) {
        CxMessage message(kTempoCode);
        message.AddInt32("tempo", preset);
        auto* button = new UIControl(std::to_string(preset).c_str(), &message, nullptr);
        button->SetName(std::to_string(preset).c_str());
        button->SetStyle(kRadioStyle);
        button->SetSelectedColor(kRoleListSelection);
        button->SetHelpText("Set tempo (beats per minute)");
        button->SetSizeLimits(24, 40, 24, 48, UIView::kWeightFixed, 0.5f);
        // An exact match is wanted: 120 marks its preset, while 120.5 marks none, so "Other:"
        // starts selected with its controller enabled.
        const bool on = float(preset) == fragment->tempo;
        matched = matched || on;
        button->SetValue(on ? 1 : 0);
        button->SetUserData(fragment);
        button->SetCallback([this](UIControl* pressed) { TempoButtonClicked(pressed); });
        presets->AddChild(button);
    }
    auto* other = new UIView(UIView::kKindRow, "buttongrp2", 0, 0);
    other->SetSpacing(6);
    auto* otherButton = new UIControl("Other:", kTempoCode, nullptr);
    otherButton->SetName("Other:");
    otherButton->SetStyle(kRadioStyle);
    otherButton->SetSelectedColor(kRoleListSelection);
    otherButton->SetHelpText("Set other tempo");
    otherButton->SetSizeLimits(-1, 60, -1, -1, UIView::kWeightFixed, 0.5f);
    otherButton->SetValue(matched ? 0 : 1);
    otherButton->SetUserData(fragment);
    otherButton->SetCallback([this](UIControl* pressed) { TempoButtonClicked(pressed); });
    auto* controller = new UITempoController(CxRect(0, 0, 160, 24), "popupt", nullptr, 0, kControllerCode,
                                             &SongEditor::TempoControllerChanged, this);
    // A fragment without a positive tempo shows 120 in the controller; the fragment itself stays
    // unchanged until the user picks something.
    controller->SetTempo(fragment->tempo > 0 ? fragment->tempo : 120.0f);
    controller->SetEnabled(!matched);
    // The controller's callback receives the editor as its cookie, not the fragment, so the
    // fragment reaches it through this member. The buttons carry theirs as user data instead.
    mTempoPopupFragment = fragment;
    // The click handler expects the button as child 0 and the controller as child 1.
    other->AddChildren(otherButton, controller);
    content->AddChildren(presets, other);
    return OpenChangePopupFrame(position, content);
}

void SongEditor::TempoButtonClicked(UIControl* pressed) {
    // The button keeps the fragment it edits and its message the tempo it stands for ("Other:" none).
    auto* fragment = static_cast<SongFragment*>(pressed->UserData());
    // Stays 0 when the message has no tempo field, which is how "Other:" is recognised from here
    // on.
    int32 chosen = 0;
    if (pressed->Message() != nullptr)
        pressed->Message()->FindInt32("tempo", &chosen, 0);
    if (fragment == nullptr)
        return;
    // The button holds a plain pointer, so before the fragment is used it must prove to be a
    // section still shown or the song's root.
    if (!SectionStillShown(fragment) && fragment != (song != nullptr ? song->GetRoot() : nullptr))
        return;
    // Climbs to the topmost view, from which both button rows can be searched whichever row was
    // clicked.
    UIView* popup = pressed;
    while (popup->Parent() != nullptr)
        popup = popup->Parent();
    UIView* presets = popup->FindChild("buttongrp");
    UIView* other = popup->FindChild("buttongrp2");
    // The buttons' exclusive choice is kept by hand. With 125 chosen only index 6 is set; with
    // "Other:" chosen is 0, which equals no preset, so the whole row is cleared.
    for (int32 i = 0; presets != nullptr && i < presets->CountChildren(); ++i)
        if (auto* button = dynamic_cast<UIControl*>(presets->ChildAt(i)))
            button->SetValue(kTempoPresets[i] == chosen ? 1 : 0);
    UITempoController* controller = nullptr;
    if (other != nullptr && other->CountChildren() > 1) {
        if (auto* button = dynamic_cast<UIControl*>(other->ChildAt(0)))
            button->SetValue(chosen == 0 ? 1 : 0);
        controller = dynamic_cast<UITempoController*>(other->ChildAt(1));
        if (controller != nullptr)
            controller->SetEnabled(chosen == 0);
    }
    // "Other:" applies whatever the controller shows at once, without waiting for an edit; if no
    // controller is found, the fragment keeps its present tempo.
    const float tempo =
        chosen != 0 ? float(chosen) : (controller != nullptr ? controller->GetTempo() : fragment->tempo);
    SetFragmentTempo(fragment, tempo);
}

// Both the buttons and the controller end here. The change is made inside the hold, whose block
// closes before the views are refreshed and the step is recorded.
void SongEditor::SetFragmentTempo(SongFragment* fragment, float tempo) {
    {
        SongEditHold hold(Window(), song);
        // The callers' check came before the hold was taken, so the fragment is looked up again
        // now that it is held.
        if (!hold.Held() || (song != nullptr && !SectionStillShown(fragment) && fragment != song->GetRoot()))
            return;
        fragment->tempo = tempo;
        if (song != nullptr) {
            // Playback reads the tempo map: it follows the new tempo at once.
            song->InvalidateTempoMap();
            // Follows the map's invalidation and precedes the audio lengths, which depend on the
            // new tempo: a clip of four seconds covers 8 beats at 120 but 4 at 60.
            song->UpdateStructure();
            // Audio clips last as long in time as before.
            UpdateAudioPhraseLengths(*song);
        }
    }
    Refresh();
    if (UIWindow* window = Window())
        window->InvalidateAll();
    // The tempo is saved with the composition: undo and the quit question see the change.
    if (SongEditorContext* context = EditorContext()) {
        char step[64];
        // %g drops needless zeros, so 120 is recorded as "120" and 92.5 as "92.5".
        std::snprintf(step, sizeof(step), "Tempo changed to %g", double(tempo));
        context->RecordStep(step);
    }
}

// Static, because the controller takes a plain function; the cookie brings the editor back. The
// result is false whether or not a tempo was set.
bool SongEditor::TempoControllerChanged(void* cookie, CxMessage* message) {
    auto* editor = static_cast<SongEditor*>(cookie);
    void* pointer = nullptr;
    if (editor == nullptr || message == nullptr ||
        message->FindPointer("tempocontroller", &pointer) != kCxOk || pointer == nullptr ||
        editor->mTempoPopupFragment == nullptr)
        return false;
    SongFragment* fragment = editor->mTempoPopupFragment;
    if (!editor->SectionStillShown(fragment) && fragment != editor->song->GetRoot())
        return false;
    editor->SetFragmentTempo(fragment, static_cast<UITempoController*>(pointer)->GetTempo());
    return false;
}
