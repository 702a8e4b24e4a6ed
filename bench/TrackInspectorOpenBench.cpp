// The track page opened on a track of six variations and four controller lanes over a headless window:
// each iteration times the open request from its arrival to the window's painted panel, then closes the
// panel untimed.
#include "App/Inspectors/TrackInspector.h"

#include "App/Inspectors/VariationParameterList.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Platform/NativeWindow.h"
#include "support/TestWindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A host over one song that records nothing.
struct QuietHost : TrackInspectorHost {
    Song* CurrentSong() override { return song; }
    Song* LockSong() override { return song; }
    void UnlockSong(Song*) override {}
    bool LockViews() override { return true; }
    void UnlockViews() override {}
    void AddHistoryStep(const char*) override {}
    void ShowAlert(const char*) override {}
    void ShowInfoAlert(const char*) override {}
    bool IsHosted() override { return false; }
    // Hands back the caller's own fallback, so whatever the inspector asks of its host comes out
    // as its default.
    int32 Preference(const char*, int32 fallback) override { return fallback; }
    Song* song = nullptr;
};

// A variation of two sliders and a choice, as the generator library describes its own.
void AddVariation(Track& track, int32 n) {
    auto variation = std::make_unique<GeneratorDescriptor>();
    variation->name = ("Variation " + std::to_string(n)).c_str();
    for (const char* key : {"amount", "depth"}) {
        ParameterDefinition slider;
        slider.key = key;
        slider.label = key;
        slider.kind = kParameterSlider;
        slider.flags = ParameterDefinition::kOneValue;
        variation->AddParameter(slider, 0.5f);
    }
    ParameterDefinition choice;
    choice.key = "mode";
    choice.label = "Mode|Soft|Hard";
    choice.kind = kParameterChoice;
    choice.flags = ParameterDefinition::kOneValue;
    choice.maximum = 1;
    variation->AddParameter(choice, 0);
    // Ownership passes to the track here; the local pointer is empty afterwards and must not be
    // used.
    track.AdoptVariation(std::move(variation), -1);
}

void BM_TrackInspectorOpenToPaint(benchmark::State& state) {
    // Set before the reset, so that the window system comes up again under this setting. The end
    // of the function undoes it in the same order, after the inner block has destroyed the
    // inspector, the window and the context.
    setenv("VELLATONE_PLATFORM", "headless", 1);
    ResetWindowSystem();
    {
        Context app("app");
        // With both animations at 0, the timing covers the opening itself and not a transition.
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        Song song;
        QuietHost host;
        // The host only borrows the song. Both are declared before the inspector, so they outlive
        // it.
        host.song = &song;
        Track* track = song.CreateTrack(nullptr, 0);
        for (int32 i = 0; i < 6; ++i)
            AddVariation(*track, i);
        for (int32 controller : {1, 7, 10, 74})
            track->CreateControllerLane(controller, 64, nullptr, 176, 1);
        TestWindow window(500, 700);
        auto inspector = std::make_unique<TrackInspector>(&app, &host);
        for (auto _ : state) {
            CxMessage open(TrackInspector::kOpen);
            open.AddPointer("track", track);
            open.AddPointer("window", window.window);
            open.AddPoint("pos", CxPoint(10, 10));
            open.AddInt32("open_controller", 0);
            inspector->MessageReceived(&open);
            window.window->UpdateNow();
            state.PauseTiming();
            // A request that opened nothing would otherwise count as a very fast open. The loop
            // must be left after SkipWithError, and the break still lets the cleanup below run.
            if (!PanelLinkIsShown(inspector->Link()) || window.window->CountLayers() == 0) {
                state.SkipWithError("the panel did not open");
                break;
            }
            inspector->ClosePanel();
            // Waits for the layers to go before the timer resumes; a panel left over from this
            // round could make the next round's layer check pass wrongly.
            WaitUntil([&] { return window.window->CountLayers() == 0; });
            state.ResumeTiming();
        }
        inspector.reset();
    }
    unsetenv("VELLATONE_PLATFORM");
    ResetWindowSystem();
}

} // namespace

// The count is fixed because the library would otherwise add iterations until enough timed work
// had built up, each with its untimed close.
BENCHMARK(BM_TrackInspectorOpenToPaint)->Unit(benchmark::kMillisecond)->Iterations(30);
