// A list of 10,000 text rows in a 400 x 600 window on a private X server (Xvfb): each iteration scrolls
// the list by one page (down to the end, then back up) and has the window thread paint and present the
// list, so the figure is the row layout, the drawing of the visible rows and the X present.
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int32 kRows = 10000;
constexpr float kWidth = 400;
constexpr float kHeight = 600;

void BM_ListScrollPagePresented(benchmark::State& state) {
    XvfbServer server;
    if (server.Display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const char* platform = std::getenv("VELLATONE_PLATFORM");
    const std::string savedPlatform = platform != nullptr ? platform : "";
    unsetenv("VELLATONE_PLATFORM");
    setenv("DISPLAY", server.Display().c_str(), 1);
    ResetWindowSystem();

    ColorManager colors;
    ColorManager::Install(&colors);
    colors.BuildScheme();
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine->CountFaces() == 0) {
        engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }

    auto* window = new UIWindow(CxRect(0, 0, kWidth, kHeight), "listbench", "List", 1, 0, 0);
    auto* root = new UIPanelView(CxRect(0, 0, kWidth, kHeight), "root", 0xFF202020, 0);
    root->SetKind(UIView::kKindColumn)->SetSpacing(0);
    auto* list = new UIListView(CxRect(0, 0, kWidth, kHeight), "list", 0, nullptr);
    list->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
    root->AddChild(list);
    window->SetRootView(root);
    list->SetAutoUpdate(false);
    for (int32 i = 0; i < kRows; ++i)
        list->AddTextItem(("Phrase " + std::to_string(i) + " - Verse, four bars").c_str(), -1, nullptr,
                          nullptr);
    list->SetAutoUpdate(true);
    window->ResizeTo(kWidth, kHeight);
    window->Show();
    // The X window maps and takes its size on its own thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window->Bounds().Width() != kWidth && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    window->UpdateNow();

    float direction = 1;
    for (auto _ : state) {
        {
            std::lock_guard guard(window->ViewLock());
            const float page = list->Frame().Height();
            const float limit = list->DataRect().Height() - page;
            float next = list->ScrollOffset().y + direction * page;
            if (next > limit || next < 0) {
                direction = -direction;
                next = list->ScrollOffset().y + direction * page;
            }
            list->ScrollTo(CxPoint(0, next));
        }
        if (!window->UpdateNow())
            state.SkipWithError("the window thread did not paint");
    }
    window->Quit();
    ColorManager::Install(nullptr);
    if (!savedPlatform.empty())
        setenv("VELLATONE_PLATFORM", savedPlatform.c_str(), 1);
    ResetWindowSystem();
}
BENCHMARK(BM_ListScrollPagePresented)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace
