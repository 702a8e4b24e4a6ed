/*
 * Feeds an audio output from a list of song players through a ring buffer. The output's callback
 * advances the played-sample counter, signals the render thread and copies out what earlier passes
 * left; the render thread then mixes players, synthesiser, VST instruments and audio tracks into a
 * new block under engineLock and writes it to the ring. An export runs the same pass on its
 * caller's thread while the offline flag keeps the callbacks and the render thread out. Opening
 * runs from SetDevice through OpenOutput, which installs the callbacks, to StartOutput. Players
 * that are retired or ask for disposal normally wait in a table until a later purge deletes them,
 * because another thread may still be using one.
 */
#include "BaseClasses/Audio/RTAudioEngine.h"

#include "BaseClasses/Audio/AudioNotifier.h"
#include "BaseClasses/Audio/FileAudioOutput.h"
#include "BaseClasses/Audio/RTAudioEngineBridge.h"
#include "BaseClasses/Audio/RenderRest.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/SoundFile.h"
#include "BaseClasses/Core/VstAbi.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/SongUpdater.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Platform/AlsaOutput.h"
#include "Platform/DebugOutput.h"
#include "Platform/JackOutput.h"
#include "Platform/NullAudioOutput.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The engine constructed last, not owned. A destructor clears it only if it still points to that
// engine, so an older engine going away does not unhook a newer one.
RTAudioEngine* gEngine = nullptr;
// Copied into an engine by its constructor; engines that already exist keep the factory they have.
RTAudioEngine::OutputFactory gNewEngineFactory = nullptr;
void* gNewEngineFactoryContext = nullptr;

constexpr int32 kRenderThreadPriority = 120;

void PullInterleaved16(void* context, int16* buffer, uint32 frames) {
    static_cast<RTAudioEngine*>(context)->FillInterleaved16(buffer, frames);
}

void PullPlanarFloat(void* context, float* left, float* right, uint32 frames) {
    static_cast<RTAudioEngine*>(context)->FillPlanarFloat(left, right, frames);
}

bool OutputMayRest(void*) {
    return RenderRest::IsResting();
}

} // namespace

// Requests are counted, not merged: three signals before the render thread gets to run lead to
// three passes. The mutex is released before the notify, so the woken thread does not run straight
// into a lock still held.
void RTAudioEngine::RenderRequest::Signal() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++count;
        signalled = true;
    }
    condition.notify_one();
}

// Takes one request. The predicate covers spurious wake-ups as well as requests that arrived
// before the wait began; signalled is not cleared here, so after the first Signal the count alone
// decides.
void RTAudioEngine::RenderRequest::Wait() {
    std::unique_lock<std::mutex> guard(mutex);
    condition.wait(guard, [this] { return count > 0 && signalled; });
    --count;
}

RTAudioEngine::RTAudioEngine()
    : mixBuffer(new float[size_t(kMaxBlockFrames) * 2]()),
      ringBuffer(kRingInitialFrames, kRingMaximumFrames, int32(2 * sizeof(float))),
      scratchLeft(new float[kMaxBlockFrames]()), scratchRight(new float[kMaxBlockFrames]()),
      vstRecords(new VstMidiEvent[kMaxVstEvents + 1]()),
      vstEventBlock(new uint8[offsetof(VstEvents, events) + sizeof(VstEvent*) * (kMaxVstEvents + 1)]()),
      discard(new int16[size_t(kMaxBlockFrames) * 2]()), bridgeLink(std::make_unique<BridgeLink>(this)) {
    // Set before the render thread is started below, so that code reached from that thread already
    // finds the engine through Get.
    gEngine = this;
    outputFactory = gNewEngineFactory;
    outputFactoryContext = gNewEngineFactoryContext;
    RenderRest::Reset();
    // The songs the render thread plays are brought up to date there, not on the render thread.
    SongUpdater::Start();
    // Created after the buffers, the factory and the song updater are in place, because a pass may
    // begin as soon as Resume is called.
    renderThread = std::make_unique<CxThread>("AudioRenderer", &RTAudioEngine::RenderThreadEntry,
                                              kRenderThreadPriority, this);
    renderThread->Resume();
    // MIDI device and companion events are timed against what this engine has played.
    SetMidiClockSources(&outputSampleCounter, &sampleRate);
}

// The order matters: the output stops asking for blocks, the render thread is joined, and then the
// players are deleted without taking the lock. Players that are not temporary are dropped from the
// list but not deleted here.
RTAudioEngine::~RTAudioEngine() {
    // First, so that the MIDI clock stops reading this engine's counter well before it goes.
    if (gEngine == this)
        SetMidiClockSources(nullptr, nullptr);
    // Set before the Signal below. RenderLoop tests it right after waking, and without that signal
    // the thread would stay asleep in Wait and WaitForExit would not return.
    quit = true;
    if (output)
        output->Stop();
    renderRequest.Signal();
    renderThread->WaitForExit();
    SongUpdater::Stop();
    CloseOutput();
    // No thread reaches the engine any more: the players still waiting out their delay go now.
    for (int32 i = 0; i < disposedCount; ++i)
        delete disposed[i].player;
    disposedCount = 0;
    // So do the temporary players (previews) that had not reached their disposal: they are the engine's.
    for (int32 i = 0; i < players.CountItems(); ++i) {
        if (PlayerAt(i)->temporary)
            delete PlayerAt(i);
    }
    players.MakeEmpty();
    PublishPlayers();
    if (gEngine == this)
        gEngine = nullptr;
}

RTAudioEngine* RTAudioEngine::Get() {
    return gEngine;
}

uint32 RTAudioEngine::RenderThreadEntry(void* engine) {
    static_cast<RTAudioEngine*>(engine)->RenderLoop();
    return 0;
}

// Answers each request with at most one pass. quit is tested again after Wait because the
// destructor's last signal carries no block to render.
void RTAudioEngine::RenderLoop() {
    uint64 previous = 0;
    while (!quit.load()) {
        renderRequest.Wait();
        if (quit.load())
            break;
        // The exporter renders synchronously; a woken render thread leaves the blocks to it.
        if (offline.load())
            continue;
        // Read once per pass, as a callback may change it meanwhile; the position and the length
        // rendered must come from the same value.
        const uint32 n = blockFrames.load();
        const uint64 position = NextRenderPosition(previous, outputSampleCounter.load(), n);
        previous = position;
        RenderBlock(position, n, false);
    }
}

// Keeps the timeline continuous when the device has taken several blocks before the render thread
// ran. With 480 frames and previous 4800, a counter of 5760 (two blocks on) gives 5280, and the
// next pass then reaches 5760. A counter of 5280 is used as it stands, and so is 7200, five blocks
// on: the position jumps there instead of catching up.
uint64 RTAudioEngine::NextRenderPosition(uint64 previous, uint64 counter, uint32 frames) {
    const uint64 n = frames;
    const bool catchUp =
        counter == previous + 2 * n || counter == previous + 3 * n || counter == previous + 4 * n;
    return catchUp ? previous + n : counter;
}

// Null is passed through without touching the list. The key is written under the lock because
// FindPlayer compares it under the same lock.
SongPlayer* RTAudioEngine::AddPlayer(SongPlayer* player, uint64 key) {
    if (player == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(engineLock);
    player->key = key;
    // The composition's player goes first, where FirstPlayer finds it, even while a preview that was
    // stopped still waits for the render pass to let it go.
    if (key == 0)
        players.AddItem(player, 0);
    else
        players.AddItem(player);
    PublishPlayers();
    // While the engine rests, ConsumeBlock sends no requests, so without this the new player could
    // sit in the list unrendered.
    RenderRest::Wake();
    return player;
}

// Takes the player out without deleting it. RenderBlock holds the same lock for a whole pass, so a
// call from another thread returns after a running pass has finished with the list.
void RTAudioEngine::RemovePlayer(SongPlayer* player) {
    std::lock_guard<std::recursive_mutex> guard(engineLock);
    players.RemoveItem(player);
    PublishPlayers();
}

// Mirrors the list's length and first entry into atomics for readers that do not take engineLock.
// It has to follow each change of the list, or those readers go on seeing a player that has left.
void RTAudioEngine::PublishPlayers() {
    playerCount.store(players.CountItems(), std::memory_order_release);
    firstPlayer.store(players.CountItems() > 0 ? PlayerAt(0) : nullptr, std::memory_order_release);
}

SongPlayer* RTAudioEngine::PlayerAt(int32 index) const {
    return static_cast<SongPlayer*>(players.ItemAt(index));
}

// Does not wait for the lock, so null means either that no player has the key or that another
// thread, such as the renderer in a pass, holds the list. With duplicate keys the player nearest
// the front is returned.
SongPlayer* RTAudioEngine::FindPlayer(uint64 key) {
    std::unique_lock<std::recursive_mutex> guard(engineLock, std::try_to_lock);
    if (!guard.owns_lock())
        return nullptr;
    for (int32 i = 0; i < players.CountItems(); ++i) {
        if (SongPlayer* player = PlayerAt(i); player->key == key)
            return player;
    }
    return nullptr;
}

// Deletes the listed players at once, without the delay and the playerUses check that PurgeLocked
// applies. The caller must know that nobody still holds one; RetireAllPlayers is the gentler way.
void RTAudioEngine::DeleteAllPlayers() {
    std::lock_guard<std::recursive_mutex> guard(engineLock);
    for (int32 i = 0; i < players.CountItems(); ++i)
        delete PlayerAt(i);
    players.MakeEmpty();
    PublishPlayers();
}

void RTAudioEngine::RetireAllPlayers() {
    std::lock_guard<std::recursive_mutex> guard(engineLock);
    // Purging first frees disposal slots, so that fewer players meet a full table below.
    PurgeLocked();
    const int64 now = SystemTime();
    // The index moves on only past a player that stays; after RemoveItem the next player has slid
    // into the same place.
    for (int32 i = 0; i < players.CountItems();) {
        SongPlayer* player = PlayerAt(i);
        // A preview plays a song of its own: it is stopped as any stop ends it (its end is reported, its
        // button pops up) and stays for the next render pass, which sends its notes off and lets it go.
        if (player->temporary && player->ownsSong && (player->running.load() || player->stopPending.load())) {
            // A player that is merely stopPending has been stopped already, and a second Stop is
            // not issued.
            if (player->running.load())
                player->Stop();
            ++i;
            continue;
        }
        players.RemoveItem(i);
        // With every disposal slot taken the player goes at once, as before.
        if (disposedCount < kMaxDisposedPlayers)
            disposed[disposedCount++] = DisposedPlayer{now, player};
        else
            delete player;
    }
    PublishPlayers();
}

bool RTAudioEngine::IsAnyPlayerRunning() {
    // Another thread's hold only means the list is read without the lock.
    std::unique_lock<std::recursive_mutex> guard(engineLock, std::try_to_lock);
    for (int32 i = 0; i < players.CountItems(); ++i) {
        if (PlayerAt(i)->running.load())
            return true;
    }
    return false;
}

// While this is set the callbacks hand out silence without moving the counter or reading the ring
// buffer, and RenderLoop drops its requests. RenderOffline relies on that to be the one user of
// both.
void RTAudioEngine::SetOffline(bool value) {
    offline = value;
}

// The lower bound keeps the gain above zero: 0 becomes 0.0001, about -80 dB, and 3.0 becomes 2.0,
// about +6 dB.
void RTAudioEngine::SetMasterGain(float gain) {
    masterGain = std::clamp(gain, 0.0001f, 2.0f);
}

// A rate or length that is not positive leaves the present value alone, so SetFormat(44100, 0)
// changes just the rate. Longer blocks are cut to what the mix buffers hold.
void RTAudioEngine::SetFormat(int32 rate, uint32 frames) {
    if (rate > 0)
        sampleRate = rate;
    if (frames > 0)
        blockFrames = std::min(frames, kMaxBlockFrames);
}

namespace {

constexpr const char* kApiJack = "JACK";
constexpr const char* kApiAlsa = "ALSA";
constexpr const char* kApiAlsaDirect = "ALSA Direct";
constexpr const char* kAlsaDefaultName = "Default";
constexpr const char* kAlsaDefaultPcm = "default";

// The order counts, because SetDevice takes the first name when it is given none. For plain ALSA
// that is \"Default\", which exists even without a card; ALSA Direct lists card devices alone and
// can come back empty.
std::vector<std::string> ListDevices(int32 kind) {
    std::vector<std::string> names;
    if (kind == RTAudioEngine::kOutputJack)
        return JackOutput::FindServers();
    if (kind == RTAudioEngine::kOutputAlsa)
        names.push_back(kAlsaDefaultName);
    for (const AlsaOutput::CardDevice& device : AlsaOutput::ListCardDevices())
        names.push_back(device.name);
    return names;
}

// The ALSA PCM of a listed device name; empty when no device has the name.
std::string AlsaPcmFor(const std::string& name, AlsaOutput::Mode mode) {
    const bool plug = mode == AlsaOutput::Mode::kPlug;
    // \"Default\" is a name ListDevices offers for the plug mode only. In direct mode it is looked
    // up like any card name.
    if (plug && name == kAlsaDefaultName)
        return kAlsaDefaultPcm;
    for (const AlsaOutput::CardDevice& device : AlsaOutput::ListCardDevices()) {
        if (device.name == name)
            return AlsaOutput::PcmName(device, mode);
    }
    return {};
}

// The title and text of an output that failed to open; the system's reason follows when the output
// knew it.
std::pair<const char*, std::string> DescribeFailure(int32 kind, const std::string& device, int32 code,
                                                    const std::string& reason) {
    std::string text;
    const char* title = "Audio Error";
    if (kind == RTAudioEngine::kOutputJack) {
        title = "JACK Error";
        text = "Failed to connect to the JACK server '" + device + "'";
    } else if (kind == RTAudioEngine::kOutputAlsa || kind == RTAudioEngine::kOutputAlsaDirect) {
        title = "ALSA Error";
        if (code == AudioOutput::kDeviceBusy)
            text = ("Device is already in use.");
        else if (code == AudioOutput::kFormatRefused && kind == RTAudioEngine::kOutputAlsaDirect)
            text = ("The device refused the sample rate, sample format or period size.");
        else if (kind == RTAudioEngine::kOutputAlsaDirect)
            text = ("ALSA device initialization failed.");
        else
            text = "Failed to initialize '" + device + "'";
    } else {
        text = "Failed to initialize '" + device + "'";
    }
    if (!reason.empty()) {
        // The full stop gives way to the reason, so \"Device is already in use.\" becomes \"Device
        // is already in use: \" and the reason.
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        text += ": " + reason;
    }
    return {title, text};
}

} // namespace

// Takes a snapshot of whether a JACK server is there. The API indices depend on it: index 0 is
// JACK with a server and ALSA without, so indices obtained before a change must not be used after
// it.
void RTAudioEngine::InitJack() {
    jackAvailable = !JackOutput::FindServers().empty();
}

// Must match the lengths of the two tables in HostApiName, which uses it as its bounds check.
int32 RTAudioEngine::CountHostApis() const {
    return jackAvailable ? 3 : 2;
}

const char* RTAudioEngine::HostApiName(int32 api) const {
    static constexpr const char* kWithJack[] = {kApiJack, kApiAlsa, kApiAlsaDirect};
    static constexpr const char* kWithoutJack[] = {kApiAlsa, kApiAlsaDirect};
    if (api < 0 || api >= CountHostApis())
        return nullptr;
    return jackAvailable ? kWithJack[api] : kWithoutJack[api];
}

namespace {

// Returns 0 for null and for names that are not listable APIs. \"Null\", \"File\" and \"None\" are
// among those, and SetDevice handles them itself.
int32 KindOfApi(const char* name) {
    if (name == nullptr)
        return 0;
    const std::string api = name;
    if (api == kApiJack)
        return RTAudioEngine::kOutputJack;
    if (api == kApiAlsa)
        return RTAudioEngine::kOutputAlsa;
    if (api == kApiAlsaDirect)
        return RTAudioEngine::kOutputAlsaDirect;
    return 0;
}

} // namespace

// Lists the devices afresh on each call and replaces deviceNames, which ends the life of the
// pointers DeviceName gave out before.
int32 RTAudioEngine::CountDevices(int32 api) {
    const int32 kind = KindOfApi(HostApiName(api));
    deviceNames = kind != 0 ? ListDevices(kind) : std::vector<std::string>();
    return int32(deviceNames.size());
}

// The pointer refers into deviceNames and holds until the next CountDevices or DeviceName call, so
// copy it before asking for another. An index that is out of range after the fresh listing gives
// null.
const char* RTAudioEngine::DeviceName(int32 api, int32 device) {
    if (HostApiName(api) == nullptr)
        return nullptr;
    if (CountDevices(api) <= device || device < 0)
        return nullptr;
    return deviceNames[size_t(device)].c_str();
}

bool RTAudioEngine::IsOutputDevice(int32 api, int32) const {
    return HostApiName(api) != nullptr;
}

// Translates API names found in settings from Windows to their nearest counterpart here. Null
// means there is nothing to translate, not that the name is invalid; \"ASIO\" becomes JACK when a
// server is there and ALSA otherwise.
const char* RTAudioEngine::MapLegacyHostApi(const char* api, bool jack) {
    if (api == nullptr)
        return nullptr;
    const std::string name = api;
    if (name == "Windows MME" || name == "WASAPI Shared Mode")
        return kApiAlsa;
    if (name == "WASAPI Exclusive Mode")
        return kApiAlsaDirect;
    if (name == "ASIO")
        return jack ? kApiJack : kApiAlsa;
    return nullptr;
}

// Takes effect at the next OpenOutput; an output that is already open stays.
void RTAudioEngine::SetOutputFactory(OutputFactory factory, void* context) {
    outputFactory = factory;
    outputFactoryContext = context;
}

void RTAudioEngine::SetOutputFactoryForNewEngines(OutputFactory factory, void* context) {
    gNewEngineFactory = factory;
    gNewEngineFactoryContext = context;
}

void RTAudioEngine::SetOutputNotifyHandler(OutputNotifyHandler handler, void* context) {
    // The context is stored before the handler because RelayNotification loads the handler first:
    // when it sees a newly set handler, the matching context is already in place.
    notifyContext = context;
    notifyHandler = handler;
}

// Hooked up in OpenOutput for the built-in JACK output. Without a handler the notification is
// dropped.
void RTAudioEngine::RelayNotification(void* engine, int32 code) {
    auto* self = static_cast<RTAudioEngine*>(engine);
    if (OutputNotifyHandler handler = self->notifyHandler.load())
        handler(self->notifyContext.load(), code);
}

// Returns 0 on success and -1 otherwise. Refusals before CloseOutput, such as an unknown API,
// bridge mode or a missing JACK server, leave the current output as it was; later failures leave
// it closed. With start false the output is opened but silent until StartOutput.
int32 RTAudioEngine::SetDevice(const char* api, const char* device, int32 rate, int32 bufferMs,
                               int32 channelPair, bool start) {
    if (api == nullptr) {
        AudioNotifier::Alert("Audio Error", "SetDevice: host api is NULL");
        return -1;
    }
    if (device == nullptr) {
        AudioNotifier::Alert("Audio Error", "SetDevice: device name is NULL");
        return -1;
    }
    // A device name stored with a Windows API means nothing to its replacement, so it is emptied
    // and the first listed device is chosen below.
    if (const char* mapped = MapLegacyHostApi(api, jackAvailable)) {
        api = mapped;
        device = "";
    }
    const std::string name = api;
    // Handled before the bridge check, so audio can be disabled in bridge mode too. 480 frames at
    // 48000 Hz make 10 ms blocks, which gives the rest of the engine a valid format without an
    // output.
    if (name == "None" || name == "Audio Disabled") {
        CloseOutput();
        sampleRate = 48000;
        blockFrames = 480;
        outputKind = kOutputNone;
        currentDevice.clear();
        silentFallback = false;
        return 0;
    }
    int32 kind = KindOfApi(api);
    if (name == "Null")
        kind = kOutputNull;
    else if (name == "File")
        kind = kOutputFile;
    lastFailureText.clear();
    // In bridge mode this fails without a text, and so OpenOutputOrSilence knows of no failure to
    // report.
    if (kind == 0 || (kind == kOutputJack && !jackAvailable) || bridged) {
        if (!bridged)
            lastFailureText = kind == kOutputJack ? "No JACK server is running"
                                                  : "The host API '" + name + "' is not available";
        return -1;
    }

    std::string chosen = device;
    if (kind == kOutputJack || kind == kOutputAlsa || kind == kOutputAlsaDirect) {
        const std::vector<std::string> names = ListDevices(kind);
        if (chosen.empty() && !names.empty())
            chosen = names.front();
        // A JACK server that is not there is not an error of the current output: it stays.
        if (kind == kOutputJack && std::find(names.begin(), names.end(), chosen) == names.end()) {
            lastFailureText = "The JACK server '" + chosen + "' is not running";
            return -1;
        }
    }

    // The old output goes first because the new one may be the same device, and a device held
    // directly may not open twice.
    CloseOutput();
    // Recorded before the attempt, so after a failure GetCurrentDevice still names what was asked
    // for.
    currentDevice = chosen;
    currentChannelPair = channelPair;
    outputKind = kind;
    silentFallback = false;
    const int32 code = OpenOutput(kind, chosen, rate, bufferMs, channelPair);
    DiagnosticLog("RTAudioEngine: open API '%s' device '%s' at %d Hz, %d ms: %d\n", name.c_str(),
                  chosen.c_str(), int(rate), int(bufferMs), int(code));
    if (code != 0) {
        // Every failure leaves the output closed and says why; the format is the one asked for.
        CloseOutput();
        sampleRate = rate > 0 ? rate : 48000;
        ShowFailure(kind, chosen, code);
        return -1;
    }
    // What the device granted replaces what was requested. A rate outside 1 to 384000 is taken as
    // 48000, and a period of 0 becomes 1 frame so that the block length is not zero.
    const int32 granted = output->SampleRate();
    sampleRate = granted >= 1 && granted <= 384000 ? granted : 48000;
    blockFrames = std::clamp<uint32>(output->PeriodFrames(), 1, kMaxBlockFrames);
    outputOpen = true;
    // Done before the start, so the instruments have the new format before the device asks for its
    // first block.
    PushFormatToInstruments();
    if (start && StartOutput() != 0) {
        // Has to be read before CloseOutput, which destroys the output that knows the reason.
        lastFailureReason = output->FailureReason();
        CloseOutput();
        ShowFailure(kind, chosen, AudioOutput::kFailed);
        return -1;
    }
    return 0;
}

// The text is kept even while alerts are held back, because OpenOutputOrSilence builds its single
// message from lastFailureText.
void RTAudioEngine::ShowFailure(int32 kind, const std::string& device, int32 code) {
    const auto [title, text] = DescribeFailure(kind, device, code, lastFailureReason);
    lastFailureText = text;
    if (!holdAlerts)
        AudioNotifier::Alert(title, text.c_str());
}

// Returns 0 when a real output plays, 1 when the Null output stands in, and -1 when that failed as
// well. In bridge mode it passes on SetDevice's result without any fallback.
int32 RTAudioEngine::OpenOutputOrSilence(const char* api, const char* device, int32 sampleRate,
                                         int32 bufferMs, int32 channelPair, bool firstDevice) {
    const std::string wantedApi = api != nullptr ? api : "";
    const std::string wantedDevice = device != nullptr ? device : "";
    silentFallback = false;
    usedFirstDevice = false;
    fallbackText.clear();
    fallbackReason.clear();
    lastFailureText.clear();
    lastFailureReason.clear();
    // The tries below report nothing of their own: one message says what happened in the end.
    holdAlerts = true;
    int32 status = SetDevice(api, device, sampleRate, bufferMs, channelPair, true);
    // Copied now because the second try overwrites lastFailureText, and the message should speak
    // of the device the user chose.
    std::string failure = lastFailureText;
    // A stored device that is gone: the API's first device (its default) plays instead.
    if (status != 0 && firstDevice && !wantedDevice.empty() && api != nullptr && !bridged) {
        status = SetDevice(api, "", 0, bufferMs, channelPair, true);
        usedFirstDevice = status == 0;
    }
    holdAlerts = false;
    if (status == 0 || bridged)
        return status;
    if (failure.empty())
        failure = lastFailureText;
    if (failure.empty())
        failure = "The host API '" + wantedApi + "' is not available";
    // The message adds its own full stop after the reason, so trailing ones are removed here.
    while (!failure.empty() && (failure.back() == '.' || failure.back() == '\n'))
        failure.pop_back();
    fallbackReason = failure;
    const std::string named = wantedDevice.empty() ? wantedApi : wantedApi + ", " + wantedDevice;
    fallbackText = "No audio output could be opened (" + named + "). " + failure +
                   ".\n\nVellatone goes on without sound: playback, the meters and the audio export work. "
                   "Choose an output under Settings > Audio.";
    if (SetDevice("Null", "", sampleRate, bufferMs, 0, true) != 0)
        return -1;
    // Set after the call, since SetDevice clears it on its way.
    silentFallback = true;
    AudioNotifier::Alert("Audio Error", fallbackText.c_str());
    return 1;
}

std::vector<std::string> RTAudioEngine::PlaybackPorts() const {
    return output != nullptr ? output->PlaybackPorts() : std::vector<std::string>();
}

// Builds, wires and opens an output, and hands it to the member only when Open succeeded; a failed
// one is destroyed on return. Callers close the previous output first. A factory that returns null
// falls through to the built-in kinds, and one that delivers gets the listed device name, not an
// ALSA PCM name.
int32 RTAudioEngine::OpenOutput(int32 kind, const std::string& device, int32 rate, int32 bufferMs,
                                int32 channelPair) {
    std::unique_ptr<AudioOutput> made =
        outputFactory != nullptr ? outputFactory(outputFactoryContext, kind) : nullptr;
    std::string target = device;
    if (made == nullptr) {
        switch (kind) {
        case kOutputJack: {
            auto jack = std::make_unique<JackOutput>();
            jack->SetChannelPair(channelPair);
            jack->SetNotifyCallback(&RelayNotification, this);
            made = std::move(jack);
            break;
        }
        case kOutputAlsa:
        case kOutputAlsaDirect: {
            const auto mode = kind == kOutputAlsa ? AlsaOutput::Mode::kPlug : AlsaOutput::Mode::kDirect;
            target = AlsaPcmFor(device, mode);
            if (target.empty()) {
                // The name is empty here when the listing was empty, which happens with ALSA
                // Direct and no card. Otherwise the named device has vanished from the list.
                lastFailureReason =
                    device.empty() ? "no sound card was found" : "the device is not connected";
                return AudioOutput::kFailed;
            }
            made = std::make_unique<AlsaOutput>(mode);
            break;
        }
        case kOutputFile:
            made = std::make_unique<FileAudioOutput>();
            break;
        default:
            made = std::make_unique<NullAudioOutput>();
            break;
        }
    }
    // The callbacks are installed before Open, so they are in place whenever the output begins to
    // pull.
    made->SetInterleaved16Callback(&PullInterleaved16, this);
    made->SetPlanarFloatCallback(&PullPlanarFloat, this);
    made->SetRestQuery(&OutputMayRest, nullptr);
    const int32 code = made->Open(target.c_str(), rate, bufferMs);
    lastFailureReason.clear();
    if (code != 0) {
        lastFailureReason = made->FailureReason();
        // A positive code is turned into kFailed, so callers see 0 or one of the output's own
        // negative codes.
        return code < 0 ? code : AudioOutput::kFailed;
    }
    output = std::move(made);
    return 0;
}

// Reports the last selection, not whether it is open: CloseOutput leaves outputKind and
// currentDevice alone. Either pointer may be null.
void RTAudioEngine::GetCurrentDevice(CxString* api, CxString* device) const {
    const char* apiName = "N/A";
    const char* deviceName = "N/A";
    switch (outputKind) {
    case kOutputJack:
        apiName = kApiJack;
        deviceName = currentDevice.c_str();
        break;
    case kOutputAlsa:
        apiName = kApiAlsa;
        deviceName = currentDevice.c_str();
        break;
    case kOutputAlsaDirect:
        apiName = kApiAlsaDirect;
        deviceName = currentDevice.c_str();
        break;
    case kOutputNull:
        apiName = "Null";
        deviceName = currentDevice.c_str();
        break;
    case kOutputFile:
        apiName = "File";
        deviceName = currentDevice.c_str();
        break;
    case kOutputNone:
        apiName = deviceName = "Audio Disabled";
        break;
    case kOutputDefault:
        apiName = "Default API";
        deviceName = "Default Device";
        break;
    default:
        break;
    }
    if (api != nullptr)
        api->SetTo(apiName);
    if (device != nullptr)
        device->SetTo(deviceName);
}

int32 RTAudioEngine::StartOutput() {
    if (!outputOpen || !output)
        return -1;
    // The ring buffer may be empty at the start, so short blocks are not counted until one whole
    // block has been delivered.
    underruns = 0;
    primed = false;
    return output->Start() == 0 ? 0 : -1;
}

void RTAudioEngine::StopOutput() {
    if (outputOpen && output)
        output->Stop();
}

// May be called at any time and repeatedly. The selection survives, so ReopenJack can still read
// the server's name from currentDevice.
void RTAudioEngine::CloseOutput() {
    if (output) {
        output->Stop();
        output->Close();
        output.reset();
    }
    outputOpen = false;
}

// Opens the same server again with the same channel pair and a new rate and buffer length.
// outputKind stays JACK even when this fails, so a later call can try again.
void RTAudioEngine::ReopenJack(int32 rate, int32 bufferMs) {
    if (outputKind != kOutputJack || bridged)
        return;
    const std::string server = currentDevice;
    CloseOutput();
    if (OpenOutput(kOutputJack, server, rate, bufferMs, currentChannelPair) != 0) {
        ShowFailure(kOutputJack, server, AudioOutput::kFailed);
        return;
    }
    lastFailureReason.clear();
    sampleRate = output->SampleRate() > 0 ? output->SampleRate() : 48000;
    blockFrames = std::clamp<uint32>(output->PeriodFrames(), 1, kMaxBlockFrames);
    outputOpen = true;
    PushFormatToInstruments();
    if (StartOutput() != 0) {
        lastFailureReason = output->FailureReason();
        CloseOutput();
        ShowFailure(kOutputJack, server, AudioOutput::kFailed);
    }
}

// Stops the output without closing it. From then on SetDevice refuses to open devices and
// ReopenJack returns at once.
void RTAudioEngine::SetBridged() {
    bridged = true;
    StopOutput();
}

// Sets a format for running without a device. The length is rounded down to a multiple of 8: 44100
// Hz and 10 ms give 441, then 440. The 64-bit product avoids overflow, and the lower bound of 0
// keeps a negative product from turning into a huge unsigned length.
void RTAudioEngine::SetNoOutputFormat(int32 rate, int32 bufferMs, int32 kind) {
    sampleRate = rate;
    blockFrames =
        std::min<uint32>(uint32(std::max<int64>(int64(rate) * bufferMs / 1000, 0)) & ~7u, kMaxBlockFrames);
    CloseOutput();
    if (kind == kOutputNone)
        outputKind = kOutputNone;
}

// The first whole block primes the output, and a short one after that counts as an underrun. One
// that comes earlier is just the ring buffer filling up.
void RTAudioEngine::NoteDelivery(int32 delivered, uint32 frames) {
    if (uint32(delivered) >= frames)
        primed = true;
    else if (primed.load())
        underruns.fetch_add(1);
}

// Sheds delay when more is buffered than needed, one block at a time. With 480 frames and a factor
// of 3, a fill of 1440 frames or more drops a block at the 21st such call; from 4800 frames a
// count of 3 is enough. Both levels share the count, which a drop resets and a call with a lower
// fill does not.
void RTAudioEngine::ThrowAwayBlock(uint32 frames, uint32 thresholdFactor) {
    const uint64 available = uint64(ringBuffer.FramesAvailable());
    if (available >= 10 * uint64(frames)) {
        if (++overfillStreak >= 3) {
            int32 delivered = 0;
            ringBuffer.ReadInt16(discard.get(), int32(frames), &delivered);
            overfillStreak = 0;
        }
    } else if (available >= uint64(thresholdFactor) * frames) {
        if (++overfillStreak >= 21) {
            int32 delivered = 0;
            ringBuffer.ReadInt16(discard.get(), int32(frames), &delivered);
            overfillStreak = 0;
        }
    }
}

// The device's block length becomes the render length. The counter moves before the signal because
// RenderLoop derives the block's position from it, and it keeps running at rest, so the MIDI clock
// goes on.
void RTAudioEngine::ConsumeBlock(uint32 frames) {
    if (frames != blockFrames.load())
        blockFrames = frames;
    outputSampleCounter.fetch_add(frames);
    // A resting engine's block is silence: the render thread sleeps on.
    if (!RenderRest::IsResting())
        renderRequest.Signal();
}

void RTAudioEngine::FillInterleaved16(int16* buffer, uint32 frames) {
    // A device block longer than the buffers is served in slices the buffers hold.
    while (frames > 0) {
        const uint32 slice = std::min(frames, kMaxBlockFrames);
        if (offline.load()) {
            std::memset(buffer, 0, size_t(slice) * 4);
        } else {
            // Read before ConsumeBlock: a wake during this slice must not turn the silence already
            // due into an underrun.
            const bool resting = RenderRest::IsResting();
            ConsumeBlock(slice);
            ThrowAwayBlock(slice, 3);
            int32 delivered = 0;
            ringBuffer.ReadInt16(buffer, int32(slice), &delivered);
            // Silence played at rest is no underrun; after it the first whole block is a fresh start.
            if (resting)
                primed = false;
            else
                NoteDelivery(delivered, slice);
            // Whatever the ring buffer could not supply becomes silence. With 300 of 480 frames
            // delivered, samples 600 to 959 are cleared.
            std::fill(buffer + size_t(delivered) * 2, buffer + size_t(slice) * 2, int16(0));
        }
        buffer += size_t(slice) * 2;
        frames -= slice;
    }
}

// The same path as FillInterleaved16 with separate channels, except that a backlog is tolerated up
// to five blocks instead of three before it counts.
void RTAudioEngine::FillPlanarFloat(float* left, float* right, uint32 frames) {
    while (frames > 0) {
        const uint32 slice = std::min(frames, kMaxBlockFrames);
        if (offline.load()) {
            std::fill(left, left + slice, 0.0f);
            std::fill(right, right + slice, 0.0f);
        } else {
            const bool resting = RenderRest::IsResting();
            ConsumeBlock(slice);
            ThrowAwayBlock(slice, 5);
            int32 delivered = 0;
            ringBuffer.ReadFloatPlanar(left, right, int32(slice), &delivered);
            // Silence played at rest is no underrun; after it the first whole block is a fresh start.
            if (resting)
                primed = false;
            else
                NoteDelivery(delivered, slice);
            std::fill(left + delivered, left + slice, 0.0f);
            std::fill(right + delivered, right + slice, 0.0f);
        }
        left += slice;
        right += slice;
        frames -= slice;
    }
}

// Keeps the first player from being purged for as long as this object lives, so it should be
// short-lived: while one exists, PurgeLocked deletes nothing. It does not hold off
// DeleteAllPlayers. With a null engine nothing is counted on either end.
RTAudioEngine::PlayerUse::PlayerUse(RTAudioEngine* engine) : mEngine(engine) {
    if (mEngine == nullptr)
        return;
    // Counted before the player is read: a purge that finds no use deletes only players taken out of the
    // list before this reads it.
    mEngine->playerUses.fetch_add(1, std::memory_order_seq_cst);
    mPlayer = mEngine->FirstPlayer();
}

RTAudioEngine::PlayerUse::~PlayerUse() {
    if (mEngine != nullptr)
        mEngine->playerUses.fetch_sub(1, std::memory_order_seq_cst);
}

// The caller holds engineLock. Players past the delay are deleted and the rest move forward in
// place; if only the second of three is due, the first and third end up in slots 0 and 1. kept
// cannot overtake i, so no entry is overwritten before it is read.
void RTAudioEngine::PurgeLocked() {
    // A player read meanwhile waits for the next purge, after the use.
    if (playerUses.load(std::memory_order_seq_cst) != 0)
        return;
    const int64 now = SystemTime();
    int32 kept = 0;
    for (int32 i = 0; i < disposedCount; ++i) {
        if (now - disposed[i].time > kDisposalDelay)
            delete disposed[i].player;
        else
            disposed[kept++] = disposed[i];
    }
    disposedCount = kept;
}

// Gives up when the lock is taken. The players stay in the table, and the next render pass purges
// anyway.
void RTAudioEngine::PurgeDisposedPlayers() {
    std::unique_lock<std::recursive_mutex> guard(engineLock, std::try_to_lock);
    if (guard.owns_lock())
        PurgeLocked();
}

// A live pass does not wait, since a late block is of no more use than a missing one. An export
// must not lose a block, so it waits for the lock.
void RTAudioEngine::RenderBlock(uint64 position, uint32 frames, bool offlinePass) {
    std::unique_lock<std::recursive_mutex> guard(engineLock, std::defer_lock);
    if (offlinePass)
        guard.lock();
    else if (!guard.try_lock())
        return; // the block is skipped: the output finds less in the ring buffer
    const MidiEngineRenderUse midiUse;
    PurgeLocked();
    RenderPass(position, std::min(frames, kMaxBlockFrames), offlinePass);
}

void RTAudioEngine::RenderPass(uint64 position, uint32 n, bool offlinePass) {
    if (n == 0)
        return;
    const uint64 seen = RenderRest::BeginPass();
    renderPosition = position;
    float* mix = mixBuffer.get();
    // Without a synthesiser nothing overwrites the mix, and the later stages add to it, so
    // leftovers of the previous block would be heard again.
    std::fill(mix, mix + size_t(n) * 2, 0.0f);
    std::fill(scratchLeft.get(), scratchLeft.get() + n, 0.0f);
    std::fill(scratchRight.get(), scratchRight.get() + n, 0.0f);

    for (int32 i = 0; i < players.CountItems();) {
        SongPlayer* player = PlayerAt(i);
        if (player->disposeRequested.load()) {
            // With every disposal slot taken the player waits in the list for a later block.
            if (disposedCount < kMaxDisposedPlayers) {
                players.RemoveItem(i);
                PublishPlayers();
                // The player is parked, not deleted, since a PlayerUse on another thread may still
                // hold it; PurgeLocked frees it in a later pass.
                disposed[disposedCount++] = DisposedPlayer{SystemTime(), player};
                continue;
            }
        } else if (!player->clockDriven.load()) {
            // Players with clockDriven set are passed over here, but MixAudioTracks below still
            // visits them.
            player->RenderBlock(position, n, mix, scratchLeft.get(), scratchRight.get());
        }
        ++i;
    }

    // The synthesiser writes the block; everything after it adds.
    if (SF2Synth* synth = SF2Synth::Existing(); synth != nullptr)
        synth->Render(mix, int32(n), offlinePass);

    RenderVSTiInstances(position, n, mix, offlinePass);

    for (int32 i = 0; i < players.CountItems(); ++i)
        PlayerAt(i)->MixAudioTracks(position, n, mix);

    // Loaded once, so a change made during the pass applies from the next block on. The peaks
    // start from their stored values and therefore build up over blocks.
    const float gain = masterGain.load();
    float peakLeft = masterPeakLeft.load(std::memory_order_relaxed);
    float peakRight = masterPeakRight.load(std::memory_order_relaxed);
    bool silent = true;
    for (uint32 i = 0; i < n; ++i) {
        float left = mix[2 * i];
        float right = mix[2 * i + 1];
        if (gain != 1.0f) {
            left *= gain;
            right *= gain;
        }
        // Measured after the gain but before the clamp, so an overload stays visible: 0.8 at a
        // gain of 1.5 records 1.2, while the mix gets 1.0.
        peakLeft = std::max(peakLeft, left);
        peakRight = std::max(peakRight, right);
        silent = silent && left == 0.0f && right == 0.0f;
        mix[2 * i] = std::clamp(left, -1.0f, 1.0f);
        mix[2 * i + 1] = std::clamp(right, -1.0f, 1.0f);
    }
    masterPeakLeft.store(peakLeft, std::memory_order_relaxed);
    masterPeakRight.store(peakRight, std::memory_order_relaxed);

    // A block that does not fit is lost; the ring buffer's refusal is all that happens.
    ringBuffer.Write(mix, int32(n));

    if (!offlinePass) {
        // Nothing left to sound or to clean up: the next device blocks need no pass until a wake.
        bool quiet = silent && disposedCount == 0;
        for (int32 i = 0; quiet && i < players.CountItems(); ++i) {
            const SongPlayer* player = PlayerAt(i);
            // Each of these flags means work that only another pass can finish, so a single one
            // keeps the engine awake.
            quiet = !player->running.load() && !player->stopPending.load() &&
                    !player->deClickPending.load() && !player->disposeRequested.load();
        }
        RenderRest::EndPass(seen, quiet, SF2Synth::Existing() != nullptr);
    }
}

int64 RTAudioEngine::RenderOffline(SongPlayer* player, SoundFile* file, int64 maxFrames) {
    return RenderOffline(player, file, maxFrames, 0, nullptr);
}

// Renders on the calling thread as fast as the file takes it. Returns the frames written, tail
// included, -1 for a null argument or a failed write, and -2 when progress returns false; frames
// written before a failure or cancel are not taken back.
int64 RTAudioEngine::RenderOffline(SongPlayer* player, SoundFile* file, int64 maxFrames, int64 tailFrames,
                                   const OfflineProgress& progress) {
    if (player == nullptr || file == nullptr)
        return -1;
    // Fixed for the whole export, because the buffers below are sized from it.
    const uint32 n = blockFrames.load();
    std::vector<int16> samples(size_t(n) * 2);
    std::vector<float> frames(size_t(n) * 2);
    SetOffline(true);
    // Whatever a device left in the ring buffer is not part of the export.
    for (int32 left = ringBuffer.FramesAvailable(); left > 0; left = ringBuffer.FramesAvailable()) {
        int32 delivered = 0;
        ringBuffer.Read(frames.data(), std::min<int32>(left, int32(n)), &delivered);
    }
    // The program keeps one synthesiser: each render starts it afresh, whatever played before.
    {
        // Taking the lock also waits for a live pass that began before the offline flag was set,
        // so the synthesiser is not restarted in the middle of its block.
        std::lock_guard<std::recursive_mutex> guard(engineLock);
        if (SF2Synth* synth = SF2Synth::Existing())
            synth->StartOfflineRender();
    }
    int64 written = 0;
    int64 result = 0;
    int64 tailLeft = tailFrames;
    // The limit is tested between blocks, so the result can pass it by less than one block: with a
    // limit of 1000 and 480 frames the loop ends at 1440.
    while (written < maxFrames) {
        // Read before rendering, so the block in which the song ends still counts as song. The
        // tail begins with the next one: 1000 tail frames at 480 per block take three blocks.
        const bool playing = player->running.load();
        if (!playing && tailLeft <= 0)
            break;
        // fetch_add returns the old value, so n is added to get the counter after the step, the
        // same position the render thread would see after ConsumeBlock.
        const uint64 position = outputSampleCounter.fetch_add(n) + n;
        RenderBlock(position, n, true);
        int32 delivered = 0;
        ringBuffer.Read(frames.data(), int32(n), &delivered);
        // Nothing delivered means no progress is possible, for instance with a block length of 0.
        // The export ends with what it has and reports no error.
        if (delivered <= 0)
            break;
        // RenderPass has clamped the samples to -1 to 1, so the product fits 16 bits. The cast
        // cuts towards zero: 0.5 becomes 16383.
        for (int32 i = 0; i < delivered * 2; ++i)
            samples[size_t(i)] = int16(frames[size_t(i)] * 32767.0f);
        if (file->WriteFrames(samples.data(), delivered) != 0) {
            result = -1;
            break;
        }
        written += delivered;
        if (!playing)
            tailLeft -= delivered;
        if (progress && !progress(written)) {
            result = -2;
            break;
        }
    }
    // The exits from the loop all lead here; skipping this would leave the device playing silence.
    SetOffline(false);
    return result < 0 ? result : written;
}
