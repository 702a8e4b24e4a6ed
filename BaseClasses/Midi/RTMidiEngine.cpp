/*
 * Connects MIDI ports, a recorder, a clock and the instrument that live playing sounds on. An
 * incoming message arrives through MidiInProc on the port's callback, is recorded and entered in
 * the held-key table by ProcessInput, and is then queued, so that listeners and the target run on
 * the dispatcher's own thread. What no listener handles goes to the target, or to the fallback
 * when there is no target. Outgoing messages meet in Send, which resolves the port number and
 * notes which keys sound, so that SendNotesOff can end exactly those. The engine itself is a
 * replaceable singleton, and render passes must announce themselves with MidiEngineRenderUse so
 * that a swapped-out engine outlives them.
 */
#include "BaseClasses/Midi/RTMidiEngine.h"

#include "BaseClasses/Core/VstBridgeMode.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxClock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>

namespace {

// SendClockEvent does not send this controller on: it turns it into single note-offs for the notes
// known to sound.
constexpr uint8 kAllNotesOff = 123;
constexpr uint32 kTimingClock = 0xF8;
constexpr const char* kMidiThrough = "Midi Through";

// The first port that is not the kernel's loop-back port (no instrument: never chosen by itself), or
// none when there is no other.
void NameFirstInstrument(const std::vector<std::string>& ports, const char* none, CxString& name) {
    for (const std::string& candidate : ports) {
        // The text is searched for anywhere in the name, so a port that carries a client or port
        // number around it is skipped too.
        if (candidate.find(kMidiThrough) == std::string::npos) {
            name = candidate.c_str();
            return;
        }
    }
    name = none;
}

// Builds a short message with the status in the lowest byte, as the ports and the input side use
// it: Pack(0x92, 60, 100) gives 0x643C92. Data bytes are cut to 7 bits, so 128 becomes 0 and is
// not clamped to 127.
uint32 Pack(uint32 status, uint32 data1, uint32 data2) {
    return (status & 0xFF) | (data1 & 0x7F) << 8 | (data2 & 0x7F) << 16;
}

// Module state beside the singleton: the live-input target and the fallback instrument.
struct TargetState {
    // Guards all the fields below. Readers copy what they need and release it before they play
    // anything, so no instrument is called with it held.
    std::mutex mutex;
    bool hasTarget = false;
    MidiInputTarget target;
    uint8 channel = 0;
    uint32 port = 0;
    bool hasFallback = false;
    MidiInputTarget fallback;
};

// Built at the first call, which makes it usable from other static initialisation whatever the
// order.
TargetState& Targets() {
    static TargetState state;
    return state;
}

std::mutex gEngineMutex;
std::unique_ptr<RTMidiEngine> gEngine;

// Never creates an engine, unlike GetMidiEngine, and waits for the lock, unlike
// ExistingMidiEngine.
RTMidiEngine* CurrentEngine() {
    std::lock_guard guard(gEngineMutex);
    return gEngine.get();
}

// Plays one input message on an instrument that its engine plays (VST or SoundFont); `full` false for
// a VST fallback, which takes notes only.
void RouteToSink(MidiLiveSink* sink, uint8 channel, uint32 message, bool full) {
    if (sink == nullptr)
        return;
    // The channel in the message's low four bits is dropped here; the caller's `channel` decides
    // where the note sounds. Program changes and key pressure match no branch below and are
    // ignored.
    uint32 status = message & 0xF0;
    uint8 d1 = uint8((message >> 8) & 0x7F);
    uint8 d2 = uint8((message >> 16) & 0x7F);
    if (status == 0x90)
        sink->NoteOn(channel, d1, d2);
    else if (status == 0x80)
        sink->NoteOff(channel, d1, d2);
    else if (!full)
        return;
    else if (status == 0xB0)
        sink->ControlChange(channel, d1, d2);
    else if (status == 0xE0)
        sink->PitchBend(channel, uint32(d1) | uint32(d2) << 7);
    else if (status == 0xD0)
        sink->ChannelPressure(channel, d1);
}

// The counterpart of RouteToSink for hardware ports: the notes go through the engine's own
// senders, so they enter the sounding-note table and SendNotesOff can end them. With `pressure`
// false, channel pressure is dropped.
void RouteToPort(RTMidiEngine& engine, uint8 channel, uint32 port, uint32 message, bool pressure) {
    uint32 status = message & 0xF0;
    uint8 d1 = uint8((message >> 8) & 0x7F);
    uint8 d2 = uint8((message >> 16) & 0x7F);
    if (status == 0x90)
        engine.NoteOn(channel, d1, d2, int32(port));
    else if (status == 0x80)
        engine.NoteOff(channel, d1, d2, int32(port));
    else if (status == 0xB0)
        engine.ControlChange(channel, d1, d2, port);
    else if (status == 0xE0)
        engine.PitchBend(channel, uint32(d1) | uint32(d2) << 7, port);
    else if (status == 0xD0 && pressure)
        engine.ChannelPressure(channel, d1, int32(port));
}

// The live-input route of one message (routing table of the input).
void RouteToTarget(RTMidiEngine& engine, uint32 message) {
    TargetState& state = Targets();
    bool hasTarget;
    bool hasFallback;
    MidiInputTarget target;
    MidiInputTarget fallback;
    uint8 channel;
    uint32 port;
    {
        // All fields are copied under one lock, so a target change from another thread can't pair
        // the new instrument with the old channel or port.
        std::lock_guard guard(state.mutex);
        hasTarget = state.hasTarget;
        hasFallback = state.hasFallback;
        target = state.target;
        fallback = state.fallback;
        channel = state.channel;
        port = state.port;
    }
    // A target excludes the fallback altogether, even when its sink is null and the message is
    // therefore lost.
    if (hasTarget) {
        if (target.kind == MidiInputTarget::Kind::kMidiDevice)
            RouteToPort(engine, channel, port, message, true);
        else
            RouteToSink(target.sink, channel, message, true);
    } else if (hasFallback) {
        // The three fallback kinds differ: a VST gets notes on channel 0, a SoundFont gets
        // everything on its own channel (midiChannel 10 becomes 9), and a device gets channel 0
        // without pressure. For a device, the port left by a SetMidiInputTarget call with no track
        // is -1, which is the main output.
        if (fallback.kind == MidiInputTarget::Kind::kVst)
            RouteToSink(fallback.sink, 0, message, false);
        else if (fallback.kind == MidiInputTarget::Kind::kSoundFont)
            RouteToSink(fallback.sink, uint8((fallback.midiChannel - 1) & 0x0F), message, true);
        else
            RouteToPort(engine, 0, port, message, false);
    }
}

// A note-off for every held key on the current target, or on channel 0 of the fallback.
void ReleaseHeldNotes(RTMidiEngine& engine) {
    TargetState& state = Targets();
    bool hasTarget;
    bool hasFallback;
    MidiInputTarget instrument;
    uint8 channel;
    uint32 port;
    {
        std::lock_guard guard(state.mutex);
        hasTarget = state.hasTarget;
        hasFallback = state.hasFallback;
        // Must run before the new target is stored: the instrument read here is the one on which
        // the held keys were started.
        instrument = hasTarget ? state.target : state.fallback;
        channel = hasTarget ? state.channel : 0;
        port = state.port;
    }
    if (!hasTarget && !hasFallback)
        return;
    for (uint32 note = 0; note < 128; ++note) {
        if (!engine.IsNoteHeld(uint8(note)))
            continue;
        if (instrument.kind == MidiInputTarget::Kind::kMidiDevice)
            engine.NoteOff(channel, uint8(note), 0, int32(port));
        else if (instrument.sink != nullptr)
            instrument.sink->NoteOff(channel, uint8(note), 0);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Input dispatcher

MidiInputDispatcher::MidiInputDispatcher(RTMidiEngine* engine) : mEngine(engine) {
    // Started in the body and not in the initialiser list, so the mutex, the queue and the flags
    // that Run uses are all constructed by then.
    mThread = std::thread([this] { Run(); });
}

MidiInputDispatcher::~MidiInputDispatcher() {
    Stop();
}

// Called from the thread that delivers input; it only queues and wakes, so slow listeners don't
// hold up the port. After Stop, messages are dropped without notice.
void MidiInputDispatcher::Push(uint32 message, uint32 time) {
    {
        std::lock_guard guard(mMutex);
        if (!mRunning)
            return;
        mQueue.emplace_back(message, time);
    }
    mWake.notify_one();
}

// Discards what is still queued, but waits for a message being delivered. It may be called again,
// as the destructor does after the engine has called it, since the thread is then no longer
// joinable. It must not be called from a listener, because the thread would join itself.
void MidiInputDispatcher::Stop() {
    {
        std::lock_guard guard(mMutex);
        mRunning = false;
        mQueue.clear();
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    // Wakes those in WaitUntilIdle, whose condition also holds once the dispatcher has stopped.
    mIdle.notify_all();
}

bool MidiInputDispatcher::IsDispatchThread() const {
    return std::this_thread::get_id() == mThread.get_id();
}

// Returns false when the time runs out, and true when idle or stopped. An empty queue is not
// enough, as the last message leaves it before it is delivered; mDelivering covers that gap.
// Called from a listener it can't become idle and waits out the whole timeout, unless the
// dispatcher is stopped.
bool MidiInputDispatcher::WaitUntilIdle(int64 timeoutMicros) {
    std::unique_lock lock(mMutex);
    return mIdle.wait_for(lock, std::chrono::microseconds(timeoutMicros),
                          [this] { return !mRunning || (mQueue.empty() && !mDelivering); });
}

void MidiInputDispatcher::Run() {
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return !mRunning || !mQueue.empty(); });
        if (!mRunning)
            break;
        uint32 message = mQueue.front().first;
        mQueue.pop_front();
        // Set before the lock is released, so no waiter can see an empty queue and take the
        // message in hand for finished.
        mDelivering = true;
        // Delivery runs unlocked: listeners may take long, and Push must be able to queue
        // meanwhile.
        lock.unlock();
        mEngine->DispatchInput(message);
        lock.lock();
        mDelivering = false;
        if (mQueue.empty())
            mIdle.notify_all();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Engine

namespace {
// The clock's sources are kept outside the engine, so one that is created or replaced later starts
// with them. The values pointed to belong to the caller and must outlive their use by the clock.
std::atomic<const std::atomic<uint64>*> gClockPosition{nullptr};
std::atomic<const std::atomic<int32>*> gClockRate{nullptr};
} // namespace

RTMidiEngine::RTMidiEngine(std::unique_ptr<MidiPorts> ports, bool startClockTimer)
    : mPorts(ports ? std::move(ports) : MidiPorts::Create()) {
    // Comes before any input can be opened, since ProcessInput pushes to the dispatcher without a
    // null check.
    mDispatcher = std::make_unique<MidiInputDispatcher>(this);
    mClock = MidiEngineStartClock(startClockTimer);
    mClock->SetPositionSource(gClockPosition.load());
    mClock->SetRate(gClockRate.load());
}

RTMidiEngine::~RTMidiEngine() {
    mRecording = false;
    // The order of the teardown matters. Input closes first, so nothing new is queued; the clock
    // goes before the outputs, because its events are sent through this engine; both threads are
    // joined while the members they use still exist; the ports are closed last.
    mPorts->CloseInput();
    {
        // Setting the flag under the lock keeps it from changing between the timeout thread's test
        // and its wait, where the notification would be missed and the join would last until the
        // next 200 ms tick.
        std::lock_guard guard(mStopMutex);
        mStopping = true;
    }
    mStopSignal.notify_all();
    mClock.reset();
    mDispatcher->Stop();
    if (mTimeoutThread.joinable())
        mTimeoutThread.join();
    std::lock_guard guard(mOutputsMutex);
    for (auto& output : mOutputs)
        mPorts->CloseOutput(output->handle);
    mOutputs.clear();
    if (mMainOutputOpen)
        mPorts->CloseOutput(mMainOutputHandle);
}

// Microseconds to milliseconds, cut to 32 bits, so the value wraps after about 49.7 days. Compare
// such times by their signed difference, as CheckRecordingTimeouts does, and not directly.
uint32 RTMidiEngine::NowMillis() {
    return uint32(CxClock::Current().MonotonicTime() / 1000);
}

// A device's number is its place in the table, and names are only appended, so an unplugged device
// gets its old number back: with A and B known, B stays 1 and a new C becomes 2. The caller must
// hold mOutputsMutex.
uint32 RTMidiEngine::DeviceNumber(std::vector<std::string>& table, const std::string& name) {
    auto found = std::find(table.begin(), table.end(), name);
    if (found != table.end())
        return uint32(found - table.begin());
    table.push_back(name);
    return uint32(table.size() - 1);
}

std::vector<std::string> RTMidiEngine::RefreshTable(std::vector<std::string> names,
                                                    std::vector<std::string>& table) {
    // The ports are listed before this lock is taken. Despite its name, the mutex guards the input
    // table as well as the output table.
    std::lock_guard guard(mOutputsMutex);
    for (const std::string& name : names)
        DeviceNumber(table, name);
    return names;
}

std::vector<std::string> RTMidiEngine::RefreshOutputs() {
    return RefreshTable(mPorts->ListOutputs(), mOutputTable);
}

std::vector<std::string> RTMidiEngine::RefreshInputs() {
    return RefreshTable(mPorts->ListInputs(), mInputTable);
}

int32 RTMidiEngine::SetMainOutput(const char* name) {
    // Null becomes an empty name, which is looked up like any other; only "None" closes the main
    // output. SetInput differs here and closes on an empty name too.
    std::string wanted = name != nullptr ? name : "";
    if (wanted == "None") {
        std::lock_guard guard(mOutputsMutex);
        if (mMainOutputOpen)
            mPorts->CloseOutput(mMainOutputHandle);
        mMainOutputHandle = -1;
        mMainOutputDevice = uint32(-1);
        mMainOutputOpen = false;
        return 0;
    }
    std::vector<std::string> names = RefreshOutputs();
    if (std::find(names.begin(), names.end(), wanted) == names.end())
        return -1;
    std::lock_guard guard(mOutputsMutex);
    uint32 device = DeviceNumber(mOutputTable, wanted);
    // Choosing the open device again changes nothing, so its record of sounding notes is kept.
    if (mMainOutputOpen && device == mMainOutputDevice)
        return 0;
    if (mMainOutputOpen) {
        mPorts->CloseOutput(mMainOutputHandle);
        mMainOutputOpen = false;
        mMainOutputHandle = -1;
    }
    mMainOutputDevice = device;
    int32 handle = mPorts->OpenOutput(wanted);
    if (handle < 0)
        return -1;
    mMainOutputHandle = handle;
    mMainOutputOpen = true;
    // The table described the previous device; without this, SendNotesOff would send releases to
    // the new one for notes it never got.
    std::memset(mMainSoundingNotes, 0, sizeof mMainSoundingNotes);
    return 0;
}

// Gives the device number to use as `port` when sending, or uint32(-1) on failure. Opening a name
// again adds a reference to the same port, so each success that took one needs its own
// CloseOutput.
uint32 RTMidiEngine::OpenOutput(const char* name) {
    if (name == nullptr || *name == 0)
        return uint32(-1);
    std::string wanted = name;
    {
        std::lock_guard guard(mOutputsMutex);
        for (auto& output : mOutputs) {
            if (wanted == output->name) {
                ++output->references;
                return output->device;
            }
        }
    }
    std::vector<std::string> names = RefreshOutputs();
    if (std::find(names.begin(), names.end(), wanted) == names.end())
        return uint32(-1);
    std::lock_guard guard(mOutputsMutex);
    uint32 device = DeviceNumber(mOutputTable, wanted);
    // The main output already serves this device, so no second port is opened and no reference is
    // counted. Closing the number later leaves the main output open, as CloseOutput searches just
    // the additional ports.
    if (mMainOutputOpen && device == mMainOutputDevice)
        return device;
    int32 handle = mPorts->OpenOutput(wanted);
    if (handle < 0)
        return uint32(-1);
    auto output = std::make_unique<MidiOutputPort>();
    output->device = device;
    output->references = 1;
    output->handle = handle;
    std::strncpy(output->name, wanted.c_str(), sizeof output->name - 1);
    mOutputs.push_back(std::move(output));
    return device;
}

void RTMidiEngine::CloseOutput(uint32 device) {
    std::lock_guard guard(mOutputsMutex);
    for (size_t i = 0; i < mOutputs.size();) {
        MidiOutputPort& output = *mOutputs[i];
        // With two references, the first call lowers them to 1 and the second to 0, which closes
        // the port. An unknown number does nothing.
        if (output.device == device && --output.references < 1) {
            mPorts->CloseOutput(output.handle);
            mOutputs.erase(mOutputs.begin() + long(i));
            continue;
        }
        ++i;
    }
}

// Finds the port handle and its sounding-note table for a device number; uint32(-1) stands for the
// main output. The caller must hold mOutputsMutex for as long as it uses either result, since the
// table belongs to an entry that CloseOutput may erase. On false, both results are left as they
// were.
bool RTMidiEngine::ResolveLocked(uint32 port, int32& handle, uint16*& sounding) {
    if (port == uint32(-1) || (mMainOutputOpen && port == mMainOutputDevice)) {
        if (!mMainOutputOpen)
            return false;
        handle = mMainOutputHandle;
        sounding = mMainSoundingNotes;
        return true;
    }
    for (auto& output : mOutputs) {
        if (output->device == port) {
            handle = output->handle;
            sounding = output->soundingNotes;
            return true;
        }
    }
    return false;
}

// Gives -1 and a null table when the port is not open, also for the main output.
int32 RTMidiEngine::FindOutput(uint32 port, uint16** soundingNotes) {
    std::lock_guard guard(mOutputsMutex);
    int32 handle = -1;
    uint16* sounding = nullptr;
    if (!ResolveLocked(port, handle, sounding))
        handle = -1;
    if (soundingNotes != nullptr)
        *soundingNotes = sounding;
    return handle;
}

int32 RTMidiEngine::FillDeviceList(CxOwningList<MidiDeviceInfo>& list, const std::vector<std::string>& names,
                                   std::vector<std::string>& table) {
    // The list takes over the entries allocated below, so callers don't delete them one by one.
    list.ownsItems = true;
    for (const std::string& name : names) {
        auto* info = new MidiDeviceInfo;
        {
            std::lock_guard guard(mOutputsMutex);
            info->device = DeviceNumber(table, name);
        }
        info->name = name.c_str();
        list.AddItem(info);
    }
    return list.CountItems();
}

int32 RTMidiEngine::ListOutputs(CxOwningList<MidiDeviceInfo>& list) {
    return FillDeviceList(list, RefreshOutputs(), mOutputTable);
}

int32 RTMidiEngine::ListInputs(CxOwningList<MidiDeviceInfo>& list) {
    return FillDeviceList(list, RefreshInputs(), mInputTable);
}

void RTMidiEngine::DefaultOutputName(CxString& name) {
    NameFirstInstrument(mPorts->ListOutputs(), "None", name);
}

void RTMidiEngine::DefaultInputName(CxString& name) {
    NameFirstInstrument(mPorts->ListInputs(), "", name);
}

void RTMidiEngine::SetPlaybackValues(uint32 first, uint32 second) {
    mPlaybackValues[0] = first;
    mPlaybackValues[1] = second;
}

void RTMidiEngine::SetPlaybackReference(void* reference) {
    mPlaybackReference = reference;
}

// The port is written while the lock is held: it can't be closed between lookup and sending, and
// the table changes in the same order as the messages go out. A port that is not open swallows the
// message.
void RTMidiEngine::Send(uint32 port, uint32 message) {
    if (VstBridgeMode)
        return;
    std::lock_guard guard(mOutputsMutex);
    int32 handle = -1;
    uint16* sounding = nullptr;
    if (!ResolveLocked(port, handle, sounding))
        return;
    uint32 status = message & 0xF0;
    uint32 note = (message >> 8) & 0x7F;
    // Each note has a 16-bit mask with one bit per channel, so a key sounding on channels 0 and 2
    // holds 0b101. Only note-on and note-off use the bit.
    uint16 bit = uint16(1u << (message & 0x0F));
    if (status == 0x90)
        sounding[note] |= bit;
    else if (status == 0x80)
        sounding[note] &= uint16(~bit);
    mPorts->Send(handle, message);
}

// Releases just the notes recorded as sounding on this channel, one message each, and leaves the
// other channels' bits alone. It writes to the port directly, because Send would take the same
// mutex again.
void RTMidiEngine::SendNotesOff(uint32 port, uint8 channel) {
    if (VstBridgeMode)
        return;
    std::lock_guard guard(mOutputsMutex);
    int32 handle = -1;
    uint16* sounding = nullptr;
    if (!ResolveLocked(port, handle, sounding))
        return;
    uint16 bit = uint16(1u << (channel & 0x0F));
    for (uint32 note = 0; note < 128; ++note) {
        if ((sounding[note] & bit) != 0) {
            mPorts->Send(handle, Pack(0x80 | (channel & 0x0F), note, 0));
            sounding[note] &= uint16(~bit);
        }
    }
}

void RTMidiEngine::NoteOn(uint8 channel, uint8 note, uint8 velocity, int32 port) {
    // A signed port of -1 turns into uint32(-1), and so means the main output.
    Send(uint32(port), Pack(0x90 | (channel & 0x0F), note, velocity));
}

void RTMidiEngine::NoteOff(uint8 channel, uint8 note, uint8 velocity, int32 port) {
    Send(uint32(port), Pack(0x80 | (channel & 0x0F), note, velocity));
}

void RTMidiEngine::ControlChange(uint32 channel, uint32 controller, uint32 value, uint32 port) {
    Send(port, Pack(0xB0 | (channel & 0x0F), controller, value));
}

void RTMidiEngine::PitchBend(uint32 channel, uint32 value, uint32 port) {
    // The 14-bit value goes out low seven bits first: the centre, 8192, becomes the data bytes 0
    // and 64. RouteToSink and RouteToPort join them again the same way.
    Send(port, Pack(0xE0 | (channel & 0x0F), value & 0x7F, (value >> 7) & 0x7F));
}

void RTMidiEngine::ChannelPressure(int32 channel, int32 value, int32 port) {
    Send(uint32(port), Pack(0xD0 | (uint32(channel) & 0x0F), uint32(value), 0));
}

void RTMidiEngine::SendProgramChange(uint8 channel, uint8 program, uint8 bankMSB, uint8 bankLSB,
                                     uint32 port) {
    // The bank controllers go out before the program change, since a receiver applies the bank
    // when the program arrives. A value above 127 means "leave out": bank 255/255 with program 5
    // sends the program change alone.
    if (bankMSB <= 127)
        ControlChange(channel, 0, bankMSB, port);
    if (bankLSB <= 127)
        ControlChange(channel, 32, bankLSB, port);
    if (program <= 127)
        Send(port, Pack(0xC0 | (channel & 0x0F), program, 0));
}

void RTMidiEngine::ChannelNotesOff(uint32 port, uint32 channel) {
    SendNotesOff(port, uint8(channel));
}

void RTMidiEngine::SendStop(uint32 port) {
    Send(port, 0xFC);
}

void RTMidiEngine::SendClockEvent(MidiClockSlot* slot) {
    // The clock hands over just the slot, so the engine travels in its context; a slot without one
    // is skipped.
    auto* engine = static_cast<RTMidiEngine*>(slot->context);
    if (engine == nullptr || VstBridgeMode)
        return;
    uint32 status = slot->status & 0xF0;
    // The channel is taken from the slot and not from its status byte, whose low bits were masked
    // off above.
    if (status == 0xB0 && slot->data1 == kAllNotesOff) {
        engine->SendNotesOff(slot->port, slot->channel);
        return;
    }
    engine->Send(slot->port, Pack(status | (slot->channel & 0x0F), slot->data1, slot->data2));
}

// ---------------------------------------------------------------------------------------------------------
// Input and recording

int32 RTMidiEngine::SetInput(const char* name) {
    std::string wanted = name != nullptr ? name : "";
    if (wanted.empty() || wanted == "None") {
        if (mInputOpen)
            mPorts->CloseInput();
        mInputDevice = uint32(-1);
        mInputOpen = false;
        return 0;
    }
    std::vector<std::string> names = RefreshInputs();
    if (std::find(names.begin(), names.end(), wanted) == names.end())
        return -1;
    uint32 device = 0;
    {
        // mOutputsMutex guards the input table too.
        std::lock_guard guard(mOutputsMutex);
        device = DeviceNumber(mInputTable, wanted);
    }
    if (mInputOpen && device == mInputDevice)
        return 0;
    if (mInputOpen) {
        mPorts->CloseInput();
        mInputOpen = false;
    }
    // The callback holds a plain pointer to this engine, which is why the destructor closes the
    // input before anything else.
    if (mPorts->OpenInput(wanted, [this](uint32 message) { MidiInProc(message); }) != 0)
        return -1;
    // Keys still down on the former device can't be released through the new one; left in the
    // table, they would keep the count above zero and the silence timeout from ever firing.
    for (auto& held : mHeldNotes)
        held = 0;
    mHeldNoteCount = 0;
    mInputDevice = device;
    mInputOpen = true;
    return 0;
}

void RTMidiEngine::MidiInProc(uint32 message) {
    // Times count from the time base that StartRecording sets, so they can be stored in a take as
    // they are.
    uint32 time = NowMillis() - mTimeBase.load();
    uint32 status = message & 0xFF;
    // Of the system messages, timing clock, start, continue, stop and song position pass; others,
    // such as system exclusive and active sensing, end here.
    if (status >= 0xF0 && status != 0xFA && status != 0xFC && status != 0xFB && status != 0xF8 &&
        status != 0xF2)
        return;
    ProcessInput(message, time, this);
}

// Handles one message on the caller's thread, up to its queuing for the dispatcher. A null engine
// means the global one, which is created if need be; a time of uint32(-1) means "now".
int32 RTMidiEngine::ProcessInput(uint32 message, uint32 time, RTMidiEngine* engine) {
    if (engine == nullptr)
        engine = GetMidiEngine();
    uint32 status = message & 0xFF;
    if (status == 0xFA || status == 0xFB || status == 0xFC) {
        // Start, continue and stop become codes 0, 1 and 2. They return here, so they are neither
        // recorded nor passed to listeners.
        uint32 code = status == 0xFA ? 0 : (status == 0xFB ? 1 : 2);
        return engine->mTransportCallback != nullptr ? engine->mTransportCallback(code) : 0;
    }
    if (status == 0xF2) {
        // The position is 14 bits, low part first, and is packed above code 3: data bytes 16 and 1
        // give 144, and the callback gets 3 | 144 << 4 = 2307.
        uint32 position = ((message >> 8) & 0x7F) | ((message >> 16) & 0x7F) << 7;
        return engine->mTransportCallback != nullptr ? engine->mTransportCallback(3 | position << 4) : 0;
    }
    if (status == 0xFE)
        return 0;
    if (time == uint32(-1))
        time = NowMillis() - engine->mTimeBase.load();

    uint32 kind = status & 0xF0;
    uint32 note = (message >> 8) & 0x7F;
    // A note-on with velocity 0 is a release by the MIDI standard. It is rewritten before
    // recording and key tracking, so the rest needs to test one form only: 0x003C91 becomes
    // 0x003C81.
    if (kind == 0x90 && ((message >> 16) & 0x7F) == 0) {
        message = (message & ~uint32(0xF0)) | 0x80;
        kind = 0x80;
    }

    bool notePassedBeforeTake = false;
    if (engine->mRecording) {
        std::lock_guard guard(engine->mRecordingMutex);
        // StartRecording clears the key table, so a release that finds its key up belongs to a
        // press from before the take.
        if (kind == 0x80 && engine->mHeldNotes[note].load() == 0) {
            // The key went down before the take: its release is not part of it.
            notePassedBeforeTake = true;
        } else {
            bool isNote = kind == 0x80 || kind == 0x90;
            // Notes always count. Other messages are kept only if mRecordEverything is 1, and
            // never while waiting for the first event, so moving a wheel does not start the take.
            bool qualifies = isNote || (engine->mRecordEverything == 1 && !engine->mWaitingForFirstEvent);
            if (qualifies) {
                if (engine->mWaitingForFirstEvent) {
                    // The take begins with its first note: if that comes 3 seconds after
                    // StartRecording, the base moves forward by those 3 seconds and the note gets
                    // time 0.
                    engine->mTimeBase = NowMillis();
                    time = 0;
                    engine->mWaitingForFirstEvent = false;
                }
                engine->mRecorded.push_back({time, message});
                // A device's timing clock runs on while nothing is played: it never holds back the
                // end that silence gives a take.
                if (status != kTimingClock)
                    engine->mLastEventTime = engine->mTimeBase.load() + time;
            }
        }
    }
    // The count follows the key table: a key pressed twice, or released without being pressed (a lost
    // message, a device's doubled note-on), changes neither.
    if (kind == 0x90) {
        // The exchange sets the key and tells its former state in one step. This follows the
        // recording above, which has to see whether the key was down before this message.
        if (engine->mHeldNotes[note].exchange(1) == 0)
            ++engine->mHeldNoteCount;
    } else if (kind == 0x80 || notePassedBeforeTake) {
        if (engine->mHeldNotes[note].exchange(0) != 0)
            --engine->mHeldNoteCount;
    }
    // Done for every message that gets here, recorded or not; a release left out of the take must
    // still end the note on the instrument.
    engine->mDispatcher->Push(message, time);
    return 0;
}

void RTMidiEngine::AddInputListener(MidiInputCallback callback, void* context) {
    std::lock_guard guard(mInputLock);
    mListeners.push_back({callback, context});
}

void RTMidiEngine::RemoveInputListener(MidiInputCallback callback, void* context) {
    {
        std::lock_guard guard(mInputLock);
        mListeners.erase(std::remove_if(mListeners.begin(), mListeners.end(),
                                        [&](const MidiInputListener& listener) {
                                            return listener.callback == callback &&
                                                   listener.context == context;
                                        }),
                         mListeners.end());
    }
    // Once this returns the listener does not run any more: wait for a pass in progress (unless called
    // from a listener, on the dispatch thread itself).
    if (!mDispatcher->IsDispatchThread()) {
        // Taking and dropping the mutex is the wait itself. The caller must not hold a lock that a
        // listener needs, or the two would wait for each other.
        std::lock_guard pass(mPassMutex);
    }
}

void RTMidiEngine::DispatchInput(uint32 message) {
    std::lock_guard pass(mPassMutex);
    std::vector<MidiInputListener> listeners;
    {
        std::lock_guard guard(mInputLock);
        // Listeners run from a copy, without mInputLock, so one may add or remove listeners from
        // inside its callback. An added one is first called with the next message.
        listeners = mListeners;
    }
    bool handled = false;
    // Every listener gets the message, even after one has handled it; the results decide only
    // whether the instrument plays it as well.
    for (const MidiInputListener& listener : listeners) {
        if (listener.callback != nullptr && listener.callback(listener.context, message))
            handled = true;
    }
    if (!handled)
        RouteToTarget(*this, message);
}

// Both limits are in seconds, and 0 turns one off: `stopAfterSilence` counts from the last event,
// `timeout` from the start while nothing has been recorded.
int32 RTMidiEngine::StartRecording(CxLooper* notify, bool waitForFirstEvent, uint32 stopAfterSilence,
                                   uint32 timeout) {
    {
        std::lock_guard guard(mRecordingMutex);
        mRecorded.clear();
        mTimeBase = NowMillis();
        mNotifyLooper = notify;
        mStopAfterSilence = stopAfterSilence;
        mTimeout = timeout;
        // Zero means "no event yet" and selects which of the two limits CheckRecordingTimeouts
        // applies.
        mLastEventTime = 0;
        mWaitingForFirstEvent = waitForFirstEvent;
        for (auto& held : mHeldNotes)
            held = 0;
        mHeldNoteCount = 0;
        // Set last and under the lock, so an arriving message can't be recorded against the
        // previous take's time base or settings.
        mRecording = true;
    }
    // The thread is started once and serves later takes too; it ends in the destructor. Between
    // takes it wakes and finds nothing to check.
    if (!mTimeoutThread.joinable()) {
        mTimeoutThread = std::thread([this] { RecordingTimeoutLoop(); });
        // Named by its starter, so it carries the name from its first moment on.
        pthread_setname_np(mTimeoutThread.native_handle(), "MIDITimer");
    }
    return 0;
}

void RTMidiEngine::EndRecording() {
    // The events stay, and can be read or taken afterwards.
    mRecording = false;
}

int32 RTMidiEngine::RecordedEventCount() {
    std::lock_guard guard(mRecordingMutex);
    return int32(mRecorded.size());
}

void RTMidiEngine::RecordedEventAt(int32 index, uint32* time, uint32* message) {
    std::lock_guard guard(mRecordingMutex);
    // An index outside the take, negative ones included, gives uint32(-1) for both values.
    bool inRange = index >= 0 && index < int32(mRecorded.size());
    if (time != nullptr)
        *time = inRange ? mRecorded[size_t(index)].time : uint32(-1);
    if (message != nullptr)
        *message = inRange ? mRecorded[size_t(index)].message : uint32(-1);
}

// Made for reading a running take piece by piece: pass the returned count as the next `from`. With
// 5 events, a `from` of 3 appends two and returns 5. Start again from 0 once the take has been
// emptied.
int32 RTMidiEngine::CopyRecordedEvents(size_t from, std::vector<RecordedMidiEvent>& out) {
    std::lock_guard guard(mRecordingMutex);
    if (from < mRecorded.size())
        out.insert(out.end(), mRecorded.begin() + std::ptrdiff_t(from), mRecorded.end());
    return int32(mRecorded.size());
}

// Hands the events over in an array that the caller must free with delete[], or null when there
// are none. Recording is not stopped: if it is on, what follows forms a new take counted from now.
// With `events` null, the recorded events are discarded.
int32 RTMidiEngine::TakeRecording(uint32* count, RecordedMidiEvent** events) {
    std::lock_guard guard(mRecordingMutex);
    uint32 n = uint32(mRecorded.size());
    if (count != nullptr)
        *count = n;
    if (events != nullptr) {
        *events = nullptr;
        if (n > 0) {
            *events = new RecordedMidiEvent[n];
            std::copy(mRecorded.begin(), mRecorded.end(), *events);
        }
    }
    mRecorded.clear();
    mTimeBase = NowMillis();
    mLastEventTime = 0;
    for (auto& held : mHeldNotes)
        held = 0;
    mHeldNoteCount = 0;
    return 0;
}

// Cuts a running take in two. With events at 100, 900 and 1500 and a split of 1000, the first two
// are handed out and the third stays, now at 500. The array belongs to the caller, as with
// TakeRecording.
int32 RTMidiEngine::TakeRecordingBefore(uint32 split, uint32* count, RecordedMidiEvent** events) {
    std::lock_guard guard(mRecordingMutex);
    // Events arrive in time order, but a device's own stamps may not: every later one stays.
    std::vector<RecordedMidiEvent> taken;
    std::vector<RecordedMidiEvent> kept;
    // An event exactly at the split stays for the next take.
    for (const RecordedMidiEvent& event : mRecorded)
        (event.time < split ? taken : kept).push_back(event);
    const uint32 n = uint32(taken.size());
    if (count != nullptr)
        *count = n;
    if (events != nullptr) {
        *events = nullptr;
        if (n > 0) {
            *events = new RecordedMidiEvent[n];
            std::copy(taken.begin(), taken.end(), *events);
        }
    }
    // The kept events count from the split; only keys pressed after it are held in the next take.
    for (auto& held : mHeldNotes)
        held = 0;
    int32 held = 0;
    // Replays the kept events to rebuild the key table. A key pressed before the split thus counts
    // as up, and ProcessInput will leave its later release out of the new take.
    for (RecordedMidiEvent& event : kept) {
        event.time -= split;
        const uint32 kind = event.message & 0xF0u;
        std::atomic<uint8>& key = mHeldNotes[(event.message >> 8) & 0x7F];
        if (kind == 0x90 && key.exchange(1) == 0)
            ++held;
        else if (kind == 0x80 && key.exchange(0) != 0)
            --held;
    }
    mHeldNoteCount = held;
    mRecorded.swap(kept);
    // The base moves by what the events lost, so real times hold: base 5000 with 1500 and base
    // 6000 with 500 are both 6500.
    mTimeBase = mTimeBase.load() + split;
    mLastEventTime = mRecorded.empty() ? 0 : mTimeBase.load() + mRecorded.back().time;
    return 0;
}

void RTMidiEngine::CheckRecordingTimeouts() {
    if (!mRecording)
        return;
    CxLooper* notify = nullptr;
    uint32 silence = 0;
    uint32 timeout = 0;
    {
        // The settings are copied so that the message below is posted without the lock, which
        // ProcessInput also needs.
        std::lock_guard guard(mRecordingMutex);
        notify = mNotifyLooper;
        silence = mStopAfterSilence;
        timeout = mTimeout;
    }
    uint32 now = NowMillis();
    uint32 last = mLastEventTime;
    bool noteHeld = mHeldNoteCount > 0;
    // The signed difference stays right when the millisecond counter wraps. With 2 seconds of
    // silence and a last event at 10000, nothing happens at 12000 and the limit is passed at
    // 12001. A held key suspends both limits.
    bool silent = silence > 0 && last != 0 && !noteHeld && int32(now - (silence * 1000 + last)) > 0;
    bool nothingPlayed =
        timeout > 0 && last == 0 && !noteHeld && int32(now - (timeout * 1000 + mTimeBase.load())) > 0;
    // This only notifies and does not end the take; the message is repeated at each check until
    // recording ends or the condition no longer holds. It carries the low 32 bits of the engine's
    // address.
    if ((silent || nothingPlayed) && notify != nullptr)
        notify->PostFields(kMidiRecordingTimeout,
                           {{"i32:lParam", int32(uint32(reinterpret_cast<uintptr_t>(this)))}});
}

void RTMidiEngine::RecordingTimeoutLoop() {
    std::unique_lock lock(mStopMutex);
    while (!mStopping) {
        mStopSignal.wait_for(lock, std::chrono::milliseconds(200), [this] { return mStopping.load(); });
        if (mStopping)
            break;
        // The check runs unlocked, so the destructor can set mStopping meanwhile. A limit may be
        // noticed up to about 200 ms late.
        lock.unlock();
        CheckRecordingTimeouts();
        lock.lock();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Singleton and live-input target

RTMidiEngine* GetMidiEngine() {
    // Creates the engine at first use, under the lock, so two threads can't make two. The pointer
    // stays owned by gEngine and ends with the next SetMidiEngine.
    std::lock_guard guard(gEngineMutex);
    if (!gEngine)
        gEngine = std::make_unique<RTMidiEngine>(MidiPorts::Create());
    return gEngine.get();
}

RTMidiEngine* ExistingMidiEngine() {
    // Never waits for the lock. Null can therefore also mean that another thread held it just now,
    // and does not prove that there is no engine.
    std::unique_lock guard(gEngineMutex, std::try_to_lock);
    return guard.owns_lock() ? gEngine.get() : nullptr;
}

namespace {
// Render passes running now; a pass that begins after the swap below finds the new engine.
std::atomic<int32> gRenderUses{0};
} // namespace

// Must be constructed before the engine pointer is fetched and kept until its last use; a pointer
// fetched earlier is not covered by the count.
MidiEngineRenderUse::MidiEngineRenderUse() {
    gRenderUses.fetch_add(1);
}

MidiEngineRenderUse::~MidiEngineRenderUse() {
    gRenderUses.fetch_sub(1);
}

void SetMidiEngine(std::unique_ptr<RTMidiEngine> engine) {
    // Declared outside the locked block, so the old engine is destroyed after the lock is
    // released. Its destructor joins threads, and one of them waiting for gEngineMutex would never
    // finish otherwise. The caller must not hold a MidiEngineRenderUse itself, as the wait below
    // would then not end.
    std::unique_ptr<RTMidiEngine> previous;
    {
        std::lock_guard guard(gEngineMutex);
        previous = std::move(gEngine);
        gEngine = std::move(engine);
    }
    // A render pass may still use the old engine's clock: it goes when the passes that could see it end
    // (a pass never waits, so this is at most one block).
    if (previous)
        while (gRenderUses.load() != 0)
            std::this_thread::yield();
}

void SetMidiClockSources(const std::atomic<uint64>* position, const std::atomic<int32>* rate) {
    // GetMidiEngine constructs under the same lock, so an engine made there either reads the new
    // sources or is already present to be updated here.
    std::lock_guard guard(gEngineMutex);
    gClockPosition.store(position);
    gClockRate.store(rate);
    if (gEngine && gEngine->Clock() != nullptr) {
        gEngine->Clock()->SetPositionSource(position);
        gEngine->Clock()->SetRate(rate);
    }
}

void ResetMidiEngineGlobals() {
    // The engine goes first: this joins its dispatch thread, so no message is routed to the target
    // while it is being cleared.
    SetMidiEngine(nullptr);
    TargetState& state = Targets();
    std::lock_guard guard(state.mutex);
    state.hasTarget = false;
    state.target = MidiInputTarget();
    state.channel = 0;
    state.port = 0;
    state.hasFallback = false;
    state.fallback = MidiInputTarget();
}

void SetMidiInputTarget(const MidiInputTarget* track, void* /*unused*/, const MidiInputTarget* fallback) {
    TargetState& state = Targets();
    // Keys still down would sound on the old target for ever, their releases going to the new one (or
    // nowhere): they are released there first, also when no target follows.
    RTMidiEngine* engine = CurrentEngine();
    if (engine != nullptr && engine->HeldNoteCount() >= 1)
        ReleaseHeldNotes(*engine);
    // Null keeps the present fallback; SetMidiInputFallback is the call that removes it.
    if (fallback != nullptr) {
        std::lock_guard guard(state.mutex);
        state.fallback = *fallback;
        state.hasFallback = true;
    }
    if (track == nullptr) {
        std::lock_guard guard(state.mutex);
        state.hasTarget = false;
        state.channel = 0;
        // Makes a device fallback play on the main output.
        state.port = uint32(-1);
        return;
    }
    std::lock_guard guard(state.mutex);
    state.hasTarget = true;
    state.target = *track;
    // Tracks count channels from 1, messages from 0: 1 becomes 0 and 16 becomes 15.
    state.channel = uint8((track->midiChannel - 1) & 0x0F);
    state.port = uint32(VstBridgeMode ? track->bridgedPort : track->port);
}

void SetMidiInputFallback(const MidiInputTarget* fallback) {
    TargetState& state = Targets();
    bool targeted = false;
    {
        std::lock_guard guard(state.mutex);
        targeted = state.hasTarget;
    }
    RTMidiEngine* engine = CurrentEngine();
    // Under a target the held keys sound there and not on the fallback, so they are left alone.
    if (!targeted && engine != nullptr && engine->HeldNoteCount() >= 1)
        ReleaseHeldNotes(*engine);
    std::lock_guard guard(state.mutex);
    state.hasFallback = fallback != nullptr;
    state.fallback = fallback != nullptr ? *fallback : MidiInputTarget();
}

// Tells whether a fallback is set; without one, the caller's value is left untouched.
bool GetMidiInputFallback(MidiInputTarget* fallback) {
    TargetState& state = Targets();
    std::lock_guard guard(state.mutex);
    if (state.hasFallback && fallback != nullptr)
        *fallback = state.fallback;
    return state.hasFallback;
}

void SetMidiInputChannel(uint8 channel) {
    TargetState& state = Targets();
    std::lock_guard guard(state.mutex);
    // Counted from 0, unlike a target's midiChannel, and replaced by the next SetMidiInputTarget.
    state.channel = channel & 0x0F;
}

// Gives the target, else the fallback with channel 0, else null. The pointer refers to the shared
// state and not to a copy, so what it shows changes with the next call that sets the target or
// fallback.
const MidiInputTarget* GetMidiInputTarget(uint8* channel) {
    TargetState& state = Targets();
    std::lock_guard guard(state.mutex);
    if (state.hasTarget) {
        if (channel != nullptr)
            *channel = state.channel;
        return &state.target;
    }
    if (channel != nullptr)
        *channel = 0;
    return state.hasFallback ? &state.fallback : nullptr;
}
