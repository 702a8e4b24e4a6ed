/*
 * Turns chords into strums and gives notes a swing feel, in both cases by changing the processed
 * notes of a phrase in place. Strumming runs in stages: it gathers chords into groups of note
 * indexes, shifts the notes of each group one after another, sets the velocity of the notes left
 * out, and then trims or drops notes that collide on one pitch. Because groups refer to notes by
 * index, notes are only marked until the last step removes them. Swing needs no groups and tests
 * each note alone against a repeating grid. Parameters are read by number, in the order the setup
 * functions add them.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>
#include <vector>

namespace {

// A strum group holds at most this many notes; the notes of a larger chord beyond them are not strummed.
constexpr int32 kMaxStrumNotes = 128;

// One chord to strum, with the settings in force at its first note, so they can differ between
// chords of one phrase.
struct StrumGroup {
    int32 nominalStart = 0;
    // Ticks from one string to the next, where a beat has 256: a strum value of 50 gives 64 * 50 /
    // 100 = 32.
    int32 delay = 0;
    int32 count = 0;
    // Low 16 bits the rendered pitch, high 16 bits the note's index.
    uint32 entries[kMaxStrumNotes] = {};
    // Added once for each string after the first, starting from firstVelocity or, when that is 0,
    // from each note's own level.
    int32 velocityChange = 0;
    int32 firstVelocity = 0;
};

// Holds a 64-bit sum to the int32 range instead of letting it wrap, so callers must add in int64
// before the call.
int32 Tick32(int64 tick) {
    return int32(std::clamp<int64>(tick, INT32_MIN, INT32_MAX));
}

// Gives the accents, stored as levels -1 to -3, a plain level to which a change per string can be
// added.
int32 StrumLevel(const PhraseNote& note) {
    switch (note.level) {
    case -1:
        return 120;
    case -2:
        return 100;
    case -3:
        return 80;
    default:
        return note.level;
    }
}

// Finds runs of notes with the same nominal start. Only neighbours are compared, so the notes of a
// chord must lie side by side in the array. It has to run before any note is strummed, since it
// reads the settings at the notes' unshifted positions.
std::vector<StrumGroup> CollectStrumGroups(const GeneratorDescriptor& descriptor, const Phrase& phrase) {
    std::vector<StrumGroup> groups;
    groups.reserve(32);
    const PhraseNoteArray& notes = phrase.processed.notes;
    int32 i = 0;
    while (i < notes.count) {
        const PhraseNote& first = notes[i];
        if (first.pitch < 0) {
            ++i;
            continue;
        }
        const int32 tick = Tick32(int64(phrase.Start()) + first.startbeat);
        const float strum = descriptor.GetValueAt(1, tick);
        // A strum value of 0 skips just this note; the next one is tested afresh with the value at
        // its own tick.
        if (strum == 0.0f) {
            ++i;
            continue;
        }
        int32 end = i + 1;
        while (end < notes.count && notes[end].NominalStart() == first.NominalStart())
            ++end;
        // The run is measured before silent notes are left out, so a group can end up with fewer
        // than two entries. It still takes its turn when strokes alternate.
        if (end - i >= 2) {
            StrumGroup group;
            group.nominalStart = first.NominalStart();
            group.delay = TruncateToInt32(64.0f * strum / 100.0f);
            group.velocityChange = ParameterInt(descriptor, 2, tick);
            group.firstVelocity = ParameterInt(descriptor, 3, tick);
            for (int32 k = i; k < end && group.count < kMaxStrumNotes; ++k) {
                // Note 3 with pitch 60 is stored as 0x0003003C.
                if (notes[k].IsSounding())
                    group.entries[group.count++] = (uint32(k) << 16) | uint16(notes[k].pitch);
            }
            // Comparing the low half alone puts the lowest pitch first, and the stable sort leaves
            // notes of equal pitch in index order.
            std::stable_sort(group.entries, group.entries + group.count,
                             [](uint32 a, uint32 b) { return (a & 0xFFFF) < (b & 0xFFFF); });
            groups.push_back(group);
        }
        i = end;
    }
    return groups;
}

// Moves the n-th note of the stroke by n delays, so the first stays in place: with a delay of 32,
// three notes move by 0, 32 and 64 ticks. A stroke from the highest note reads the sorted entries
// from the back.
void StrumGroupNotes(const StrumGroup& group, bool fromLowest, PhraseDefinition& container) {
    for (int32 n = 0; n < group.count; ++n) {
        const uint32 entry = group.entries[fromLowest ? n : group.count - 1 - n];
        const auto index = int32(entry >> 16);
        PhraseNote& note = container.notes[index];
        // A delay from any strum value moves the note as far as the tick range goes, never round it.
        const int64 shift = int64(n) * group.delay;
        // Both fields take the same shift, so the distance between them stays as it was unless the
        // clamp cuts in.
        note.startbeat = Tick32(note.startbeat + shift);
        note.startoffset = Tick32(note.startoffset + shift);
        if (note.notelength < 1)
            container.MarkNoteRemoved(index);
        // A first velocity replaces the notes' own levels: 60 with a change of -10 gives 60, 50,
        // 40. Without one the change builds on each note's level, so a strong accent on the third
        // string with a change of 5 gives 120 + 10, held to 127. With both at zero the notes keep
        // their velocities.
        if (group.firstVelocity > 0) {
            note.velocity = 1.0f;
            note.level = int8(std::clamp(group.velocityChange * n + group.firstVelocity, 0, 127));
        } else if (group.velocityChange != 0) {
            note.velocity = 1.0f;
            note.level = int8(std::clamp(group.velocityChange * n + StrumLevel(note), 0, 127));
        }
    }
}

// The phase of a note's position on the swing grid and the largest delay of a division.
struct SwingGrid {
    int32 multiplier;
    bool triplet;
    float maximum;
};

// The multiplier scales positions so that one straight step spans 256 units, whatever the
// division; the maximum is half a step in plain ticks. For choice 4 a step is 64 ticks, so 64 * 4
// = 256 and the maximum is 32. Choice 0 takes the default branch.
SwingGrid SwingGridFor(int32 division) {
    switch (division) {
    case 1:
        return {1, true, 85.333336f};
    case 2:
        return {2, false, 64.0f};
    case 3:
        return {2, true, 42.666668f};
    case 4:
        return {4, false, 32.0f};
    case 5:
        return {4, true, 21.333334f};
    case 6:
        return {8, false, 16.0f};
    case 7:
        return {8, true, 10.666667f};
    case 8:
        return {16, false, 8.0f};
    case 9:
        return {16, true, 5.3333335f};
    default:
        return {1, false, 128.0f};
    }
}

// Whether the note delays: on the second or fourth step of a straight division, on the middle of three
// triplet steps (within a window of scaled units around it).
bool OnSwingStep(int64 position, const SwingGrid& grid) {
    const int64 scaled = position * grid.multiplier;
    int64 phase;
    if (grid.triplet) {
        // Three triplet steps fill 512 scaled units, and the factor 3/2 stretches them to 256
        // each. The window is there because these steps fall between whole ticks: on the 1/16T
        // grid the middle step lies at 42.67, and ticks 42 and 43 give 252 and 258, which both
        // count as 256.
        const int64 r = ((scaled & 511) * 3) >> 1;
        phase = (r >= 249 && r <= 263) ? 256 : r;
    } else {
        phase = scaled & 1023;
    }
    // Clearing bit 0x200 folds 768 onto 256, so one comparison catches both the second and the
    // fourth step. On the 1/16 grid ticks 64 and 192 match, 0 and 128 do not. A straight position
    // must match exactly: tick 65 scales to 260 and is passed over.
    return (phase & ~int64(0x200)) == 0x100;
}

// Reads amount and division at each note's own tick, so the swing can change along the phrase.
void SwingPhrase(const GeneratorDescriptor& descriptor, Phrase& phrase) {
    for (PhraseNote& note : phrase.processed.notes) {
        const int32 tick = Tick32(int64(phrase.Start()) + note.startbeat);
        const float amount = descriptor.GetValueAt(1, tick);
        if (amount == 0.0f)
            continue;
        const SwingGrid grid = SwingGridFor(ParameterInt(descriptor, 0, tick));
        // The grid is counted in song position, from the nominal start rather than from where the
        // note now begins.
        if (!OnSwingStep(int64(phrase.Start()) + note.NominalStart(), grid))
            continue;
        // An amount of 50 on the 1/16 grid gives 50 * 32 / 100 = 16 ticks. A negative amount moves
        // the note earlier.
        note.startbeat += TruncateToInt32(amount * grid.maximum / 100.0f);
    }
}

} // namespace

// Compares the index in the high half of each packed entry; a null list counts as empty.
int32 StrumGroupHasNote(int32 count, const uint32* entries, int32 noteIndex) {
    if (entries == nullptr)
        return 0;
    for (int32 i = 0; i < count; ++i) {
        if (int32(entries[i] >> 16) == noteIndex)
            return 1;
    }
    return 0;
}

void SetupGuitarStrumming(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Strumming", 0);
    descriptor.explanation = "Simulates guitar strumming by offseting\nnotes that begin at the same time.";
    // A velocity the strum may set, 0 leaving the notes' own.
    const auto velocity = [](const char* key, const char* label, const char* help) {
        return ParameterSpec{.key = key,
                             .label = label,
                             .help = help,
                             .format = "%.0f",
                             .flags = kOneValueRow,
                             .options = 0x1F,
                             .minimum = 0.0f,
                             .maximum = 127.0f,
                             .value = 0.0f,
                             .minLabel = "0",
                             .maxLabel = "127"};
    };
    // The order is fixed by the numbers used for reading: 0 direction, 1 delay, 2 velocity change,
    // 3 first velocity, 4 velocity of unstrummed notes. A row put in between would shift them.
    AddParameters(
        descriptor,
        {HeldChoiceRow(
             "direction",
             "Direction|Downstroke|Upstroke|Down-Up Alternating Stroke|Up-Down Alternating "
             "Stroke|Automatic",
             "Specify downstroke, upstroke or alternating stroke.\n'Automatic' means that short notes are "
             "strummed alternating\nbut it always begins with a downstroke.",
             4.0f, 0.0f),
         {.key = "strumming",
          .label = "Strumming Delay",
          .help = "Strumming delay between strings, max. 1/4th beat",
          .format = "%.0f",
          .flags = kOneValueRow,
          .options = 0x1F,
          .minimum = 0.0f,
          .maximum = 100.0f,
          .value = 0.0f,
          .minLabel = "0",
          .maxLabel = "MAX"},
         {.key = "deltavelo",
          .label = "Velocity Change",
          .help = "You can make the loudness ('note on' velocity) change for each string ",
          .format = "%.0f",
          .flags = kOneValueRow,
          .options = 0x1F,
          .minimum = -30.0f,
          .maximum = 30.0f,
          .value = 0.0f,
          .minLabel = "-30",
          .maxLabel = "+30"},
         velocity("firstvelo", "First Note Velocity",
                  "(Optional) specify velocity of the first strum note.\nLeave it on zero to not change any "
                  "velocities."),
         velocity("restvelo", "Unstrum Notes Velocity",
                  "(Optional) specify velocity for unstrum notes.\nLeave it on zero to not change any "
                  "velocities.")});
    descriptor.definitions[0].rowHeight = 100;
    descriptor.process = ApplyStrumming;
}

// Reads the direction and the unstrummed velocity once, at the phrase start, while delay and strum
// velocities come from each group. A direction outside 0 to 4 leaves the groups unshifted, but the
// later stages still run.
void ApplyStrumming(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                    const int64*) {
    // Strumming always works on one phrase: it has no track-range mode.
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    PhraseDefinition& container = phrase.processed;
    const int32 rest = ParameterInt(*descriptor, 4, phrase.Start());
    const std::vector<StrumGroup> groups = CollectStrumGroups(*descriptor, phrase);

    const int32 direction = ParameterInt(*descriptor, 0, phrase.Start());
    if (direction >= 0 && direction <= 4) {
        bool fromLowest = direction == 0 || direction == 2 || direction == 4;
        for (size_t g = 0; g < groups.size(); ++g) {
            // Choices 2 and 3 flip at each new group. Choice 4 flips only if the group starts less
            // than a beat after the one before, and otherwise returns to the lowest note first:
            // groups at 0, 128, 256 and 512 go down, up, down, down.
            if (g > 0) {
                if (direction == 2 || direction == 3)
                    fromLowest = !fromLowest;
                else if (direction == 4)
                    fromLowest =
                        groups[g].nominalStart - groups[g - 1].nominalStart < 256 ? !fromLowest : true;
            }
            StrumGroupNotes(groups[g], fromLowest, container);
        }
    }

    PhraseNoteArray& notes = container.notes;
    if (rest > 0) {
        for (int32 i = 0; i < notes.count; ++i) {
            if (notes[i].IsDeleted())
                continue;
            // Chord notes beyond the group limit belong to no group either, so they get this
            // velocity too.
            bool inGroup = false;
            for (const StrumGroup& group : groups)
                inGroup = inGroup || StrumGroupHasNote(group.count, group.entries, i) != 0;
            if (!inGroup) {
                notes[i].velocity = 1.0f;
                notes[i].level = int8(std::clamp(rest, 0, 127));
            }
        }
    }

    // Strummed notes may now run into a later note of the same pitch. Only notes of one pitch meet, so each
    // note is compared with the later notes of its own pitch, in index order.
    std::vector<std::vector<int32>> byPitch(128);
    for (int32 i = 0; i < notes.count; ++i) {
        // The pitch is used directly as table index, so a sounding note must have a pitch from 0
        // to 127.
        if (!notes[i].IsDeleted() && notes[i].IsSounding())
            byPitch[size_t(notes[i].pitch)].push_back(i);
    }
    for (const std::vector<int32>& indexes : byPitch) {
        for (size_t a = 0; a < indexes.size(); ++a) {
            PhraseNote& note = notes[indexes[a]];
            if (note.IsDeleted())
                continue;
            for (size_t b = a + 1; b < indexes.size(); ++b) {
                const PhraseNote& later = notes[indexes[b]];
                if (later.IsDeleted())
                    continue;
                // A note shifted onto or past the later one gives way to it.
                if (note.startbeat >= later.startbeat) {
                    container.MarkNoteRemoved(indexes[a]);
                    break;
                }
                // Ends the note where the later one begins: starting at 96 with length 200 it
                // would reach 296, so a later note at 256 cuts it to 160.
                if (int64(note.startbeat) + note.notelength >= later.startbeat)
                    note.notelength = later.startbeat - note.startbeat;
            }
        }
    }
    // Must stay last, because the groups and the pitch lists hold indexes into this array.
    container.RemoveMarkedNotes();
}

void SetupSwing(GeneratorDescriptor& descriptor) {
    static constexpr const char* kExplanation =
        "Delays every 2nd and 4th interval specified\nby 'division' with the amount specified.";
    BeginDefinition(descriptor, "Swing", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = kExplanation;
    AddParameters(descriptor,
                  {ChoiceRow("division", "Division|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32|1/32T|1/64|1/64T",
                             "Specify swing division.", 4.0f, 0.0f),
                   {.key = "swing",
                    .label = "Swing",
                    .help = "Delays every 2nd and 4th interval\n(=division) with the amount "
                            "specified.\nThe maximum delay is half the division.",
                    .format = "%.0f",
                    .flags = kOneValueRow,
                    .options = 0x1F,
                    .minimum = -100.0f,
                    .maximum = 100.0f,
                    .value = 0.0f,
                    .minLabel = "-100%",
                    .midLabel = "0",
                    .maxLabel = "100%"}});
    descriptor.process = ApplySwing;
}

// A range takes precedence over a single phrase. Duplicate notes are removed only on the
// single-phrase path.
void ApplySwing(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*, const int64*) {
    if (descriptor == nullptr)
        return;
    if (target.range != nullptr) {
        ForEachRangePhrase(*target.range, [&](Phrase& phrase, int32) { SwingPhrase(*descriptor, phrase); });
        return;
    }
    if (target.phrase == nullptr)
        return;
    SwingPhrase(*descriptor, *target.phrase);
    target.phrase->processed.RemoveDuplicateNotes();
}
