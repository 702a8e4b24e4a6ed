/*
 * Recomputes note velocities from accents and an expression value, and describes a gain row for
 * audio tracks. For expression, the helper passes over the target's phrases and ExpressPhrase
 * reads the rows again at the song position of each note, so values that change over time take
 * effect within a phrase. The gain variation has no work to do on notes and only supplies its row.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>

namespace {

// Flags of the expression row alone; the accent and backbeat rows use kOneValueRow.
constexpr uint32 kOneValueLaneRow = 0x1000003;

// The new velocity is the accent times the old velocity, moved by the backbeat amount and then
// scaled by the expression. Since the old velocity is a factor, a second run on the same notes
// applies everything again: a factor of 0.8 becomes 0.64.
void ExpressPhrase(const GeneratorDescriptor& descriptor, Phrase& phrase) {
    const int64 base = phrase.Start();
    for (PhraseNote& note : phrase.processed.notes) {
        // Added in 64 bits and clamped, so a note near the end of the tick range can't wrap to the
        // other side before the rows are read.
        const auto tick = int32(std::clamp<int64>(base + note.startbeat, INT32_MIN, INT32_MAX));
        const float expression = descriptor.GetValueAt(0, tick);
        float accent;
        // Levels -1, -2 and -3 are marks that select the strong, medium and weak rows. Other
        // levels are read on a scale where 127 gives 1.0.
        switch (note.level) {
        case -1:
            accent = descriptor.GetValueAt(1, tick) * 0.01f;
            break;
        case -2:
            accent = descriptor.GetValueAt(2, tick) * 0.01f;
            break;
        case -3:
            accent = descriptor.GetValueAt(3, tick) * 0.01f;
            break;
        default:
            accent = float(note.level) / 127.0f;
            break;
        }
        // A factor no earlier step could have written is taken as full velocity.
        if (note.velocity < 0.0f || note.velocity > 20.0f)
            note.velocity = 1.0f;
        float weight = accent * note.velocity;
        const float backbeat = descriptor.GetValueAt(4, tick) * 0.01f;
        if (backbeat > 0.0f) {
            // The remainder keeps the sign of the position: a note before tick 0 is never on a backbeat.
            const int64 barPosition = (base + note.startbeat - note.startoffset) % 1024;
            // Backbeats gain what all other notes lose. With a weak accent of 60, velocity 1 and
            // an emphasis of 20, a note at 256 gets 0.8 and one at 300 gets 0.4.
            if (barPosition == 256 || barPosition == 768)
                weight = std::min(1.0f, weight + backbeat);
            else
                weight = std::max(0.0f, weight - backbeat);
        }
        // Expression comes last, after the backbeat limit of 1: a weight of 0.9 plus 0.2 counts as
        // 1, and 50 percent makes it 0.5. Without emphasis a weight above 1 lasts until here, so
        // velocity 2 at 50 percent still gives 1.
        note.velocity = std::clamp(expression * 0.01f * weight, 0.0f, 1.0f);
    }
}

} // namespace

// ExpressPhrase reads the rows as 0 to 4 in this order: expression, the three accents from strong
// to weak, then the backbeat amount. Moving a row would silently exchange their meanings.
void SetupExpression(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Expression", 0x400005);
    descriptor.explanation = "Set strong/medium/weak accent note on velocities.";
    AddParameters(descriptor,
                  {{.key = "expression",
                    .label = "Expression",
                    .help = "Note on expression from 0 (silence) to 200%.\n200% means the velocity "
                            "values are multiplied by 2.",
                    .format = "%.0f",
                    .flags = kOneValueLaneRow,
                    .options = 0x1F,
                    .minimum = 0.0f,
                    .maximum = 200.0f,
                    .value = 100.0f,
                    .minLabel = "0",
                    .maxLabel = "200%"},
                   {.key = "strong",
                    .label = "Strong Accent",
                    .help = "Expression used for strong accent notes.\nThe rhythm generators "
                            "create strong/middle/weak\naccent notes.",
                    .format = "%.0f",
                    .flags = kOneValueRow,
                    .options = 0x1F,
                    .minimum = 0.0f,
                    .maximum = 100.0f,
                    .value = 100.0f,
                    .minLabel = "0",
                    .maxLabel = "100"},
                   {.key = "middle",
                    .label = "Medium Accent",
                    .help = "Expression used for medium accent notes.\nThe rhythm generators "
                            "create strong/medium/weak\naccent notes.",
                    .format = "%.0f",
                    .flags = kOneValueRow,
                    .options = 0x1F,
                    .minimum = 0.0f,
                    .maximum = 100.0f,
                    .value = 80.0f,
                    .minLabel = "0",
                    .maxLabel = "100"},
                   {.key = "weak",
                    .label = "Weak Accent",
                    .help = "Expression used for weak accent notes.\nThe rhythm generators create "
                            "strong/middle/weak\naccent notes.",
                    .format = "%.0f",
                    .flags = kOneValueRow,
                    .options = 0x1F,
                    .minimum = 0.0f,
                    .maximum = 100.0f,
                    .value = 60.0f,
                    .minLabel = "0",
                    .maxLabel = "100"},
                   {.key = "offbeat",
                    .label = "Backbeat Emphasis",
                    .help = "Emphasis for 2nd and 4th beats when\n4 beats/measure is used "
                            "('1','2','3','4')",
                    .format = "%.0f",
                    .flags = kOneValueRow,
                    .options = 0x1F,
                    .minimum = 0.0f,
                    .maximum = 50.0f,
                    .value = 0.0f,
                    .minLabel = "MIN",
                    .maxLabel = "MAX"}});
    descriptor.process = ApplyExpression;
}

void ApplyExpression(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                     const int64*) {
    if (descriptor == nullptr)
        return;
    // The tick handed over by the helper is ignored, because the rows are read for each note.
    ForEachTargetPhrase(target, [&](Phrase& phrase, int32) { ExpressPhrase(*descriptor, phrase); });
}

// The default of 1 leaves a multiplied sample unchanged.
void SetupAudioGain(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Audio Gain",
                    GeneratorDescriptor::kNotRemovable | GeneratorDescriptor::kAudioTracksOnly);
    descriptor.explanation = "Set audio gain.";
    descriptor.color = 0xFFFFFFFFu;
    AddParameters(descriptor, {{.key = "gain",
                                .label = "Gain",
                                .help = "Audio samples will be multiplied with the gain value.",
                                .format = "%.2f",
                                .flags = 0x1,
                                .options = 0x1F,
                                .minimum = 0.0f,
                                .maximum = 4.0f,
                                .value = 1.0f,
                                .minLabel = "0",
                                .midLabel = "2x",
                                .maxLabel = "4x"}});
    // The track's audio rendering reads the gain itself.
    descriptor.process = IgnoreVariation;
}
