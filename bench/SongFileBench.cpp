// Saving and loading compositions through the composition file.
//
// 1. Compositions of 1, 5, 10, 20 and 40 MB, grown by tracks (256 bars, more tracks) and by bars (16
//    tracks, more bars): tracks of one-bar phrases with notes of their own over a long master track. Save
//    writes the image and scrambles it (its processor time), then replaces the file (the flush, printed
//    apart); Load reads the file, unscrambles it and rebuilds the song (its processor time). Goals: both
//    grow with exponent <= 1.1 of the size, and 10 MB takes <= 50 ms each.
// 2. A composition holding one controller lane of 5,000, 10,000, 20,000 and 40,000 points loads with
//    exponent <= 1.1 of the points, and the 40,000 points in <= 50 ms.
// 3. Compositions whose second half repeats the first as linked copies (each bar's phrase links to the one
//    half the song before it), 16 tracks of 1,024 to 8,192 bars: loading resolves every link, and grows
//    with exponent <= 1.1 of the phrases.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32 kNotesPerBar = 8;

SongFragment* Named(const char* name, int32 length = 0) {
    auto* fragment = new SongFragment();
    fragment->SetName(name);
    fragment->length = length;
    return fragment;
}

Phrase* BarPhrase(int32 seed) {
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(1024);
    for (int32 i = 0; i < kNotesPerBar; ++i) {
        PhraseNote note(i * 32, 24 + (i * seed) % 64, 36 + (i * 7 + seed) % 48, -1);
        note.noteflags = PhraseNote::kFixedPitch;
        phrase->definition.AddNote(note);
    }
    return phrase;
}

void BuildStructure(Song& song, int32 bars) {
    SongFragment* part = Named("Part 1");
    for (int32 line = 0; line < (bars + 7) / 8; ++line) {
        SongFragment* fragment = Named("");
        for (int32 bar = 0; bar < 8; ++bar) {
            SongFragment* section = Named("", 1024);
            section->chord = Chord::ChordFromText(bar % 2 == 0 ? "C" : "G7");
            fragment->AddChild(section);
        }
        part->AddChild(fragment);
    }
    song.GetRoot()->AddChild(part);
    song.InvalidateAll();
    song.UpdateStructure();
}

void AddTracks(Song& song, int32 tracks, int32 bars) {
    for (int32 t = 0; t < tracks; ++t) {
        Track* track = song.CreateTrack(nullptr, 0);
        for (int32 bar = 0; bar < bars; ++bar) {
            Phrase* phrase = BarPhrase(t + bar);
            if (!track->AddPhrase(phrase, bar * 1024))
                delete phrase;
        }
    }
}

int64 ImageSize(Song& song) {
    CxBuffer image;
    song.Write(image);
    return image.offset;
}

// A song whose image is about the given size, grown by tracks over 256 bars or by bars under 16 tracks,
// scaled from the size of a small one.
void BuildSong(Song& song, int64 bytes, bool byTracks) {
    constexpr int32 kBars = 256;
    constexpr int32 kTracks = 16;
    if (byTracks) {
        // The master track is written once whatever the tracks: what one more track adds is the step.
        Song one;
        BuildStructure(one, kBars);
        AddTracks(one, 1, kBars);
        Song two;
        BuildStructure(two, kBars);
        AddTracks(two, 2, kBars);
        const double first = double(ImageSize(one));
        const double step = double(ImageSize(two)) - first;
        BuildStructure(song, kBars);
        AddTracks(song, std::max(1, 1 + int32(std::lround((double(bytes) - first) / step))), kBars);
    } else {
        Song probe;
        BuildStructure(probe, 64);
        AddTracks(probe, kTracks, 64);
        const double unit = double(ImageSize(probe));
        const int32 bars = std::max(8, int32(64.0 * double(bytes) / unit));
        BuildStructure(song, bars);
        AddTracks(song, kTracks, bars);
    }
}

std::string BenchPath() {
    return "/tmp/vellatone-bench-" + std::to_string(::getpid()) + ".qvCOMP";
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Best(int32 rounds, const std::function<void()>& work) {
    double best = 1e9;
    for (int32 i = 0; i < rounds; ++i) {
        const double begin = ThreadSeconds();
        work();
        best = std::min(best, ThreadSeconds() - begin);
    }
    return best;
}

// The least-squares slope of log(cost) over log(size).
double Exponent(const std::vector<double>& sizes, const std::vector<double>& costs) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = double(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const double x = std::log(sizes[i]);
        const double y = std::log(costs[i]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

void BM_CompositionFileScaling(benchmark::State& state) {
    const StandardHarmonyLibraries libraries;
    const std::string path = BenchPath();
    for (auto _ : state) {
        for (const bool byTracks : {true, false}) {
            std::vector<double> sizes;
            std::vector<double> saves;
            std::vector<double> loads;
            for (const int32 megabytes : {1, 5, 10, 20, 40}) {
                Song song;
                BuildSong(song, int64(megabytes) << 20, byTracks);
                const int32 rounds = megabytes >= 20 ? 3 : 5;
                CxBuffer image;
                const double save = Best(rounds, [&] {
                    image.offset = 0;
                    song.UpdateStructure();
                    song.Write(image);
                    ScrambleBuffer(image.buffer, uint32(image.offset));
                });
                const auto flushBegin = std::chrono::steady_clock::now();
                WriteFileAtomically(path.c_str(), image.buffer, size_t(image.offset));
                const double flush =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - flushBegin).count();
                // Reading the file into a new song; freeing that song again is no part of loading it, and
                // is timed apart.
                double load = 1e9;
                double free = 1e9;
                for (int32 i = 0; i < rounds; ++i) {
                    auto loaded = std::make_unique<Song>();
                    const double begin = ThreadSeconds();
                    if (loaded->Load(path.c_str()) != 0)
                        std::printf("load failed\n");
                    const double read = ThreadSeconds();
                    loaded.reset();
                    load = std::min(load, read - begin);
                    free = std::min(free, ThreadSeconds() - read);
                }
                sizes.push_back(double(image.offset));
                saves.push_back(save);
                loads.push_back(load);
                std::printf("composition by %s, %.1f MB: save %.1f ms, load %.1f ms of processor time "
                            "(goal <= 50 ms at 10 MB); the file's write and flush %.1f ms; freeing the "
                            "loaded song %.1f ms\n",
                            byTracks ? "tracks" : "bars", double(image.offset) / 1048576.0, save * 1e3,
                            load * 1e3, flush * 1e3, free * 1e3);
            }
            const double saveExponent = Exponent(sizes, saves);
            const double loadExponent = Exponent(sizes, loads);
            state.counters[byTracks ? "save_exp_tracks" : "save_exp_bars"] = saveExponent;
            state.counters[byTracks ? "load_exp_tracks" : "load_exp_bars"] = loadExponent;
            std::printf("composition by %s: save exponent %.2f, load exponent %.2f (goal <= 1.1)\n",
                        byTracks ? "tracks" : "bars", saveExponent, loadExponent);
        }
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_CompositionFileScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ControllerLaneLoading(benchmark::State& state) {
    const StandardHarmonyLibraries libraries;
    const std::string path = BenchPath();
    for (auto _ : state) {
        std::vector<double> sizes;
        std::vector<double> loads;
        // A first pass warms the program up (its first loads cost more whatever their size); the second
        // counts.
        for (int32 round = 0; round < 8; ++round) {
            const int32 points = 5000 << (round % 4);
            {
                Song song;
                BuildStructure(song, 8);
                Track* track = song.CreateTrack(nullptr, 0);
                MidiControllerLane* lane = track->CreateControllerLane(1, -1, nullptr, 0xB0, 1);
                lane->definition.flags &= ~ParameterDefinition::kOneValue;
                for (int32 i = 1; i < points; ++i)
                    lane->AddPoint(i * 4, float(i % 128), nullptr, 0);
                song.Save(path.c_str());
            }
            const double load = Best(5, [&] {
                Song loaded;
                if (loaded.Load(path.c_str()) != 0)
                    std::printf("load failed\n");
            });
            if (round < 4)
                continue;
            sizes.push_back(points);
            loads.push_back(load);
            std::printf("a composition with a lane of %d points loads in %.2f ms of processor time\n", points,
                        load * 1e3);
        }
        const double exponent = Exponent(sizes, loads);
        state.counters["exponent"] = exponent;
        state.counters["ms_40000"] = loads.back() * 1e3;
        std::printf(
            "controller lane loading: exponent %.2f (goal <= 1.1), 40,000 points %.2f ms (goal <= 50)\n",
            exponent, loads.back() * 1e3);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ControllerLaneLoading)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LinkedPhraseLoading(benchmark::State& state) {
    const StandardHarmonyLibraries libraries;
    constexpr int32 kTracks = 16;
    constexpr int32 kRounds = 5;
    const std::vector<int32> lengths = {1024, 2048, 4096, 8192};
    for (auto _ : state) {
        std::vector<std::string> paths;
        for (const int32 bars : lengths) {
            Song song;
            BuildStructure(song, bars);
            for (int32 t = 0; t < kTracks; ++t) {
                Track* track = song.CreateTrack(nullptr, 0);
                std::vector<Phrase*> firstHalf;
                for (int32 bar = 0; bar < bars; ++bar) {
                    Phrase* phrase = BarPhrase(t + bar);
                    if (!track->AddPhrase(phrase, bar * 1024)) {
                        delete phrase;
                        continue;
                    }
                    if (bar < bars / 2)
                        firstHalf.push_back(phrase);
                    else if (size_t(bar - bars / 2) < firstHalf.size())
                        phrase->source = firstHalf[size_t(bar - bars / 2)];
                }
                track->SetNeedsSort(true, true);
            }
            paths.push_back(BenchPath() + "-" + std::to_string(bars));
            song.Save(paths.back().c_str());
        }
        // The sizes take turns, round after round, so a spell of load on the machine falls on all of them
        // alike; the best of each. Freeing the loaded song is no part of loading it, and is timed apart.
        std::vector<double> loads(lengths.size(), 1e9);
        std::vector<double> frees(lengths.size(), 1e9);
        for (int32 round = 0; round < kRounds; ++round) {
            for (size_t i = 0; i < lengths.size(); ++i) {
                auto loaded = std::make_unique<Song>();
                const double begin = ThreadSeconds();
                if (loaded->Load(paths[i].c_str()) != 0)
                    std::printf("load failed\n");
                const double read = ThreadSeconds();
                loaded.reset();
                loads[i] = std::min(loads[i], read - begin);
                frees[i] = std::min(frees[i], ThreadSeconds() - read);
            }
        }
        std::vector<double> sizes;
        for (size_t i = 0; i < lengths.size(); ++i) {
            sizes.push_back(double(lengths[i]) * kTracks);
            std::printf("a composition of %d tracks of %d bars, half of them linked copies, loads in %.1f ms "
                        "of processor time; freeing it %.1f ms\n",
                        kTracks, lengths[i], loads[i] * 1e3, frees[i] * 1e3);
            std::remove(paths[i].c_str());
        }
        const double exponent = Exponent(sizes, loads);
        state.counters["exponent"] = exponent;
        state.counters["free_exponent"] = Exponent(sizes, frees);
        std::printf("linked phrase loading: exponent %.2f (goal <= 1.1); freeing: exponent %.2f\n", exponent,
                    Exponent(sizes, frees));
    }
}
BENCHMARK(BM_LinkedPhraseLoading)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
