// The track inspector's commands on the track list, the controller lanes, the track variations, the fills
// and the magnets. Each returns -1 for a code that is not its own.
#include "App/Inspectors/TrackInspector.h"
#include "App/SongGenerator/SongGenerator.h"

#include "App/Inspectors/VariationParameterList.h"
#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Phrases/GeneratorDefaults.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// The library group in which FillCommand and BrowserFillPhrase look up generator phrases by name.
constexpr const char* kGenerators = "Generators";
// The phrase that only joins two others and cannot fill a track by itself.
constexpr const char* kBetweenOnly = "Rodave Variruv";
// A parameter whose change alters the notes: the track is brought up to date at once.
constexpr uint32 kNotesChange = 0x1000000;

// Builds one history or alert text from a format that must hold exactly one %s. A null text prints
// as nothing, and snprintf cuts the result at 599 characters plus the terminator, so a very long
// track name shortens the text instead of overrunning the buffer.
std::string Format(const char* format, const char* text) {
    char out[600];
    std::snprintf(out, sizeof(out), format, text != nullptr ? text : "");
    return out;
}

// A row whose object leaves its track goes first: no row may keep a pointer to a deleted lane or
// variation.
void RemoveRowsOf(UIListView* list, const void* data) {
    // The walk runs from the last row to the first because a removal shifts the rows behind it.
    // With matches at rows 1 and 3, removing 3 leaves row 1 where it was, while a forward walk
    // would skip the row after each removal. A null list starts at -1, so the body does not run.
    for (int32 i = list != nullptr ? list->CountItems() - 1 : -1; i >= 0; --i)
        if (UIListItem* item = list->ItemAt(i); item != nullptr && item->Data() == data)
            list->RemoveItem(item, true);
}

} // namespace

// Gives the caller its own copy of the library's prototype for a variation, so the track can
// change and delete it while the library keeps the original. A missing library, a null name, a
// result other than 0 or an empty prototype all give nullptr, which VariationCommand takes as
// nothing to add.
std::unique_ptr<GeneratorDescriptor> LibraryVariation(const char* name) {
    const GeneratorDescriptor* prototype = nullptr;
    if (gScriptDB == nullptr || name == nullptr || gScriptDB->CreateScriptVariation(name, &prototype) != 0 ||
        prototype == nullptr)
        return nullptr;
    return std::make_unique<GeneratorDescriptor>(*prototype);
}

// Takes the object by value, so the caller gives up ownership on entry. The object must be out of
// its track or song list and out of the inspector's rows and current pointers by then. Lanes and
// variations arrive here while an EditFrame is held, tracks after LeaveEditFrame, so LockSong has
// to work in both situations.
template <typename T> void TrackInspector::DeleteUnderSongLock(std::unique_ptr<T> object) {
    // The render thread reads tracks, lanes and variations under the song lock: they go under it too.
    if (Song* locked = mHost->LockSong()) {
        object.reset();
        mHost->UnlockSong(locked);
    }
    // A lock refused for good (the song is being destroyed): the object leaves with this scope anyway.
}

// Creates a track for the instrument named in the message and makes it the inspector's track. The
// work inside the edit frame covers creation, defaults, name, selection and kind; refreshing,
// messages and the history step follow once the frame is left.
void TrackInspector::AddMidiTrack(CxMessage* message) {
    void* pointer = nullptr;
    const ::Instrument* instrument = nullptr;
    // Without an instrument in the message, the standalone program takes the host's choice for new
    // tracks. When hosted, the instrument stays null: the track is still created, but the block
    // that sets its kind is skipped.
    if (message->FindPointer("instrument", &pointer, 0) == kCxOk)
        instrument = static_cast<const ::Instrument*>(pointer);
    else if (!mHost->IsHosted())
        instrument = mHost->NewTrackInstrument();
    // The new track is set up before the window paints it or the player plays it.
    Song* song = nullptr;
    // From here on the frame has to be left again by LeaveEditFrame, so there is no return between
    // the two. That is why a failed CreateTrack is tested inside with an if and returned on after
    // the frame has been left.
    if (!EnterEditFrame(&song))
        return;
    Track* track = song->CreateTrack(instrument, 0);
    if (track != nullptr) {
        ApplyInspectorTrackDefaults(*track, mHost->Preference("setGM", 1));
        track->SetHeight(mHost->Preference("new_defnewtrk", 200));
        track->SetName("{preset}");
        Select(track);
        if (instrument != nullptr) {
            // Function 8 gives a drum track and other values an instrument track. The chord test
            // belongs to the second group: a value of 1 there turns the master voicing off and
            // sets the track's own voicing mode to 1, while a drum track keeps its voicing fields
            // as the defaults left them.
            if (uint32(instrument->function) == 8) {
                track->SetKind(Track::kDrumTrack);
            } else {
                track->SetKind(Track::kInstrumentTrack);
                if (instrument->chord == 1) {
                    track->useMasterVoicing = 0;
                    track->voicingMode = 1;
                }
            }
        }
    }
    // Composed while the frame is still held and after name, instrument and kind are set, as the
    // display name may depend on them. The text is a copy, so it stays valid after the frame is
    // left.
    const std::string step =
        track != nullptr ? Format("Track '%s' added", track->GetDisplayName().Text()) : "";
    LeaveEditFrame(song);
    if (track == nullptr)
        return;
    mHost->RefreshSongEditor();
    mHost->ScrollToTrack(track);
    mTrack = track;
    mHost->AddHistoryStep(step.c_str());
    Raise("TrackSelectionChanged", nullptr, track, true);
    Raise("SongStructureChanged", nullptr, nullptr, false);
    mHost->RefreshInstrumentMenus();
}

// Handles the commands that change the list of tracks and passes articulation and template codes
// on to their own methods. Code that edits the song enters the frame, keeps its result in a local,
// leaves the frame, and then updates mTrack, the page and the history. The value 1 means handled,
// even when nothing could be done.
int32 TrackInspector::ListCommand(uint32 code, CxMessage* message, Track* track) {
    Song* song = nullptr;
    switch (code) {
    case FourCC("AdTr"):
        AddMidiTrack(message);
        return 1;
    case FourCC("AdPc"): {
        // A hosted session gets no audio tracks: the command counts as handled but does nothing,
        // as it does when the edit frame is refused.
        if (mHost->IsHosted() || !EnterEditFrame(&song))
            return 1;
        Track* audio = song->CreateAudioTrack();
        if (audio != nullptr) {
            audio->SetName("Audio");
            Select(audio);
        }
        const std::string step =
            audio != nullptr ? Format("Track '%s' added", audio->GetDisplayName().Text()) : "";
        LeaveEditFrame(song);
        if (audio == nullptr)
            return 1;
        mHost->AddHistoryStep(step.c_str());
        mTrack = audio;
        mHost->RefreshSongEditor();
        mHost->ScrollToTrack(audio);
        Raise("TrackSelectionChanged", nullptr, audio, false);
        Raise("SongStructureChanged", nullptr, nullptr, false);
        return 1;
    }
    case FourCC("2xTr"): {
        if (track == nullptr)
            return 1;
        Track* copy = nullptr;
        // A refused frame leaves copy null. FinishListEdit still runs then, but mTrack stays on
        // the old track and no history step is written.
        if (EnterEditFrame(&song)) {
            copy = song->DuplicateTrack(track);
            LeaveEditFrame(song);
        }
        if (copy != nullptr) {
            mTrack = copy;
            mHost->ScrollToTrack(copy);
        }
        FinishListEdit(copy);
        if (copy != nullptr)
            mHost->AddHistoryStep(Format("Track '%s' duplicated", copy->GetDisplayName().Text()).c_str());
        return 1;
    }
    case FourCC("Xtrk"):
        if (track == nullptr)
            return 1;
        {
            // Named before it leaves the list: the cut is a step, or undo and the quit question miss it.
            const std::string step = Format("Track '%s' cut", track->GetDisplayName().Text());
            bool cut = false;
            if (EnterEditFrame(&song)) {
                song->CutTrack(track);
                LeaveEditFrame(song);
                cut = true;
            }
            // The inspector lets go of the track whether or not the frame was granted. The step
            // text was made earlier, so nothing here reads the track after CutTrack has had it.
            mTrack = nullptr;
            FinishListEdit(nullptr);
            if (cut)
                mHost->AddHistoryStep(step.c_str());
        }
        return 1;
    case FourCC("Ctrk"):
        // Copying leaves the song as it was, so there is no history step, refresh or change of
        // selection.
        if (track != nullptr && EnterEditFrame(&song)) {
            song->CopyTrack(track);
            LeaveEditFrame(song);
        }
        return 1;
    case FourCC("Vtrk"): {
        Track* pasted = nullptr;
        if (EnterEditFrame(&song)) {
            // Unlike cutting and duplicating, pasting does not need a selected track: a null track
            // is passed on as it is, and PasteTrack has to accept it.
            pasted = song->PasteTrack(track);
            LeaveEditFrame(song);
        }
        if (pasted != nullptr) {
            mTrack = pasted;
            mHost->ScrollToTrack(pasted);
        }
        FinishListEdit(pasted);
        if (pasted != nullptr)
            mHost->AddHistoryStep(Format("Track '%s' pasted", pasted->GetDisplayName().Text()).c_str());
        return 1;
    }
    case FourCC("ReTr"): {
        if (track == nullptr)
            return 1;
        // Owns the track from the moment it leaves the song until the end of the case. It has to
        // outlive FinishListEdit, which moves the inspector on to the next track, and the history
        // step, which still reads its name.
        std::unique_ptr<Track> removed;
        Track* next = nullptr;
        if (EnterEditFrame(&song)) {
            // The index is taken before the removal so that the neighbour can be found afterwards.
            // Of tracks A, B and C, removing B at 1 selects C, which has moved up to 1. Removing C
            // at 2 finds nothing there, so the last remaining track, B at 2 - 1 = 1, is selected.
            const int32 index = song->tracks.IndexOf(track);
            removed.reset(song->RemoveTrackById(track->GetId()));
            next = song->TrackAt(index);
            if (next == nullptr)
                next = song->TrackAt(song->CountTracks() - 1);
            LeaveEditFrame(song);
        }
        if (removed != nullptr)
            mTrack = next;
        FinishListEdit(next);
        if (removed != nullptr) {
            mHost->AddHistoryStep(Format("Track '%s' removed", removed->GetDisplayName().Text()).c_str());
            DeleteUnderSongLock(std::move(removed));
        }
        return 1;
    }
    case FourCC("MUTr"):
    case FourCC("MDTr"): {
        Song* current = mHost->CurrentSong();
        // A missing song or track gives -1, and the range test below checks the index first, so it
        // returns before it would read a null song. With three tracks, moving the first up gives
        // target -1 and moving the last down gives target 3; both go to the base class unchanged.
        const int32 index = current != nullptr && track != nullptr ? current->tracks.IndexOf(track) : -1;
        const bool up = code == FourCC("MUTr");
        const int32 target = up ? index - 1 : index + 1;
        // At the list's ends the shortcuts find nothing to move past.
        if (index < 0 || target < 0 || target >= current->CountTracks())
            return UIInspector::MessageReceived(message);
        // The target counts positions in the list without the moved track, so the removal has to
        // come first. Moving A down in A, B, C gives target 1: the removal leaves B, C, and the
        // insertion at 1 gives B, A, C.
        current->tracks.RemoveItem(index);
        current->tracks.AddItem(track, target);
        mHost->ScrollToTrack(track);
        // The buttons follow the new position, not the old one: a track that has just reached the
        // top can no longer move up, and one at the bottom can no longer move down.
        if (mMoveUp != nullptr)
            mMoveUp->SetEnabled(target > 0);
        if (mMoveDown != nullptr)
            mMoveDown->SetEnabled(target < current->CountTracks() - 1);
        mHost->AddHistoryStep(
            Format(up ? "Track '%s' moved up" : "Track '%s' moved down", track->GetDisplayName().Text())
                .c_str());
        Raise("SongStructureChanged", nullptr, nullptr, false);
        return UIInspector::MessageReceived(message);
    }
    case FourCC("TCSe"):
    case FourCC("TASe"):
    case FourCC("TArt"):
        return ArticulationCommand(code, message, track);
    case FourCC("trtm"):
    case FourCC("trtO"):
    case FourCC("trtC"):
    case FourCC("trtr"):
    case FourCC("trta"):
        return TemplateCommand(code, message, track);
    default:
        return -1;
    }
}

// Handles the controller lanes. Row controls find their lane through the index in "midictrl",
// while the move and remove commands work on the lane selected in the list. Both kinds need a
// track, which may come from the message instead of the argument.
int32 TrackInspector::LaneCommand(uint32 code, CxMessage* message, Track* track) {
    // The row controls name their track; it must still be in the song.
    void* named = nullptr;
    // A track in the message replaces the one passed in, even when it turns out to be gone. The
    // pointer is then null and the command ends without effect, instead of falling back to the
    // selected track and editing the wrong one.
    if (message->FindPointer("track", &named, 0) == kCxOk)
        track = InSong(static_cast<Track*>(named)) ? static_cast<Track*>(named) : nullptr;
    // Stays at -1 when the message names no lane. ControllerLaneAt has to answer null for an index
    // outside the list, as the row commands below test nothing but rowLane.
    int32 laneIndex = -1;
    message->FindInt32("midictrl", &laneIndex, 0);
    MidiControllerLane* rowLane = track != nullptr ? track->ControllerLaneAt(laneIndex) : nullptr;
    switch (code) {
    // Works as a switch: if a lane already carries this label it is removed, otherwise one is
    // created with the controller, start value, status and byte count from the message. The values
    // set below stand in for fields the message leaves out.
    case FourCC("MidC"): {
        if (track == nullptr)
            return 1;
        const char* name = nullptr;
        int32 controller = 0, initial = -1, status = MidiControllerLane::kControlChange, bytes = 1;
        message->FindString("name", &name, 0);
        message->FindInt32("ctrl", &controller, 0);
        message->FindInt32("default", &initial, 0);
        message->FindInt32("status", &status, 0);
        message->FindInt32("numbytes", &bytes, 0);
        // Holds the edit frame until the end of the block, so the early returns need no call of
        // their own to leave it. Held tells whether it was granted; nothing in the song may be
        // changed before that is tested.
        EditFrame frame(*this);
        if (!frame.Held())
            return 1;
        bool present = false;
        for (int32 i = 0; name != nullptr && i < track->ControllerLaneCount(); ++i)
            present = present || track->ControllerLaneAt(i)->definition.label == name;
        if (present) {
            // The label decided that a lane goes, but the lane itself is found by controller
            // number and status. Both -1 and 255 mean a lane without a controller number and are
            // searched as kNotAController; a number such as 7 is searched as it is.
            MidiControllerLane* gone =
                controller == -1 || controller == 255
                    ? track->RemoveControllerLaneFor(MidiControllerLane::kNotAController, status)
                    : track->RemoveControllerLaneFor(controller, status);
            // The current pointer and the list rows are cleared before the lane is deleted, since
            // both would otherwise still point at it.
            if (gone == currentLane)
                currentLane = nullptr;
            RemoveRowsOf(mControllerList, gone);
            DeleteUnderSongLock(std::unique_ptr<MidiControllerLane>(gone));
            mHost->AddHistoryStep("MIDI Controller removed");
        } else {
            currentLane = track->CreateControllerLane(controller, initial, name, status, bytes);
            mHost->AddHistoryStep("MIDI Controller added");
        }
        UpdateControllerButtons();
        Raise("SongStructureChanged", nullptr, nullptr, true);
        return 1;
    }
    case FourCC("MUTC"):
    case FourCC("MDTC"):
    case FourCC("ReTC"): {
        auto* lane = static_cast<MidiControllerLane*>(SelectedRowData(mControllerList));
        if (track == nullptr || lane == nullptr)
            return 1;
        EditFrame frame(*this);
        // The index serves twice. A negative one shows that the selected row's lane does not
        // belong to this track, so it is not touched; a valid one is kept to see below whether the
        // move changed anything.
        const int32 index = track->controllerLanes.IndexOf(lane);
        if (index < 0 || !frame.Held())
            return 1;
        const char* text = nullptr;
        if (code == FourCC("ReTC")) {
            // RemoveControllerLane takes the lane out of the track without freeing it, and the
            // rows follow. DeleteUnderSongLock then becomes the owner and frees it, so the lane
            // must not be read after that call.
            track->RemoveControllerLane(lane);
            RemoveRowsOf(mControllerList, lane);
            DeleteUnderSongLock(std::unique_ptr<MidiControllerLane>(lane));
            currentLane = nullptr;
            mHost->RefreshSongEditor();
            text = "Controller removed";
        } else {
            if (code == FourCC("MUTC"))
                track->MoveControllerLaneUp(lane);
            else
                track->MoveControllerLaneDown(lane);
            // At the list's end nothing moved: no step.
            if (track->controllerLanes.IndexOf(lane) == index)
                return 1;
            currentLane = lane;
            text = code == FourCC("MUTC") ? "Controller moved up" : "Controller moved down";
        }
        UpdateControllerButtons();
        track->InvalidateRange(0, Track::kWholeSong, true);
        mHost->AddHistoryStep(text);
        Raise("SongStructureChanged", nullptr, nullptr, true);
        return 1;
    }
    case FourCC("mcte"): {
        if (rowLane == nullptr)
            return 1;
        int32 state = 0;
        message->FindInt32("state", &state, 0);
        void* slider = nullptr;
        message->FindPointer("slidercontrol", &slider, 0);
        EditFrame frame(*this);
        if (!frame.Held())
            return 1;
        // Switches a lane between a single value and an envelope. State 0 sets the one-value flag
        // and leaves the shown flag alone, so an open lane stays open. State 1 clears the
        // one-value flag and also shows the lane, so the envelope can be seen at once.
        if (state < 1)
            rowLane->definition.flags |= ParameterDefinition::kOneValue;
        else
            rowLane->definition.flags = (rowLane->definition.flags & ~ParameterDefinition::kOneValue) |
                                        ParameterDefinition::kLaneShown;
        track->InvalidateRange(0, Track::kWholeSong, true);
        mHost->AddHistoryStep("Midi controller envelope mode changed");
        Raise("SongStructureChanged", nullptr, nullptr, true);
        return 1;
    }
    case FourCC("mcS!"): {
        if (rowLane == nullptr)
            return 1;
        int32 state = 0;
        message->FindInt32("state", &state, 0);
        {
            // The inner block ends the frame before the message is raised and the step is written.
            // Nothing is invalidated, because showing or hiding a lane changes no value in it.
            EditFrame frame(*this);
            if (!frame.Held())
                return 1;
            if (state >= 1)
                rowLane->definition.flags |= ParameterDefinition::kLaneShown;
            else
                rowLane->definition.flags &= ~ParameterDefinition::kLaneShown;
        }
        Raise("SongStructureChanged", nullptr, nullptr, false);
        // The shown flag is saved with the composition.
        mHost->AddHistoryStep(state >= 1 ? "Midi controller lane shown" : "Midi controller lane hidden");
        return 1;
    }
    case FourCC("mc!!"): {
        if (rowLane == nullptr)
            return 1;
        float value = 0;
        int32 event = 0;
        message->FindFloat("value", &value, 0);
        message->FindInt32("event", &event, 0);
        EditFrame frame(*this);
        if (!frame.Held())
            return 1;
        // The value is written at tick 0 and the lane marked as changed; the same value then goes
        // out on the track's channel so that the change is heard immediately.
        rowLane->SetValueAtTick(0, value, 0);
        rowLane->definition.flags |= ParameterDefinition::kChanged;
        // Dropping the fraction gives the number sent as MIDI, so 64.9 goes out as 64, while the
        // lane itself keeps the exact value.
        const int32 whole = int32(value);
        // Track channels count from 1 and MIDI status bytes from 0: channel 10 becomes 9, which
        // makes a control change start with 0xB9.
        const uint8 channel = uint8((track->GetMidiChannel() - 1) & 0x0F);
        // The lane's kind picks the message. A controller number from 0 up sends a control change.
        // Pitch bend splits a 14-bit value into low and high seven bits, so 10000 goes out as 16
        // and 78, since 78 * 128 + 16 = 10000. Status 0xD0, channel pressure, has one data byte,
        // and the second argument is 0. For other lanes the value is stored but nothing is sent.
        if (rowLane->GetControllerNumber() >= 0)
            mHost->SendToTrack(track, uint8(0xB0 | channel), uint8(rowLane->GetControllerNumber() & 0x7F),
                               uint8(whole & 0xFF));
        else if (rowLane->GetStatus() == MidiControllerLane::kPitchBend)
            mHost->SendToTrack(track, uint8(0xE0 | channel), uint8(whole & 0x7F), uint8((whole >> 7) & 0x7F));
        else if (rowLane->GetStatus() == 0xD0)
            mHost->SendToTrack(track, uint8(0xD0 | channel), uint8(whole & 0xFF), 0);
        // A message with no event, or event 0, changes the value without adding a step, so a
        // sender can pass on intermediate values without filling the history.
        if (event != 0)
            mHost->AddHistoryStep("*Midi controller parameter changed");
        return 1;
    }
    default:
        return -1;
    }
}

// Handles the track variations and their parameters. Here "ctrl" is the position of the variation
// in the track and "cont" the parameter within it, unlike LaneCommand, where "ctrl" is a
// controller number. Adding, moving and removing go by the list's selection instead.
int32 TrackInspector::VariationCommand(uint32 code, CxMessage* message, Track* track) {
    void* named = nullptr;
    if (message->FindPointer("track", &named, 0) == kCxOk)
        track = InSong(static_cast<Track*>(named)) ? static_cast<Track*>(named) : nullptr;
    int32 index = -1, parameter = -1;
    message->FindInt32("ctrl", &index, 0);
    message->FindInt32("cont", &parameter, 0);
    GeneratorDescriptor* row = track != nullptr ? track->VariationAt(index) : nullptr;
    // Guards the accesses to definitions by parameter number below. With four parameters 0 to 3
    // pass; a missing field stays at -1 and fails, as does a message whose track or variation is
    // gone.
    const bool validParameter = row != nullptr && parameter >= 0 && parameter < row->parameterCount;
    switch (code) {
    case FourCC("TCon"): {
        const char* name = nullptr;
        message->FindString("name", &name, 0);
        std::unique_ptr<GeneratorDescriptor> added = track != nullptr ? LibraryVariation(name) : nullptr;
        if (added == nullptr)
            return 1;
        auto* selected = static_cast<GeneratorDescriptor*>(SelectedRowData(mVariationList));
        // The new variation goes right behind the selected one: with the selection at 2 it is
        // placed at 3. With no selection, or one that is not in this track, AdoptVariation gets -1
        // instead of a position.
        const int32 at = selected != nullptr ? track->variations.IndexOf(selected) : -1;
        // The name has to be read here, because the pointer is empty once it has been moved into
        // AdoptVariation. If the frame is refused, the copy is still owned by this block and is
        // freed with it.
        const std::string text = Format("Track variation '%s' added", added->GetName());
        EditFrame frame(*this);
        if (!frame.Held())
            return 1;
        currentVariation = track->AdoptVariation(std::move(added), at >= 0 ? at + 1 : -1);
        UpdateVariationButtons();
        track->InvalidateRange(0, Track::kWholeSong, true);
        mHost->AddHistoryStep(text.c_str());
        Raise("SongStructureChanged", nullptr, nullptr, true);
        return 1;
    }
    case FourCC("MUTV"):
    case FourCC("MDTV"):
    case FourCC("ReTV"): {
        auto* variation = static_cast<GeneratorDescriptor*>(SelectedRowData(mVariationList));
        // The selected row is checked against the track's own list before its flags are read, so a
        // row belonging to another track or to a variation already gone is not followed.
        if (track == nullptr || variation == nullptr || track->variations.IndexOf(variation) < 0)
            return 1;
        const char* text = nullptr;
        EditFrame frame(*this);
        if (!frame.Held())
            return 1;
        if (code == FourCC("ReTV")) {
            // The ones every track carries stay.
            if ((variation->flags & GeneratorDescriptor::kNotRemovable) != 0)
                return 1;
            track->RemoveVariation(variation);
            // Rows first, then the object, then the current pointer, all before the buttons are
            // updated below, which must not see the deleted variation.
            RemoveRowsOf(mVariationList, variation);
            DeleteUnderSongLock(std::unique_ptr<GeneratorDescriptor>(variation));
            currentVariation = nullptr;
            mHost->RefreshSongEditor();
            text = "Controller removed";
        } else {
            // This index hides the outer one read from "ctrl". It holds the position before the
            // move; if the position is the same afterwards, the variation was already at the end
            // of the list, and the case returns without a step.
            const int32 index = track->variations.IndexOf(variation);
            if (code == FourCC("MUTV"))
                track->MoveVariationUp(variation);
            else
                track->MoveVariationDown(variation);
            if (track->variations.IndexOf(variation) == index)
                return 1;
            currentVariation = variation;
            text = code == FourCC("MUTV") ? "Controller moved up" : "Controller moved down";
        }
        UpdateVariationButtons();
        track->InvalidateRange(0, Track::kWholeSong, true);
        mHost->AddHistoryStep(text);
        Raise("SongStructureChanged", nullptr, nullptr, true);
        return 1;
    }
    case FourCC("EnaV"): {
        EditFrame frame(*this);
        if (row == nullptr || !frame.Held())
            return 1;
        // A toggle, not a set: the message carries no wanted state, and sending it twice brings
        // the variation back to where it was.
        row->flags ^= GeneratorDescriptor::kBypassed;
        track->InvalidateRange(0, Track::kWholeSong, true);
        track->Update();
        mHost->AddHistoryStep("Track controller muted/unmuted");
        RedrawParameterControls(row, mVariationList);
        Raise("TrackContentsChanged", nullptr, nullptr, false);
        return 1;
    }
    case FourCC("pcte"): {
        EditFrame frame(*this);
        if (!validParameter || !frame.Held())
            return 1;
        int32 state = 0;
        message->FindInt32("state", &state, 0);
        ParameterDefinition& definition = row->definitions[parameter];
        // The controls are switched before the flags and for either state, even when the parameter
        // cannot take a single value and its flags stay as they are.
        SwitchParameterControls(*message, *row, parameter, state >= 1, mVariationList);
        // Going back to one value needs the parameter's consent through kMayBeOneValue; without it
        // the flags stay unchanged. Going to an envelope needs none, and it also shows the lane.
        if (state < 1) {
            if ((definition.capabilities & ParameterDefinition::kMayBeOneValue) != 0)
                definition.flags |= ParameterDefinition::kOneValue;
        } else {
            definition.flags =
                (definition.flags & ~ParameterDefinition::kOneValue) | ParameterDefinition::kLaneShown;
        }
        track->InvalidateRange(0, Track::kWholeSong, true);
        mHost->AddHistoryStep("Track controller envelope mode changed");
        Raise("SongStructureChanged", nullptr, nullptr, true);
        return 1;
    }
    case FourCC("pcS!"): {
        if (!validParameter)
            return 1;
        int32 state = 0;
        message->FindInt32("state", &state, 0);
        ParameterDefinition& definition = row->definitions[parameter];
        if (state >= 1)
            definition.flags |= ParameterDefinition::kLaneShown;
        else
            definition.flags &= ~ParameterDefinition::kLaneShown;
        Raise("SongStructureChanged", nullptr, nullptr, false);
        mHost->AddHistoryStep(state >= 1 ? "Track controller slider shown"
                                         : "Track controller slider hidden");
        return 1;
    }
    case FourCC("U!!!"):
        // The selector has written the rhythm into the parameter already.
        if (track == nullptr)
            return 1;
        // The parameter is optional here: without a valid one no flag is set, but the track is
        // still invalidated, updated and given its history step.
        if (validParameter)
            row->definitions[parameter].flags |= ParameterDefinition::kChanged;
        track->InvalidateRange(0, Track::kWholeSong, true);
        track->Update();
        Raise("TrackContentsChanged", nullptr, nullptr, false);
        mHost->AddHistoryStep("Apply Rhythm used on track");
        return 1;
    case FourCC("pc!!"):
    case FourCC("pcR!"):
    case FourCC("pctc"):
    case FourCC("pctm"): {
        if (!validParameter)
            return 1;
        // A reference into the variation, so the changed flag set below stays with the parameter.
        // ParameterCommandValue uses the definition as well to turn the message into a value for
        // this code.
        ParameterDefinition& definition = row->definitions[parameter];
        const float value = ParameterCommandValue(code, *message, definition);
        int32 event = 0;
        message->FindInt32("event", &event, 0);
        EditFrame frame(*this);
        if (!frame.Held())
            return 1;
        row->SetValueAt(parameter, 0, value);
        definition.flags |= ParameterDefinition::kChanged;
        // The last argument is false for a variation that affects rendering alone and true for the
        // others, which can have a say in the notes.
        track->InvalidateRange(0, Track::kWholeSong, (row->flags & GeneratorDescriptor::kRenderOnly) == 0);
        // For this code the new value also decides about the parameter that follows, so it has to
        // be stored before the next one is gated.
        if (code == FourCC("pctm"))
            GateNextParameter(*row, parameter, value, mVariationList);
        // For a parameter that alters the notes, the controls are redrawn and the change is
        // announced. The track is brought up to date here for "pctc" and "pctm"; "pc!!" and "pcR!"
        // leave that out.
        if ((definition.flags & kNotesChange) != 0) {
            if (code == FourCC("pctc") || code == FourCC("pctm"))
                track->Update();
            RedrawParameterControls(row, mVariationList);
            Raise("TrackContentsChanged", nullptr, nullptr, false);
        }
        // The first two codes write a step each time, whereas the other two do so for a nonzero
        // event alone.
        if (code == FourCC("pctc") || code == FourCC("pctm"))
            mHost->AddHistoryStep("Track controller changed");
        else if (event != 0)
            mHost->AddHistoryStep("*Track controller parameter changed");
        return 1;
    }
    default:
        return -1;
    }
}

// Handles the commands that put phrases on a track. The generator and selected-phrase commands go
// through FillWith, which chooses the range; the chord fills, the audio import and the browser
// fill do their own placing. An alert tells the user what is missing where a fill cannot start.
int32 TrackInspector::FillCommand(uint32 code, CxMessage* message, Track* track) {
    (void)message;
    Song* song = mHost->CurrentSong();
    switch (code) {
    case FourCC("Fill"):
    case FourCC("Fil2"):
    case FourCC("Fil3"): {
        if (track == nullptr || song == nullptr) {
            mHost->ShowAlert("Please select a track to fill with chords");
            return 1;
        }
        // "Fill" takes the master chords as they are. The other two use the joined chords and
        // differ in the flag, which is true for "Fil3". Afterwards the phrases are validated
        // before the track is invalidated and updated, so the update works on a valid list.
        if (code == FourCC("Fill"))
            FillTrackWithMasterChords(song, track, false);
        else
            FillTrackWithJoinedChords(song, track, code == FourCC("Fil3"));
        track->ValidatePhrases();
        track->InvalidateRange(0, Track::kWholeSong, true);
        track->Update();
        mHost->AddHistoryStep(
            Format("Track '%s' filled with master track chords", track->GetDisplayName().Text()).c_str());
        Raise("SongStructureChanged", nullptr, nullptr, false);
        return 1;
    }
    case FourCC("FlBa"):
    case FourCC("FLBA"):
    case FourCC("FlMe"):
    case FourCC("FLME"):
    case FourCC("FlFi"):
    case FourCC("FLFI"):
    case FourCC("FlSt"):
    case FourCC("FLST"):
    case FourCC("FlGe"):
    case FourCC("FLGE"): {
        // Pairs two codes with one generator. The spelling in capitals asks for ghosts: "FLBA" and
        // "FlBa" both find the Bass Generator, but the first reaches FillWith with ghosts true and
        // the second with false.
        struct Generator {
            uint32 plain;
            uint32 ghosts;
            const char* name;
        };
        static constexpr Generator kGenerated[] = {
            {FourCC("FlMe"), FourCC("FLME"), "Melody Generator"},
            {FourCC("FlBa"), FourCC("FLBA"), "Bass Generator"},
            {FourCC("FlFi"), FourCC("FLFI"), "Fingerpicking Generator"},
            {FourCC("FlSt"), FourCC("FLST"), "Strings Staccato Generator"},
            {FourCC("FlGe"), FourCC("FLGE"), "Generic Generator"},
        };
        // Starts at the first entry, so chosen is not null. The ten case labels above all occur in
        // the table; a label added without a table entry would quietly fill with the Melody
        // Generator.
        const Generator* chosen = kGenerated;
        for (const Generator& entry : kGenerated)
            if (entry.plain == code || entry.ghosts == code)
                chosen = &entry;
        if (track == nullptr || song == nullptr) {
            mHost->ShowAlert(Format("Please select a track to fill\nwith '%s'", chosen->name).c_str());
            return 1;
        }
        const PhraseLibraryLookup* phrases = PhraseLibraryLookup::Current();
        PhraseDefinition definition;
        // GetPhrase reports success with 0 and fills the local definition, and
        // TakeGeneratorDefaults then works on that local before it is used for the fill.
        if (phrases == nullptr || phrases->GetPhrase(chosen->name, kGenerators, &definition) != 0) {
            mHost->ShowAlert(Format("Error: %s not found in the browser", chosen->name).c_str());
            return 1;
        }
        TakeGeneratorDefaults(definition);
        FillWith(track, definition, code == chosen->ghosts,
                 Format("Track '%s' filled with ", track->GetDisplayName().Text()) + chosen->name);
        return 1;
    }
    case FourCC("FlSe"):
    case FourCC("FLSE"): {
        if (track == nullptr || song == nullptr) {
            mHost->ShowAlert("Please select a track to fill with phrases");
            return 1;
        }
        PhraseDefinition definition;
        // The browser's phrase is used as it comes, without the generator defaults the case above
        // applies. The name is tested next, because a phrase that needs a neighbour on both sides
        // cannot fill a range.
        if (!mHost->SelectedPhrase(&definition)) {
            mHost->ShowAlert("Please select a phrase in the browser first");
            return 1;
        }
        if (definition.name == kBetweenOnly) {
            mHost->ShowInfoAlert("It is not possible to fill a track with 'Rodave Variruv'!\nIt has to be "
                                 "inserted between two "
                                 "phrases.");
            return 1;
        }
        FillWith(track, definition, code == FourCC("FLSE"),
                 Format("Track '%s' filled with selected phrase", track->GetDisplayName().Text()));
        return 1;
    }
    case FourCC("AuIm"): {
        // The main window asks for the file and puts it on the track at the part or line shown.
        SongFragment* view = track != nullptr && song != nullptr ? mHost->ActiveView() : nullptr;
        if (view != nullptr)
            mHost->ImportAudio(track, view->position);
        return 1;
    }
    case kAudioLoaded: {
        // The clip the main window loaded for a track: taken over, placed when the track is still here.
        void* pointer = nullptr;
        int32 id = -1, tick = 0;
        message->FindPointer("definition", &pointer, 0);
        message->FindInt32("trackid", &id, 0);
        message->FindInt32("tick", &tick, 0);
        // Ownership is taken before the first test, so the clip is freed on each way out, whether
        // it was placed or not. The sender must not use or delete it after posting the message.
        std::unique_ptr<PhraseDefinition> clip(static_cast<PhraseDefinition*>(pointer));
        if (clip == nullptr || song == nullptr)
            return 1;
        bool placed = false;
        Song* locked = nullptr;
        if (EnterEditFrame(&locked)) {
            // The track is looked up by id, not by pointer, because it may have been deleted while
            // the file was loading. It must also be an audio track and the clip must have a
            // length, or nothing is placed.
            Track* target = locked->FindTrackById(id);
            if (target != nullptr && target->GetKind() == Track::kAudioTrack && clip->length > 0) {
                auto phrase = std::make_unique<Phrase>(clip.get());
                phrase->SetLength(clip->length);
                // The track owns the phrase once AddPhrase returns true, so the local pointer is
                // released. On false the local still owns it and frees it.
                if (target->AddPhrase(phrase.get(), tick)) {
                    phrase.release();
                    target->InvalidateRange(tick, tick + clip->length, true);
                    target->Update();
                    placed = true;
                }
            }
            LeaveEditFrame(locked);
        }
        if (placed) {
            mHost->AddHistoryStep("Audio file imported");
            Raise("TrackContentsChanged", nullptr, nullptr, false);
        }
        return 1;
    }
    case FourCC("Fil!"): {
        PhraseDefinition definition;
        if (track == nullptr || song == nullptr || !BrowserFillPhrase(&definition))
            return UIInspector::MessageReceived(message);
        // Only the part or line the song editor shows is filled; without one nothing is.
        int32 before = 0, after = 0;
        Song* locked = nullptr;
        if (EnterEditFrame(&locked)) {
            SongFragment* view = InSong(track) ? mHost->ActiveView() : nullptr;
            // The phrase counts before and after tell whether the fill did anything. If the frame
            // is refused both stay 0, and if no part is shown or it has no length they are equal;
            // neither case leaves a step.
            before = track->TrackPhraseCount();
            if (view != nullptr && view->length > 0)
                track->InsertNewPhrase(definition, view->position, view->position + view->length, 0, false);
            after = track->TrackPhraseCount();
            if (after != before)
                track->Update();
            LeaveEditFrame(locked);
        }
        if (after != before) {
            mHost->AddHistoryStep("Track filled with phrases");
            Raise("TrackContentsChanged", nullptr, nullptr, false);
        }
        return UIInspector::MessageReceived(message);
    }
    case FourCC("MagA"): {
        if (track == nullptr)
            return 1;
        int32 index = 0;
        // With no menu or no marked item the index stays 0. The same value results if the marked
        // item is not found at the menu's top level, since a negative index is raised to 0.
        if (mMagnet != nullptr && mMagnet->Menu() != nullptr)
            if (UIMenuItem* marked = mMagnet->Menu()->FindMarkedItem())
                index = std::max(0, mMagnet->Menu()->IndexOf(marked));
        // The first three entries stand for modes 0 to 2 and those after them start at 128: entry
        // 3 gives 128 and entry 5 gives 130. Reordering the menu would therefore change the modes
        // that are stored.
        const int32 mode = index <= 2 ? index : 128 + (index - 3);
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            // Mode 0 gives a phrase back the transposition saved when its magnet was set. Any
            // other mode saves the present transposition first, so changing from one nonzero mode
            // to another saves it anew. Both happen before SetMagnet.
            if (mode == 0)
                phrase->SetTranspose(phrase->magnetsavedtranspose, -1);
            else
                phrase->magnetsavedtranspose = phrase->Transpose();
            phrase->SetMagnet(mode);
        }
        track->InvalidateRange(0, Track::kWholeSong, true);
        track->Update();
        mHost->AddHistoryStep(Format("Magnets set in track '%s'", track->GetDisplayName().Text()).c_str());
        Raise("SongStructureChanged", nullptr, nullptr, false);
        return 1;
    }
    default:
        return -1;
    }
}

// Picks the range a fill covers, in this order: a timeline range that is not empty, the whole
// shown song when the view is above part level or missing, or the part or line in view. Returns
// false for an empty range; info is written either way.
bool TrackInspector::FillRange(Song* song, Track* track, int32* from, int32* to, std::string* info) {
    // Kept as a named object because name points into its text and is used until the end of the
    // method.
    const CxString shown = track->GetDisplayName();
    const char* name = shown.Text();
    char text[600];
    SongFragment* view = mHost->ActiveView();
    if (mHost->TimelineRange(from, to) && *to > *from) {
        // The shift divides by 256 ticks to the beat and drops the rest: a range of 1024 ticks is
        // reported as 4 beats, one of 300 as 1.
        std::snprintf(text, sizeof(text), "Track '%s' Filled (timeline range - %d beats)", name,
                      (*to - *from) >> 8);
    } else if (view == nullptr || view->level < SongFragment::kPartLevel) {
        *from = 0;
        *to = view != nullptr ? view->length : (song->GetRoot() != nullptr ? song->GetRoot()->length : 0);
        std::snprintf(text, sizeof(text), "Track '%s' Filled (from start to end)", name);
    } else {
        *from = view->position;
        *to = view->position + view->length;
        // The range runs from the fragment's start to its end: a position of 2048 and a length of
        // 1024 give 2048 to 3072.
        std::snprintf(text, sizeof(text), "Track '%s' Filled (%s only)", name, view->GetName());
    }
    *info = text;
    return *to > *from;
}

// Does the filling for the generator and selected-phrase commands. Range and insertion belong to
// one edit frame, so the range cannot change between being measured and being filled. The step
// text comes from the caller, while the info text comes from FillRange.
void TrackInspector::FillWith(Track* track, const PhraseDefinition& definition, bool ghosts,
                              const std::string& step) {
    Song* song = nullptr;
    if (!EnterEditFrame(&song))
        return;
    int32 from = 0, to = 0;
    std::string info;
    const bool range = InSong(track) && FillRange(song, track, &from, &to, &info);
    const int32 before = track->TrackPhraseCount();
    if (range)
        track->InsertNewPhrase(definition, from, to, 0, ghosts);
    const bool filled = track->TrackPhraseCount() != before;
    if (filled)
        track->Update();
    LeaveEditFrame(song);
    // Shown after the frame is left, so the song is not held while the alert is up.
    if (!info.empty())
        mHost->ShowInfoAlert(info.c_str());
    // A range already holding these phrases, or none at all, is no step.
    if (!filled)
        return;
    mHost->AddHistoryStep(step.c_str());
    Raise("TrackContentsChanged", nullptr, nullptr, false);
}

// Finds the phrase for "Fil!": the one selected in the browser, or else the Chord Generator. The
// defaults are applied to the fallback alone. False means that neither was available, and the
// caller fills nothing.
bool TrackInspector::BrowserFillPhrase(PhraseDefinition* out) {
    if (mHost->SelectedPhrase(out))
        return true;
    const PhraseLibraryLookup* phrases = PhraseLibraryLookup::Current();
    if (phrases == nullptr || phrases->GetPhrase("Chord Generator", kGenerators, out) != 0)
        return false;
    TakeGeneratorDefaults(*out);
    return true;
}

const Record2* TrackInspector::ChosenTemplate(bool add) const {
    const Record2* chosen = mTemplateChoice[add ? 1 : 0];
    // A library reloaded since the choice no longer holds it.
    if (chosen == nullptr || gTrackTemplateDB == nullptr)
        return nullptr;
    // Compares addresses without reading through the stored pointer, which may belong to a record
    // that has been freed. It may be used only after it has been found here.
    for (int32 i = 0; i < gTrackTemplateDB->CountRecords(); ++i)
        if (gTrackTemplateDB->RecordAt(i) == chosen)
            return chosen;
    return nullptr;
}

// Keeps a pointer the inspector does not own: slot 1 for the template to add, slot 0 for the one
// that replaces a track. ChosenTemplate checks it against the library again before use.
void TrackInspector::ChooseTemplate(bool add, const Record2* record) {
    mTemplateChoice[add ? 1 : 0] = record;
}

// Covers three jobs: opening and answering the save form, storing the track as a template, and
// adding a template or putting it in place of a track. The last part serves "trta", which adds,
// and "trtr", which replaces.
int32 TrackInspector::TemplateCommand(uint32 code, CxMessage* message, Track* track) {
    if (code == FourCC("trtO") || code == FourCC("trtC")) {
        // The form's answer, with the texts its fields hold.
        if (mTemplateForm == nullptr)
            return 1;
        // The button is turned into the same message a finished form would send, with 1 for
        // keeping and 2 for dropping it. Since its code is "trtm", the call below goes past this
        // branch and cannot repeat. A field that is not found adds no text, and without a name
        // nothing is stored.
        CxMessage answer(FourCC("trtm"));
        answer.AddInt32("which", code == FourCC("trtO") ? 1 : 2);
        for (const auto& [field, key] :
             {std::pair{"templategroup", "group"}, std::pair{"templatename", "name"}})
            if (auto* text = dynamic_cast<UITextControlWin32*>(mTemplateForm->FindChild(field)))
                answer.AddString(key, text->Text());
        return TemplateCommand(FourCC("trtm"), &answer, track);
    }
    if (code == FourCC("trtm")) {
        if (track == nullptr)
            return 1;
        int32 which = 0;
        // Without "which" the message is the request to open the form; with it, the form's answer.
        // An answer closes the form before its content is judged, so an empty name closes it as
        // well.
        if (message->FindInt32("which", &which, 0) != kCxOk) {
            ShowTemplateForm(track);
            return 1;
        }
        HideTemplateForm();
        const char* group = nullptr;
        const char* name = nullptr;
        message->FindString("group", &group, 0);
        message->FindString("name", &name, 0);
        if (which != 1 || name == nullptr || name[0] == '\0' || gTrackTemplateDB == nullptr)
            return 1;
        // StoreTrack below takes the group from mTemplateGroup, not from the local, so this call
        // has to come first. A missing group is stored as an empty one.
        SetLastTemplateGroup(group != nullptr ? group : "");
        if (gTrackTemplateDB->StoreTrack(track, name, mTemplateGroup.Text()) != 0) {
            mHost->ShowAlert("Track template could not be saved.");
            return 1;
        }
        // The template just kept is offered at once by both menus.
        RefreshTemplateMenus();
        return 1;
    }
    const bool add = code == FourCC("trta");
    const Record2* record = ChosenTemplate(add);
    // A template dragged onto the song editor names its record and the track it replaces; the record
    // counts only while the library still holds it.
    void* dropped = nullptr;
    bool nameTrack = false;
    if (message != nullptr)
        message->FindBool("name_track", &nameTrack);
    if (message != nullptr && message->FindPointer("record", &dropped) == kCxOk &&
        gTrackTemplateDB != nullptr) {
        // The choice made in the menu is dropped as soon as the message names a record. If that
        // record is gone or the lock is refused, the alert follows, and the menu's template does
        // not slip in instead.
        record = nullptr;
        {
            // A browser may regroup the library on its own looper: the records are walked under its lock.
            CxAutoLock guard(gTrackTemplateDB->lock.get());
            for (int32 i = 0; guard.IsLocked() && i < gTrackTemplateDB->CountRecords(); ++i)
                if (gTrackTemplateDB->RecordAt(i) == dropped)
                    record = gTrackTemplateDB->RecordAt(i);
        }
        void* target = nullptr;
        // The message's track matters for a replacement only. If it has left the song, track
        // becomes null and the command ends further down without creating anything.
        if (!add && message->FindPointer("track", &target) == kCxOk)
            track = InSong(static_cast<Track*>(target)) ? static_cast<Track*>(target) : nullptr;
        if (record == nullptr) {
            mHost->ShowAlert("Track could not be loaded.");
            return 1;
        }
    }
    if (record == nullptr) {
        mHost->ShowAlert(add ? "Select a track template to add" : "Select a track template first");
        return 1;
    }
    if (!add && track == nullptr)
        return 1;
    Song* song = mHost->CurrentSong();
    // The library pointer can be used without another test, because both ways to a record that is
    // not null have checked it. Until the song takes the new track it belongs to this method,
    // which is why a refused frame has to delete it.
    Track* created = song != nullptr ? gTrackTemplateDB->CreateTrack(record, song) : nullptr;
    if (created == nullptr) {
        mHost->ShowAlert("Track could not be loaded.");
        return 1;
    }
    std::unique_ptr<Track> replaced;
    // Made before the exchange, while track is still the one in the song. Its name appears in the
    // text when the message asked for it with "name_track"; an added template is named by its
    // record.
    const std::string step = add ? Format("Track template '%s' added", record->name)
                             : nameTrack
                                 ? Format("Track '%s' replaced with template", track->GetDisplayName().Text())
                                 : std::string("Track replaced with template");
    if (!EnterEditFrame(&song)) {
        delete created;
        return 1;
    }
    if (add) {
        song->AddTrack(created);
    } else {
        song->ReplaceTrack(track, created);
        // The old track leaves the song but has to stay alive for now, as the page still shows its
        // rows. It is deleted at the end, after ShowTrack and RefreshPanel have moved on to the
        // new one.
        replaced.reset(track);
    }
    Select(created);
    LeaveEditFrame(song);
    mTrack = created;
    mHost->RefreshSongEditor();
    mHost->ScrollToTrack(created);
    Raise("SongStructureChanged", nullptr, nullptr, true);
    Raise("TrackSelectionChanged", nullptr, created, false);
    mHost->RefreshInstrumentMenus();
    mHost->AddHistoryStep(step.c_str());
    // The page leaves the replaced track's rows before the track goes, and lays out the rows it built
    // for the new one: left to the next relayout, they stayed unplaced and the page showed empty.
    ShowTrack(created);
    RefreshPanel();
    if (replaced != nullptr)
        DeleteUnderSongLock(std::move(replaced));
    return 1;
}

// The three codes build on one another: "TCSe" sets the controller set, "TASe" the articulation
// set as well, and "TArt" also the articulation. Whatever happens, the message goes on to the base
// class, whose result is returned.
int32 TrackInspector::ArticulationCommand(uint32 code, CxMessage* message, Track* track) {
    if (track != nullptr) {
        // Fields that are missing count as 0. The controller set is stored for all three codes, so
        // a message that changes just an articulation still has to carry the present sets, or they
        // are reset to 0.
        int32 set = 0, articulationSet = 0, articulation = 0, hash = 0;
        message->FindInt32("controllerset", &set, 0);
        message->FindInt32("articulationset", &articulationSet, 0);
        message->FindInt32("articulation", &articulation, 0);
        message->FindInt32("artihash", &hash, 0);
        track->SetControllerSet(set);
        if (code != FourCC("TCSe"))
            track->SetArticulationSet(articulationSet);
        // The hash travels as a signed number and is cast back to the same 32 bits, so -1 in the
        // message becomes 4294967295. Choosing a default articulation leaves those set on phrases
        // and notes alone; changing a set clears both.
        if (code == FourCC("TArt"))
            track->SetArticulation(articulation, uint32(hash));
        else {
            // Another set leaves the articulations chosen from the old one meaningless.
            track->ClearPhraseArticulations();
            for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
                track->TrackPhraseAt(i)->ClearNoteArticulations();
        }
        RefillArticulationPopups(track, code == FourCC("TCSe"));
        // A new controller set means other entries for the lists, so they are rebuilt, provided
        // the page has the controls for them.
        if (code == FourCC("TCSe") && mControllerAdd != nullptr)
            RebuildLists();
        track->InvalidateRange(0, Track::kWholeSong, true);
    }
    Raise("TrackPropertiesChanged", "articulation", track, false);
    if (track != nullptr)
        mHost->AddHistoryStep(code == FourCC("TCSe")   ? "Track controller set changed"
                              : code == FourCC("TASe") ? "Track articulation set changed"
                                                       : "Track default articulation changed");
    return UIInspector::MessageReceived(message);
}
