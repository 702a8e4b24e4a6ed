/*
 * Rewrites note lengths and leaves note starts alone. The first variation either sustains a note
 * towards the next same note, up to a cap, or gives all notes one length; AdjustPhrase does this
 * for a lone phrase and AdjustRange for a track, where both the search and the shortest division
 * span phrases. The second variation computes a new length for each note from a 0 to 1 value
 * through LengthV2. Lengths, caps and gaps are all in ticks, 256 to a quarter note.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>
#include <limits>

namespace {

constexpr const char* kExplanation = "You have great control over note lengths using this variation";
constexpr const char* kOptionHelp =
    "Specify the note lengths in phrase or tracks.\nNotes can last until the next "
    "event,\nor can have equal lengths.";
constexpr int32 kShortestDivision = 16;
constexpr int32 kShortestSetLength = 16;
// The longest sustain of options 1 to 4.
constexpr int32 kSustainCaps[] = {std::numeric_limits<int32>::max(), 1024, 768, 512, 256};
// The equal lengths of options 6 to 12.
constexpr int32 kEqualLengths[] = {512, 384, 256, 128, 64, 32, 16};

// These are the options with an entry in kSustainCaps, which Sustain indexes without a check, so
// callers must test the option here first.
bool IsSustainOption(int32 option) {
    return option >= 0 && option <= 4;
}

// Sustained to end; a note already at or past it keeps its length.
void Sustain(PhraseNote& note, int64 start, int64 end, int32 option) {
    // A cap can shorten as well as lengthen: under option 4 a note 400 long whose end lies 1000
    // ticks on becomes 256. The cap also keeps the result within int32.
    const int64 length = std::min<int64>(end - start, kSustainCaps[option]);
    if (length > 0)
        note.notelength = int32(length);
}

// The length rule of the option for the notes that need no search; false when the option is not one.
bool FixedLength(int32 option, int32 division, int32& length) {
    if (option == 5) {
        length = division;
        return true;
    }
    if (option >= 6 && option <= 12) {
        // Option 6 takes entry 0, 512 ticks, and option 12 takes entry 6, 16 ticks.
        length = kEqualLengths[option - 6];
        return true;
    }
    return false;
}

void AdjustPhrase(Phrase& phrase, int32 option) {
    PhraseDefinition& container = phrase.processed;
    PhraseNoteArray& notes = container.notes;
    int32 division = 0;
    // The gap between starts is worked out only for option 5, the one option that uses it; the
    // floor of 16 keeps nearly coincident starts from giving tiny lengths.
    if (option == 5)
        division = std::max(container.SmallestStartGap(container.length, false, nullptr), kShortestDivision);
    int32 length = 0;
    if (FixedLength(option, division, length)) {
        for (PhraseNote& note : notes)
            note.notelength = length;
        return;
    }
    // An option above 12 is neither fixed nor sustaining, so the notes stay as they are.
    if (!IsSustainOption(option))
        return;
    for (int32 i = 0; i < notes.count; ++i) {
        PhraseNote& note = notes[i];
        // Without a later same note the sustain runs to the end of the phrase.
        int64 end = container.length;
        for (int32 j = i + 1; j < notes.count; ++j) {
            // A same note that starts before this one ends is passed over. For a note at 0 of
            // length 64, a same note at 48 is skipped and one at 256 ends the sustain, giving 256
            // ticks under option 0.
            if (PhraseNote::IsSameNote(note, notes[j]) &&
                int64(note.startbeat) + note.notelength <= notes[j].startbeat) {
                end = notes[j].startbeat;
                break;
            }
        }
        Sustain(note, note.startbeat, end, option);
    }
}

// The song position where note i of the phrase at index x stops sustaining: the next same note of the
// track, by nominal start.
int64 TrackSustainEnd(const TrackRange& range, int32 x, const Phrase& phrase, int32 i) {
    const PhraseNote& note = phrase.processed.notes[i];
    return NextMatchingTrackOnset(range, x, phrase, i, [&](const PhraseNote& candidate) {
        return PhraseNote::IsSameNote(note, candidate);
    });
}

void AdjustRange(const TrackRange& range, int32 option) {
    int32 division = 0;
    if (option == 5) {
        // One division serves the whole track: phrases with smallest gaps of 96 and 64 both get
        // 64. The seed of 4096 is also the upper limit, and the floor of 16 is applied once, after
        // the minimum is known.
        division = 4096;
        for (int32 x = 0; x < range.phrases->CountItems(); ++x) {
            if (const Phrase* phrase = RangePhraseAt(range, x))
                division = std::min(
                    division, phrase->processed.SmallestStartGap(phrase->processed.length, false, nullptr));
        }
        division = std::max(division, kShortestDivision);
    }
    int32 length = 0;
    const bool fixed = FixedLength(option, division, length);
    if (!fixed && !IsSustainOption(option))
        return;
    ForEachRangePhrase(range, [&](Phrase& phrase, int32 x) {
        PhraseNoteArray& notes = phrase.processed.notes;
        for (int32 i = 0; i < notes.count; ++i) {
            // Each visited phrase is changed whole, with no test of its notes against the range's
            // ticks. For sustaining, both start and end are song positions, because the next same
            // note may lie in another phrase.
            if (fixed)
                notes[i].notelength = length;
            else
                Sustain(notes[i], int64(phrase.Start()) + notes[i].startbeat,
                        TrackSustainEnd(range, x, phrase, i), option);
        }
    });
}

int32 LengthV2(int32 option, float q, int32 length) {
    int64 result;
    switch (option) {
    case 0:
        // The two halves of the value have different slopes that meet at 512. The lower half runs
        // from 0 to 512 and the upper from 512 to 2048, so 0.25 gives 256 and 0.75 gives 1280.
        result = q < 0.5f ? TruncateToInt32(q * 1024.0f) : TruncateToInt32(512.0f + (q - 0.5f) * 3072.0f);
        break;
    case 1:
        // Here 0.5 keeps the length, 0 shrinks it to nothing before the clamp and 1 makes it eight
        // times as long. A length of 100 becomes 50 at 0.25 and 450 at 0.75.
        result = q < 0.5f ? TruncateToInt32(q * 2.0f * float(length))
                          : TruncateToInt32(((q - 0.5f) * 14.0f + 1.0f) * float(length));
        break;
    case 2:
        // The offset runs from -1024 to +1024 ticks, with 0.5 as no change; 0.75 adds 512.
        result = int64(length) + TruncateToInt32((q * 8.0f - 4.0f) * 256.0f);
        break;
    default:
        return length;
    }
    // Strong cuts end at 16 ticks, never at zero or below. An unknown option returned earlier, so
    // its length is not raised to this minimum.
    return int32(std::clamp<int64>(result, kShortestSetLength, std::numeric_limits<int32>::max()));
}

} // namespace

void SetupAdjustNoteLengths(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Adjust Note Lengths", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = kExplanation;
    AddParameters(descriptor,
                  {HeldChoiceRow("notelengths",
                                 "Note Lengths|Sustain Notes|Sustain Notes - Maximum 4 Quarter "
                                 "Notes|Sustain Notes - Maximum 3/4|Sustain Notes - Maximum 2/4|Sustain "
                                 "Notes - Maximum 1/4|Equal Lengths - Shortest Division|Equal Lengths - "
                                 "2/4|Equal Lengths - 3/8|Equal Lengths - 1/4|Equal Lengths - 1/8|Equal "
                                 "Lengths - 1/16|Equal Lengths - 1/32|Equal Lengths - 1/64",
                                 kOptionHelp, 15.0f, 0.0f)});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyAdjustNoteLengths;
}

void SetupAdjustNoteLengthsV2(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Adjust Note Lengths v2", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = kExplanation;
    AddParameters(descriptor,
                  {HeldChoiceRow("notelengths",
                                 "Note Lengths|Set Equal Lengths:|Change By Percentage:|Change By Offset:",
                                 kOptionHelp, 2.0f, 0.0f),
                   {.key = "parameter",
                    .label = "Length",
                    .help = "Length or percentage depending on the note length option.",
                    .flags = kOneValueRow,
                    .options = 0x3,
                    .minimum = 0.0f,
                    .maximum = 1.0f,
                    .value = 0.5f,
                    .minLabel = "-",
                    .maxLabel = "+"},
                   HeldSwitchRow("overlap", "Allow Notes To Overlap",
                                 "This option will turn off notes before a next one starts\nto avoid "
                                 "overlapping notes.",
                                 0.0f, 0x1000041)});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyAdjustNoteLengthsV2;
}

void ApplyAdjustNoteLengths(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                            const int64*) {
    if (descriptor == nullptr)
        return;
    if (target.range == nullptr) {
        if (target.phrase != nullptr)
            AdjustPhrase(*target.phrase, ParameterInt(*descriptor, 0, target.phrase->Start()));
        return;
    }
    // A range reads its option once, at tick 0, since one rule and one division hold for the whole
    // track. AdjustRange walks the phrase list directly, hence the null test.
    if (target.range->phrases != nullptr)
        AdjustRange(*target.range, ParameterInt(*descriptor, 0, 0));
}

void ApplyAdjustNoteLengthsV2(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                              const int64*) {
    if (descriptor == nullptr)
        return;
    const auto adjust = [&](Phrase& phrase, int32 option) {
        for (PhraseNote& note : phrase.processed.notes) {
            // The amount is read at each note's song position, so it can differ from note to note,
            // while the option is read once per phrase.
            const float q = descriptor->GetValueAt(1, SongTick(int64(phrase.Start()) + note.startbeat));
            note.notelength = LengthV2(option, q, note.notelength);
        }
    };
    ForEachTargetPhrase(
        target, [&](Phrase& phrase, int32 tick) { adjust(phrase, ParameterInt(*descriptor, 0, tick)); });
}
