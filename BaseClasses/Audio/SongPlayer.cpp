#include "BaseClasses/Audio/SongPlayer.h"

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/RenderRest.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongClockPlayback.h"
#include "BaseClasses/Audio/SongPlayerSource.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Core/VstAbi.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <thread>

namespace {

constexpr uint8 kNoteOnStatus = 0x90;
constexpr uint8 kNoteOffStatus = 0x80;
constexpr uint8 kControlStatus = 0xB0;
constexpr uint8 kAllNotesOff = 123;
// The MIDI clock's time line: microseconds.
constexpr int32 kClockRate = 1000000;
// Bridged windows stay this far from the end of the tick range.
constexpr int32 kMaxBridgeTick = INT32_MAX / 2;
// A window rendered late is rendered from the first window owed; what is owed beyond this much is caught
// up over the blocks that follow, this much a block, so that no block renders an unbounded range.
constexpr int32 kMaxLateTicks = 8 * SongPlayer::kWindowTicks;

uint8 ChannelOf(const PlayerTrack& track) {
    return uint8((track.channel - 1) & 0x0F);
}

// One block's hold of the source's tracks (PlayerSong::TryHoldTracks); a player without a source holds
// nothing and needs nothing. An offline pass (an export) may wait, and holds the song instead, under
// which tracks are removed and deleted: held while it waits for the song lock, the list would keep an
// edit that holds the song from finishing.
class TrackHold {
public:
    TrackHold(PlayerSong* source, bool offline)
        : mSource(source), mOffline(offline),
          mTaken(source != nullptr && (offline ? source->HoldSong() : source->TryHoldTracks())),
          mHeld(mTaken || source == nullptr) {}
    ~TrackHold() {
        if (mTaken && mOffline)
            mSource->ReleaseSong();
        else if (mTaken)
            mSource->ReleaseTracks();
    }
    TrackHold(const TrackHold&) = delete;
    TrackHold& operator=(const TrackHold&) = delete;
    bool Held() const { return mHeld; }

private:
    PlayerSong* mSource;
    bool mOffline;
    bool mTaken;
    bool mHeld;
};

// The song held around reads of its tracks off the render thread (PlayerSong::HoldSong): the MIDI
// clock's timer thread and the interface wait for it.
class SongHold {
public:
    explicit SongHold(PlayerSong* source) : mSource(source), mHeld(source != nullptr && source->HoldSong()) {}
    ~SongHold() {
        if (mHeld)
            mSource->ReleaseSong();
    }
    SongHold(const SongHold&) = delete;
    SongHold& operator=(const SongHold&) = delete;
    bool Held() const { return mHeld; }

private:
    PlayerSong* mSource;
    bool mHeld;
};

// The note-offs of a block skipped from the sample on are owed to the next block that plays.
void OweNotesOffFrom(int64& owed, int64 sample) {
    owed = owed < 0 ? sample : std::min(owed, sample);
}

uint8 NormalisedKind(MIDIEvent& event) {
    if (event.kind == 0)
        event.kind = kNoteOnStatus;
    else if (event.kind == 1)
        event.kind = kNoteOffStatus;
    return event.kind;
}

} // namespace

std::atomic<bool> SongPlayer::sendMidiStop{false};

SongPlayer::SongPlayer() {
    ForgetLateNotesOffForPorts();
}

SongPlayer::SongPlayer(PlayerSong* playerSong, bool isTemporary, bool report)
    : temporary(isTemporary), ownsSong(true), reportCallbacks(report), source(playerSong) {
    ForgetLateNotesOffForPorts();
}

SongPlayer::SongPlayer(Song* song, bool owns, bool isTemporary, bool report)
    : temporary(isTemporary), ownsSong(owns), reportCallbacks(report),
      source(song != nullptr ? new SongPlayerSource(song, owns) : nullptr) {
    ForgetLateNotesOffForPorts();
}

SongPlayer::~SongPlayer() {
    delete retiredSource.exchange(nullptr);
    for (PlayerSong* queued : songQueue)
        delete queued;
    for (Chord* chord : chordQueue)
        delete chord;
}

SongPlayer* SongPlayer::SetCallbacks(PositionCallback positionFunction, StoppedCallback stoppedFunction,
                                     void* argument) {
    positionCallback = positionFunction;
    stoppedCallback = stoppedFunction;
    callbackArgument = argument;
    return this;
}

Song* SongPlayer::GetSong() const {
    return source ? source->GetSong() : nullptr;
}

bool SongPlayer::IsOfflinePass() const {
    const RTAudioEngine* engine = RTAudioEngine::Get();
    return engine != nullptr && engine->IsOffline();
}

void SongPlayer::ReportPosition(int32 tick, float tempo) {
    if (reportCallbacks && positionCallback != nullptr)
        positionCallback(tick, tempo, callbackArgument);
}

void SongPlayer::ResetAllTracks() {
    // The caller's thread is not the render thread: another thread may remove and delete a track
    // meanwhile, which it does with the song held.
    if (const SongHold song(source.get()); song.Held()) {
        for (int32 i = 0; i < source->CountTracks(); ++i)
            source->ResetTrackPlayback(i);
    }
}

void SongPlayer::Cue(int32 start, int32 loopStart, int32 end, bool loopOn) {
    if (!source)
        return;
    ResetAllTracks();
    clockDriven = false;
    const RTAudioEngine* engine = RTAudioEngine::Get();
    source->SetSampleRate(engine != nullptr ? engine->SampleRate() : 48000);
    // The first window is always ready, wherever playback starts.
    source->RenderRange(0, kWindowTicks);
    renderedFrom = renderedTo = 0;
    startTick = start;
    loopStartTick = loopStart;
    endTick = end;
    loop = loopOn;
    endSample = source->TickToSample(end < 0 ? source->LengthTicks() : end);
    fresh = true;
    holdForResync = false;
    relocate = true;
    running = true;
    RenderRest::Wake();
    ReportPosition(start, source->FragmentTempoAt(start));
}

void SongPlayer::Start(int32 start, int32 loopStart, int32 end, bool loopOn) {
    if (!source)
        return;
    const bool bridged = IsBridged();
    const RTAudioEngine* engine = RTAudioEngine::Get();
    RTMidiEngine* midi = bridged ? nullptr : GetMidiEngine();
    clockDriven = true;
    // Bridged, the host's blocks drive the timeline on the engine's samples; otherwise the clock's
    // microseconds are the player's samples.
    if (bridged)
        startTime = engine != nullptr ? int64(engine->OutputSampleCounter()) : 0;
    else if (midi != nullptr)
        startTime = midi->Clock()->Now();
    ResetAllTracks();
    source->SetSampleRate(!bridged ? kClockRate : engine != nullptr ? engine->SampleRate() : 48000);
    source->RenderRange(start, start + 4 * kWindowTicks);
    renderedFrom = renderedTo = 0;
    startTick = start;
    loopStartTick = loopStart;
    endTick = end;
    loop = loopOn;
    endSample = source->TickToSample(end < 0 ? source->LengthTicks() : end);
    fresh = true;
    holdForResync = false;
    relocate = true;
    running = true;
    RenderRest::Wake();
    ReportPosition(start, source->FragmentTempoAt(start));
    if (midi == nullptr)
        return;
    if (!clockPlayback)
        clockPlayback =
            std::make_unique<SongClockPlayback>(*this, midi->Clock(), &RTMidiEngine::SendClockEvent, midi);
    SongClockPlayback& playback = *clockPlayback;
    playback.reAnchorSample = -1;
    playback.fresh = true;
    playback.relocate = true;
    PushRangeToClock();
    playback.StartOnClock();
}

bool SongPlayer::IsBridged() {
    return gVSTBridgeMode.load() != 0;
}

bool SongPlayer::OnClock() const {
    return clockPlayback && clockDriven.load() && !IsBridged();
}

void SongPlayer::PushRangeToClock() {
    if (!clockPlayback)
        return;
    SongClockPlayback& playback = *clockPlayback;
    playback.startTick = startTick;
    playback.loopStartTick = loopStartTick;
    playback.endTick = endTick;
    playback.endSample = endSample;
    playback.loop = loop;
}

void SongPlayer::ReportLoopOnClock(int32) {
    // The loop's own report: made whatever the report flag says.
    lastWrapTick.store(loopStartTick, std::memory_order_relaxed);
    if (positionCallback != nullptr && source) {
        // The part's tempo is read in the fragment tree, with the song held; the callback comes after.
        float tempo = -1.0f;
        if (const SongHold song(source.get()); song.Held())
            tempo = source->FragmentTempoAt(loopStartTick);
        if (tempo >= 0.0f)
            positionCallback(loopStartTick, tempo, callbackArgument);
    }
    wraps.fetch_add(1, std::memory_order_release);
}

void SongPlayer::SilenceMidiTracksNow() {
    RTMidiEngine* midi = ExistingMidiEngine();
    if (midi == nullptr || !source)
        return;
    const bool bridged = IsBridged();
    const int64 now = bridged ? midi->Clock()->Now() : 0;
    // The channels are collected with the song held and silenced after it is let go: the clock's timer
    // thread waits for the song while it holds the clock, so the song is never held while the clock is
    // asked. A fixed room, refilled in rounds: nothing is allocated.
    struct Target {
        uint32 output;
        uint8 channel;
    };
    constexpr int32 kRoom = 64;
    Target targets[kRoom];
    for (int32 next = 0;;) {
        int32 count = 0;
        {
            const SongHold song(source.get());
            if (!song.Held())
                return;
            for (; next < source->CountTracks() && count < kRoom; ++next) {
                PlayerTrack track;
                if (source->GetTrack(next, track) && !track.muted && track.kind == PlayerTrack::kMidiDevice)
                    targets[count++] = {track.outputId, ChannelOf(track)};
            }
        }
        for (int32 i = 0; i < count; ++i) {
            // Bridged, the engine does not track held notes; the clock carries all-notes-off instead.
            if (bridged)
                midi->Clock()->ScheduleAtTime(now, true, &RTMidiEngine::SendClockEvent, midi, kControlStatus,
                                              targets[i].channel, kAllNotesOff, 0, targets[i].output);
            else
                midi->ChannelNotesOff(targets[i].output, targets[i].channel);
        }
        if (count < kRoom)
            return;
    }
}

void SongPlayer::EmptyClock() {
    RTMidiEngine* midi = ExistingMidiEngine();
    if (midi == nullptr)
        return;
    // Bridged, a flush marker just after the all-notes-off drops the rest once they are sent.
    if (IsBridged())
        midi->Clock()->ScheduleAtTime(midi->Clock()->Now() + 1, true, nullptr, nullptr, 0, 0, 0, 0, 0);
    else
        midi->Clock()->Clear();
    if (clockPlayback)
        clockPlayback->running = false;
}

void SongPlayer::Halt() {
    SilenceMidiTracksNow();
    EmptyClock();
    running = false;
    stopPending = true;
    for (std::atomic<bool>& port : portStopPending)
        port = true;
    deClickPending = true;
}

void SongPlayer::Locate(int32 tick) {
    if (clockDriven.load()) {
        if (!running.load())
            return;
        Halt();
        Start(tick, loopStartTick, endTick, loop);
        return;
    }
    startTick = tick;
    fresh = false;
    holdForResync = false;
    relocate = true;
    if (running.load() && source)
        ReportPosition(tick, source->FragmentTempoAt(tick));
}

void SongPlayer::SetRange(int32 start, int32 end) {
    startTick = start;
    if (loop)
        loopStartTick = start;
    endTick = end;
    if (source)
        endSample = source->TickToSample(end < 0 ? source->LengthTicks() : end);
    // The clock's renderer reads its own copy of the range at its next window.
    if (OnClock())
        PushRangeToClock();
}

void SongPlayer::SetLoop(int32 end, bool loopOn) {
    endTick = end;
    loop = loopOn;
    if (source)
        endSample = source->TickToSample(end < 0 ? source->LengthTicks() : end);
    if (OnClock())
        PushRangeToClock();
}

void SongPlayer::ComputeTick() {
    if (!source)
        return;
    // On the clock there are no blocks: the present is the clock's time, on the renderer's timeline.
    if (OnClock()) {
        const SongClockPlayback& playback = *clockPlayback;
        const int64 now = ExistingMidiEngine() != nullptr ? ExistingMidiEngine()->Clock()->Now() : 0;
        currentTick = source->SampleToTick(playback.baseSample + now - playback.startTime);
    } else {
        // The render thread holds the song from its next block until Resync: nothing it plays meanwhile
        // lies past the tick taken here, and no block plays the new map on the old anchoring.
        holdForResync.store(true, std::memory_order_seq_cst);
        // A block that passed its hold check before the hold was set still takes its sample: read after.
        while ((blockCheckSerial.load(std::memory_order_seq_cst) & 1) != 0)
            std::this_thread::yield();
        currentTick = source->SampleToTick(lastBlockSongSample.load(std::memory_order_acquire));
    }
    currentTickValid = true;
}

void SongPlayer::Resync() {
    if (!source)
        return;
    const int64 anchor = source->TickToSample(currentTick);
    endSample = source->TickToSample(endTick < 0 ? source->LengthTicks() : endTick);
    if (OnClock()) {
        SongClockPlayback& playback = *clockPlayback;
        PushRangeToClock();
        playback.reAnchorSample = anchor;
        playback.fresh = true;
        playback.relocate = true;
        fresh = true;
        relocate = true;
    } else if (clockDriven.load()) {
        // Bridged: the host's next block re-anchors as a relocation.
        reAnchorSample = anchor;
        fresh = true;
        relocate = true;
    } else {
        // The render thread's next block takes the sample as it is handed over.
        reAnchorSample.store(anchor);
    }
    holdForResync = false;
}

void SongPlayer::QueueSong(Song* song) {
    if (song != nullptr)
        QueueSource(new SongPlayerSource(song, ownsSong));
}

void SongPlayer::QueueSource(PlayerSong* queued) {
    if (queued == nullptr)
        return;
    // Its tempo map is made ready here, on the user's thread: the render thread switches to it as it is.
    delete retiredSource.exchange(nullptr);
    const RTAudioEngine* engine = RTAudioEngine::Get();
    queued->SetSampleRate(clockDriven.load() ? kClockRate : engine != nullptr ? engine->SampleRate() : 48000);
    for (PlayerSong* old : songQueue)
        delete old;
    songQueue.clear();
    songQueue.push_back(queued);
}

void SongPlayer::QueueChord(Chord* chord) {
    if (chord != nullptr)
        chordQueue.push_back(chord);
}

void SongPlayer::StopAndTell(const std::function<void()>& tellOutputs) {
    // Rendered, the stop's clean-up comes later: the render thread's next block puts a flush marker on the
    // clock that drops every event still queued, later ones too. Queued before the stop is asked for, the
    // messages come before any marker of it. Clock-driven, the stop empties the clock at once: they follow.
    const bool rendered = !clockDriven.load();
    if (rendered && tellOutputs)
        tellOutputs();
    Stop();
    if (!rendered && tellOutputs)
        tellOutputs();
}

void SongPlayer::Stop() {
    if (clockDriven.load()) {
        SilenceMidiTracksNow();
        RTMidiEngine* midi = ExistingMidiEngine();
        if (midi != nullptr && !IsBridged() && chordQueue.empty() && songQueue.empty() &&
            sendMidiStop.load() && source) {
            std::vector<uint32> outputs;
            if (const SongHold song(source.get()); song.Held()) {
                for (int32 i = 0; i < source->CountTracks(); ++i) {
                    PlayerTrack track;
                    if (source->GetTrack(i, track) && track.kind == PlayerTrack::kMidiDevice &&
                        std::find(outputs.begin(), outputs.end(), track.outputId) == outputs.end())
                        outputs.push_back(track.outputId);
                }
            }
            for (uint32 output : outputs)
                midi->SendStop(output);
        }
        EmptyClock();
    }
    if (!chordQueue.empty() && source) {
        Chord* chord = chordQueue.front();
        chordQueue.erase(chordQueue.begin());
        source->SetRootChord(*chord);
        delete chord;
        startTick = 0;
        endTick = -1;
        endSample = source->TickToSample(source->LengthTicks());
        fresh = false;
        relocate = true;
        if (clockDriven.load())
            Start(0, loopStartTick, -1, loop);
        return;
    }
    if (!songQueue.empty()) {
        startTick = 0;
        endTick = -1;
        fresh = false;
        // Every replacement follows a queuing, which empties the slot; should it still be full, the
        // older song goes now rather than leak.
        delete retiredSource.exchange(source.release());
        source.reset(songQueue.front());
        songQueue.clear();
        endSample = source->TickToSample(source->LengthTicks());
        relocate = true;
        if (clockDriven.load())
            Start(0, loopStartTick, -1, loop);
        return;
    }
    // Running goes first: the render thread must not play on while it delivers the stop.
    running = false;
    holdForResync = false;
    stopPending = true;
    for (std::atomic<bool>& port : portStopPending)
        port = true;
    deClickPending = true;
    // The render thread skips a clock-driven player, so nothing else would deliver its disposal.
    if (temporary && clockDriven.load())
        disposeRequested = true;
    if (reportCallbacks && stoppedCallback != nullptr)
        stoppedCallback(callbackArgument);
}

void SongPlayer::AllNotesOffAt(uint64 time) {
    if (!source)
        return;
    const bool offline = IsOfflinePass();
    SF2Synth* synth = SF2Synth::Existing();
    RTMidiEngine* midi = offline ? nullptr : ExistingMidiEngine();
    for (int32 i = 0; i < source->CountTracks(); ++i) {
        PlayerTrack track;
        if (!source->GetTrack(i, track) || track.muted)
            continue;
        TrackNotesOffAt(track, time, synth, midi);
    }
}

bool SongPlayer::TrackNotesOffAt(const PlayerTrack& track, uint64 time, SF2Synth* synth, RTMidiEngine* midi) {
    const uint8 channel = ChannelOf(track);
    switch (track.kind) {
    case PlayerTrack::kVstInstrument:
        if (track.vsti == nullptr || !track.vsti->blockEvents.TryLock())
            return false;
        track.vsti->blockEvents.AddTimedEvent(int64(time), kControlStatus, kAllNotesOff, 0, channel);
        track.vsti->blockEvents.Unlock();
        return true;
    case PlayerTrack::kSoundFont:
        if (synth != nullptr)
            synth->QueueEvent(time, kControlStatus, channel, kAllNotesOff, 0);
        return true;
    case PlayerTrack::kMidiDevice:
        if (midi != nullptr)
            midi->Clock()->ScheduleNotesOff(0, false, &RTMidiEngine::SendClockEvent, midi, kControlStatus,
                                            channel, kAllNotesOff, 0, track.outputId);
        return true;
    default:
        return true;
    }
}

void SongPlayer::WrapLoop(uint64 w) {
    for (int32 i = 0; i < source->CountTracks(); ++i)
        source->ResetTrackPlayback(i);
    AllNotesOffAt(w);
    // Everything is silenced: no note-off is owed to the windows before the wrap.
    lateFromTick = -1;
    lateNotesOffFrom = -1;
    startTick = loopStartTick;
    lastWrapTick.store(startTick, std::memory_order_relaxed);
    startTime = int64(w);
    windowStartTick = -1;
    baseSample = source->TickToSample(startTick);
    windowStartSample = -1;
    ReportPosition(startTick, source->TempoAtTick(startTick));
}

void SongPlayer::WindowStep(int64 x, bool render) {
    const int32 next = windowStartTick + kWindowTicks;
    if (windowStartTick >= 0 && source->TickToSample(next) <= x &&
        x < source->TickToSample(next + kWindowTicks))
        windowStartTick = next;
    else
        windowStartTick = std::max(source->SampleToTick(x), 0) & ~(kWindowTicks - 1);
    windowStartSample = source->TickToSample(windowStartTick);
    windowEndSample = source->TickToSample(windowStartTick + kWindowTicks);
    if (render)
        RenderWindow();
}

void SongPlayer::RenderWindow() {
    int32 to = windowStartTick + kWindowTicks;
    if (endTick >= 0)
        to = std::min(to, endTick);
    int32 from = windowStartTick;
    if (IsOfflinePass()) {
        // An export may wait for the song: nothing is late on its time line.
        source->RenderRange(from, to);
    } else {
        // Rendered from the first window owed, so that the notes in between still come, late.
        bool catchingUp = false;
        if (lateFromTick >= 0 && lateFromTick < from) {
            from = lateFromTick;
            if (to - from > kMaxLateTicks) {
                to = from + kMaxLateTicks;
                catchingUp = true;
            }
        }
        if (!source->TryRenderRange(from, to)) {
            windowPending = true;
            // The lists keep the last range rendered: still this window's when it covers it (a locate
            // or resync within the window), stamped again on the time line as it is now.
            windowReady = renderedFrom < renderedTo && renderedFrom <= windowStartTick && to <= renderedTo;
            if (windowReady)
                StampEventTimes();
            else if (lateFromTick < 0) {
                lateFromTick = windowStartTick;
                lateFromSample = lastBlockSample;
            }
            return;
        }
        if (lateFromTick >= 0)
            lateNotesOffFrom = lateFromSample;
        if (catchingUp) {
            // This block plays what is owed up to the range's end; the next renders on from there.
            lateFromTick = to;
            windowPending = true;
            windowReady = true;
            renderedFrom = from;
            renderedTo = to;
            StampEventTimes();
            return;
        }
        lateFromTick = -1;
    }
    windowPending = false;
    windowReady = true;
    renderedFrom = from;
    renderedTo = to;
    StampEventTimes();
}

bool SongPlayer::DueInBlock(const MIDIEvent& event, int64 b, int64 n, int64 lateFrom, int64& at) const {
    if (event.time >= b && event.time < b + n) {
        at = event.time;
        return true;
    }
    // What fell due while the window was refused plays at the block's start: a note late rather than
    // lost, and no note-off lost to leave its note hanging.
    if (lateFrom < 0 || event.time < lateFrom || event.time >= b)
        return false;
    at = b;
    return true;
}

void SongPlayer::StampEventTimes() {
    const bool wait = IsOfflinePass();
    const int64 offset = startTime - baseSample;
    for (int32 i = 0; i < source->CountTracks(); ++i) {
        MIDIEventList* list = source->LockTrackEvents(i, wait);
        if (list == nullptr)
            continue;
        for (int32 e = 0; e < list->CountEvents(); ++e) {
            MIDIEvent& event = *list->EventPointer(e);
            event.time = source->TickToSample(event.tick) + offset;
        }
        source->UnlockTrackEvents(i, list);
    }
}

void SongPlayer::Dispatch(uint64 b, uint32 n) {
    const bool wait = IsOfflinePass();
    SF2Synth* synth = SF2Synth::Existing();
    RTMidiEngine* midi = wait ? nullptr : ExistingMidiEngine();
    for (int32 i = 0; i < source->CountTracks(); ++i) {
        PlayerTrack track;
        if (!source->GetTrack(i, track))
            continue;
        // A track regenerated at the playhead stops what it holds before the block's new events; a VST
        // instrument whose list is busy is asked again at the next block.
        if (source->TakeTrackNotesOff(i) && !track.muted && !TrackNotesOffAt(track, b, synth, midi))
            if (Song* song = source->GetSong())
                if (Track* owner = song->TrackAt(i))
                    owner->RequestNotesOff();
        if (track.muted)
            continue;
        MIDIEventList* block = nullptr;
        switch (track.kind) {
        case PlayerTrack::kVstInstrument:
            if (track.vsti == nullptr)
                continue;
            block = &track.vsti->blockEvents;
            break;
        case PlayerTrack::kSoundFont:
            if (synth == nullptr)
                continue;
            break;
        case PlayerTrack::kMidiDevice:
            if (midi == nullptr)
                continue;
            break;
        default:
            continue;
        }
        MIDIEventList* list = source->LockTrackEvents(i, wait);
        if (list == nullptr)
            continue;
        if (block != nullptr && !block->TryLock()) {
            source->UnlockTrackEvents(i, list);
            continue;
        }
        const uint8 channel = ChannelOf(track);
        const int32 count = list->CountEvents();
        for (int32 e = 0; e < count; ++e) {
            MIDIEvent& event = *list->EventPointer(e);
            int64 at = 0;
            if (!DueInBlock(event, int64(b), int64(n), lateNotesOffFrom, at))
                continue;
            const uint64 offset = uint64(at) - b;
            switch (track.kind) {
            case PlayerTrack::kVstInstrument:
                block->AddTimedEvent(at, event.kind, event.number, event.value, channel);
                break;
            case PlayerTrack::kSoundFont:
                synth->QueueEvent(uint64(at), NormalisedKind(event), channel, event.number, event.value);
                break;
            default:
                midi->Clock()->ScheduleAtSample(int64(offset), false, &RTMidiEngine::SendClockEvent, midi,
                                                NormalisedKind(event), channel, event.number, event.value,
                                                track.outputId);
                break;
            }
        }
        if (block != nullptr)
            block->Unlock();
        source->UnlockTrackEvents(i, list);
    }
    lateNotesOffFrom = -1;
}

void SongPlayer::RenderBlock(uint64 b, uint32 n, float*, float*, float*) {
    // A block that finds the track list being changed reads no track: it plays nothing, and the note-offs
    // that fall due in it come with the next.
    const TrackHold tracks(source.get(), IsOfflinePass());
    if (!tracks.Held()) {
        if (running.load())
            OweNotesOffFrom(lateNotesOffFrom, int64(b));
        return;
    }
    if (stopPending.load()) {
        AllNotesOffAt(b);
        // Whatever is still queued on the MIDI clock for this player's pass must not play after the stop.
        if (!IsOfflinePass()) {
            if (RTMidiEngine* midi = ExistingMidiEngine())
                midi->Clock()->ScheduleAtSample(0, false, nullptr, nullptr, 0, 0, 0, 0, 0);
        }
        stopPending = false;
        wrapToCount = false;
        if (temporary)
            disposeRequested = true;
        return;
    }
    heldBlock = false;
    if (!running.load() || !source || n == 0)
        return;
    lastBlockSample = int64(b);
    // An export renders each window with the song brought up to date on its own thread.
    if (!IsOfflinePass())
        source->AskForEditedUpdate();
    // A tempo map being changed right now is not read; nor is the song played on between ComputeTick and
    // Resync. The device-driven render never waits for either.
    // From the hold check until the block's sample is taken, ComputeTick waits (a few steps, no lock).
    struct CheckWindow {
        std::atomic<uint32>& serial;
        bool open = true;
        explicit CheckWindow(std::atomic<uint32>& s) : serial(s) {
            serial.fetch_add(1, std::memory_order_seq_cst);
        }
        void Close() {
            if (open)
                serial.fetch_add(1, std::memory_order_seq_cst);
            open = false;
        }
        ~CheckWindow() { Close(); }
    } window(blockCheckSerial);
    const uint32 serial = source->TempoMapSerial();
    const bool relocating = relocate.load();
    if ((serial & 1) != 0 ||
        (holdForResync.load(std::memory_order_seq_cst) && !relocating && reAnchorSample.load() < 0)) {
        window.Close();
        HoldBlock(n);
        return;
    }

    if (relocating) {
        // Taken before the request is read, so that one made meanwhile comes at the next block; a start
        // or a locate replaces a resync asked before it.
        relocate = false;
        reAnchorSample.store(-1);
        // A new start owes no wrap to the pass before it.
        if (fresh)
            wrapToCount = false;
        if (!fresh) {
            for (int32 i = 0; i < source->CountTracks(); ++i)
                source->ResetTrackPlayback(i);
            AllNotesOffAt(b);
        }
        // Nothing of the time line before the start is owed.
        lateFromTick = -1;
        lateNotesOffFrom = -1;
        startTime = int64(b);
        baseSample = source->TickToSample(startTick);
        windowStartSample = -1;
        if (SF2Synth* synth = SF2Synth::Existing())
            synth->SetQueueTimeBase(b);
        windowStartTick = -1;
        anchoredSerial.store(serial, std::memory_order_release);
    } else if (const int64 anchor = reAnchorSample.exchange(-1); anchor >= 0) {
        // A resync: the song goes on from the sample Resync computed on the map as it is now, silencing
        // nothing. Taken in one exchange, a resync is never lost to the one after it.
        wrapToCount = false;
        startTime = int64(b);
        baseSample = anchor;
        position = baseSample;
        currentTickValid = false;
        windowStartSample = -1;
        if (SF2Synth* synth = SF2Synth::Existing())
            synth->SetQueueTimeBase(b);
        windowStartTick = -1;
        anchoredSerial.store(serial, std::memory_order_release);
    } else if (serial != anchoredSerial.load(std::memory_order_relaxed)) {
        ReAnchorOnNewMap(b, serial);
    }

    int64 x = baseSample + int64(b) - startTime;
    lastBlockSongSample.store(x, std::memory_order_release);
    window.Close();
    position = x;
    if (wrapToCount) {
        wrapToCount = false;
        wraps.fetch_add(1, std::memory_order_release);
    }
    if (x >= endSample) {
        if (!loop) {
            Stop();
            return;
        }
        WrapLoop(b);
        x = baseSample;
        position = x;
        wraps.fetch_add(1, std::memory_order_release);
    }
    const int64 xEnd = x + int64(n);

    // A window the song refused is asked for again; until it is had, the lists are dispatched only while
    // they still hold it.
    if (windowStartSample < 0 || x < windowStartSample || x >= windowEndSample)
        WindowStep(x, true);
    else if (windowPending)
        RenderWindow();
    if (windowReady)
        Dispatch(b, n);

    if (xEnd > windowEndSample) {
        if (xEnd >= endSample) {
            if (!loop) {
                Stop();
                return;
            }
            const uint64 w = b + n - uint64(xEnd - windowEndSample);
            WrapLoop(w);
            wrapToCount = true;
            windowStartTick = startTick;
            windowStartSample = baseSample;
            windowEndSample = source->TickToSample(startTick + kWindowTicks);
        } else {
            WindowStep(xEnd, false);
        }
        RenderWindow();
        if (windowReady)
            Dispatch(b, n);
    }
    // A map changed during the block leaves the last tick played as it was: the next block re-anchors
    // from there on the new map.
    if (source->TempoMapSerial() == serial)
        NoteBlockPlayed(baseSample + int64(b) + int64(n) - startTime);
}

void SongPlayer::HoldBlock(uint32 n) {
    // The block is let pass without the song: later blocks play on from where it stood.
    startTime += int64(n);
    heldBlock = true;
}

void SongPlayer::ReAnchorOnNewMap(uint64 b, uint32 serial) {
    // Where the last block ended, between the played tick and the next on the old map, is carried over
    // between the same two ticks on the new one: a map that did not change there keeps the song sample.
    const int64 at = source->TickToSample(playedTick);
    const int64 following = source->TickToSample(playedTick + 1);
    const int64 oldSpan = std::max<int64>(1, playedNextTickSample - playedTickSample);
    const int64 into = std::clamp<int64>(playedEndSample - playedTickSample, 0, oldSpan);
    baseSample = at + into * (following - at) / oldSpan;
    startTime = int64(b);
    endSample = source->TickToSample(endTick < 0 ? source->LengthTicks() : endTick);
    windowStartTick = -1;
    windowStartSample = -1;
    anchoredSerial.store(serial, std::memory_order_release);
}

void SongPlayer::NoteBlockPlayed(int64 songSampleEnd) {
    playedTick = source->SampleToTick(songSampleEnd);
    playedTickSample = source->TickToSample(playedTick);
    playedNextTickSample = source->TickToSample(playedTick + 1);
    playedEndSample = songSampleEnd;
}

void SongPlayer::MixAudioTracks(uint64 b, uint32 n, float* mix) {
    if (deClickPending.load()) {
        const uint32 frames = std::min<uint32>(n, kDeClickFrames);
        for (uint32 k = 0; k < frames; ++k) {
            mix[2 * k] += tailLeft;
            mix[2 * k + 1] += tailRight;
            tailLeft *= kDeClickFactor;
            tailRight *= kDeClickFactor;
        }
        tailLeft = tailRight = 0.0f;
        deClickPending = false;
        return;
    }
    if (!running.load() || !source || n == 0 || heldBlock)
        return;
    const TrackHold tracks(source.get(), IsOfflinePass());
    if (!tracks.Held())
        return;
    const int32 m = int32(n);
    const float lastLeft = mix[2 * (m - 1)];
    const float lastRight = mix[2 * (m - 1) + 1];
    const int64 songSample = source->TickToSample(startTick) + int64(b) - startTime;
    for (int32 i = 0; i < source->CountTracks(); ++i) {
        PlayerTrack track;
        if (source->GetTrack(i, track) && !track.muted && track.kind == PlayerTrack::kAudio)
            source->MixTrackAudio(i, songSample, mix, m);
    }
    // What the audio tracks added to the last frame: the level a stop fades out from.
    tailLeft = mix[2 * (m - 1)] - lastLeft;
    tailRight = mix[2 * (m - 1) + 1] - lastRight;
}

std::atomic<bool> SongPlayer::localTransport{false};

void SongPlayer::AppendHostEvent(int32* eventCount, VstMidiEvent* events, int32 capacity, int32 delta,
                                 uint8 status, uint8 data1, uint8 data2) {
    if (eventCount == nullptr || events == nullptr || *eventCount < 0 || *eventCount >= capacity)
        return;
    VstMidiEvent& event = events[*eventCount];
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiType;
    event.byteSize = int32(sizeof(VstMidiEvent));
    event.deltaFrames = delta;
    event.midiData[0] = char(status);
    event.midiData[1] = char(data1);
    event.midiData[2] = char(data2);
    ++*eventCount;
}

void SongPlayer::DispatchBridge(int64 h0, int32 n, int32* eventCount, VstMidiEvent* events, int32 capacity,
                                int32 port, int32 deltaOffset) {
    SF2Synth* synth = SF2Synth::Existing();
    // A window rendered late (the song was held) owes its note-offs due meanwhile: at this block's start.
    if (lateNotesOffFrom >= 0) {
        for (int64& owed : lateNotesOffFromPort)
            OweNotesOffFrom(owed, lateNotesOffFrom);
        lateNotesOffFrom = -1;
    }
    const int64 lateFrom = lateNotesOffFromPort[port];
    lateNotesOffFromPort[port] = -1;
    for (int32 i = 0; i < source->CountTracks(); ++i) {
        PlayerTrack track;
        if (!source->GetTrack(i, track) || track.muted || track.kind == PlayerTrack::kAudio)
            continue;
        if (track.kind == PlayerTrack::kMidiDevice && track.bridgePort != port)
            continue;
        // The bridge thread reads the lists without taking them.
        MIDIEventList* list = source->TrackEvents(i);
        if (list == nullptr)
            continue;
        const uint8 channel = ChannelOf(track);
        for (int32 e = 0; e < list->CountEvents(); ++e) {
            MIDIEvent& event = *list->EventPointer(e);
            int64 at = 0;
            if (!DueInBlock(event, h0, n, lateFrom, at))
                continue;
            if (track.kind == PlayerTrack::kSoundFont) {
                if (synth != nullptr)
                    synth->QueueEvent(uint64(at), NormalisedKind(event), channel, event.number, event.value);
            } else if (track.kind == PlayerTrack::kMidiDevice) {
                AppendHostEvent(eventCount, events, capacity, int32(at - h0) + deltaOffset,
                                uint8(NormalisedKind(event) | channel), event.number, event.value);
            }
            const uint8 status = event.kind == 0   ? kNoteOnStatus
                                 : event.kind == 1 ? kNoteOffStatus
                                                   : event.kind;
            if (status == kNoteOnStatus || status == kNoteOffStatus)
                source->CountTrackNote(i, event.number, status == kNoteOnStatus && event.value > 0);
        }
    }
}

void SongPlayer::RenderBridgeBlock(bool transportStarted, bool tempoChanged, bool followsHost, int64 h,
                                   int32 n, int32* eventCount, VstMidiEvent* events, int32 capacity,
                                   int32 port, int32 deltaOffset) {
    if (h + n < 0 || n <= 0)
        return;
    const int64 h0 = std::max<int64>(h, 0);
    if (h < 0)
        n = int32(h + n);
    port = std::clamp(port, 0, kPorts - 1);
    const TrackHold tracks(source.get(), false);
    if (!tracks.Held()) {
        if (running.load())
            OweNotesOffFrom(lateNotesOffFromPort[port], h0);
        return;
    }
    SF2Synth* synth = SF2Synth::Existing();

    if (portStopPending[port].load()) {
        for (int32 i = 0; source && i < source->CountTracks(); ++i) {
            PlayerTrack track;
            if (!source->GetTrack(i, track) || track.muted)
                continue;
            if (track.kind == PlayerTrack::kSoundFont && synth != nullptr)
                synth->QueueEvent(uint64(h0), kControlStatus, ChannelOf(track), kAllNotesOff, 0);
            else if (track.kind == PlayerTrack::kMidiDevice && track.bridgePort == port)
                AppendHostEvent(eventCount, events, capacity, deltaOffset,
                                uint8(kControlStatus | ChannelOf(track)), kAllNotesOff, 0);
        }
        stopPending = false;
        portStopPending[port] = false;
        if (temporary)
            disposeRequested = true;
        return;
    }
    if (!running.load() || !source)
        return;

    const bool discontinuity = h0 > lastBlockSample + lastBlockFrames + 16 || h0 < lastBlockSample;
    // A start or locate asks for the re-anchoring too; a tempo change moves the host on without a jump.
    const bool rebase = (!tempoChanged && discontinuity) || relocate.load();
    lastBlockSample = h0;
    lastBlockFrames = n;
    if (rebase || transportStarted) {
        int16 held[128];
        for (int32 i = 0; i < source->CountTracks(); ++i) {
            PlayerTrack track;
            if (!source->GetTrack(i, track) ||
                (track.kind == PlayerTrack::kMidiDevice && track.bridgePort != port))
                continue;
            const int32 count = source->TrackHeldNotes(i, held, 128);
            source->ResetTrackPlayback(i);
            // Nothing can sound yet after a cue, and a starting transport has just silenced the host.
            if (track.muted || transportStarted || fresh)
                continue;
            if (track.kind == PlayerTrack::kSoundFont && synth != nullptr)
                synth->QueueEvent(uint64(h0), kControlStatus, ChannelOf(track), kAllNotesOff, 0);
            else if (track.kind == PlayerTrack::kMidiDevice)
                for (int32 k = 0; k < count; ++k)
                    AppendHostEvent(eventCount, events, capacity, deltaOffset,
                                    uint8(kNoteOffStatus | ChannelOf(track)), uint8(held[k] & 0x7F), 0);
        }
        startTime = h0;
        if (const int64 anchor = reAnchorSample.exchange(-1); anchor >= 0) {
            baseSample = anchor;
            position = baseSample;
            currentTickValid = false;
        } else {
            baseSample = source->TickToSample(startTick);
        }
        windowStartSample = -1;
        if (followsHost)
            baseSample = startTime;
        if (synth != nullptr)
            synth->SetQueueTimeBase(uint64(startTime));
        windowStartTick = -1;
        relocate = false;
        fresh = false;
        // What was held is silenced above: no note-off is owed from before.
        lateFromTick = -1;
        ForgetLateNotesOffForPorts();
    }

    int64 x = baseSample + h0 - startTime;
    lastBlockSongSample.store(x, std::memory_order_release);
    position = x;
    if (!followsHost && x >= endSample) {
        if (localTransport.load() && loop) {
            for (int32 i = 0; i < source->CountTracks(); ++i) {
                PlayerTrack track;
                if (!source->GetTrack(i, track))
                    continue;
                source->ResetTrackPlayback(i);
                if (track.muted)
                    continue;
                if (track.kind == PlayerTrack::kSoundFont && synth != nullptr)
                    synth->QueueEvent(uint64(h0), kControlStatus, ChannelOf(track), kAllNotesOff, 0);
                else if (track.kind == PlayerTrack::kMidiDevice && track.bridgePort == port)
                    AppendHostEvent(eventCount, events, capacity, deltaOffset,
                                    uint8(kControlStatus | ChannelOf(track)), kAllNotesOff, 0);
            }
            startTick = loopStartTick;
            startTime = h0;
            baseSample = source->TickToSample(startTick);
            windowStartTick = -1;
            windowStartSample = -1;
            ReportPosition(startTick, source->TempoAtTick(startTick));
            x = baseSample;
            position = x;
        } else if (x > endSample) {
            Stop();
            return;
        }
    }
    const int64 xEnd = x + n;
    // A song position beyond what ticks can count (a host far out, or a malformed block) plays nothing.
    if (source->SampleToTick(xEnd) > kMaxBridgeTick)
        return;
    source->AskForEditedUpdate();
    if (windowStartSample < 0 || x < windowStartSample || x >= windowEndSample)
        WindowStep(x, true);
    else if (windowPending)
        RenderWindow();
    if (windowReady)
        DispatchBridge(h0, n, eventCount, events, capacity, port, deltaOffset);
    if (xEnd >= windowEndSample) {
        WindowStep(xEnd, true);
        if (windowReady)
            DispatchBridge(h0, n, eventCount, events, capacity, port, deltaOffset);
    }
}

void SongPlayer::ForgetLateNotesOffForPorts() {
    lateNotesOffFrom = -1;
    std::fill(std::begin(lateNotesOffFromPort), std::end(lateNotesOffFromPort), int64(-1));
}
