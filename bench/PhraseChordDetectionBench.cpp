// Harmonising a 16-bar melody against the standard chord library: every analysed span tries each library
// chord at every root, and bars of four or more pitch classes search every split at their onsets.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int32 kBars = 16;

// Eighth notes over C, Am, F and G7 bars; every other bar adds a passing note (four pitch classes).
void FillMelody(PhraseDefinition& definition) {
    const int32 chords[4][4] = {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 65}};
    for (int32 bar = 0; bar < kBars; ++bar) {
        for (int32 step = 0; step < 8; ++step) {
            int32 pitch = chords[bar % 4][step % 4];
            if (bar % 2 == 1 && step == 7)
                pitch += 2;
            definition.AddNote(PhraseNote(bar * 1024 + step * 128, 128, pitch, 100));
        }
    }
}

void BM_DetectChords(benchmark::State& state) {
    StandardHarmonyLibraries libraries;
    Phrase phrase(nullptr);
    phrase.SetLength(kBars * 1024);
    FillMelody(phrase.definition);
    int32 found = 0;
    for (auto _ : state) {
        CxList out;
        phrase.DetectChords(4, 0, libraries.chords, out, true, 0);
        found = out.CountItems();
        for (int32 i = 0; i < out.CountItems(); ++i)
            delete static_cast<Chord*>(out.ItemAt(i));
    }
    state.counters["chords"] = found;
    state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_DetectChords)->Unit(benchmark::kMillisecond);

} // namespace
