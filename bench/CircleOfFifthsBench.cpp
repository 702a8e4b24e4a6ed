// The circle of fifths at its largest layout (the minor half with the major and minor rings, radius 200)
// redrawn after a new chord, painted on the window's own thread and presented, headless: the rebuild of
// its sectors, their rasterising and the copy to the front image. Processor time of the whole process,
// so the figure is one core's work.
#include "App/MusicControls/UICircleOfFifth.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "HeadlessDrawing.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CircleOfFifthsRedrawAfterSetChord(benchmark::State& state) {
    HeadlessDrawing drawing;
    StandardHarmonyLibraries libraries;
    auto* window = new UIWindow(CxRect(0, 0, 400, 400), "circlebench", "Bench", 1, 0, 0);
    auto* root = new UIPanelView(CxRect(0, 0, 400, 400), "root", 0xFF3A3A3A, 0);
    root->SetKind(UIView::kKindColumn);
    auto* circle = new UICircleOfFifth();
    circle->SetRoot(0);
    circle->SetSmoothEdges(true);
    circle->SetRadius(200);
    circle->SetScale(Scale(0));
    circle->SetColorScheme(UICircleOfFifth::kTonality);
    circle->SetShowParallelMinor(true);
    circle->SetShowMajorMinorRings(true);
    circle->SetFixedWidth(400);
    circle->SetFixedHeight(400);
    root->AddChild(circle);
    window->SetRootView(root);
    window->ResizeTo(400, 400);
    window->Show();
    window->UpdateNow();
    const Chord chords[2] = {Chord::ChordFromText("Am"), Chord::ChordFromText("F")};
    int32 turn = 0;
    for (auto _ : state) {
        window->LockViews();
        circle->SetChord(chords[turn++ & 1]);
        window->UnlockViews();
        if (!window->UpdateNow())
            state.SkipWithError("the window thread did not paint");
    }
    state.counters["sectors"] = circle->CountSectors();
    // The circle as laid out: the figure only counts when it was drawn at its full size.
    state.counters["width"] = circle->Bounds().Width();
    window->Quit();
}
BENCHMARK(BM_CircleOfFifthsRedrawAfterSetChord)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
