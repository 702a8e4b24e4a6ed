// Edits on a one-hour composition of 64 tracks: a track muted, a phrase moved and a chord changed, each
// recorded as a version of the history as the main window records it. The window thread's share (the edit
// and taking the version) is timed apart from the history's worker writing the image, and undo of the
// edit reads the version before it into a new composition.
#include "App/SongEditor/TypedChordEntry.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include "ChordComposition.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32 kBar = 1024;
// One hour at 120 beats a minute in 4/4.
constexpr int32 kBars = 1800;
constexpr int32 kTracks = 64;
constexpr int32 kBarsPerPhrase = 8;
constexpr int32 kNotesPerBar = 8;

// Sections of one bar with changing chords, and per track phrases of eight bars of chord notes.
void BuildHourComposition(Song& song) {
    BuildChordSections(song, kBars, 16);
    constexpr int32 step = kBar / kNotesPerBar;
    for (int32 t = 0; t < kTracks; ++t) {
        Track* track = song.CreateTrack(nullptr, 0);
        for (int32 first = 0; first < kBars; first += kBarsPerPhrase) {
            auto* phrase = new Phrase(nullptr);
            phrase->SetLength(kBarsPerPhrase * kBar);
            for (int32 bar = 0; bar < kBarsPerPhrase; ++bar)
                for (int32 index = 0; index < kNotesPerBar; ++index) {
                    PhraseNote note;
                    note.startbeat = bar * kBar + index * step;
                    note.notelength = step;
                    note.velocity = 100;
                    note.noteflags = PhraseNote::kChordNote;
                    note.noteindex = int8((index + t) % 3);
                    phrase->definition.AddNote(note);
                }
            track->AddPhrase(phrase, first * kBar);
        }
    }
}

// VELLATONE_LONGEDIT_ITERATIONS runs fewer steps, for a run under an instruction counter (every fourth
// step is undone and redone).
int64_t Steps() {
    const char* text = std::getenv("VELLATONE_LONGEDIT_ITERATIONS");
    const int64_t steps = text != nullptr ? std::atoll(text) : 0;
    return steps > 0 ? steps : 24;
}

struct LongComposition {
    LongComposition() {
        char pattern[] = "/tmp/vellatone-longedit-XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "";
        std::filesystem::create_directories(folder + "/Settings");
        history.SetSettingsFolder((folder + "/Settings").c_str());
        BuildHourComposition(song);
        song.SetFilePath((folder + "/Long.vel").c_str());
        history.Open((folder + "/Long.vel").c_str());
        history.AddVersion("Composition opened", &song);
        history.StorePending();
    }
    ~LongComposition() {
        history.Close();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The edit under the song's lock and the version taken, as the window thread makes a step; then what
    // the window's looper does once the edit is shown: hand the storing to the history's thread. Returns
    // the window thread's seconds.
    double WindowStep(const char* description, const std::function<void()>& edit, double* cpu) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        song.GetLock().Lock();
        edit();
        history.CaptureVersion(description, &song);
        song.GetLock().Unlock();
        history.StoreInBackground();
        *cpu = ThreadSeconds() - cpuStart;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // The calling thread's page faults and its seconds in the kernel: a composition read afresh takes its
    // memory from the system page by page.
    static void ThreadUsage(long* faults, double* systemSeconds) {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        *faults = usage.ru_minflt + usage.ru_majflt;
        *systemSeconds = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
    }

    // The calling thread's processor time: on a busy machine the wall time also holds the waits for a core.
    static double ThreadSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    void Measure(benchmark::State& state, const char* description, const std::function<void()>& edit) {
        std::vector<double> window, windowCpu, undo, undoCpu, undoSystem, undoFaults, copies;
        for (auto _ : state) {
            double cpu = 0;
            const double seconds = WindowStep(description, edit, &cpu);
            window.push_back(seconds);
            windowCpu.push_back(cpu);
            // The notes the version copied: those of lists changed since the version before.
            copies.push_back(double(history.LastCapturedNoteCopies()));
            // The iteration ends once the version is stored: its time is the whole step, window and worker.
            const auto stored = std::chrono::steady_clock::now();
            history.StorePending();
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stored).count() + seconds);
            // Undo reads the version before the edit into a new composition, as the window shows it.
            if (window.size() % 4 == 0) {
                Song restored;
                const auto undoStart = std::chrono::steady_clock::now();
                const double undoCpuStart = ThreadSeconds();
                long faultsBefore = 0, faultsAfter = 0;
                double systemBefore = 0, systemAfter = 0;
                ThreadUsage(&faultsBefore, &systemBefore);
                if (history.Undo(&restored) != 0)
                    state.SkipWithError("undo failed");
                undoCpu.push_back(ThreadSeconds() - undoCpuStart);
                ThreadUsage(&faultsAfter, &systemAfter);
                undoSystem.push_back(systemAfter - systemBefore);
                undoFaults.push_back(double(faultsAfter - faultsBefore));
                undo.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - undoStart).count());
                history.Redo(&restored);
            }
        }
        Report(state, "window", window);
        Report(state, "window_cpu", windowCpu);
        Report(state, "undo", undo);
        Report(state, "undo_cpu", undoCpu);
        Report(state, "undo_system", undoSystem);
        Report(state, "undo_faults", undoFaults, 1, "");
        Report(state, "copied_notes", copies, 1, "");
    }

    // Minimum, median and maximum, seconds in milliseconds unless told otherwise.
    static void Report(benchmark::State& state, const std::string& name, std::vector<double> values,
                       double scale = 1000, const char* unit = "_ms") {
        if (values.empty())
            return;
        std::sort(values.begin(), values.end());
        state.counters[name + "_min" + unit] = values.front() * scale;
        state.counters[name + "_median" + unit] = values[values.size() / 2] * scale;
        state.counters[name + "_max" + unit] = values.back() * scale;
    }

    StandardHarmonyLibraries libraries;
    std::string folder;
    History history;
    Song song;
};

void BM_LongCompositionMuteTrack(benchmark::State& state) {
    LongComposition bench;
    int32 which = 0;
    bench.Measure(state, "Track muted/unmuted", [&] {
        Track* track = bench.song.TrackAt(which % kTracks);
        track->SetMuted(!track->GetMuteFlag());
        ++which;
    });
}
BENCHMARK(BM_LongCompositionMuteTrack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Steps());

void BM_LongCompositionMovePhrase(benchmark::State& state) {
    LongComposition bench;
    int32 which = 0;
    bench.Measure(state, "Phrase moved", [&] {
        Track* track = bench.song.TrackAt(which % kTracks);
        Phrase* phrase = track->TrackPhraseAt(track->TrackPhraseCount() / 2);
        const int32 to = phrase->start + (which % 2 == 0 ? kBar : -kBar);
        track->RemovePhrase(phrase, false, false);
        track->AddPhrase(phrase, to);
        ++which;
    });
}
BENCHMARK(BM_LongCompositionMovePhrase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Steps());

void BM_LongCompositionChangeChord(benchmark::State& state) {
    LongComposition bench;
    SongFragment* section = bench.song.FragmentAt(kBars / 2 * kBar, -1);
    const char* texts[2] = {"Dm", "E7"};
    int32 which = 0;
    bench.Measure(state, "Chord changed", [&] {
        TypedChordEntry::Apply(bench.song, section, texts[which % 2], true);
        ++which;
    });
}
BENCHMARK(BM_LongCompositionChangeChord)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Steps());

} // namespace
