// The song player's cost beside the synthesiser's.
//
// 1. A 180-second, 8-track General MIDI composition (6,700 notes from a fixed seed) renders offline
//    through the engine (song player, SoundFont queue, synthesiser, master stage, ring buffer) and, in
//    the same run, the same note events go straight into FluidSynth with no engine. Goal: the engine's
//    wall time at most 1.10 times the bare synthesiser's, and at least 15 times faster than real time.
// 2. The render-thread budget: 16 tracks holding 64 voices, 256-frame blocks rendered as the render
//    thread renders them; goal: the worst of 10,000 blocks under 20% of the block period.
//
// Both use a SoundFont generated here (one looped waveform per program, noise for the drums), reverb
// and chorus off, one core.
#include "BaseClasses/Audio/PlayerSong.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Tracks/MIDIEventList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32 kRate = 48000;
constexpr float kTempo = 120.0f;
constexpr float kGain = 0.3f;
constexpr int32 kTicksPerBar = 1024;

struct BenchEvent {
    int32 tick;
    uint8 status; // 0x90 or 0x80
    uint8 key;
    uint8 velocity;
};

struct BenchTrack {
    uint8 channel; // 1..16
    int32 bank;
    int32 program;
    std::vector<BenchEvent> events; // in tick order, note-offs first at a tick
};

struct Composition {
    std::vector<BenchTrack> tracks;
    int32 lengthTicks = 0;
    int32 notes = 0;
};

void SortEvents(BenchTrack& track) {
    std::stable_sort(track.events.begin(), track.events.end(), [](const BenchEvent& a, const BenchEvent& b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        return a.status == 0x80 && b.status != 0x80;
    });
}

// Eight General MIDI parts over a four-chord loop: drums, bass, piano, strings, guitar, organ, brass
// and a lead, with the densities that give 6,700 notes in 90 bars.
Composition GenerateGeneralMidiSong(uint32 seed) {
    struct Part {
        uint8 channel;
        int32 program;
        int32 notes;
        int32 low;
        int32 high;
        int32 grid;      // ticks between possible onsets
        int32 maxLength; // in grid steps
    };
    const Part parts[] = {
        {10, 0, 1500, 35, 51, 128, 1}, {1, 33, 900, 28, 52, 128, 2}, {2, 0, 1000, 48, 84, 128, 4},
        {3, 48, 600, 48, 79, 512, 4},  {4, 25, 900, 40, 76, 128, 2}, {5, 19, 500, 48, 72, 256, 4},
        {6, 61, 500, 53, 77, 256, 2},  {7, 80, 800, 60, 96, 128, 3},
    };
    Composition song;
    song.lengthTicks = 90 * kTicksPerBar; // 180 s at 120 BPM
    std::mt19937 random(seed);
    for (const Part& part : parts) {
        BenchTrack track{part.channel, part.channel == 10 ? 128 : 0, part.program, {}};
        const int32 slots = song.lengthTicks / part.grid - part.maxLength;
        std::uniform_int_distribution<int32> slot(0, slots - 1);
        std::uniform_int_distribution<int32> key(part.low, part.high);
        std::uniform_int_distribution<int32> length(1, part.maxLength);
        std::uniform_int_distribution<int32> velocity(60, 120);
        for (int32 i = 0; i < part.notes; ++i) {
            const int32 tick = slot(random) * part.grid;
            const int32 end = tick + length(random) * part.grid - 8;
            const uint8 k = uint8(key(random));
            track.events.push_back({tick, 0x90, k, uint8(velocity(random))});
            track.events.push_back({end, 0x80, k, 0});
        }
        SortEvents(track);
        song.notes += part.notes;
        song.tracks.push_back(std::move(track));
    }
    return song;
}

// Sixteen tracks of four-note chords a bar long, struck on every bar: 64 voices held throughout.
Composition GenerateDenseSong(int32 bars) {
    Composition song;
    song.lengthTicks = bars * kTicksPerBar;
    for (int32 t = 0; t < 16; ++t) {
        BenchTrack track{uint8(t + 1), t == 9 ? 128 : 0, t % 8, {}};
        for (int32 bar = 0; bar < bars; ++bar) {
            for (int32 voice = 0; voice < 4; ++voice) {
                const uint8 key = uint8(40 + t * 2 + voice * 5 + bar % 3);
                track.events.push_back({bar * kTicksPerBar, 0x90, key, 100});
                track.events.push_back({(bar + 1) * kTicksPerBar - 1, 0x80, key, 0});
            }
        }
        SortEvents(track);
        song.notes += bars * 4;
        song.tracks.push_back(std::move(track));
    }
    return song;
}

int64 TickToSample(int32 tick, int32 rate) {
    return int64(double(tick) * 15.0 * rate / (64.0 * kTempo));
}

// The composition as the player sees a song: one tempo, and each window's events put into the tracks'
// lists as tracks render their phrases.
class BenchSong : public PlayerSong {
public:
    explicit BenchSong(const Composition& song) : composition(song) {
        for (size_t i = 0; i < song.tracks.size(); ++i)
            lists.push_back(std::make_unique<MIDIEventList>(4096));
    }
    void SetSampleRate(int32 value) override { rate = value; }
    int64 TickToSample(int32 tick) override { return ::TickToSample(tick, rate); }
    int32 SampleToTick(int64 sample) override {
        return int32(double(sample) * 64.0 * kTempo / (15.0 * rate));
    }
    float TempoAtTick(int32) override { return kTempo; }
    float FragmentTempoAt(int32) override { return kTempo; }
    int32 LengthTicks() override { return composition.lengthTicks; }
    void RenderRange(int32 from, int32 to) override {
        for (size_t t = 0; t < lists.size(); ++t) {
            MIDIEventList& list = *lists[t];
            const std::vector<BenchEvent>& events = composition.tracks[t].events;
            list.MakeEmpty();
            auto at = std::lower_bound(events.begin(), events.end(), from,
                                       [](const BenchEvent& e, int32 tick) { return e.tick < tick; });
            for (; at != events.end() && at->tick < to; ++at)
                list.AddEvent(at->tick, at->status == 0x90 ? 0 : 1, at->key, at->velocity);
        }
    }
    int32 CountTracks() override { return int32(lists.size()); }
    bool GetTrack(int32 index, PlayerTrack& out) override {
        out.kind = PlayerTrack::kSoundFont;
        out.channel = composition.tracks[size_t(index)].channel;
        out.muted = false;
        return true;
    }
    MIDIEventList* TrackEvents(int32 index) override { return lists[size_t(index)].get(); }
    bool LockTrackEvents(int32 index, bool) override { return lists[size_t(index)]->TryLock(); }
    void UnlockTrackEvents(int32 index) override { lists[size_t(index)]->Unlock(); }
    void ResetTrackPlayback(int32) override {}

private:
    const Composition& composition;
    std::vector<std::unique_ptr<MIDIEventList>> lists;
    int32 rate = kRate;
};

std::string WriteSoundFont() {
    SoundFontBuilder builder;
    const TestWaveform waves[] = {TestWaveform::kSaw, TestWaveform::kSquare, TestWaveform::kSine};
    for (int32 program : {0, 1, 2, 3, 4, 5, 6, 7, 19, 25, 33, 48, 61, 80}) {
        const std::string name = "Program " + std::to_string(program);
        builder.AddPreset(SoundFontBuilder::MakePreset(waves[program % 3], name.c_str(), 0, uint16(program)));
    }
    builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kNoise, "Drums", 128, 0));
    const std::vector<uint8> bytes = builder.Build("Bench GM");
    const std::string path = "/tmp/vellatone-bench-" + std::to_string(::getpid()) + ".sf2";
    WriteFileAtomically(path.c_str(), bytes.data(), bytes.size());
    return path;
}

SF2Synth* MakeEngineSynth(const std::string& soundFont, const Composition& song) {
    delete SF2Synth::Existing();
    CxMessage soundFonts(FourCC("sfnt"));
    SF2Synth* synth = SF2Synth::Get(kGain, 0, 0, &soundFonts, kRate);
    const int32 font = synth->LoadSoundFont(soundFont.c_str());
    for (const BenchTrack& track : song.tracks)
        synth->ProgramSelect(font, track.program, track.bank, track.channel - 1);
    return synth;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The offline render through the engine; frames rendered.
int64 RenderThroughEngine(const Composition& song, uint32 blockFrames) {
    RTAudioEngine engine;
    engine.SetFormat(kRate, blockFrames);
    SongPlayer player(new BenchSong(song), false, false);
    engine.AddPlayer(&player, 1);
    engine.SetOffline(true);
    player.Cue(0, 0, -1, false);
    std::vector<float> out(size_t(blockFrames) * 2);
    uint64 position = 0;
    int64 frames = 0;
    while (player.running.load()) {
        position += blockFrames;
        engine.RenderBlock(position, blockFrames, true);
        int32 delivered = 0;
        engine.RingBuffer().Read(out.data(), int32(blockFrames), &delivered);
        frames += delivered;
    }
    engine.RemovePlayer(&player);
    engine.SetOffline(false);
    return frames;
}

// The same events straight into FluidSynth, drained before each 64-frame block as the synthesiser's
// queue is drained; frames rendered.
int64 RenderBare(const Composition& song, const std::string& soundFont, int64 totalFrames) {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setnum(settings, "synth.gain", kGain);
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setint(settings, "synth.midi-channels", 32);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setint(settings, "synth.threadsafe-api", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    const int font = fluid_synth_sfload(synth, soundFont.c_str(), 0);
    struct Timed {
        int64 time;
        int channel;
        BenchEvent event;
    };
    std::vector<Timed> timed;
    for (const BenchTrack& track : song.tracks) {
        fluid_synth_program_select(synth, track.channel - 1, font, track.bank, track.program);
        for (const BenchEvent& e : track.events)
            timed.push_back({TickToSample(e.tick, kRate), track.channel - 1, e});
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.time < b.time; });
    std::vector<float> buffer(64 * 2);
    size_t next = 0;
    for (int64 counter = 0; counter < totalFrames; counter += 64) {
        for (; next < timed.size() && timed[next].time <= counter; ++next) {
            const Timed& t = timed[next];
            if (t.event.status == 0x90)
                fluid_synth_noteon(synth, t.channel, t.event.key, t.event.velocity);
            else
                fluid_synth_noteoff(synth, t.channel, t.event.key);
        }
        fluid_synth_write_float(synth, 64, buffer.data(), 0, 2, buffer.data(), 1, 2);
        benchmark::DoNotOptimize(buffer.data());
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return totalFrames;
}

void BM_EngineAgainstBareSynth(benchmark::State& state) {
    const Composition song = GenerateGeneralMidiSong(20261217);
    const std::string soundFont = WriteSoundFont();
    double engineBest = 1e9;
    double bareBest = 1e9;
    int64 frames = 0;
    for (auto _ : state) {
        // Alternate and keep each side's best of three, so that other load on the machine counts least.
        for (int32 run = 0; run < 3; ++run) {
            MakeEngineSynth(soundFont, song);
            auto begin = std::chrono::steady_clock::now();
            frames = RenderThroughEngine(song, 480);
            engineBest = std::min(engineBest, Seconds(std::chrono::steady_clock::now() - begin));
            delete SF2Synth::Existing();

            begin = std::chrono::steady_clock::now();
            RenderBare(song, soundFont, frames);
            bareBest = std::min(bareBest, Seconds(std::chrono::steady_clock::now() - begin));
        }
    }
    ::unlink(soundFont.c_str());
    const double audio = double(frames) / kRate;
    state.counters["notes"] = song.notes;
    state.counters["audio_s"] = audio;
    state.counters["engine_s"] = engineBest;
    state.counters["bare_s"] = bareBest;
    state.counters["ratio"] = engineBest / bareBest;
    state.counters["realtime_x"] = audio / engineBest;
    std::printf(
        "engine %.3f s, bare FluidSynth %.3f s, ratio %.3f (goal <= 1.10), %.1fx real time (goal >= 15)"
        " for %.1f s of audio, %d notes\n",
        engineBest, bareBest, engineBest / bareBest, audio / engineBest, audio, song.notes);
}
BENCHMARK(BM_EngineAgainstBareSynth)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RenderThreadBudget(benchmark::State& state) {
    constexpr int32 kBlocks = 10000;
    constexpr uint32 kFrames = 256;
    // 10,000 blocks of 256 frames are 53.3 s: 27 bars at 120 BPM, and a margin.
    const Composition song = GenerateDenseSong(30);
    const std::string soundFont = WriteSoundFont();
    std::vector<double> blocks;
    blocks.reserve(kBlocks);
    for (auto _ : state) {
        MakeEngineSynth(soundFont, song);
        RTAudioEngine engine;
        engine.SetFormat(kRate, kFrames);
        SongPlayer player(new BenchSong(song), false, false);
        engine.AddPlayer(&player, 1);
        player.Cue(0, 0, -1, false);
        std::vector<float> out(kFrames * 2);
        uint64 position = 0;
        for (int32 i = 0; i < kBlocks; ++i) {
            position += kFrames;
            const auto begin = std::chrono::steady_clock::now();
            engine.RenderBlock(position, kFrames, false);
            blocks.push_back(Seconds(std::chrono::steady_clock::now() - begin));
            int32 delivered = 0;
            engine.RingBuffer().Read(out.data(), int32(kFrames), &delivered);
        }
        engine.RemovePlayer(&player);
        delete SF2Synth::Existing();
    }
    ::unlink(soundFont.c_str());
    std::vector<double> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    const double period = double(kFrames) / kRate;
    state.counters["median_us"] = sorted[sorted.size() / 2] * 1e6;
    state.counters["worst_us"] = sorted.back() * 1e6;
    state.counters["worst_pct"] = 100.0 * sorted.back() / period;
    std::printf(
        "render thread: 16 tracks, 64 voices, %u frames: median %.1f us, worst %.1f us = %.1f%% of the "
        "%.2f ms period (goal < 20%%)\n",
        kFrames, sorted[sorted.size() / 2] * 1e6, sorted.back() * 1e6, 100.0 * sorted.back() / period,
        period * 1e3);
}
BENCHMARK(BM_RenderThreadBudget)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
