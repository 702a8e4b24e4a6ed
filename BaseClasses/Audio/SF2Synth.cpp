#include "BaseClasses/Audio/SF2Synth.h"

#include "BaseClasses/Audio/RenderRest.h"

#include "BaseClasses/Audio/AudioNotifier.h"
#include "BaseClasses/Audio/SoundFontPresetList.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"
#include "Platform/DebugOutput.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Set and cleared on the main thread; the render thread reads it.
std::atomic<SF2Synth*> gInstance{nullptr};

// Queue entries with this flag carry a controller to be passed on as it is (the immediate all-notes-off
// sends a real cut), not the queued meaning of controller 120.
constexpr uint32 kRawController = 1;
constexpr uint8 kNoteOn = 0x90;
constexpr uint8 kNoteOff = 0x80;
constexpr uint8 kController = 0xB0;
constexpr uint8 kPitchBend = 0xE0;
constexpr uint8 kChannelPressure = 0xD0;
constexpr int32 kAllSoundOff = 120;
constexpr int32 kAllNotesOff = 123;
constexpr int32 kSustain = 64;
constexpr int32 kSostenuto = 66;

void LogFromFluidSynth(int level, const char* message, void*) {
    char line[512];
    std::snprintf(line, sizeof(line), "FluidSynth %s: %s\n", level <= FLUID_ERR ? "error" : "warning",
                  message != nullptr ? message : "");
    DebugOutput(line);
}

void RouteFluidSynthLog() {
    static bool routed = false;
    if (routed)
        return;
    routed = true;
    fluid_set_log_function(FLUID_PANIC, LogFromFluidSynth, nullptr);
    fluid_set_log_function(FLUID_ERR, LogFromFluidSynth, nullptr);
    fluid_set_log_function(FLUID_WARN, LogFromFluidSynth, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

CxString* NewString(const char* text) {
    return new CxString(text);
}

using ParallelRegion = void (*)(void (*)(void*), void*, unsigned, unsigned);

// The OpenMP runtime's own entry, looked up once as the program loads, never on the render thread.
const ParallelRegion gRuntimeParallel = reinterpret_cast<ParallelRegion>(dlsym(RTLD_NEXT, "GOMP_parallel"));

// Set while this thread is inside SF2Synth::WriteInterleaved.
thread_local bool tInSynthRender = false;

class SynthRenderScope {
public:
    SynthRenderScope() { tInSynthRender = true; }
    ~SynthRenderScope() { tInSynthRender = false; }
    SynthRenderScope(const SynthRenderScope&) = delete;
    SynthRenderScope& operator=(const SynthRenderScope&) = delete;
};

} // namespace

// FluidSynth runs its reverb and chorus inside an OpenMP parallel region on every render call. On one
// synthesis core that region has one thread, and the OpenMP runtime allocates and frees a team for it each
// time: an allocation on the render thread every 64 frames. No FluidSynth setting avoids it (more cores
// with more effect groups start the runtime's threads from the render thread and double the effect units).
// So a one-thread region entered from within SF2Synth::WriteInterleaved runs its body on the calling thread,
// as the runtime would run it but without the team, where it sees thread 0 of 1. Every other region, of any
// thread count, from any other code or thread, goes to the runtime untouched.
extern "C" void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags) {
    if ((threads == 1 && tInSynthRender) || gRuntimeParallel == nullptr) {
        body(data);
        return;
    }
    gRuntimeParallel(body, data, threads, flags);
}

SF2Synth* SF2Synth::Get(float gain, int reverb, int chorus, const CxMessage* soundFonts, int sampleRate) {
    if (gInstance.load() == nullptr)
        gInstance = new SF2Synth(gain, reverb, chorus, soundFonts, sampleRate);
    return gInstance.load();
}

void SF2Synth::WriteInterleaved(_fluid_synth_t* fluid, int32 frames, float* interleaved) {
    const SynthRenderScope scope;
    fluid_synth_write_float(fluid, frames, interleaved, 0, 2, interleaved, 1, 2);
}

// Marks a locked section whose FluidSynth calls may run beside the render (loads and selections).
class SF2Synth::RenderBesideScope {
public:
    explicit RenderBesideScope(SF2Synth& owner) : owner(owner) { owner.renderBeside.store(true); }
    ~RenderBesideScope() { owner.renderBeside.store(false); }
    RenderBesideScope(const RenderBesideScope&) = delete;
    RenderBesideScope& operator=(const RenderBesideScope&) = delete;

private:
    SF2Synth& owner;
};

void SF2Synth::WaitForPassesBeside() {
    // Under the lock with renderBeside clear: a pass that began before the lock was taken ends within a
    // block; none begins after.
    while (passesBeside.load() != 0)
        std::this_thread::yield();
}

SF2Synth* SF2Synth::Existing() {
    return gInstance.load();
}

void SF2Synth::ResetInstance() {
    gInstance = nullptr;
}

SF2Synth::SF2Synth(float gain, int reverb, int chorus, const CxMessage* soundFonts, int rate) {
    loaded.ownsItems = true;
    folders.ownsItems = paths.ownsItems = names.ownsItems = infos.ownsItems = true;
    gInstance = this;
    if (soundFonts == nullptr)
        return;
    const char* text = nullptr;
    for (int32 i = 0; soundFonts->FindString("path", &text, i) == 0; ++i) {
        paths.AddItem(NewString(text));
        const char* name = nullptr;
        names.AddItem(NewString(soundFonts->FindString("name", &name, i) == 0 ? name : "<unnamed>"));
        const char* info = nullptr;
        infos.AddItem(NewString(soundFonts->FindString("info", &info, i) == 0 ? info : "<no info>"));
    }
    RouteFluidSynthLog();
    settings = new_fluid_settings();
    if (settings == nullptr)
        return;
    sampleRate = rate > 0 ? rate : 48000;
    fluid_settings_setint(settings, "synth.reverb.active", reverb != 0 ? 1 : 0);
    fluid_settings_setint(settings, "synth.chorus.active", chorus != 0 ? 1 : 0);
    fluid_settings_setnum(settings, "synth.gain", gain);
    fluid_settings_setnum(settings, "synth.sample-rate", std::min(sampleRate, kMaximumSampleRate));
    fluid_settings_setint(settings, "synth.midi-channels", kChannels);
    // One core keeps the output deterministic; the thread-safe API lets several threads call in.
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setint(settings, "synth.threadsafe-api", 1);
    // A SoundFont's sample data is read when a preset that plays it is selected, and given back when no
    // channel selects one any more and no note it began still sounds: a General MIDI font of 150 MB costs
    // only the few presets in use. Presets are selected and given back under the synthesiser lock, never
    // from the render (KeptPreset).
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    synth = CreateSynth();
    if (sampleRate > kMaximumSampleRate) {
        silent = true;
        AudioNotifier::Alert("Audio Error", "SoundFont instruments cannot play above 96000 Hz.");
    }
}

_fluid_synth_t* SF2Synth::CreateSynth() {
    return settings != nullptr ? new_fluid_synth(settings) : nullptr;
}

SF2Synth::~SF2Synth() {
    std::lock_guard<std::mutex> loading(loadLock);
    {
        std::lock_guard<std::mutex> guard(synthLock);
        WaitForPassesBeside();
    }
    loaded.MakeEmpty();
    if (synth != nullptr)
        delete_fluid_synth(synth);
    if (settings != nullptr)
        delete_fluid_settings(settings);
    if (preloader != nullptr)
        delete_fluid_synth(preloader);
    if (preloaderSettings != nullptr)
        delete_fluid_settings(preloaderSettings);
    SF2Synth* self = this;
    gInstance.compare_exchange_strong(self, nullptr);
}

void SF2Synth::SetGain(float gain) {
    std::lock_guard<std::mutex> guard(synthLock);
    if (synth == nullptr)
        return;
    fluid_settings_setnum(settings, "synth.gain", gain);
    fluid_synth_set_gain(synth, gain);
}

void SF2Synth::SetReverb(int on) {
    std::lock_guard<std::mutex> guard(synthLock);
    if (synth == nullptr)
        return;
    // The setting keeps it for a rebuild; the running synthesiser switches at once (every effect group).
    fluid_settings_setint(settings, "synth.reverb.active", on != 0 ? 1 : 0);
    fluid_synth_reverb_on(synth, -1, on != 0 ? 1 : 0);
}

void SF2Synth::SetChorus(int on) {
    std::lock_guard<std::mutex> guard(synthLock);
    if (synth == nullptr)
        return;
    fluid_settings_setint(settings, "synth.chorus.active", on != 0 ? 1 : 0);
    fluid_synth_chorus_on(synth, -1, on != 0 ? 1 : 0);
}

void SF2Synth::SetSampleRate(int rate) {
    std::lock_guard<std::mutex> loading(loadLock);
    std::lock_guard<std::mutex> guard(synthLock);
    if (synth == nullptr || rate <= 0 || rate == sampleRate)
        return;
    sampleRate = rate;
    quietFrames = 0;
    const bool wasSilent = silent;
    silent = rate > kMaximumSampleRate;
    if (silent && !wasSilent)
        AudioNotifier::Alert("Audio Error", "SoundFont instruments cannot play above 96000 Hz.");
    fluid_settings_setnum(settings, "synth.sample-rate", std::min(rate, kMaximumSampleRate));
    if (!ReplaceSynthesiser())
        return;
    queue.Clear();
    heldCount = 0;
    sampleCounter.store(0, std::memory_order_relaxed);
}

bool SF2Synth::ReplaceSynthesiser() {
    _fluid_synth_t* rebuilt = CreateSynth();
    if (rebuilt == nullptr)
        return false;
    WaitForPassesBeside();
    delete_fluid_synth(synth);
    synth = rebuilt;
    // The old synthesiser took its voices with it: nothing is kept for them, and released SoundFonts go.
    kept.clear();
    for (int32 i = loaded.CountItems() - 1; i >= 0; --i) {
        if (LoadedSoundFont* font = loaded.ItemAt(i); font->refCount == 0)
            DeleteLoaded(font);
    }
    for (int32 i = 0; i < loaded.CountItems(); ++i) {
        LoadedSoundFont* font = loaded.ItemAt(i);
        font->fluidId = fluid_synth_sfload(synth, font->path.Text(), 0);
    }
    SelectRecordedPrograms();
    return true;
}

void SF2Synth::SelectRecordedPrograms() {
    for (int32 channel = 0; channel < kChannels; ++channel) {
        const ChannelProgram& program = programs[channel];
        if (const LoadedSoundFont* font = FindLoaded(program.sfontId); font != nullptr && font->fluidId >= 0)
            fluid_synth_program_select(synth, channel, font->fluidId, program.bank, program.program);
    }
}

void SF2Synth::StartOfflineRender() {
    std::lock_guard<std::mutex> loading(loadLock);
    std::lock_guard<std::mutex> guard(synthLock);
    if (synth == nullptr || !ReplaceSynthesiser())
        return;
    quietFrames = 0;
    // The new synthesiser starts its 64-sample blocks here: the counter goes on to a block boundary, so
    // that the render's events fall on the same samples of its blocks every time. Events queued meanwhile
    // are due at once and are applied in the first block.
    const uint64 counter = SampleCounter();
    sampleCounter.store(counter + (64 - counter % 64) % 64, std::memory_order_relaxed);
}

LoadedSoundFont* SF2Synth::FindLoaded(int32 id) const {
    for (int32 i = 0; i < loaded.CountItems(); ++i) {
        LoadedSoundFont* font = loaded.ItemAt(i);
        if (font->id == id)
            return font;
    }
    return nullptr;
}

int32 SF2Synth::LoadSoundFont(const char* path) {
    if (path == nullptr)
        return -1;
    std::lock_guard<std::mutex> loading(loadLock);
    std::lock_guard<std::mutex> guard(synthLock);
    if (synth == nullptr)
        return -1;
    ReleaseFinishedPresetsLocked();
    // A released SoundFont whose notes still sound is taken up again as it is.
    for (int32 i = 0; i < loaded.CountItems(); ++i) {
        LoadedSoundFont* font = loaded.ItemAt(i);
        if (std::strcmp(font->path.Text(), path) == 0) {
            ++font->refCount;
            return font->id;
        }
    }
    int fluidId = FLUID_FAILED;
    {
        const RenderBesideScope beside(*this);
        fluidId = fluid_synth_sfload(synth, path, 0);
    }
    if (fluidId == FLUID_FAILED)
        return -1;
    auto* font = new LoadedSoundFont{nextId++, fluidId, CxString(path), 1};
    loaded.AddItem(font);
    return font->id;
}

int32 SF2Synth::LoadSoundFontFromFolder(int32 folderIndex, const char* fileName) {
    const CxString* folder = folders.ItemAt(folderIndex);
    if (folder == nullptr || fileName == nullptr)
        return -1;
    CxString path(folder->Text());
    path += "/";
    path += fileName;
    return LoadSoundFont(path.Text());
}

void SF2Synth::ReleaseSoundFont(int32 id) {
    std::lock_guard<std::mutex> loading(loadLock);
    std::lock_guard<std::mutex> guard(synthLock);
    LoadedSoundFont* font = FindLoaded(id);
    if (font == nullptr || font->refCount == 0)
        return;
    if (--font->refCount > 0)
        return;
    if (synth == nullptr || font->fluidId < 0) {
        DeleteLoaded(font);
        return;
    }
    ReleaseFinishedPresetsLocked();
}

void SF2Synth::CollectVoices() {
    voiceList.assign(size_t(std::max(fluid_synth_get_polyphony(synth), 0)) + 1, nullptr);
    fluid_synth_get_voicelist(synth, voiceList.data(), int(voiceList.size()), -1);
}

void SF2Synth::KeepSoundingPreset(int32 channel) {
    fluid_preset_t* preset = fluid_synth_get_channel_preset(synth, channel);
    if (preset == nullptr)
        return;
    CollectVoices();
    bool sounding = false;
    uint32 newest = 0;
    for (fluid_voice_t* voice : voiceList) {
        if (voice == nullptr)
            break;
        if (fluid_voice_get_channel(voice) != channel)
            continue;
        const uint32 id = fluid_voice_get_id(voice);
        if (!sounding || int32(id - newest) > 0)
            newest = id;
        sounding = true;
    }
    if (!sounding)
        return;
    const int32 fluidId = fluid_sfont_get_id(fluid_preset_get_sfont(preset));
    const int32 bank = fluid_preset_get_banknum(preset);
    const int32 number = fluid_preset_get_num(preset);
    for (KeptPreset& keep : kept) {
        if (keep.fluidId == fluidId && keep.bank == bank && keep.program == number) {
            keep.channels |= 1u << channel;
            if (int32(newest - keep.lastVoice) > 0)
                keep.lastVoice = newest;
            return;
        }
    }
    if (fluid_synth_pin_preset(synth, fluidId, bank, number) == FLUID_OK) {
        kept.push_back(KeptPreset{fluidId, bank, number, 1u << channel, newest});
        return;
    }
    // Not kept: the notes end here, so that their samples are given back on this thread.
    fluid_synth_all_sounds_off(synth, channel);
}

void SF2Synth::ReleaseFinishedPresets() {
    std::lock_guard<std::mutex> loading(loadLock);
    std::lock_guard<std::mutex> guard(synthLock);
    ReleaseFinishedPresetsLocked();
}

int32 SF2Synth::KeptPresetCount() {
    std::lock_guard<std::mutex> guard(synthLock);
    return int32(kept.size());
}

void SF2Synth::ReleaseFinishedPresetsLocked() {
    if (synth == nullptr)
        return;
    CollectVoices();
    // Voices are numbered in the order their notes started, so a note begun after the preset was
    // deselected never keeps it.
    const auto keeps = [this](const KeptPreset& keep) {
        for (fluid_voice_t* voice : voiceList) {
            if (voice == nullptr)
                break;
            const int channel = fluid_voice_get_channel(voice);
            if (channel >= 0 && channel < kChannels && (keep.channels >> channel & 1u) != 0 &&
                int32(fluid_voice_get_id(voice) - keep.lastVoice) <= 0)
                return true;
        }
        return false;
    };
    for (size_t i = kept.size(); i-- > 0;) {
        if (keeps(kept[i]))
            continue;
        fluid_synth_unpin_preset(synth, kept[i].fluidId, kept[i].bank, kept[i].program);
        kept.erase(kept.begin() + std::ptrdiff_t(i));
    }
    for (int32 i = loaded.CountItems() - 1; i >= 0; --i) {
        LoadedSoundFont* font = loaded.ItemAt(i);
        if (font->refCount > 0)
            continue;
        // FluidSynth unloading a SoundFont unselects its presets, and the samples of a note still
        // sounding would then be freed by the render as the note ends: the unload waits for such notes.
        for (int32 channel = 0; channel < kChannels; ++channel) {
            fluid_preset_t* preset = fluid_synth_get_channel_preset(synth, channel);
            if (preset != nullptr && fluid_sfont_get_id(fluid_preset_get_sfont(preset)) == font->fluidId)
                KeepSoundingPreset(channel);
        }
        const bool waiting = std::any_of(kept.begin(), kept.end(), [font](const KeptPreset& keep) {
            return keep.fluidId == font->fluidId;
        });
        if (waiting)
            continue;
        fluid_synth_sfunload(synth, font->fluidId, 0);
        DeleteLoaded(font);
    }
}

void SF2Synth::DeleteLoaded(LoadedSoundFont* font) {
    if (preloader != nullptr && font->preloadId >= 0)
        fluid_synth_sfunload(preloader, font->preloadId, 0);
    loaded.RemoveItem(font);
    delete font;
}

int32 SF2Synth::FolderIndex(const char* folder, bool mustBeNew) {
    if (folder == nullptr)
        folder = "";
    for (int32 i = 0; i < folders.CountItems(); ++i) {
        if (CompareNoCase(folders.ItemAt(i)->Text(), folder) == 0)
            return mustBeNew ? -1 : i;
    }
    folders.AddItem(NewString(folder));
    return folders.CountItems() - 1;
}

bool SF2Synth::Preload(LoadedSoundFont* font, int32 bank, int32 program) {
    if (preloader == nullptr) {
        // It only ever holds presets pinned, so it reads what a selection reads and nothing more.
        preloaderSettings = NewSoundFontReaderSettings();
        if (preloaderSettings == nullptr)
            return false;
        fluid_settings_setint(preloaderSettings, "synth.polyphony", 1);
        preloader = new_fluid_synth(preloaderSettings);
        if (preloader == nullptr)
            return false;
    }
    if (font->preloadId < 0)
        font->preloadId = fluid_synth_sfload(preloader, font->path.Text(), 0);
    if (font->preloadId < 0)
        return false;
    return fluid_synth_pin_preset(preloader, font->preloadId, bank, program) == FLUID_OK;
}

void SF2Synth::EndPreload(const LoadedSoundFont* font, int32 bank, int32 program) {
    // The synthesiser holds the samples now; the preloader's share of them goes.
    fluid_synth_unpin_preset(preloader, font->preloadId, bank, program);
}

int32 SF2Synth::ProgramSelect(int32 sfontId, int32 program, int32 bank, int32 channel) {
    std::lock_guard<std::mutex> loading(loadLock);
    if (synth == nullptr || channel < 0 || channel >= kChannels)
        return -1;
    LoadedSoundFont* font = FindLoaded(sfontId);
    if (font == nullptr || font->fluidId < 0 || font->refCount == 0)
        return -1;
    // Until the new preset is selected the channel's events wait for it; every other channel's events
    // are applied on time, as the samples are read without the synthesiser lock.
    const uint32 bit = 1u << channel;
    loadingChannels.fetch_or(bit);
    const bool preloaded = Preload(font, bank, program);
    if (presetLoadHook != nullptr)
        presetLoadHook(presetLoadContext);
    int32 result = -1;
    {
        std::lock_guard<std::mutex> guard(synthLock);
        // Only a preset the preloader could not read reads its samples here, the notes sounding on.
        const RenderBesideScope beside(*this);
        ReleaseFinishedPresetsLocked();
        KeepSoundingPreset(channel);
        if (fluid_synth_program_select(synth, channel, font->fluidId, bank, program) == FLUID_OK) {
            programs[channel] = ChannelProgram{sfontId, bank, program};
            result = 0;
        }
        // Under the lock, so that the held events go before anything the next block drains.
        loadingChannels.fetch_and(~bit);
    }
    if (preloaded)
        EndPreload(font, bank, program);
    return result;
}

void SF2Synth::QueueNow(uint8 status, int32 channel, int32 data1, int32 data2, uint32 flags) {
    if (synth != nullptr && channel >= 0 && channel < kChannels) {
        // Due at the synthesiser's current count: behind every event already due, before the next block.
        queue.InsertAtQueueTime(SampleCounter(), status, uint8(channel), uint8(std::clamp(data1, 0, 255)),
                                uint8(std::clamp(data2, 0, 255)), flags);
    }
    // Only after the insert: a pass woken earlier could find the queue still empty and rest again with
    // the event in it.
    RenderRest::Wake();
}

void SF2Synth::NoteOn(int32, int32 channel, int32 key, int32 velocity) {
    QueueNow(kNoteOn, channel, key, velocity, 0);
}

void SF2Synth::NoteOff(int32, int32 channel, int32 key) {
    QueueNow(kNoteOff, channel, key, 0, 0);
}

void SF2Synth::ControlChange(int32, int32 channel, int32 controller, int32 value) {
    if (controller < 0 || controller >= 128 || value < 0 || value >= 128)
        return;
    QueueNow(kController, channel, controller, value, kRawController);
}

void SF2Synth::PitchBend(int32, int32 channel, int32 value) {
    value = std::clamp(value, 0, 16383);
    QueueNow(kPitchBend, channel, value & 0x7F, value >> 7, 0);
}

void SF2Synth::ChannelPressure(int32, int32 channel, int32 value) {
    QueueNow(kChannelPressure, channel, std::clamp(value, 0, 127), 0, 0);
}

void SF2Synth::AllNotesOff(int32 channel) {
    QueueNow(kController, channel, kAllNotesOff, 0, kRawController);
    QueueNow(kController, channel, kAllSoundOff, 0, kRawController);
}

void SF2Synth::QueueEvent(uint64 sampleTime, uint8 kind, uint8 channel, uint8 data1, uint8 data2) {
    if (synth != nullptr)
        queue.Insert(sampleTime, kind, channel, data1, data2);
    RenderRest::Wake(); // after the insert, as in QueueNow
}

void SF2Synth::CancelQueuedAfter(uint64 samplePosition) {
    if (synth != nullptr)
        queue.DropAfter(samplePosition);
}

void SF2Synth::SetQueueTimeBase(uint64 samplePosition) {
    if (synth != nullptr)
        queue.SetTimeBase(SampleCounter(), samplePosition, gVSTBridgeMode.load() != 0);
}

void SF2Synth::ApplyEntry(void* context, const SynthQueueEntry& entry) {
    static_cast<SF2Synth*>(context)->ApplyOrHold(entry);
}

void SF2Synth::ApplyOrHold(const SynthQueueEntry& entry) {
    if (entry.channel < kChannels && (holdMask >> entry.channel & 1u) != 0) {
        if (heldCount < SynthEventQueue::kEntries) {
            held[heldCount++] = entry;
            return;
        }
        // More than can be held: they play now, in their order, rather than be lost (a lost note-off
        // would hang), and nothing more is held in this block.
        for (int32 i = 0; i < heldCount; ++i)
            Apply(held[i]);
        heldCount = 0;
        holdMask = 0;
    }
    Apply(entry);
}

void SF2Synth::ApplyHeld() {
    holdMask = loadingChannels.load();
    int32 remaining = 0;
    for (int32 i = 0; i < heldCount; ++i) {
        if ((holdMask >> held[i].channel & 1u) != 0)
            held[remaining++] = held[i];
        else
            Apply(held[i]);
    }
    heldCount = remaining;
}

void SF2Synth::Apply(const SynthQueueEntry& entry) {
    const int channel = entry.channel;
    if (channel >= kChannels)
        return;
    switch (entry.status) {
    case kNoteOn:
        if (entry.data2 > 0) {
            if (entry.data1 < 128 && entry.data2 < 128)
                fluid_synth_noteon(synth, channel, entry.data1, entry.data2);
            break;
        }
        [[fallthrough]];
    case kNoteOff:
        if (entry.data1 < 128)
            fluid_synth_noteoff(synth, channel, entry.data1);
        break;
    case kController:
        if (entry.data1 >= 128 || entry.data2 >= 128)
            break;
        if (entry.data1 == kAllSoundOff && (entry.reserved & kRawController) == 0) {
            // A queued all-sound-off releases, it does not cut: pedals up, then every note released.
            fluid_synth_cc(synth, channel, kSustain, 0);
            fluid_synth_cc(synth, channel, kSostenuto, 0);
            fluid_synth_all_notes_off(synth, channel);
        } else {
            fluid_synth_cc(synth, channel, entry.data1, entry.data2);
        }
        break;
    case kPitchBend:
        if (entry.data1 < 128 && entry.data2 < 128)
            fluid_synth_pitch_bend(synth, channel, (entry.data2 << 7) | entry.data1);
        break;
    case kChannelPressure:
        if (entry.data1 < 128)
            fluid_synth_channel_pressure(synth, channel, entry.data1);
        break;
    default:
        break;
    }
}

void SF2Synth::Render(float* buffer, int32 frames, bool offline) {
    if (buffer == nullptr || frames <= 0)
        return;
    // Offline output is the same however long a selection takes: it waits for the preset, as it waits
    // for every lock.
    std::unique_lock<std::mutex> loading(loadLock, std::defer_lock);
    std::unique_lock<std::mutex> guard(synthLock, std::defer_lock);
    if (offline) {
        loading.lock();
        guard.lock();
    } else if (!guard.try_lock()) {
        RenderBesideLoad(buffer, frames);
        return;
    }
    if (synth == nullptr || silent) {
        std::fill(buffer, buffer + size_t(frames) * 2, 0.0f);
        // Nothing can sound from it: it never keeps the engine awake.
        RenderRest::NoteSynthesiserResting();
        return;
    }
    uint64 counter = SampleCounter();
    // At rest the counter moves on as the synthesiser would, so queued times keep their meaning.
    const uint64 restAfter = uint64(std::max(sampleRate, 1)) / 2;
    if (!offline && quietFrames >= restAfter && heldCount == 0 && queue.IsSurelyEmpty()) {
        std::fill(buffer, buffer + size_t(frames) * 2, 0.0f);
        sampleCounter.store(counter + uint64(frames), std::memory_order_relaxed);
        RenderRest::NoteSynthesiserResting();
        return;
    }
    int32 done = 0;
    // Chunks end on multiples of 64 of the counter, FluidSynth's own block size, so an event drained
    // between chunks starts at the first block at or after its time.
    while (done < frames) {
        ApplyHeld();
        queue.Drain(counter, &SF2Synth::ApplyEntry, this, offline);
        const int32 chunk = std::min<int32>(frames - done, int32(64 - counter % 64));
        WriteInterleaved(synth, chunk, buffer + 2 * done);
        done += chunk;
        counter += uint64(chunk);
        sampleCounter.store(counter, std::memory_order_relaxed);
    }
    float left = peakLeft.load(std::memory_order_relaxed);
    float right = peakRight.load(std::memory_order_relaxed);
    float level = 0.0f;
    for (int32 i = 0; i < frames; ++i) {
        left = std::max(left, buffer[2 * i]);
        right = std::max(right, buffer[2 * i + 1]);
        level = std::max(level, std::max(std::fabs(buffer[2 * i]), std::fabs(buffer[2 * i + 1])));
    }
    peakLeft.store(left, std::memory_order_relaxed);
    peakRight.store(right, std::memory_order_relaxed);
    // Below a third of a 16-bit step nothing is heard; reverb and chorus tails have died away by then.
    const bool quiet = level < kQuietLevel && fluid_synth_get_active_voice_count(synth) == 0;
    quietFrames = quiet ? quietFrames + uint64(frames) : 0;
}

void SF2Synth::RenderBesideLoad(float* buffer, int32 frames) {
    passesBeside.fetch_add(1);
    if (!renderBeside.load() || synth == nullptr || silent) {
        passesBeside.fetch_sub(1);
        std::fill(buffer, buffer + size_t(frames) * 2, 0.0f);
        return;
    }
    // The events stay queued (applying them needs FluidSynth's interface, which the load holds) and are
    // applied in the first block after it; the counter moves on, so they keep their order.
    uint64 counter = SampleCounter();
    int32 done = 0;
    while (done < frames) {
        const int32 chunk = std::min<int32>(frames - done, int32(64 - counter % 64));
        WriteInterleaved(synth, chunk, buffer + 2 * done);
        done += chunk;
        counter += uint64(chunk);
    }
    sampleCounter.store(counter, std::memory_order_relaxed);
    passesBeside.fetch_sub(1);
    float left = peakLeft.load(std::memory_order_relaxed);
    float right = peakRight.load(std::memory_order_relaxed);
    for (int32 i = 0; i < frames; ++i) {
        left = std::max(left, buffer[2 * i]);
        right = std::max(right, buffer[2 * i + 1]);
    }
    peakLeft.store(left, std::memory_order_relaxed);
    peakRight.store(right, std::memory_order_relaxed);
}

bool SF2Synth::IsResting() {
    std::lock_guard<std::mutex> guard(synthLock);
    return synth != nullptr && quietFrames >= uint64(std::max(sampleRate, 1)) / 2;
}

int32 SF2Synth::ControllerValue(int32 channel, int32 controller) {
    if (channel < 0 || channel >= 16 || controller < 0 || controller >= 128)
        return -1;
    std::lock_guard<std::mutex> guard(synthLock);
    int value = -1;
    if (synth == nullptr || fluid_synth_get_cc(synth, channel, controller, &value) != FLUID_OK)
        return -1;
    return value;
}
