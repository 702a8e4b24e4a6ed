// Dragging a selection of 1,000 notes in a song-editor lane (note editing) of a 1920 x 1080 headless
// window: the press runs the element's tracking loop on the mouse worker; each of its polls gets the next
// pointer move injected, and the time from one poll to the next is one move's work (model update,
// re-rendering of the dragged phrase and the repaint of the dirty area). One drag of kMoves moves per
// run (a second press would start from where the first left the notes); the mean, the 95th percentile
// and the slowest move are the counters.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/TestWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32 kNotes = 1000;
constexpr int32 kMoves = 200;
constexpr float kWidth = 1920;
constexpr float kHeight = 1080;

void BM_LaneDragThousandSelectedNotes(benchmark::State& state) {
    setenv("VELLATONE_PLATFORM", "headless", 1);
    ResetWindowSystem();
    ModelSettings::ResetAll();
    ColorManager colors;
    colors.BuildScheme();
    ColorManager::Install(&colors);
    SongEditorContext::RegisterColorRoles(colors);
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine->CountFaces() == 0) {
        engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }
    StandardHarmonyLibraries libraries;
    // Sixteen bars of C under one line of one part.
    Song song;
    auto* part = new SongFragment();
    part->SetName("Verse");
    auto* line = new SongFragment();
    line->SetName("V1");
    for (int32 i = 0; i < 16; ++i) {
        auto* section = new SongFragment();
        section->length = 1024;
        section->chord = Chord::ChordFromText("C");
        line->AddChild(section);
    }
    part->AddChild(line);
    song.GetRoot()->AddChild(part);
    song.InvalidateAll();
    song.UpdateStructure();
    Track* track = song.CreateTrack(nullptr, 0);
    Context context("benchlane", nullptr);
    auto window = std::make_unique<TestWindow>(kWidth, kHeight);

    // 1,000 absolute notes over 64 beats, pitches 48 to 83, every one selected.
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(64 * 256);
    for (int32 i = 0; i < kNotes; ++i) {
        PhraseNote note;
        note.pitch = int16(48 + (i * 7) % 36);
        note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset | PhraseNote::kSelected;
        note.noteindex = int8(note.pitch);
        note.startbeat = (i * 64 * 256) / kNotes;
        note.notelength = 400;
        phrase->definition.AddNote(note);
    }
    if (!track->AddPhrase(phrase, 0)) {
        state.SkipWithError("the phrase was not added");
        return;
    }
    phrase->PrepareEditBase();

    auto* element = new PhraseEditorElement(0, PhraseEditorElement::kModeLaneNotes);
    element->SetZoom(28);
    element->SetVisibleRange(0, 70 * 256);
    element->SetMaxRowHeight(28);
    element->SetMinRowHeight(28);
    element->SetHeight(kHeight - 40);
    element->SetPitchRange(84, 48);
    element->AddTrack(track);
    element->SetUserContext(&context);
    element->SetSnap(1);
    element->RenderEdited(phrase);
    element->Rebuild();
    window->window->LockViews();
    element->MoveTo(CxPoint(0, 20), false);
    element->ResizeTo(kWidth, kHeight - 40, false);
    window->window->UnlockViews();
    window->Add(element);

    NativeWindowHeadless* native = window->native;
    for (auto _ : state) {
        // Presses near the start of the first note (clear of its length grip), wherever the last run left it.
        const PhraseNote& first = phrase->flattened.NoteAt(0);
        const int32 firstStart = first.startbeat;
        float l = 0, t = 0, r = 0, b = 0;
        element->NoteRect(phrase, first, &l, &t, &r, &b);
        const CxPoint from(l + 8, (t + b) / 2);
        std::vector<double> moves;
        auto last = std::chrono::steady_clock::now();
        int32 step = 0;
        {
            SteppedSnooze snooze([&](int32, int64) {
                const auto now = std::chrono::steady_clock::now();
                if (step >= 1)
                    moves.push_back(std::chrono::duration<double, std::milli>(now - last).count());
                if (step < kMoves) {
                    // Right and left by a few pixels, a row up every fourth move and back.
                    const float dx = float((step % 8) * 3);
                    const float dy = (step % 4 == 3) ? -28.0f : 0.0f;
                    native->InjectMotion(int32(from.x + dx), int32(from.y + dy), 0);
                } else {
                    native->InjectButton(int32(from.x), int32(from.y), 1, false, 0);
                }
                WaitUntil([&] { return native->PendingEvents() == 0; });
                ++step;
                last = std::chrono::steady_clock::now();
            });
            native->InjectButton(int32(from.x), int32(from.y), 1, true, 0);
            window->Settle();
            WaitUntil([&] { return step > kMoves && window->window->MouseWorkerIdle(); }, 120);
        }
        if (moves.empty()) {
            state.SkipWithError("the drag did not run");
            break;
        }
        double sum = 0;
        for (double ms : moves)
            sum += ms;
        state.counters["mean_ms_per_move"] = sum / double(moves.size());
        state.counters["max_ms_per_move"] = *std::max_element(moves.begin(), moves.end());
        std::sort(moves.begin(), moves.end());
        state.counters["p95_ms_per_move"] = moves[moves.size() * 95 / 100];
        state.counters["moves"] = double(moves.size());
        // Every note went along: the selection was dragged, not a single note.
        int32 selected = 0;
        for (int32 i = 0; i < phrase->flattened.CountNotes(); ++i)
            selected += (phrase->flattened.NoteAt(i).noteflags & PhraseNote::kSelected) != 0 ? 1 : 0;
        state.counters["selected_after"] = double(selected);
        state.counters["first_moved_ticks"] = double(phrase->flattened.NoteAt(0).startbeat - firstStart);
    }
    window->window->LockViews();
    element->ClearContents();
    window->window->UnlockViews();
    window.reset();
    ColorManager::Install(nullptr);
}

BENCHMARK(BM_LaneDragThousandSelectedNotes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
