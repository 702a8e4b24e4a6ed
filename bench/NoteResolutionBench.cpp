// Resolving a million notes of every kind against one chord and scale, as a track update renders phrases.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32 kNotes = 1000000;

void FillPhrase(Phrase& phrase) {
    // The last entry combines two flags, so it is a chord note that also asks for snapping to the
    // scale.
    constexpr uint32 kKinds[] = {
        PhraseNote::kChordNote, PhraseNote::kScaleNote, PhraseNote::kNonChordScaleNote,
        PhraseNote::kBassNote,  PhraseNote::kAbsolute,  PhraseNote::kChordNote | PhraseNote::kSnapToScale};
    phrase.processed.EnsureCapacity(kNotes);
    for (int32 i = 0; i < kNotes; ++i) {
        PhraseNote note;
        note.noteflags = kKinds[i % 6];
        // Absolute notes fall only where i % 6 is 4, so their index cycles through 52, 58, 64 and
        // 70; the other kinds take -2 to 6, negative values included.
        note.noteindex = int8((note.noteflags & PhraseNote::kAbsolute) != 0 ? 48 + i % 24 : i % 9 - 2);
        // As 3 divides 6, each kind keeps one step offset: the first and fourth get -1, the second
        // and fifth 0, the third and sixth +1.
        note.noteoffsetsteps = int8(i % 3 - 1);
        note.noteoffsetsemi = int8(i % 5 == 0 ? 1 : 0);
        // Starts wrap at 4096, matching the 0 and 4096 passed to RenderNotes, so the list is not
        // in start order.
        note.startbeat = i % 4096;
        note.notelength = 64;
        phrase.processed.AddNote(note);
    }
}

void BM_RenderNotesMillion(benchmark::State& state) {
    StandardHarmonyLibraries libraries;
    const Chord chord = Chord::ChordFromText("G7");
    const Scale scale("Major", 0, nullptr);
    Phrase phrase(nullptr);
    phrase.transposemode = kTransposeNotes;
    phrase.transpose = 3;
    // Filled once outside the timed loop; each iteration renders the same list again.
    FillPhrase(phrase);
    for (auto _ : state) {
        Phrase::RenderNotes(phrase, 0, 4096, &chord, &scale, true, false, false);
        benchmark::DoNotOptimize(phrase.processed.notes.begin());
        // Makes the compiler treat the notes' memory as observed, so writes to it cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNotes);
}
BENCHMARK(BM_RenderNotesMillion)->Unit(benchmark::kMillisecond);

void BM_ResolveNotePitchMillion(benchmark::State& state) {
    StandardHarmonyLibraries libraries;
    Chord chord = Chord::ChordFromText("Am");
    const Scale scale("Major", 0, nullptr);
    Phrase phrase(nullptr);
    FillPhrase(phrase);
    for (auto _ : state) {
        int64_t sum = 0;
        // The single-note form prepares the harmony for every note.
        for (PhraseNote& note : phrase.processed.notes)
            sum += ResolveNotePitch(note, &chord, &scale, true, false, kTransposePhrase, 2, true);
        // Using the sum keeps the resolving loop from being optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNotes);
}
BENCHMARK(BM_ResolveNotePitchMillion)->Unit(benchmark::kMillisecond);

} // namespace
