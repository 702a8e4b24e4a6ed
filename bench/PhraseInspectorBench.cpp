// The phrase page over a headless window, on a 4-bar arpeggio: opening the page (a fresh copy of the
// phrase, the Generator tab built and painted), and a slider move on the Generator tab up to the
// regenerated phrase painted. The move's handler only queues the regeneration: its own time is reported
// as "handler_ms", the rest is the "async" thread's generation and the paint. The same up to the paint
// for a click on a strum grid cell and for a percussion row's offset chosen.
#include "App/UIPhraseInspector/UIPhraseInspector.h"

#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Platform/NativeWindow.h"
#include "support/TestWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct OneSelection : PhraseInspectorHost {
    std::vector<Phrase*> SelectedPhrases() override { return {phrase}; }
    Song* CurrentSong() override { return song; }
    Song* LockSong() override { return song; }
    void UnlockSong(Song*) override {}
    bool LockViews() override { return true; }
    void UnlockViews() override {}
    void AddHistoryStep(const char*) override {}
    Song* song = nullptr;
    Phrase* phrase = nullptr;
};

struct Scene {
    explicit Scene(const char* generator = "Arpeggiator") {
        setenv("VELLATONE_PLATFORM", "headless", 1);
        ResetWindowSystem();
        if (GeneratorRegistry::Global().CountPhraseGenerators() == 0)
            BuildGeneratorRegistry(GeneratorRegistry::Global());
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        host.song = &song;
        song.GetRoot()->AddChild(
            songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C"})}));
        song.UpdateStructure();
        Track* track = song.CreateTrack(nullptr, 0);
        auto made = std::make_unique<Phrase>(GeneratorRegistry::Global().FindPhraseGenerator(generator));
        made->SetLength(16 * 256);
        made->selected = true;
        host.phrase = made.get();
        adopted = track->AdoptPhrase(std::move(made), 0) == nullptr;
        track->Update();
        window = std::make_unique<TestWindow>(500, 760);
        inspector = std::make_unique<UIPhraseInspector>(&app, &host);
    }
    ~Scene() {
        inspector->ClosePanel();
        WaitUntil([&] { return window->window->CountLayers() == 0; });
        inspector.reset();
        window.reset();
        unsetenv("VELLATONE_PLATFORM");
        ResetWindowSystem();
    }
    void Open() {
        CxMessage open(UIPhraseInspector::kOpen);
        open.AddPointer("window", window->window);
        open.AddPoint("pos", CxPoint(10, 10));
        inspector->MessageReceived(&open);
        inspector->SelectLayerByKind(UIPhraseInspector::kKindGenerator);
        window->window->UpdateNow();
    }
    bool Settled() const { return inspector->RegenerationsApplied() == inspector->RegenerationsRequested(); }
    // Runs the edit, then waits for the regeneration it asked for to come back, and paints.
    bool EditToPaint(const std::function<void()>& edit) {
        const auto before = inspector->RegenerationsRequested();
        edit();
        if (!WaitUntil([&] { return inspector->RegenerationsRequested() != before && Settled(); }))
            return false;
        return window->window->UpdateNow();
    }
    UIControl* Named(const char* name) {
        UIControl* found = nullptr;
        std::function<void(UIView*)> walk = [&](UIView* view) {
            if (found == nullptr && view->Name() != nullptr && std::strcmp(view->Name(), name) == 0)
                found = dynamic_cast<UIControl*>(view);
            for (int32 i = 0; found == nullptr && i < view->CountChildren(); ++i)
                walk(view->ChildAt(i));
        };
        walk(inspector->GeneratorPage());
        return found;
    }

    Context app{"app"};
    Song song;
    OneSelection host;
    bool adopted = false;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<UIPhraseInspector> inspector;
};

void BM_PhraseInspectorOpenOnGeneratedPhrase(benchmark::State& state) {
    {
        Scene scene;
        if (!scene.adopted) {
            state.SkipWithError("the phrase did not go onto the track");
            return;
        }
        for (auto _ : state) {
            scene.Open();
            state.PauseTiming();
            if (!PanelLinkIsShown(scene.inspector->Link())) {
                state.SkipWithError("the panel did not open");
                break;
            }
            scene.inspector->ClosePanel();
            WaitUntil([&] { return scene.window->window->CountLayers() == 0; });
            state.ResumeTiming();
        }
    }
}

void BM_PhraseInspectorSliderMoveToRegeneratedPaint(benchmark::State& state) {
    {
        Scene scene;
        if (!scene.adopted) {
            state.SkipWithError("the phrase did not go onto the track");
            return;
        }
        scene.Open();
        const int32 keyrange = scene.host.phrase->definition.generator->FindParameter("keyrange");
        double handler = 0;
        int32 step = 0;
        for (auto _ : state) {
            CxMessage move(FourCC("ge!!"));
            move.AddPointer("phrase", &scene.inspector->EditedPhrase());
            move.AddInt32("cont", keyrange);
            move.AddFloat("value", float(2 + (step++ % 12)));
            move.AddInt32("event", 0);
            const auto start = std::chrono::steady_clock::now();
            scene.inspector->MessageReceived(&move);
            handler +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (!WaitUntil([&] { return scene.Settled(); })) {
                state.SkipWithError("no regeneration came back");
                break;
            }
            scene.window->window->UpdateNow();
        }
        state.counters["handler_ms"] = benchmark::Counter(handler / double(std::max(1, step)));
    }
}

void BM_PhraseInspectorStrumCellClickToRegeneratedPaint(benchmark::State& state) {
    Scene scene("Strum Pattern Generator");
    if (!scene.adopted) {
        state.SkipWithError("the phrase did not go onto the track");
        return;
    }
    scene.Open();
    // A fresh pattern may hold no events: Randomize! gives the grid its cells.
    // The page is built again after every click, once the regeneration is back: the control is found
    // anew, after that rebuild.
    const auto invoke = [&](const char* name) {
        UIControl* control = nullptr;
        WaitUntil([&] {
            if (!scene.window->window->LockViews())
                return false;
            control = scene.Named(name);
            if (control != nullptr)
                control->Invoke();
            scene.window->window->UnlockViews();
            return control != nullptr;
        });
    };
    if (scene.Named("strumcell") == nullptr && !scene.EditToPaint([&] { invoke("strumrandomize"); })) {
        state.SkipWithError("the pattern did not take events");
        return;
    }
    for (auto _ : state) {
        // The grid is built again after every click: the cell is found anew.
        const bool done = scene.EditToPaint([&] { invoke("strumcell"); });
        if (!done) {
            state.SkipWithError("no regeneration came back");
            break;
        }
    }
}

void BM_PhraseInspectorPercussionRowEditToRegeneratedPaint(benchmark::State& state) {
    Scene scene("Percussion Generator");
    if (!scene.adopted) {
        state.SkipWithError("the phrase did not go onto the track");
        return;
    }
    scene.Open();
    int32 step = 0;
    for (auto _ : state) {
        CxMessage offset(FourCC("PcOf"));
        offset.AddInt32("row", 0);
        offset.AddInt32("value", (step++ % 2) * 64);
        // As the row's menu sends it: through the window's looper, which delivers the page's messages.
        if (!scene.EditToPaint(
                [&] { scene.window->window->PostMessageTo(&offset, scene.inspector.get()); })) {
            state.SkipWithError("no regeneration came back");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_PhraseInspectorStrumCellClickToRegeneratedPaint)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PhraseInspectorPercussionRowEditToRegeneratedPaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(BM_PhraseInspectorOpenOnGeneratedPhrase)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_PhraseInspectorSliderMoveToRegeneratedPaint)->Unit(benchmark::kMillisecond)->Iterations(50);
