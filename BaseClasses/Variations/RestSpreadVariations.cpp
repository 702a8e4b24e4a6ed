/*
 * Cuts rests into phrases and replaces chord notes by copies in other octaves. For rests, the
 * settings are read in eighths of a beat, turned into ticks and cut once per phrase, or once per
 * bar when the target is a range. For spreading, the chosen pattern text is parsed into one list
 * of octave offsets per chord note, and each chord note with a list is exchanged for its copies.
 * Both work on phrase.processed.
 */
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <cmath>
#include <vector>

namespace {

// Eighths of a beat to ticks, rounded down after adding 0.1 so that 3.95 still counts as 4.
int32 EighthsToTicks(float value) {
    // A beat has 256 ticks, so an eighth of one has 32: a value of 8 becomes 2048 >> 3 = 256, one
    // beat.
    return TruncateToInt32(std::floor(value + 0.1f) * 256.0f) >> 3;
}

// The rest parameters at one song tick, with times in ticks.
struct RestSettings {
    // Counted from the phrase start for a single phrase, from the start of each bar for a range.
    int32 start;
    int32 length;
    bool restart;
};

// The indexes follow the row order of SetupRests.
RestSettings ReadRest(const GeneratorDescriptor& descriptor, int32 tick) {
    return {EighthsToTicks(descriptor.GetValueAt(0, tick)), EighthsToTicks(descriptor.GetValueAt(1, tick)),
            ParameterInt(descriptor, 2, tick) > 0};
}

// The start is passed apart from the settings because a range cuts the same rest at many places;
// rest.start is not used here.
void CutRest(PhraseDefinition& container, int32 start, const RestSettings& rest) {
    // A rest of no length leaves the phrase entirely alone, its silent notes included.
    if (rest.length == 0)
        return;
    container.ClearSection(start, rest.length, rest.restart, false);
    // The rest leaves only notes that sound.
    container.RemoveSilentNotes();
}

// One section per chord note, separated by semicolons, each listing octave offsets. "[0,-1;1;0]"
// keeps the first note and doubles it an octave lower, raises the second an octave and keeps the
// third. The order must match the choices in SetupSpreadOutChordNotes.
constexpr const char* kSpreadPatterns[] = {
    "[0,-1;1;0]",    "[0,-2;-1;0]",        "[-2;0;0,-1]",      "[-1,1;0;-1]",
    "[-1,-2;0;0,1]", "[1,0,-1,-2;0,-1;0]", "[1;0,-1,-2,-3;0]", "[0;0;-1,-2,-3]",
};

// The octave offsets of each chord note, from the packed section.
std::vector<std::vector<int8>> SpreadLists(int32 choice) {
    // Choices count from 1 because 0 means no spreading; a choice out of range falls back to the
    // first pattern.
    const char* pattern = kSpreadPatterns[(choice >= 1 && choice <= 8 ? choice : 1) - 1];
    // Zeroed because a zero header ends the walk below.
    uint8 packed[64] = {};
    ParseVoicingSection(pattern, packed);
    std::vector<std::vector<int8>> lists;
    int32 at = 0;
    while (at < 64 && packed[at] != 0) {
        const uint8 header = packed[at++];
        std::vector<int8> offsets;
        // A header of 0xFF stands for an empty section; otherwise the low five bits give the
        // number of offset bytes that follow.
        if (header != 0xFF) {
            const int32 count = header & 0x1F;
            for (int32 k = 0; k < count && at < 64; ++k)
                offsets.push_back(int8(packed[at++]));
        }
        // Empty lists are stored too, so that the position in lists stays the chord note's index.
        // A note with an empty list is removed without copies.
        lists.push_back(offsets);
    }
    return lists;
}

void SpreadPhrase(Phrase& phrase, const std::vector<std::vector<int8>>& lists, bool overRange) {
    PhraseDefinition& container = phrase.processed;
    // Taken before copies are added, so that the copies are not spread again.
    const int32 count = container.CountNotes();
    for (int32 i = 0; i < count; ++i) {
        // Held by value, since AddNote changes the array it comes from.
        const PhraseNote note = container.notes[i];
        if (note.IsDeleted() || (note.noteflags & PhraseNote::kChordNote) == 0)
            continue;
        // Notes beyond the pattern stay as they are: with three sections, a chord note of index 3
        // is not spread.
        if (note.noteindex < 0 || size_t(note.noteindex) >= lists.size())
            continue;
        for (const int8 offset : lists[size_t(note.noteindex)]) {
            PhraseNote copy = note;
            // Over a range the pitch is already worked out, so octave and pitch move together, 12
            // semitones per octave. For a phrase the pattern's offset replaces the note's own.
            if (overRange) {
                copy.octaveoffset = int8(copy.octaveoffset + offset);
                copy.pitch = ShiftedPitch(copy.pitch, 12 * offset);
            } else {
                // The next rendering works out the pitch.
                copy.octaveoffset = offset;
            }
            container.AddNote(copy);
        }
        // Only marked here, so the indexes of the notes still to visit stay valid until the loop
        // is done.
        container.MarkNoteRemoved(i);
    }
    container.RemoveMarkedNotes();
    // The copies were added after the existing notes and have to be brought back into order.
    container.SortNotes();
}

} // namespace

void SetupRests(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Rests", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = "You can add rests to a phrase or track using this variation";
    // Start and length count eighths of a beat: 128 is 16 beats, and the default length of 8 is
    // one beat.
    AddParameters(descriptor,
                  {{.key = "start",
                    .label = "Start",
                    .help = "Start of the rest.\nFor phrases it is an offset from the phrase "
                            "position.\nWhen applied to a track, this is an offset from each bar.",
                    .format = "+%8s",
                    .flags = kOneValueRow,
                    .options = 0x1F,
                    .minimum = 0.0f,
                    .maximum = 128.0f,
                    .value = 0.0f,
                    .minLabel = "+0",
                    .maxLabel = "+16"},
                   {.key = "length",
                    .label = "Length",
                    .help = "Length of the rest in beats.",
                    .format = "%8s",
                    .flags = kOneValueRow,
                    .options = 0x1F,
                    .minimum = 0.0f,
                    .maximum = 128.0f,
                    .value = 8.0f,
                    .minLabel = "0",
                    .maxLabel = "16"},
                   HeldSwitchRow("restart", "Allow Notes To Restart After Rest",
                                 "When a note to be removed ends after the rest,\nit can be removed or "
                                 "restarted.")});
    descriptor.definitions[2].rowHeight = 100;
    descriptor.process = ApplyRests;
}

void ApplyRests(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                const int64* values) {
    if (descriptor == nullptr)
        return;
    if (target.range == nullptr) {
        if (target.phrase == nullptr)
            return;
        Phrase& phrase = *target.phrase;
        const RestSettings rest = ReadRest(*descriptor, phrase.Start());
        CutRest(phrase.processed, rest.start, rest);
        return;
    }
    // Beats per bar. The fallback also keeps the division by beats below from dividing by zero.
    int32 beats = ContextGetInt(codes, values, kContextSignature);
    if (beats <= 0)
        beats = 4;
    const int64 origin = ContextGetInt(codes, values, kContextBarOrigin);
    const int64 bar = int64(beats) * 256;
    ForEachRangePhrase(*target.range, [&](Phrase& phrase, int32) {
        const RestSettings rest = ReadRest(*descriptor, phrase.Start());
        // Such a rest would begin in the next bar, so this phrase gets none; the other phrases are
        // still handled.
        if (rest.start >= bar)
            return;
        // Rounds the phrase start down to its bar. With 4 beats and an origin of 0, tick 2560 is
        // beat 10, in bar 2, which starts at 2048.
        const int64 firstBar = (((int64(phrase.Start()) - origin) >> 8) / beats) * bar;
        const int64 span = phrase.SourceLength();
        if (span <= 0)
            return;
        for (int64 b = firstBar; b < span + firstBar; b += bar) {
            // Back to a position within the phrase. For that phrase a rest starting at 512 gives
            // 512 - 2560 + 2048 = 0, and one starting at 0 gives -512, ahead of the phrase's first
            // tick.
            const int64 at = int64(rest.start) - phrase.Start() + b;
            CutRest(phrase.processed, int32(std::clamp<int64>(at, INT32_MIN, INT32_MAX)), rest);
        }
    });
}

void SetupSpreadOutChordNotes(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Spread Out Chord Notes", 0x2041);
    descriptor.explanation = "Duplicate certain chord notes according to the selected scheme.";
    // The choice texts repeat kSpreadPatterns and must be changed along with it.
    AddParameters(descriptor, {HeldChoiceRow("extension",
                                             "Extension|None|Extension 1 [0,-1;1;0]|Extension 2 "
                                             "[0,-2;-1;0]|Extension 3 [-2;0;0,-1]|Extension 4 "
                                             "[-1,1;0;-1]|Extension 5 [-1,-2;0;0,1]|Extension 6 "
                                             "[1,0,-1,-2;0,-1;0]|Extension 7 [1;0,-1,-2,-3;0]|Extension 8 "
                                             "[0;0;-1,-2,-3]",
                                             "Specify the way chord notes are spread out.", 8.0f, 1.0f)});
    descriptor.definitions[0].rowHeight = 100;
    descriptor.process = ApplySpreadOutChordNotes;
}

void ApplySpreadOutChordNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                              const int64*) {
    if (descriptor == nullptr)
        return;
    const int32 choice = ParameterInt(*descriptor, 0, 0);
    if (choice == 0)
        return;
    // Parsed once and shared by all phrases of the target.
    const std::vector<std::vector<int8>> lists = SpreadLists(choice);
    const bool trackMode = target.range != nullptr;
    ForEachTargetPhrase(target, [&](Phrase& phrase, int32) { SpreadPhrase(phrase, lists, trackMode); });
}
