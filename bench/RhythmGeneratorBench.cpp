// Generating 1,000 bars of 4/4 with each registered rhythm generator, as a long phrase regenerates.
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32 kBars = 1000;

void GenerateBars(benchmark::State& state) {
    GeneratorRegistry registry;
    BuildGeneratorRegistry(registry);
    const PhraseDefinition* entry = registry.RhythmGeneratorAt(int32(state.range(0)));
    GeneratorDescriptor descriptor(*entry->generator);
    // Fixed seeds, one apart (0x1357, 0x1358 and so on), start each run from the same random
    // state, so timings can be compared between runs.
    for (int32 i = 0; i < descriptor.parameterCount; ++i)
        descriptor.definitions[i].random.seed = 0x1357u + uint32(i);
    Phrase phrase(nullptr);
    // A bar is 1024 ticks, so the phrase spans 1,024,000.
    phrase.SetLength(kBars * 1024);
    for (auto _ : state) {
        descriptor.Process(&phrase, nullptr, nullptr);
        benchmark::DoNotOptimize(phrase.definition.notes.count);
    }
    state.SetLabel(entry->name.Text());
    // The library divides this total by the elapsed time: 5 iterations in 2 s give 2,500 bars/s.
    state.counters["bars/s"] =
        benchmark::Counter(double(kBars) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Both ends count: ten runs, indices 0 to 9, each of which must have a registered generator.
BENCHMARK(GenerateBars)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);
