// A full repaint of a 1920 x 1080 window of 200 panel views (ten rows of twenty), drawn on the window's
// own thread into its back-buffer and presented, with the headless window system so the figure is the
// framework's work and a copy to the front image.
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

UIView* TwoHundredPanels() {
    auto* root = new UIPanelView(CxRect(0, 0, 1, 1), "root", 0xFF3A3A3A, 0);
    root->SetKind(UIView::kKindColumn)->SetSpacing(2)->SetInsets(4, 4, 4, 4);
    for (int32 row = 0; row < 10; ++row) {
        auto* line = new UIPanelView(CxRect(0, 0, 1, 1), "row", 0xFF5F5F5F, 0);
        line->SetKind(UIView::kKindRow)->SetSpacing(2);
        line->SetSizeLimits(10, 6000, 10, 6000, 1.0f, 0);
        for (int32 column = 0; column < 20; ++column) {
            auto* panel = new UIPanelView(CxRect(0, 0, 1, 1), "panel",
                                          0xFF000000u | uint32(row * 20 + column) * 0x010203u, 0);
            panel->SetSizeLimits(10, 6000, 10, 6000, 1.0f, 0);
            line->AddChild(panel);
        }
        root->AddChild(line);
    }
    return root;
}

void BM_WindowFullRepaint(benchmark::State& state) {
    setenv("VELLATONE_PLATFORM", "headless", 1);
    auto* window = new UIWindow(CxRect(0, 0, 1920, 1080), "bench", "Bench", 1, 0, 0);
    window->SetRootView(TwoHundredPanels());
    window->ResizeTo(1920, 1080);
    window->Show();
    window->UpdateNow();
    for (auto _ : state) {
        window->InvalidateAll();
        if (!window->UpdateNow())
            state.SkipWithError("the window thread did not paint");
    }
    window->Quit();
}
BENCHMARK(BM_WindowFullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
