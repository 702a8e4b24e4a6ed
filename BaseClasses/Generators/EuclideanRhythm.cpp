/*
 * Builds an evenly spread pulse pattern and lays it over the phrase as rhythm events.
 * BuildEuclideanPattern fills the count and remainder tables by repeated division, and
 * BuildEuclideanLevel then expands them recursively into rests and pulses. The process function
 * optionally reverses that cycle, picks a starting index and walks the span, adding an event
 * wherever the cycle holds a pulse.
 */
#include "BaseClasses/Generators/EuclideanRhythm.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the division parameter. The last three are two thirds of the first three, rounded
// down.
constexpr int32 kDivisions[] = {256, 128, 64, 170, 85, 42};

} // namespace

void BuildEuclideanLevel(EuclideanLevels& levels, int32 level) {
    if (levels.pattern == nullptr || levels.written >= kMaxEuclideanSteps || level < -2 ||
        level >= EuclideanLevels::kLevels)
        return;
    if (level < 0) {
        levels.pattern[levels.written++] = level == -2;
        return;
    }
    // The room is tested here as well as on entry, so a full pattern ends the loop at once instead
    // of making calls that append nothing.
    for (int32 i = 0; i < levels.counts[level] && levels.written < kMaxEuclideanSteps; ++i)
        BuildEuclideanLevel(levels, level - 1);
    if (levels.remainders[level] != 0)
        BuildEuclideanLevel(levels, level - 2);
}

int32 BuildEuclideanPattern(int32 steps, int32 pulses, bool* pattern) {
    if (pattern == nullptr)
        return 0;
    const int32 n = std::clamp(steps, 1, kMaxEuclideanSteps);
    const int32 k = std::clamp(pulses, 1, n);
    // For 8 steps and 3 pulses the counts become 1, 1, 2 and the remainders 3, 2, 1. Level 0 then
    // expands to rest, pulse; level 1 to that plus a rest; level 2 to two of level 1 and one of
    // level 0, giving .x..x..x with x for a pulse.
    EuclideanLevels levels;
    levels.pattern = pattern;
    levels.remainders[0] = k;
    int32 divisor = n - k;
    int32 level = 0;
    // The first divisor is at least 1 because of the clamp, and the loop goes on only while the
    // remainder exceeds 1, so there is no division by zero. With as many pulses as steps, the
    // first count is 0 and the cycle is all pulses.
    do {
        levels.counts[level] = divisor / levels.remainders[level];
        levels.remainders[level + 1] = divisor % levels.remainders[level];
        divisor = levels.remainders[level];
        ++level;
    } while (levels.remainders[level] > 1 && level < kMaxEuclideanSteps);
    levels.counts[level] = divisor;
    BuildEuclideanLevel(levels, level);
    return levels.written;
}

void DefineEuclideanRhythm(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Euclidean Rhythm", 0);
    // Step counts up to the longest cycle.
    const auto steps = [](const char* key, const char* label, const char* help, float low, float value,
                          const char* lowText) {
        return ParameterSpec{.key = key,
                             .label = label,
                             .help = help,
                             .format = "%.0f",
                             .options = 1,
                             .minimum = low,
                             .maximum = 32.0f,
                             .value = value,
                             .minLabel = lowText,
                             .maxLabel = "32"};
    };
    AddParameters(
        descriptor,
        {steps("steps", "Steps", "The length of the rhythm sequence.", 1.0f, 16.0f, "1"),
         steps("density", "Note Count", "The number of notes spread evenly in the number of steps.", 1.0f,
               10.0f, "1"),
         steps("offset", "Offset", "The offset of the rhythm sequence.", 0.0f, 0.0f, "0"),
         ButtonListChoice("mirror", "Mirror|Off|On", "When checked the pattern will be mirrored", 1.0f),
         ButtonListChoice("division", "Division|1/4|1/8|1/16|1/4T|1/8T|1/16T",
                          "Division for placing note events.", 5.0f, 1.0f)});
    descriptor.process = EuclideanRhythmProcess;
}

void EuclideanRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                            const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    const int32 span = RhythmSpan(*descriptor, phrase);
    const int32 n = ClampParameter(ParameterInt(*descriptor, 0, at), 1, kMaxEuclideanSteps);
    const float density = descriptor->GetValueAt(1, at);
    // A density below 1 is a share of the steps: 0.3 of 16 steps is 4.8, which gives 4 pulses, and
    // at least 1 is kept.
    int32 k = density >= 1.0f ? TruncateToInt32(density)
                              : std::max(TruncateToInt32(std::floor(float(n) * density)), 1);
    k = std::min(n, k);
    if (k < 2)
        k = 1;
    const int32 offset = ParameterInt(*descriptor, 2, at);
    const bool mirror = ParameterInt(*descriptor, 3, at) != 0;
    int32 division = ParameterInt(*descriptor, 4, at);
    if (division < 0 || division > 5)
        division = 5;
    const int32 step = kDivisions[division];

    bool pattern[kMaxEuclideanSteps] = {};
    BuildEuclideanPattern(n, k, pattern);
    // Reversing turns .x..x..x into x..x..x., which moves the closing pulse to the first step.
    if (mirror && n >= 2)
        std::reverse(pattern, pattern + n);

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    // An offset outside the cycle is not wrapped but falls back to 0: with 16 steps, 20 starts at
    // the first step.
    int32 index = offset >= 0 && offset < n ? offset : 0;
    for (int32 pos = 0; pos < span; pos = AdvanceOnBeatGrid(pos, step)) {
        if (pattern[index]) {
            // Positions rise, so appending keeps start order.
            definition.AddNote(MiddleCRhythmEvent(pos, step, -1));
        }
        // The index moves on for rests too, so the cycle keeps its own length and restarts
        // wherever it ends, whatever the span.
        if (++index >= n)
            index = 0;
    }
}
