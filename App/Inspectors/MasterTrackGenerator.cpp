// The "Master Track" page's progression generator: the actions tab's first group, which fills the
// selected sections' time with a progression from a rule set, or gives their chords new ones in the
// same rhythm; and the selection sent to the progression editor.
#include "App/Inspectors/MasterTrackInspector.h"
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
constexpr const char* kSliderWidthText = "EXPECTED  Diversity:100  UNEXPECTED";

int32 StateOf(CxMessage* message) {
    int32 state = 0;
    message->FindInt32("state", &state);
    return state;
}

float SliderWidth() {
    int32 width = 0, height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth(kSliderWidthText, &width, &height, nullptr);
    return width > 0 ? float(width) : 240.0f;
}

// The chord in effect at tick by its stored name over the scale there; empty when none.
CxString ChordNameAt(Song& song, int32 tick) {
    const Chord* found = song.ChordAtTick(tick);
    if (found == nullptr || found->notecount <= 0)
        return CxString();
    Chord chord = *found;
    const char* name = chord.FormatName(kNotationAsStored, song.ScaleAtTick(tick), true, false, nullptr,
                                        false, false, nullptr);
    return CxString(name != nullptr ? name : "");
}

} // namespace

void MasterTrackInspector::FillRuleSetMenu(UIMenu* menu, uint32 code, CxString& current) {
    std::vector<RuleSetMenuItem> items;
    if (!::FillRuleSetMenu(gChordRulesDB, items, current.Text()) && !items.empty()) {
        current = CxString(items[0].rulename.c_str());
        items[0].marked = true;
    }
    for (const RuleSetMenuItem& item : items) {
        CxMessage rule(code);
        rule.AddInt32("ruleix", item.ruleix);
        rule.AddString("rulename", item.rulename.c_str());
        auto* entry = new UIMenuItem(item.label.c_str(), &rule, 0, 0);
        entry->SetMarked(item.marked);
        menu->AddItem(entry);
    }
}

MasterTrackInspector::GenerationRange MasterTrackInspector::RangeOf(Song* song) {
    GenerationRange range;
    SongFragment* root = song->GetRoot();
    if (root == nullptr)
        return range;
    CxList selected;
    root->CollectSelected(selected, SongFragment::kSectionLevel, SongFragment::kSectionLevel, false);
    const CxList* from = &selected;
    CxList current;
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
    range.start = range.sections.front()->position;
    range.end = range.sections.back()->position + range.sections.back()->length;
    range.beats = RangeProgression::BeatsIn(range.start, range.end);
    return range;
}

void MasterTrackInspector::BuildGeneratorGroup(Song* song, const GenerationRange& range) {
    char start[kTimecodeTextSize];
    const int32 format = mHost.primaryTimeFormat ? mHost.primaryTimeFormat() : 2;
    FormatTimecode(start, sizeof(start), uint32(range.start), uint32(format), song, 0);
    char label[kTimecodeTextSize + 40];
    std::snprintf(label, sizeof(label), "Generate Progression From %s", start);
    UIControl* generate = AddActionButton(label, kGenerate, kActionWidth);
    generate->SetHelpText(
        "Fill the master track selection with chord progression.\nSelect the number of chords to be "
        "inserted,\nand the rule set for creating the progression.");
    mActions->AddChild(generate);

    if (mRuleSetName.Length() == 0 && song->GetRoot() != nullptr)
        song->GetRoot()->GetRuleSetName(mRuleSetName);
    auto* menu = new UIMenu();
    FillRuleSetMenu(menu, kRule, mRuleSetName);
    mGeneratorRules =
        new UIPopupField(CxRect(0, 0, 300, 22), "generatorrules", "Rule Set:", UIPopupField::kSelectText, 0,
                         menu, UIPopupField::kSingleChoice, nullptr);
    mGeneratorRules->SetHelpText("Select the chord progression rules to use.");
    mGeneratorRules->SetSizeLimits(60, 6000, -1, -1, 1.0f, 0.5f);
    mGeneratorRules->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
        if (item != nullptr && item->Message() != nullptr) {
            CxMessage message(*item->Message());
            MessageReceived(&message);
        }
    };
    mGeneratorRules->UpdateLabel();
    mActions->AddChild(mGeneratorRules);

    if (mChordCount == 0)
        mChordCount = range.beats / std::max(1, song->BeatsPerBarAtTick(range.start));
    mChordCount = std::min(mChordCount, range.beats);
    const float width = SliderWidth();
    char last[16];
    std::snprintf(last, sizeof(last), "%d", int(range.beats));
    CxMessage count(kChordCount);
    mChordCountSlider =
        new SliderControl(CxRect(0, 0, width, 1), "generatorcount", "Number of Chords", "%.0f", 1,
                          float(range.beats) + 0.9f, "1", nullptr, last, &count, 0);
    mChordCountSlider->SetTarget(this);
    mChordCountSlider->SetSizeLimits(10, width, 10, 50, -2, 0);
    mChordCountSlider->SetHelpText("Select the number of chords to insert into the selected region.");
    const bool keep = mKeepRhythm != 0;
    mChordCountSlider->SetValue(float(keep ? int32(range.sections.size()) : mChordCount),
                                SliderControl::kSilent);
    mChordCountSlider->SetEnabled(!keep);
    mActions->AddChild(mChordCountSlider);

    CxMessage diversity(kDiversity);
    mDiversitySlider = new SliderControl(CxRect(0, 0, width, 1), "generatordiversity", "Diversity", "%.0f", 0,
                                         100, "EXPECTED", nullptr, "UNEXPECTED", &diversity, 0);
    mDiversitySlider->SetTarget(this);
    mDiversitySlider->SetSizeLimits(10, width, 10, 50, -2, 0);
    mDiversitySlider->SetHelpText(
        "Select diversity option.\n'Expected' means using the weight/probability for each "
        "chord.\n'Unexpected' "
        "means using reversed weights, that is probable rules\nbecome improbable, while improbable rules "
        "become "
        "probable.\nHalfway between the two options all rules have the same weight/probability.");
    mDiversitySlider->SetValue(std::round(mDiversity * 100.0f), SliderControl::kSilent);
    mActions->AddChild(mDiversitySlider);

    const auto box = [this](const char* text, uint32 code, bool on, const char* help) {
        auto* check = new UICheckBox(text, code, nullptr, false);
        check->SetTarget(nullptr, this);
        check->SetValue(on ? 1 : 0);
        check->SetHelpText(help);
        mActions->AddChild(check);
    };
    box("Keep harmonic rhythm", kKeepRhythmFlag, keep,
        "Do not change the rhythm of the progression.\nThis will limit the number of chords to the current "
        "chord "
        "count.");
    box("Allow returning to the previous chord (e.g. I-V-I)", kAllowReturn, mAllowReturn,
        "When the next chord is looked up, you can\nenable or disable using the previous chord,\ne.g. using "
        "'I' "
        "after I-V ");
    if (range.start > 0) {
        const CxString previous = ChordNameAt(*song, range.start - 1);
        if (previous.Length() > 0)
            box(CxString("Connect To Previous Chord (%s)", previous.Text()).Text(), kConnectPrevious,
                mConnectPrevious,
                "Instead of starting a new chord progression\nyou can continue from the previous "
                "chords.");
    }
    if (song->GetRoot() != nullptr && range.end < song->GetRoot()->length) {
        const CxString next = ChordNameAt(*song, range.end);
        if (next.Length() > 0)
            box(CxString("Connect To Next Chord (%s)", next.Text()).Text(), kConnectNext, mConnectNext,
                "You can generate a chord progression that is seamlessly\nconnected to the next chord after "
                "the "
                "selection.");
    }
    mActions->AddChild(FixedSpacer(1, 8, UIView::kWeightFixed));
}

bool MasterTrackInspector::HandleGeneratorSetting(CxMessage* message) {
    switch (message->what) {
    case kRule: {
        const char* name = nullptr;
        if (message->FindString("rulename", &name) == kCxOk && name != nullptr)
            mRuleSetName = CxString(name);
        return true;
    }
    case kChordCount:
        // Only this page's slider is trusted through the message's pointer.
        if (mChordCountSlider != nullptr)
            mChordCount = int32(mChordCountSlider->GetValue());
        return true;
    case kDiversity:
        if (mDiversitySlider != nullptr)
            mDiversity = mDiversitySlider->GetValue() / 100.0f;
        return true;
    case kKeepRhythmFlag:
        mKeepRhythm = StateOf(message) != 0 ? 1 : 0;
        if (mChordCountSlider != nullptr && mChordCountSlider->IsEnabled() != (mKeepRhythm == 0))
            mChordCountSlider->SetEnabled(mKeepRhythm == 0);
        return true;
    case kAllowReturn:
        mAllowReturn = StateOf(message) != 0;
        return true;
    case kConnectPrevious:
        mConnectPrevious = StateOf(message) != 0;
        return true;
    case kConnectNext:
        mConnectNext = StateOf(message) != 0;
        return true;
    default:
        return false;
    }
}

void MasterTrackInspector::GenerateIntoRange() {
    if (!mHost.lockSong || mGeneratorRules == nullptr)
        return;
    UIMenuItem* marked =
        mGeneratorRules->Menu() != nullptr ? mGeneratorRules->Menu()->FindMarkedItem() : nullptr;
    const char* name = nullptr;
    if (marked == nullptr || marked->Message() == nullptr ||
        marked->Message()->FindString("rulename", &name) != kCxOk || name == nullptr)
        return;
    RangeGeneratorOptions options;
    options.ruleSet = name;
    options.diversity = mDiversity;
    options.allowReturn = mAllowReturn;
    options.connectPrevious = mConnectPrevious;
    options.connectNext = mConnectNext;
    const bool keep = mKeepRhythm != 0;
    ChordProgression progression;
    int32 status = RangeProgression::kNoRuleSet;
    GenerationRange range;
    if (Song* song = mHost.lockSong()) {
        range = RangeOf(song);
        options.chords =
            keep ? int32(range.sections.size())
                 : (mChordCountSlider != nullptr ? int32(mChordCountSlider->GetValue()) : mChordCount);
        if (range.start >= 0 && range.beats >= 1)
            status = RangeProgression::Generate(*song, gChordRulesDB, options, range.start, range.end,
                                                progression);
        mHost.unlockSong(song);
    }
    if (status == RangeProgression::kNoRuleSet)
        return;
    if (status == kGenerateNoPrevious && mHost.infoAlert)
        mHost.infoAlert("Could not continue progression from previous chord.\nChord not found in rule set.");
    else if (status == kGenerateNoNext && mHost.infoAlert)
        mHost.infoAlert("Could not connect progression to next chord.\nChord not found in rule set.");
    else if (status == kGenerateNoStart && mHost.alert)
        mHost.alert("Rule did not provide starting chord.\nSolution: fix the rule.");
    int32 changed = 0;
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

void MasterTrackInspector::OpenInProgressionEditor() {
    if (!mHost.openInProgressionEditor || !mHost.lockSong)
        return;
    ChordProgression progression;
    if (Song* song = mHost.lockSong()) {
        SongFragment* root = song->GetRoot();
        const Scale compared = mCurrent != nullptr && root->FindInSubtree(mCurrent) != nullptr
                                   ? *mCurrent->GetScale()
                                   : Scale(0);
        for (int32 i = 0; i < mSelection.CountItems(); ++i) {
            const SongFragment* section =
                root->FindInSubtree(static_cast<SongFragment*>(mSelection.ItemAt(i)));
            AddSectionChord(progression, section, compared);
        }
        mHost.unlockSong(song);
    }
    CxString list;
    progression.SetName(progression.FormatChordList(list));
    mHost.openInProgressionEditor(progression);
}

void MasterTrackInspector::AddSectionChord(ChordProgression& progression, const SongFragment* section,
                                           const Scale& compared) const {
    const Chord* inEffect = section != nullptr ? section->GetChord() : nullptr;
    if (inEffect == nullptr)
        return;
    Chord chord = *inEffect;
    chord.length = section->length;
    const int32 count = progression.CountChords();
    if (mRemoveRepeated && count > 0 && chord.IsSameChord(progression.ChordAt(count - 1), &compared))
        return;
    progression.AddChord(chord);
}
