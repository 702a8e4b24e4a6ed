// The Phrase Editor tab's harmony row and length: the scale and chord the edited notes are expressed
// against, Keyboard or Guitar voicing, the tempo of preview and recording, and the length in beats.
#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UITempoController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"

#include <algorithm>

namespace {

// The codes of the harmony row's messages. The pickers are built with the scale and chord codes
// and the tempo control with 'MPbp'; HandleHarmonyMessage acts on the changed, dropped and tempo
// codes, while the two preview codes fall through it as not handled.
constexpr uint32 kScaleChanged = FourCC("PESc");
constexpr uint32 kScalePreview = FourCC("PESp");
constexpr uint32 kChordChanged = FourCC("PECh");
constexpr uint32 kChordPreview = FourCC("PECp");
constexpr uint32 kTempoChanged = FourCC("MPbp");
constexpr uint32 kChordDropped = FourCC("V2pc");
// The longest length the slider offers: 128 beats of 256 ticks are 32768 ticks. ShowLength clamps
// to the same number, so the slider is not given a value above its maximum.
constexpr int32 kMostBeats = 128;
constexpr uint32 kLabelColor = 0xFFE0E0E0;

} // namespace

namespace PhraseEditorPanel {

UIView* Group(const char* label, UIView* control) {
    auto* group = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.0f);
    group->SetSpacing(0);
    group->AddChildren(new UITextView(label, nullptr, kLabelColor, false), control);
    return group;
}

// Build calls this once the roll is in state.phraseEditor, so the pickers start with the roll's
// scale and chord; without a roll they start with an empty scale and no chord. The controls are
// kept as plain pointers in the state, and the callback holds the state by reference, so the state
// must outlive the row.
UIView* BuildHarmonyRow(PhraseEditorPanelState& state) {
    auto* row = new UIView(UIView::kKindRow, "peharmony", 0.0f, 0.0f);
    row->SetSpacing(6);
    // The whole picker without a keyboard: base note and scale under its caption and preview toggle;
    // 'PESc' and 'PESp' are the main window's commands.
    state.scaleController =
        new ScaleController(ScaleController::kNoKeyboard, kScaleChanged, kScalePreview, nullptr, nullptr);
    state.scaleController->SetName("pescale");
    state.scaleController->SetHelpText(
        "Scale to use for editing.\nYou can choose 'None' to use all semitones.\nSetting the scale is "
        "important "
        "since the phrase notes are\nexpressed in relation to chord and scale notes.\nA scale and a chord is "
        "necessary to render the phrase.");
    // The whole picker in one row: root, octave, type, bass (notes outside the scale marked) and voicing,
    // with its preview and MIDI record toggles.
    state.chordController =
        new UIChordController(UIChordController::kNoKeyboard | UIChordController::kHorizontal |
                                  UIChordController::kMarkOutsideScale,
                              kChordChanged, kChordPreview);
    state.chordController->SetName("pechord");
    // 'PECh', 'PECp' and 'MREC' are the main window's commands.
    state.chordController->postsToWindow = true;
    state.chordController->SetHelpText(
        "Chord to use for editing.\nSetting the chord is important since the phrase notes are\nexpressed in "
        "relation to chord and scale notes.\nA scale and a chord is necessary to render the phrase.");
    // The scale goes in before ShowChord below, because the chord's menus mark the notes outside
    // it.
    state.chordController->SetScale(state.phraseEditor != nullptr ? state.phraseEditor->GetScale() : Scale());
    if (state.phraseEditor != nullptr) {
        state.scaleController->ShowScale(state.phraseEditor->GetScale());
        state.chordController->ShowChord(state.phraseEditor->GetChord());
    } else {
        state.chordController->SetChord(nullptr);
    }
    state.chordTypeSelector = new UIMenuSelector2(nullptr, nullptr, nullptr, kSelectorFlags, nullptr);
    state.chordTypeSelector->AddItem("Keyboard", 0);
    state.chordTypeSelector->AddItem("Guitar", 1);
    // Set before the change callback is installed, so showing the stored type does not run
    // SetChordType and, through it, PhraseChanged.
    state.chordTypeSelector->SetValue(int32(state.chordType));
    // Room for the longer item's text and the selector's arrows.
    const float typeWidth = UIMenu::TextWidth("Keyboard000000");
    state.chordTypeSelector->SetSizeLimits(typeWidth, typeWidth, 10, 50, -2, 0.5f);
    state.chordTypeSelector->changeFunctionObject = [&state](UIMenuSelector2* selector) {
        SetChordType(state, uint32(selector->Value()));
    };
    state.tempoController = new UITempoController("MPEbpm", nullptr, 0, kTempoChanged, nullptr);
    row->AddChildren(state.scaleController, state.chordController,
                     Group("Chord Type", state.chordTypeSelector), Group("Tempo", state.tempoController));
    return row;
}

// The slider counts whole beats, the phrase counts ticks, 256 to a beat. The start value of 4
// beats equals the 1024 ticks of a new phrase and is set before the callback exists, so it edits
// nothing.
ValueSlider* MakeLengthSlider(PhraseEditorPanelState& state) {
    auto* slider = new ValueSlider(0);
    slider->minimum = 1;
    slider->maximum = kMostBeats;
    slider->step = 1;
    slider->format = "%d";
    slider->suffix = "Beats";
    slider->SetValue(4);
    slider->SetSizeLimits(60, 4096, 10, 24, -2, 0.5f);
    slider->SetHelpText("Set phrase length in beats.");
    slider->SetCallback([&state](ValueSlider* changed) {
        if (state.phraseEditor == nullptr || state.editedPhrase == nullptr)
            return;
        // A value of 6 asks for 1536 ticks. The length is then read back from the phrase rather
        // than computed again, and must be stored before PhraseChanged, which renders the notes up
        // to editedDefinition.length.
        state.phraseEditor->SetEditedPhraseLength(changed->value * 256, true, true);
        state.editedDefinition.length = state.editedPhrase->Length();
        PhraseChanged(state);
    });
    state.lengthSlider = slider;
    return slider;
}

// Gives the chord the notes are rendered with. The pickers come first, then the roll, then an
// empty chord and scale. It works on a copy, so neither the voicing nor EnsureOctave alters the
// chord the picker shows.
Chord RenderChord(PhraseEditorPanelState& state) {
    Chord chord = state.chordController != nullptr ? state.chordController->chord
                  : state.phraseEditor != nullptr  ? state.phraseEditor->GetChord()
                                                   : Chord();
    const Scale scale = state.scaleController != nullptr ? state.scaleController->scale
                        : state.phraseEditor != nullptr  ? state.phraseEditor->GetScale()
                                                         : Scale();
    if (state.chordType == 1) {
        Chord voiced;
        chord.RenderVoiced(&scale, &voiced);
        return voiced;
    }
    chord.EnsureOctave();
    return chord;
}

// Carries the pickers' harmony to the roll; ShowHarmony goes the other way. With Guitar the roll
// gets the voiced chord, with Keyboard the picker's chord as it stands. It does nothing until the
// roll and both pickers exist, which is the case while Build is still at work.
void HarmonyFromControls(PhraseEditorPanelState& state) {
    PhraseEditorElement* editor = state.phraseEditor;
    if (editor == nullptr || state.scaleController == nullptr || state.chordController == nullptr)
        return;
    editor->SetScale(state.scaleController->scale);
    if (state.chordType == 1) {
        const Chord voiced = RenderChord(state);
        editor->SetChord(&voiced);
    } else {
        editor->SetChord(&state.chordController->chord);
    }
}

// Shows a harmony in the controls without touching the roll: the caller sets the roll itself or
// calls HarmonyFromControls afterwards. A null chord or scale and a tempo of 0 or less leave that
// part as it was. With a scale alone, the current chord is shown again so that its marks follow
// the new scale.
void ShowHarmony(PhraseEditorPanelState& state, const Chord* chord, const Scale* scale, float tempo) {
    if (scale != nullptr && state.scaleController != nullptr)
        state.scaleController->ShowScale(*scale);
    if (state.chordController != nullptr) {
        // The scale first: the chord's menus mark what lies outside it.
        if (scale != nullptr)
            state.chordController->SetScale(*scale);
        if (chord != nullptr)
            state.chordController->ShowChord(*chord);
        else if (scale != nullptr)
            state.chordController->ShowChord(state.chordController->chord);
    }
    if (tempo > 0.0f) {
        if (state.tempoController != nullptr)
            state.tempoController->SetTempo(tempo);
        if (state.setTempo)
            state.setTempo(tempo);
    }
}

// Any type but 1 counts as Keyboard. The roll is updated directly because PhraseChanged returns
// early when there is no edited phrase yet.
void SetChordType(PhraseEditorPanelState& state, uint32 type) {
    state.chordType = type == 1 ? 1 : 0;
    HarmonyFromControls(state);
    PhraseChanged(state);
}

// Whole beats only, rounded down: 1100 ticks show as 4 beats, and 100 ticks, which divide to 0,
// show as 1. Only the slider is set here; the phrase keeps its exact length.
void ShowLength(PhraseEditorPanelState& state, int32 ticks) {
    if (state.lengthSlider != nullptr)
        state.lengthSlider->SetValue(std::clamp(ticks / 256, 1, kMostBeats));
}

namespace {

// A message without a "tempo" field falls back to the control's own value. A tempo of 0 or less is
// not passed on, yet the message still counts as handled.
bool HandleTempoMessage(PhraseEditorPanelState& state, CxMessage* message) {
    float tempo = 0.0f;
    if (message->FindFloat("tempo", &tempo) != 0 && state.tempoController != nullptr)
        tempo = state.tempoController->GetTempo();
    if (tempo > 0.0f && state.setTempo)
        state.setTempo(tempo);
    return true;
}

} // namespace

// Receives what HandleMessage does not know itself and returns false for codes that are not the
// harmony row's. Foreign codes and the tempo leave before the view lock is taken, since they do
// not change the roll here.
bool HandleHarmonyMessage(PhraseEditorPanelState& state, CxMessage* message) {
    const uint32 code = message->what;
    if (code != kScaleChanged && code != kChordChanged && code != kChordDropped)
        return code == kTempoChanged && HandleTempoMessage(state, message);
    // On the main looper, while the window draws the roll in the chord and scale these write.
    UIViewLock views(state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr);
    switch (code) {
    case kScaleChanged:
        // The chord picker learns the new scale and redraws its chord against it before the roll
        // and the notes follow.
        if (state.chordController != nullptr && state.scaleController != nullptr) {
            state.chordController->SetScale(state.scaleController->scale);
            state.chordController->ShowChord(state.chordController->chord);
        }
        HarmonyFromControls(state);
        PhraseChanged(state);
        return true;
    case kChordChanged: {
        // The picker changed its chord already; the voicing it only reports ("Closed Voicing") and the
        // constrain option are taken here, and it shows the chord again.
        UIChordController* controller = state.chordController;
        if (controller != nullptr) {
            const char* voicing = nullptr;
            bool constrain = false;
            // The constrain option changes the picker alone: it returns before the roll is
            // updated, so nothing is rendered and no undo step is made.
            if (message->FindBool("constrain", &constrain) == kCxOk) {
                controller->SetConstrain(constrain);
                return true;
            }
            if (message->FindString("voicing", &voicing) == kCxOk && voicing != nullptr)
                controller->chord.SetVoicing(CxString(voicing));
            const Chord shown = controller->chord;
            controller->ShowChord(shown);
        }
        HarmonyFromControls(state);
        PhraseChanged(state);
        return true;
    }
    case kChordDropped: {
        // Only the drop itself counts, not the pointer still held over the controller.
        void* chord = nullptr;
        int32 mouseUp = 0;
        // A message without "mouseup" leaves the 0 and counts as a drop. Messages that are passed
        // over still return true, so no other handler gets them.
        message->FindInt32("mouseup", &mouseUp);
        if (mouseUp != 0 || message->FindPointer("chordptr", &chord) != kCxOk || chord == nullptr ||
            state.chordController == nullptr)
            return true;
        state.chordController->ShowChord(*static_cast<const Chord*>(chord));
        HarmonyFromControls(state);
        PhraseChanged(state);
        return true;
    }
    default:
        return false;
    }
}

} // namespace PhraseEditorPanel
