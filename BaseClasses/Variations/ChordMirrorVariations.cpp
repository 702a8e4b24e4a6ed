/*
 * Rearranges the notes a phrase already has: swapping or shuffling chord positions, mirroring in
 * time or in pitch, and rotating along the phrase. Each setup function describes its rows and
 * names the apply function that later reads them by index, so row order and apply code belong
 * together. The chord variations rewrite only the position a note names within its chord and leave
 * its stored pitch alone. Rotation handles whatever phrases the target names, while the other four
 * return when a track range is given.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>
#include <utility>

namespace {

// Size of the permutation table; chord positions from 12 up are left as they are.
constexpr int32 kMaxPermutedPositions = 12;
// Chord position "last" of the swap pairs.
constexpr int32 kLastPosition = -1;

// The notes of the chord in force at the phrase's start; 3 without one.
int32 ChordSizeAt(const Phrase& phrase, const uint32* codes, const int64* values) {
    // One size serves the whole phrase: a chord that starts later with more or fewer notes doesn't
    // change it.
    const Chord* chord = ChordAtTick(ContextChordList(codes, values), phrase.Start());
    return chord != nullptr ? chord->UsedNoteCount() : 3;
}

// Positions count from 0 at the lowest chord note. kLastPosition appears only as the second
// member, so ApplySwapChordNotes has to test only b for it. Selection 0 and unexpected values both
// give the first and second notes.
std::pair<int32, int32> SwapPair(int32 selection) {
    switch (selection) {
    case 1:
        return {0, 2};
    case 2:
        return {0, kLastPosition};
    case 3:
        return {1, 2};
    case 4:
        return {1, kLastPosition};
    case 5:
        return {2, kLastPosition};
    default:
        return {0, 1};
    }
}

bool CountsFromTop(const PhraseNote& note) {
    return (note.noteflags & PhraseNote::kCountFromTop) != 0;
}

void MirrorStart(PhraseNote& note, int32 length) {
    // The old end becomes the new start: in a phrase of 1024 ticks, a note at 0 lasting 256 moves
    // to 768. The sum is made in 64 bits, so it can't overflow before SongTick gets it.
    note.startbeat = SongTick(int64(length) - note.startbeat - note.notelength);
}

void RotatePhrase(Phrase& phrase, float percent, bool truncate, int32 snap) {
    const int32 length = phrase.SourceLength();
    // A share of the source length, truncated toward zero: 25 percent of 4096 ticks is 1024.
    // Negative percentages give negative offsets.
    const int32 offset = TruncateToInt32(percent / 100.0f * float(length));
    PhraseDefinition& container = phrase.processed;
    container.RotateNotes(offset, length, snap);
    // The cuts come after the rotation, because they have to act on the new positions.
    if (truncate) {
        container.CutAtLength(length);
        container.CutBeforeStart();
    }
}

// Snap widths in ticks, in the order of the "snap" choices: a quarter is 256 ticks, the default
// 1/16 is 64, and None is 1. A choice added to the row needs its entry here at the same place.
constexpr int32 kRotateSnaps[] = {256, 128, 64, 32, 16, 1};

} // namespace

void SetupSwapChordNotes(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Swap Chord Notes", 0);
    descriptor.explanation = "Swaps two chord notes. Specify the\nselection kind. 'First' is the lowest "
                             "note\nof the chord, 'Last' is the highest one.";
    AddParameters(descriptor, {ChoiceRow("selection",
                                         "Selection|First-Second|First-Third|First-Last|Second-Third|Second-"
                                         "Last|Third-Last",
                                         "Select the two chord notes to be swapped.", 5.0f, 0.0f)});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplySwapChordNotes;
}

void SetupPermuteChordNotes(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Permute Chord Notes", 0);
    descriptor.explanation = "Randomly swaps chord notes.\nOnly chord relative notes are affected,\nscale "
                             "relative or absolute notes are untouched.";
    // The value of this row is never read, but the row has to exist: ApplyPermuteChordNotes draws
    // from its random state and does nothing when the descriptor has no parameter.
    AddParameters(descriptor, {ChoiceRow("unused", "Selection|All", "Unused parameter.", 1.0f, 0.0f, 0x41)});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyPermuteChordNotes;
}

void SetupMirrorHorizontally(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Mirror Horizontally", 0);
    descriptor.explanation = "Retrograde inversion.\nThe phrase is mirrored horizontally.";
    AddParameters(descriptor, {SwitchRow("preserve", "Preserve Start Times")});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyMirrorHorizontally;
}

void SetupMirrorVertically(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Mirror Vertically", 0);
    descriptor.explanation =
        "Melody inversion.\nThe phrase is mirrored vertically.\nThe inversion type depends "
        "on the notes contained in the phrase:\n- absolute notes: chromatic inversion\n- "
        "scale-relative notes: diatonic inversion\n- chord-relative notes: chord notes "
        "inversion";
    descriptor.process = ApplyMirrorVertically;
}

void SetupRotateNotes(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Rotate Notes", 0);
    descriptor.explanation = "Rotates notes to left or right. Notes will appear at the opposite side when "
                             "shifted out of the phrase.";
    AddParameters(descriptor, {{.key = "amount",
                                .label = "Offset",
                                .help = "The offset to be added to note positions.",
                                .format = "%.0f %%",
                                .flags = kOneValueRow,
                                .options = 0x3,
                                .minimum = -100.0f,
                                .maximum = 100.0f,
                                .value = 0.0f,
                                .minLabel = "-100%",
                                .midLabel = "0",
                                .maxLabel = "+100%"},
                               SwitchRow("truncate", "Truncate Phrase", 1.0f),
                               ChoiceRow("snap", "Snap|1/4|1/8|1/16|1/32|1/64|None", "Snap applied to notes.",
                                         5.0f, 2.0f)});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyRotateNotes;
}

void ApplySwapChordNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr || target.range != nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const auto [a, b] = SwapPair(ParameterInt(*descriptor, 0, phrase.Start()));
    const int32 size = ChordSizeAt(phrase, codes, values);
    // Both directions are handled in one chain of else branches, so a note just moved from a to b
    // isn't moved back in the same pass.
    for (PhraseNote& note : phrase.processed.notes) {
        if ((note.noteflags & PhraseNote::kChordNote) == 0 || note.IsDeleted())
            continue;
        if (note.noteindex == a && !CountsFromTop(note)) {
            // The last note is written as -1 counted from the top, which holds for any chord size.
            // With First-Last on a four-note chord, 0 becomes -1 from the top, while 3, or -1 from
            // the top, becomes 0.
            if (b == kLastPosition) {
                note.noteindex = -1;
                note.noteflags |= PhraseNote::kCountFromTop;
            } else {
                note.noteindex = int8(b);
            }
        } else if (b != kLastPosition) {
            if (note.noteindex == b && !CountsFromTop(note))
                note.noteindex = int8(a);
        } else if (note.noteindex == size - 1 || (note.noteindex == -1 && CountsFromTop(note))) {
            note.noteindex = int8(a);
            note.noteflags &= ~PhraseNote::kCountFromTop;
        }
    }
}

void ApplyPermuteChordNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values) {
    if (descriptor == nullptr || descriptor->parameterCount < 1 || target.phrase == nullptr ||
        target.range != nullptr)
        return;
    // The state is reset before the draws, so they don't continue from where an earlier call
    // stopped.
    descriptor->ResetRandomState(0);
    RandomState* random = &descriptor->definitions[0].random;
    // The upper bound keeps every swap inside perm; with size 0 the shuffle is skipped.
    const int32 size = std::clamp(ChordSizeAt(*target.phrase, codes, values), 0, kMaxPermutedPositions);
    int32 perm[kMaxPermutedPositions];
    for (int32 i = 0; i < kMaxPermutedPositions; ++i)
        perm[i] = i;
    // Positions from size up keep their own index. The min guards the case where the product
    // rounds up to size, which would name a position past the chord.
    for (int32 i = 0; i < size; ++i) {
        const int32 j = std::min(TruncateToInt32(RandomUnit(random) * float(size)), size - 1);
        if (j != i)
            std::swap(perm[i], perm[j]);
    }
    bool identity = true;
    for (int32 i = 0; i < kMaxPermutedPositions && identity; ++i)
        identity = perm[i] == i;
    // Some change always happens.
    if (identity)
        std::swap(perm[0], perm[1]);
    // One table serves all notes, so notes that shared a chord position still share one
    // afterwards. With perm[0] = 2 and perm[2] = 0, every first note becomes a third and every
    // third a first.
    for (PhraseNote& note : target.phrase->processed.notes) {
        if (note.IsDeleted() || (note.noteflags & PhraseNote::kChordNote) == 0 || CountsFromTop(note))
            continue;
        if (note.noteindex >= 0 && note.noteindex < kMaxPermutedPositions)
            note.noteindex = int8(perm[note.noteindex]);
    }
}

void ApplyMirrorHorizontally(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                             const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr || target.range != nullptr)
        return;
    Phrase& phrase = *target.phrase;
    PhraseDefinition& container = phrase.processed;
    const bool preserve = ParameterInt(*descriptor, 0, phrase.Start()) != 0;
    const int32 length = container.length;
    const int32 n = container.CountNotes();
    // Works inward in pairs from both ends. After the swap, first and second refer to the same
    // slots but hold each other's notes.
    for (int32 i = 0; i < n / 2; ++i) {
        PhraseNote& first = container.notes[i];
        PhraseNote& second = container.notes[n - 1 - i];
        std::swap(first, second);
        // Swapping the starts back leaves the rhythm of onsets in place and reverses only what
        // sounds there: notes A, B and C at 0, 256 and 512 become C, B and A at the same ticks.
        if (preserve) {
            std::swap(first.startbeat, second.startbeat);
        } else {
            MirrorStart(first, length);
            MirrorStart(second, length);
        }
    }
    // With an odd count the middle note has no partner: it only needs its own start mirrored, and
    // nothing at all when starts are preserved.
    if (n % 2 == 1 && !preserve)
        MirrorStart(container.notes[n / 2], length);
    // Reversing the array orders the notes by their former ends, not by their starts. In 1024
    // ticks, a note at 0 lasting 512 and one at 64 lasting 32 end up at 512 and 928, but the one
    // at 928 stands first.
    container.SortNotes();
}

void ApplyMirrorVertically(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                           const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr || target.range != nullptr)
        return;
    constexpr int32 kNoMinimum = 10000;
    // Collects the extent of one kind of value and reflects values about its middle. Indexes 60,
    // 64 and 67 add up to 127 at the ends, so they become 67, 63 and 60. A value that was taken
    // stays between low and high when mirrored, so it still fits its int8 field.
    struct Span {
        int32 low = kNoMinimum;
        int32 high = 0;
        void Take(int32 value) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
        int32 Mirror(int32 value) const { return low + high - value; }
    };
    Span absolute;
    Span chord;
    Span scale;
    Span octave;
    PhraseNoteArray& notes = target.phrase->processed.notes;
    // The spans have to be complete before any note changes, hence a separate pass. Each kind of
    // note has its own span because their indexes count different things; the octave span covers
    // all kinds together.
    for (const PhraseNote& note : notes) {
        if (note.IsDeleted())
            continue;
        if ((note.noteflags & PhraseNote::kAbsolute) != 0)
            absolute.Take(note.noteindex);
        if ((note.noteflags & PhraseNote::kChordNote) != 0 && !CountsFromTop(note))
            chord.Take(note.noteindex);
        if ((note.noteflags & (PhraseNote::kScaleNote | PhraseNote::kNonChordScaleNote)) != 0)
            scale.Take(note.noteindex);
        octave.Take(note.octaveoffset);
    }
    // A deviation upward becomes one of the same size downward, as the mirror image requires.
    const auto invertOffsets = [](PhraseNote& note) {
        note.noteoffsetsteps = int8(-note.noteoffsetsteps);
        note.noteoffsetsemi = int8(-note.noteoffsetsemi);
    };
    for (PhraseNote& note : notes) {
        if (note.IsDeleted())
            continue;
        // Absolute notes keep their octave offset; only chord and scale notes have theirs
        // mirrored.
        if ((note.noteflags & PhraseNote::kAbsolute) != 0) {
            note.noteindex = int8(absolute.Mirror(note.noteindex));
            invertOffsets(note);
        }
        if ((note.noteflags & PhraseNote::kChordNote) != 0) {
            note.noteindex = int8(CountsFromTop(note) ? -1 - note.noteindex : chord.Mirror(note.noteindex));
            note.octaveoffset = int8(octave.Mirror(note.octaveoffset));
            invertOffsets(note);
        }
        if ((note.noteflags & (PhraseNote::kScaleNote | PhraseNote::kNonChordScaleNote)) != 0) {
            note.noteindex = int8(scale.Mirror(note.noteindex));
            note.octaveoffset = int8(octave.Mirror(note.octaveoffset));
            invertOffsets(note);
        }
    }
}

void ApplyRotateNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                      const int64*) {
    if (descriptor == nullptr)
        return;
    const auto rotate = [&](Phrase& phrase, int32 tick) {
        const float percent = descriptor->GetValueAt(0, tick);
        const bool truncate = ParameterInt(*descriptor, 1, tick) != 0;
        const int32 choice = ParameterInt(*descriptor, 2, tick);
        // The clamp keeps an unexpected choice inside the table.
        const int32 snap = kRotateSnaps[std::clamp(choice, 0, int32(std::size(kRotateSnaps)) - 1)];
        RotatePhrase(phrase, percent, truncate, snap);
    };
    ForEachTargetPhrase(target, rotate);
}
