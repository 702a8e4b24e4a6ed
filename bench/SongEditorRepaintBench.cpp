// The song editor's full repaint at 1920 x 1080 on the headless window system: a composition of 32
// tracks over 128 bars, each track's chord phrases drawn by its own piano roll, presented. Each
// iteration invalidates the whole view and has the window thread paint and present it.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Song/Song.h"

#include "ChordComposition.h"
#include "HeadlessDrawing.h"
#include "SongEditorWindow.h"

#include <benchmark/benchmark.h>

namespace {

constexpr float kWidth = 1920;
constexpr float kHeight = 1080;
constexpr int32 kTracks = 32;
constexpr int32 kBars = 128;

void BM_SongEditorFullRepaint(benchmark::State& state) {
    HeadlessDrawing drawing;
    StandardHarmonyLibraries libraries;
    Song song;
    // 8 lines of 16 one-bar sections, four chord notes a bar per track.
    BuildChordComposition(song, kTracks, kBars, 16, 4, 64);
    SongEditorWindow editor(kWidth, kHeight, "songbench", &song);
    for (auto _ : state) {
        editor.view->Invalidate(0);
        if (!editor.window->UpdateNow())
            state.SkipWithError("the window thread did not paint");
    }
}
BENCHMARK(BM_SongEditorFullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace
