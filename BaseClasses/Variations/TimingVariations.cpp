/*
 * Moves note starts in time: onto a grid, by a random amount, or by a fixed delay. The setup
 * functions describe the parameters and install the matching apply function, which reads the
 * values by number and changes the processed notes of the target phrases. Quantizing and delaying
 * work on a single phrase or a track range, humanizing on a single phrase only. Positions are in
 * ticks, 256 to a beat, and note starts count from the start of their phrase.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>

namespace {

// Grid steps of the "Quantize" choices: straight divisions first, then the tuplets counted in blocks.
constexpr int32 kQuantizeSteps[] = {256, 128, 64, 32, 16, 384, 170, 85, 42, 192, 153, 204, 146, 219};
// Choices up to this index snap with one plain step; those above it go through TupletBlockStart.
constexpr int32 kLastStraightGrid = 4;

// Divides by 256 and rounds down for negative values as well: -1 and -256 both give -1, and -257
// gives -2.
int64 FloorShift8(int64 value) {
    return value >= 0 ? value >> 8 : -((-value + 255) >> 8);
}

// The tuplet block that holds the song position.
int64 TupletBlockStart(int32 kind, int64 pos) {
    // Each tuplet fills a block of whole beats. Its step in kQuantizeSteps is cut to a whole tick,
    // as with 512 / 3 = 170.67 stored as 170, so counting afresh from each block keeps that error
    // from adding up along the song.
    const int64 beat = FloorShift8(pos);
    switch (kind) {
    case 5:
    case 9:
    case 10:
        // Blocks of three beats: 768 ticks hold two steps of 384, four of 192 or five of 153.
        return (beat / 3) * 768;
    case 6:
        // Two beats, 512 ticks, hold three steps of 170.
        return (beat / 2) * 512;
    case 7:
    case 8:
        // Clearing the low 8 bits gives the start of the beat, which holds three steps of 85 or
        // six of 42.
        return pos & ~int64(0xFF);
    case 11:
    case 12:
        // Four beats, 1024 ticks, hold five steps of 204 or seven of 146.
        return (pos / 1024) * 1024;
    default:
        // Six beats, 1536 ticks, hold seven steps of 219.
        return (beat / 6) * 1536;
    }
}

// Reads choice and amount once, at the phrase start, so they are the same for all its notes. The
// choice is clamped because it indexes the step table.
void QuantizePhrase(const GeneratorDescriptor& descriptor, Phrase& phrase) {
    const int32 kind =
        std::clamp(ParameterInt(descriptor, 0, phrase.Start()), 0, int32(std::size(kQuantizeSteps)) - 1);
    const float amount = descriptor.GetValueAt(1, phrase.Start());
    const int32 grid = kQuantizeSteps[kind];
    const int32 half = grid >> 1;
    for (PhraseNote& note : phrase.processed.notes) {
        int64 target;
        if (kind <= kLastStraightGrid) {
            // Straight grids count from the phrase start, whereas tuplets count from the song
            // position and are converted back.
            target = SnapTimeRound(note.startbeat, grid);
        } else {
            const int64 pos = int64(phrase.Start()) + note.startbeat;
            const int64 block = TupletBlockStart(kind, pos);
            // With choice 6, a phrase at 512 and a note at 100, the position is 612 and the block
            // starts at 512. The remainder 100 is more than half of 170, so the target is 512 +
            // 170 - 512 = 170.
            const int64 r = pos - block;
            // A remainder of exactly half a step rounds down.
            target = block + (r / grid) * grid + (r % grid > half ? grid : 0) - phrase.Start();
        }
        // The amount covers part of the way to the target: from 100 towards 170 at 50 percent the
        // note moves 35 ticks, to 135. A result before the phrase start is held at 0.
        const int32 moved = SongTick(int64(note.startbeat) +
                                     TruncateToInt32(float(target - note.startbeat) * (amount / 100.0f)));
        note.startbeat = std::max(moved, 0);
    }
}

// Shifts all notes first and cuts afterwards, on the side the notes were pushed over: the start
// for a negative delay, the source length for a positive one. Without truncate, notes may lie
// outside the phrase.
void DelayPhrase(Phrase& phrase, int32 delay, bool truncate) {
    PhraseDefinition& container = phrase.processed;
    for (PhraseNote& note : container.notes)
        note.startbeat = SongTick(int64(note.startbeat) + delay);
    if (!truncate)
        return;
    if (delay < 0)
        container.CutBeforeStart();
    else
        container.CutAtLength(phrase.SourceLength());
}

} // namespace

void SetupQuantize(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Quantize", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = "Snaps the notes to the nearest division.";
    // The choices must keep the order of kQuantizeSteps and of the cases in TupletBlockStart, as
    // all three go by the same index. The default is choice 4, 1/64, at full amount.
    AddParameters(descriptor, {ChoiceRow("selection",
                                         "Quantize To|1/4|1/8|1/16|1/32|1/64|Duplets|Triplets|Eighth Note "
                                         "Triplets|Sixteenth Note Triplets|Quadruplets|Quintuplets "
                                         "5:3|Quintuplets 5:4|Septuplets 7:4|Septuplets 7:6",
                                         "Division to quantize to.", 13.0f, 4.0f),
                               {.key = "amount",
                                .label = "Amount",
                                .help = "Amount of quantization applied to notes.",
                                .format = "%.0f",
                                .flags = kOneValueRow,
                                .options = 0x3,
                                .minimum = 0.0f,
                                .maximum = 100.0f,
                                .value = 100.0f,
                                .minLabel = "NONE",
                                .maxLabel = "FULL"}});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyQuantize;
}

void SetupHumanize(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Humanize", 0);
    descriptor.explanation = "Adds a small random offset to note positions.\nThe offset can be maximum 1/16.";
    // Three amounts of randomness in percent, from none to the most each one allows.
    const auto amount = [](const char* key, const char* label, const char* help, const char* highText) {
        return ParameterSpec{.key = key,
                             .label = label,
                             .help = help,
                             .format = "%.0f %%",
                             .flags = kOneValueRow,
                             .options = 0x3,
                             .minimum = 0.0f,
                             .maximum = 100.0f,
                             .value = 0.0f,
                             .minLabel = "0",
                             .maxLabel = highText};
    };
    // ApplyHumanize passes these on by position: 0 note position, 1 length, 2 velocity.
    AddParameters(descriptor,
                  {amount("amount", "Note Position",
                          "Humanize note positions.\n100% means a new random position between "
                          "-1/32 to +1/32.",
                          "1/16"),
                   amount("len", "Note Length",
                          "Humanize note lengths.\n100% means a new length between -50% and +50% "
                          "of the original length.",
                          "100%"),
                   amount("velo", "Velocity",
                          "Humanize note velocities.\n100% means a new velocity value between -50% "
                          "and +50% of the original velocity.",
                          "100%")});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyHumanize;
}

void SetupDelayNotes(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Delay Notes", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = "Adds positive or negative delay to each note.\nThe delay can be maximum 1/4.";
    AddParameters(descriptor, {{.key = "amount",
                                .label = "Delay",
                                .help = "The maximum offset that can be added\nto note positions.",
                                .format = "%.0f",
                                .flags = kOneValueRow,
                                .options = 0x3,
                                .minimum = -100.0f,
                                .maximum = 100.0f,
                                .value = 0.0f,
                                .minLabel = "-1/4",
                                .midLabel = "0",
                                .maxLabel = "+1/4"},
                               SwitchRow("truncate", "Truncate Phrase")});
    // Has to follow AddParameters, since it walks the parameters already present.
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyDelayNotes;
}

void ApplyQuantize(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                   const int64*) {
    if (descriptor == nullptr)
        return;
    ForEachTargetPhrase(target, [&](Phrase& phrase, int32) { QuantizePhrase(*descriptor, phrase); });
}

void ApplyHumanize(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                   const int64*) {
    // Three parameters are read below, so a descriptor with fewer is left alone, as is a track
    // range.
    if (descriptor == nullptr || descriptor->parameterCount < 3 || target.phrase == nullptr ||
        target.range != nullptr)
        return;
    Phrase& phrase = *target.phrase;
    // The random state is reset before the notes draw from the generator of parameter 0.
    descriptor->ResetRandomState(0);
    const int32 tick = phrase.Start();
    phrase.processed.Humanize(descriptor->GetValueAt(0, tick), descriptor->GetValueAt(1, tick),
                              descriptor->GetValueAt(2, tick), &descriptor->definitions[0].random);
}

void ApplyDelayNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                     const int64*) {
    if (descriptor == nullptr)
        return;
    const bool overRange = target.range != nullptr;
    if (!overRange && target.phrase == nullptr)
        return;
    // A range has no single start, so its values are read once at tick 0 and each phrase in it
    // gets the same delay. A single phrase uses the values at its own start.
    const int32 tick = overRange ? 0 : target.phrase->Start();
    const int32 delay = TruncateToInt32(256.0f * descriptor->GetValueAt(0, tick) / 100.0f);
    const bool truncate = ParameterInt(*descriptor, 1, tick) != 0;
    // An amount of 50 gives 256 * 50 / 100 = 128 ticks, half a beat. Amounts under about 0.39
    // truncate to 0, and then nothing is cut either, even with truncate on.
    if (delay == 0)
        return;
    if (!overRange) {
        DelayPhrase(*target.phrase, delay, truncate);
        return;
    }
    ForEachRangePhrase(*target.range, [&](Phrase& phrase, int32) { DelayPhrase(phrase, delay, truncate); });
}
