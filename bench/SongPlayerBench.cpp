// The song player's cost beside the synthesiser's.
//
// 1. A 60-minute, 8-track General MIDI composition (1,800 bars, about 134,000 notes from a fixed seed, one
//    phrase per track over a four-chord line) renders offline through the engine (the song's tracks
//    rendering their phrases window by window, the song player, the SoundFont queue, the synthesiser, the
//    master stage, the ring buffer) and, in the same run, the same note events (as the tracks render them)
//    go straight into FluidSynth with no engine, the two sides in turns, pair by pair. Goal: the engine's
//    processor time at most 1.10 times the bare synthesiser's (the median of the pairs' ratios), and at
//    least 15 times faster than real time.
// 2. The render-thread budget over a 1,800-bar composition: 16 tracks holding 64 voices, 256-frame blocks
//    rendered as the render thread renders them, from bar 0 and from bar 1,770. Goals: the worst block
//    late in the song within 1.2 times the worst at its start, and under 20% of the block period with the
//    generated SoundFont (reverb and chorus off); with FluidR3_GM at the program's defaults (gain 0.3,
//    reverb and chorus on) within 1.2 times bare FluidSynth rendering the same events in the same blocks,
//    and no allocation of the C library during those blocks.
//
// The generated SoundFont has one looped waveform per program and noise for the drums; one core.
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "support/AllocationCounter.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <time.h>
#include <tuple>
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
Composition GenerateGeneralMidiSong(uint32 seed, int32 bars) {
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
    song.lengthTicks = bars * kTicksPerBar; // 2 s a bar at 120 BPM
    std::mt19937 random(seed);
    for (const Part& part : parts) {
        BenchTrack track{part.channel, part.channel == 10 ? 128 : 0, part.program, {}};
        const int32 slots = song.lengthTicks / part.grid - part.maxLength;
        std::uniform_int_distribution<int32> slot(0, slots - 1);
        std::uniform_int_distribution<int32> key(part.low, part.high);
        std::uniform_int_distribution<int32> length(1, part.maxLength);
        std::uniform_int_distribution<int32> velocity(60, 120);
        // Notes of one key never overlap, so every note the generator makes is a note the track plays.
        std::vector<std::vector<std::pair<int32, int32>>> taken(128);
        const int32 notes = int32(int64(part.notes) * bars / 90);
        for (int32 made = 0; made < notes;) {
            const int32 tick = slot(random) * part.grid;
            const int32 end = tick + length(random) * part.grid - 8;
            const uint8 k = uint8(key(random));
            const uint8 v = uint8(velocity(random));
            std::vector<std::pair<int32, int32>>& spans = taken[k];
            if (std::any_of(spans.begin(), spans.end(), [&](const std::pair<int32, int32>& span) {
                    return tick < span.second && span.first < end;
                }))
                continue;
            spans.emplace_back(tick, end);
            track.events.push_back({tick, 0x90, k, v});
            track.events.push_back({end, 0x80, k, 0});
            ++made;
        }
        SortEvents(track);
        song.notes += notes;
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

// The composition as a song: one part, one line of a four-chord loop, a SoundFont track per part with
// one phrase of absolute notes.
std::unique_ptr<Song> BuildSong(const Composition& composition) {
    auto song = std::make_unique<Song>();
    SongFragment* root = song->GetRoot();
    root->tempo = kTempo;
    auto* part = new SongFragment();
    part->SetName("Part 1");
    auto* line = new SongFragment();
    line->SetName("Line 1");
    const char* chords[] = {"C", "Am", "F", "G"};
    for (int32 bar = 0; bar < composition.lengthTicks / kTicksPerBar; ++bar) {
        auto* section = new SongFragment();
        section->length = kTicksPerBar;
        section->chord = Chord::ChordFromText(chords[bar % 4]);
        line->AddChild(section);
    }
    part->AddChild(line);
    root->AddChild(part);
    song->InvalidateAll();
    song->UpdateStructure();
    for (const BenchTrack& part : composition.tracks) {
        Track* track = song->CreateTrack(nullptr, 0);
        track->SetInstrumentKind(Track::kSoundFontInstrument);
        track->GetInstrument().kind = Instrument::kSoundFont;
        track->SetMidiChannel(part.channel);
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(composition.lengthTicks);
        std::vector<const BenchEvent*> open(128, nullptr);
        for (const BenchEvent& event : part.events) {
            if (event.status == 0x90) {
                open[event.key] = &event;
            } else if (open[event.key] != nullptr) {
                const BenchEvent& on = *open[event.key];
                phrase->definition.AddNote(PhraseNote(on.tick, event.tick - on.tick, on.key, on.velocity));
                open[event.key] = nullptr;
            }
        }
        if (!track->AddPhrase(phrase, 0))
            delete phrase;
    }
    return song;
}

struct TimedNote {
    int64 time;
    int channel;
    uint8 status;
    uint8 key;
    uint8 velocity;
};

// What the song's tracks render over the whole song, at the samples of its tempo map, in time order.
std::vector<TimedNote> RenderedNotes(Song& song, int32* noteCount) {
    song.SetTempoMapRate(nullptr, kRate);
    song.RenderRange(0, song.GetRoot()->length, 0, true);
    std::vector<TimedNote> notes;
    *noteCount = 0;
    for (int32 i = 0; i < song.CountTracks(); ++i) {
        Track* track = song.TrackAt(i);
        const MIDIEventList& list = track->GetEventList();
        for (int32 e = 0; e < list.CountEvents(); ++e) {
            const MIDIEvent& event = list.EventAt(e);
            const uint8 status = event.kind == 0 ? 0x90 : event.kind == 1 ? 0x80 : event.kind;
            if (status != 0x90 && status != 0x80)
                continue;
            *noteCount += status == 0x90 ? 1 : 0;
            notes.push_back({song.TickToSample(event.tick), track->GetMidiChannel() - 1, status, event.number,
                             event.value});
        }
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TimedNote& a, const TimedNote& b) { return a.time < b.time; });
    return notes;
}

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

// The synthesiser's settings: the generated SoundFont's runs have the effects off, the General MIDI ones
// the program's defaults.
struct SynthSetup {
    std::string soundFont;
    int reverb = 0;
    int chorus = 0;
};

SF2Synth* MakeEngineSynth(const SynthSetup& setup, const Composition& song) {
    delete SF2Synth::Existing();
    CxMessage soundFonts(FourCC("sfnt"));
    SF2Synth* synth = SF2Synth::Get(kGain, setup.reverb, setup.chorus, &soundFonts, kRate);
    const int32 font = synth->LoadSoundFont(setup.soundFont.c_str());
    for (const BenchTrack& track : song.tracks)
        synth->ProgramSelect(font, track.program, track.bank, track.channel - 1);
    return synth;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The calling thread's processor time: what the work costs without the time other processes of a busy
// machine take the core away.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The heap in use, sampled: the process's resident size says nothing here, since the earlier benches
// left it hundreds of MB the C library keeps for reuse.
// The C library's mallinfo2 (glibc 2.33 on): <malloc.h> cannot be included beside the allocation
// counter's own malloc family, so its record is declared here, field for field.
struct HeapInfo {
    size_t arena, ordblks, smblks, hblks, hblkhd, usmblks, fsmblks, uordblks, fordblks, keepcost;
};
extern "C" HeapInfo HeapInfoOfTheLibrary() __asm__("mallinfo2");

struct HeapSampler {
    static double InUseMB() {
        const HeapInfo info = HeapInfoOfTheLibrary();
        return double(info.uordblks + info.hblkhd) / 1048576.0;
    }
    static void Start() {
        base = InUseMB();
        peak = base;
    }
    static void Sample() { peak = std::max(peak, InUseMB()); }
    static double AboveStartMB() { return peak - base; }
    static inline double base = 0.0;
    static inline double peak = 0.0;
};
// Blocks between two samples: every 10 s of audio for the export's blocks.
constexpr int64 kHeapSampleFrames = 480000;

// The render thread runs with real-time priority where it may; the budget is measured the same way.
bool TryRealtimePriority() {
    sched_param param{};
    param.sched_priority = 10;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void DropRealtimePriority() {
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

// The offline render through the engine; frames rendered.
int64 RenderThroughEngine(Song& song, uint32 blockFrames) {
    RTAudioEngine engine;
    engine.SetFormat(kRate, blockFrames);
    SongPlayer player(&song, false, false, false);
    engine.AddPlayer(&player, 1);
    engine.SetOffline(true);
    player.Cue(0, 0, -1, false);
    std::vector<float> out(size_t(blockFrames) * 2);
    uint64 position = 0;
    int64 frames = 0;
    int64 sampled = 0;
    while (player.running.load()) {
        position += blockFrames;
        engine.RenderBlock(position, blockFrames, true);
        int32 delivered = 0;
        engine.RingBuffer().Read(out.data(), int32(blockFrames), &delivered);
        frames += delivered;
        if (frames - sampled >= kHeapSampleFrames) {
            HeapSampler::Sample();
            sampled = frames;
        }
    }
    HeapSampler::Sample();
    engine.RemovePlayer(&player);
    engine.SetOffline(false);
    return frames;
}

fluid_synth_t* MakeBareSynth(const SynthSetup& setup, const Composition& song, fluid_settings_t** settings) {
    *settings = new_fluid_settings();
    fluid_settings_setint(*settings, "synth.reverb.active", setup.reverb);
    fluid_settings_setint(*settings, "synth.chorus.active", setup.chorus);
    fluid_settings_setnum(*settings, "synth.gain", kGain);
    fluid_settings_setnum(*settings, "synth.sample-rate", kRate);
    fluid_settings_setint(*settings, "synth.midi-channels", 32);
    fluid_settings_setint(*settings, "synth.cpu-cores", 1);
    fluid_settings_setint(*settings, "synth.threadsafe-api", 1);
    fluid_synth_t* synth = new_fluid_synth(*settings);
    const int font = fluid_synth_sfload(synth, setup.soundFont.c_str(), 0);
    for (const BenchTrack& track : song.tracks)
        fluid_synth_program_select(synth, track.channel - 1, font, track.bank, track.program);
    return synth;
}

// Plays the events due by the counter; the next event's index.
size_t PlayDue(fluid_synth_t* synth, const std::vector<TimedNote>& timed, size_t next, int64 counter) {
    for (; next < timed.size() && timed[next].time <= counter; ++next) {
        const TimedNote& t = timed[next];
        if (t.status == 0x90 && t.velocity > 0)
            fluid_synth_noteon(synth, t.channel, t.key, t.velocity);
        else
            fluid_synth_noteoff(synth, t.channel, t.key);
    }
    return next;
}

// The same events straight into FluidSynth, drained before each 64-frame block as the synthesiser's
// queue is drained; frames rendered.
int64 RenderBare(const Composition& song, const std::vector<TimedNote>& timed, const SynthSetup& setup,
                 int64 totalFrames) {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = MakeBareSynth(setup, song, &settings);
    std::vector<float> buffer(64 * 2);
    size_t next = 0;
    for (int64 counter = 0; counter < totalFrames; counter += 64) {
        next = PlayDue(synth, timed, next, counter);
        SF2Synth::WriteInterleaved(synth, 64, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        if (counter % kHeapSampleFrames == 0)
            HeapSampler::Sample();
    }
    HeapSampler::Sample();
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return totalFrames;
}

std::string GeneralMidiSoundFont() {
    const char* path = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    return ::access(path, R_OK) == 0 ? path : "";
}

// The process's processor time: the export's every thread, without the time other processes of a busy
// machine take the cores away.
double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The median of a few figures.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Pairs of the two sides, each pair run back to back in alternating order (engine first, then bare first),
// so that a spell of load on the machine falls on both sides of a pair and a drift over the run cancels.
constexpr int32 kExportPairs = 3;

void BM_EngineAgainstBareSynth(benchmark::State& state) {
    ModelSettings::ResetAll();
    StandardHarmonyLibraries libraries;
    const Composition composition = GenerateGeneralMidiSong(20261217, 1800);
    std::unique_ptr<Song> song = BuildSong(composition);
    int32 notes = 0;
    const std::vector<TimedNote> timed = RenderedNotes(*song, &notes);
    const SynthSetup setup{WriteSoundFont(), 0, 0};
    struct Side {
        double cpu = 0.0;
        double wall = 0.0;
        double heapMB = 0.0;
    };
    auto measure = [](auto&& work) {
        HeapSampler::Start();
        const auto begin = std::chrono::steady_clock::now();
        const double cpuBegin = ProcessSeconds();
        work();
        return Side{ProcessSeconds() - cpuBegin, Seconds(std::chrono::steady_clock::now() - begin),
                    HeapSampler::AboveStartMB()};
    };
    int64 frames = 0;
    auto engineRun = [&] {
        MakeEngineSynth(setup, composition);
        const Side side = measure([&] { frames = RenderThroughEngine(*song, 480); });
        delete SF2Synth::Existing();
        return side;
    };
    // The engine runs once untimed: the frames the bare side renders, and warm caches for the first pair.
    engineRun();
    std::vector<double> cpuRatios;
    std::vector<double> wallRatios;
    std::vector<double> engineCpu;
    std::vector<double> bareCpu;
    std::vector<double> engineWall;
    double engineHeap = 0.0;
    double bareHeap = 0.0;
    std::string pairs;
    for (auto _ : state) {
        for (int32 pair = 0; pair < kExportPairs; ++pair) {
            Side engine;
            Side bare;
            auto bareRun = [&] { return measure([&] { RenderBare(composition, timed, setup, frames); }); };
            if (pair % 2 == 0) {
                engine = engineRun();
                bare = bareRun();
            } else {
                bare = bareRun();
                engine = engineRun();
            }
            cpuRatios.push_back(engine.cpu / bare.cpu);
            wallRatios.push_back(engine.wall / bare.wall);
            engineCpu.push_back(engine.cpu);
            bareCpu.push_back(bare.cpu);
            engineWall.push_back(engine.wall);
            engineHeap = std::max(engineHeap, engine.heapMB);
            bareHeap = std::max(bareHeap, bare.heapMB);
            char text[64];
            std::snprintf(text, sizeof text, "%s%.3f", pairs.empty() ? "" : " ", engine.cpu / bare.cpu);
            pairs += text;
        }
    }
    ::unlink(setup.soundFont.c_str());
    const double audio = double(frames) / kRate;
    const double cpuRatio = Median(cpuRatios);
    state.counters["notes"] = notes;
    state.counters["audio_s"] = audio;
    state.counters["cpu_ratio"] = cpuRatio;
    state.counters["wall_ratio"] = Median(wallRatios);
    state.counters["realtime_x"] = audio / Median(engineWall);
    state.counters["heap_mb"] = engineHeap;
    state.counters["bare_heap_mb"] = bareHeap;
    std::printf("export: %.1f s of audio, %d notes, %d pairs in turns: processor time engine %.3f s, bare "
                "FluidSynth %.3f s (medians), ratio %.3f (median of the pairs' ratios %s; goal <= 1.10); "
                "wall-clock ratio %.3f; %.1fx real time (goal >= 15); heap in use at most %.1f MB above its "
                "start against %.1f MB (sampled every 10 s of audio)\n",
                audio, notes, kExportPairs, Median(engineCpu), Median(bareCpu), cpuRatio, pairs.c_str(),
                Median(wallRatios), audio / Median(engineWall), engineHeap, bareHeap);
}
BENCHMARK(BM_EngineAgainstBareSynth)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int32 kBudgetBlocks = 3000;
constexpr uint32 kBudgetFrames = 256;

struct BlockCosts {
    double worstCpu = 0.0;
    double tenthWorstCpu = 0.0;
    double medianCpu = 0.0;
    int64 allocations = 0;
    // Which block was the worst: the same one run after run points at the render path, another one at
    // the machine.
    int32 worstBlock = 0;
};

BlockCosts Summarise(std::vector<double>& cpu, int64 allocations) {
    const auto worst = int32(std::max_element(cpu.begin(), cpu.end()) - cpu.begin());
    std::sort(cpu.begin(), cpu.end());
    return {cpu.back(), cpu[cpu.size() - 10], cpu[cpu.size() / 2], allocations, worst};
}

// Each side's blocks run several times, the sides in turns: a worst block that comes back in every run
// is the render path's, one that a single run shows is the machine's (another process took the core's
// caches). Each figure is the lowest of the runs; allocations are the most any run made.
constexpr int32 kBudgetRuns = 3;

struct BlockRuns {
    BlockCosts best;
    std::vector<double> worstOfEach;
    std::vector<int32> worstBlockOfEach;
    void Add(const BlockCosts& run) {
        if (worstOfEach.empty()) {
            best = run;
        } else {
            if (run.worstCpu < best.worstCpu) {
                best.worstCpu = run.worstCpu;
                best.worstBlock = run.worstBlock;
            }
            best.tenthWorstCpu = std::min(best.tenthWorstCpu, run.tenthWorstCpu);
            best.medianCpu = std::min(best.medianCpu, run.medianCpu);
            best.allocations = std::max(best.allocations, run.allocations);
        }
        worstOfEach.push_back(run.worstCpu);
        worstBlockOfEach.push_back(run.worstBlock);
    }
    // "w1/w2/w3 us at blocks b1/b2/b3"
    std::string Runs() const {
        std::string text;
        char item[32];
        for (size_t i = 0; i < worstOfEach.size(); ++i) {
            std::snprintf(item, sizeof item, "%s%.0f", i > 0 ? "/" : "", worstOfEach[i] * 1e6);
            text.append(item);
        }
        text.append(" us at blocks ");
        for (size_t i = 0; i < worstBlockOfEach.size(); ++i) {
            std::snprintf(item, sizeof item, "%s%d", i > 0 ? "/" : "", worstBlockOfEach[i]);
            text.append(item);
        }
        return text;
    }
};

// Blocks as the render thread renders them from the tick on, with their allocations counted.
BlockCosts EngineBlocks(Song& song, const Composition& composition, const SynthSetup& setup, int32 tick) {
    MakeEngineSynth(setup, composition);
    RTAudioEngine engine;
    engine.SetFormat(kRate, kBudgetFrames);
    SongPlayer player(&song, false, false, false);
    engine.AddPlayer(&player, 1);
    player.Cue(tick, 0, -1, false);
    std::vector<float> out(kBudgetFrames * 2);
    std::vector<double> cpu;
    cpu.reserve(kBudgetBlocks);
    uint64 position = 0;
    const bool realtime = TryRealtimePriority();
    int64 allocations = 0;
    for (int32 i = 0; i < kBudgetBlocks; ++i) {
        // A render thread sleeps between blocks; one at real-time priority that never did would be
        // throttled by the kernel, so this one pauses now and then.
        if (i % 500 == 499)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        position += kBudgetFrames;
        const double begin = ThreadSeconds();
        AllocationCounter::Start();
        engine.RenderBlock(position, kBudgetFrames, false);
        AllocationCounter::Stop();
        allocations += AllocationCounter::Count();
        cpu.push_back(ThreadSeconds() - begin);
        int32 delivered = 0;
        engine.RingBuffer().Read(out.data(), int32(kBudgetFrames), &delivered);
    }
    if (realtime)
        DropRealtimePriority();
    engine.RemovePlayer(&player);
    delete SF2Synth::Existing();
    return Summarise(cpu, allocations);
}

// The same events from the same sample on, straight into FluidSynth in the same blocks.
BlockCosts BareBlocks(const Composition& composition, const std::vector<TimedNote>& timed,
                      const SynthSetup& setup, int64 startSample) {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = MakeBareSynth(setup, composition, &settings);
    std::vector<TimedNote> shifted;
    for (const TimedNote& note : timed) {
        if (note.time >= startSample)
            shifted.push_back({note.time - startSample, note.channel, note.status, note.key, note.velocity});
    }
    std::vector<float> buffer(kBudgetFrames * 2);
    std::vector<double> cpu;
    cpu.reserve(kBudgetBlocks);
    size_t next = 0;
    int64 counter = 0;
    const bool realtime = TryRealtimePriority();
    for (int32 i = 0; i < kBudgetBlocks; ++i) {
        if (i % 500 == 499)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double begin = ThreadSeconds();
        for (uint32 done = 0; done < kBudgetFrames; done += 64, counter += 64) {
            next = PlayDue(synth, shifted, next, counter);
            SF2Synth::WriteInterleaved(synth, 64, buffer.data() + 2 * done);
        }
        cpu.push_back(ThreadSeconds() - begin);
        benchmark::DoNotOptimize(buffer.data());
    }
    if (realtime)
        DropRealtimePriority();
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return Summarise(cpu, 0);
}

void BM_RenderThreadBudget(benchmark::State& state) {
    constexpr int32 kSongBars = 1800;
    constexpr int32 kLateBar = 1770;
    ModelSettings::ResetAll();
    StandardHarmonyLibraries libraries;
    const Composition composition = GenerateDenseSong(kSongBars);
    std::unique_ptr<Song> song = BuildSong(composition);
    int32 notes = 0;
    // The whole song rendered once: its events for the bare synthesiser, and the first update done.
    const std::vector<TimedNote> timed = RenderedNotes(*song, &notes);
    const SynthSetup generated{WriteSoundFont(), 0, 0};
    const SynthSetup generalMidi{GeneralMidiSoundFont(), 1, 1};
    const double period = double(kBudgetFrames) / kRate;
    const int32 lateTick = kLateBar * kTicksPerBar;
    const int64 lateSample = song->TickToSample(lateTick);
    auto pct = [period](double seconds) { return 100.0 * seconds / period; };
    for (auto _ : state) {
        BlockRuns earlyRuns;
        BlockRuns lateRuns;
        for (int32 run = 0; run < kBudgetRuns; ++run) {
            earlyRuns.Add(EngineBlocks(*song, composition, generated, 0));
            lateRuns.Add(EngineBlocks(*song, composition, generated, lateTick));
        }
        const BlockCosts& early = earlyRuns.best;
        const BlockCosts& late = lateRuns.best;
        state.counters["worst_early_pct"] = pct(early.worstCpu);
        state.counters["worst_late_pct"] = pct(late.worstCpu);
        state.counters["late_over_early"] = late.worstCpu / early.worstCpu;
        std::printf(
            "render thread, generated SoundFont, 16 tracks, 64 voices, %u frames, %d blocks from bar 0 "
            "and from bar %d of %d, best of %d runs: worst %.1f us = %.1f%% and %.1f us = %.1f%% of the "
            "%.2f ms period (goal <= 20%%), late/early %.2f (goal <= 1.2); runs' worst %s and %s; tenth "
            "worst %.1f%% and %.1f%%, median %.1f us and %.1f us\n",
            kBudgetFrames, kBudgetBlocks, kLateBar, kSongBars, kBudgetRuns, early.worstCpu * 1e6,
            pct(early.worstCpu), late.worstCpu * 1e6, pct(late.worstCpu), period * 1e3,
            late.worstCpu / early.worstCpu, earlyRuns.Runs().c_str(), lateRuns.Runs().c_str(),
            pct(early.tenthWorstCpu), pct(late.tenthWorstCpu), early.medianCpu * 1e6, late.medianCpu * 1e6);
        if (generalMidi.soundFont.empty()) {
            std::printf("FluidR3_GM is not installed (fluid-soundfont-gm): its budget is not measured\n");
            continue;
        }
        for (const auto& [name, tick, sample] :
             {std::tuple<const char*, int32, int64>{"bar 0", 0, 0}, {"bar 1770", lateTick, lateSample}}) {
            BlockRuns engineRuns;
            BlockRuns bareRuns;
            for (int32 run = 0; run < kBudgetRuns; ++run) {
                engineRuns.Add(EngineBlocks(*song, composition, generalMidi, tick));
                bareRuns.Add(BareBlocks(composition, timed, generalMidi, sample));
            }
            const BlockCosts& engine = engineRuns.best;
            const BlockCosts& bare = bareRuns.best;
            const std::string suffix = tick == 0 ? "early" : "late";
            state.counters["gm_allocations_" + suffix] = double(engine.allocations);
            state.counters["gm_over_bare_" + suffix] = engine.worstCpu / bare.worstCpu;
            std::printf(
                "render thread, FluidR3_GM at the program's defaults, from %s, best of %d runs: worst %.1f "
                "us "
                "= %.1f%%, bare FluidSynth %.1f us = %.1f%%, ratio %.2f (goal <= 1.2); runs' worst %s "
                "against %s; tenth worst %.2f; median %.1f us against %.1f us; %lld allocations in %d "
                "blocks (goal 0)\n",
                name, kBudgetRuns, engine.worstCpu * 1e6, pct(engine.worstCpu), bare.worstCpu * 1e6,
                pct(bare.worstCpu), engine.worstCpu / bare.worstCpu, engineRuns.Runs().c_str(),
                bareRuns.Runs().c_str(), engine.tenthWorstCpu / bare.tenthWorstCpu, engine.medianCpu * 1e6,
                bare.medianCpu * 1e6, static_cast<long long>(engine.allocations), kBudgetBlocks);
        }
    }
    ::unlink(generated.soundFont.c_str());
}
BENCHMARK(BM_RenderThreadBudget)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
