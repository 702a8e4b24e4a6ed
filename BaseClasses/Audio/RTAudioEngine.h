#pragma once
// The audio engine: the "AudioRenderer" thread renders one block of stereo float audio each time the
// output has taken one; the players put their events into the instruments' queues, the SoundFont
// synthesiser renders into the mix, the master stage applies gain and clipping, and the block goes into
// the ring buffer that the output pulls from. RenderBlock is the render pass itself: the render thread
// calls it per device block, and the offline render calls it synchronously, block after block.
//
// The render pass never allocates, never touches a file and never waits for a lock the user interface
// may hold: device-driven passes only try the engine lock (a block whose lock is taken is skipped);
// offline passes run on the exporting thread and wait.

#include "BaseClasses/Audio/AudioRingBuffer.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AudioOutput;
class CxThread;
class Instrument;
class Phrase;
class PhraseDefinition;
class Song;
class Track;
class SongPlayer;
class SoundFile;
class VSTiInstance;
struct VstEvents;
struct VstMidiEvent;
struct VstTimeInfo;

class RTAudioEngine {
public:
    // Output kinds.
    static constexpr int32 kOutputDefault = -1;
    static constexpr int32 kOutputNone = -2;
    static constexpr int32 kOutputJack = -3;
    static constexpr int32 kOutputAlsa = -4;
    static constexpr int32 kOutputAlsaDirect = -6;
    static constexpr int32 kOutputNull = -7;
    static constexpr int32 kOutputFile = -8;

    // Makes the output of a kind in place of the built-in backends (tests); null for the built-in one.
    using OutputFactory = std::unique_ptr<AudioOutput> (*)(void* context, int32 kind);
    // Receives what an output reports from its own thread (JACK: 2011 shut down, 2012 period changed,
    // 2013 rate changed); the shell posts it to the main looper, which calls ReopenJack or SetDevice.
    using OutputNotifyHandler = void (*)(void* context, int32 code);

    // Buffers are sized for blocks of this many frames; longer device blocks are served in slices.
    static constexpr uint32 kMaxBlockFrames = 8192;
    static constexpr int32 kRingInitialFrames = 128000;
    static constexpr int32 kRingMaximumFrames = 256000;
    // Disposed players wait this long before they are deleted (other threads may still hold them).
    static constexpr int64 kDisposalDelay = 3000000;
    static constexpr int32 kMaxDisposedPlayers = 64;

    RTAudioEngine();
    ~RTAudioEngine();
    RTAudioEngine(const RTAudioEngine&) = delete;
    RTAudioEngine& operator=(const RTAudioEngine&) = delete;

    // The engine of the process (set by the constructor, cleared by the destructor).
    static RTAudioEngine* Get();

    // The player registry. Adding, removing and deleting wait for the engine lock (at most one render
    // pass: the render thread never waits for anyone while it holds it), so no player is lost or left
    // behind; the queries do not wait: while another thread holds the lock FindPlayer answers null and
    // IsAnyPlayerRunning reads the list without it.
    SongPlayer* AddPlayer(SongPlayer* player, uint64 key);
    void RemovePlayer(SongPlayer* player);
    SongPlayer* PlayerAt(int32 index) const;
    SongPlayer* FindPlayer(uint64 key);
    void DeleteAllPlayers();
    // Takes every player out of the list at once but deletes them only after the disposal delay, as the
    // render pass does with disposed ones: a thread that took a player a moment ago (the playback
    // follower, a regeneration) may still read it while the composition is replaced. A playing preview of
    // a song of its own is stopped instead and left to the render pass, which sends its notes off.
    void RetireAllPlayers();
    bool IsAnyPlayerRunning();
    // Published by whoever changes the list (under the engine lock), read by any thread without it: the
    // render pass takes players out while the interface asks which one plays.
    int32 CountPlayers() const { return playerCount.load(std::memory_order_acquire); }
    SongPlayer* FirstPlayer() const { return firstPlayer.load(std::memory_order_acquire); }
    // Held by a thread that reads the first player for a while without the engine lock (the playback
    // follower's rounds): while any is held, disposed players are not deleted, so the reader never meets
    // its player freed however long it was kept from running (the disposal delay alone only makes that
    // unlikely). Taking and letting go never wait.
    class PlayerUse {
    public:
        explicit PlayerUse(RTAudioEngine* engine);
        ~PlayerUse();
        PlayerUse(const PlayerUse&) = delete;
        PlayerUse& operator=(const PlayerUse&) = delete;
        SongPlayer* Player() const { return mPlayer; }

    private:
        RTAudioEngine* mEngine;
        SongPlayer* mPlayer = nullptr;
    };

    void SetOffline(bool offline);
    bool IsOffline() const { return offline.load(); }
    // Held by an export from its first file to its last: the host's blocks leave the main player to it
    // (neither start it nor play it), between its files too.
    void HoldMainPlayerForExport(bool held) { exportHold.store(held); }
    bool MainPlayerHeldForExport() const { return exportHold.load(); }
    // Clamped to 0.0001 .. 2.0.
    void SetMasterGain(float gain);
    float MasterGain() const { return masterGain.load(); }

    // Looks for a JACK server once (the shell calls it after creating the engine): "JACK" is listed, as
    // host API 0, only when one answered.
    void InitJack();
    bool IsJackAvailable() const { return jackAvailable; }
    // The host APIs the settings page lists: "JACK" (when available), "ALSA", "ALSA Direct".
    int32 CountHostApis() const;
    const char* HostApiName(int32 api) const;
    // The devices of a listed API, read again by CountDevices; DeviceName's text is valid until the next
    // CountDevices or DeviceName call.
    int32 CountDevices(int32 api);
    const char* DeviceName(int32 api, int32 device);
    bool IsOutputDevice(int32 api, int32 device) const;
    // The stored names of an old settings file's host API: "Windows MME" and "WASAPI Shared Mode" become
    // "ALSA", "WASAPI Exclusive Mode" "ALSA Direct", "ASIO" "JACK" (or "ALSA" without JACK). Null for any
    // other name. A mapped entry drops its device name.
    static const char* MapLegacyHostApi(const char* api, bool jackAvailable);

    // Opens an output: "None" and "Audio Disabled" close it (48000 Hz, 480 frames); "ALSA", "ALSA Direct"
    // and "JACK" open a listed device (an empty name opens the first); "Null" paces like a device without
    // playing; "File" writes what it pulls to the WAVE named as the device. 0, or -1 with the output
    // closed and the cause shown ("ALSA Error", "JACK Error", "Audio Error").
    int32 SetDevice(const char* api, const char* device, int32 sampleRate, int32 bufferMs, int32 channelPair,
                    bool start);
    // The start's open (and the settings' choice): the output asked for, else (with firstDevice, for a
    // stored device that is gone) that API's first device; when none opens, the "Null" output paces
    // playback without sound, so the transport, the meters and the export still work, and one "Audio
    // Error" names the device and the system's reason (the tries show nothing of their own). 0 when an
    // output asked for opened, 1 on the silent fallback, -1 when not even that opened (bridged:
    // SetDevice's result).
    int32 OpenOutputOrSilence(const char* api, const char* device, int32 sampleRate, int32 bufferMs,
                              int32 channelPair, bool firstDevice = true);
    // True while the "Null" output plays because the chosen one failed; the text says why.
    bool IsSilentFallback() const { return silentFallback; }
    // True when OpenOutputOrSilence could not open the device asked for and the API's first one plays.
    bool UsedFirstDevice() const { return usedFirstDevice; }
    const std::string& FallbackText() const { return fallbackText; }
    // The failure alone, in one line ("Failed to initialize 'Default': No such file or directory").
    const std::string& FallbackReason() const { return fallbackReason; }
    // The text of the last failure SetDevice met (shown or held), empty after a success.
    const std::string& LastFailureText() const { return lastFailureText; }
    // True while an output plays to a listener: not "Null", "File" or none, not bridged.
    bool IsOutputAudible() const {
        return outputOpen && !bridged && outputKind != kOutputNull && outputKind != kOutputFile;
    }
    // The names of the current output, as SetDevice takes them.
    void GetCurrentDevice(CxString* api, CxString* device) const;
    int32 StartOutput();
    void StopOutput();
    void CloseOutput();
    // Opens the JACK server again (it decides rate and period); nothing for other outputs.
    void ReopenJack(int32 sampleRate, int32 bufferMs);
    bool IsNotJack() const { return outputKind != kOutputJack; }
    // The open output's physical playback ports (JACK's), for choosing the pair it plays on; on the
    // thread that sets the device.
    std::vector<std::string> PlaybackPorts() const;
    // The output goes off for good: the plug-in bridge drives the players from now on.
    void SetBridged();
    bool IsBridged() const { return bridged.load(); }
    // Bridged mode (RTAudioEngineBridge.cpp), on the bridge's thread, once per host block and companion
    // port: the timeline moves on once per host block, the players append the port's events of the
    // block (song position hostSample, frames from offset on) after the *eventCount records already in
    // events, never beyond capacity, and the MIDI clock's messages for the port follow. It only tries
    // the engine lock: while another thread holds it the players sit the block out.
    void ProcessBridgeBlock(bool hostPlaying, int64 hostSample, int32 offset, int32 frames, int32* eventCount,
                            VstMidiEvent* events, int32 capacity, int32 port);
    // The host's tempo changed: the players see it in their next bridged block.
    void RaiseBridgeTempoChanged();
    // The host played at its last bridged block.
    bool BridgeHostPlaying() const;
    // The bridged timeline: the host's blocks move the counter instead of a device.
    void SetOutputSampleCounter(uint64 counter);
    // Takes the player at index out of the list and records it for deletion 3 s later. False, the player
    // left where it is, while another thread holds the engine lock or every disposal slot is taken.
    bool TryDisposePlayerAt(int32 index);
    // Sets the format of a closed output: rate, and frames of bufferMs rounded down to a multiple of 8.
    void SetNoOutputFormat(int32 sampleRate, int32 bufferMs, int32 kind);
    int32 OutputKind() const { return outputKind; }
    bool IsOutputOpen() const { return outputOpen; }
    void SetOutputFactory(OutputFactory factory, void* context);
    // The factory engines created from now on start with (a test's failing device for the program's
    // own engine); null for the built-in backends.
    static void SetOutputFactoryForNewEngines(OutputFactory factory, void* context);
    void SetOutputNotifyHandler(OutputNotifyHandler handler, void* context);
    bool HasOutputNotifyHandler() const { return notifyHandler.load() != nullptr; }
    // Device callbacks since the output started that found fewer frames than they played, once the
    // first whole block had come (the first callbacks of a start always find the ring buffer empty).
    uint64 CountUnderruns() const { return underruns.load(); }

    // The device callbacks: each advances the timeline by the frames it takes and asks for one new
    // block; an underrun plays silence.
    void FillInterleaved16(int16* buffer, uint32 frames);
    void FillPlanarFloat(float* left, float* right, uint32 frames);

    // One render pass of frames at position: disposal, players, synthesiser, audio tracks, master stage,
    // ring buffer. offline waits for every lock instead of skipping.
    void RenderBlock(uint64 position, uint32 frames, bool offline);
    // Where the render thread's next block starts: one block on from the previous one when the output
    // has moved two to four blocks since (it catches up block by block), else at the output's counter.
    static uint64 NextRenderPosition(uint64 previous, uint64 counter, uint32 frames);
    // Deletes the disposed players whose 3 s have passed.
    void PurgeDisposedPlayers();

    // The deterministic offline render: renders block after block at consecutive positions while the
    // player runs (at most maxFrames), and writes each block to the file as 16-bit samples (x 32767,
    // truncated). The player must be registered and cued. Frames written, or -1 when a write failed.
    int64 RenderOffline(SongPlayer* player, SoundFile* file, int64 maxFrames);
    // The same with a tail: once the player has stopped, whole blocks go on until at least tailFrames more
    // are written (reverb and release tails). The progress function, when set, sees the frames written so
    // far after every block; false cancels. -2 for a cancelled render.
    using OfflineProgress = std::function<bool(int64 framesWritten)>;
    int64 RenderOffline(SongPlayer* player, SoundFile* file, int64 maxFrames, int64 tailFrames,
                        const OfflineProgress& progress);

    int32 SampleRate() const { return sampleRate.load(); }
    uint32 BlockFrames() const { return blockFrames.load(); }
    // Sets the rate and block length an offline render (or a test) uses without an output.
    void SetFormat(int32 rate, uint32 frames);
    uint64 OutputSampleCounter() const { return outputSampleCounter.load(); }
    uint64 RenderPosition() const { return renderPosition.load(); }
    AudioRingBuffer& RingBuffer() { return ringBuffer; }
    // The engine lock, for the operations of other parts that work under it (scoped guards only; the
    // device-driven render only tries it).
    std::recursive_mutex& EngineLock() { return engineLock; }

    // A VST instance's registration with the engine (on the main thread): the engine's time provider,
    // then Start with the engine's rate and block length. 0.
    int32 AttachInstrument(VSTiInstance* instance);
    // After an output has opened: every plug-in instrument is given the engine's rate and block length
    // and switched on; nothing while another thread holds the plug-in roster.
    void PushFormatToInstruments();
    // One block of one running instance: its due events into a VST event block, the plug-in's process
    // call into the scratch buffers, its first two outputs (times its gain) added into the mix.
    void RenderVSTiBlock(VSTiInstance* instance, uint64 position, uint32 frames, float* mix);
    // The engine's time information for plug-ins.
    static void FillTimeInfo(VstTimeInfo* info, int32 flags);
    // The event block holds this many events; later live events wait for the next block, further block
    // events are dropped.
    static constexpr int32 kMaxVstEvents = 499;

    // Previews: notes and note sets put straight into an instrument's queue, sounding from the first
    // block at or after their time (engine samples; "now" is the output sample counter). Channels are
    // 1..16 except for the five live VST operations, which take 0..15 and send with time 0 (the next
    // block, as real-time events). A velocity above 127 plays 127, one of 0 or below 64. An articulation
    // word (0xFFFFFFFF: none) holds a key-switch note in bits 24-31 (none when 128 or more) with its
    // velocity in bits 16-23, and a controller in bits 8-15 (none when 128 or more) with its value in
    // bits 0-7; the key switch is released 2000 samples after it is struck.
    void PreviewInstrumentNote(float tempo, const Instrument* instrument, int32 channel, int32 startTicks,
                               int32 lengthTicks, int32 note, int32 velocity, uint32 articulation);
    // A note on the track's instrument, channel and output: at the tempo at tick 0 of its song, from now;
    // or at the tempo at startTicks, from now plus startTicks.
    void PreviewTrackNote(Track* track, int32 lengthTicks, int32 note, int32 velocity, uint32 articulation);
    void PreviewTrackNoteAt(Track* track, int32 startTicks, int32 lengthTicks, int32 note, int32 velocity,
                            uint32 articulation);
    // A held note: its note-off is the caller's.
    void InstrumentNoteOn(const Instrument* instrument, int32 channel, int32 note, uint8 velocity,
                          uint32 articulation);
    // A phrase's processed notes on its track, at the tempo where the phrase lies, from now; nothing while
    // any player runs.
    void PreviewPhrase(Track* track, Phrase* phrase);
    // A phrase's processed notes, from now; nothing while any player runs.
    void PreviewPhraseOn(const Instrument* instrument, int32 channel, int32 outputId, const Phrase* phrase,
                         float tempo);
    void PreviewNotes(const Instrument* instrument, int32 channel, int32 outputId,
                      const PhraseDefinition* notes, float tempo);
    // Before a preview of a song: every VST track's live list and the SoundFont queue count from now, and
    // every MIDI track's bank and program go out.
    void PrepareSongPreview(Song* song);
    // Before a preview: the queues that count from a base time count from now.
    void PrepareInstrumentPreview(const Instrument* instrument, int32 channel);
    void VstNoteOn(VSTiInstance* instance, int32 channel, int32 note, uint8 velocity);
    void VstNoteOff(VSTiInstance* instance, int32 channel, int32 note, uint8 velocity);
    void VstControlChange(VSTiInstance* instance, int32 channel, int32 controller, int32 value);
    void VstPitchBend(VSTiInstance* instance, int32 channel, int32 value14);
    void VstChannelPressure(VSTiInstance* instance, int32 channel, int32 pressure);
    // Silences one instrument on one channel now: controller 123 (120, all sound off, for a SoundFont),
    // and the events queued for later are dropped.
    void InstrumentAllNotesOff(const Instrument* instrument, int32 channel);
    // Silencing: one track at once (controller 123; a VST instrument in its next block), every track of a
    // song at the output sample counter with what was queued for later dropped, and the panic, which
    // also sends controller 120 and silences all 16 channels of every output.
    void TrackAllNotesOff(Track* track);
    void SongAllNotesOff(Song* song);
    void SongAllSoundOff(Song* song);
    // A span of ticks (256 a quarter note) at the tempo, in samples at the rate, truncated.
    static int64 TicksToSamples(int32 ticks, double tempo, int32 rate);
    static int32 PreviewVelocity(int32 velocity);

    // Signed maxima after the master gain, before clipping; the level meter reads and resets them.
    std::atomic<float> masterPeakLeft{0.0f};
    std::atomic<float> masterPeakRight{0.0f};

private:
    struct DisposedPlayer {
        int64 time;
        SongPlayer* player;
    };
    // The counting semaphore that wakes the render thread once per device block.
    class RenderRequest {
    public:
        void Signal();
        void Wait();

    private:
        std::mutex mutex;
        std::condition_variable condition;
        uint32 count = 0;
        bool signalled = false;
    };

    static uint32 RenderThreadEntry(void* engine);
    void RenderLoop();
    void RenderPass(uint64 position, uint32 frames, bool offline);
    void RenderVSTiInstances(uint64 position, uint32 frames, float* mix, bool offline);
    bool AppendVstEvent(uint8 status, uint8 data1, uint8 data2, int32 delta, int32 eventFlags);
    void PurgeLocked();
    void ConsumeBlock(uint32 frames);
    void ThrowAwayBlock(uint32 frames, uint32 thresholdFactor);
    void NoteDelivery(int32 delivered, uint32 frames);
    // Opens the output of kind on the resolved device; 0 or the output's code.
    int32 OpenOutput(int32 kind, const std::string& device, int32 rate, int32 bufferMs, int32 channelPair);
    static void RelayNotification(void* engine, int32 code);
    // Says why an output failed (held instead while OpenOutputOrSilence tries).
    void ShowFailure(int32 kind, const std::string& device, int32 code);

    std::atomic<bool> offline{false};
    std::atomic<bool> exportHold{false};
    bool usedFirstDevice = false;
    std::atomic<bool> bridged{false};
    bool outputOpen = false;
    int32 outputKind = kOutputDefault;
    bool jackAvailable = false;
    std::unique_ptr<AudioOutput> output;
    std::string currentDevice;            // the device name SetDevice was given (resolved when it was empty)
    int32 currentChannelPair = 0;         // the pair SetDevice was given, kept when JACK is reopened
    std::vector<std::string> deviceNames; // DeviceName's scratch
    bool holdAlerts = false;
    bool silentFallback = false;
    std::string fallbackText;
    std::string fallbackReason;
    std::string lastFailureReason; // the output's own words for its last failure
    std::string lastFailureText;
    OutputFactory outputFactory = nullptr;
    void* outputFactoryContext = nullptr;
    std::atomic<OutputNotifyHandler> notifyHandler{nullptr};
    std::atomic<void*> notifyContext{nullptr};
    std::atomic<uint64> underruns{0};
    std::atomic<bool> primed{false};
    RenderRequest renderRequest;
    std::atomic<int32> sampleRate{48000};
    std::atomic<uint32> blockFrames{480};
    std::atomic<uint64> outputSampleCounter{0};
    std::atomic<uint64> renderPosition{0};
    std::unique_ptr<float[]> mixBuffer;
    std::atomic<float> masterGain{1.0f};
    AudioRingBuffer ringBuffer;
    std::unique_ptr<float[]> scratchLeft;
    std::unique_ptr<float[]> scratchRight;
    std::unique_ptr<VstMidiEvent[]> vstRecords;
    std::unique_ptr<uint8[]> vstEventBlock; // a VstEvents with room for kMaxVstEvents pointers
    std::unique_ptr<int16[]> discard;       // overfill control throws blocks away into it
    uint32 overfillStreak = 0;
    DisposedPlayer disposed[kMaxDisposedPlayers] = {};
    std::atomic<int32> playerUses{0};
    int32 disposedCount = 0;
    CxList players; // not owned
    std::atomic<SongPlayer*> firstPlayer{nullptr};
    std::atomic<int32> playerCount{0};
    void PublishPlayers();
    // Guards the player list, the disposal records and the render pass.
    std::recursive_mutex engineLock;
    std::atomic<bool> quit{false};
    std::unique_ptr<CxThread> renderThread;
    // The bridged block's work over this engine (RTAudioEngineBridge.h).
    class BridgeLink;
    std::unique_ptr<BridgeLink> bridgeLink;
};
