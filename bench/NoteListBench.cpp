// Sorting and de-duplicating a 100,000-note phrase, as recording, MIDI import and the rhythm operations
// leave it: starts out of order, many notes repeated at one start.
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32 kNotes = 100000;

void FillShuffled(PhraseDefinition& definition) {
    uint32 state = 20261217u;
    definition.EnsureCapacity(kNotes);
    for (int32 i = 0; i < kNotes; ++i) {
        state = state * 1103515245u + 12345u;
        PhraseNote note;
        note.noteflags = PhraseNote::kChordNote;
        // About four notes per start, a third of them repeats of a written note already there.
        note.startbeat = int32((state >> 8) % uint32(kNotes / 4)) * 32;
        note.notelength = 32 + int32((state >> 4) % 512u);
        note.noteindex = int8((state >> 20) % 3u);
        note.pitch = int16(60 + note.noteindex * 4);
        definition.AddNote(note);
    }
}

void BM_SortAndRemoveDuplicates(benchmark::State& state) {
    PhraseDefinition shuffled;
    FillShuffled(shuffled);
    PhraseDefinition work;
    int32 remaining = 0;
    for (auto _ : state) {
        state.PauseTiming();
        work.notes.CopyFrom(shuffled.notes);
        state.ResumeTiming();
        work.SortNotes();
        work.RemoveDuplicateNotes();
        remaining = work.CountNotes();
        benchmark::DoNotOptimize(remaining);
    }
    state.counters["notes_left"] = remaining;
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_SortAndRemoveDuplicates)->Unit(benchmark::kMillisecond);

} // namespace
