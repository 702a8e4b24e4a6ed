// A MIDI file of about 1 MB (50,000 notes on 16 tracks, with controllers and pitch bends between them)
// opened on the MIDI import page in a headless window: read, analysed and shown. A sampler thread takes
// the window's view lock over and over meanwhile; its longest wait is how long the window thread could
// not draw. A second bench cancels the analysis just after it starts and times how soon it ends.
//
// The import benches build the composition as "Import!" does, phrase detection included, from two files of
// 5,000, 50,000 and 500,000 notes on 16 tracks: the periodic one (its bars repeat every 32 notes) and a
// non-repeating one (seeded random pitches and lengths over changing chords, controllers between the
// notes). The goal: 50,000 notes of either within 1 s, and ten times the notes within twelve times the
// time. Each run checks its composition: every note of the file sits in exactly one phrase, the phrases of
// a track do not overlap, and the phrase count is what a detection gives, so that no short cut passes; a
// digest of the whole composition is printed, to hold a faster detection to the same phrases.
#include "App/MidiImport/MidiImportPanel.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Midi/MidiHarmony.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/MidiFixture.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"
#include "tests/BaseClasses/Midi/CompositionDigest.h"
#include "tests/BaseClasses/Midi/NonRepeatingMusic.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32 kTracks = 16;
constexpr int32 kNotesPerTrack = 3125;
constexpr int32 kEighth = 48; // at 96 ticks a quarter

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Chords of four bars each under the melodic tracks, a drum track on channel 10.
MidiFixture LargeFile(int32 notesPerTrack = kNotesPerTrack) {
    static const int32 roots[4] = {60, 67, 69, 65};
    MidiFixture fixture;
    for (int32 t = 0; t < kTracks; ++t) {
        fixture.Chunk().Name("Track " + std::to_string(t + 1));
        const int32 channel = t == 9 ? 9 : t;
        fixture.Program(0, channel, t * 7 % 128);
        for (int32 i = 0; i < notesPerTrack; ++i) {
            const int64 at = int64(i) * kEighth;
            const int32 root = roots[(i / 32) % 4];
            const int32 pitch =
                channel == 9 ? 36 + i % 12 : root - 12 + 12 * (t % 3) + (i % 3) * 4 - (i % 3 == 2);
            fixture.Note(at, channel, pitch, kEighth - 4, 60 + i % 60);
            fixture.Controller(at + 2, channel, 1, i % 128);
            fixture.Bend(at + 3, channel, i % 128, 64);
            fixture.Controller(at + 5, channel, 11, (i * 3) % 128);
        }
    }
    return fixture;
}

std::string SaveLargeFile(const TempFolder& folder) {
    const std::string path = folder.Path() + "/large.mid";
    LargeFile().Save(path);
    return path;
}

void BM_MidiImportOpenLargeFileOnThePage(benchmark::State& state) {
    setenv("VELLATONE_PLATFORM", "headless", 1);
    StandardHarmonyLibraries libraries;
    TempFolder folder;
    const std::string path = SaveLargeFile(folder);
    struct stat info = {};
    ::stat(path.c_str(), &info);
    ColorManager colors;
    colors.BuildScheme();
    ColorManager::Install(&colors);
    CxFontEngine::ResetInstance();
    CxFontEngine::Instance()->LoadBuiltinFaces();
    CxFontEngine::Instance()->RegisterFunction("system", "Roboto");
    double longestOpen = 0, longestWait = 0;
    int32 notes = 0, chords = 0;
    for (auto _ : state) {
        MidiImporter importer("midiimporter", nullptr, false);
        importer.imprecision = 24;
        auto* panel = new MidiImportPanel(&importer, MidiImportHost());
        auto* window = new UIWindow(CxRect(0, 0, 1000, 700), "midibench", "MIDI Import", 1, 0, 0);
        window->SetRootView(panel);
        window->Show();
        window->UpdateNow();
        UIDriver::WaitIdle(window);

        std::atomic<bool> sampling{true};
        std::atomic<int64> worst{0};
        std::thread sampler([&] {
            while (sampling.load()) {
                const Clock::time_point asked = Clock::now();
                window->LockViews();
                const int64 waited = (Clock::now() - asked).count();
                window->UnlockViews();
                int64 seen = worst.load();
                while (waited > seen && !worst.compare_exchange_weak(seen, waited)) {
                }
                std::this_thread::yield();
            }
        });
        const Clock::time_point started = Clock::now();
        panel->OpenFile(path);
        panel->WaitIdle();
        window->UpdateNow();
        UIDriver::WaitIdle(window);
        const double opened = Milliseconds(Clock::now() - started);
        sampling.store(false);
        sampler.join();
        longestOpen = std::max(longestOpen, opened);
        longestWait = std::max(longestWait, Milliseconds(Clock::duration(worst.load())));
        notes = 0;
        for (int32 i = 0; i < importer.file.CountTracks(); ++i)
            notes += int32(importer.file.tracks[size_t(i)]->notes.size());
        chords = int32(importer.Results().chords.size());
        window->Quit();
    }
    CxFontEngine::ResetInstance();
    ColorManager::Install(nullptr);
    state.counters["file_kb"] = double(info.st_size) / 1024.0;
    state.counters["notes"] = notes;
    state.counters["chords"] = chords;
    state.counters["open_ms"] = longestOpen;
    state.counters["window_wait_ms"] = longestWait;
    std::printf("MIDI import page: %.0f KB, %d notes on %d tracks, %d chords: read, analysed and shown in "
                "%.1f ms (goal 1000); the window's longest wait %.2f ms (goal under a 16.7 ms frame)\n",
                double(info.st_size) / 1024.0, notes, kTracks, chords, longestOpen, longestWait);
}
BENCHMARK(BM_MidiImportOpenLargeFileOnThePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MidiImportCancelledAnalysis(benchmark::State& state) {
    StandardHarmonyLibraries libraries;
    TempFolder folder;
    ImportedMidiFile file;
    file.ReadFile(SaveLargeFile(folder).c_str());
    file.ComputeTrackStatistics();
    MidiHarmonyOptions options;
    double whole = 0, worstCancel = 0;
    int32 cancelledRuns = 0;
    for (auto _ : state) {
        {
            MidiHarmonyResult result;
            const Clock::time_point started = Clock::now();
            AnalyseMidiHarmony(file, options, nullptr, result);
            whole = Milliseconds(Clock::now() - started);
        }
        std::atomic<bool> cancel{false};
        std::atomic<bool> running{false};
        bool completed = true;
        std::thread run([&] {
            running.store(true);
            MidiHarmonyResult result;
            completed = AnalyseMidiHarmony(file, options, &cancel, result);
        });
        // Spins rather than waits, so that no wake-up delay comes between the start and the cancel.
        while (!running.load())
            std::this_thread::yield();
        const Clock::time_point asked = Clock::now();
        cancel.store(true);
        run.join();
        worstCancel = std::max(worstCancel, Milliseconds(Clock::now() - asked));
        cancelledRuns += completed ? 0 : 1;
    }
    state.counters["analysis_ms"] = whole;
    state.counters["cancel_ms"] = worstCancel;
    state.counters["cancelled_runs"] = cancelledRuns;
    std::printf("MIDI harmony analysis: whole run %.1f ms, a cancel ends it after %.2f ms\n", whole,
                worstCancel);
}
BENCHMARK(BM_MidiImportCancelledAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// VELLATONE_BENCH_RUNS sets the runs of the import benches (the old detection needed minutes a run).
int64 Runs(int64 fallback) {
    const char* text = std::getenv("VELLATONE_BENCH_RUNS");
    const int64 runs = text != nullptr ? std::atoll(text) : 0;
    return runs > 0 ? runs : fallback;
}

// The import runs on this thread: its processor time shows its cost apart from a busy machine's waits.
double ThreadMilliseconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct ImportCheck {
    int64 notesRead = 0;
    int64 notesInPhrases = 0;
    int64 phrases = 0;
    int64 overlaps = 0;
    int64 repeated = 0; // phrases that belong to a group of passages found more than once
    uint64 digest = 0;  // of the whole composition, to compare with another detection's
    std::string fault;
};

// What the composition holds against what the file held.
ImportCheck CheckImport(const MidiImporter& importer, Song& song) {
    ImportCheck check;
    for (const auto& record : importer.file.tracks)
        check.notesRead += int64(record->notes.size());
    for (int32 t = 0; t < song.CountTracks(); ++t) {
        Track* track = song.TrackAt(t);
        std::vector<std::pair<int64, int64>> spans;
        std::vector<std::string> names;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            check.notesInPhrases += phrase->Definition()->CountNotes();
            spans.emplace_back(phrase->start, int64(phrase->start) + phrase->length);
            names.emplace_back(phrase->Definition()->name.Text());
        }
        check.phrases += int64(spans.size());
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); ++i)
            check.overlaps += spans[i].first < spans[i - 1].second ? 1 : 0;
        std::sort(names.begin(), names.end());
        for (size_t i = 1; i < names.size(); ++i)
            check.repeated += names[i] == names[i - 1] ? 1 : 0;
    }
    check.digest = CompositionDigest(song);
    if (check.notesInPhrases != check.notesRead)
        check.fault = "notes in phrases " + std::to_string(check.notesInPhrases) + " of " +
                      std::to_string(check.notesRead) + " read";
    else if (check.overlaps != 0)
        check.fault = std::to_string(check.overlaps) + " overlapping phrases";
    // Phrases are at most a few bars long: far fewer would mean the detection cut nothing.
    else if (check.phrases < check.notesRead / 64)
        check.fault = "only " + std::to_string(check.phrases) + " phrases";
    return check;
}

// Read, analysed and built with phrase detection, as "Import!" does: the whole import a musician waits for.
void RunImport(benchmark::State& state, const MidiFixture& fixture, const char* kind, bool wantRepeats) {
    StandardHarmonyLibraries libraries;
    TempFolder folder;
    const std::string path = folder.Path() + "/import.mid";
    fixture.Save(path);
    std::vector<double> times;
    std::vector<double> processor;
    ImportCheck check;
    for (auto _ : state) {
        MidiImporter importer("midiimporter", nullptr, false);
        importer.imprecision = 24;
        const double startedCpu = ThreadMilliseconds();
        const Clock::time_point started = Clock::now();
        std::string message;
        importer.Open(path.c_str(), message);
        std::unique_ptr<Song> song(importer.ImportTracks(nullptr));
        const Clock::time_point ended = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(ended - started).count());
        times.push_back(Milliseconds(ended - started));
        processor.push_back(ThreadMilliseconds() - startedCpu);
        if (song == nullptr) {
            state.SkipWithError("the import built nothing");
            return;
        }
        check = CheckImport(importer, *song);
        if (wantRepeats && check.repeated == 0 && check.fault.empty())
            check.fault = "no repeated passage found in the periodic file";
        // The time is shown all the same, to compare with a detection that loses notes.
        if (!check.fault.empty())
            break;
    }
    const double median = Median(times);
    const double medianCpu = Median(processor);
    state.counters["median_ms"] = median;
    state.counters["median_cpu_ms"] = medianCpu;
    state.counters["notes"] = double(check.notesRead);
    state.counters["phrases"] = double(check.phrases);
    state.counters["repeated"] = double(check.repeated);
    if (!check.fault.empty())
        std::printf("MIDI import, %s file, FAULT: %s\n", kind, check.fault.c_str());
    const auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
    std::printf(
        "MIDI import, %s file: %lld notes on %d tracks read, analysed and built into %lld phrases "
        "(%lld of them repeats, digest %016llx) in %.1f ms (min %.1f, max %.1f), %.1f ms of processor time "
        "(median of %zu; goal 1000 for 50,000 notes)\n",
        kind, static_cast<long long>(check.notesRead), kTracks, static_cast<long long>(check.phrases),
        static_cast<long long>(check.repeated), static_cast<unsigned long long>(check.digest), median,
        times.empty() ? 0.0 : *fastest, times.empty() ? 0.0 : *slowest, medianCpu, times.size());
    if (!check.fault.empty())
        state.SkipWithError(check.fault.c_str());
}

// 5,000, 50,000 and 500,000 notes: ten times the notes should take at most twelve times as long.
void ImportSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("notes")->Arg(5000)->Arg(50000)->Arg(500000);
    bench->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Runs(5));
}

void BM_MidiImportNonRepeating(benchmark::State& state) {
    RunImport(state, NonRepeatingMusic(int32(state.range(0)), 16, 92), "non-repeating", false);
}
BENCHMARK(BM_MidiImportNonRepeating)->Apply(ImportSizes);

void BM_MidiImportPeriodic(benchmark::State& state) {
    RunImport(state, LargeFile(int32(state.range(0)) / kTracks), "periodic", true);
}
BENCHMARK(BM_MidiImportPeriodic)->Apply(ImportSizes);

// A cancel while the composition is being built (phrase detection under way): how soon the import ends.
void BM_MidiImportCancelledBuild(benchmark::State& state) {
    StandardHarmonyLibraries libraries;
    TempFolder folder;
    const std::string path = folder.Path() + "/import.mid";
    NonRepeatingMusic(50000, 16, 92).Save(path);
    MidiImporter importer("midiimporter", nullptr, false);
    importer.imprecision = 24;
    std::string message;
    importer.Open(path.c_str(), message);
    double worst = 0;
    int32 cancelled = 0;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        std::atomic<bool> running{false};
        Song* built = nullptr;
        std::thread run([&] {
            running.store(true);
            built = importer.ImportTracks(nullptr, &cancel);
        });
        while (!running.load())
            std::this_thread::yield();
        // Into the build, well past reading and analysis.
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        const Clock::time_point asked = Clock::now();
        cancel.store(true);
        run.join();
        const Clock::time_point ended = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(ended - asked).count());
        worst = std::max(worst, Milliseconds(ended - asked));
        cancelled += built == nullptr ? 1 : 0;
        delete built;
    }
    state.counters["cancel_ms"] = worst;
    state.counters["cancelled_runs"] = cancelled;
    std::printf("MIDI import of 50,000 notes cancelled %lld ms into the build: ended after %.2f ms at worst "
                "(goal 50)\n",
                static_cast<long long>(state.range(0)), worst);
}
// 5 ms in the tracks are being converted, 25 ms in their phrases searched; the whole build takes some 30.
BENCHMARK(BM_MidiImportCancelledBuild)
    ->ArgName("after_ms")
    ->Arg(5)
    ->Arg(25)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace
