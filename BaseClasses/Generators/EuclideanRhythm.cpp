#include "BaseClasses/Generators/EuclideanRhythm.h"

#include "BaseClasses/Generators/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32 kDivisions[] = {256, 128, 64, 170, 85, 42};

struct EuclideanBuilder {
    int32 counts[kMaxEuclideanSteps + 2] = {};
    int32 remainders[kMaxEuclideanSteps + 2] = {};
    bool* pattern = nullptr;
    int32 written = 0;

    void Append(bool pulse) {
        if (written < kMaxEuclideanSteps)
            pattern[written++] = pulse;
    }
    void BuildLevel(int32 level) {
        if (level == -1) {
            Append(false);
            return;
        }
        if (level == -2) {
            Append(true);
            return;
        }
        for (int32 i = 0; i < counts[level]; ++i)
            BuildLevel(level - 1);
        if (remainders[level] != 0)
            BuildLevel(level - 2);
    }
};

} // namespace

int32 BuildEuclideanPattern(int32 steps, int32 pulses, bool* pattern) {
    if (pattern == nullptr)
        return 0;
    const int32 n = std::clamp(steps, 1, kMaxEuclideanSteps);
    const int32 k = std::clamp(pulses, 1, n);
    EuclideanBuilder builder;
    builder.pattern = pattern;
    builder.remainders[0] = k;
    int32 divisor = n - k;
    int32 level = 0;
    do {
        builder.counts[level] = divisor / builder.remainders[level];
        builder.remainders[level + 1] = divisor % builder.remainders[level];
        divisor = builder.remainders[level];
        ++level;
    } while (builder.remainders[level] > 1 && level < kMaxEuclideanSteps);
    builder.counts[level] = divisor;
    builder.BuildLevel(level);
    return builder.written;
}

void DefineEuclideanRhythm(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Euclidean Rhythm", 0);
    AddParameters(descriptor, {{.key = "steps",
                                .label = "Steps",
                                .help = "The length of the rhythm sequence.",
                                .format = "%.0f",
                                .options = 1,
                                .minimum = 1.0f,
                                .maximum = 32.0f,
                                .value = 16.0f,
                                .minLabel = "1",
                                .maxLabel = "32"},
                               {.key = "density",
                                .label = "Note Count",
                                .help = "The number of notes spread evenly in the number of steps.",
                                .format = "%.0f",
                                .options = 1,
                                .minimum = 1.0f,
                                .maximum = 32.0f,
                                .value = 10.0f,
                                .minLabel = "1",
                                .maxLabel = "32"},
                               {.key = "offset",
                                .label = "Offset",
                                .help = "The offset of the rhythm sequence.",
                                .format = "%.0f",
                                .options = 1,
                                .maximum = 32.0f,
                                .value = 0.0f,
                                .minLabel = "0",
                                .maxLabel = "32"},
                               {.key = "mirror",
                                .label = "Mirror|Off|On",
                                .help = "When checked the pattern will be mirrored",
                                .kind = 15,
                                .maximum = 1.0f},
                               {.key = "division",
                                .label = "Division|1/4|1/8|1/16|1/4T|1/8T|1/16T",
                                .help = "Division for placing note events.",
                                .kind = 15,
                                .maximum = 5.0f,
                                .value = 1.0f}});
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
    if (mirror && n >= 2)
        std::reverse(pattern, pattern + n);

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    int32 index = offset >= 0 && offset < n ? offset : 0;
    for (int32 pos = 0; pos < span; pos = AdvanceOnBeatGrid(pos, step)) {
        if (pattern[index]) {
            PhraseNote note = RhythmEvent(pos, step, -1);
            note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
            note.noteindex = 60;
            definition.AddNote(note); // positions rise, so appending keeps start order
        }
        if (++index >= n)
            index = 0;
    }
}
