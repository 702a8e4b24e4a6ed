// Every built-in variation applied in registry order to the processed notes of a 2,000-note phrase, as a
// phrase carrying the whole list would be rendered: first-pass variations, then the second pass. The
// settings are the registry's own, so the note count grows where doubling, tripling, added notes and
// echoes do it by default. A second benchmark runs the variations one at a time on the same phrase to show
// which of them costs what.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Variations/VariationRegistry.h"
#include "BaseClasses/Variations/VariationSetups.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int32 kNotes = 2000;
constexpr int32 kBars = 64;

void FillPhrase(Phrase& phrase) {
    phrase.start = 4096;
    phrase.length = kBars * 1024;
    PhraseDefinition& stored = phrase.definition;
    stored.length = phrase.length;
    stored.EnsureCapacity(kNotes);
    uint32 state = 20261217u;
    for (int32 i = 0; i < kNotes; ++i) {
        state = state * 1103515245u + 12345u;
        // Chords of three on every other onset, single notes between; starts in order.
        const int32 onset = i - i % 3 * ((i / 3) % 2 == 0 ? 1 : 0);
        PhraseNote note(int32(int64(phrase.length) * onset / kNotes), 64 + int32((state >> 8) % 448u),
                        36 + int32((state >> 16) % 60u), int32((state >> 4) % 4u) == 0 ? -1 : 100);
        note.pitch = int16(note.noteindex);
        if ((state >> 24) % 3u == 0) {
            note.noteflags = PhraseNote::kChordNote;
            note.noteindex = int8((state >> 20) % 3u);
        }
        stored.AddNote(note);
    }
}

struct Context {
    Context() {
        chord.start = 0;
        chords.AddItem(&chord);
        scales.AddItem(&scale);
        values[2] = int64(reinterpret_cast<intptr_t>(&chords));
        values[3] = int64(reinterpret_cast<intptr_t>(&scales));
    }
    Chord chord = Chord::ChordFromText("C");
    Scale scale{"Major", 0, nullptr};
    CxList chords;
    CxList scales;
    uint32 codes[5] = {kContextSignature, kContextBarOrigin, kContextChordList, kContextScaleList, 0};
    int64 values[5] = {4, 0, 0, 0, 0};
};

std::vector<std::unique_ptr<GeneratorDescriptor>> AllVariations(const VariationRegistry& registry) {
    std::vector<std::unique_ptr<GeneratorDescriptor>> variations;
    for (int32 i = 0; i < registry.CountVariations(); ++i)
        variations.push_back(registry.Create(registry.VariationAt(i)->GetName()));
    return variations;
}

void BM_AllVariationsChained(benchmark::State& state) {
    StandardHarmonyLibraries libraries;
    VariationRegistry registry;
    BuildVariationRegistry(registry);
    Context context;
    Phrase phrase(nullptr);
    FillPhrase(phrase);
    auto variations = AllVariations(registry);
    int32 notesOut = 0;
    for (auto _ : state) {
        phrase.processed.Copy(phrase.definition);
        for (const bool secondPass : {false, true}) {
            for (const auto& variation : variations) {
                if (((variation->flags & GeneratorDescriptor::kSecondPass) != 0) == secondPass)
                    variation->Process(&phrase, context.codes, context.values);
            }
        }
        notesOut = phrase.processed.CountNotes();
        benchmark::DoNotOptimize(notesOut);
    }
    state.counters["notes_out"] = notesOut;
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_AllVariationsChained)->Unit(benchmark::kMillisecond);

void BM_EachVariationAlone(benchmark::State& state) {
    StandardHarmonyLibraries libraries;
    VariationRegistry registry;
    BuildVariationRegistry(registry);
    Context context;
    Phrase phrase(nullptr);
    FillPhrase(phrase);
    auto variations = AllVariations(registry);
    GeneratorDescriptor& variation = *variations[size_t(state.range(0))];
    state.SetLabel(variation.GetName());
    for (auto _ : state) {
        state.PauseTiming();
        phrase.processed.Copy(phrase.definition);
        state.ResumeTiming();
        variation.Process(&phrase, context.codes, context.values);
        benchmark::DoNotOptimize(phrase.processed.CountNotes());
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_EachVariationAlone)->DenseRange(0, 36)->Unit(benchmark::kMicrosecond);

} // namespace
