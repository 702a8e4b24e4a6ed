#include "App/SongEditor/IdeaProgressionPanel.h"

#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UITempoController.h"
#include "App/SongEditor/IdeaTrackPanel.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/Utf8Text.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIObjectListView.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr uint32 kLabelColor = 0xF30000;

constexpr const char* kMethods[IdeaProgressionPanel::kMethodCount] = {
    "Select scale and (relative) random progression from browser for that scale",
    "Select scale and choose from specified list of (relative) progressions randomly",
    "Select scale and generate progression based on rule",
    "Select from specified progressions with absolute chords, then find a scale",
    "Select random progression with absolute chords, then find a scale",
};

constexpr const char* kDiversityHelp =
    "Select diversity option.\n'Expected' means using the weight/probability for each chord.\n'Unexpected' "
    "means "
    "using reversed weights, that is probable rules\nbecome improbable, while improbable rules become "
    "probable.\nHalfway between the two options all rules have the same weight/probability.";

// The settings are saved with the composition: every change is a history step.
void Edited() {
    IdeaTrackPanel::Edited(IdeaProgressionPanel::kEditedStep);
}

// A slider's whole press is one step once it is let go, and a wheel step one of its own; its changes run
// on the mouse worker, under the hold as a menu's choices.
void SliderChanged(Song* song, SliderControl* slider, int32 event, const std::function<void()>& change) {
    if (IdeaTrackPanel::ChangeUnderHold(song, change) && IdeaTrackPanel::SliderChangeEnds(slider, event))
        Edited();
}

// A menu's choice runs on the thread that pressed its field, while the window paints the panel and a
// generation reads these settings: the choice changes both under the song editor's views and the
// composition.
template <typename Change> void ChangeUnderHold(Song* song, Change change) {
    if (IdeaTrackPanel::ChangeUnderHold(song, change))
        Edited();
}

UIPopupField* MethodField(Song* song) {
    const int32 current = std::clamp(song->progressionMethod, 0, IdeaProgressionPanel::kMethodCount - 1);
    auto* menu = new UIMenu();
    auto* field = new UIPopupField(CxRect(0, 0, 300, 20), "ideamethod", nullptr, kMethods[current], 0, menu,
                                   0, nullptr);
    for (int32 i = 0; i < IdeaProgressionPanel::kMethodCount; ++i) {
        auto* item = new UIMenuItem(kMethods[i], [song, field, i](UIMenuItem* chosen) {
            ChangeUnderHold(song, [&] {
                UIMenu* items = field->Menu();
                for (int32 k = 0; k < IdeaProgressionPanel::kMethodCount; ++k)
                    items->ItemAt(k)->SetMarked(k == i);
                song->progressionMethod = i;
                field->SetLabel(chosen->Label());
                // The panel is built again with the controls of the new method.
                if (Context* context = Context::Find("songeditor"))
                    context->PostWhat(FourCC("Rege"), true, 0);
            });
        });
        menu->AddItem(item->SetMarked(i == current));
    }
    menu->AddSeparator();
    const std::pair<const char*, uint32> options[] = {
        {"Use roman numerals for chords", IdeaProgressionPanel::kRomanNumerals},
        {"Automatically transpose and invert chords for optimal voice leading",
         IdeaProgressionPanel::kVoiceLeading}};
    for (const auto& [text, bit] : options) {
        auto* item = new UIMenuItem(text, [song, bit = bit](UIMenuItem* chosen) {
            ChangeUnderHold(song, [&] {
                song->progressionOptions ^= bit;
                chosen->SetMarked((song->progressionOptions & bit) != 0);
            });
        });
        menu->AddItem(item->SetMarked((song->progressionOptions & bit) != 0));
    }
    field->SetSizeLimits(10, 6000, 10, 50, 1.0f, 0.5f);
    field->AddSizeRule(UIView::kRuleHeightToPreferred, 0);
    return field;
}

SliderControl* Slider(const char* name, const char* label, float maximum, const char* left, const char* right,
                      float value, const char* help, float minimum) {
    auto* slider = new SliderControl(label, "%.0f", minimum, maximum, left, nullptr, right, 0);
    slider->SetName(name);
    slider->SetHelpText(help);
    // At the widest the row allows, so that the value shows between both end captions.
    slider->SetSizeLimits(160, 160, 10, 50, UIView::kWeightFixed, 0.5f);
    slider->SetValue(value, 3);
    return slider;
}

constexpr const char* kDefaultRules = "Default Major Scale Rules";

void CopyRuleSetName(Song* song, const std::string& name) {
    // Longer names are cut to the field between two characters, never inside one.
    const int32 keep =
        Utf8Text::CutLength(name.c_str(), int32(name.size()), int32(sizeof song->ruleSetName) - 1);
    std::snprintf(song->ruleSetName, sizeof song->ruleSetName, "%.*s", int(keep), name.c_str());
}

// The rule sets of the library, the composition's marked, then the two generation switches.
UIPopupField* ChordRulesField(Song* song, const ChordRulesDB* rules) {
    std::vector<RuleSetMenuItem> items;
    if (!FillRuleSetMenu(rules, items, song->ruleSetName)) {
        CopyRuleSetName(song, kDefaultRules);
        FillRuleSetMenu(rules, items, song->ruleSetName);
    }
    auto* menu = new UIMenu();
    auto* field = new UIPopupField(CxRect(0, 0, 200, 20), "ideachordrules", "Chord Rules:", "Select", 0, menu,
                                   2, nullptr);
    const int32 sets = int32(items.size());
    for (const RuleSetMenuItem& entry : items) {
        auto* item = new UIMenuItem(
            entry.label.c_str(), [song, field, sets, name = entry.rulename](UIMenuItem* chosen) {
                ChangeUnderHold(song, [&] {
                    CopyRuleSetName(song, name);
                    for (int32 k = 0; k < sets; ++k)
                        field->Menu()->ItemAt(k)->SetMarked(field->Menu()->ItemAt(k) == chosen);
                    field->SetLabel(chosen->Label());
                });
            });
        menu->AddItem(item->SetMarked(entry.marked));
        if (entry.marked)
            field->SetLabel(entry.label.c_str());
    }
    menu->AddSeparator();
    const std::pair<const char*, int32*> switches[] = {
        {"Keep harmonic rhythm", &song->keepHarmonicRhythm},
        {"Allow returning to previous chord", &song->allowReturnToPrevious}};
    for (const auto& [text, flag] : switches) {
        auto* item = new UIMenuItem(text, [song, flag = flag](UIMenuItem* chosen) {
            ChangeUnderHold(song, [&] {
                *flag = *flag == 1 ? 0 : 1;
                chosen->SetMarked(*flag == 1);
            });
        });
        menu->AddItem(item->SetMarked(*flag == 1));
    }
    field->SetHelpText(
        "Select rules for generating the chord progression.\nMake sure the rules match the scale.");
    field->SetSizeLimits(10, 400, 10, 50, -2.0f, 0.5f);
    return field;
}

// The progressions to choose from, with "Remove" for the selected ones.
UIView* ProgressionListField(Song* song, float labelWidth) {
    auto* column = new UIView(UIView::kKindColumn, "ideaprogressions", 1.0f, 0.0f);
    column->SetSpacing(4);
    auto* list = new UIObjectListView(CxRect(0, 0, 320, 64), "ideaprogressionlist", &song->progressionList, 2,
                                      UIObjectListView::TextFunction([](void* object) {
                                          return static_cast<const ChordProgression*>(object)->GetName();
                                      }),
                                      IdeaTrackPanel::RemoveFollowsSelection);
    list->SetSizeLimits(320, 320, 64, 1024, 1.0f, 0.5f);
    auto* scroller = new UIScrollView(0, "modscroller", 0, 2, list, nullptr);
    // About one item a step.
    scroller->ScrollBar(1)->SetSteps(23, 0, 0)->SetStyle(0);
    auto* buttons = new UIView(UIView::kKindRow, "buttons", 1.0f, 0.5f);
    auto* add = new UIControl("addi", "Add Selection", 0, nullptr);
    add->SetHelpText("Add selected progression from the library\nto the list of possible progressions.");
    // Copies of the browser's selected progressions join the list; its selection stays as it was.
    add->SetCallback([song, list](UIControl*) {
        const auto& selection = SongEditorSettings::Get().progressionSelection;
        const ChordProgression* first = selection ? selection(0) : nullptr;
        if (first == nullptr) {
            IdeaTrackPanel::Alert(IdeaProgressionPanel::kNoSelection);
            return;
        }
        // The list grows and shrinks under the views and the composition, which a generation or a save
        // reads.
        ChangeUnderHold(song, [&] {
            for (int32 n = 0; const ChordProgression* chosen = selection(n); ++n)
                list->AddObject(ChordProgression::CopyFrom(chosen));
        });
    });
    auto* remove = new UIControl("removei", "Remove", 0, nullptr);
    remove->SetHelpText("Remove progression from the list of possible progressions.");
    remove->SetEnabled(false);
    remove->SetCallback([song, list](UIControl* button) {
        ChangeUnderHold(song, [&] {
            for (int32 index = list->CurrentSelection(0); index >= 0; index = list->CurrentSelection(0))
                delete static_cast<ChordProgression*>(list->RemoveObjectAt(index));
            button->SetEnabled(false);
        });
    });
    for (UIView* button : {static_cast<UIView*>(add), static_cast<UIView*>(remove)})
        button->SetSizeLimits(10, 300, -1, -1, -2.0f, 0.5f);
    buttons->AddChildren(add, remove);
    column->AddChildren(scroller, buttons);
    auto* label = new UILabelView("Chord Progressions:", labelWidth, column, 0, nullptr, int32(kLabelColor));
    label->AddSizeRule(UIView::kRuleHeightToPreferred, 0);
    return label;
}

} // namespace

const char* IdeaProgressionPanel::MethodText(int32 method) {
    return method >= 0 && method < kMethodCount ? kMethods[method] : nullptr;
}

UIView* BuildProgressionIdeaPanel(Song* song, const ChordRulesDB* rules) {
    auto* panel = new UIView(UIView::kKindColumn, "progressionidea", 1.0f, 0.0f);
    // A press on the panel is its own: the track panels sliding under the fixed rows never take it.
    panel->SetFlags(panel->Flags() | UIView::kFlagEndsHitSearch);
    // "Scale:", "Chord Progressions:" and "Tempo:" share the widest one's column.
    int32 widest = 0;
    CxFontEngine::Instance()->StringWidth("Chord Progressions:", &widest, nullptr, nullptr);
    const float labels = float(widest) + UILabelView::kLabelGap;
    if (song->workflow == 1 || song->workflow == 2) {
        Track* melody = song->FindTrackById(song->melodyTrackId);
        const std::string name = melody != nullptr ? melody->GetDisplayName().Text() : "Invalid!";
        const std::string text =
            "Master track will be the result of melody harmonization of track '" + name + "'.";
        panel->AddChild(new UITextView(text.c_str(), nullptr, kLabelColor, true));
    } else {
        panel->AddChild(MethodField(song));
        if (song->progressionMethod >= 0 && song->progressionMethod <= 2) {
            // A scale the generation cannot use gives way to the composition's.
            if (!song->generationScale.HasNotes() && song->GetRoot() != nullptr)
                song->generationScale = song->GetRoot()->scale;
            // The compact picker, base note and scale in one row without a preview: its picks go up the
            // target chain to the song editor's context, which takes them under the views.
            auto* scale = new ScaleController(ScaleController::kCompact | ScaleController::kNoKeyboard,
                                              IdeaProgressionPanel::kScaleChanged, 0, nullptr, nullptr);
            scale->SetName("ideascale");
            scale->ShowScale(song->generationScale);
            auto* scaleLabel = new UILabelView("Scale:", labels, scale, 0, nullptr, int32(kLabelColor));
            scaleLabel->AddSizeRule(UIView::kRuleHeightToPreferred, 0);
            panel->AddChild(scaleLabel);
        }
        if (song->progressionMethod == 2) {
            auto* row = new UIView(UIView::kKindRow, "idearulesrow", 1.0f, 0.5f);
            // The count can reach one chord a beat of the length to generate.
            const int32 beats = std::max(1, song->generateBars) * std::max(1, song->generateBeatsPerBar);
            char most[16];
            std::snprintf(most, sizeof most, "%d", beats);
            SliderControl* count =
                Slider("ideachordcount", "Chord Count", float(beats) + 0.9f, "1", most,
                       float(song->chordCount), "Select the number of chords to use.", 1.0f);
            count->releaseAfterPress = true;
            count->SetCallback([song](SliderControl* slider, int32 event) {
                SliderChanged(song, slider, event, [&] { song->chordCount = int32(slider->GetValue()); });
            });
            count->SetEnabled(song->keepHarmonicRhythm != 1);
            SliderControl* diversity = Slider("ideadiversity", "Diversity", 100.0f, "EXP.", "UNEXP.",
                                              song->diversity, kDiversityHelp, 0.0f);
            diversity->releaseAfterPress = true;
            diversity->SetCallback([song](SliderControl* slider, int32 event) {
                SliderChanged(song, slider, event, [&] { song->diversity = slider->GetValue(); });
            });
            auto* rest = new UIView(UIView::kKindRow, "spacer", 1.0f, 0.5f);
            rest->SetSizeLimits(1, 6000, 1, 1, 1.0f, 0.5f);
            row->AddChildren(ChordRulesField(song, rules), count, diversity, rest);
            row->AddSizeRule(UIView::kRuleHeightToPreferred, 0);
            panel->AddChild(row);
        }
        if (song->progressionMethod == 1 || song->progressionMethod == 3)
            panel->AddChild(ProgressionListField(song, labels));
    }
    auto* tempo = new UITempoController(nullptr, 0);
    tempo->SetName("ideatempo");
    tempo->SetHelpText("Set composition tempo");
    tempo->SetTempo(song->generationTempo);
    // Each change of a drag is a step; the history merges them.
    tempo->changeFunction = [song](UITempoController* control) {
        ChangeUnderHold(song, [&] { song->generationTempo = control->GetTempo(); });
    };
    auto* tempoLabel = new UILabelView("Tempo:", labels, tempo, 0, nullptr, int32(kLabelColor));
    tempoLabel->AddSizeRule(UIView::kRuleHeightToPreferred, 0);
    panel->AddChild(tempoLabel);
    return panel;
}

bool IdeaProgressionPanel::TakeScale(Song* song, UIView* panel, const CxMessage& message) {
    void* pointer = nullptr;
    if (song == nullptr || panel == nullptr || message.what != kScaleChanged ||
        message.FindPointer("scalecontroller", &pointer) != kCxOk || pointer == nullptr)
        return false;
    // The field may have gone with a rebuild since it posted: only the panel's own is read.
    UIView* field = panel->FindChild("ideascale");
    if (field == nullptr || static_cast<void*>(field) != pointer)
        return false;
    song->generationScale = static_cast<ScaleController*>(field)->scale;
    Edited();
    return true;
}
