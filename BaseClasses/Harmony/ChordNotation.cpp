/*
 * Looks up the fixed texts that chord names are built from. The results are string literals, so
 * callers neither free nor change them. Numerals and function names wrap a degree index into
 * twelve entries, while labels and accidentals answer an unlisted value with null or an empty
 * text.
 */
#include "BaseClasses/Harmony/ChordNotation.h"

namespace {

constexpr const char* kUpperRomanNumerals[12] = {"I",   "II",   "III", "IV", "V",  "VI",
                                                 "VII", "VIII", "IX",  "X",  "XI", "XII"};
constexpr const char* kLowerRomanNumerals[12] = {"i",   "ii",   "iii", "iv", "v",  "vi",
                                                 "vii", "viii", "ix",  "x",  "xi", "xii"};
constexpr const char* kMajorFunctionNames[12] = {"T",   "Sp",    "Dp",  "S",  "D",   "Tp",
                                                 "D/7", "!VIII", "!IX", "!X", "!XI", "!XII"};
// In minor the mediant, submediant and subtonic are the relative parallels of tonic, subdominant and
// dominant.
constexpr const char* kMinorFunctionNames[12] = {"T",  "sP",    "tP",  "S",  "D",   "sP",
                                                 "dP", "!VIII", "!IX", "!X", "!XI", "!XII"};
constexpr const char* kNotationLabels[4] = {
    "Note Names (C, Dm, Em...) ", "Universal Notation (I, IIm, IIIm...)",
    "Traditional Notation (I, ii, iii...)", "Harmonic Function Notation (S, D, T...)"};

// The C++ remainder keeps the sign of its left operand, so negative degrees are shifted up: -1
// becomes 11, and 12 becomes 0.
int32 TableIndex(int32 degreeIndex) {
    const int32 r = degreeIndex % 12;
    return r < 0 ? r + 12 : r;
}

} // namespace

// The value is compared unmasked: kNotationAsStored, or a notation with kNotationWithOctave set,
// gives null.
const char* ChordNotationLabel(ChordNotation notation) {
    return notation >= 0 && notation < 4 ? kNotationLabels[notation] : nullptr;
}

const char* RomanNumeral(int32 degreeIndex, bool upperCase) {
    return (upperCase ? kUpperRomanNumerals : kLowerRomanNumerals)[TableIndex(degreeIndex)];
}

const char* FunctionName(int32 degreeIndex, bool minorKey) {
    return (minorKey ? kMinorFunctionNames : kMajorFunctionNames)[TableIndex(degreeIndex)];
}

// An unlisted alteration gives "", not null, so the result can be appended unchecked.
const char* DegreeAccidental(int32 alteration, bool unicode) {
    switch (alteration) {
    case -2:
        return unicode ? "\xE2\x99\xAD\xE2\x99\xAD" : "bb";
    case -1:
        return unicode ? "\xE2\x99\xAD" : "b";
    case 1:
        return unicode ? "\xE2\x99\xAF" : "#";
    case 2:
        return unicode ? "\xE2\x99\xAF\xE2\x99\xAF" : "##";
    default:
        return "";
    }
}
