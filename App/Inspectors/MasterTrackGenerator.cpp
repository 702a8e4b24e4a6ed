// The "Master Track" page's progression generator: the actions tab's first group, which fills the
// selected sections' time with a progression from a rule set, or gives their chords new ones in the
// same rhythm; and the selection sent to the progression editor.
#include "App/Inspectors/MasterTrackInspector.h"
#include "App/Inspectors/ProgressionGeneratorControls.h"
#include "App/Inspectors/Timecode.h"
#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/RangeProgression.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr float kActionWidth = 200;

// A message without a "state" field leaves the zero in place, so it reads the same as an unchecked
// box.
int32 StateOf(CxMessage* message) {
    int32 state = 0;
    message->FindInt32("state", &state);
    return state;
}

} // namespace

void MasterTrackInspector::FillRuleSetMenu(UIMenu* menu, uint32 code, CxString& current) {
    GeneratorControls::FillRuleSetMenu(menu, code, current);
}

// Takes the sections selected in the song itself when there are any, and falls back on the page's
// own selection otherwise. With neither, the range is returned as it was default-built, and
// GenerateIntoRange tests start and beats before it uses one. The caller must hold the song lock,
// since fragments are read here.
MasterTrackInspector::GenerationRange MasterTrackInspector::RangeOf(Song* song) {
    GenerationRange range;
    SongFragment* root = song->GetRoot();
    if (root == nullptr)
        return range;
    CxList selected;
    // The same level is given as both bounds, so selected units of other levels do not enter this
    // list.
    root->CollectSelected(selected, SongFragment::kSectionLevel, SongFragment::kSectionLevel, false);
    const CxList* from = &selected;
    CxList current;
    // No level is tested in the fallback: a selected unit above the section level is taken as one
    // entry covering its whole span.
    if (selected.CountItems() == 0) {
        // The page's selection, as far as it is still in the song.
        for (int32 i = 0; i < mSelection.CountItems(); ++i)
            if (SongFragment* found = root->FindInSubtree(static_cast<SongFragment*>(mSelection.ItemAt(i))))
                current.AddItem(found);
        from = &current;
    }
    for (int32 i = 0; i < from->CountItems(); ++i)
        range.sections.push_back(static_cast<SongFragment*>(from->ItemAt(i)));
    if (range.sections.empty())
        return range;
    // The range runs from the start of the first entry to the end of the last, so it relies on the
    // list being in song order and takes in gaps between entries. Entries at tick 0 and tick 3000,
    // each 1000 long, give 0 to 4000.
    range.start = range.sections.front()->position;
    range.end = range.sections.back()->position + range.sections.back()->length;
    range.beats = RangeProgression::BeatsIn(range.start, range.end);
    return range;
}

// Adds the group's controls to mActions in the order they appear, and keeps pointers to the rule
// popup and the two sliders. HandleGeneratorSetting and GenerateIntoRange read those pointers
// later, so they have to be replaced whenever the group is built again.
void MasterTrackInspector::BuildGeneratorGroup(Song* song, const GenerationRange& range) {
    char start[kTimecodeTextSize];
    const int32 format = mHost.primaryTimeFormat ? mHost.primaryTimeFormat() : 2;
    FormatTimecode(start, sizeof(start), uint32(range.start), uint32(format), song, 0);
    // The fixed words take 26 characters, so the 40 extra bytes hold them and the terminator
    // beside a full timecode.
    char label[kTimecodeTextSize + 40];
    std::snprintf(label, sizeof(label), "Generate Progression From %s", start);
    UIControl* generate = AddActionButton(label, kGenerate, kActionWidth);
    generate->SetHelpText(GeneratorControls::kGenerateHelp);
    mActions->AddChild(generate);

    // The song's rule set is only a starting value: once a name has been chosen it survives later
    // rebuilds of the group.
    if (mChoices.ruleSetName.Length() == 0 && song->GetRoot() != nullptr)
        song->GetRoot()->GetRuleSetName(mChoices.ruleSetName);
    mGeneratorRules = GeneratorControls::RuleSetPopup("generatorrules", kRule, mChoices.ruleSetName, this);
    mActions->AddChild(mGeneratorRules);

    // Zero means that no count has been chosen yet, and the default is one chord per bar: 16 beats
    // at 4 beats per bar give 4. The lower bound of 1 keeps the division valid.
    if (mChoices.chordCount == 0)
        mChoices.chordCount = range.beats / std::max(1, song->BeatsPerBarAtTick(range.start));
    // A progression gets at most one chord per beat. The capped count is stored, so a choice of 12
    // becomes 8 on an 8-beat range and stays 8 when a longer range is selected afterwards.
    mChoices.chordCount = std::min(mChoices.chordCount, range.beats);
    const bool keep = mKeepRhythm != 0;
    // With the rhythm kept, the slider shows the number of sections and is disabled, while the
    // count in mChoices is left for when the box is cleared.
    mChordCountSlider = GeneratorControls::ChordCountSlider(
        "generatorcount", range.beats, keep ? int32(range.sections.size()) : mChoices.chordCount, kChordCount,
        this);
    mChordCountSlider->SetEnabled(!keep);
    mActions->AddChild(mChordCountSlider);
    mDiversitySlider =
        GeneratorControls::DiversitySlider("generatordiversity", mChoices.diversity, kDiversity, this);
    mActions->AddChild(mDiversitySlider);

    const auto box = [this](const char* text, uint32 code, bool on, const char* help) {
        mActions->AddChild(GeneratorControls::Box(text, code, on, help, this));
    };
    box("Keep harmonic rhythm", kKeepRhythmFlag, keep,
        "Do not change the rhythm of the progression.\nThis will limit the number of chords to the current "
        "chord "
        "count.");
    box(GeneratorControls::kAllowReturnText, kAllowReturn, mChoices.allowReturn,
        GeneratorControls::kAllowReturnHelp);
    // The tick just before the range belongs to the preceding chord. A range starting at 0 has
    // none, and a position without a chord name gets no box either.
    if (range.start > 0) {
        const CxString previous = GeneratorControls::ChordNameAt(*song, range.start - 1);
        if (previous.Length() > 0)
            box(CxString("Connect To Previous Chord (%s)", previous.Text()).Text(), kConnectPrevious,
                mChoices.connectPrevious, GeneratorControls::kConnectPreviousHelp);
    }
    // The end is the first tick after the range, so it must lie strictly before the end of the
    // song to have a following chord.
    if (song->GetRoot() != nullptr && range.end < song->GetRoot()->length) {
        const CxString next = GeneratorControls::ChordNameAt(*song, range.end);
        if (next.Length() > 0)
            box(CxString("Connect To Next Chord (%s)", next.Text()).Text(), kConnectNext,
                mChoices.connectNext, GeneratorControls::kConnectNextHelp);
    }
    mActions->AddChild(FixedSpacer(1, 8, UIView::kWeightFixed));
}

// Returns true when the message was one of the generator's settings. The rhythm flag belongs to
// this page and is handled here; the others go to the shared controls.
bool MasterTrackInspector::HandleGeneratorSetting(CxMessage* message) {
    if (message->what == kKeepRhythmFlag) {
        mKeepRhythm = StateOf(message) != 0 ? 1 : 0;
        // Only the enabled state follows the flag here, not the slider's number. That is enough
        // because GenerateIntoRange counts the sections itself when the rhythm is kept.
        if (mChordCountSlider != nullptr && mChordCountSlider->IsEnabled() != (mKeepRhythm == 0))
            mChordCountSlider->SetEnabled(mKeepRhythm == 0);
        return true;
    }
    return GeneratorControls::HandleSetting(message, mChoices, mChordCountSlider, mDiversitySlider);
}

// Works in two passes: the progression is generated under the song lock into a local object, then
// written to the song through Edit, which takes the locks again. In between, no lock taken here is
// held, so the status can be reported to the user.
void MasterTrackInspector::GenerateIntoRange() {
    const char* name = GeneratorControls::MarkedRuleSet(mGeneratorRules);
    if (!mHost.lockSong || name == nullptr)
        return;
    const bool keep = mKeepRhythm != 0;
    ChordProgression progression;
    // This starting value also covers a song that could not be locked and a range too short to
    // fill: both end silently at the test below.
    int32 status = RangeProgression::kNoRuleSet;
    GenerationRange range;
    if (Song* song = mHost.lockSong()) {
        range = RangeOf(song);
        const RangeGeneratorOptions options = GeneratorControls::OptionsOf(
            mChoices, name,
            keep ? int32(range.sections.size())
                 : (mChordCountSlider != nullptr ? int32(mChordCountSlider->GetValue())
                                                 : mChoices.chordCount));
        if (range.start >= 0 && range.beats >= 1)
            status = RangeProgression::Generate(*song, gChordRulesDB, options, range.start, range.end,
                                                progression);
        mHost.unlockSong(song);
    }
    if (status == RangeProgression::kNoRuleSet)
        return;
    GeneratorControls::ReportStatus(status, mHost.infoAlert, mHost.alert);
    int32 changed = 0;
    // The null fragment makes Edit pass the root, which the lambda ignores because both calls work
    // on the song. A count of zero changed sections tells Edit that nothing happened.
    Edit(nullptr, [&](Song* song, SongFragment*) {
        changed = keep ? RangeProgression::GiveToSections(*song, progression, range.sections)
                       : RangeProgression::LayOverRange(*song, progression, range.start, range.beats);
        return changed > 0;
    });
    // Only a progression that reached the song is a step.
    if (changed == 0)
        return;
    Step("Progression generated to region");
    RaiseOnApplication("SongStructureChanged", true);
}

// Copies the chords of the page's selection into a progression under the song lock, and hands it
// to the editor after the lock is released.
void MasterTrackInspector::OpenInProgressionEditor() {
    if (!mHost.openInProgressionEditor || !mHost.lockSong)
        return;
    ChordProgression progression;
    if (Song* song = mHost.lockSong()) {
        SongFragment* root = song->GetRoot();
        // The scale in effect at the current unit is the one repeated chords are compared under;
        // an empty selection of unit falls back to Scale(0).
        const Scale compared = mCurrent != nullptr && root->FindInSubtree(mCurrent) != nullptr
                                   ? *mCurrent->GetScale()
                                   : Scale(0);
        for (int32 i = 0; i < mSelection.CountItems(); ++i) {
            // A selected unit that has left the song comes back as null, which AddSectionChord
            // skips.
            const SongFragment* section =
                root->FindInSubtree(static_cast<SongFragment*>(mSelection.ItemAt(i)));
            AddSectionChord(progression, section, compared);
        }
        mHost.unlockSong(song);
    }
    CxString list;
    // The progression is named after its own chords, so this has to follow the loop that adds
    // them.
    progression.SetName(progression.FormatChordList(list));
    mHost.openInProgressionEditor(progression);
}

void MasterTrackInspector::AddSectionChord(ChordProgression& progression, const SongFragment* section,
                                           const Scale& compared) const {
    const Chord* inEffect = section != nullptr ? section->GetChord() : nullptr;
    if (inEffect == nullptr)
        return;
    Chord chord = *inEffect;
    // The chord may come from a higher level, so its copy takes the length of the section it
    // sounds in.
    chord.length = section->length;
    const int32 count = progression.CountChords();
    // Only neighbours are compared: C, C, G becomes C, G, while C, G, C stays whole. The dropped
    // chord's length is not added to the one before it.
    if (mRemoveRepeated && count > 0 && chord.IsSameChord(progression.ChordAt(count - 1), &compared))
        return;
    progression.AddChord(chord);
}
