#pragma once
// The rows of a variation list (a track's or a phrase's): a header per variation with its on/off check
// box ('EnaV'), and under it a panel of one control per visible parameter, chosen by the parameter's
// kind: sliders ('pc!!', range 'pcR!'), a choice popup ('pctm'), a check box ('pctc'), a rhythm selector
// ('U!!!' after a drop changed the rhythm), a graph of the value
// over time (with its envelope toggle when it may be one value), and on track-owned sliders that may be
// envelopes the envelope and show toggles ('pcte', 'pcS!'). Every control's message carries the owner under
// the owner key, "ctrl" (the variation) and "cont" (the parameter) and goes to the list's target, whose
// handler makes the edit.
//
// Each definition's control pointer (`extra`) names the control built for it while the list shows it:
// a rebuild or ClearParameterControls clears the pointers first, so none outlives its control.

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Context;
class GeneratorDescriptor;
class UIControl;
class UIPopupField;
class UIListView;
class UIView;
struct ParameterDefinition;

// Parameter kinds with controls of their own.
inline constexpr uint32 kParameterSlider = 0;
inline constexpr uint32 kParameterCheckBox = 2;
inline constexpr uint32 kParameterChoice = 3;
inline constexpr uint32 kParameterThreeValue = 4;
inline constexpr uint32 kParameterSecondSlider = 5;
inline constexpr uint32 kParameterFlags = 6;
inline constexpr uint32 kParameterGraph = 7;
inline constexpr uint32 kParameterRange = 8;
// A rhythm parameter naming a track, or an earlier phrase of the phrase's track, by its id.
inline constexpr uint32 kParameterTrackChoice = 9;
inline constexpr uint32 kParameterPhraseChoice = 10;
// A rhythm the parameter's points hold, shown and replaced by a drop on its selector.
inline constexpr uint32 kParameterRhythm = 19;
// A picture of a melody rule's contour (labels "Markov" and three digits).
inline constexpr uint32 kParameterContourPicture = 20;
inline constexpr uint32 kParameterColoredSlider = 21;
// Definition flags read here.
inline constexpr uint32 kParameterNoControl = 0x40;
inline constexpr uint32 kParameterGatesNext = 0x80;
// Variation flags: switched off, and its row collapsed in the list.
inline constexpr uint32 kVariationCollapsed = 0x800;

// What a slider of a parameter shows and sends; the main window's slider class builds it.
struct ParameterSliderSpec {
    const ParameterDefinition* definition = nullptr;
    const char* caption = nullptr;
    bool range = false;
    bool colored = false;
    float value = 0;
    float value2 = 0;
    float minimumGap = 0;
    CxMessage message;
    Context* target = nullptr;
};
using ParameterSliderFactory = std::function<UIView*(const ParameterSliderSpec& spec)>;
// Without a factory the sliders are left out.
void SetParameterSliderFactory(ParameterSliderFactory factory);

// The selector of a rhythm parameter: it edits the variation's points itself and, after a change, posts
// the message ('U!!!' with the owner, "ctrl" and "cont") to its window, addressed to the target.
struct ParameterRhythmSpec {
    GeneratorDescriptor* variation = nullptr;
    int32 parameter = 0;
    CxMessage message;
    Context* target = nullptr;
};
using ParameterRhythmFactory = std::function<UIView*(const ParameterRhythmSpec& spec)>;
// Without a factory rhythm parameters get no control.
void SetParameterRhythmFactory(ParameterRhythmFactory factory);

// Fills the list for the variations (selecting the header of the index, -1 none). The owner key is
// "track" or "phrase".
void BuildVariationList(UIListView* list, GeneratorDescriptor* const* variations, int32 count, int32 select,
                        const char* ownerKey, void* owner);
// Forgets the control pointers of the variations' definitions.
void ClearParameterControls(GeneratorDescriptor* const* variations, int32 count);
// Redraws the graphs of the variation's parameters that the list still shows (a stored pointer of a
// rebuilt list names nothing and is left alone).
void RedrawParameterControls(const GeneratorDescriptor* variation, const UIListView* list);
// The selected row's data, walking up from a parameter panel to its header item; null without one.
void* SelectedRowData(UIListView* list);
// The row under a variation or lane list: the "Add..." popup ("addTC") and the Remove, Up and Down
// buttons (disabled) sending the codes, all to the target.
UIView* BuildListButtonRow(Context* target, const uint32 (&codes)[3], const char* addHelp, UIPopupField** add,
                           UIControl* (&buttons)[3]);
// The view is one of the list's rows or inside one.
bool ListShowsView(const UIListView* list, const UIView* view);
// The value a parameter command carries: for 'pctc' the parameter's off or on value by "state", for
// 'pctm' "val", else "value".
float ParameterCommandValue(uint32 code, const CxMessage& message, const ParameterDefinition& definition);
// After a choice of a parameter that gates the next one: that one's control, while the list still shows
// it, is enabled exactly when the chosen item ends with ':'. A value past the last item changes nothing,
// or, with pastLastReadsEnd, reads the text's last character.
void GateNextParameter(const GeneratorDescriptor& row, int32 parameter, float value, const UIListView* list,
                       bool pastLastReadsEnd = false);
// The variation library's copy of the variation of that name, ready for a track or a phrase; null when
// the library has none.
std::unique_ptr<GeneratorDescriptor> LibraryVariation(const char* name);
// The controls an envelope switch ('pcte') names ("slidercontrol", "menu", "checkbox"), those the list still
// shows: into the envelope they are disabled; back to one value each is enabled and shows the value of the
// parameter's first point again (a slider its position, a choice popup the item of the value's integer
// part, a check box on when the value is not the off value, the minimum).
void SwitchParameterControls(const CxMessage& message, const GeneratorDescriptor& row, int32 parameter,
                             bool envelope, const UIListView* list);
// Segment n + 1 of a '|'-separated choice text (the first segment is the title); false when absent.
bool ChoiceSegment(const char* text, int32 n, std::string* segment);
// Every "|"-separated segment of the text, the first (the label) included.
std::vector<std::string> ChoiceSegments(const char* text);
