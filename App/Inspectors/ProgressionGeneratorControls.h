#pragma once
// The controls of the chord progression generator that the "Master Track" page and the "Timeline" page
// share: the rule set pop-up, the number-of-chords and diversity sliders and the option boxes, each
// sending its code to its page; the name of the chord a progression connects to; what the generator's
// result tells the user.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include "BaseClasses/Song/RangeProgression.h"

#include <functional>

class Context;
class CxMessage;
class SliderControl;
class Song;
class UICheckBox;
class UIMenu;
class UIPopupField;

// What the user chose on the controls; lasts as long as the page.
struct GeneratorChoices {
    CxString ruleSetName;
    // 0: not chosen yet (one chord a bar is proposed).
    int32 chordCount = 0;
    // 0..1.
    float diversity = 0.0f;
    bool allowReturn = true;
    bool connectPrevious = false;
    bool connectNext = false;
};

namespace GeneratorControls {

// The codes the controls send.
inline constexpr uint32 kRule = FourCC("rule");
inline constexpr uint32 kChordCount = FourCC("numC");
inline constexpr uint32 kDiversity = FourCC("divC");
inline constexpr uint32 kAllowReturn = FourCC("allo");
inline constexpr uint32 kConnectPrevious = FourCC("cnc2");
inline constexpr uint32 kConnectNext = FourCC("cnc3");
// A control's message taken into the choices; the sliders' values are read from the page's own sliders,
// never through a pointer in the message. False for other codes.
bool HandleSetting(const CxMessage* message, GeneratorChoices& choices, const SliderControl* count,
                   const SliderControl* diversity);

inline constexpr const char* kGenerateHelp =
    "Fill the master track selection with chord progression.\nSelect the number of chords to be "
    "inserted,\nand the rule set for creating the progression.";
inline constexpr const char* kAllowReturnText = "Allow returning to the previous chord (e.g. I-V-I)";
inline constexpr const char* kAllowReturnHelp =
    "When the next chord is looked up, you can\nenable or disable "
    "using the previous chord,\ne.g. using 'I' after I-V ";
inline constexpr const char* kConnectPreviousHelp =
    "Instead of starting a new chord progression\nyou can continue from the previous chords.";
inline constexpr const char* kConnectNextHelp =
    "You can generate a chord progression that is seamlessly\nconnected to the next chord after the "
    "selection.";

// One item per rule set of the library, each with a copy of a `code` message holding "ruleix" and
// "rulename", the current name's marked; when none is, current becomes the first rule set's.
void FillRuleSetMenu(UIMenu* menu, uint32 code, CxString& current);
// "Rule Set:" over those items; a choice is handed to the page's handler at once.
UIPopupField* RuleSetPopup(const char* name, uint32 code, CxString& current, Context* page);
// The "rulename" of the pop-up's marked item; null without one.
const char* MarkedRuleSet(const UIPopupField* popup);
// "Number of Chords" from 1 to beats + 0.9, showing count (sends nothing).
SliderControl* ChordCountSlider(const char* name, int32 beats, int32 count, uint32 code, Context* page);
// "Diversity" from "EXPECTED" (0) to "UNEXPECTED" (100), showing diversity (0..1) x 100.
SliderControl* DiversitySlider(const char* name, float diversity, uint32 code, Context* page);
UICheckBox* Box(const char* text, uint32 code, bool on, const char* help, Context* page);
// The generator's options from the choices, with the rule set and the number of chords to make.
RangeGeneratorOptions OptionsOf(const GeneratorChoices& choices, const char* ruleSet, int32 chords);
// The chord in effect at the tick by its stored name over the scale there; empty when none.
CxString ChordNameAt(Song& song, int32 tick);
// The generator's result told to the user: no previous or next chord as information, no start as an alert.
void ReportStatus(int32 status, const std::function<void(const char*)>& info,
                  const std::function<void(const char*)>& alert);

} // namespace GeneratorControls
