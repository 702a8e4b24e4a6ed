// Chords borrowed from the parallel modes of a scale (the church modes and minor scales on its tonic).

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordSuggestion.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One row of the table below. The degree counts from 0 (I) to 6 (VII) and ignores accidentals, so
// "bII" has degree 1 and "#IVm7b5" has degree 3. The chord is text in degree form that
// Chord::ChordFromText must be able to parse; weight, label and description are only passed on to
// the suggestion.
struct BorrowedChord {
    int32 degree;
    const char* chord;
    float weight;
    const char* label;
    const char* description;
};

// Per degree, in the order offered. Locrian's tonic triad is diminished, so the minor tonic does not name
// it, and a major triad on #IV lies in no mode of the tonic, so it is not offered.
const BorrowedChord kBorrowedChords[] = {
    // I
    {0, "I", 1.0f, "(Ionian +2)", "from Ionian (Natural Major), Lydian, Mixolydian"},
    {0, "Im", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Dorian, Phrygian"},
    {0, "Imaj7", 1.0f, "(Ionian +1)", "from Ionian (Natural Major) and Lydian"},
    {0, "I7", 0.5f, "(Mixolydian)", "from Mixolydian"},
    {0, "Im7", 0.5f, "(Aeolian +2)", "from Aeolian (Natural Minor), Dorian, Phrygian"},
    {0, "Im6", 0.5f, "(Dorian +1)", "from Dorian, Melodic Minor"},
    {0, "Im7b5", 0.1f, "(Locrian)", "from Locrian"},
    {0, "Iminmaj7", 0.1f, "(Harm+Mel Minor)", "from Harmonic Minor, Melodic Minor"},
    // II
    {1, "II", 1.0f, "(Lydian)", "from Lydian"},
    {1, "IIm", 1.0f, "(Ionian +3)", "from Ionian (Natural Major), Dorian, Mixolydian, Melodic Minor"},
    {1, "bII", 1.0f, "(Locrian +1)", "from Locrian, Phrygian"},
    {1, "II7", 1.0f, "(Lydian)", "from Lydian"},
    {1, "IIm7", 1.0f, "(Ionian +3)", "from Ionian (Natural Major), Dorian, Mixolydian, Melodic Minor"},
    {1, "IIm7b5", 1.0f, "(Aeolian)", "from Aeolian (Natural Minor)"},
    {1, "bIImaj7", 1.0f, "(Phrygian +1)", "from Phrygian, Locrian"},
    // III
    {2, "III", 1.0f, "(Phrygian)", "from Phrygian"},
    {2, "IIIm", 1.0f, "(Ionian +1)", "from Ionian (Natural Major), Lydian"},
    {2, "bIII", 1.0f, "(Dorian +2)", "from Dorian, Aeolian (Natural Minor), Phrygian"},
    {2, "IIIm7", 1.0f, "(Ionian +2)", "from Ionian (Natural Major), Lydian, Melodic Minor"},
    {2, "bIIImaj7", 1.0f, "(Dorian +1)", "from Dorian, Aeolian (Natural Minor)"},
    {2, "IIIm7b5", 0.5f, "(Mixolydian)", "from Mixolydian"},
    {2, "bIII7", 0.1f, "(Phrygian)", "from Phrygian"},
    {2, "bIIIm", 0.1f, "(Locrian)", "from Locrian"},
    {2, "bIIIm7", 0.1f, "(Locrian)", "from Locrian"},
    // IV
    {3, "IV", 1.0f, "(Ionian +2)", "from Ionian, Dorian, Mixolydian"},
    {3, "IVm", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Phrygian, Locrian"},
    {3, "IV7", 1.0f, "(Dorian)", "from Dorian"},
    {3, "IVmaj7", 1.0f, "(Ionian +1)", "from Ionian, Mixolydian"},
    {3, "IVm7", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Phrygian, Locrian"},
    {3, "IVm6", 1.0f, "(Aeolian)", "from Aeolian (Natural Minor)"},
    {3, "#IVm7b5", 1.0f, "(Lydian)", "from Lydian"},
    // V
    {4, "V", 1.0f, "(Ionian +1)", "from Ionian, Lydian"},
    {4, "Vm", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Dorian, Mixolydian"},
    {4, "bV", 1.0f, "(Locrian)", "from Locrian"},
    {4, "V7", 1.0f, "(Ionian)", "from Ionian"},
    {4, "Vm7", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Dorian, Mixolydian"},
    {4, "bVmaj7", 1.0f, "(Locrian)", "from Locrian"},
    {4, "Vmaj7", 0.1f, "(Lydian)", "from Lydian"},
    {4, "Vm7b5", 0.1f, "(Phrygian)", "from Phrygian"},
    // VI
    {5, "VIm", 1.0f, "(Ionian +2)", "from Ionian, Lydian, Mixolydian"},
    {5, "bVI", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Phrygian, Locrian"},
    {5, "VIm7", 1.0f, "(Ionian +2)", "from Ionian, Lydian, Mixolydian"},
    {5, "bVImaj7", 1.0f, "(Aeolian +1)", "from Aeolian (Natural Minor), Phrygian"},
    {5, "VIm7b5", 0.5f, "(Dorian)", "from Dorian"},
    {5, "bVI7", 0.1f, "(Locrian)", "from Locrian"},
    // VII
    {6, "VIIm7b5", 1.0f, "(Ionian)", "from Ionian"},
    {6, "bVIImaj7", 1.0f, "(Mixolydian +1)", "from Mixolydian, Dorian"},
    {6, "VIIm", 0.1f, "(Lydian)", "from Lydian"},
    {6, "VIIm7", 0.1f, "(Lydian)", "from Lydian"},
    {6, "bVII7", 0.1f, "(Aeolian)", "from Aeolian (Natural Minor)"},
    {6, "bVIIm7", 0.1f, "(Phrygian +1)", "from Phrygian, Locrian"},
};

// x in [0, 1) from the next random value; the index is n - 1 above the cut, else trunc(x * n).
int32 RandomIndex(int32 n, float cut) {
    // The low 15 bits give 0 to 32767, so x reaches at most 32767/32768, about 0.99997, and both
    // cuts used in this file can still be exceeded.
    const float x = float(RandomNext() & 0x7FFF) / 32768.0f;
    if (x > cut)
        return n - 1;
    // With n = 5 and x = 0.5 this gives int(2.5) = 2. For n = 0 the result is -1, so callers must
    // have at least one item before they index with it.
    return std::min(n - 1, int32(x * float(n)));
}

// Draws until an index with the flag equal to wanted is found; the draws are bounded, after which the
// first such index is taken, so a stuck random sequence cannot hang the choice.
int32 DrawFlag(const std::vector<uint8>& flags, uint8 wanted) {
    // The flags must not be empty, since RandomIndex would then return -1 and index outside the
    // vector. BorrowChords keeps to this: it draws only in loops that cannot run when no chord
    // qualifies.
    const int32 n = int32(flags.size());
    static constexpr int32 kMaxDraws = 10000;
    for (int32 attempt = 0; attempt < kMaxDraws; ++attempt) {
        const int32 index = RandomIndex(n, 0.999f);
        if (flags[size_t(index)] == wanted)
            return index;
    }
    for (int32 i = 0; i < n; ++i) {
        if (flags[size_t(i)] == wanted)
            return i;
    }
    // Reached only when no flag has the wanted value; the caller then leaves its flags as they
    // are.
    return -1;
}

} // namespace

// Reduces the chord to a plain scale degree, then appends each table entry of that degree whose
// notes do not all lie in the scale, in table order. Nothing is appended when the chord has no
// such degree form, and items already in the list stay.
void SuggestBorrowedChords(const Chord& chord, const Scale* scale, ChordSuggestionList& out) {
    Chord prepared;
    if (!DegreeFormOnPlainDegree(chord, scale, prepared))
        return;
    for (const BorrowedChord& entry : kBorrowedChords) {
        if (entry.degree != prepared.base)
            continue;
        const Chord candidate = Chord::ChordFromText(entry.chord);
        // An entry that parses to no notes is skipped, and so is one the scale already contains,
        // because it would not be a borrowed chord.
        if (candidate.notecount > 0 && !scale->ContainsChordNotes(candidate))
            out.AddItem(new ChordSuggestion(entry.chord, entry.weight, entry.label, entry.description));
    }
}

// Works in two passes over the progression: the first counts the qualifying chords, the second
// replaces those that a random choice has flagged. Returns how many chords were really replaced,
// which can be fewer than requested.
int32 ChordProgression::BorrowChords(int32 requested, int32 degreeMask, const Scale* scale) {
    if (requested < 1)
        return 0;
    // Bit n of the mask admits chords whose base is n, so 0b10010 admits bases 1 and 4. The & 31
    // keeps the shift count within the width of the int.
    auto qualifies = [degreeMask](const Chord* chord) {
        return ((degreeMask >> (chord->base & 31)) & 1) != 0;
    };
    int32 q = 0;
    for (int32 i = 0; i < CountChords(); ++i)
        q += qualifies(ChordAt(i)) ? 1 : 0;
    const int32 k = std::min(q, requested);
    std::vector<uint8> flags(size_t(q), 0);
    if (k == q) {
        std::fill(flags.begin(), flags.end(), uint8(1));
    } else if (k >= q / 2) {
        // Draws whichever group is smaller, so that few draws miss. With q = 8 and k = 6, all
        // flags start set and two are cleared; with k = 3, the branch below sets three instead.
        std::fill(flags.begin(), flags.end(), uint8(1));
        for (int32 i = 0; i < q - k; ++i) {
            const int32 index = DrawFlag(flags, 1);
            if (index >= 0)
                flags[size_t(index)] = 0;
        }
    } else {
        for (int32 i = 0; i < k; ++i) {
            const int32 index = DrawFlag(flags, 0);
            if (index >= 0)
                flags[size_t(index)] = 1;
        }
    }
    // Only the presence of the variable counts, not its value.
    if (std::getenv("VELLATONE_TRACE_BORROWED") != nullptr) {
        std::fprintf(stderr, "borrowed_indexes (borrowed_chord_count=%d, possible_degrees=%d) (%d items):\n",
                     k, q, q);
        for (int32 i = 0; i < q; ++i)
            std::fprintf(stderr, " [%d]: %d\n", i, flags[size_t(i)]);
    }
    int32 replaced = 0;
    // Flags are indexed by position among the qualifying chords, not by chord index: if chords 0,
    // 2 and 3 qualify, chord 3 reads flags[2]. This pass must therefore use the same test and
    // order as the counting pass. A replacement may change a chord's base, but only after that
    // chord has been tested.
    int32 qualifying = 0;
    for (int32 i = 0; i < CountChords() && q > 0; ++i) {
        Chord* chord = ChordAt(i);
        if (!qualifies(chord))
            continue;
        if (flags[size_t(qualifying++)] == 0)
            continue;
        ChordSuggestionList suggestions;
        suggestions.ownsItems = true;
        SuggestBorrowedChords(*chord, scale, suggestions);
        const int32 n = suggestions.CountItems();
        // A flagged chord without suggestions stays as it is and is not counted; no other chord is
        // drawn in its place.
        if (n == 0)
            continue;
        // The length is kept across Parse, so the new chord fills the same time as the old one.
        const int32 length = chord->length;
        // Every suggestion has about the same chance here; the weights are not consulted.
        chord->Parse(suggestions.ItemAt(RandomIndex(n, 0.9999f))->chord.Text());
        chord->length = length;
        ++replaced;
    }
    return replaced;
}
