// A 40-item menu on a private X server (Xvfb): each iteration times UIMenu::Go from the call to the first
// present of the menu window (its window, threads and back-buffer made or reused, the rows drawn and put
// on the server), then dismisses it untimed. The counter p90_ms is the 90th percentile of the showings of
// a repetition: run it beside a load of about one busy loop per core for the busy machine's figure.
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32 kItems = 40;

// The first menu window once it has presented what it drew; null while there is none.
UIWindow* PresentedMenuWindow() {
    UIWindow* found = nullptr;
    UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
        if (!windows.empty() && windows[0]->Native() != nullptr && !windows[0]->HasPendingPaint())
            found = windows[0];
    });
    return found;
}

unsigned long MenuWindowId() {
    unsigned long id = 0;
    UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
        if (!windows.empty() && windows[0]->Native() != nullptr)
            id = static_cast<NativeWindowX11*>(windows[0]->Native())->WindowId();
    });
    return id;
}

void BM_MenuGoToFirstPresent(benchmark::State& state) {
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
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine->CountFaces() == 0) {
        engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }

    auto* owner =
        new UIWindow(CxRect(0, 0, 400, 300), "owner", "Owner", 1, UIWindow::kFlagSmallBackBuffer, 0);
    owner->SetRootView(new UIPanelView(CxRect(0, 0, 400, 300), "root", 0xFF202020, 0));
    owner->Show();
    UIMenu menu;
    for (int32 i = 0; i < kItems; ++i)
        menu.AddItem(new UIMenuItem(("Instrument " + std::to_string(i + 1)).c_str(), 0u, i < 9 ? '1' + i : 0,
                                    UIMenuItem::kControl));

    std::vector<double> shows;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::thread caller([&] { menu.Go(CxPoint(100, 20), owner); });
        while (PresentedMenuWindow() == nullptr)
            std::this_thread::yield();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        shows.push_back(std::chrono::duration<double>(end - start).count() * 1000);
        NativeWindowX11::SendCloseRequest(MenuWindowId());
        caller.join();
    }

    if (!shows.empty()) {
        std::sort(shows.begin(), shows.end());
        state.counters["p90_ms"] = shows[(shows.size() * 9 + 9) / 10 - 1];
    }
    owner->Quit();
    unsetenv("DISPLAY");
    if (!savedPlatform.empty())
        setenv("VELLATONE_PLATFORM", savedPlatform.c_str(), 1);
    ResetWindowSystem();
}
BENCHMARK(BM_MenuGoToFirstPresent)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
