// The real program, headless on the "Null" output: a composition of about 1 MB and one of about 10 MB
// opened through 'Open' until the song editor has drawn it, and one undo step ('HUnd') until the editor
// has drawn the earlier version. Each figure runs from posting the command to the first present after
// the program has settled; the composition's size on disk is the "bytes" counter.
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "ChordComposition.h"
#include "support/ProgramHarness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

std::string CurrentPath(VARNEditor* editor) {
    Song* song = editor->LockCurrentSong();
    const std::string path = song != nullptr && song->GetFilePath() != nullptr ? song->GetFilePath() : "";
    if (song != nullptr)
        VARNEditor::UnlockSong(song);
    return path;
}

// Posts the command and waits for the program to settle with a present after it; the seconds it took.
template <typename Done> double TimeCommand(UIWindow* window, CxMessage* command, Done done) {
    NativeWindowHeadless* native = UIDriver::Headless(window);
    const int32_t presents = native->PresentCount();
    const auto start = std::chrono::steady_clock::now();
    window->PostMessage(command);
    if (!UIDriver::WaitUntil([&] { return done() && native->PresentCount() > presents; }, 120) ||
        !UIDriver::WaitIdle(window, 120))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunOpenAndUndo(benchmark::State& state, bool undo) {
    const int32 tracks = int32(state.range(0));
    ProgramHarness program;
    UIWindow* window = program.Start();
    if (window == nullptr || !program.WaitStarted()) {
        state.SkipWithError("the program did not start");
        return;
    }
    VARNEditor* editor = VARNEditor::Instance();
    const std::string path = program.Documents() + "/large.qvCOMP";
    {
        Song song;
        BuildChordComposition(song, tracks, 256, 256, 16);
        if (song.Save(path.c_str()) != 0) {
            state.SkipWithError("the composition could not be written");
            return;
        }
    }
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    auto open = [&] {
        CxMessage message(FourCC("Open"));
        message.AddString("file", path.c_str());
        message.AddBool("asked", true);
        return TimeCommand(window, &message, [&] { return CurrentPath(editor) == path; });
    };
    if (!undo) {
        for (auto _ : state) {
            const double seconds = open();
            if (seconds < 0) {
                state.SkipWithError("the composition did not open");
                break;
            }
            state.SetIterationTime(seconds);
        }
    } else {
        if (open() < 0) {
            state.SkipWithError("the composition did not open");
            return;
        }
        // One step to undo: a changed tempo recorded as the program records an edit.
        {
            Song* song = editor->LockCurrentSong();
            song->GetRoot()->tempo = 97.0f;
            song->InvalidateAll();
            song->UpdateStructure();
            VARNEditor::UnlockSong(song);
        }
        const auto recordStart = std::chrono::steady_clock::now();
        editor->AddHistoryStep("Tempo changed");
        const auto captured = std::chrono::steady_clock::now();
        History& history = TheHistory();
        // The caller waits only for the copy; the list takes the step on the looper after the repaint.
        while (history.HasPendingSteps() &&
               std::chrono::steady_clock::now() - captured < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const auto stored = std::chrono::steady_clock::now();
        state.counters["record_ms"] =
            std::chrono::duration<double, std::milli>(captured - recordStart).count();
        state.counters["stored_after_ms"] =
            std::chrono::duration<double, std::milli>(stored - recordStart).count();
        for (auto _ : state) {
            const int32 edited = history.CurrentVersionId();
            CxMessage back(FourCC("HUnd"));
            const double seconds =
                TimeCommand(window, &back, [&] { return history.CurrentVersionId() != edited; });
            if (seconds < 0) {
                state.SkipWithError("the undo did not finish");
                break;
            }
            state.SetIterationTime(seconds);
            state.PauseTiming();
            CxMessage again(FourCC("HRed"));
            TimeCommand(window, &again, [&] { return history.CurrentVersionId() == edited; });
            state.ResumeTiming();
        }
        // The looper's half of a step alone: the captured image joining the list and its files.
        Song* song = editor->LockCurrentSong();
        history.CaptureVersion("Tempo changed again", song);
        VARNEditor::UnlockSong(song);
        const auto storeStart = std::chrono::steady_clock::now();
        history.StorePending();
        state.counters["store_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - storeStart).count();
    }
    program.Quit();
}

void BM_OpenCompositionToDrawn(benchmark::State& state) {
    RunOpenAndUndo(state, false);
}
void BM_UndoStepToDrawn(benchmark::State& state) {
    RunOpenAndUndo(state, true);
}

// 3 tracks make about 1 MB, 29 about 10 MB (the counter gives the size).
BENCHMARK(BM_OpenCompositionToDrawn)
    ->Arg(3)
    ->Arg(29)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_UndoStepToDrawn)->Arg(3)->Arg(29)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
