#include "BaseClasses/Audio/SongClockPlayback.h"

#include "BaseClasses/Audio/PlayerSong.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/MIDIEventList.h"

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
    PlayerSong* source = Source();
    source->RenderRange(fromTick, toTick);
    const int32 tracks = source->CountTracks();
    mEvents.resize(size_t(tracks));
    for (int32 track = 0; track < tracks; ++track) {
        std::vector<MidiClockEvent>& copy = mEvents[size_t(track)];
        copy.clear();
        // The clock's timer thread may wait here: it is not the render thread.
        MIDIEventList* list = source->LockTrackEvents(track, true);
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
        source->UnlockTrackEvents(track, list);
    }
}

int32 PlayerClockSong::CountTracks() {
    return Source()->CountTracks();
}

bool PlayerClockSong::IsTrackMuted(int32 track) {
    PlayerTrack info;
    return !Source()->GetTrack(track, info) || info.muted;
}

MidiClockSong::InstrumentKind PlayerClockSong::TrackInstrumentKind(int32 track) {
    PlayerTrack info;
    if (!Source()->GetTrack(track, info))
        return InstrumentKind::kNone;
    switch (info.kind) {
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
    PlayerTrack info;
    return Source()->GetTrack(track, info) ? info.channel : uint8(1);
}

uint32 PlayerClockSong::TrackOutputPort(int32 track) {
    PlayerTrack info;
    return Source()->GetTrack(track, info) ? info.outputId : 0;
}

void PlayerClockSong::ResetTrackPlayback(int32 track) {
    Source()->ResetTrackPlayback(track);
}

bool PlayerClockSong::TakeTrackNotesOff(int32 track) {
    return Source()->TakeTrackNotesOff(track);
}

bool PlayerClockSong::TryLockTrackEvents(int32 track) {
    return track >= 0 && size_t(track) < mEvents.size();
}

int32 PlayerClockSong::CountTrackEvents(int32 track) {
    return track >= 0 && size_t(track) < mEvents.size() ? int32(mEvents[size_t(track)].size()) : 0;
}

MidiClockEvent* PlayerClockSong::TrackEventAt(int32 track, int32 index) {
    if (track < 0 || size_t(track) >= mEvents.size() || index < 0 ||
        size_t(index) >= mEvents[size_t(track)].size())
        return nullptr;
    return &mEvents[size_t(track)][size_t(index)];
}

SongClockPlayback::SongClockPlayback(SongPlayer& player, MidiClock* clock, MidiClockHandler messageHandler,
                                     void* messageContext)
    : MidiClockPlayback(clock, &mClockSong, messageHandler, messageContext), mPlayer(player),
      mClockSong(player) {}

void SongClockPlayback::StopOnClock() {
    running = false;
    mPlayer.Stop();
}

void SongClockPlayback::ReportLoop(int32 oldStartTick) {
    mPlayer.ReportLoopOnClock(oldStartTick);
}

void SongClockPlayback::PositionMoved() {
    mPlayer.position = position;
}
