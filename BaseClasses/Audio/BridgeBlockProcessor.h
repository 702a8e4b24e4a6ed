#pragma once
// The audio engine's work for one bridged host block of one companion instance (a port): advance the
// engine's timeline once per host block however many ports call, let every song player put the block's
// events into the port's event records, and add the messages the MIDI clock holds for the port. The
// host's instruments then play the records. Runs on "VSTProcessor", one call at a time.
//
// The engine's player list and the players' bridge rendering come through the small interfaces below,
// so the block work is built and tested apart from the engine and the player.

#include "BaseClasses/Core/VstAbi.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>

class MidiClock;

// What the block work needs of one song player.
class BridgeBlockPlayer {
public:
    virtual ~BridgeBlockPlayer() = default;
    // Appends the player's events for frames starting at position to events at *eventCount (at most
    // capacity), each delayed by offset frames within the host block. A host in its pre-roll gives
    // positions below 0.
    virtual void RenderBridgeBlock(bool transportStarted, bool tempoChanged, bool mainPlayer, int64 position,
                                   int32 frames, int32* eventCount, VstMidiEvent* events, int32 capacity,
                                   int32 port, int32 offset) = 0;
    virtual bool IsRunning() = 0;
    virtual bool DisposeRequested() = 0;
    // A stop that still has to send its note-offs to this port.
    virtual bool PortStopPending(int32 port) = 0;
    // Started from the application's own transport and not yet rendered.
    virtual bool IsFresh() = 0;
    virtual void SetStartTime(int64 position) = 0;
};

// What it needs of the engine.
class BridgeBlockEngine {
public:
    virtual ~BridgeBlockEngine() = default;
    virtual uint64 OutputSampleCounter() = 0;
    virtual void SetOutputSampleCounter(uint64 counter) = 0;
    virtual int32 CountPlayers() = 0;
    virtual BridgeBlockPlayer* PlayerAt(int32 index) = 0;
    // Takes the player out of the list and records it for deletion; false while another thread holds
    // the engine lock (the player stays, unrendered, until a later call).
    virtual bool DisposePlayerAt(int32 index) = 0;
    // Deletes the disposed players whose time has come.
    virtual void PurgeDisposedPlayers() = 0;
    virtual bool IsBridged() = 0;
    // The application's own transport leads instead of the host: the local sequencer is on.
    virtual bool ApplicationTransportLeads() = 0;
    // An export renders the main player (index 0) offline: the blocks leave it alone meanwhile.
    virtual bool MainPlayerHeld() { return false; }
};

class BridgeBlockProcessor {
public:
    static constexpr int32 kPortCount = 16;

    BridgeBlockProcessor(BridgeBlockEngine* engine, MidiClock* clock) : mEngine(engine), mClock(clock) {}

    // ProcessBridgeBlock. Ports beyond the 16 the engine keeps positions for are ignored.
    void Process(bool hostPlaying, int64 hostSample, int32 offset, int32 frames, int32* eventCount,
                 VstMidiEvent* events, int32 capacity, int32 port);

    // The MIDI engine's clock, whose messages for a port join its events; null for none.
    void SetClock(MidiClock* clock) { mClock = clock; }
    // Set by the bridge when the host tempo changed; cleared once the players have seen it.
    void RaiseTempoChanged() { mTempoChanged = true; }
    // Also read by the window's playhead follower.
    bool HostPlaying() const { return mHostPlaying.load(); }
    int64 PortPosition(int32 port) const {
        return port >= 0 && port < kPortCount ? mPortPositions[port] : -1;
    }

private:
    void HostLed(bool hostPlaying, int64 hostSample, uint64 position, int32 offset, int32 frames,
                 int32* eventCount, VstMidiEvent* events, int32 capacity, int32 port);
    void TransportLed(uint64 position, int32 offset, int32 frames, int32* eventCount, VstMidiEvent* events,
                      int32 capacity, int32 port);
    void TakeClockEvents(uint64 position, int32 offset, int32 frames, int32* eventCount, VstMidiEvent* events,
                         int32 capacity, int32 port);

    BridgeBlockEngine* mEngine;
    MidiClock* mClock;
    int64 mPortPositions[kPortCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::atomic<bool> mHostPlaying{false};
    std::atomic<bool> mTempoChanged{false};
    // The ports told to silence the main player's notes when an export took it.
    uint32 mHeldPorts = 0;
    CxList mDue;
};
