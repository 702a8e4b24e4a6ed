#pragma once
// The MIDI engine: the main MIDI output and further outputs shared by reference count, the MIDI input
// with its dispatch thread, recording with its watchdog, the live-input target and the 1 ms clock.
//
// A port is an output's index in the engine's device table (names are appended when first seen and
// keep their number for the run); -1 and the main output's number address the main output. The engine
// remembers per port which notes sound on which channel, so that an all-notes-off becomes note-offs
// for exactly the sounding notes. While the application is bridged nothing is sent to a device.

#include "BaseClasses/Core/MidiInputTarget.h"
#include "BaseClasses/Midi/MidiClock.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"
#include "Platform/MidiPorts.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CxLooper;

struct MidiDeviceInfo {
    uint32 device = 0;
    CxString name;
};

// An output opened by name beside the main output.
struct MidiOutputPort {
    uint32 device = 0;
    int32 references = 0;
    int32 handle = -1; // backend handle
    char name[128] = {};
    uint16 soundingNotes[128] = {};
};

struct RecordedMidiEvent {
    uint32 time = 0;    // milliseconds since the take's time base
    uint32 message = 0; // status | data1 << 8 | data2 << 16
};

// An input listener: returns true when it handled the message (it is then not played).
using MidiInputCallback = bool (*)(void* context, uint32 message);

struct MidiInputListener {
    MidiInputCallback callback = nullptr;
    void* context = nullptr;
};

// Code of the recording time-out notification, posted with the field "lParam".
constexpr uint32 kMidiRecordingTimeout = 12754;
// Code of the end of a MIDI-driven playback, posted with the engine's identity in "lParam".
constexpr uint32 kMidiPlaybackEnded = 12753;

class RTMidiEngine;

// The queue and thread that deliver input messages to the listeners and the live-input target.
class MidiInputDispatcher {
public:
    explicit MidiInputDispatcher(RTMidiEngine* engine);
    ~MidiInputDispatcher();
    MidiInputDispatcher(const MidiInputDispatcher&) = delete;
    MidiInputDispatcher& operator=(const MidiInputDispatcher&) = delete;

    void Push(uint32 message, uint32 time);
    // Stops the thread after the message in progress; messages still queued are dropped.
    void Stop();
    // Waits (at most the time-out, real microseconds) until the queue is empty and no message is in
    // delivery; false on time-out.
    bool WaitUntilIdle(int64 timeoutMicros);
    bool IsDispatchThread() const;

private:
    void Run();

    RTMidiEngine* mEngine;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<std::pair<uint32, uint32>> mQueue;
    bool mRunning = true;
    bool mDelivering = false;
    std::thread mThread;
};

class RTMidiEngine {
public:
    // The engine plays through the given backend; without a timer its clock is ticked by the owner.
    explicit RTMidiEngine(std::unique_ptr<MidiPorts> ports, bool startClockTimer = true);
    ~RTMidiEngine();
    RTMidiEngine(const RTMidiEngine&) = delete;
    RTMidiEngine& operator=(const RTMidiEngine&) = delete;

    // Devices.
    int32 SetMainOutput(const char* name);
    uint32 OpenOutput(const char* name);
    void CloseOutput(uint32 device);
    // Backend handle of the port (-1 when not open) and, when asked, its sounding-notes table.
    int32 FindOutput(uint32 port, uint16** soundingNotes = nullptr);
    int32 ListOutputs(CxOwningList<MidiDeviceInfo>& list);
    int32 ListInputs(CxOwningList<MidiDeviceInfo>& list);
    void DefaultOutputName(CxString& name);
    void DefaultInputName(CxString& name);
    void SetPlaybackValues(uint32 first, uint32 second);
    void SetPlaybackReference(void* reference);
    uint32 MainOutputDevice() const { return mMainOutputDevice; }
    uint32 InputDevice() const { return mInputDevice; }

    // Channel messages (channel 0-15).
    void NoteOn(uint8 channel, uint8 note, uint8 velocity, int32 port);
    void NoteOff(uint8 channel, uint8 note, uint8 velocity, int32 port);
    void ControlChange(uint32 channel, uint32 controller, uint32 value, uint32 port);
    void PitchBend(uint32 channel, uint32 value, uint32 port);
    void ChannelPressure(int32 channel, int32 value, int32 port);
    void SendProgramChange(uint8 channel, uint8 program, uint8 bankMSB, uint8 bankLSB, uint32 port);
    void ChannelNotesOff(uint32 port, uint32 channel);
    void SendStop(uint32 port);
    // The clock's handler for a scheduled message; the slot's context is the engine.
    static void SendClockEvent(MidiClockSlot* slot);

    // Input.
    int32 SetInput(const char* name);
    // The backend's input callback: filters system messages and passes the rest on.
    void MidiInProc(uint32 message);
    // Handles one short message; time -1 means now. A null engine means the singleton (created when
    // missing). Transport messages return the transport callback's result.
    static int32 ProcessInput(uint32 message, uint32 time, RTMidiEngine* engine);
    void AddInputListener(MidiInputCallback callback, void* context);
    void RemoveInputListener(MidiInputCallback callback, void* context);
    void SetTransportCallback(int32 (*callback)(uint32 code)) { mTransportCallback = callback; }
    void SetRecordEverything(int32 value) { mRecordEverything = value; }

    // Recording.
    int32 StartRecording(CxLooper* notify, bool waitForFirstEvent, uint32 stopAfterSilence, uint32 timeout);
    void EndRecording();
    bool IsRecording() const { return mRecording.load(); }
    int32 RecordedEventCount();
    void RecordedEventAt(int32 index, uint32* time, uint32* message);
    // A copy of the take (new[], the caller deletes it; null when empty); restarts the take.
    int32 TakeRecording(uint32* count, RecordedMidiEvent** events);
    // The same for the events before `split` (milliseconds of the take's clock, as RecordingTime gives
    // it): the later ones stay and make the next take, whose clock starts at the split. A loop pass is
    // cut where the loop wrapped, however late its follower comes.
    int32 TakeRecordingBefore(uint32 split, uint32* count, RecordedMidiEvent** events);
    // Milliseconds since the take began.
    uint32 RecordingTime() const { return NowMillis() - mTimeBase.load(); }
    // Appends the events recorded since the first `from` of the take to out, leaving the take as it is;
    // the take's count. The live view reads the running take this way.
    int32 CopyRecordedEvents(size_t from, std::vector<RecordedMidiEvent>& out);
    // One pass of the watchdog's silence and nothing-played rules.
    void CheckRecordingTimeouts();

    // State the listeners read.
    bool IsNoteHeld(uint8 note) const { return mHeldNotes[note & 0x7F].load() != 0; }
    int32 HeldNoteCount() const { return mHeldNoteCount.load(); }

    MidiClock* Clock() { return mClock.get(); }
    MidiPorts* Ports() { return mPorts.get(); }
    MidiInputDispatcher& Dispatcher() { return *mDispatcher; }

    // The dispatch thread's step for one message: listeners, then the live-input target.
    void DispatchInput(uint32 message);

private:
    friend class MidiInputDispatcher;

    uint32 DeviceNumber(std::vector<std::string>& table, const std::string& name);
    std::vector<std::string> RefreshOutputs();
    std::vector<std::string> RefreshInputs();
    // Numbers every name in the table (names seen before keep their number); the names.
    std::vector<std::string> RefreshTable(std::vector<std::string> names, std::vector<std::string>& table);
    // One entry per name, numbered by the table; the count of the list.
    int32 FillDeviceList(CxOwningList<MidiDeviceInfo>& list, const std::vector<std::string>& names,
                         std::vector<std::string>& table);
    // Resolves a port to a backend handle and its sounding-notes table; false when not open.
    bool ResolveLocked(uint32 port, int32& handle, uint16*& sounding);
    // Sends on a port, keeping its sounding-notes table (note-on sets, note-off clears).
    void Send(uint32 port, uint32 message);
    void SendNotesOff(uint32 port, uint8 channel);
    static uint32 NowMillis();
    void RecordingTimeoutLoop();

    std::unique_ptr<MidiPorts> mPorts;

    // Outputs: the device table, the main output and the further outputs.
    std::mutex mOutputsMutex;
    std::vector<std::string> mOutputTable;
    std::vector<std::string> mInputTable;
    std::vector<std::unique_ptr<MidiOutputPort>> mOutputs;
    uint32 mMainOutputDevice = uint32(-1);
    int32 mMainOutputHandle = -1;
    bool mMainOutputOpen = false;
    uint16 mMainSoundingNotes[128] = {};
    void* mPlaybackReference = nullptr;
    uint32 mPlaybackValues[2] = {0, 0};

    // Input.
    uint32 mInputDevice = uint32(-1);
    bool mInputOpen = false;
    std::atomic<uint8> mHeldNotes[128] = {};
    std::atomic<int32> mHeldNoteCount{0};
    int32 (*mTransportCallback)(uint32 code) = nullptr;

    // Recording. The input thread appends and the main thread resets or copies the take under a short
    // lock, so neither ever sees the buffer while the other moves it.
    std::mutex mRecordingMutex;
    std::atomic<bool> mRecording{false};
    bool mWaitingForFirstEvent = false;
    std::vector<RecordedMidiEvent> mRecorded;
    std::atomic<uint32> mTimeBase{0};
    uint32 mStopAfterSilence = 0;
    uint32 mTimeout = 0;
    std::atomic<uint32> mLastEventTime{0};
    CxLooper* mNotifyLooper = nullptr;
    std::atomic<int32> mRecordEverything{1};
    std::thread mTimeoutThread;
    std::mutex mStopMutex;
    std::condition_variable mStopSignal;
    std::atomic<bool> mStopping{false};

    // Listeners, under the input lock. A dispatch pass holds the pass lock while it calls them.
    std::mutex mInputLock;
    std::vector<MidiInputListener> mListeners;
    std::mutex mPassMutex;

    std::unique_ptr<MidiInputDispatcher> mDispatcher;
    std::unique_ptr<MidiClock> mClock;
};

// The engine singleton, created on the first call with the machine's MIDI backend.
RTMidiEngine* GetMidiEngine();
// The singleton when one exists, without creating it or waiting: null also while another thread is
// installing or creating one (the render thread asks this way).
RTMidiEngine* ExistingMidiEngine();
// Clears the singleton pointer and the live-input target, channel and fallback.
void ResetMidiEngineGlobals();
// Installs (or, with null, removes and deletes) the singleton; tests use it to run on their backend. The
// engine it replaces is deleted once no render pass that may hold it is running.
void SetMidiEngine(std::unique_ptr<RTMidiEngine> engine);
// The position and rate the MIDI clock reads: the audio engine's output sample counter and sample rate,
// given to the clock of the engine there is and of every engine made later (null for both clears them).
void SetMidiClockSources(const std::atomic<uint64>* position, const std::atomic<int32>* rate);

// Held by a render pass for its whole length: an engine the pass took from ExistingMidiEngine stays alive
// until the pass ends. Costs two atomic operations; never waits.
class MidiEngineRenderUse {
public:
    MidiEngineRenderUse();
    ~MidiEngineRenderUse();
    MidiEngineRenderUse(const MidiEngineRenderUse&) = delete;
    MidiEngineRenderUse& operator=(const MidiEngineRenderUse&) = delete;
};

// The live-input target: a track's instrument, channel and port. A non-null fallback becomes the
// instrument used while no target is set; a null target clears the target (after releasing held notes).
void SetMidiInputTarget(const MidiInputTarget* track, void* unused, const MidiInputTarget* fallback);
void SetMidiInputChannel(uint8 channel);
// Replaces the fallback alone (null: none), leaving the target; keys held on the old fallback are
// released there first.
void SetMidiInputFallback(const MidiInputTarget* fallback);
// A copy of the fallback; false when there is none.
bool GetMidiInputFallback(MidiInputTarget* fallback);
// The target (or the fallback with channel 0 when none is set); null when neither exists.
const MidiInputTarget* GetMidiInputTarget(uint8* channel = nullptr);
