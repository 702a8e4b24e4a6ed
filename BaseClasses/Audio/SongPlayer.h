#pragma once
// A player the audio engine drives block by block: it puts the events of each block into the
// instruments' queues and adds its audio tracks after the instruments are mixed.
//
// The song player plays one song. The song's tracks render one window of 256 ticks at a time into their
// event lists; the player gives each event the engine sample at which it plays (through the song's
// tempo map) and hands the events of each block to the track's instrument at exactly that sample: a
// VST instrument's block list, the SoundFont synthesiser's queue or the MIDI clock. It loops inside a
// block, silences every instrument where it wraps and where it stops, fades the audio tracks out over
// 40 frames after a stop, and moves on to a queued chord or song.
//
// The player has no lock of its own: the user's operations write plain fields and set their trigger
// (running, relocate, stop pending) last; the render thread acts on it at its next block.

#include "BaseClasses/Audio/BridgeBlockProcessor.h"
#include "BaseClasses/Audio/PlayerSong.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Chord;
struct MIDIEvent;
class MIDIEventList;
class RTMidiEngine;
class SF2Synth;
class Song;
class SongClockPlayback;
struct VstMidiEvent;

class SongPlayer : public BridgeBlockPlayer {
public:
    using PositionCallback = void (*)(int32 tick, float tempo, void* argument);
    using StoppedCallback = void (*)(void* argument);

    static constexpr int32 kWindowTicks = 256;
    static constexpr int32 kDeClickFrames = 40;
    static constexpr float kDeClickFactor = 0.9f;
    static constexpr int32 kPorts = 128;

    // A player without a song (the engine's tests and tools derive their own players from it).
    SongPlayer();
    // Plays the source, which the player owns.
    SongPlayer(PlayerSong* source, bool temporary, bool reportCallbacks);
    // Plays the composition; ownsSong deletes it with the player or when a queued song replaces it.
    SongPlayer(Song* song, bool ownsSong, bool temporary, bool reportCallbacks);
    virtual ~SongPlayer();
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    SongPlayer* SetCallbacks(PositionCallback position, StoppedCallback stopped, void* argument);

    // Audio mode: the next engine block starts playback at startTick; a negative end plays to the end
    // of the song; with loop set the player wraps to loopStartTick at the end.
    void Cue(int32 startTick, int32 loopStartTick, int32 endTick, bool loop);
    // MIDI-clock mode, for a song whose tracks all play on MIDI devices: half a second of messages at a
    // time goes onto the MIDI engine's clock, which sends them and stops the player at the end. The
    // position callback reports the start.
    void Start(int32 startTick, int32 loopStartTick, int32 endTick, bool loop);
    // Moves a playing player to the tick: audio mode silences every instrument at the next block;
    // clock-driven playback halts and starts again from there.
    void Locate(int32 tick);
    void SetRange(int32 startTick, int32 endTick);
    void SetLoop(int32 endTick, bool loop);
    // The position as the render thread plays it; false while a start, a locate or a new tempo map waits
    // for its next block, since until then the position is anchored as before and, read on the song's
    // tempo map now, names a tick that never plays.
    bool PlayedPosition(int64* sample) const {
        // Cued playback also waits for the block that takes up a new tempo map.
        if (relocate.load() || holdForResync.load() || reAnchorSample.load() >= 0 ||
            (!clockDriven.load() && source &&
             source->TempoMapSerial() != anchoredSerial.load(std::memory_order_acquire)))
            return false;
        *sample = position.load();
        return true;
    }
    // A tempo change during playback: ComputeTick, change the tempo map, Resync. From ComputeTick to
    // Resync the render thread holds the song where it is (its blocks play no events and the song's time
    // stands still), so no block plays the new tempo map on the old anchoring or runs on past the tick
    // Resync anchors at. A tempo map changed without them is taken up by the render thread itself at its
    // next block, from the tick its last block ended at.
    void ComputeTick();
    void Resync();
    // Queues a song to play after the current one (it replaces a song queued before, which is deleted).
    void QueueSong(Song* song);
    void QueueSource(PlayerSong* source);
    // Queues a chord that becomes the song's root chord when the current pass ends; the player owns it.
    void QueueChord(Chord* chord);
    // Ends playback, or moves on to the queued chord or song.
    void Stop();
    // Stop, with tellOutputs queueing on the MIDI clock what the outputs hear of it (MIDI Stop, the song
    // position) where the stop's own clean-up of the clock cannot drop it.
    void StopAndTell(const std::function<void()>& tellOutputs);

    // The loop event of clock-driven playback: the position callback with the loop start and its tempo.
    void ReportLoopOnClock(int32 oldStartTick);
    // The clock-driven halt: the MIDI-device tracks' sounding notes off, the clock emptied, and the
    // player stopping.
    void Halt();
    // Whether a stop that ends clock-driven playback sends MIDI Stop on the song's outputs.
    static void SetSendMidiStop(bool send) { sendMidiStop = send; }

    Song* GetSong() const;
    PlayerSong* GetSource() const { return source.get(); }

    // Called on the render thread (or the offline render) for the block of frames starting at position
    // on the engine's sample timeline. Runs under the engine lock; allocates nothing.
    virtual void RenderBlock(uint64 position, uint32 frames, float* mix, float* scratchLeft,
                             float* scratchRight);
    // Adds audio tracks into the mixed block.
    virtual void MixAudioTracks(uint64 position, uint32 frames, float* mix);
    // Bridged mode, once per host block and companion plug-in port (0..127; above counts as 127): the
    // player follows the host's sample position h, sends SoundFont events to the synthesiser and appends
    // the MIDI-device tracks' events of that port to the host's event array (at most capacity, the count
    // in eventCount), their delta frames offset by deltaOffset. followsHost makes the host position the
    // song position (the main player while the "Local" switch is off).
    void RenderBridgeBlock(bool transportStarted, bool tempoChanged, bool followsHost, int64 h, int32 n,
                           int32* eventCount, VstMidiEvent* events, int32 capacity, int32 port,
                           int32 deltaOffset) override;
    // What the engine's bridged block asks of a player.
    bool IsRunning() override { return running.load(); }
    bool DisposeRequested() override { return disposeRequested.load(); }
    bool PortStopPending(int32 port) override {
        return portStopPending[port < 0 ? 0 : port >= kPorts ? kPorts - 1 : port].load();
    }
    bool IsFresh() override { return fresh; }
    void SetStartTime(int64 position) override { startTime = position; }
    // The transport's "Local" switch (off until the window's transport turns it on): while it is on the
    // window's transport leads the host's blocks and the main player does not follow the host; a player
    // that does not follow the host wraps at its loop end only while it is on, and stops there otherwise.
    static void SetLocalTransport(bool on) { localTransport = on; }
    static bool LocalTransport() { return localTransport.load(); }

    // Driven by the MIDI clock or the bridge: the render thread skips RenderBlock.
    std::atomic<bool> clockDriven{false};
    // Set when a temporary player is done; the engine takes it out and deletes it 3 s later.
    std::atomic<bool> disposeRequested{false};
    // Playback active (cued or playing); the transport and the audio export read it.
    std::atomic<bool> running{false};
    // The running flag as the last plug-in time query saw it (RTAudioEngine::FillTimeInfo).
    std::atomic<bool> timeInfoRunning{false};
    // The key the engine registered the player under.
    uint64 key = 0;

    // The timeline: the block starting at driver sample B plays song sample baseSample + B - startTime.
    int32 windowStartTick = -1;
    int64 windowStartSample = -1;
    int64 windowEndSample = -1;
    int64 baseSample = 0;
    // The song sample at the start of the current block; the playhead reads it through PlayedPosition.
    std::atomic<int64> position{0};
    // Loop wraps so far, counted (release) once the position shows the pass after the wrap, and the tick
    // that pass started at: the transport's follower sees every wrap, also one it was too late to see
    // as a jump of the playhead.
    std::atomic<uint32> wraps{0};
    std::atomic<int32> lastWrapTick{0};
    // The render thread's own: the driver sample and length of its last block.
    int64 lastBlockSample = 0;
    int32 lastBlockFrames = 0;
    // The song sample at the start of the last block (base sample + last block sample - start time), as
    // ComputeTick reads it on another thread.
    std::atomic<int64> lastBlockSongSample{0};
    // Handed from Resync to the render thread, which takes it in one exchange at its next block.
    std::atomic<int64> reAnchorSample{-1};
    // Written by ComputeTick on the user's side; read by Resync.
    int32 currentTick = 0;
    std::atomic<bool> currentTickValid{false};
    // Set by ComputeTick, cleared by Resync and by every new start: the render thread holds the song.
    std::atomic<bool> holdForResync{false};
    // Odd while a device-driven block runs from its hold check to taking its sample: ComputeTick waits for
    // it to be even, so the sample it reads is the last one played before the hold.
    std::atomic<uint32> blockCheckSerial{0};
    // The tempo map (its serial) the timeline is anchored on, and the tick the last block played up to on
    // it: the render thread re-anchors there when the map has changed since.
    std::atomic<uint32> anchoredSerial{0};
    int32 playedTick = 0;
    // On that map: the samples of the played tick and of the next one, and the song sample the block
    // ended at, which lies between them.
    int64 playedTickSample = 0;
    int64 playedNextTickSample = 0;
    int64 playedEndSample = 0;
    // The current block was held: the audio tracks play nothing in it either.
    bool heldBlock = false;
    // The render thread's own. The window's render was refused (the song was busy): tried again at every
    // block until it is had.
    bool windowPending = false;
    // The event lists hold the current window, stamped on the current timeline: false while a refused
    // window leaves them holding another one, which is then not dispatched again.
    bool windowReady = false;
    // The last range rendered into the lists.
    int32 renderedFrom = 0;
    int32 renderedTo = 0;
    // Since the first refusal of the pending render: the window's tick and the block's driver sample;
    // -1 when nothing is owed.
    int32 lateFromTick = -1;
    int64 lateFromSample = -1;
    // For the block after a late render: what fell due from here on is played at the block's start.
    int64 lateNotesOffFrom = -1;
    // Bridged, the same for each host port: every port takes the owed note-offs of its own tracks at its
    // next block, whichever port's block rendered the window.
    int64 lateNotesOffFromPort[kPorts];
    int32 windowLength = kWindowTicks;
    // Set by the user's side (a locate) while the render thread mixes from it.
    std::atomic<int32> startTick{0};
    int32 endTick = -1;
    // Written by the user's operations and by the render thread when it re-anchors.
    std::atomic<int64> endSample{0};
    int32 loopStartTick = 0;
    bool loop = false;
    int64 startTime = 0;
    // Set by the user's side (a cue, a resync), read at the next block.
    std::atomic<bool> fresh{false};
    std::atomic<bool> relocate{false};
    bool temporary = false;
    std::atomic<bool> stopPending{false};
    std::atomic<bool> portStopPending[kPorts] = {};
    std::atomic<bool> deClickPending{false};
    bool ownsSong = false;
    float tailLeft = 0.0f;
    float tailRight = 0.0f;
    bool reportCallbacks = false;
    // A wrap inside a block is counted at the next block, whose position lies after it.
    bool wrapToCount = false;

protected:
    // Every instrument of every unmuted track silenced (controller 123) at driver sample time.
    void AllNotesOffAt(uint64 time);
    // One track's instrument silenced at driver sample time; false when a VST instrument's list was busy.
    static bool TrackNotesOffAt(const PlayerTrack& track, uint64 time, SF2Synth* synth, RTMidiEngine* midi);
    // Wraps to the loop start at driver sample w: every track reset and silenced there.
    void WrapLoop(uint64 w);
    // Cue and Start, off the render thread: every track's playback state reset, with the song held.
    void ResetAllTracks();
    // Aligns the window to the song sample x and renders it when render is set.
    void WindowStep(int64 x, bool render);
    // Renders the window; on a real-time pass only when the song can be had at once, else it is left
    // pending and tried again at the next block.
    void RenderWindow();
    // Whether the event at driver time t is played in the block [b, b + n), and at what time: a note-off
    // of a window rendered late (due since the render was first refused) is played at b.
    bool DueInBlock(const MIDIEvent& event, int64 b, int64 n, int64 lateFrom, int64& at) const;
    // Stores the driver time of every event of the rendered window.
    void StampEventTimes();
    // Sends the events of the block [B, B + n) to the instruments.
    void Dispatch(uint64 b, uint32 n);
    void ReportPosition(int32 tick, float tempo);
    bool IsOfflinePass() const;
    // A block that plays nothing and leaves the song where it is: the song's time stands still.
    void HoldBlock(uint32 n);
    // The start of a block after the tempo map changed under a running song: the timeline anchored
    // again at the tick the last block ended at, on the new map.
    void ReAnchorOnNewMap(uint64 b, uint32 serial);
    // What a block publishes as it ends: the tick it played up to, and the song sample it began at.
    void NoteBlockPlayed(int64 songSampleEnd);

    // Silences the MIDI-device tracks at once (clock-driven stop and halt): their held notes off, or
    // bridged, all-notes-off on the clock now.
    void SilenceMidiTracksNow();
    // Drops what is queued on the clock: at once, or bridged, by a flush marker just after now.
    void EmptyClock();
    static bool IsBridged();
    // Playing on the MIDI clock's renderer (clock-driven and not bridged).
    bool OnClock() const;
    // The renderer keeps its own range fields: a change of range or loop is copied to them.
    void PushRangeToClock();
    // The bridged block's steps: one pass of events for the port, and one event for the host.
    void DispatchBridge(int64 h0, int32 n, int32* eventCount, VstMidiEvent* events, int32 capacity,
                        int32 port, int32 deltaOffset);
    void ForgetLateNotesOffForPorts();
    static void AppendHostEvent(int32* eventCount, VstMidiEvent* events, int32 capacity, int32 delta,
                                uint8 status, uint8 data1, uint8 data2);

    std::unique_ptr<PlayerSong> source;
    // Created by the first Start.
    std::unique_ptr<SongClockPlayback> clockPlayback;
    static std::atomic<bool> sendMidiStop;
    static std::atomic<bool> localTransport;
    std::vector<PlayerSong*> songQueue; // owned
    // The song a queued one replaced on the render thread, which must not free memory: deleted by the
    // next call on the user's side (queuing, or the player's end).
    std::atomic<PlayerSong*> retiredSource{nullptr};
    std::vector<Chord*> chordQueue; // owned

private:
    PositionCallback positionCallback = nullptr;
    StoppedCallback stoppedCallback = nullptr;
    void* callbackArgument = nullptr;
};
