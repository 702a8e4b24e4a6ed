/*
 * Suggests replacements for a chord, or chords that lead into it, and appends them to the caller's
 * list as text. Both operations first bring the chord into scale-degree form and give up unless
 * its root is a plain degree, which then selects the table row or the rules that apply. New roots
 * are worked out as pitch classes 0 to 11, so chords go from degrees to pitches for the arithmetic
 * and back to degrees for their names. Family candidates must fit the scale; inversions, tritone
 * substitutes and approach chords are not tested against it.
 */
#include "BaseClasses/ChordProgression/ChordSuggestion.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"

#include <string>

ChordSuggestion::ChordSuggestion(const char* chordText, float suggestionWeight, const char* labelText,
                                 const char* descriptionText)
    : chord(chordText), weight(suggestionWeight), label(labelText), description(descriptionText) {}

namespace {

// Indexed by pitch class with C as 0, and spelled with sharps only.
constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int32 kDegreeCount = 7;

// The candidates for one degree. Unused places at the end of an array are null, which ends the
// search, so a row must have no gaps.
struct FamilyRow {
    const char* description;
    const char* extended[8];
    const char* triads[6];
};

const FamilyRow kFamilyRows[kDegreeCount] = {
    {"from same tonic family (Tonic)",
     {"IIIm7", "VIm7", "IIImaj7", "III7", "IIIm7b5", "VImaj7", "VIm7b5", "VI7"},
     {"III", "IIIm", "IIIdim", "VI", "VIm", "VIdim"}},
    {"from same tonic family (Sub-dominant)", {"IVmaj7", "IVm7", "IV7", "IVm7b5"}, {"IV", "IVm", "IVdim"}},
    {"from same tonic family (Tonic)",
     {"Imaj7", "VIm7", "I7", "Imin7", "Im7b5", "VImaj7", "VIm7b5", "VI7"},
     {"I", "Im", "Idim", "VI", "VIm", "VIdim"}},
    {"from same tonic family (Sub-dominant)", {"IIm7", "II7", "IImaj7", "IIm7b5"}, {"II", "IIm", "IIdim"}},
    {"from same tonic family (Dominant)", {"VIIm7b5", "VIIm7", "VIImaj7", "VII7"}, {"VII", "VIIm", "VIIdim"}},
    {"from same tonic family (Tonic)",
     {"Imaj7", "IIIm7", "I7", "Imin7", "Im7b5", "IIImaj7", "III7", "IIIm7b5"},
     {"I", "Im", "Idim", "III", "IIIm", "IIIdim"}},
    {"from same tonic family (Dominant)", {"V7", "Vm7", "Vmaj7", "Vm7b5"}, {"V", "Vm", "Vdim"}},
};

// A chord type that can be renamed from another root. raise is the distance in semitones to the
// new root and newType the type there, null to keep the type. repeats applies the raise several
// times over.
struct InversionCase {
    const char* shortName;
    int32 raise;
    const char* newType;
    int32 repeats;
    const char* label;
    const char* description;
};

// C6 (C E G A) raised by 9 is Am7 (A C E G), the same notes, and the "m7" row leads back by 3. A
// dim7 repeats every 3 semitones, so Cdim7 yields roots D#, F# and A. The "7" row moves G7 to C#7.
const InversionCase kInversionCases[] = {
    {"6", 9, "m7", 1, "(Inversion)", "inversion of current chord"},
    {"m7", 3, "6", 1, "(Inversion)", "inversion of current chord"},
    {"m6", 9, "m7b5", 1, "(Inversion)", "inversion of current chord"},
    {"m7b5", 3, "m6", 1, "(Inversion)", "inversion of current chord"},
    {"dim7", 3, nullptr, 3, "(Inversion)", "inversion of current chord"},
    {"7", 6, nullptr, 1, "(Tritone)", "Tritone (flat-five) substitution used in pop and jazz"},
};

// The chord's name in scale degrees of the scale.
std::string DegreeName(Chord& chord, const Scale* scale) {
    // Converts the caller's chord in place, so pass a copy if its pitches are needed afterwards.
    chord.ToScaleDegrees(scale, false);
    return chord.FormatName(kNotationUniversal, scale, false, false, nullptr, false, false, nullptr);
}

// The chord of the note name and type, or false when the library does not know the type.
bool ChordOnPitchClass(int32 pitchClass, const char* type, Chord& out) {
    // The double modulo also brings negative values into 0 to 11: -1 becomes 11. Pitch class 9
    // with type "m7" gives the text "Am7". out is overwritten even when false is returned.
    const std::string text = std::string(kNoteNames[((pitchClass % 12) + 12) % 12]) + type;
    out = Chord::ChordFromText(text.c_str());
    return out.notecount > 0;
}

int16 PitchClassOf(const Chord& degreeChord, const Scale* scale) {
    // Works on a copy, so that the caller's chord stays in degree form.
    Chord copy = Chord::ChordCopy(&degreeChord);
    copy.FromScaleDegrees(scale, false);
    return int16(((copy.base % 12) + 12) % 12);
}

} // namespace

bool DegreeFormOnPlainDegree(const Chord& chord, const Scale* scale, Chord& out) {
    if (scale == nullptr || !scale->HasNotes() || chord.notecount <= 0)
        return false;
    out = Chord::ChordCopy(&chord);
    // A degree of 0 marks a chord not yet in degree form; one that is already converted is left as
    // it is.
    if (out.degree == 0)
        out.ToScaleDegrees(scale, false);
    // The range test is what lets callers index kFamilyRows with out.base. When it fails, out has
    // already been written and should not be used.
    return out.degree != 0 && out.basealter == 0 && out.base >= 0 && out.base < kDegreeCount;
}

void SuggestFamilySubstitutions(const Chord& chord, const Scale* scale, ChordSuggestionList& out) {
    Chord prepared;
    if (!DegreeFormOnPlainDegree(chord, scale, prepared))
        return;
    const FamilyRow& row = kFamilyRows[prepared.base];
    const bool extended = prepared.HasExtension(6, nullptr) || prepared.HasExtension(7, nullptr);
    const char* const* candidates = extended ? row.extended : row.triads;
    const int32 count = extended ? 8 : 6;
    for (int32 i = 0; i < count && candidates[i] != nullptr; ++i) {
        const Chord candidate = Chord::ChordFromText(candidates[i]);
        // A spelling the chord library does not know names no notes, and an empty chord is in every scale.
        if (candidate.notecount > 0 && scale->ContainsChordNotes(candidate))
            out.AddItem(new ChordSuggestion(candidates[i], 1.0f, "(Family)", row.description));
    }

    const int16 root = PitchClassOf(prepared, scale);
    for (const InversionCase& inversion : kInversionCases) {
        if (!prepared.HasShortName(inversion.shortName))
            continue;
        Chord moved = Chord::ChordCopy(&prepared);
        moved.FromScaleDegrees(scale, false);
        for (int32 k = 1; k <= inversion.repeats; ++k) {
            // For VIm7 in C major the root is 9, so the "m7" row gives (9 + 3) % 12 = 0 with type
            // "6": C6, named from degree I.
            const int32 pitchClass = (root + inversion.raise * k) % 12;
            Chord suggestion = Chord::ChordCopy(&moved);
            if (inversion.newType != nullptr) {
                if (!ChordOnPitchClass(pitchClass, inversion.newType, suggestion))
                    continue;
            } else {
                // Only the root changes; the type stays that of moved, which is in pitch form, as
                // a pitch class needs.
                suggestion.base = int16(pitchClass);
            }
            const std::string text = DegreeName(suggestion, scale);
            out.AddItem(new ChordSuggestion(text.c_str(), 1.0f, inversion.label, inversion.description));
        }
    }
}

void SuggestApproachChords(const Chord* /*before*/, const Chord& following, const Scale* scale,
                           ChordSuggestionList& out) {
    Chord degreeForm;
    if (!DegreeFormOnPlainDegree(following, scale, degreeForm))
        return;
    const int32 degreeIndex = degreeForm.base;
    const int16 root = PitchClassOf(degreeForm, scale);
    // II..VI have a secondary dominant: the following chord's own type a fifth above it; VII's would
    // stand on a note outside the scale.
    if (degreeIndex >= 1 && degreeIndex <= 5) {
        Chord dominant = Chord::ChordCopy(&degreeForm);
        dominant.FromScaleDegrees(scale, false);
        // A fifth is 7 semitones. For degree II in C major the root is 2, and (2 + 7) % 12 = 9
        // puts the new chord on A.
        dominant.base = int16((root + 7) % 12);
        const std::string text = DegreeName(dominant, scale);
        out.AddItem(new ChordSuggestion(text.c_str(), 1.0f, "(Sec. Dominant)", "Secondary Dominant"));
    }
    // These are II, III, VI and VII. In C major the passing chords stand on C#, D#, G# and A#,
    // each between two scale notes.
    if (degreeIndex == 1 || degreeIndex == 2 || degreeIndex == 5 || degreeIndex == 6) {
        static const struct {
            const char* type;
            const char* description;
        } kPassing[] = {{"dim", "Chromatic Passing Chord (Diminished)"},
                        {"dim7", "Chromatic Passing Chord (Diminished 7th)"}};
        for (const auto& passing : kPassing) {
            Chord chord;
            // Adding 11 is one semitone down without going negative; ChordOnPitchClass reduces the
            // sum. A following chord on D gives 2 + 11 = 13, hence C#.
            if (!ChordOnPitchClass(root + 11, passing.type, chord))
                continue;
            const std::string text = DegreeName(chord, scale);
            out.AddItem(new ChordSuggestion(text.c_str(), 1.0f, "(Chromatic)", passing.description));
        }
    }
}
