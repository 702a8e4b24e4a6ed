// Silencing outside a song player's own stop: one track at once, every track of a song at the engine's
// position, and the panic that also cuts every sound.
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"

#include <vector>

namespace {

constexpr uint8 kControl = 0xB0;
// By MIDI's rule, all notes off releases the keys and lets their tails ring, while all sound off
// cuts the tails too.
constexpr uint8 kAllSoundOff = 120;
constexpr uint8 kAllNotesOff = 123;
constexpr int32 kMidiChannels = 16;

// Turns the track's 1..16 into the 0..15 of a status byte; the mask keeps an odd value in range,
// so 0 becomes 15.
uint8 ChannelOf(const Track& track) {
    return uint8((track.GetMidiChannel() - 1) & 0x0F);
}

// The distinct output ids of the song's MIDI tracks.
std::vector<int32> OutputIds(const Song& song) {
    std::vector<int32> ids;
    song.CollectOutputIds(ids);
    return ids;
}

// Every message queued on the clock for later than its present is dropped.
void CancelLater(MidiClock& clock, uint64 now) {
    // A host-driven clock is cut by engine sample, which is why the caller passes the output
    // sample counter. Otherwise the clock's own present is the limit and now goes unused.
    if (clock.IsHostDriven())
        clock.CancelAfter(int64(now));
    else
        clock.CancelAfterTime(clock.Now());
}

} // namespace

// Releases what sounds at this moment but cancels nothing, so events already queued for the track
// still play; SongAllNotesOff also drops those.
void RTAudioEngine::TrackAllNotesOff(Track* track) {
    if (track == nullptr)
        return;
    const Instrument& instrument = track->GetInstrument();
    const uint8 channel = ChannelOf(*track);
    switch (uint32(track->GetInstrumentKind())) {
    case Instrument::kMidi:
        if (RTMidiEngine* midi = ExistingMidiEngine())
            midi->ControlChange(channel, kAllNotesOff, 0, uint32(track->midiPort));
        break;
    case Instrument::kVSTi:
        if (VSTiInstance* vsti = instrument.GetVSTi(); vsti != nullptr && vsti->timedEvents.TryLock()) {
            // Time 0 makes the render pass deliver the release at offset 0 of a block, with the
            // realtime flag.
            vsti->timedEvents.AddTimedEvent(0, kControl, kAllNotesOff, 0, channel);
            vsti->timedEvents.Unlock();
        }
        break;
    case Instrument::kSoundFont:
        // Sent to the synth directly for this instrument's sound font, without going through the
        // timed queue.
        if (SF2Synth* synth = SF2Synth::Existing())
            synth->ControlChange(instrument.sfont_id, channel, kAllNotesOff, 0);
        break;
    default:
        break;
    }
}

void RTAudioEngine::SongAllNotesOff(Song* song) {
    if (song == nullptr)
        return;
    // The tracks are walked under the composition's lock: an edit or an undo may remove one meanwhile.
    const CxAutoLock held(song->GetLock());
    if (!held.IsLocked())
        return;
    // Read once, so every track is released and cut at the same sample however long the walk
    // takes.
    const uint64 now = OutputSampleCounter();
    SF2Synth* synth = SF2Synth::Existing();
    RTMidiEngine* midi = ExistingMidiEngine();
    std::vector<int32> outputs;
    bool outputsCollected = false;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* track = song->TrackAt(i);
        const uint32 kind = uint32(track->GetInstrumentKind());
        const uint8 channel = ChannelOf(*track);
        if (kind == Instrument::kVSTi) {
            VSTiInstance* vsti = track->GetInstrument().GetVSTi();
            if (vsti != nullptr && vsti->timedEvents.TryLock()) {
                // Added first and then cut after the same sample: the release has to survive the
                // cut, while notes queued for later go.
                vsti->timedEvents.AddTimedEvent(int64(now), kControl, kAllNotesOff, 0, channel);
                vsti->timedEvents.TruncateAfter(int64(now));
                vsti->timedEvents.Unlock();
            }
        } else if (kind == Instrument::kSoundFont) {
            if (synth != nullptr) {
                synth->SetQueueTimeBase(now);
                synth->QueueEvent(now, kControl, channel, kAllNotesOff, 0);
                synth->CancelQueuedAfter(now);
            }
        } else if (kind == Instrument::kMidi && midi != nullptr) {
            // A MIDI track is silenced on every output the song plays to, whichever one it uses.
            if (!outputsCollected) {
                // Gathered at the first MIDI track and reused for the rest; a song without MIDI
                // tracks skips the work. Three MIDI tracks on a song with two outputs make six
                // messages.
                outputs = OutputIds(*song);
                outputsCollected = true;
            }
            for (int32 output : outputs)
                midi->Clock()->ScheduleNotesOff(0, false, &RTMidiEngine::SendClockEvent, midi, kControl,
                                                channel, kAllNotesOff, 0, uint32(output));
        }
    }
}

// The panic goes by what exists rather than by track kind: each track that has a VST instance,
// then every channel of the synth, then every channel of every MIDI output.
void RTAudioEngine::SongAllSoundOff(Song* song) {
    if (song == nullptr)
        return;
    const uint64 now = OutputSampleCounter();
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* track = song->TrackAt(i);
        VSTiInstance* vsti = track->GetInstrument().GetVSTi();
        // A busy list is passed over so that one instrument cannot hold up the silencing of the
        // others.
        if (vsti == nullptr || !vsti->timedEvents.TryLock())
            continue;
        const uint8 channel = ChannelOf(*track);
        // Both messages are needed: RenderVSTiBlock answers all notes off with a note-off for each
        // key it has counted as held, and all sound off does not touch that count.
        vsti->timedEvents.AddTimedEvent(int64(now), kControl, kAllNotesOff, 0, channel);
        vsti->timedEvents.AddTimedEvent(int64(now), kControl, kAllSoundOff, 0, channel);
        vsti->timedEvents.TruncateAfter(int64(now));
        vsti->timedEvents.Unlock();
    }
    if (SF2Synth* synth = SF2Synth::Existing()) {
        synth->SetQueueTimeBase(now);
        // All 16 channels are released, since a preview or a live keyboard may have used one that
        // no track of the song has.
        for (int32 channel = 0; channel < kMidiChannels; ++channel)
            synth->AllNotesOff(channel);
        synth->CancelQueuedAfter(now);
    }
    RTMidiEngine* midi = ExistingMidiEngine();
    if (midi == nullptr)
        return;
    MidiClock& clock = *midi->Clock();
    const std::vector<int32> outputs = OutputIds(*song);
    // Later messages are dropped before the silencing ones are scheduled, so that no queued
    // note-on can start a sound after them.
    CancelLater(clock, now);
    // Whatever the tracks' channels: every channel of every output.
    for (int32 output : outputs) {
        // Two messages for each of 16 channels: a song with two outputs schedules 64.
        for (int32 channel = 0; channel < kMidiChannels; ++channel) {
            clock.ScheduleAtSample(0, false, &RTMidiEngine::SendClockEvent, midi, kControl, uint8(channel),
                                   kAllNotesOff, 0, uint32(output));
            clock.ScheduleAtSample(0, false, &RTMidiEngine::SendClockEvent, midi, kControl, uint8(channel),
                                   kAllSoundOff, 0, uint32(output));
        }
    }
    CancelLater(clock, now);
}
