// The Variations tab's commands on the inspected phrase: adding a variation from the library, the
// parameter controls (values, choices, check boxes, envelope mode) and muting. Structural edits run under
// the view lock, then the song lock; a value dragged records its step only at the release.
#include "App/Inspectors/VariationParameterList.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIView.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// A parameter whose changes the song editor's lanes show.
constexpr uint32 kNotesChange = 0x1000000;

// Gives null both for a phrase without a track and for one whose track pointer is not a Track, so
// the result has to be tested before use.
Track* TrackOfPhrase(Phrase& phrase) {
    return dynamic_cast<Track*>(phrase.track);
}

} // namespace

// Returns 0 to let the message go on to others and 1 once the command is taken, even when a failed
// lock or an unknown row means nothing changed. The codes are filtered first, so a foreign message
// never touches a phrase.
int32 UIPhraseInspector::PhraseVariationCommand(uint32 code, CxMessage* message) {
    switch (code) {
    case FourCC("TCon"):
    case FourCC("EnaV"):
    case FourCC("pcte"):
    case FourCC("pcS!"):
    case FourCC("pc!!"):
    case FourCC("pcR!"):
    case FourCC("U!!!"):
    case FourCC("pctc"):
    case FourCC("pctm"):
        break;
    default:
        return 0;
    }
    // The row names its phrase; without a phrase still in the composition the message goes on.
    Phrase* phrase = nullptr;
    void* named = nullptr;
    if (message != nullptr && message->FindPointer("phrase", &named, 0) == kCxOk)
        phrase = static_cast<Phrase*>(named);
    else
        phrase = mCurrentPhrase;
    // This test comes before the phrase's track is read, because the pointer may come out of a
    // message and outlive its phrase.
    if (phrase == nullptr || !InSong(phrase) || mHost == nullptr)
        return 0;
    Track* track = TrackOfPhrase(*phrase);
    if (track == nullptr)
        return 0;

    if (code == FourCC("TCon")) {
        const char* name = nullptr;
        if (message != nullptr)
            message->FindString("name", &name, 0);
        std::unique_ptr<GeneratorDescriptor> added = LibraryVariation(name);
        // The view lock is tried only once a variation was found, so this return leaves no lock
        // held.
        if (added == nullptr || !mHost->LockViews())
            return 1;
        auto* selected = static_cast<GeneratorDescriptor*>(SelectedRowData(mVariationList));
        const int32 after = selected != nullptr ? phrase->variations.IndexOf(selected) : -1;
        // The new variation goes right behind the selected row: with row 1 selected it lands at 2.
        // With no selection, or a selected row that is not among this phrase's variations, it goes
        // to the end, at 3 when there are three.
        const int32 at = after >= 0 ? after + 1 : phrase->CountVariations();
        if (Song* song = mHost->LockSong()) {
            phrase->InsertVariation(*added, at);
            track->InvalidateRange(0, Track::kWholeSong, true);
            mHost->UnlockSong(song);
        }
        // The insertion changed the variation array, so its pointer and count are fetched again
        // here rather than kept from before.
        ClearParameterControls(reinterpret_cast<GeneratorDescriptor* const*>(phrase->variations.Items()),
                               phrase->CountVariations());
        BuildVariationList(mVariationList,
                           reinterpret_cast<GeneratorDescriptor* const*>(phrase->variations.Items()),
                           phrase->CountVariations(), at, "phrase", phrase);
        OnVariationSelection();
        mHost->UnlockViews();
        char text[600];
        // InsertVariation got the descriptor by reference and this function still owns it, so its
        // name can be read here; a text over 599 bytes is cut.
        std::snprintf(text, sizeof(text), "Phrase variation '%s' added", added->GetName());
        mHost->AddHistoryStep(text);
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, true);
        return 1;
    }

    int32 index = -1, parameter = -1;
    message->FindInt32("ctrl", &index, 0);
    message->FindInt32("cont", &parameter, 0);
    GeneratorDescriptor* row = phrase->VariationAt(index);
    if (row == nullptr)
        return 1;
    const bool regenerate = (row->flags & GeneratorDescriptor::kRenderOnly) == 0;
    if (code == FourCC("EnaV")) {
        if (mHost->LockViews()) {
            if (Song* song = mHost->LockSong()) {
                // The flag is flipped, not set from the message, so the same command sent twice
                // restores the first state.
                row->flags ^= GeneratorDescriptor::kBypassed;
                track->InvalidateAll(phrase, regenerate);
                mHost->UnlockSong(song);
            }
            RedrawParameterControls(row, mVariationList);
            mHost->UnlockViews();
        }
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
        mHost->AddHistoryStep("*Phrase variation muted/unmuted");
        return 1;
    }
    // A message without "cont" leaves the parameter at -1 and ends here. With three parameters, 0
    // to 2 pass; the reference below relies on that.
    if (parameter < 0 || parameter >= row->parameterCount)
        return 1;
    ParameterDefinition& definition = row->definitions[parameter];
    if (code == FourCC("pcS!")) {
        int32 state = 0;
        message->FindInt32("state", &state, 0);
        // Only a flag changes and no control is redrawn here, so this case takes the song lock
        // alone. When that fails it leaves before the event and the history step, which would
        // otherwise report a change that did not happen.
        Song* song = mHost->LockSong();
        if (song == nullptr)
            return 1;
        if (state >= 1)
            definition.flags |= ParameterDefinition::kLaneShown;
        else
            definition.flags &= ~ParameterDefinition::kLaneShown;
        mHost->UnlockSong(song);
        RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
        // The shown flag is saved with the composition.
        mHost->AddHistoryStep(state >= 1 ? "Phrase variation slider shown"
                                         : "Phrase variation slider hidden");
        return 1;
    }
    if (!mHost->LockViews())
        return 1;
    if (code == FourCC("pcte")) {
        int32 state = 0;
        message->FindInt32("state", &state, 0);
        SwitchParameterControls(*message, *row, parameter, state >= 1, mVariationList);
        if (Song* song = mHost->LockSong()) {
            if (state < 1) {
                definition.flags &= ~ParameterDefinition::kLaneShown;
                // Turning the envelope off sets the one-value flag only where the parameter allows
                // it; turning it on clears that flag and shows the lane. Either way the two flags
                // are never left set together.
                if ((definition.capabilities & ParameterDefinition::kMayBeOneValue) != 0)
                    definition.flags |= ParameterDefinition::kOneValue;
            } else {
                definition.flags =
                    (definition.flags & ~ParameterDefinition::kOneValue) | ParameterDefinition::kLaneShown;
            }
            track->InvalidateRange(0, Track::kWholeSong, true);
            mHost->UnlockSong(song);
        }
        mHost->UnlockViews();
        RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
        mHost->AddHistoryStep("Phrase variation envelope mode changed");
        return 1;
    }
    const float value = ParameterCommandValue(code, *message, definition);
    int32 event = 0;
    message->FindInt32("event", &event, 0);
    if (Song* song = mHost->LockSong()) {
        // "U!!!" brings no value to store, yet it still marks the parameter changed and
        // invalidates the track below.
        if (code != FourCC("U!!!"))
            row->SetValueAt(parameter, 0, value);
        definition.flags |= ParameterDefinition::kChanged;
        // These two codes invalidate the track's whole range; other value changes go through
        // InvalidateAll with the phrase and whether its variation is more than render-only.
        if (code == FourCC("U!!!") || code == FourCC("pctm"))
            track->InvalidateRange(0, Track::kWholeSong, true);
        else
            track->InvalidateAll(phrase, regenerate);
        mHost->UnlockSong(song);
    }
    // Runs after the song lock is released but still under the view lock, as it works on the
    // list's controls.
    if (code == FourCC("pctm"))
        GateNextParameter(*row, parameter, value, mVariationList, true);
    const bool lanes = (definition.flags & kNotesChange) != 0;
    if (lanes)
        RedrawParameterControls(row, mVariationList);
    mHost->UnlockViews();
    // A new rhythm changes the notes whatever lanes the parameter has.
    if (lanes || code == FourCC("U!!!"))
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
    // A message without "event" counts as 0, so for a plain value code the value is stored but no
    // step is recorded. The two codes named here record theirs at once.
    if (code == FourCC("pctc") || code == FourCC("pctm") || event != 0)
        mHost->AddHistoryStep("*Phrase variation parameter changed");
    return 1;
}
