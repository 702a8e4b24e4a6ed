/*
 * Turns a density setting into a rhythm by weighing the slots of a time grid and keeping the
 * heaviest. The process function reads its settings at the phrase start, gives each slot a metric
 * weight, blends in a random draw, ranks the slots, and writes the chosen ones back in time order
 * as events of the phrase. The draws come from the random state held with parameter 2, which is
 * reset before the first draw. SelectTopWeights takes no part in that path and serves callers with
 * weights of their own.
 */
#include "BaseClasses/Generators/ProbabilisticRhythm.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Slot length in ticks, indexed by the "interval" choice, so the order must match its label. A
// beat is 256 ticks: choice 1 (1/8) gives 128 and choice 6 (6 Beats) gives 1536.
constexpr int32 kDivisions[] = {256, 128, 64, 512, 768, 1024, 1536, 2048};

// Each table spans one bar at its division, with entry 0 on the downbeat, so its length is the
// number of slots per bar.
constexpr float k34Quarter[] = {0.8f, 0.5f, 0.4f};
constexpr float k34Eighth[] = {0.8f, 0.3f, 0.5f, 0.3f, 0.4f, 0.3f};
constexpr float k34Sixteenth[] = {0.8f, 0.2f, 0.3f, 0.2f, 0.5f, 0.2f, 0.3f, 0.2f, 0.4f, 0.2f, 0.3f, 0.2f};
constexpr float k44Quarter[] = {0.8f, 0.5f, 0.6f, 0.5f};
constexpr float k44Eighth[] = {0.8f, 0.4f, 0.5f, 0.4f, 0.6f, 0.4f, 0.5f, 0.0f};
constexpr float k44Sixteenth[] = {0.8f, 0.3f, 0.4f, 0.3f, 0.5f, 0.3f, 0.4f, 0.3f,
                                  0.6f, 0.3f, 0.4f, 0.3f, 0.5f, 0.3f, 0.0f, 0.0f};

// Wraps the slot to its place in the bar. Slot 9 in k44Eighth reads entry 9 % 8 = 1, which is 0.4.
// Slots count from the phrase start, so the bar is taken to begin there.
template <size_t N> float Entry(const float (&table)[N], int32 slot) {
    return table[size_t(slot) % N];
}

float BaseProbability(int32 beatsPerBar, int32 division, int32 slot) {
    if (beatsPerBar == 3) {
        if (division == 0)
            return Entry(k34Quarter, slot);
        if (division == 1)
            return Entry(k34Eighth, slot);
        if (division == 2)
            return Entry(k34Sixteenth, slot);
    } else if (beatsPerBar == 4) {
        if (division == 0)
            return Entry(k44Quarter, slot);
        if (division == 1)
            return Entry(k44Eighth, slot);
        if (division == 2)
            return Entry(k44Sixteenth, slot);
    }
    // Other meters, and divisions longer than a beat, have no metric profile. With equal bases the
    // random draws alone rank the slots after the first.
    return 0.8f;
}

} // namespace

int32 ContextBeatsPerBar(const uint32* codes, const int64* values) {
    const int32 beats = ContextGetInt(codes, values, kContextSignature);
    return beats > 0 ? beats : 4;
}

void OrderByWeight(const float* weights, int32 n, float floor, IndexList& order) {
    order.Clear();
    // Room for every slot at once: grown step by step, a long phrase's slots would take quadratic time.
    order.EnsureCapacity(n);
    // Indexes go in rising order, which the stable sort then keeps among equal weights. A NaN
    // weight fails the comparison and is left out, so the sort never has to order one.
    for (int32 i = 0; i < n; ++i) {
        if (weights[i] > floor)
            order.Add(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [weights](int32 a, int32 b) { return weights[a] > weights[b]; });
}

void SelectTopWeights(int32 n, float* weights, int32 k, int32* results) {
    if (weights == nullptr || results == nullptr)
        return;
    const int32 picks = std::min(n, k);
    for (int32 j = 0; j < picks; ++j) {
        // The search starts at -1, so a weight set to -1000 by an earlier round cannot win again.
        // With weights {0.2, 0.9, 0.9} and k = 2 the results are 1, then 2. The caller's array is
        // changed by this.
        float best = -1.0f;
        int32 index = -1;
        for (int32 i = 0; i < n; ++i) {
            if (weights[i] > best) {
                best = weights[i];
                index = i;
            }
        }
        results[j] = index;
        if (index >= 0)
            weights[index] = -1000.0f;
    }
}

void DefineProbabilisticRhythm(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Probabilistic Rhythm", 0x20000);
    AddParameters(descriptor,
                  {{.key = "interval",
                    .label = "Division|1/4|1/8|1/16|2 Beats|3 Beats|4 Beats|6 Beats|8 Beats",
                    .help = "Division for placing note events.",
                    .kind = 15,
                    .maximum = 7.0f,
                    .value = 1.0f},
                   {.key = "density",
                    .label = "Density",
                    .help = "Density is the number of notes per division.\nThe division is specified above.",
                    .format = "%0F %%",
                    .options = 1,
                    .maximum = 1.0f,
                    .value = 0.65f,
                    .minLabel = "0",
                    .maxLabel = "100%"},
                   {.key = "randomness",
                    .label = "Randomness",
                    .help = "Distribution of notes from random to expected.",
                    .format = "%0R %%",
                    .flags = 0x4000001,
                    .options = 1,
                    .minimum = 1.0f,
                    .maximum = 0.0f,
                    .value = 0.65f,
                    .minLabel = "EXPECTED",
                    .maxLabel = "RANDOM"},
                   {.key = "stresslevels",
                    .label = "Musical Stress|Strong|Strong+Medium|Strong+Medium+Weak",
                    .kind = 15,
                    .maximum = 2.0f,
                    .value = 1.0f}});
    descriptor.process = ProbabilisticRhythmProcess;
}

void ProbabilisticRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                                const uint32* codes, const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    const int32 span = RhythmSpan(*descriptor, phrase);
    const int32 division = ClampParameter(ParameterInt(*descriptor, 0, at), 0, 7);
    const int32 step = kDivisions[division];
    const int32 beatsPerBar = ContextBeatsPerBar(codes, values);
    const float density = descriptor->GetValueAt(1, at);
    float randomness = descriptor->GetValueAt(2, at);
    const int32 stress = ClampParameter(ParameterInt(*descriptor, 3, at), 0, 2) + 1;

    int32 slots = span / step;
    // A density of 0.65 over 8 slots gives floor(0.67 * 8) = 5 events. At least one event is asked
    // for, even when the span is shorter than one step.
    const int32 count = std::max(TruncateToInt32(std::floor((density + 0.02f) * float(slots))), 1);
    if (slots < 2)
        slots = 1;
    std::vector<float> probability(static_cast<size_t>(slots));
    for (int32 j = 0; j < slots; ++j)
        probability[size_t(j)] = BaseProbability(beatsPerBar, division, j);

    descriptor->ResetRandomState(2);
    RandomState* random = &descriptor->definitions[2].random;
    // Despite its name, a high value here means less chance: it is the share of the metric weight.
    // The cap of 0.96 leaves some of the draw in the mix, so equal bases do not simply resolve to
    // the earliest slots. NaN becomes 0.
    if (!(randomness <= 0.96f))
        randomness = randomness > 0.96f ? 0.96f : 0.0f;
    for (int32 j = 0; j < slots; ++j)
        probability[size_t(j)] =
            probability[size_t(j)] * randomness + RandomUnit(random) * (1.0f - randomness);
    // Outranks the other slots, so the phrase start is the first pick at any density.
    probability[0] = 2.0f;

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    IndexList order;
    OrderByWeight(probability.data(), slots, -1.0f, order);
    IndexList picked;
    picked.EnsureCapacity(std::min(count, order.count));
    definition.EnsureCapacity(std::min(count, order.count));
    // The count can exceed the slots, since density 1 over 100 slots asks for 102.
    for (int32 i = 0; i < std::min(count, order.count); ++i)
        picked.Add(order[i]);
    std::sort(picked.begin(), picked.end());
    for (const int32 slot : picked) {
        const float p = probability[size_t(slot)];
        int8 level = -1;
        // Levels follow the blended weight, not the metric one. With a metric share of 0.65, a
        // base of 0.6 contributes 0.39, so its draw must exceed about 0.6 to reach -1.
        if (stress == 2)
            level = p > 0.6f ? -1 : -2;
        else if (stress == 3)
            level = p > 0.6f ? -1 : (p > 0.4f ? -2 : -3);
        definition.AddNote(RhythmEvent(step * slot, 0, level)); // picked slots are sorted
    }
    LegatoToNext(definition, span);
}
