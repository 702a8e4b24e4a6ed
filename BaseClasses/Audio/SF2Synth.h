#pragma once
// The one SoundFont synthesiser of the process, over FluidSynth: shared, reference-counted SoundFont
// loads, presets on 32 channels, events at once or timed through the event queue, and the block render
// of the audio engine. Every call that reaches FluidSynth from outside the render thread is either
// queued (events) or made under the synthesiser lock, which the device-driven render only tries: so the
// render never waits for the user interface. A preset's samples are read without that lock, through a
// second FluidSynth synthesiser that never plays (FluidSynth shares sample data between its
// synthesisers by file and range): the selection then takes the lock only to switch the channel, while
// the render goes on applying every other channel's events on time and holds back only the events of
// the channel whose preset loads. While a SoundFont loads under the lock, the render goes on rendering
// the notes that sound (FluidSynth renders beside its interface calls) with the events left queued.

#include "BaseClasses/Audio/SynthEventQueue.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxStringList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CxList;
class CxMessage;
struct SoundFontPresetInfo;
struct _fluid_synth_t;
struct _fluid_hashtable_t;
struct _fluid_voice_t;

struct LoadedSoundFont {
    int32 id;             // the wrapper's id: 1, 2, ... never reused, so it survives a rebuild
    int32 fluidId;        // FluidSynth's id in the current synthesiser
    CxString path;        // as loaded, compared byte for byte
    int32 refCount;       // 0 once released, while notes of it still sound
    int32 preloadId = -1; // its id in the preloading synthesiser once a selection needed it
};

class SF2Synth {
public:
    static constexpr int32 kChannels = 32;
    // FluidSynth's highest rate; above it SoundFont output is silent.
    static constexpr int32 kMaximumSampleRate = 96000;
    // Output below this level counts as quiet (a third of a 16-bit step).
    static constexpr float kQuietLevel = 1.0e-5f;
    static constexpr float kDefaultGain = 0.3f;

    // The instance, created with these arguments when none exists (otherwise they are ignored). A null
    // soundFonts message gives an instance without synthesiser that only keeps the tables.
    static SF2Synth* Get(float gain = 0.0f, int reverb = 0, int chorus = 0,
                         const CxMessage* soundFonts = nullptr, int sampleRate = 0);
    // The instance when one exists, without creating one (the render pass must not allocate).
    static SF2Synth* Existing();
    // Forgets the instance without deleting it.
    static void ResetInstance();
    // Writes frames of a FluidSynth synthesiser's output, interleaved stereo, as Render writes them: its
    // one-thread effect regions run on the calling thread, without allocating. Render uses it, and the
    // benches to render FluidSynth alone.
    static void WriteInterleaved(_fluid_synth_t* fluid, int32 frames, float* interleaved);
    ~SF2Synth();
    SF2Synth(const SF2Synth&) = delete;
    SF2Synth& operator=(const SF2Synth&) = delete;

    bool HasSynth() const { return synth != nullptr; }
    int32 SampleRate() const { return sampleRate; }

    void SetGain(float gain);
    // Take effect at once, and in every rebuild of the synthesiser.
    void SetReverb(int on);
    void SetChorus(int on);
    // Rebuilds the synthesiser for a new rate: same settings, every loaded SoundFont reloaded in order,
    // each channel's last preset selected again, the queue emptied. The current rate changes nothing.
    void SetSampleRate(int rate);

    // The wrapper id of the loaded file, or -1 when FluidSynth cannot load it.
    int32 LoadSoundFont(const char* path);
    int32 LoadSoundFontFromFolder(int32 folderIndex, const char* fileName);
    // The last release of a SoundFont gives it back to FluidSynth once no note of it sounds any more.
    void ReleaseSoundFont(int32 id);
    int32 FolderIndex(const char* folder, bool mustBeNew);
    int32 ProgramSelect(int32 sfontId, int32 program, int32 bank, int32 channel);
    // Gives back the samples of presets, and the SoundFonts, kept for notes that have ended since. Every
    // selection, load and release calls it; it must not be called from the render.
    void ReleaseFinishedPresets();
    // Presets kept loaded for notes that still sound after their channel deselected them.
    int32 KeptPresetCount();

    // Immediate events: handed to the render through the queue, due at once (applied before the next
    // 64-sample block). The SoundFont id selects nothing.
    void NoteOn(int32 sfontId, int32 channel, int32 key, int32 velocity);
    void NoteOff(int32 sfontId, int32 channel, int32 key);
    void ControlChange(int32 sfontId, int32 channel, int32 controller, int32 value);
    void PitchBend(int32 sfontId, int32 channel, int32 value);
    void ChannelPressure(int32 sfontId, int32 channel, int32 value);
    // Controller 123, then controller 120 (a cut), on the channel.
    void AllNotesOff(int32 channel);

    // Timed events on the caller's sample clock (the engine's render position).
    void QueueEvent(uint64 sampleTime, uint8 kind, uint8 channel, uint8 data1, uint8 data2);
    void CancelQueuedAfter(uint64 samplePosition);
    void SetQueueTimeBase(uint64 samplePosition);

    // Writes frames interleaved stereo frames into buffer (it does not add) and raises the peaks. Due
    // events are applied before every 64-sample block of the synthesiser's own counter, except those of
    // a channel whose next preset is loading, which are held and applied in the first block after it is
    // selected. offline waits for every lock and every selection; otherwise a lock held by a load
    // renders the sounding notes with the events left queued, and one held by anything else leaves the
    // block silent.
    void Render(float* buffer, int32 frames, bool offline = false);
    // Before an offline render: a new synthesiser of the same settings, with the channels' presets as
    // selected and the counter on a 64-sample block, so that the same song renders the same file whatever
    // played before: no voice, controller or effect state is carried over, and no sample is new to one
    // render and known to another.
    void StartOfflineRender();
    // Called inside ProgramSelect once the preset's samples have been read, before the channel switches
    // to it, with the channel's events held as while they are read (tests render from another thread
    // meanwhile); null for none.
    using LoadHook = void (*)(void* context);
    void SetPresetLoadHook(LoadHook hook, void* context) {
        presetLoadHook = hook;
        presetLoadContext = context;
    }
    // True while blocks are silence without running the synthesiser.
    bool IsResting();
    // A controller's value on the 0-based channel as the synthesiser holds it (events applied by the
    // render so far); -1 without a synthesiser or for a channel or controller out of range.
    int32 ControllerValue(int32 channel, int32 controller);

    // The SoundFont list (paths, names and infos, index-aligned) and the instrument files of its
    // SoundFonts. The instrument library connects itself through these hooks; without them the list
    // is kept but no instrument file is written or loaded.
    struct InstrumentFiles {
        // The instrument library's folder; the Soundfonts folder lies beside it.
        std::string folder;
        // 1 when an instrument file of the SoundFont was loaded, 0 when none was found.
        int32 (*load)(const char* soundFontPath, uint8 applyView) = nullptr;
        bool (*exists)(const char* soundFontPath) = nullptr;
        // Writes the instrument file from the presets; false when it could not be written.
        bool (*write)(const char* soundFontPath, const std::vector<SoundFontPresetInfo>& presets) = nullptr;
    };
    using ProgressFunction = void (*)(int32 fileCount, int32 presetTotal, void* cookie);
    void SetInstrumentFiles(const InstrumentFiles& files) { instrumentFiles = files; }
    // The start-up pass: imports the SoundFonts of the Soundfonts folder, then loads the instrument file
    // of every listed SoundFont, dropping entries whose file or instrument file is gone.
    void ScanSoundfontsFolder();
    // Lists one SoundFont and writes its instrument file when it has none. The preset count; 0 when it
    // is listed already (ignoring ASCII case) or cannot be read.
    int32 ImportSoundFont(const char* path);
    // Imports every SoundFont of the folder and three levels below; added receives the list's own
    // path strings of the SoundFonts that were not listed before.
    void AddSoundFontFolder(const char* folder, CxList* added, ProgressFunction progress, void* cookie);
    void RemoveSoundFont(const char* path);
    void StoreSoundFontList(CxMessage* message) const;
    int32 FindListedSoundFont(const char* path) const;

    // Samples synthesised so far: the queue's clock.
    uint64 SampleCounter() const { return sampleCounter.load(std::memory_order_relaxed); }
    SynthEventQueue& Queue() { return queue; }

    CxOwningList<LoadedSoundFont> loaded;
    CxStringList folders;
    CxStringList paths;
    CxStringList names;
    CxStringList infos;
    InstrumentFiles instrumentFiles;
    // Signed maxima since the meter last reset them; written by the render thread, read and zeroed by
    // the meter without a lock.
    std::atomic<float> peakLeft{0.0f};
    std::atomic<float> peakRight{0.0f};

private:
    // A preset no channel selects any more, pinned in FluidSynth so that its samples stay loaded while
    // notes it started still sound: FluidSynth would otherwise free them as the last such note ends,
    // in whichever call comes next, which is usually the render.
    struct KeptPreset {
        int32 fluidId;
        int32 bank;
        int32 program;
        uint32 channels;  // the channels whose notes keep it
        uint32 lastVoice; // FluidSynth's id of the newest such note
    };

    struct ChannelProgram {
        int32 sfontId = -1;
        int32 bank = 0;
        int32 program = 0;
    };

    SF2Synth(float gain, int reverb, int chorus, const CxMessage* soundFonts, int sampleRate);
    static void ApplyEntry(void* context, const SynthQueueEntry& entry);
    void Apply(const SynthQueueEntry& entry);
    void QueueNow(uint8 status, int32 channel, int32 data1, int32 data2, uint32 flags);
    LoadedSoundFont* FindLoaded(int32 id) const;
    // Under both locks: a new synthesiser of the same settings takes the old one's place, with the
    // SoundFonts loaded and the channels' presets selected again; false when none could be made.
    bool ReplaceSynthesiser();
    // Under the synthesiser lock: selects each channel's recorded preset again in the synthesiser.
    void SelectRecordedPrograms();
    // Applies an event at once, or holds it while its channel's preset loads.
    void ApplyOrHold(const SynthQueueEntry& entry);
    // As a block begins: applies, in order, the held events of channels whose preset has loaded since.
    void ApplyHeld();
    // Under the load lock: reads the preset's samples through the preloading synthesiser; true when it
    // holds them, to be let go by EndPreload once the synthesiser took them up.
    bool Preload(LoadedSoundFont* font, int32 bank, int32 program);
    void EndPreload(const LoadedSoundFont* font, int32 bank, int32 program);
    // Under both locks: a font record going away takes its preloading copy with it.
    void DeleteLoaded(LoadedSoundFont* font);
    // Under the synthesiser lock: keeps the channel's preset for the notes it plays at present.
    void KeepSoundingPreset(int32 channel);
    void ReleaseFinishedPresetsLocked();
    // The sounding voices, into voiceList.
    void CollectVoices();
    // The device-driven pass while another thread holds the lock.
    void RenderBesideLoad(float* buffer, int32 frames);
    _fluid_synth_t* CreateSynth();

    _fluid_synth_t* synth = nullptr;
    _fluid_hashtable_t* settings = nullptr;
    int32 sampleRate = 0;
    int32 nextId = 1;
    bool silent = false; // the rate is above FluidSynth's limit
    ChannelProgram programs[kChannels];
    std::vector<KeptPreset> kept;
    std::vector<_fluid_voice_t*> voiceList;
    std::atomic<uint64> sampleCounter{0};
    // Frames the synthesiser has rendered below the quiet level with no voice sounding (render thread,
    // under the synthesiser lock). Past half a second of them a device-driven block with nothing queued
    // is silence without running the synthesiser: the idle program costs next to nothing, and the first
    // queued event wakes it in its own block.
    uint64 quietFrames = 0;
    SynthEventQueue queue;
    // Serialises loads, selections, releases and rebuilds, and guards the preloading synthesiser. Taken
    // before the synthesiser lock; the device-driven render never takes it.
    std::mutex loadLock;
    // Reads the samples of a preset about to be selected; it renders nothing.
    _fluid_synth_t* preloader = nullptr;
    _fluid_hashtable_t* preloaderSettings = nullptr;
    // The channels whose next preset is loading: their events are held until it is selected.
    std::atomic<uint32> loadingChannels{0};
    // Render thread, under the synthesiser lock: the events held for loading channels, in order, and
    // the channels being held in the current block.
    SynthQueueEntry held[SynthEventQueue::kEntries] = {};
    int32 heldCount = 0;
    uint32 holdMask = 0;
    // Guards the synthesiser handle and every FluidSynth call outside the queue's drain.
    std::mutex synthLock;
    // Set (under the lock) while its holder only makes FluidSynth interface calls, which FluidSynth
    // runs beside its own render: a device-driven pass that finds the lock taken then renders the
    // sounding notes without it. Whoever replaces or deletes the synthesiser first waits, under the
    // lock, until no such pass runs.
    std::atomic<bool> renderBeside{false};
    std::atomic<int32> passesBeside{0};
    class RenderBesideScope;
    void WaitForPassesBeside();
    LoadHook presetLoadHook = nullptr;
    void* presetLoadContext = nullptr;
};

// The SoundFont files in the folder and, while depth is above 0, in its sub-folders (depth - 1 each);
// folders beginning with '.' are skipped. A file counts when its name ends in ".sf2" (any case) and it
// begins with "RIFF". Owned copies of the full paths are appended, sorted as the listing is.
void CollectSoundFontFiles(CxStringList* out, const char* folder, int32 depth);
