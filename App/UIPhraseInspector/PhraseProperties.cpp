// The phrase properties form: "General", "Size" and "Chord" over the first selected phrase. Most controls
// act on every selected phrase (or their linked families); each change is made under the view lock, then
// the song lock, marks the tracks for regeneration and records one history step.
#include "App/Generation/ValueSlider.h"
#include "App/Inspectors/Timecode.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIFrameView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Must stay a power of two equal to 1 << 8: the mask and offset code takes beats with a shift by 8
// and the fraction with & 0xFF, and the length code masks with ~(kTicksPerBeat - 1).
constexpr int32 kTicksPerBeat = 256;
// An eighth of a beat, so one beat splits into the eight entries of kFractions.
constexpr int32 kTicksPerFraction = 32;
constexpr int32 kLongestBeats = 1000;
// Bounds the mask slider at 0 to 200 beats and the offset slider at -200 to 200. The callbacks
// limit the value further by each phrase's own length.
constexpr int32 kDeepestMaskBeats = 200;
// The index is the number of kTicksPerFraction steps: item 3, "+3/32", stands for 3 * 32 = 96
// ticks, and the last item for 224, one step short of a beat.
constexpr const char* kFractions[] = {" -", "+1/32", "+1/16", "+3/32", "+1/8", "+5/32", "+3/16", "+7/32"};
constexpr const char* kMagnetNames[] = {
    "Minimize Note Distance From Previous Phrase", "Approach Average Note Height Of Previous Phrase",
    "Highest Note Follows Envelope", "Average Note Height Follows Envelope",
    "Each Note Follows The Envelope Within Key"};
// Runs parallel to kMagnetNames: entry i is the mode stored in the phrase when item i is chosen.
// Reordering one array without the other, or without MagnetItem, would mark or apply the wrong
// algorithm.
constexpr int32 kMagnetModes[] = {Phrase::kMagnetMinimizeDistance, Phrase::kMagnetApproachAverage,
                                  Phrase::kMagnetHighestFollowsEnvelope,
                                  Phrase::kMagnetAverageFollowsEnvelope, Phrase::kMagnetEachNoteInKey};
// Item i is stored in the phrase as locktoscale = i + 1, because 0 means that the lock is off.
constexpr const char* kLockNames[] = {"Find Nearest Scale Notes + Find Best Chord Inversions",
                                      "Find Next Scale Note Upward + Find Best Chord Inversions",
                                      "Find Previous Scale Note Downward + Find Best Chord Inversions"};
constexpr const char* kResizeHelp =
    "Specify how the phrase is resized horizontally:\n\u2022 Scale: note lengths and positions are scaled to "
    "the new size\n\u2022 Repeat: phrase is repeated from the beginning\n\u2022 Sustain: last notes are "
    "sustained (only if they last till the end of phrase)\n\u2022 Regenerate: the phrase is regenerated "
    "(ONLY FOR GENERATORS)\n    The original length is replaced by the resized length.";
constexpr const char* kTransposeHelp =
    "Specify how the phrase is transposed when you drag it vertically:\n\u2022 Notes: the lowest notes go to "
    "the top or the highest notes go to the bottom\n\u2022 Phrase: the relationship between notes do not "
    "change, the phrase shape is preserved\n\u2022 Octave: only octave transposition is allowed";
constexpr const char* kMagnetHelp = "Automatically transpose phrase using the selected algorithm\ne.g. based "
                                    "on the previous phrase or an envelope.";
constexpr const char* kLockHelp =
    "Preserve phrase shape as much as possible even if the scale or chord changes.";
constexpr const char* kVoicingHelp =
    "Set chord voicing for phrases.\n'Use Track Voicing' will use the voicing set for the track.\n'Closed' "
    "means the root position chord (Root-3rd-5th-7th-etc)\nSelecting 'Acoustic Guitar' will look up the "
    "chord in the guitar chord library.\nCreate new chord voicing in the editor!";
constexpr const char* kArticulationHelp =
    "Articulation applied to the phrase.\nThe keyswitch and/or control change\noccurs at the very first "
    "event in the phrase\nand will be valid until a next phrase or note\narticulation is applied.\nNOTE: it "
    "is not possible to set the articulation\nfor phrases from multiple tracks because\ndifferent "
    "controller/articulation sets could be\nused in the tracks.";

// A detached phrase may still hold a source pointer, so the pointer alone does not make it a
// ghost.
bool IsGhost(const Phrase& phrase) {
    return phrase.source != nullptr && !phrase.sourcedetached;
}
bool IsCurvePhrase(const Phrase& phrase) {
    return (phrase.definition.flags &
            (PhraseDefinition::kAbsoluteCurve | PhraseDefinition::kAbsoluteCurve2)) != 0;
}
// Asks for the flag and the generator object together. Callers rely on this and use
// definition.generator without another null test once it returns true.
bool IsGenerated(const Phrase& phrase) {
    return (phrase.definition.flags & PhraseDefinition::kGenerated) != 0 &&
           phrase.definition.generator != nullptr;
}
// Gives null for a null phrase, for a phrase without a track and for one whose track object is not
// a Track, so callers have one test to make.
Track* TrackOf(const Phrase* phrase) {
    return phrase != nullptr ? dynamic_cast<Track*>(phrase->track) : nullptr;
}

// The column is as wide as a sample caption in the current font, so captions and spacers of the
// same width line up across rows. Without a font engine, or when it measures nothing, 100 is used.
float LabelColumnWidth() {
    int32 width = 0, height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth("Mask Beginning: ", &width, &height, nullptr);
    return float(width > 0 ? width : 100);
}

// The column width is the lower limit and the upper limit is at least 600, so the two limits stay
// in order even for a very wide column.
UITextView* Caption(const char* text, float width) {
    auto* caption = new UITextView(text, nullptr, 0xFFFFFFFF, false);
    caption->SetSizeLimits(width, std::max(width, 600.0f), 1, 400, -2.0f, 0.5f);
    return caption;
}

UIView* Row(float spacing) {
    auto* row = new UIView(UIView::kKindRow, "propertyrow", 0, 0);
    row->SetSpacing(spacing);
    return row;
}

// Equal lower and upper width make the gap rigid. It stands in for a missing caption, so that a
// control without one starts where the captioned controls start.
UIView* Spacer(float width) {
    auto* spacer = new UIView(UIView::kKindRow, "spacer", 0, 0);
    spacer->SetSizeLimits(width, width, 1, 1, -2.0f, 0.5f);
    return spacer;
}

UIView* Separator() {
    auto* bar =
        new UIFrameView(CxRect(0, 0, 280, 2), "separator", 0xFF202020, 0xFF202020, 0xFF505050, 0xFF505050);
    bar->SetSizeLimits(280, 6000, 2, 2, -2.0f, 0.5f);
    return bar;
}

// The field starts at its minimum and not at the phrase's value. ShowLengths has to run after the
// fields are made to fill in the real beats.
ValueSlider* BeatsField(const char* name, int32 minimum, int32 maximum, const char* help) {
    ValueSlider* field = CreateValueSlider(minimum, minimum, maximum, 1, 1, "%d", nullptr, help);
    field->SetName(name);
    return field;
}

// A press sends the message to the target. For the buttons of this form the codes SlcO, Ungh, Brek
// and TRAn are answered in PropertyCommand.
UIControl* Button(const char* label, const char* name, const char* help, CxMessage& message,
                  Context* target) {
    auto* button = new UIControl(label, &message, nullptr);
    button->SetName(name);
    button->SetHelpText(help);
    button->SetTarget(nullptr, target);
    button->SetSizeLimits(10, 300, 10, 50, -2.0f, 0.5f);
    return button;
}

// A row of buttons where the page is wide enough, else the same choices as a pop-up.
UIUniversalController* Choices(uint32 kind, const char* caption, float width,
                               std::initializer_list<std::pair<const char*, int32>> choices, int32 value,
                               const char* help) {
    auto* control =
        new UIUniversalController(kind, UIUniversalController::kRowOneLine | UIUniversalController::kPopup);
    control->SetLabel(caption)->SetLabelWidth(width);
    for (const auto& [label, choice] : choices)
        control->AddChoice(label, choice);
    control->SetValue(value);
    control->SetHelpText(help);
    return control;
}

// The marked item of the magnet field for a mode: 0 for off, mode - 1 for 1 and 2, (mode + 2) mod 128 above.
int32 MagnetItem(int32 mode) {
    if (mode <= 0)
        return 0;
    if (mode < 128)
        return std::clamp(mode - 1, 0, 4);
    return std::clamp((mode + 2) % 128, 0, 4);
}

// Builds a single-choice pop-up whose items each carry their index as "item" in a message with the
// given code, so the command handler can tell which one was picked. The caller may add more values
// to the messages afterwards, as the magnet field does with "mode".
UIPopupField* AlgorithmField(const char* name, const char* help, const char* const* labels, int32 count,
                             int32 marked, uint32 code, Context* target) {
    auto* field = new UIPopupField(CxRect(0, 0, 80, 20), name, nullptr, UIPopupField::kSelectText, -1.0f,
                                   nullptr, UIPopupField::kSingleChoice, nullptr);
    // Narrower than its longest item, so that the inspector keeps its width; the face cuts the text.
    field->SetSizeLimits(80, 200, 10, 50, -2.0f, 0.5f);
    // With this flag a field that is hidden gives up its room, so the row closes up while its
    // switch is off.
    field->SetFlags(field->Flags() | UIView::kFlagHiddenTakesNoRoom);
    field->SetHelpText(help);
    field->SetTarget(nullptr, target);
    for (int32 i = 0; i < count; ++i) {
        CxMessage choose(code);
        choose.AddInt32("item", i);
        auto* item = new UIMenuItem(labels[i], &choose, 0, 0);
        item->SetMarked(i == marked);
        field->Menu()->AddItem(item);
    }
    // The closed field takes its text from the marked item, so this has to follow the marking.
    field->UpdateLabel();
    return field;
}

} // namespace

// The voicing source is looked at first. A phrase that follows its track or the master track shows
// that, whatever voicing it keeps for itself, and the phrase's own voicing is named when neither
// applies.
const char* VoicingLabel(const Phrase& phrase) {
    if (phrase.voicingsource == Phrase::kTrackVoicing)
        return "Use Track Voicing";
    if (phrase.voicingsource == Phrase::kMasterTrackVoicing)
        return "Use Master Track Voicing";
    return OverrideVoicingLabel(phrase);
}

// Names the phrase's own voicing without asking whether it is in force. Kind 1 is the guitar, kind
// 2 a named voicing, and anything else, or a kind 2 without a name, reads as closed.
const char* OverrideVoicingLabel(const Phrase& phrase) {
    if (phrase.voicingkind == 1)
        return "Acoustic Guitar";
    if (phrase.voicingkind == 2 && phrase.voicingname.Length() > 0) {
        // Holds the text behind the returned pointer. The next call on the same thread overwrites
        // it, so a caller that needs the label for longer must copy it.
        static thread_local std::string name;
        const std::string text = phrase.voicingname.Text();
        // Cuts the name at the first '@': "Wide@Set" gives "Wide". Without an '@', find returns
        // npos and the whole name is kept, while a name that starts with '@' ends up empty and
        // falls back to the closed label.
        name = text.substr(0, text.find('@'));
        return name.empty() ? "Closed Voicing" : name.c_str();
    }
    return "Closed Voicing";
}

// Writes the phrase's lengths into whichever fields exist. Ghosts, curve phrases and multiple
// selections lack some of them, hence the null tests. A length of 600 shows as 600 / 256 = 2 beats
// and 88 / 32 = item 2, "+1/16".
void UIPhraseInspector::ShowLengths(const Phrase& phrase) {
    const int32 ticks = std::max(0, phrase.length);
    if (mLengthBeats != nullptr)
        mLengthBeats->SetValue(ticks / kTicksPerBeat);
    if (mLengthEighths != nullptr)
        mLengthEighths->SetValue((ticks % kTicksPerBeat) / kTicksPerFraction);
    if (mMaskBeats != nullptr)
        mMaskBeats->SetValue(phrase.maskbeginning >> 8);
    if (mMaskFraction != nullptr)
        mMaskFraction->SetValue((phrase.maskbeginning & 0xFF) / kTicksPerFraction);
    // The shift rounds down and the mask gives a fraction of zero or more, so a negative offset
    // splits cleanly: -96 shows as -1 beat and 160 / 32 = item 5, since -256 + 160 = -96. Division
    // and remainder would give 0 and -96.
    if (mOffsetBeats != nullptr)
        mOffsetBeats->SetValue(phrase.timeoffset >> 8);
    if (mOffsetFraction != nullptr)
        mOffsetFraction->SetValue((phrase.timeoffset & 0xFF) / kTicksPerFraction);
    if (mResizedBeats != nullptr)
        mResizedBeats->SetValue(phrase.SourceLength() / kTicksPerBeat);
    if (mResizedFraction != nullptr)
        mResizedFraction->SetValue((phrase.SourceLength() % kTicksPerBeat) / kTicksPerFraction);
}

// Turns a scope into the list of phrases to edit. It uses mHost without a test and reads the live
// selection, so EditProperties calls it after checking the host and taking the view lock. An empty
// list means that there is nothing to edit.
std::vector<Phrase*> UIPhraseInspector::PropertyTargets(PropertyScope scope) {
    std::vector<Phrase*> selection;
    // The host's selection is filtered through InSong first, so the scopes that are based on it
    // never hand out a selected phrase that has left the song.
    for (Phrase* phrase : mHost->SelectedPhrases())
        if (InSong(phrase))
            selection.push_back(phrase);
    std::vector<Phrase*> targets;
    switch (scope) {
    case PropertyScope::kFirst:
        if (!selection.empty())
            targets.push_back(selection.front());
        break;
    case PropertyScope::kEvery:
        targets = selection;
        break;
    case PropertyScope::kCollected:
        targets = CollectedPhrases();
        break;
    // The phrase the form was built for, whatever is selected by now.
    case PropertyScope::kBuilt:
        if (mInspected != nullptr && InSong(mInspected))
            targets.push_back(mInspected);
        break;
    // Both scopes widen each selected phrase to its linked family and differ in the track asked:
    // the phrase's own, or that of the inspected phrase. A phrase without a track stands for
    // itself in the first scope and is passed over in the second.
    case PropertyScope::kFamilies:
    case PropertyScope::kInspectedTrackFamilies:
        for (Phrase* phrase : selection) {
            Track* track = scope == PropertyScope::kFamilies ? TrackOf(phrase) : TrackOf(mInspected);
            if (track == nullptr) {
                if (scope == PropertyScope::kFamilies)
                    targets.push_back(phrase);
                continue;
            }
            CxList family;
            track->CollectLinkedPhrases(phrase, family);
            // Families are appended without a check for duplicates, so an edit made through these
            // scopes should set a value outright and not add to it: run twice on one phrase, it
            // must give the same result.
            for (int32 i = 0; i < family.CountItems(); ++i)
                targets.push_back(static_cast<Phrase*>(family.ItemAt(i)));
        }
        break;
    }
    return targets;
}

// The common path of the form's edits. It returns false, with no edit, history step or event, when
// the views cannot be locked or no phrase is left to edit. A null history or event leaves that
// part out. Despite its name, toAll has no say in which phrases are edited: it asks for the form
// to be built again.
bool UIPhraseInspector::EditProperties(PropertyScope scope, const char* history, const char* event,
                                       bool toAll, const std::function<void(Phrase&)>& edit) {
    const OwnEdit own(*this);
    if (mHost == nullptr || !mHost->LockViews())
        return false;
    // Collected after the view lock is taken and used before it is given back, since the lock is
    // what keeps these pointers good.
    const std::vector<Phrase*> targets = PropertyTargets(scope);
    if (targets.empty()) {
        // The early way out has to give the view lock back itself, as it is not held by a guard
        // object.
        mHost->UnlockViews();
        return false;
    }
    // May come back null. The edit then still runs, and the unlock further down is skipped.
    Song* song = mHost->LockSong();
    // The Generator tab's copy goes back into the phrase at the next apply: a length set here must be its
    // length too, or the apply would undo it.
    Phrase* copied =
        InSong(selectedPhrase) && std::find(targets.begin(), targets.end(), selectedPhrase) != targets.end()
            ? selectedPhrase
            : nullptr;
    // Remembered before the edits, because the edit function does not report what it changed.
    // Comparing afterwards shows whether the working copy has to follow.
    const int32 lengthBefore = copied != nullptr ? copied->length : 0;
    for (Phrase* phrase : targets) {
        // The track is told after the edit and while the song is still locked, so that it cannot
        // start on the old contents in between.
        edit(*phrase);
        if (Track* track = TrackOf(phrase))
            track->InvalidateAll(phrase, true);
    }
    const bool lengthChanged = copied != nullptr && copied->length != lengthBefore;
    if (song != nullptr)
        mHost->UnlockSong(song);
    if (lengthChanged) {
        // Still under the view lock, which keeps the phrase; the copy's own lock after the song's.
        std::lock_guard lock(mEditLock);
        workingPhrase.SetLength(copied->length);
        workingPhrase.processed.length = copied->definition.length;
        workingPhrase.definition.flags |= PhraseDefinition::kNeedsRegeneration;
        if (mPreview != nullptr)
            mPreview->Invalidate(0);
    }
    // Reads the values back from the phrase, since an edit may have limited what was typed: a mask
    // that is too deep shows the depth the phrase really took. It runs before the view lock is
    // released because it reads the phrase.
    if (mInspected != nullptr && InSong(mInspected))
        ShowLengths(*mInspected);
    mHost->UnlockViews();
    // History and event come after both locks are released, so whatever they set off can take
    // those locks again.
    if (history != nullptr)
        mHost->AddHistoryStep(history);
    if (event != nullptr)
        RaiseEvent(event, nullptr, nullptr, 0, nullptr, false);
    // The form shows what the change enables or disables: it is built again after the control's own
    // callback has returned.
    if (toAll)
        ScheduleRefresh();
    return true;
}

// A menu of the eight fractions whose value is the item index. On a change, apply receives each
// target phrase and the fraction in ticks, and it decides which field of the phrase takes them.
// The rebuild flag is passed on as toAll.
UIMenuSelector2* UIPhraseInspector::FractionField(const char* name, const char* help, int32 value,
                                                  std::function<void(Phrase&, int32)> apply,
                                                  PropertyScope scope, const char* history, bool rebuild) {
    auto* fraction = new UIMenuSelector2("", nullptr, nullptr, 0x10A, nullptr);
    fraction->SetName(name);
    fraction->SetHelpText(help);
    fraction->SetSizeLimits(10, 1000, 10, 50, -2.0f, 0.5f);
    for (int32 i = 0; i < int32(std::size(kFractions)); ++i)
        fraction->AddItem(kFractions[i], i);
    fraction->SetValue(value);
    // The callback keeps the history pointer and not a copy of its text, so the text must live as
    // long as the menu. The callers pass string literals.
    fraction->changeFunctionObject = [this, apply = std::move(apply), scope, history,
                                      rebuild](UIMenuSelector2* selector) {
        // Item 5 gives 5 * 32 = 160 ticks.
        const int32 part = selector->Value() * kTicksPerFraction;
        // The edit holds apply by reference. That is sound because EditProperties runs the edit
        // before it returns and does not keep it.
        EditProperties(scope, history, "TrackContentsChanged", rebuild,
                       [&apply, part](Phrase& edited) { apply(edited, part); });
    };
    return fraction;
}

// Empties the page and builds it anew for the phrase, or shows the help text when there is none.
// PropertyCommand calls it under the view lock, which a phrase needs while it is being read here.
void UIPhraseInspector::RefreshProperties(Phrase* phrase) {
    ClearPage(mPropertiesPage);
    // The pointers are cleared together with the page. ShowLengths and ShowAlgorithmField test for
    // null, so a pointer left over from the old page would make them write to a control that is
    // gone.
    mPropertyTabs = nullptr;
    mLengthBeats = nullptr;
    mLengthEighths = nullptr;
    mMaskBeats = nullptr;
    mMaskFraction = nullptr;
    mOffsetBeats = nullptr;
    mOffsetFraction = nullptr;
    mResizedBeats = nullptr;
    mResizedFraction = nullptr;
    mMagnet = nullptr;
    mLockScale = nullptr;
    mNameField = nullptr;
    mVoicingField = nullptr;
    mArticulationField = nullptr;
    mPropertiesStale = false;
    // Set before the build, because BuildPhraseProperties takes its phrase from this member. The
    // kBuilt scope and later refreshes of the length fields use it as well.
    mInspected = phrase;
    mInspectedKey = phrase != nullptr ? KeyOf(*phrase) : InspectedKey();
    if (phrase == nullptr) {
        // How to get a phrase to inspect, and a filler that keeps the page as wide as the panel.
        mPropertiesPage->AddChild(new UITextView(kNoPhraseHelp, nullptr, 0xFFFFFFFF, false));
        auto* filler = new UIView(UIView::kKindRow, "nophrasefiller", 0, 0);
        filler->SetSizeLimits(1, 6000, 1, 1, 0, 0);
        mPropertiesPage->AddChild(filler);
        return;
    }
    BuildPhraseProperties(mPropertiesPage);
}

// Takes down what identifies the inspected phrase: its start, its generator's address and its
// name. The address does not keep the generator alive and serves for comparing. A name without
// text counts as empty.
UIPhraseInspector::InspectedKey UIPhraseInspector::KeyOf(const Phrase& phrase) {
    InspectedKey key;
    key.start = phrase.start;
    key.generator = phrase.definition.generator.get();
    key.name = phrase.definition.name.Text() != nullptr ? phrase.definition.name.Text() : "";
    return key;
}

// Fills the three tabs from mInspected, which must not be null. How much is built depends on the
// phrase: frozen and audio phrases stop after the header, ghosts and curve phrases get no length
// or resize rows, and a curve phrase with a source also skips name, state, harmony and transpose.
void UIPhraseInspector::BuildPhraseProperties(UIView* parent) {
    Phrase* phrase = mInspected;
    // Without a recorded selection the inspected phrase counts as the selection, so the list is
    // never empty here.
    const std::vector<Phrase*> selection =
        mShownSelection.empty() ? std::vector<Phrase*>{phrase} : mShownSelection;
    const bool single = selection.size() <= 1;
    const uint32 flags = phrase->definition.flags;
    const bool audio = (flags & PhraseDefinition::kAudio) != 0;
    const bool ghost = IsGhost(*phrase);
    const bool curve = IsCurvePhrase(*phrase);

    // 1. The tab view, its last tab selected again.
    mPropertyTabs = new UITabView(40);
    mPropertyTabs->SetName("phrasetabs");
    UIView* pages[3];
    const char* names[3] = {"General", "Size", "Chord"};
    for (int32 i = 0; i < 3; ++i) {
        pages[i] = new UIView(UIView::kKindColumn, names[i], 0, 0);
        pages[i]->SetInsets(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
        pages[i]->SetSpacing(4);
        mPropertyTabs->AddTab(names[i], pages[i], -1, nullptr);
    }
    UIView* general = pages[0];
    UIView* size = pages[1];
    UIView* chordPage = pages[2];
    // Remembers the tab in a member that outlives the page. As edits build the form again, the
    // user would otherwise be thrown back to the first tab.
    mPropertyTabs->selectionChanged = [this](UITabView* tabs) { selectedPropertyTab = tabs->Selection(); };
    // The clamp keeps a remembered number within the three tabs made above.
    mPropertyTabs->Select(std::clamp(selectedPropertyTab, 0, 2), true);
    parent->AddChild(mPropertyTabs);

    // 2. The label column.
    const float labelWidth = LabelColumnWidth();

    // 3. The header.
    std::string header;
    Track* ownTrack = TrackOf(phrase);
    // Compares track pointers with that of the inspected phrase. The result picks the header text
    // and later decides whether the articulation menu can be used for several phrases.
    bool oneTrack = true;
    for (Phrase* other : selection)
        oneTrack = oneTrack && other->track == phrase->track;
    if (single) {
        char at[kTimecodeTextSize];
        // A start before zero is shown as zero, as the position is passed on unsigned.
        FormatTimecode(at, sizeof(at), uint32(std::max(0, phrase->start)),
                       uint32(mHost != nullptr ? mHost->PositionFormat() : 0),
                       mHost != nullptr ? mHost->CurrentSong() : nullptr, 0);
        char line[700];
        if ((flags & PhraseDefinition::kGenerated) != 0) {
            // A generated phrase is named after its generator. If it has none of its own, the
            // generator of its source is asked, and the definition's name is what remains if
            // neither exists.
            const char* name = phrase->definition.name.Text();
            if (phrase->definition.generator != nullptr)
                name = phrase->definition.generator->GetName();
            else if (phrase->source != nullptr && phrase->source->definition.generator != nullptr)
                name = phrase->source->definition.generator->GetName();
            std::snprintf(line, sizeof(line), "'%s' selected at %s.\n", name != nullptr ? name : "", at);
        } else {
            std::snprintf(line, sizeof(line), "%s selected at %s.\n", audio ? "Audio" : "Phrase", at);
        }
        header = line;
        // Under 256 ticks the phrase is shorter than a beat, and the header points that out as
        // something unusual.
        if (!audio && phrase->length < kTicksPerBeat)
            header += "Length: <1 Beat ?";
        if (audio) {
            const PhraseDefinition& clip = phrase->definition;
            // At least 1, so that the division into seconds cannot be by zero. At a rate of 48000,
            // 96000 frames read as 2.00 secs.
            const int32 rate = std::max(1, PhraseDefinition::EngineSampleRate());
            std::snprintf(line, sizeof(line), "Length: %d Samples (%.2f secs)\n", clip.frames,
                          double(clip.frames) / double(rate));
            header += line;
            std::snprintf(line, sizeof(line), "Channels: %d\nFormat: Floating Point\n         ",
                          clip.channels);
            header += line;
        }
    } else {
        header = oneTrack ? "Multiple phrases selected" : "Multiple phrases selected in multiple tracks";
    }
    general->AddChild(new UITextView(header.c_str(), nullptr, 0xFFFFFFFF, false));

    // 4. Frozen and audio phrases show the header alone.
    if ((flags & (PhraseDefinition::kFreezeProcessed | PhraseDefinition::kAudio)) != 0)
        return;

    // 5-7. Ghost and container rows.
    bool special = false;
    if (ghost) {
        special = true;
        UIView* row = Row(4);
        row->AddChild(new UITextView("Phrase is a ghost!", nullptr, 0xFFFFFFFF, false));
        CxMessage original(FourCC("SlcO"));
        // Carries the source and not the ghost: the command selects whatever phrase it finds here,
        // once it has made sure that the phrase is in the song.
        original.AddPointer("phrase", phrase->source);
        row->AddChild(Button("Select Original", "selectorig",
                             "Select original phrase if it is a ghost phrase", original, this));
        CxMessage unghost(FourCC("Ungh"));
        unghost.AddPointer("phrase", phrase);
        row->AddChild(Button("Unghost", "unghost", "This turns ghosting off for the phrase", unghost, this));
        general->AddChild(row);
        UIView* inhibitRow = Row(0);
        inhibitRow->AddChild(Spacer(labelWidth));
        auto* inhibit = new UICheckBox("Inhibit Copying Variations", uint32(0), nullptr, false);
        inhibit->SetName("inhibitvar");
        inhibit->SetValue(phrase->inhibitvariations != 0 ? 1 : 0);
        inhibit->SetHelpText(
            "When set, any phrase variations on the original reference phrase\nare not applied to "
            "the ghost phrase. That is the variations will\nnot be copied from the reference "
            "phrase.");
        // Acts on the phrase the form was built for and not on the rest of the selection, since
        // the ghost row describes that one phrase.
        inhibit->SetCallback([this](UIControl* box) {
            const int32 on = box->Value() != 0 ? 1 : 0;
            EditProperties(PropertyScope::kBuilt, "Phrase variations inhibited", "TrackContentsChanged", true,
                           [on](Phrase& edited) { edited.inhibitvariations = on; });
        });
        inhibitRow->AddChild(inhibit);
        general->AddChild(inhibitRow);
    }
    // The generator is tested before its flags are read, as phrases without a generator come
    // through here too.
    if (phrase->definition.generator != nullptr &&
        (phrase->definition.generator->flags & GeneratorDescriptor::kNestedMaterial) != 0) {
        special = true;
        UIView* row = Row(4);
        row->AddChild(new UITextView("Phrase is a container!", nullptr, 0xFFFFFFFF, false));
        CxMessage breakUp(FourCC("Brek"));
        breakUp.AddPointer("phrase", phrase);
        row->AddChild(Button("Break Up Container", "breakup",
                             "Replace phrase container with phrases it contains", breakUp, this));
        general->AddChild(row);
    }
    if (special)
        general->AddChild(Separator());

    // 8. Lengths on "Size".
    const auto lengthRow = [&](const char* caption, UIView* slider, UIView* fraction) {
        UIView* row = Row(0);
        row->AddChild(Caption(caption, labelWidth));
        row->AddChild(slider);
        row->AddChild(fraction);
        size->AddChild(row);
    };
    // A ghost or a curve phrase gets no length or resize controls, so their member pointers stay
    // null for it.
    if (!ghost && !curve) {
        if (single) {
            mLengthBeats = BeatsField("PHRlen", 1, kLongestBeats,
                                      "Set original unresized phrase length in beats.\nThe change is applied "
                                      "immediately.");
            // A new length changes what the pages offer (the rhythm's lengths among them): they are built
            // again.
            mLengthBeats->SetCallback([this](ValueSlider* field) {
                const int32 b = field->value * kTicksPerBeat;
                EditProperties(
                    PropertyScope::kFirst, "Phrase length changed", "TrackContentsChanged", true,
                    [b](Phrase& edited) {
                        // Replaces the whole beats and keeps the fraction: a phrase of 600 ticks
                        // set to 4 beats becomes 1024 + 600 % 256 = 1024 + 88 = 1112.
                        const int32 length = b + (edited.length % kTicksPerBeat);
                        edited.SetLength(length);
                        if (IsGenerated(edited)) {
                            // In this mode the resized length has no life of its own and has to
                            // follow the original length. The generators are reseeded along with
                            // it.
                            if (edited.resizemode == Phrase::kResizeRegenerate) {
                                edited.resizedlength = length;
                                edited.definition.generator->Reseed();
                                if ((edited.definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0 &&
                                    edited.definition.rgenerator != nullptr)
                                    edited.definition.rgenerator->Reseed();
                            }
                            // The flag marks the notes as outdated, so a generated phrase is made
                            // again at the new length. In the other branch there is nothing to
                            // make notes from, and the existing ones are cut.
                            edited.definition.flags |= PhraseDefinition::kNeedsRegeneration;
                        } else {
                            edited.ClipNotesToLength();
                        }
                    });
            });
            mLengthEighths = FractionField(
                "PHRfraclen", "Fractional length. Use only when necessary.",
                (phrase->length % kTicksPerBeat) / kTicksPerFraction,
                [](Phrase& edited, int32 part) {
                    // Clears the low eight bits, which hold the fraction, and puts the new one in:
                    // 600 & ~255 is 512, and "+3/32" adds 96, which gives 608.
                    edited.SetLength((edited.length & ~(kTicksPerBeat - 1)) + part);
                    // A generated phrase is made again at its new length; recorded notes are cut to it.
                    if ((edited.definition.flags & PhraseDefinition::kGenerated) != 0)
                        edited.definition.flags |= PhraseDefinition::kNeedsRegeneration;
                    else
                        edited.ClipNotesToLength();
                },
                PropertyScope::kFirst, "Phrase length changed", true);
            lengthRow("Original Length:", mLengthBeats, mLengthEighths);
        }
        // With resizing off, or in regenerate mode, the resized length is not for the user to set.
        // The fields are still built, but greyed, so the row keeps its place.
        const bool resizedOff =
            phrase->resizemode == Phrase::kResizeDisable || phrase->resizemode == Phrase::kResizeRegenerate;
        if (single) {
            mResizedBeats =
                BeatsField("PHRrlen", 1, kLongestBeats,
                           "Set resized phrase length in beats.\nThe change is applied immediately.");
            // Keeps the fraction just as the original length does, but goes through SetResized. It
            // asks for no rebuild, since this length does not change which controls are offered.
            mResizedBeats->SetCallback([this](ValueSlider* field) {
                const int32 b = field->value * kTicksPerBeat;
                EditProperties(
                    PropertyScope::kFirst, "Phrase length changed", "TrackContentsChanged", false,
                    [b](Phrase& edited) { SetResized(edited, b + edited.SourceLength() % kTicksPerBeat); });
            });
            mResizedFraction = FractionField(
                "PHRfracrlen", "Fractional resized length. Use only when necessary.",
                (phrase->SourceLength() % kTicksPerBeat) / kTicksPerFraction,
                [](Phrase& edited, int32 part) {
                    SetResized(edited, (edited.SourceLength() & ~(kTicksPerBeat - 1)) + part);
                },
                PropertyScope::kFirst, "Phrase length changed");
            mResizedBeats->SetEnabled(!resizedOff);
            mResizedFraction->SetEnabled(!resizedOff);
            lengthRow("Resized Length:", mResizedBeats, mResizedFraction);
        }
        mResizeMode =
            Choices(UIUniversalController::kKindOneValue, "Resize Mode:", labelWidth,
                    {{"Disable", 0}, {"Scale", 1}, {"Repeat", 2}, {"Sustain", 3}, {"Regenerate", 4}},
                    phrase->resizemode, kResizeHelp);
        mResizeMode->SetName("PHRresize");
        // Acts on the whole selection, although the lengths above are shown for a single phrase.
        // It asks for a rebuild because the mode decides whether the resized fields are enabled.
        mResizeMode->changeFunction = [this](UIUniversalController* control, int32) {
            const int32 mode = control->GetValue();
            EditProperties(PropertyScope::kEvery, "Phrase resize mode changed", "TrackContentsChanged", true,
                           [mode](Phrase& edited) {
                               edited.SetResizeMode(mode);
                               // Tests the mode the phrase holds after SetResizeMode and not the
                               // one that was asked for, then brings the resized length in line
                               // with the source length.
                               if (edited.resizemode == Phrase::kResizeRegenerate && IsGenerated(edited))
                                   edited.resizedlength = edited.SourceLength();
                           });
        };
        size->AddChild(mResizeMode);
        size->AddChild(Separator());
    }
    mMaskBeats =
        BeatsField("PHRmask", 0, kDeepestMaskBeats,
                   "Remove notes from the beginning of the phrase.\nThe change is applied immediately.\nThe "
                   "value is limited by the phrase length;\nthe phrase cannot be less than 1 beat long.");
    mMaskBeats->SetCallback([this](ValueSlider* field) {
        const int32 b = field->value * kTicksPerBeat;
        EditProperties(PropertyScope::kEvery, "Phrase mask changed", "TrackContentsChanged", false,
                       [b](Phrase& edited) {
                           // At least one beat of the phrase stays.
                           const int32 deepest = std::max(0, edited.length - kTicksPerBeat);
                           // The low eight bits, the fraction, are kept and the whole beats are
                           // limited. With a length of 1024 and 5 beats asked for, min(1280, 768)
                           // leaves 768, that is 3 beats. Each selected phrase is limited by its
                           // own length, so one setting can give different masks.
                           edited.maskbeginning = (edited.maskbeginning & 0xFF) + std::min(b, deepest);
                       });
    });
    // Changes the low eight bits alone, the counterpart of the beats field above, so the two
    // controls can be set in either order.
    mMaskFraction = FractionField(
        "PHRmaskfrac", "Fractional length. Use only when necessary.",
        (phrase->maskbeginning & 0xFF) / kTicksPerFraction,
        [](Phrase& edited, int32 part) { edited.maskbeginning = (edited.maskbeginning & ~0xFF) + part; },
        PropertyScope::kEvery, "Phrase mask changed");
    lengthRow("Mask Beginning:", mMaskBeats, mMaskFraction);
    mOffsetBeats =
        BeatsField("PHRoffs", -kDeepestMaskBeats, kDeepestMaskBeats,
                   "A time offset added to all events of the phrase.\nThe change is applied "
                   "immediately.\nThe value is limited by the phrase length;\nthe phrase cannot be less "
                   "than 1 beat long.");
    mOffsetBeats->SetCallback([this](ValueSlider* field) {
        const int32 b = field->value * kTicksPerBeat;
        EditProperties(PropertyScope::kEvery, "Phrase offset changed", "TrackContentsChanged", false,
                       [b](Phrase& edited) {
                           const int32 reach = std::max(0, edited.length - kTicksPerBeat);
                           // The beats are limited in both directions: a length of 1024 gives a
                           // reach of 768, so -5 beats, or -1280, becomes -768. The fraction is
                           // added as zero or more ticks even to negative beats, which matches how
                           // ShowLengths splits the value.
                           edited.timeoffset = (edited.timeoffset & 0xFF) + std::clamp(b, -reach, reach);
                       });
    });
    mOffsetFraction = FractionField(
        "PHRoffsfrac", "Fractional length. Use only when necessary.",
        (phrase->timeoffset & 0xFF) / kTicksPerFraction,
        [](Phrase& edited, int32 part) { edited.timeoffset = (edited.timeoffset & ~0xFF) + part; },
        PropertyScope::kEvery, "Phrase offset changed");
    lengthRow("Time Offset:", mOffsetBeats, mOffsetFraction);
    // Gives the fields their real values, after the last of them has been made. Until here the
    // beats fields stand at their minimum.
    ShowLengths(*phrase);

    // 9. A curve phrase with a source goes on with the articulation.
    if (!(curve && phrase->source != nullptr)) {
        // 10. Name and state.
        mNameField = new UITextControlWin32(CxRect(0, 0, 200, 20), "PHname", "Name:", labelWidth, 0x4E3,
                                            static_cast<const CxMessage*>(nullptr));
        mNameField->SetSizeLimits(10, 3000, 10, 50, 1.0f, 0.5f);
        mNameField->SetHelpText("Phrase name.\nYou cannot rename a generator.");
        mNameField->SetText(phrase->definition.name.Text() != nullptr ? phrase->definition.name.Text() : "");
        // Runs when Enter is pressed, not with each letter, so one renaming makes one history
        // step.
        mNameField->SetEnterCallback([this](UITextControlWin32* field) {
            const std::string text = field->Text() != nullptr ? field->Text() : "";
            if (RenameSelected(text.c_str()))
                field->Invalidate(0);
        });
        general->AddChild(mNameField);
        auto* state = Choices(UIUniversalController::kKindBitFlags, "State:", labelWidth, {{"Muted", 1}},
                              phrase->muted != 0 ? 1 : 0, "Mute/unmute phrase");
        state->SetName("PHstate");
        // Bit 0 of the control's value is the mute switch, as the "Muted" choice was added with
        // the value 1.
        state->changeFunction = [this](UIUniversalController* control, int32) {
            const bool on = (control->GetValue() & 1) != 0;
            EditProperties(PropertyScope::kFamilies, on ? "Phrase muted" : "Phrase unmuted",
                           "TrackContentsChanged", false,
                           [on](Phrase& edited) { edited.muted = on ? 1 : 0; });
        };
        general->AddChild(state);

        // 11. Chord, scale, voicing, magnet and lock on "Chord".
        BuildHarmonyRows(chordPage, *phrase, labelWidth, ownTrack);

        // 12. Transpose.
        std::initializer_list<std::pair<const char*, int32>> modes = {
            {"Disable", 0}, {"Notes", 1}, {"Phrase", 2}, {"Octave", 3}};
        // A curve phrase offers just these two, so modes 2 and 3 have no entry to be shown by.
        std::initializer_list<std::pair<const char*, int32>> curveModes = {{"Disable", 0}, {"Notes", 1}};
        if (curve && phrase->transposemode > 1)
            phrase->SetTranspose(1000, 1);
        auto* transpose = Choices(UIUniversalController::kKindOneValue, "Transpose:", labelWidth,
                                  curve ? curveModes : modes, phrase->transposemode, kTransposeHelp);
        transpose->SetName("PHtransmode");
        // The mode goes in the second argument, with 1000 in the place of the semitones. The
        // slider's command does the reverse and passes -1 in the place of the mode.
        transpose->changeFunction = [this](UIUniversalController* control, int32) {
            const int32 mode = control->GetValue();
            EditProperties(PropertyScope::kFamilies, "Phrase transpose mode changed", "TrackContentsChanged",
                           false, [mode](Phrase& edited) { edited.SetTranspose(1000, mode); });
        };
        general->AddChild(transpose);
        UIView* sliderRow = Row(0);
        sliderRow->AddChild(Spacer(labelWidth));
        CxMessage transposeMessage(FourCC("PItr"));
        // Its range is three octaves either way. Changes arrive in PropertyCommand as PItr
        // messages, which also tell whether the knob is still held.
        mTransposeSlider = new SliderControl(CxRect(0, 0, 200, 1), "PHtranspose", "Transpose", "%.0f", -36,
                                             36, "-36", " ", "+36", &transposeMessage, 0);
        mTransposeSlider->SetSizeLimits(10, 1000, -1, -1, 1.0f, 0.5f);
        mTransposeSlider->SetHelpText("Semitones to transpose");
        mTransposeSlider->SetValue(float(phrase->transpose), 3);
        mTransposeSlider->SetTarget(this);
        sliderRow->AddChild(mTransposeSlider);
        general->AddChild(sliderRow);
        // The magnet moves the phrase itself.
        if (phrase->magnet > 0) {
            transpose->SetEnabled(false);
            mTransposeSlider->SetEnabled(false);
        }
    }

    // 13. Articulation.
    general->AddChild(Separator());
    mArticulationField =
        new UIPopupField(CxRect(0, 0, 200, 20), "phrarti", "Articulation:", UIPopupField::kSelectText,
                         labelWidth, nullptr, UIPopupField::kSingleChoice, nullptr);
    mArticulationField->SetSizeLimits(10, 300, 10, 50, -2.0f, 0.5f);
    mArticulationField->SetHelpText(kArticulationHelp);
    {
        // The articulations of the track's controller and articulation sets, after "None".
        const Track* owner = TrackOf(phrase);
        // Stays empty when there is no articulation database or the phrase is on no track. The
        // menu then comes down to "None".
        std::vector<ArticulationMenuEntry> entries;
        if (gArticulationDB != nullptr && owner != nullptr)
            entries = gArticulationDB->ArticulationMenuEntries(
                uint32(owner->GetControllerSet()), uint32(owner->GetArticulationSet()),
                phrase->Articulation() == -1 ? 0 : phrase->artihash);
        // A list whose first entry cannot be chosen is treated like an empty one, so the menu
        // always has at least one entry.
        if (entries.empty() || !entries.front().has_message) {
            entries.clear();
            ArticulationMenuEntry none;
            none.label = "None";
            entries.push_back(none);
        }
        for (ArticulationMenuEntry& entry : entries) {
            // "None" is marked by what the phrase says, as an articulation of -1 means that it has
            // none. The hash is tested too, so that a real articulation which happens to be called
            // "None" is left alone.
            if (entry.label == "None" && entry.artihash == 0)
                entry.marked = phrase->Articulation() == -1;
            // The message holds the full choice, including the two sets it was taken from, so the
            // selection callback need not look anything up again.
            CxMessage message(FourCC("TArt"));
            message.AddInt32("articulation", entry.articulation);
            message.AddInt32("artihash", int32(entry.artihash));
            message.AddInt32("controllerset", int32(entry.controller_set));
            message.AddInt32("articulationset", int32(entry.articulation_set));
            auto* item = new UIMenuItem(entry.label.c_str(), &message, 0, 0);
            item->SetMarked(entry.marked);
            item->SetEnabled(entry.enabled);
            mArticulationField->Menu()->AddItem(item);
        }
        // Counts how often the hash changes along the selection, leaving out phrases without an
        // articulation. Hashes A, B, A give 3 and A, A give 1. The exact number is not needed,
        // just whether it is above 0 or above 1. Testing distinct == 0 lets a first hash of 0
        // count too.
        int32 distinct = 0;
        uint32 seen = 0;
        for (Phrase* other : selection)
            if (other->Articulation() != -1 && (distinct == 0 || other->artihash != seen)) {
                seen = other->artihash;
                ++distinct;
            }
        const bool anyNone = phrase->Articulation() == -1 && distinct > 0;
        if (distinct > 1 || anyNone)
            mArticulationField->SetLabel("Multiple Articulations");
        else
            mArticulationField->UpdateLabel();
    }
    mArticulationField->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
        if (item == nullptr || item->Message() == nullptr)
            return;
        int32 hash = 0;
        // Stays -1 if the message lacks the value, which is the number this form reads as no
        // articulation.
        int32 word = -1;
        int32 controllerSet = 0, articulationSet = 0;
        item->Message()->FindInt32("artihash", &hash, 0);
        item->Message()->FindInt32("articulation", &word, 0);
        item->Message()->FindInt32("controllerset", &controllerSet, 0);
        item->Message()->FindInt32("articulationset", &articulationSet, 0);
        EditProperties(PropertyScope::kEvery, "Phrase articulation changed", "TrackContentsChanged", false,
                       [hash, word, controllerSet, articulationSet](Phrase& edited) {
                           // The articulation and the sets it belongs to are written in one edit,
                           // so that the phrase does not end up with a hash from one set and the
                           // numbers of another.
                           edited.SetArticulation(hash, uint32(word));
                           edited.SetControllerSet(controllerSet);
                           edited.SetArticulationSet(articulationSet);
                       });
    };
    // The entries come from the inspected phrase's track, so for a selection across tracks the
    // field is shown but cannot be used.
    mArticulationField->SetEnabled(single || oneTrack);
    general->AddChild(mArticulationField);
    UIView* removeRow = Row(0);
    removeRow->AddChild(Spacer(labelWidth));
    CxMessage removeArticulations(FourCC("TRAn"));
    removeRow->AddChild(
        Button("Remove All Note Articulations", "removearti",
               "Remove all articulations asssigned to notes\nin the selected phrases.\nYou can remove "
               "all phrase articulations\nby selecting 'None' in the above menu.",
               removeArticulations, this));
    general->AddChild(removeRow);
}

// Renames the selected phrases and their linked families. A null text counts as an empty name.
// True means that there were phrases to go through, not that a name changed, since generated
// phrases are passed over.
bool UIPhraseInspector::RenameSelected(const char* text) {
    const std::string name = text != nullptr ? text : "";
    return EditProperties(PropertyScope::kFamilies, "Phrase renamed", "PhrasePropertiesChanged", false,
                          [&name](Phrase& edited) {
                              // A generator's name names its generator: it stays.
                              if (!IsGenerated(edited))
                                  edited.definition.name.SetTo(name.c_str());
                          });
}

// Both resized-length fields end here, inside an edit with the locks held. The new length is set
// first, because the clipping has to see it. Generated phrases are marked to be made again, and
// the others have their notes cut.
void UIPhraseInspector::SetResized(Phrase& edited, int32 ticks) {
    edited.SetResizedLength(ticks);
    if (IsGenerated(edited)) {
        edited.definition.flags |= PhraseDefinition::kNeedsRegeneration;
        // Only in this mode does a new length also bring new seeds. The rhythm generator is
        // reseeded when its flag is set and it exists, as either can be missing.
        if (edited.resizemode == Phrase::kResizeRegenerate) {
            edited.definition.generator->Reseed();
            if ((edited.definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0 &&
                edited.definition.rgenerator != nullptr)
                edited.definition.rgenerator->Reseed();
        }
    } else {
        edited.ClipNotesToLength();
    }
}

// Builds the chord and scale rows for any phrase that gets here. Voicing, magnet and lock follow
// when the phrase has no track or its track is of kind 0. The phrase is read while building, and
// the callbacks keep copies of its start and id, not a reference to it.
void UIPhraseInspector::BuildHarmonyRows(UIView* page, Phrase& phrase, float labelWidth, Track* track) {
    UIView* chordRow = Row(4);
    auto* useChord = new UICheckBox(labelWidth, "Use Chord:", uint32(0), nullptr);
    useChord->SetName("PHusechord");
    useChord->SetValue(phrase.usechord != 0 ? 1 : 0);
    useChord->SetHelpText("You can override the master track chord for this phrase.");
    chordRow->AddChild(useChord);
    // The compact picker in one row: root, octave, type, "/" and bass; a pick reaches the phrase through
    // its change function.
    auto* chord = new UIChordController(UIChordController::kNoKeyboard | UIChordController::kHorizontal |
                                            UIChordController::kNoVoicing | UIChordController::kCompact,
                                        0, 0);
    chord->SetName("PHchord");
    chord->UIView::SetTarget(this);
    // The scale used for naming chords: the phrase's own if it is switched on, else the one in
    // force at its start. If no song, fragment or scale is found, the phrase's own scale remains
    // as the fallback.
    Scale shownScale = phrase.scale;
    // The look-up keeps a cache in the composition: under its lock, and the scale copied out.
    if (phrase.usescale == 0)
        if (Song* song = mHost != nullptr ? mHost->LockSong() : nullptr) {
            if (SongFragment* fragment = song->FragmentAt(phrase.start, -1); fragment != nullptr)
                if (const Scale* inForce = fragment->GetScale())
                    shownScale = *inForce;
            mHost->UnlockSong(song);
        }
    // The scale goes in before the chord, as the chord's name depends on it.
    chord->SetScale(shownScale);
    chord->ShowChord(phrase.chord);
    chordRow->AddChild(chord);
    page->AddChild(chordRow);
    // Shared by the check box and the picker. Both states are written each time, so picking a
    // chord with the box off stores the chord but leaves it unused, and ticking the box later
    // brings it into force.
    const auto applyChord = [this, useChord, chord]() {
        const int32 on = useChord->Value() != 0 ? 1 : 0;
        const Chord picked = chord->chord;
        EditProperties(PropertyScope::kFamilies, "Phrase chord changed", "TrackContentsChanged", false,
                       [on, &picked](Phrase& edited) {
                           edited.usechord = on;
                           edited.chord = picked;
                       });
    };
    useChord->SetCallback([applyChord](UIControl*) { applyChord(); });
    chord->onChange = [applyChord](UIChordController*) { applyChord(); };

    UIView* scaleRow = Row(4);
    auto* useScale = new UICheckBox(labelWidth, "Use Scale:", uint32(0), nullptr);
    useScale->SetName("PHusescale");
    useScale->SetValue(phrase.usescale != 0 ? 1 : 0);
    useScale->SetHelpText("You can override the master track scale for this phrase.");
    scaleRow->AddChild(useScale);
    // The compact picker in one row: base note and scale; a pick reaches the phrases through its change
    // function, the chord kept.
    auto* scale =
        new ScaleController(ScaleController::kCompact | ScaleController::kNoKeyboard, 0, 0, nullptr, nullptr);
    scale->SetName("PHscale");
    scale->ShowScale(phrase.scale);
    scaleRow->AddChild(scale);
    page->AddChild(scaleRow);
    // Stores the scale and leaves usescale alone: a pick made with the box off has no say until
    // the box is ticked.
    scale->SetChangeFunction([this](ScaleController* picker) {
        const Scale picked = picker->scale;
        EditProperties(PropertyScope::kFamilies, "Phrase scale changed", "TrackContentsChanged", false,
                       [&picked](Phrase& edited) { edited.scale = picked; });
    });
    // Copied because the callback runs long after this function has returned, when the phrase
    // reference can no longer be relied on.
    const int32 start = phrase.start;
    // Writes the switch and the picked scale together, then renames the chord field to match. This
    // second part takes the view lock again, since EditProperties has already released it.
    useScale->SetCallback([this, useScale, scale, chord, start](UIControl*) {
        const int32 on = useScale->Value() != 0 ? 1 : 0;
        const Scale picked = scale->scale;
        if (!EditProperties(PropertyScope::kFamilies, "Phrase scale changed", "TrackContentsChanged", false,
                            [on, &picked](Phrase& edited) {
                                edited.usescale = on;
                                edited.scale = picked;
                            }))
            return;
        // The chord field names its chords in the scale the phrase now plays in: its own, or the one in
        // force where it starts. The form may have been built again meanwhile.
        if (mHost == nullptr || !mHost->LockViews())
            return;
        // The event raised by the edit may have led to a new page. The chord pointer is therefore
        // looked up in the window before it is used, and the update is skipped if the control is
        // no longer there.
        UIWindow* window = mPropertiesPage->Window();
        if (window != nullptr && window->ContainsView(chord)) {
            // Starts from the picked scale, which is right with the box on. With it off, the scale
            // in force at the phrase's start replaces it, if there is one.
            Scale shown = picked;
            if (on == 0)
                if (Song* song = mHost->LockSong()) {
                    if (SongFragment* fragment = song->FragmentAt(start, -1); fragment != nullptr)
                        if (const Scale* inForce = fragment->GetScale())
                            shown = *inForce;
                    mHost->UnlockSong(song);
                }
            chord->SetScale(shown);
            chord->ShowChord(chord->chord);
            chord->Invalidate(0);
        }
        mHost->UnlockViews();
    });

    // Voicing, magnet and lock only where chords are voiced.
    if (track != nullptr && track->GetKind() != 0)
        return;
    mVoicingField =
        new UIPopupField(CxRect(0, 0, 200, 20), "PHvoicing", "Chord Voicing:", VoicingLabel(phrase),
                         labelWidth, nullptr, UIPopupField::kSingleChoice, nullptr);
    mVoicingField->SetHelpText(kVoicingHelp);
    mVoicingField->SetSizeLimits(60, 6000, 10, 50, 1.0f, 0.5f);
    // The menu callbacks take the id and not a pointer, so they can look the phrase up when they
    // run.
    const int32 voicedId = phrase.id;
    // The menu is filled when it opens and not when the form is built, so it reflects the state at
    // that moment.
    mVoicingField->openingFunction = [this, voicedId](UIMenu* menu) { BuildVoicingMenu(menu, voicedId); };
    mVoicingField->selectionFunctionObject = [this, voicedId](UIPopupField* field, UIMenuItem* item) {
        OnVoicingMenuSelect(field, item, voicedId);
    };
    page->AddChild(mVoicingField);
    page->AddChild(Separator());

    UIView* magnetRow = Row(4);
    auto* magnetSwitch = Choices(UIUniversalController::kKindOneValue, "Magnet:", labelWidth,
                                 {{"Off", 0}, {"On:", 1}}, phrase.magnet != 0 ? 1 : 0, kMagnetHelp);
    magnetSwitch->SetName("PHmagnetswitch");
    magnetRow->AddChild(magnetSwitch);
    // Made even when the magnet is off and hidden afterwards, so that the switch has a field to
    // show without building the page again.
    mMagnet = AlgorithmField("magnet", kMagnetHelp, kMagnetNames, 5, MagnetItem(phrase.magnet),
                             FourCC("PHmg"), this);
    // The item's message carries the mode it stands for.
    for (int32 i = 0; i < 5; ++i)
        mMagnet->Menu()->ItemAt(i)->Message()->AddInt32("mode", kMagnetModes[i]);
    magnetRow->AddChild(mMagnet);
    page->AddChild(magnetRow);
    // With the magnet off there is nothing to choose between.
    if (phrase.magnet == Phrase::kMagnetOff)
        mMagnet->Hide();
    // Shows or hides the field at once and then edits the phrases. Switching on uses the first
    // algorithm, which is also the item that ShowAlgorithmField marks, so the field and the
    // phrases agree.
    magnetSwitch->changeFunction = [this](UIUniversalController* control, int32) {
        const bool on = control->GetValue() != 0;
        ShowAlgorithmField(mMagnet, on);
        EditProperties(PropertyScope::kEvery, on ? "Phrase magnet on" : "Phrase magnet off",
                       "TrackContentsChanged", false, [on](Phrase& edited) {
                           if (on) {
                               // Saved before the magnet takes over, so that switching off can
                               // bring it back: a phrase at +5 returns to +5, whatever the magnet
                               // has made of it. Each phrase keeps its own value.
                               edited.magnetsavedtranspose = edited.transpose;
                               edited.magnet = Phrase::kMagnetMinimizeDistance;
                           } else {
                               edited.SetTranspose(edited.magnetsavedtranspose, -1);
                               edited.magnet = Phrase::kMagnetOff;
                           }
                       });
    };

    UIView* lockRow = Row(4);
    auto* lockSwitch = Choices(UIUniversalController::kKindOneValue, "Lock To Scale:", labelWidth,
                               {{"Off", 0}, {"On:", 1}}, phrase.locktoscale != 0 ? 1 : 0, kLockHelp);
    lockSwitch->SetName("PHlockswitch");
    lockRow->AddChild(lockSwitch);
    // Turns the stored value into an item: 3 becomes item 2, while 0 and 1 both become item 0. A
    // value above 3 has no item and falls back to the first.
    int32 lockItem = std::max(1, phrase.locktoscale) - 1;
    if (lockItem > 2)
        lockItem = 0;
    mLockScale = AlgorithmField("lockscale", kLockHelp, kLockNames, 3, lockItem, FourCC("PHlk"), this);
    lockRow->AddChild(mLockScale);
    page->AddChild(lockRow);
    if (phrase.locktoscale == 0)
        mLockScale->Hide();
    // On writes 1, which is the first item of the field and the one marked by ShowAlgorithmField.
    lockSwitch->changeFunction = [this](UIUniversalController* control, int32) {
        const bool on = control->GetValue() != 0;
        ShowAlgorithmField(mLockScale, on);
        EditProperties(PropertyScope::kEvery, on ? "Phrase locked to scale" : "Phrase unlocked from scale",
                       "TrackContentsChanged", false,
                       [on](Phrase& edited) { edited.locktoscale = on ? 1 : 0; });
    };
}

// Shows or hides the algorithm field beside its switch. Hide and Show are called when the state
// really changes, not on each call. Showing it also puts the mark back on the first item, so it
// must go with an edit that stores that first algorithm.
void UIPhraseInspector::ShowAlgorithmField(UIPopupField* field, bool on) {
    if (field == nullptr)
        return;
    // Only its own Hide counts: the field may sit on a tab page not shown.
    if (!on) {
        if (!field->IsHiddenSelf())
            field->Hide();
        return;
    }
    if (field->IsHiddenSelf())
        field->Show();
    // The old mark may be on another item from before the switch was turned off, so all items are
    // set and not just the first.
    for (int32 i = 0; i < field->Menu()->CountItems(); ++i)
        field->Menu()->ItemAt(i)->SetMarked(i == 0);
    field->UpdateLabel();
}

// Answers the messages sent by the form's buttons, pop-ups and slider. It returns 1 for a code it
// knows, even if there was nothing to do, and 0 for others, so the caller can go on looking for a
// handler.
int32 UIPhraseInspector::PropertyCommand(uint32 code, CxMessage* message) {
    switch (code) {
    case FourCC("PHmg"): {
        // A message without a mode leaves this at off. That is not one of the offered algorithms,
        // so the test below ends the command without an edit.
        int32 mode = Phrase::kMagnetOff;
        message->FindInt32("mode", &mode, 0);
        // Only the algorithms the field offers; anything else leaves the phrases as they are.
        if (std::find(std::begin(kMagnetModes), std::end(kMagnetModes), mode) == std::end(kMagnetModes))
            return 1;
        // Every choice keeps the transpose in force at that moment, as the track's magnet choice does: the
        // magnet off again goes back to what was heard when the algorithm was last chosen.
        EditProperties(PropertyScope::kEvery, "Phrase magnet changed", "TrackContentsChanged", true,
                       [mode](Phrase& edited) {
                           edited.magnetsavedtranspose = edited.transpose;
                           edited.magnet = mode;
                       });
        // EditProperties has given the view lock back by now, so it is taken again for the
        // rebuild. The new page then shows the transpose controls disabled, as the magnet is on.
        if (mHost != nullptr && mHost->LockViews()) {
            RefreshProperties(mInspected);
            mHost->UnlockViews();
        }
        return 1;
    }
    case FourCC("PHlk"): {
        int32 item = 0;
        message->FindInt32("item", &item, 0);
        // Items count from 0 and the stored value from 1: the third item, 2, is stored as 3.
        EditProperties(PropertyScope::kEvery, "Phrase lock to scale changed", "TrackContentsChanged", true,
                       [item](Phrase& edited) { edited.locktoscale = item + 1; });
        return 1;
    }
    case FourCC("PItr"): {
        float value = 0;
        message->FindFloat("value", &value, 0);
        // The slider reports a float. lround picks the nearest semitone and takes halves away from
        // zero, so 2.5 becomes 3 and -2.5 becomes -3.
        const int32 semitones = int32(std::lround(value));
        // The phrases follow the knob; the drag is one step, recorded when the slider lets go.
        int32 event = SliderControl::kEventRelease;
        message->FindInt32("event", &event, 0);
        // While the knob is held, history is null: the phrases change and the event is raised, but
        // no step is recorded. A message without an event counts as a release, so a change from
        // elsewhere still gets its step.
        const bool held = event == SliderControl::kEventDrag || event == SliderControl::kEventPress;
        EditProperties(PropertyScope::kFamilies, held ? nullptr : "Phrase transposed", "TrackContentsChanged",
                       false, [semitones](Phrase& edited) { edited.SetTranspose(semitones, -1); });
        return 1;
    }
    case FourCC("TRAn"):
        EditProperties(PropertyScope::kEvery, "Note articulations removed", "TrackContentsChanged", false,
                       [](Phrase& edited) { edited.ClearNoteArticulations(); });
        return 1;
    case FourCC("Brek"): {
        // Both act on the lane's selection: nothing without a lane known.
        if (!EditorKnown() || mHost == nullptr || !mHost->LockViews())
            return 1;
        // The containers are listed before the first is broken up, so expanding one does not
        // disturb the search for the others. The list also decides whether anything is recorded
        // afterwards.
        std::vector<Phrase*> containers;
        for (Phrase* phrase : CollectedPhrases())
            if (phrase->definition.generator != nullptr &&
                (phrase->definition.generator->flags & GeneratorDescriptor::kNestedMaterial) != 0)
                containers.push_back(phrase);
        // The song is locked just when there is something to expand. As in EditProperties, the
        // view lock comes first and is released last.
        Song* song = containers.empty() ? nullptr : mHost->LockSong();
        for (Phrase* phrase : containers)
            if (Track* track = TrackOf(phrase))
                track->ExpandPhraseContainer(phrase);
        if (song != nullptr)
            mHost->UnlockSong(song);
        mHost->UnlockViews();
        // Follows the same order as EditProperties: locks released, then history, event and
        // refresh. Without containers no empty step is recorded.
        if (!containers.empty()) {
            mHost->AddHistoryStep("Phrase containers broke up");
            RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
            ScheduleRefresh();
        }
        return 1;
    }
    case FourCC("Ungh"):
        // Looks for ghosts first, because EditProperties would record a step for any target it
        // finds, even if the edit below left each of them as it was.
        if (!EditorKnown() || !PropertyTargetsHoldGhosts())
            return 1;
        EditProperties(PropertyScope::kCollected, "Phrases unghosted", "TrackContentsChanged", true,
                       [](Phrase& edited) {
                           // The collected phrases may be a mixture, so those that are not ghosts
                           // are left untouched.
                           if (!IsGhost(edited))
                               return;
                           const Phrase* original = edited.source;
                           // The definition is taken over while the source is still known. Once
                           // the pointer and its id are cleared, the phrase stands on its own and
                           // the original can change without it.
                           edited.SetDefinition(original->definition);
                           edited.source = nullptr;
                           edited.sourceid = 0;
                       });
        return 1;
    case FourCC("SlcO"): {
        Phrase* original = nullptr;
        // The pointer was put into the message when the form was built, and the phrase may have
        // been removed since, so it goes through InSong before it is selected. This changes the
        // selection and no phrase, hence no history step.
        message->FindPointer("phrase", reinterpret_cast<void**>(&original), 0);
        if (mHost != nullptr && original != nullptr && InSong(original)) {
            mHost->SelectOnly(original);
            ScheduleRefresh();
        }
        return 1;
    }
    default:
        return 0;
    }
}

// Puts the rebuild off until the running callback is done, as building at once would remove the
// very control that is calling. The stale mark stays until RefreshProperties clears it.
void UIPhraseInspector::ScheduleRefresh() {
    mPropertiesStale = true;
    CxMessage refresh(kRefreshPage);
    // With a window the request goes through its message queue. A page that is in no window has no
    // queue to post to, so a flag is left instead.
    if (UIWindow* window = mPropertiesPage->Window())
        window->PostMessageTo(&refresh, this);
    else
        mRebuildPending = true;
}

// True as soon as one collected phrase is a ghost. Without a host there are no phrases to ask for,
// and the answer is false.
bool UIPhraseInspector::PropertyTargetsHoldGhosts() {
    if (mHost == nullptr)
        return false;
    for (Phrase* phrase : CollectedPhrases())
        if (IsGhost(*phrase))
            return true;
    return false;
}
