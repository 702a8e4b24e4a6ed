// Notes and note sets played straight into an instrument's queue, without a song player: auditioned
// notes, phrases and chords, held notes of a live keyboard, and the silencing of one instrument. The
// times are engine samples ("now" is the output sample counter), so the events sound in the first block
// at or after them.
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/RenderRest.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>

namespace {

// The status bytes leave their low four bits clear because the channel is passed beside them and
// joined to the status later.
constexpr uint8 kNoteOn = 0x90;
constexpr uint8 kNoteOff = 0x80;
constexpr uint8 kControl = 0xB0;
constexpr uint8 kPitchBend = 0xE0;
constexpr uint8 kChannelPressure = 0xD0;
constexpr uint8 kAllSoundOff = 120;
constexpr uint8 kAllNotesOff = 123;
// Counted in samples, so the length in time follows the output rate: 2000 samples last about 42 ms
// at 48000 Hz and about 21 ms at 96000 Hz.
constexpr int64 kKeySwitchLength = 2000;
constexpr int64 kMidiNoteOnDelay = 2;

// The events of one preview operation for one instrument. A VST instrument's live list is taken once
// for all of them (nothing is sent when another thread holds it).
class PreviewSender {
public:
    // The channel is 1..16.
    PreviewSender(uint32 instrumentKind, VSTiInstance* instance, int32 oneBasedChannel, uint32 port)
        : kind(instrumentKind), vsti(instance), channel(uint8((oneBasedChannel - 1) & 0x0F)), outputId(port) {
        // For a VST instrument, usable also means that this object holds the lock of the live
        // list. A null instance, a busy list, a synth or MIDI engine that does not exist, or any
        // other instrument kind leaves usable false, and Send then does nothing.
        if (kind == Instrument::kVSTi)
            usable = vsti != nullptr && vsti->timedEvents.TryLock();
        else if (kind == Instrument::kSoundFont)
            usable = (synth = SF2Synth::Existing()) != nullptr;
        else if (kind == Instrument::kMidi)
            usable = (midi = ExistingMidiEngine()) != nullptr;
    }
    PreviewSender(const Instrument& instrument, int32 oneBasedChannel, uint32 port)
        : PreviewSender(instrument.kind, instrument.GetVSTi(), oneBasedChannel, port) {}
    // Unlocks just when the constructor's TryLock succeeded. While a sender lives, RenderVSTiBlock
    // cannot take the live list and leaves its timed events for a later block, so senders should
    // be short-lived.
    ~PreviewSender() {
        if (usable && kind == Instrument::kVSTi)
            vsti->timedEvents.Unlock();
    }
    // A copy would unlock the live list a second time when it is destroyed. TrackSender can still
    // return a sender by value because the object is built directly in the caller's variable.
    PreviewSender(const PreviewSender&) = delete;
    PreviewSender& operator=(const PreviewSender&) = delete;

    bool IsUsable() const { return usable; }
    bool IsVst() const { return kind == Instrument::kVSTi; }
    bool IsSoundFont() const { return kind == Instrument::kSoundFont; }
    bool IsMidi() const { return kind == Instrument::kMidi; }
    // The base time of a VST instrument's live list.
    int64 LiveBaseTime() const { return vsti != nullptr ? vsti->timedEvents.baseTime : 0; }

    // Routes one message to the target chosen at construction. The time is an engine sample; the
    // synth's queue takes it unsigned, so a negative time is raised to 0 first instead of wrapping
    // to a huge one that would lie far in the future.
    void Send(int64 time, uint8 status, uint8 data1, uint8 data2) {
        if (!usable)
            return;
        if (kind == Instrument::kVSTi)
            vsti->timedEvents.AddTimedEvent(time, status, data1, data2, channel);
        else if (kind == Instrument::kSoundFont)
            synth->QueueEvent(uint64(std::max<int64>(time, 0)), status, channel, data1, data2);
        else if (kind == Instrument::kMidi)
            midi->Clock()->ScheduleAtSample(time, true, &RTMidiEngine::SendClockEvent, midi, status, channel,
                                            data1, data2, outputId);
    }

    // The key switch and the controller of an articulation word at time.
    void Articulate(int64 time, uint32 word, int32 soundFontKeySwitchVelocity = -1) {
        // The word packs four bytes, from the top: key switch, its velocity, controller,
        // controller value. 0x18640140 gives key 24 at velocity 100 and controller 1 at value 64.
        // A key or controller of 128 or more means that half is absent; all ones means neither is
        // present.
        if (word == 0xFFFFFFFFu)
            return;
        const uint32 keySwitch = word >> 24;
        const uint32 controller = (word >> 8) & 0xFF;
        if (keySwitch < 128) {
            uint8 velocity = uint8((word >> 16) & 0xFF);
            // The override replaces the word's own velocity for SoundFont instruments alone; the
            // default of -1 keeps the word's.
            if (IsSoundFont() && soundFontKeySwitchVelocity >= 0)
                velocity = uint8(soundFontKeySwitchVelocity);
            Send(time, kNoteOn, uint8(keySwitch), velocity);
            Send(time + kKeySwitchLength, kNoteOff, uint8(keySwitch), IsSoundFont() ? 0 : 64);
        }
        if (controller < 128)
            Send(time, kControl, uint8(controller), uint8(word & 0xFF));
    }

    // Both ends are queued at once, so the note stops without a further call. The pitch is cut to
    // 7 bits, which would turn a negative pitch into a real key (-1 becomes 127); callers that
    // walk phrase notes filter those out beforehand.
    void Note(int64 on, int64 off, int32 note, int32 velocity) {
        Send(on, kNoteOn, uint8(note & 0x7F), uint8(velocity));
        Send(off, kNoteOff, uint8(note & 0x7F), 0);
    }

private:
    uint32 kind;
    VSTiInstance* vsti;
    uint8 channel;
    uint32 outputId;
    SF2Synth* synth = nullptr;
    RTMidiEngine* midi = nullptr;
    // Starts false, so an instrument kind that matches no branch of the constructor stays silent.
    bool usable = false;
};

} // namespace

// The factor 15/64 is 60 seconds over 256 ticks, so a beat is 256 ticks here: at tempo 120 and
// 48000 Hz, 256 ticks give 256 * 15 * 48000 / (64 * 120) = 24000 samples, half a second. The
// fraction of a sample is cut off.
int64 RTAudioEngine::TicksToSamples(int32 ticks, double tempo, int32 rate) {
    // Written as a negated comparison so that a NaN tempo falls back to 120 as well as zero and
    // negative ones, which keeps the division below valid.
    if (!(tempo > 0.0))
        tempo = 120.0;
    return int64(double(ticks) * 15.0 * double(rate) / (64.0 * tempo));
}

// Zero and negative values become 64, not silence, since a note-on with velocity 0 would count as
// a note-off. 200 becomes 127, and 1 to 127 pass unchanged.
int32 RTAudioEngine::PreviewVelocity(int32 velocity) {
    if (velocity > 127)
        return 127;
    return velocity <= 0 ? 64 : velocity;
}

namespace {

// A single note: the articulation at its start, then the note; a VST note that starts before the block
// counts from the live list's base instead of now.
void PlayNote(PreviewSender& sender, int64 now, int32 rate, float tempo, int32 startTicks, int32 lengthTicks,
              int32 note, int32 velocity, uint32 articulation) {
    // The base is the moment stored by PrepareInstrumentPreview or PrepareSongPreview. With a base
    // of 96000 and now at 97000, a start of -1 puts the note at 96000, and the render pass plays
    // such a past event at the start of its block. The base is read while the sender holds the
    // list's lock.
    const int64 from = sender.IsVst() && startTicks < 0 ? sender.LiveBaseTime() : now;
    const int64 on = from + RTAudioEngine::TicksToSamples(std::max(startTicks, 0), tempo, rate);
    // The length is added to the converted start, so the note keeps its length wherever it begins.
    const int64 off = on + RTAudioEngine::TicksToSamples(lengthTicks, tempo, rate);
    sender.Articulate(on, articulation);
    sender.Note(on, off, note, RTAudioEngine::PreviewVelocity(velocity));
}

// The phrase's articulation now, then every sounding processed note from now (less the lead-in) with
// its own articulations.
void PlayPhrase(PreviewSender& sender, int64 now, int32 rate, const Phrase& phrase, float tempo) {
    if (phrase.muted != 0)
        return;
    // Subtracted from both ends of each note: with a lead-in of 64 ticks, a note at tick 64 sounds
    // right now.
    const int32 leadIn = phrase.LeadInOffset();
    sender.Articulate(now, phrase.articulation);
    const PhraseDefinition& notes = phrase.processed;
    for (int32 i = 0; i < notes.CountNotes(); ++i) {
        const PhraseNote& note = notes.NoteAt(i);
        // Skipped before any message is built, because the 7-bit mask in Note would make an
        // audible key of a negative pitch.
        if (note.pitch < 0 || note.IsDeleted())
            continue;
        // Each time is converted from the phrase's own origin rather than added to the note
        // before, so rounding does not build up along the phrase. One tempo serves the whole
        // phrase.
        const int64 start = now + RTAudioEngine::TicksToSamples(note.startbeat - leadIn, tempo, rate);
        const int64 end = now + RTAudioEngine::TicksToSamples(note.End() - leadIn, tempo, rate);
        // The articulations go out at the note's start and ahead of its note-on, so that the
        // instrument has switched when the note arrives.
        if (note.articulation1 != PhraseNote::kNoArticulation)
            sender.Articulate(start, note.articulation1);
        if (note.articulation2 != PhraseNote::kNoArticulation)
            sender.Articulate(start, note.articulation2);
        // The stored velocity is a fraction scaled to 127 and truncated, so 0.5 gives 63. It does
        // not pass through PreviewVelocity.
        sender.Note(start, end, note.pitch, int32(note.velocity * 127.0f) & 0xFF);
    }
}

} // namespace

// Plays even while a song player runs, unlike the phrase and note set previews. The channel is
// 1..16, and a negative startTicks selects the live list's base for VST instruments.
void RTAudioEngine::PreviewInstrumentNote(float tempo, const Instrument* instrument, int32 channel,
                                          int32 startTicks, int32 lengthTicks, int32 note, int32 velocity,
                                          uint32 articulation) {
    if (instrument == nullptr)
        return;
    PreviewSender sender(*instrument, channel, uint32(instrument->OutputPort()));
    if (sender.IsUsable())
        PlayNote(sender, int64(OutputSampleCounter()), SampleRate(), tempo, startTicks, lengthTicks, note,
                 velocity, articulation);
}

// Queues just the start of a note that is held for as long as the key is; nothing here ends it, so
// the caller must send the release itself, for example through InstrumentAllNotesOff.
void RTAudioEngine::InstrumentNoteOn(const Instrument* instrument, int32 channel, int32 note, uint8 velocity,
                                     uint32 articulation) {
    if (instrument == nullptr)
        return;
    PreviewSender sender(*instrument, channel, uint32(instrument->OutputPort()));
    if (!sender.IsUsable())
        return;
    const int64 now = int64(OutputSampleCounter());
    // 100 is the key switch velocity for SoundFont instruments; the others use the one in the
    // word.
    sender.Articulate(now, articulation, 100);
    // On MIDI outputs the note is timed 2 samples after the key switch and controller, which are
    // scheduled at now, so it does not share their time on the clock.
    sender.Send(sender.IsMidi() ? now + kMidiNoteOnDelay : now, kNoteOn, uint8(note & 0x7F),
                uint8(PreviewVelocity(velocity)));
}

void RTAudioEngine::PreviewPhraseOn(const Instrument* instrument, int32 channel, int32 outputId,
                                    const Phrase* phrase, float tempo) {
    // Refused while any player runs, before the sender is built, so no live list is locked for
    // nothing.
    if (instrument == nullptr || phrase == nullptr || IsAnyPlayerRunning())
        return;
    PreviewSender sender(*instrument, channel, uint32(outputId));
    if (sender.IsUsable())
        PlayPhrase(sender, int64(OutputSampleCounter()), SampleRate(), *phrase, tempo);
}

// Plays a bare note set: tick 0 falls on now, with no lead-in taken off and no articulations sent.
// Velocities come from each note's level rather than its velocity field.
void RTAudioEngine::PreviewNotes(const Instrument* instrument, int32 channel, int32 outputId,
                                 const PhraseDefinition* notes, float tempo) {
    if (instrument == nullptr || notes == nullptr || IsAnyPlayerRunning())
        return;
    PreviewSender sender(*instrument, channel, uint32(outputId));
    if (!sender.IsUsable())
        return;
    const int32 rate = SampleRate();
    const int64 now = int64(OutputSampleCounter());
    for (int32 i = 0; i < notes->CountNotes(); ++i) {
        const PhraseNote& note = notes->NoteAt(i);
        if (note.pitch < 0 || note.IsDeleted())
            continue;
        sender.Note(now + TicksToSamples(note.startbeat, tempo, rate),
                    now + TicksToSamples(note.End(), tempo, rate), note.pitch,
                    NoteLevelToVelocity(note.level));
    }
}

// Sets the time origin for the previews that follow, so it has to run before a note that counts
// from the live list's base. If another thread holds the list, the old base stays.
void RTAudioEngine::PrepareInstrumentPreview(const Instrument* instrument, int32 channel) {
    if (instrument == nullptr)
        return;
    const int64 now = int64(OutputSampleCounter());
    if (VSTiInstance* vsti = instrument->GetVSTi(); vsti != nullptr) {
        if (vsti->timedEvents.TryLock()) {
            vsti->timedEvents.baseTime = now;
            vsti->timedEvents.Unlock();
        }
    } else if (instrument->kind == Instrument::kMidi) {
        // A negative program means none is chosen, and the device keeps the one it has.
        if (RTMidiEngine* midi = ExistingMidiEngine(); midi != nullptr && instrument->program >= 0)
            midi->SendProgramChange(uint8((channel - 1) & 0x0F), uint8(instrument->program & 0x7F),
                                    uint8(instrument->bank_msb), uint8(instrument->bank_lsb),
                                    uint32(instrument->OutputPort()));
    }
    // Done whatever the instrument's kind, since the synth is one object shared by all SoundFont
    // instruments.
    if (SF2Synth* synth = SF2Synth::Existing())
        synth->SetQueueTimeBase(uint64(now));
}

namespace {

// Queued, then the render thread woken: woken first, it could render the block without the event and rest.
// Never dropped: with the queue full (a render thread stalled behind a flood) the event waits for the
// timed list instead, since this is never the render thread.
void SendLive(VSTiInstance* instance, uint8 status, int32 channel, int32 data1, int32 data2) {
    if (instance == nullptr)
        return;
    LiveEvent event;
    event.status = status;
    // The channel here is already 0..15, while PreviewSender takes 1..16 and subtracts one. Values
    // are masked and not clamped: a velocity of 128 would become 0.
    event.number = uint8(data1 & 0x7F);
    event.value = uint8(data2 & 0x7F);
    event.channel = uint8(channel & 0x0F);
    // A time of 0 marks the fallback event as immediate: RenderVSTiBlock gives it offset 0 and the
    // realtime flag, just as it does for events from the live queue.
    if (!instance->liveEvents.Push(event)) {
        CxAutoLock hold(instance->timedEvents.Lock());
        if (hold.IsLocked())
            instance->timedEvents.AddTimedEvent(0, event.status, event.number, event.value, event.channel);
    }
    RenderRest::Wake();
}

} // namespace

// The velocity goes out as given, without PreviewVelocity's replacement of 0, and the render pass
// counts a note-on with velocity 0 as a release.
void RTAudioEngine::VstNoteOn(VSTiInstance* instance, int32 channel, int32 note, uint8 velocity) {
    SendLive(instance, kNoteOn, channel, note, velocity);
}

void RTAudioEngine::VstNoteOff(VSTiInstance* instance, int32 channel, int32 note, uint8 velocity) {
    SendLive(instance, kNoteOff, channel, note, velocity);
}

void RTAudioEngine::VstControlChange(VSTiInstance* instance, int32 channel, int32 controller, int32 value) {
    SendLive(instance, kControl, channel, controller, value);
}

// Splits the 14-bit value into its low and high 7 bits, low first as MIDI orders them: the centre,
// 8192, gives 0 and 64.
void RTAudioEngine::VstPitchBend(VSTiInstance* instance, int32 channel, int32 value14) {
    SendLive(instance, kPitchBend, channel, value14 & 127, (value14 >> 7) & 127);
}

// This message has a single data byte, so the second one is sent as 0.
void RTAudioEngine::VstChannelPressure(VSTiInstance* instance, int32 channel, int32 pressure) {
    SendLive(instance, kChannelPressure, channel, pressure & 127, 0);
}

void RTAudioEngine::InstrumentAllNotesOff(const Instrument* instrument, int32 channel) {
    if (instrument == nullptr)
        return;
    const uint64 now = OutputSampleCounter();
    const uint8 zeroBased = uint8((channel - 1) & 0x0F);
    switch (instrument->kind) {
    case Instrument::kVSTi:
        if (VSTiInstance* vsti = instrument->GetVSTi(); vsti != nullptr && vsti->timedEvents.TryLock()) {
            // The release is added at now before the list is cut after now, so the cut must keep
            // events timed exactly at now. If the list is busy, neither happens and the queued
            // notes remain.
            vsti->timedEvents.AddTimedEvent(int64(now), kControl, kAllNotesOff, 0, zeroBased);
            vsti->timedEvents.TruncateAfter(int64(now));
            vsti->timedEvents.Unlock();
        }
        break;
    case Instrument::kSoundFont:
        // All sound off: a preview that must stop at once releases its voices too.
        if (SF2Synth* synth = SF2Synth::Existing()) {
            synth->QueueEvent(now, kControl, zeroBased, kAllSoundOff, 0);
            synth->CancelQueuedAfter(now);
        }
        break;
    case Instrument::kMidi:
        if (RTMidiEngine* midi = ExistingMidiEngine())
            midi->Clock()->ScheduleNotesOff(0, false, &RTMidiEngine::SendClockEvent, midi, kControl,
                                            zeroBased, kAllNotesOff, 0, uint32(instrument->OutputPort()));
        break;
    default:
        break;
    }
}

namespace {

// A track's instrument, channel and output as a preview sends to them.
PreviewSender TrackSender(Track& track) {
    return PreviewSender(uint32(track.GetInstrumentKind()), track.GetInstrument().GetVSTi(),
                         track.GetMidiChannel(), uint32(track.midiPort));
}

// A track outside a song has no tempo map, so it previews at 120.
float TrackTempoAt(const Track& track, int32 tick) {
    const Song* song = track.GetSong();
    return song != nullptr ? song->TempoAtTick(tick) : 120.0f;
}

} // namespace

// Sounds now, at the tempo of the song's start; PreviewTrackNoteAt takes the tempo at the note's
// own tick.
void RTAudioEngine::PreviewTrackNote(Track* track, int32 lengthTicks, int32 note, int32 velocity,
                                     uint32 articulation) {
    if (track == nullptr)
        return;
    PreviewSender sender = TrackSender(*track);
    if (sender.IsUsable())
        PlayNote(sender, int64(OutputSampleCounter()), SampleRate(), TrackTempoAt(*track, 0), 0, lengthTicks,
                 note, velocity, articulation);
}

void RTAudioEngine::PreviewTrackNoteAt(Track* track, int32 startTicks, int32 lengthTicks, int32 note,
                                       int32 velocity, uint32 articulation) {
    if (track == nullptr)
        return;
    PreviewSender sender = TrackSender(*track);
    // The tempo at startTicks converts both the wait and the length, so tempo changes before that
    // tick do not alter the wait. Raising the start to 0 also keeps PlayNote from using the live
    // list's base.
    if (sender.IsUsable())
        PlayNote(sender, int64(OutputSampleCounter()), SampleRate(), TrackTempoAt(*track, startTicks),
                 std::max(startTicks, 0), lengthTicks, note, velocity, articulation);
}

void RTAudioEngine::PreviewPhrase(Track* track, Phrase* phrase) {
    if (track == nullptr || phrase == nullptr || IsAnyPlayerRunning())
        return;
    PreviewSender sender = TrackSender(*track);
    if (sender.IsUsable())
        PlayPhrase(sender, int64(OutputSampleCounter()), SampleRate(), *phrase,
                   TrackTempoAt(*track, phrase->start));
}

void RTAudioEngine::PrepareSongPreview(Song* song) {
    if (song == nullptr)
        return;
    const int64 now = int64(OutputSampleCounter());
    RTMidiEngine* midi = ExistingMidiEngine();
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* track = song->TrackAt(i);
        const Instrument& instrument = track->GetInstrument();
        // Each list is locked just long enough to move its base. A program change goes to MIDI
        // tracks with a program chosen, on the track's own channel and port.
        if (VSTiInstance* vsti = instrument.GetVSTi(); vsti != nullptr && vsti->timedEvents.TryLock()) {
            vsti->timedEvents.SetBaseTime(now);
            vsti->timedEvents.Unlock();
        } else if (track->GetInstrumentKind() == int32(Instrument::kMidi) && midi != nullptr &&
                   instrument.program >= 0) {
            midi->SendProgramChange(uint8((track->GetMidiChannel() - 1) & 0x0F),
                                    uint8(instrument.program & 0x7F), uint8(instrument.bank_msb),
                                    uint8(instrument.bank_lsb), uint32(track->midiPort));
        }
    }
    // Once after the loop, because all tracks share the one synth.
    if (SF2Synth* synth = SF2Synth::Existing())
        synth->SetQueueTimeBase(uint64(now));
}
