/*
 * Turns a phrase into a picking pattern using one byte per beat or half beat. The process function
 * chooses the number of basses and the treble strings, marks the bass slots, then fills the
 * remaining slots, and some bass slots, from a random treble sequence. Only then is the phrase
 * cleared and each slot turned into notes, which may finally be stretched until their string
 * sounds again. The choices share one random state, so the order of the draws is part of the
 * result.
 */
#include "BaseClasses/Generators/Fingerpicking.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32 kPickFlags = 0xA11;
// A slot byte holds the bass in its top two bits and, below them, a treble entry number counted
// from 1, where 0 means no treble. Both can be set at once, which is a pinch.
constexpr uint8 kFirstBass = 0x80;
constexpr uint8 kSecondBass = 0x40;
constexpr uint8 kTrebleMask = 0x3F;
// A redraw that keeps meeting the value before it gives up and takes the next entry.
constexpr int32 kMaxRedraws = 64;

// Negative entries count strings from the top, -1 being the highest; positive ones count up from
// the bass, which is 0. With two basses the fixed rows have one treble fewer, and the
// bottom-string rows drop string 1 because the second bass plays it.
struct TrebleTable {
    int32 count;
    int8 entries[4];
};

// By `strings` 0..5, for one and for two basses.
constexpr TrebleTable kFixedTrebles[6][2] = {
    {{2, {-2, -1}}, {1, {-1}}},
    {{3, {-3, -2, -1}}, {2, {-2, -1}}},
    {{4, {-4, -3, -2, -1}}, {3, {-3, -2, -1}}},
    {{2, {1, 2}}, {1, {2}}},
    {{3, {1, 2, 3}}, {2, {2, 3}}},
    {{4, {1, 2, 3, 4}}, {3, {2, 3, 4}}},
};

int32 Draw(int32 choices, RandomState* random) {
    return RandomIndex(choices, RandomUnit(random));
}

// k of the five top strings (-1 .. -5), those with the largest of five random keys, in that order.
TrebleTable RandomTrebles(int32 k, RandomState* random) {
    float keys[5];
    FillRandom(5, keys, 0.0f, 1.0f, random);
    int32 picked[5];
    // Found keys are overwritten, so no string is picked twice. Keys 0.2, 0.9, 0.4, 0.1, 0.7 with
    // k = 2 give indexes 1 and 4, that is strings -2 and -5. k must not exceed the 4 entries of
    // the table.
    PickLargestIndexes(keys, 5, k, picked);
    TrebleTable table{k, {}};
    for (int32 i = 0; i < k; ++i)
        table.entries[i] = int8(-(picked[i] + 1));
    return table;
}

// The number of basses must be 1 or 2, as it indexes the fixed table. A second bass takes the
// place of one treble in the random choices too. A value that is not exactly 0 to 8 gives an empty
// table, so only basses are played.
TrebleTable Trebles(float strings, int32 basses, RandomState* random) {
    for (int32 s = 0; s < 6; ++s) {
        if (strings == float(s))
            return kFixedTrebles[s][basses - 1];
    }
    if (strings == 6.0f) {
        if (basses == 1)
            return RandomTrebles(2, random);
        return {1, {int8(-(Draw(5, random) + 1))}};
    }
    if (strings == 7.0f)
        return RandomTrebles(basses == 1 ? 3 : 2, random);
    if (strings == 8.0f)
        return RandomTrebles(basses == 1 ? 4 : 3, random);
    return {0, {}};
}

// The step must be positive or the loop would not end. A first slot past the end marks nothing.
void MarkEvery(std::vector<uint8>& slots, int64 first, int64 step, uint8 bit) {
    for (int64 k = first; k < int64(slots.size()); k += step)
        slots[size_t(k)] |= bit;
}

// Which slots the thumb plays, by speed and meter; the random variants need four beats to the bar.
void PlaceBasses(std::vector<uint8>& slots, float speed, int32 basses, int32 beats, RandomState* random) {
    const int64 count = int64(slots.size());
    const bool common = beats == 4;
    // One slot is one beat here, so a bar is `beats` slots. The bass falls on the first beat of
    // each bar, or in four-beat bars perhaps on beats 1 and 3 or on beats 2 and 4.
    if (speed == 0.0f) {
        const float u = RandomUnit(random);
        if (u < 0.5f || !common)
            MarkEvery(slots, 0, beats, kFirstBass);
        else if (u < 0.8f)
            MarkEvery(slots, 0, 2, kFirstBass);
        else
            MarkEvery(slots, 1, 2, kFirstBass);
    } else if (speed == 1.0f && basses == 1) {
        // Slots are half beats from here on, so a bar is 2 * beats slots. Steps of 4 slots give
        // beats 1 and 3 from slot 0, and beats 2 and 4 from slot 2.
        const float u = RandomUnit(random);
        if (u < 0.33f || !common)
            MarkEvery(slots, 0, 2 * beats, kFirstBass);
        else if (u < 0.66f)
            MarkEvery(slots, 0, 4, kFirstBass);
        else if (count > 2)
            MarkEvery(slots, 2, 4, kFirstBass);
    } else if (speed == 1.0f) {
        const float u = RandomUnit(random);
        if (u < 0.33f || !common) {
            MarkEvery(slots, 0, 2 * beats, kFirstBass);
            // The second bass answers half a bar later: slot 4, beat 3, in four-beat bars.
            MarkEvery(slots, beats, 2 * beats, kSecondBass);
        } else if (u < 0.66f) {
            if (count > 2) {
                // The count is (count - 2) / 8 rounded up, so the first bass of a pair is always
                // inside the slots and only the second needs a test. With 12 slots there are two
                // pairs, at 2, 6 and 10, and the one at 14 is dropped.
                for (int64 pair = 0; pair < (count + 5) / 8; ++pair) {
                    slots[size_t(2 + 8 * pair)] |= kFirstBass;
                    if (6 + 8 * pair < count)
                        slots[size_t(6 + 8 * pair)] |= kSecondBass;
                }
            }
        } else {
            MarkEvery(slots, 0, 4, kFirstBass);
            MarkEvery(slots, 2, 4, kSecondBass);
        }
    } else {
        // The two basses alternate on successive beats, with no random choice and in any meter.
        MarkEvery(slots, 0, 4, kFirstBass);
        MarkEvery(slots, 2, 4, kSecondBass);
    }
}

// The order of the treble entries (numbers from 1), one per slot.
std::vector<uint8> TrebleSequence(int32 n, size_t length, RandomState* random) {
    // With a single treble the sequence stays all 1.
    std::vector<uint8> sequence(length, 1);
    if (n == 2) {
        const bool startHigh = RandomUnit(random) >= 0.5f;
        for (size_t i = 0; i < length; ++i)
            sequence[i] = uint8(((i % 2 == 0) == startHigh) ? 2 : 1);
    } else if (n >= 3) {
        // The first n slots run through all n trebles once, in the order of their random keys. A
        // used key becomes -1.0, which IndexOfLargest can no longer select.
        float keys[4];
        FillRandom(n, keys, 0.0f, 1.0f, random);
        for (int32 i = 0; i < n; ++i) {
            const int32 largest = IndexOfLargest(keys, n);
            if (size_t(i) < length)
                sequence[size_t(i)] = uint8(largest + 1);
            keys[largest] = -1.0f;
        }
        for (size_t i = size_t(n); i < length; ++i) {
            int32 value = Draw(n, random) + 1;
            for (int32 tries = 0; value == sequence[i - 1] && tries < kMaxRedraws; ++tries)
                value = Draw(n, random) + 1;
            // Stepping to the next entry guarantees a change even after unlucky redraws; with n =
            // 3, entry 3 wraps to 1.
            if (value == sequence[i - 1])
                value = value % n + 1;
            sequence[i] = uint8(value);
        }
    }
    return sequence;
}

// Slots without a bass always take a treble; pinch decides only for bass slots. At 1 just the
// phrase's first slot is pinched, at 2 also those of the first bass, and from 3 on all of them.
bool GetsTreble(uint8 slot, size_t k, float pinch) {
    if ((slot & (kFirstBass | kSecondBass)) == 0)
        return true;
    if (pinch >= 3.0f)
        return true;
    if (pinch == 2.0f)
        return k == 0 || (slot & kFirstBass) != 0;
    return pinch == 1.0f && k == 0;
}

PhraseNote Pick(int64 start, int32 length, int8 string) {
    PhraseNote note;
    note.startbeat = int32(start);
    note.notelength = length;
    note.noteflags = kPickFlags;
    note.noteindex = string;
    note.level = -1;
    return note;
}

// Every note lasts until the next later note on its string, the last ones until the phrase's end.
void SustainStrings(PhraseNoteArray& notes, int32 phraseLength) {
    // One entry per possible string byte: the cast maps string -1 to 255, so strings counted from
    // the top and from the bottom never share an entry.
    int64 nextStart[256];
    std::fill(std::begin(nextStart), std::end(nextStart), int64(phraseLength));
    // The notes are in slot order, so walking back one start at a time sees only later starts.
    for (int32 groupEnd = notes.count; groupEnd > 0;) {
        int32 groupStart = groupEnd - 1;
        while (groupStart > 0 && notes[groupStart - 1].startbeat == notes[groupEnd - 1].startbeat)
            --groupStart;
        // Lengths for the whole group are set before any start is recorded; otherwise two notes on
        // one string at the same start would give a length of 0. In a phrase of 1024, notes on one
        // string at 0 and 384 get lengths 384 and 640.
        for (int32 i = groupStart; i < groupEnd; ++i)
            notes[i].notelength = int32(nextStart[uint8(notes[i].noteindex)] - notes[i].startbeat);
        for (int32 i = groupStart; i < groupEnd; ++i)
            nextStart[uint8(notes[i].noteindex)] = notes[i].startbeat;
        groupEnd = groupStart;
    }
}

} // namespace

int32 IndexOfLargest(const float* values, int32 n) {
    int32 index = -1;
    float largest = -1.0f;
    for (int32 i = 0; i < n; ++i) {
        if (values[i] > largest) {
            largest = values[i];
            index = i;
        }
    }
    return index;
}

void PickLargestIndexes(float* values, int32 n, int32 k, int32* out) {
    k = std::min(k, n);
    for (int32 i = 0; i < k; ++i) {
        out[i] = IndexOfLargest(values, n);
        // -1000.0 lies below the -1.0 that IndexOfLargest starts from, so a taken value cannot be
        // found again.
        if (out[i] >= 0)
            values[out[i]] = -1000.0f;
    }
}

void DefineFingerpicking(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, kFingerpickingName, 0x20000);
    // FingerpickingProcess reads these by position, 0 to 3, so the order must be kept.
    AddParameters(
        descriptor,
        {{.key = "speed",
          .label = "Speed|Slow (Once/Beat)|Fast (Twice/Beat)|Travis Picking (Twice/Beat)",
          .help =
              "Specify how often the strings are picked: once or twice per beat.\nTravis picking keeps a "
              "steady bass that alternates\nbetween two bass notes, twice per beat.\nIt turns one string "
              "besides the bass into the second bass.\nE.g. 'Bass+Top 3' will become 'Bass1+Bass2+Top 2'.",
          .kind = 15,
          .maximum = 2.0f,
          .value = 1.0f},
         {.key = "strings",
          .label = "Strings To Use|Bass+Top 2|Bass+Top 3|Bass+Top 4|Bottom 3|Bottom 4|Bottom 5|Bass+Random "
                   "2|Bass+Random 3|Bass+Random 4",
          .help = "Specify the number of strings to use.",
          .kind = 16,
          .maximum = 8.0f,
          .value = 4.0f},
         {.key = "pinch",
          .label = "Add Pinch|None|Once|Sometimes|Always",
          .help =
              "Adding a pinch means plucking down another note\nat the same time you pluck down the bass "
              "note.\nWhen enabled, another note is allowed to play\nbesides the bass note (once or twice).",
          .kind = 15,
          .maximum = 4.0f},
         {.key = "sustain",
          .label = "Sustain Notes",
          .help = "When checked, each note will last until the next note on the same string.",
          .kind = 2,
          .maximum = 1.0f,
          .value = 1.0f}});
    descriptor.process = FingerpickingProcess;
}

void FingerpickingProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                          const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    // Only the first point of a parameter is read, so one setting holds for the whole phrase.
    const auto firstValue = [descriptor](int32 parameter) {
        int32 tick = 0;
        float value = 0.0f;
        int32 length = 0;
        descriptor->GetPoint(parameter, 0, &tick, &value, &length);
        return value;
    };
    const float speed = firstValue(0);
    const float strings = firstValue(1);
    const float pinch = firstValue(2);
    const bool sustain = firstValue(3) != 0.0f;
    // A missing or non-positive signature becomes 4, which also keeps the steps given to MarkEvery
    // positive.
    int32 beats = ContextGetInt(codes, values, kContextSignature);
    if (beats <= 0)
        beats = 4;

    // All draws below come from this state, so adding or moving one changes the choices after it.
    descriptor->ResetRandomState(1);
    RandomState* random = &descriptor->definitions[1].random;

    const int32 phraseLength = std::max(phrase.Length(), 0);
    const bool twicePerBeat = speed > 0.0f;
    const int32 slotLength = twicePerBeat ? 128 : 256;
    // Only whole beats get slots: a length of 1100 has 4 beats, so 8 half-beat slots, and the
    // remaining 76 ticks start no note.
    const size_t slotCount = size_t(phraseLength / 256) * (twicePerBeat ? 2 : 1);

    int32 basses = 1;
    if (speed == 1.0f)
        basses = RandomUnit(random) < 0.5f ? 1 : 2;
    else if (speed == 2.0f)
        basses = 2;
    const TrebleTable trebles = Trebles(strings, basses, random);

    std::vector<uint8> slots(slotCount, 0);
    PlaceBasses(slots, speed, basses, beats, random);
    const std::vector<uint8> sequence = TrebleSequence(trebles.count, slotCount, random);
    // The draw stands first in the condition so that it is made whatever the speed and meter, and
    // the later swap draw keeps its place.
    const bool cyclic = RandomUnit(random) < 0.34f && speed == 1.0f && beats == 4;
    if (trebles.count > 0) {
        size_t c = 0;
        for (size_t k = 0; k < slotCount; ++k) {
            if (!GetsTreble(slots[k], k, pinch))
                continue;
            // c counts only slots that take a treble, so bass-only slots do not use up the
            // sequence and its neighbours stay neighbours in sound. It never exceeds k, which
            // keeps it in range. A cyclic pattern repeats the first four entries.
            slots[k] |= sequence[cyclic ? c % 4 : c];
            ++c;
        }
    }
    const bool swapped = RandomUnit(random) < 0.34f && basses == 2;
    const int8 firstBass = swapped ? 1 : 0;
    const int8 secondBass = swapped ? 0 : 1;

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    for (size_t k = 0; k < slotCount; ++k) {
        const int64 start = int64(k) * slotLength;
        // A slot yields at most one bass, added before its treble.
        if ((slots[k] & kFirstBass) != 0)
            definition.AddNote(Pick(start, 256, firstBass));
        else if ((slots[k] & kSecondBass) != 0)
            definition.AddNote(Pick(start, 256, secondBass));
        const int32 treble = slots[k] & kTrebleMask;
        if (treble > 0 && treble <= trebles.count)
            definition.AddNote(Pick(start, slotLength, trebles.entries[treble - 1]));
    }
    // This needs the notes in start order, as the loop above appends them, and replaces the
    // lengths given there.
    if (sustain)
        SustainStrings(definition.notes, phraseLength);
}
