// A phrase from the library dropped onto a track of the song editor at 1920 x 1080 on the headless window
// system, over a composition of 16 tracks and 64 bars: the drop message as the browser's row builds it is
// handed to the song editor under the view lock and the song's lock, as the main window does, and the
// window paints and presents the track with the new phrase. The figure runs from the drop to that
// present; taking the phrase off again between iterations is not counted.
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/SongEditorDriving.h"

#include "ChordComposition.h"
#include "HeadlessDrawing.h"
#include "SongEditorWindow.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

namespace {

constexpr float kWidth = 1920;
constexpr float kHeight = 1080;
constexpr int32 kTracks = 16;
constexpr int32 kBars = 64;
constexpr int32 kDropTick = 2048;

void BM_PhraseDroppedOnTrackRepainted(benchmark::State& state) {
    HeadlessDrawing drawing;
    {
        StandardHarmonyLibraries libraries;
        Song song;
        BuildChordComposition(song, kTracks, kBars, 16, 4, 64);
        // The phrase goes onto an empty track above the filled ones.
        Track* target = song.CreateTrack(nullptr, 0);
        target->SetHeight(64);
        SongEditorWindow editor(kWidth, kHeight, "dropbench", &song);
        UIWindow* window = editor.window;
        SongEditor* view = editor.view;

        PhraseDefinition definition;
        definition.name = "Bass Line";
        definition.length = 1024;
        for (int32 n = 0; n < 8; ++n)
            definition.AddNote(PhraseNote(n * 128, 120, 36 + n % 5, -1));
        CxPoint at;
        {
            std::lock_guard guard(window->ViewLock());
            if (!TrackDropPoint(view, target, kDropTick, &at))
                state.SkipWithError("the track's row is not on screen");
        }
        for (auto _ : state) {
            CxMessage drop(FourCC("DRph"));
            drop.AddPointer("phrase", &definition);
            drop.AddPoint("drop_point", at);
            {
                std::lock_guard guard(window->ViewLock());
                CxAutoLock songLock(&song.GetLock());
                view->HandleDrop(&drop);
            }
            if (!window->UpdateNow())
                state.SkipWithError("the window thread did not paint");
            state.PauseTiming();
            Phrase* added = nullptr;
            for (int32 i = 0; i < target->TrackPhraseCount() && added == nullptr; ++i)
                if (target->TrackPhraseAt(i)->Start() == kDropTick)
                    added = target->TrackPhraseAt(i);
            if (added == nullptr) {
                state.SkipWithError("the drop did not land at bar 3");
                break;
            }
            {
                std::lock_guard guard(window->ViewLock());
                target->RemovePhrase(added, true, true);
                view->Refresh();
            }
            window->UpdateNow();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PhraseDroppedOnTrackRepainted)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace
