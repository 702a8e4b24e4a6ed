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
#include <unistd.h>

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
    double WindowStep(const char* description, const std::function<void()>& edit) {
        const auto start = std::chrono::steady_clock::now();
        song.GetLock().Lock();
        edit();
        history.CaptureVersion(description, &song);
        song.GetLock().Unlock();
        history.StoreInBackground();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void Measure(benchmark::State& state, const char* description, const std::function<void()>& edit) {
        double window = 0, worst = 0, undo = 0;
        int64 steps = 0;
        for (auto _ : state) {
            const double seconds = WindowStep(description, edit);
            window += seconds;
            worst = std::max(worst, seconds);
            // The iteration ends once the version is stored: its time is the whole step, window and worker.
            const auto stored = std::chrono::steady_clock::now();
            history.StorePending();
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stored).count() + seconds);
            ++steps;
            // Undo reads the version before the edit into a new composition, as the window shows it.
            if (steps % 4 == 0) {
                Song restored;
                const auto undoStart = std::chrono::steady_clock::now();
                if (history.Undo(&restored) != 0)
                    state.SkipWithError("undo failed");
                undo = std::max(
                    undo,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - undoStart).count());
                history.Redo(&restored);
            }
        }
        if (steps == 0)
            return;
        state.counters["window_ms"] = window * 1000 / double(steps);
        state.counters["window_max_ms"] = worst * 1000;
        state.counters["undo_max_ms"] = undo * 1000;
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
BENCHMARK(BM_LongCompositionMuteTrack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(24);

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
BENCHMARK(BM_LongCompositionMovePhrase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(24);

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
BENCHMARK(BM_LongCompositionChangeChord)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(24);

} // namespace
