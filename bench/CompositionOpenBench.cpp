// The real program, headless on the "Null" output: a composition of about 1 MB and one of about 10 MB
// opened through 'Open' until the song editor has drawn it, and one undo step ('HUnd') until the editor
// has drawn the earlier version. Each figure runs from posting the command to the first present after
// the program has settled; the composition's size on disk is the "bytes" counter.
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/ProgramHarness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

constexpr int32 kBar = 1024;

// Four chords a bar over the bars, and per track one phrase of sixteen notes a bar.
void BuildComposition(Song& song, int32 tracks, int32 bars) {
    const char* chords[4] = {"C", "Am", "F", "G"};
    auto* part = new SongFragment();
    part->SetName("Part");
    auto* line = new SongFragment();
    line->SetName("Line");
    for (int32 s = 0; s < bars; ++s) {
        auto* section = new SongFragment();
        section->length = kBar;
        section->chord = Chord::ChordFromText(chords[s % 4]);
        line->AddChild(section);
    }
    part->AddChild(line);
    song.GetRoot()->AddChild(part);
    song.GetRoot()->scale.SetByName("Major", 0);
    song.InvalidateAll();
    song.UpdateStructure();
    for (int32 t = 0; t < tracks; ++t) {
        Track* track = song.CreateTrack(nullptr, 0);
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(bars * kBar);
        for (int32 bar = 0; bar < bars; ++bar) {
            for (int32 index = 0; index < 16; ++index) {
                PhraseNote note;
                note.startbeat = bar * kBar + index * 64;
                note.notelength = 64;
                note.velocity = int8(60 + index);
                note.noteflags = PhraseNote::kChordNote;
                note.noteindex = int8(index % 3);
                phrase->definition.AddNote(note);
            }
        }
        track->AddPhrase(phrase, 0);
    }
}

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
        BuildComposition(song, tracks, 256);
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
        editor->RecordHistoryStep("Tempo changed");
        state.counters["record_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - recordStart).count();
        History& history = TheHistory();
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
