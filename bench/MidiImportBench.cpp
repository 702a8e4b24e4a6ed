// A MIDI file of about 1 MB (50,000 notes on 16 tracks, with controllers and pitch bends between them)
// opened on the MIDI import page in a headless window: read, analysed and shown. A sampler thread takes
// the window's view lock over and over meanwhile; its longest wait is how long the window thread could
// not draw. A second bench cancels the analysis just after it starts and times how soon it ends: the
// analysis looks at its cancel flag between stages, so a cancel ends it within one stage.
#include "App/MidiImport/MidiImportPanel.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Midi/MidiHarmony.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/MidiFixture.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32 kTracks = 16;
constexpr int32 kNotesPerTrack = 3125;
constexpr int32 kEighth = 48; // at 96 ticks a quarter

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Chords of four bars each under the melodic tracks, a drum track on channel 10.
MidiFixture LargeFile() {
    static const int32 roots[4] = {60, 67, 69, 65};
    MidiFixture fixture;
    for (int32 t = 0; t < kTracks; ++t) {
        fixture.Chunk().Name("Track " + std::to_string(t + 1));
        const int32 channel = t == 9 ? 9 : t;
        fixture.Program(0, channel, t * 7 % 128);
        for (int32 i = 0; i < kNotesPerTrack; ++i) {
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

} // namespace
