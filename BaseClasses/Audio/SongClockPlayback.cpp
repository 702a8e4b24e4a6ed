/*
 * Lets a MIDI clock play the player's song from copies, so that the song is held only briefly. For
 * each window RenderRange holds the song, applies the resets asked for since the last one, renders
 * the range and copies every track with its events. The clock's later questions about tracks and
 * events are answered from those copies without a lock, while tick and sample conversions go to
 * the song itself. Stops, loops and position changes of the clock are passed on to the player.
 */
#include "BaseClasses/Audio/SongClockPlayback.h"

#include "BaseClasses/Audio/PlayerSong.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/MIDIEventList.h"

#include <algorithm>
#include <utility>

PlayerSong* PlayerClockSong::Source() const {
    return mPlayer.GetSource();
}

int64 PlayerClockSong::TickToSample(int32 tick) {
    return Source()->TickToSample(tick);
}

int32 PlayerClockSong::SampleToTick(int64 sample) {
    return Source()->SampleToTick(sample);
}

void PlayerClockSong::RenderRange(int32 fromTick, int32 toTick) {
    // Fetched once, so that the hold, the copying and the release all concern the same song.
    PlayerSong* source = Source();
    // The clock's timer thread is not the render thread: it waits for the song, as the render it asks for
    // would, and reads the tracks only while it holds it.
    if (!source->HoldSong())
        return;
    // Runs before the render, so that the window already starts from the reset state. The upper
    // bound is tested only here, because the track count is read while the song is held.
    for (const int32 track : mResets) {
        if (track < source->CountTracks())
            source->ResetTrackPlayback(track);
    }
    mResets.clear();
    source->RenderRange(fromTick, toTick);
    const auto tracks = size_t(source->CountTracks());
    mEvents.resize(tracks);
    // Resizing keeps the entries already there, and with them any notesOff flag not yet taken.
    mTracks.resize(tracks);
    for (size_t track = 0; track < tracks; ++track) {
        TrackCopyEntry& entry = mTracks[track];
        entry.valid = source->GetTrack(int32(track), entry.track);
        // A request not taken with the window before is kept with this one.
        entry.notesOff = source->TakeTrackNotesOff(int32(track)) || entry.notesOff;
        std::vector<MidiClockEvent>& copy = mEvents[track];
        // Emptied before the list is asked for, so a track without one shows no events instead of
        // those of the window before.
        copy.clear();
        MIDIEventList* list = source->LockTrackEvents(int32(track), true);
        if (list == nullptr)
            continue;
        for (int32 i = 0; i < list->CountEvents(); ++i) {
            const MIDIEvent& event = list->EventAt(i);
            MidiClockEvent out;
            out.kind = event.kind;
            out.tick = event.tick;
            out.value = event.value;
            out.number = event.number;
            copy.push_back(out);
        }
        source->UnlockTrackEvents(int32(track), list);
    }
    source->ReleaseSong();
}

// Null for an index out of range or a track the song did not deliver. The callers turn that into
// harmless answers: muted, no instrument, channel 1, port 0. The pointer holds until the next
// RenderRange.
const PlayerTrack* PlayerClockSong::TrackCopy(int32 track) const {
    if (track < 0 || size_t(track) >= mTracks.size() || !mTracks[size_t(track)].valid)
        return nullptr;
    return &mTracks[size_t(track)].track;
}

int32 PlayerClockSong::CountTracks() {
    return int32(mTracks.size());
}

bool PlayerClockSong::IsTrackMuted(int32 track) {
    const PlayerTrack* copy = TrackCopy(track);
    return copy == nullptr || copy->muted;
}

MidiClockSong::InstrumentKind PlayerClockSong::TrackInstrumentKind(int32 track) {
    const PlayerTrack* copy = TrackCopy(track);
    // The -1 stands for a missing copy and ends in the default case, as an unlisted kind does.
    switch (copy != nullptr ? copy->kind : -1) {
    case PlayerTrack::kMidiDevice:
        return InstrumentKind::kMidiDevice;
    case PlayerTrack::kVstInstrument:
        return InstrumentKind::kVst;
    case PlayerTrack::kSoundFont:
        return InstrumentKind::kSoundFont;
    default:
        return InstrumentKind::kNone;
    }
}

uint8 PlayerClockSong::TrackMidiChannel(int32 track) {
    const PlayerTrack* copy = TrackCopy(track);
    return copy != nullptr ? copy->channel : uint8(1);
}

uint32 PlayerClockSong::TrackOutputPort(int32 track) {
    const PlayerTrack* copy = TrackCopy(track);
    return copy != nullptr ? copy->outputId : 0;
}

void PlayerClockSong::ResetTrackPlayback(int32 track) {
    // Every reset is followed by a window's render, which makes it holding the song.
    if (track >= 0 && std::find(mResets.begin(), mResets.end(), track) == mResets.end())
        mResets.push_back(track);
}

bool PlayerClockSong::TakeTrackNotesOff(int32 track) {
    if (track < 0 || size_t(track) >= mTracks.size())
        return false;
    // Reads and clears in one step, so a request is reported once: true, then false until
    // RenderRange sets it again.
    return std::exchange(mTracks[size_t(track)].notesOff, false);
}

// Takes no lock, since the events are the clock's own copies; true only means that the track
// exists in them, even with no events.
bool PlayerClockSong::TryLockTrackEvents(int32 track) {
    return track >= 0 && size_t(track) < mEvents.size();
}

int32 PlayerClockSong::CountTrackEvents(int32 track) {
    return track >= 0 && size_t(track) < mEvents.size() ? int32(mEvents[size_t(track)].size()) : 0;
}

// Points into the copy, so changes do not reach the song, and the next RenderRange invalidates it.
MidiClockEvent* PlayerClockSong::TrackEventAt(int32 track, int32 index) {
    if (track < 0 || size_t(track) >= mEvents.size() || index < 0 ||
        size_t(index) >= mEvents[size_t(track)].size())
        return nullptr;
    return &mEvents[size_t(track)][size_t(index)];
}

// The base is constructed before mClockSong, so its constructor may keep the pointer but must not
// call through it.
SongClockPlayback::SongClockPlayback(SongPlayer& player, MidiClock* clock, MidiClockHandler messageHandler,
                                     void* messageContext)
    : MidiClockPlayback(clock, &mClockSong, messageHandler, messageContext), mPlayer(player),
      mClockSong(player) {}

void SongClockPlayback::StopOnClock() {
    // Cleared first, so that the clock already counts as stopped while the player's Stop runs.
    running = false;
    mPlayer.Stop();
}

void SongClockPlayback::ReportLoop(int32 oldStartTick) {
    mPlayer.ReportLoopOnClock(oldStartTick);
}

void SongClockPlayback::PositionMoved() {
    mPlayer.position = position;
}
