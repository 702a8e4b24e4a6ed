// The song editor's interactive steps at 1920 x 1080 on the headless window system, over a composition of
// 32 tracks and 128 bars, each presented: one wheel step scrolling the tracks, one Ctrl-wheel zoom step
// over the ruler, and chords typed into a section and entered (the master track changed and repainted).
#include "App/SongEditor/TypedChordEntry.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include "ChordComposition.h"
#include "HeadlessDrawing.h"
#include "SongEditorWindow.h"

#include <benchmark/benchmark.h>

namespace {

constexpr float kWidth = 1920;
constexpr float kHeight = 1080;
constexpr int32 kTracks = 32;
constexpr int32 kBars = 128;
constexpr float kWheelStep = 50.0f;

struct EditingBench {
    EditingBench() : editor(kWidth, kHeight, "songeditbench", &Build(song)) {}
    static Song& Build(Song& target) {
        BuildChordComposition(target, kTracks, kBars, 16, 4, 64);
        return target;
    }
    // Runs the step on the window's lock, as the window's threads do, then has the window present it.
    template <typename Step> bool Present(Step step) {
        if (!editor.window->LockViews())
            return false;
        step();
        editor.window->UnlockViews();
        return editor.window->UpdateNow();
    }
    CxPoint RowPoint(int32 kind, float x) {
        const SongEditorRow* row = editor.view->FindRow(kind);
        const CxRect rect = row != nullptr ? editor.view->RowWindowRect(*row) : CxRect(0, 0, 0, 0);
        return CxPoint(x, (rect.top + rect.bottom) / 2);
    }

    HeadlessDrawing drawing;
    StandardHarmonyLibraries libraries;
    Song song;
    SongEditorWindow editor;
};

void BM_SongEditorWheelScrollStep(benchmark::State& state) {
    EditingBench bench;
    // Over the header column the wheel scrolls the tracks; each step goes the other way.
    const CxPoint at = bench.RowPoint(kTrackRow, 40);
    float direction = -1;
    for (auto _ : state) {
        if (!bench.Present([&] { bench.editor.view->MouseWheel(at, direction * kWheelStep, 0); }))
            state.SkipWithError("the window did not present the step");
        direction = -direction;
    }
}
BENCHMARK(BM_SongEditorWheelScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_SongEditorWheelZoomStep(benchmark::State& state) {
    EditingBench bench;
    const CxPoint at = bench.RowPoint(kRulerRow, 900);
    float direction = 1;
    for (auto _ : state) {
        if (!bench.Present(
                [&] { bench.editor.view->MouseWheel(at, direction * kWheelStep, SongEditor::kCtrl); }))
            state.SkipWithError("the window did not present the step");
        direction = -direction;
    }
}
BENCHMARK(BM_SongEditorWheelZoomStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_SongEditorTypedChordEnter(benchmark::State& state) {
    EditingBench bench;
    SongFragment* section = bench.song.FragmentAt(0, -1);
    const char* texts[2] = {"Am", "C"};
    int32 which = 0;
    for (auto _ : state) {
        // What Enter in the typed-chord field does: the chord applied, the tracks marked, the rows rebuilt.
        if (!bench.Present([&] {
                TypedChordEntry::Apply(bench.song, section, texts[which], true);
                bench.song.InvalidateRange(0, SongEditor::kWholeSong, true);
                bench.editor.view->Refresh();
            }))
            state.SkipWithError("the window did not present the chord");
        which = 1 - which;
    }
}
BENCHMARK(BM_SongEditorTypedChordEnter)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace
