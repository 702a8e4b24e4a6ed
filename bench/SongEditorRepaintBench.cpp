// The song editor's full repaint at 1920 x 1080 on the headless window system: a composition of 32
// tracks over 128 bars, each track's chord phrases drawn by its own piano roll, presented. Each
// iteration invalidates the whole view and has the window thread paint and present it.
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "ChordComposition.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr float kWidth = 1920;
constexpr float kHeight = 1080;
constexpr int32 kTracks = 32;
constexpr int32 kBars = 128;

void BM_SongEditorFullRepaint(benchmark::State& state) {
    const char* platform = std::getenv("VELLATONE_PLATFORM");
    const std::string savedPlatform = platform != nullptr ? platform : "";
    setenv("VELLATONE_PLATFORM", "headless", 1);
    ResetWindowSystem();
    ColorManager colors;
    ColorManager::Install(&colors);
    colors.BuildScheme();
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine->CountFaces() == 0) {
        engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }
    {
        StandardHarmonyLibraries libraries;
        Song song;
        // 8 lines of 16 one-bar sections, four chord notes a bar per track.
        BuildChordComposition(song, kTracks, kBars, 16, 4, 64);
        SongEditorContext context(nullptr);
        auto* window = new UIWindow(CxRect(0, 0, kWidth, kHeight), "songbench", "Song", 1, 0, 0);
        auto* root = new UIPanelView(CxRect(0, 0, kWidth, kHeight), "root", 0xFF202020, 0);
        root->SetKind(UIView::kKindColumn)->SetSpacing(0);
        auto* view = new SongEditor();
        view->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
        view->SetTarget(&context);
        root->AddChild(view);
        window->SetRootView(root);
        window->ResizeTo(kWidth, kHeight);
        window->Show();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (window->Bounds().Width() != kWidth && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        view->SetSong(&song);
        window->UpdateNow();
        for (auto _ : state) {
            view->Invalidate(0);
            if (!window->UpdateNow())
                state.SkipWithError("the window thread did not paint");
        }
        window->Quit();
    }
    ColorManager::Install(nullptr);
    if (!savedPlatform.empty())
        setenv("VELLATONE_PLATFORM", savedPlatform.c_str(), 1);
    else
        unsetenv("VELLATONE_PLATFORM");
    ResetWindowSystem();
}
BENCHMARK(BM_SongEditorFullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace
