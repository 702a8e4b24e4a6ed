/*
 * Turns a density and an allowed placement into an event count and a slot grid, then weighs each
 * slot by its metric place times a random draw and keeps the slots that rank first. The definition
 * step registers three parameters, and their order fixes the indexes 0 to 2 that the process
 * reads. Positions are ticks from the phrase start, 256 to a beat. Starts are sorted before notes
 * are written, and note lengths are left to a last pass.
 */
#include "BaseClasses/Generators/GenericRhythm.h"

#include "BaseClasses/Generators/ProbabilisticRhythm.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Indexed by grid, 0 to 3. A slot is 256 divided by the entry wide, so grid 3 steps by 32 ticks.
constexpr int32 kSlotsPerBeat[] = {1, 2, 4, 8};

// The tables are indexed unchecked, so beat must stay within 0 to beatsPerBar - 1.
float BeatWeight(int32 beatsPerBar, int32 beat) {
    if (beatsPerBar == 3) {
        constexpr float kWeights[] = {0.8f, 0.5f, 0.4f};
        return kWeights[beat];
    }
    if (beatsPerBar == 4) {
        constexpr float kWeights[] = {0.8f, 0.5f, 0.6f, 0.5f};
        return kWeights[beat];
    }
    return beat == 0 ? 0.8f : 0.5f;
}

// k is the slot's place inside its beat and is never 0 here, because BeatWeight covers the beat
// itself.
float OffbeatWeight(int32 grid, int32 k) {
    switch (grid) {
    case 1:
        return 0.4f;
    case 2:
        return k == 2 ? 0.4f : 0.3f;
    default:
        if (k == 2 || k == 6)
            return 0.4f;
        return k == 4 ? 0.3f : 0.2f;
    }
}

} // namespace

void DefineGenericRhythm(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Generic Rhythm", 0x20000);
    AddParameters(descriptor, {{.key = "density",
                                .label = "Density",
                                .help = "Specify events per beat.\n200%% means 2 events per one beat.",
                                .format = "%0F",
                                .options = 59,
                                .maximum = 4.0f,
                                .value = 1.0f,
                                .minLabel = "0",
                                .midLabel = "200%",
                                .maxLabel = "400%"},
                               {.key = "phints",
                                .label = "Note Placement|1/4|1/8|1/16|1/32",
                                .help = "Specify the intervals where note events can occur.",
                                .kind = 15,
                                .maximum = 3.0f,
                                .value = 1.0f},
                               {.key = "stresslevels",
                                .label = "Musical Stress|Strong|Strong+Medium|Strong+Medium+Weak",
                                .help = "Specify the possible stress levels to use.",
                                .kind = 15,
                                .maximum = 2.0f,
                                .value = 0.0f}});
    descriptor.process = GenericRhythmProcess;
}

void GenericRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                          const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    PhraseDefinition& definition = phrase.definition;
    const int32 at = phrase.Start();
    const int32 span = RhythmSpan(*descriptor, phrase);
    const int32 beats = span / 256;
    const int32 beatsPerBar = ContextBeatsPerBar(codes, values);
    const float density = descriptor->GetValueAt(0, at);
    const int32 placement = ClampParameter(ParameterInt(*descriptor, 1, at), 0, 3);
    const int32 stress = ClampParameter(ParameterInt(*descriptor, 2, at), 0, 2) + 1;

    // The extra 0.02 lets a density just under a whole step still reach it: 0.99 over 4 beats
    // gives floor(4.04) = 4. At least one event is asked for.
    int32 count = std::max(TruncateToInt32(std::floor((density + 0.02f) * float(beats))), 1);
    // A span under one beat has no slots. Leaving here avoids the division by beats and the write
    // to weights[0] further down.
    if (beats == 0) {
        definition.ClearNotes();
        return;
    }
    const float ratio = float(count) / float(beats);
    // 8 events on 4 beats give a ratio of 2 and so grid 2, four slots a beat. A placement of 1
    // lowers that to two slots a beat, 8 slots in all.
    const int32 wanted = ratio < 0.5f ? 0 : (ratio < 1.5f ? 1 : (ratio < 2.5f ? 2 : 3));
    const int32 grid = std::min(wanted, placement);
    const int32 perBeat = kSlotsPerBeat[grid];
    const int32 slots = beats * perBeat;
    count = std::min(count, slots);

    descriptor->ResetRandomState(0);
    RandomState* random = &descriptor->definitions[0].random;
    std::vector<float> weights(static_cast<size_t>(slots));
    int32 beat = -1;
    for (int32 s = 0; s < slots; ++s) {
        const int32 k = s % perBeat;
        float base;
        if (k == 0) {
            // beat starts at -1, so slot 0 becomes beat 0: bars are counted from the phrase start.
            beat = (beat + 1) % beatsPerBar;
            base = BeatWeight(beatsPerBar, beat);
        } else {
            base = OffbeatWeight(grid, k);
        }
        weights[size_t(s)] = RandomUnit(random) * base;
    }
    // No table weight exceeds 0.8, so 1.0 puts the phrase's first slot ahead of the others.
    weights[0] = 1.0f;

    IndexList order;
    OrderByWeight(weights.data(), slots, 0.0f, order);
    IndexList starts;
    starts.EnsureCapacity(std::min(count, order.count));
    for (int32 i = 0; i < std::min(count, order.count); ++i)
        starts.Add(order[i] * 256 / perBeat);
    // The starts arrive in order of weight, while the notes have to be added in order of time.
    std::sort(starts.begin(), starts.end());

    definition.ClearNotes();
    definition.EnsureCapacity(starts.count);
    for (const int32 start : starts) {
        // With three levels, start 256 gets -1, 128 gets -2 and 64 gets -3. With one level every
        // event stays at -1.
        int8 level = -1;
        if (stress == 2)
            level = start % 256 == 0 ? -1 : -2;
        else if (stress == 3)
            level = start % 256 == 0 ? -1 : (start % 256 == 128 ? -2 : -3);
        definition.AddNote(RhythmEvent(start, 0, level));
    }
    LegatoToNext(definition, span);
}
