#include "App/SongEditor/IdeaGenerateBar.h"

#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/SongEditor/IdeaProgressionPanel.h"
#include "App/SongEditor/IdeaTrackPanel.h"
#include "BaseClasses/Song/Song.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Views/UIView.h"

namespace {

constexpr int32 kLabelColor = 0xF30000;

ValueSlider* Slider(const char* name, int32 minimum, int32 maximum, const char* suffix, const char* help) {
    auto* slider = new ValueSlider(0);
    slider->SetName(name);
    slider->minimum = minimum;
    slider->maximum = maximum;
    slider->step = 1;
    slider->format.SetTo("%d");
    slider->suffix.SetTo(suffix);
    slider->SetHelpText(help);
    slider->SetSizeLimits(1, 4096, -1, -1, 1.0f, 0.5f);
    slider->AddSizeRule(UIView::kRuleHeightToPreferred, 0);
    // The widest value first, so that the field is measured for it.
    slider->SetValue(maximum);
    return slider;
}

// What to generate is saved with the composition: every change is a step, repeats merging. The controls
// change it on the mouse worker while the window paints and a generation reads it: under the song
// editor's hold.
template <typename Edit> void ChangeSetting(Song* song, Edit change) {
    if (IdeaTrackPanel::ChangeUnderHold(song, change))
        IdeaTrackPanel::Edited(IdeaProgressionPanel::kEditedStep);
}

UIView* Spacer() {
    auto* spacer = new UIView(UIView::kKindRow, "spacer", 0, 0.5f);
    spacer->SetSizeLimits(10, 10, 1, 1, -2.0f, 0.5f);
    return spacer;
}

} // namespace

UIView* BuildGenerateBar(Song* song) {
    auto* bar = new UIView(UIView::kKindRow, "generatebar", 1.0f, 0.5f);
    // A press on the bar is its own: the track panels sliding under the fixed rows never take it.
    bar->SetFlags(bar->Flags() | UIView::kFlagEndsHitSearch);
    // Bars and beats take the stored values before their callbacks exist: a stored 0 stays 0 until the
    // user moves the slider.
    ValueSlider* bars = Slider("genbars", 1, 1000, "Bars", "Set length to generate in bars.");
    bars->SetValue(song->generateBars);
    bars->SetCallback(
        [song](ValueSlider* slider) { ChangeSetting(song, [&] { song->generateBars = slider->value; }); });
    ValueSlider* beats = Slider("genbeats", 1, 16, "Beats/Bar", "Set beats per bar.");
    beats->SetValue(song->generateBeatsPerBar);
    beats->SetCallback([song](ValueSlider* slider) {
        ChangeSetting(song, [&] { song->generateBeatsPerBar = slider->value; });
    });
    auto* mode =
        new UIUniversalController(UIUniversalController::kKindOneValue, UIUniversalController::kRowOneLine);
    mode->SetName("genmode");
    mode->AddChoice("Replace Composition", 0)->AddChoice("Add New Part", 1);
    mode->SetHelpText("Make your choice: you can replace the current composition, or add a new part.");
    mode->SetValue(song->addNewPart != 0 ? 1 : 0);
    mode->SetSizeLimits(-1, -1, -1, -1, -2.0f, 0.5f);
    mode->changeFunction = [song](UIUniversalController* control, int32) {
        ChangeSetting(song, [&] { song->addNewPart = control->GetValue(); });
    };
    // Building the bar writes the clamped repeat count back. Not linked: a linked count would be written
    // on the mouse worker outside the hold at every step of a drag.
    ValueSlider* repeat =
        Slider("genrepeat", 0, 100, "Times", "You can repeat the generated line when needed");
    repeat->SetValue(song->repeatLineCount);
    song->repeatLineCount = repeat->value;
    repeat->SetCallback(
        [song](ValueSlider* slider) { ChangeSetting(song, [&] { song->repeatLineCount = slider->value; }); });

    auto* barsLabel = new UILabelView("Bars:", -1, bars, 0, nullptr, kLabelColor);
    auto* beatsLabel = new UILabelView("Beats/Bar:", -1, beats, 0, nullptr, kLabelColor);
    for (UIView* label : {static_cast<UIView*>(barsLabel), static_cast<UIView*>(beatsLabel)})
        label->SetSizeLimits(-1, -1, -1, -1, -2.0f, 1.0f);
    bar->AddChildren(barsLabel, beatsLabel, Spacer(), mode, Spacer(),
                     new UILabelView("Repeat Line", -1, repeat, 0, nullptr, kLabelColor));
    return bar;
}
