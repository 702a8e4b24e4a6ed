// Chord symbols: Chord::FormatName, Chord::FormatLabel and the conversion into scale degrees they use.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/ChordTextParts.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/RenderingKit/TextStyleTags.h"

#include <charconv>
#include <string>

namespace {

using namespace chordtext;

// The first count entries of notes are significant; a three-note row pads the fourth with 0.
struct NotesRow {
    ChordTriadKind kind;
    int32 count;
    int16 notes[4];
    const char* suffix;
};

// The signs of traditional notation: "◦" (U+25E6) diminished, "ø" (U+00F8) half-diminished.
constexpr const char* kDiminished = "\xE2\x97\xA6";
// The 7 is written as \x37 because a hex escape swallows every hex digit after it, so "\xA67"
// would read as one oversized character.
constexpr const char* kDiminishedSeventh = "\xE2\x97\xA6\x37";
constexpr const char* kHalfDiminishedSeventh = "\xC3\xB8\x37";

// Traditional notation replaces the short name of these exact note sets.
constexpr NotesRow kTraditionalSuffixes[] = {
    {kTriadMajor, 4, {0, 4, 7, 11}, "M7"},
    {kTriadMinor, 3, {0, 3, 7, 0}, ""},
    {kTriadDiminished, 3, {0, 3, 6, 0}, kDiminished},
    {kTriadDiminished, 4, {0, 3, 6, 9}, kDiminishedSeventh},
    {kTriadDiminished, 4, {0, 3, 6, 10}, kHalfDiminishedSeventh},
    {kTriadAugmented, 3, {0, 4, 8, 0}, "+"},
    {kTriadAugmented, 4, {0, 4, 8, 10}, "+7"},
};

// The counts must agree, so {0, 3, 7, 10} does not match the minor triad row although its first
// three notes do. Notes are compared as stored, not as distances from the lowest one.
bool HasNotes(const Chord& chord, const NotesRow& row) {
    if (chord.notecount != row.count)
        return false;
    for (int32 i = 0; i < row.count; ++i) {
        if (chord.notes[i] != row.notes[i])
            return false;
    }
    return true;
}

// The kind and the notes must both match a row. The minor triad's row has an empty suffix on
// purpose: the lower-case numeral carries the whole meaning, and falling through to the spelling
// is avoided.
std::string TraditionalSuffix(const Chord& chord, ChordTriadKind kind) {
    for (const NotesRow& row : kTraditionalSuffixes) {
        if (row.kind == kind && HasNotes(chord, row))
            return row.suffix;
    }
    std::string spelling = FirstSpelling(chord);
    // The lower-case numeral already says minor: "m7" after "ii" shows as "7", "maj7" stays.
    if (!UsesUpperNumeral(chord) && !spelling.empty() && spelling[0] == 'm' &&
        spelling.compare(0, 3, "maj") != 0)
        spelling.erase(0, 1);
    return spelling;
}

// A null pointer to this style means plain text without markup; a size of 1.0 means markup without
// a size tag.
struct LabelStyle {
    float size;
};

// The positions are byte offsets into text, not pointers, since the text still grows and is copied
// into the chord afterwards.
struct SymbolText {
    std::string text;
    size_t suffixAt = 0;
    size_t voicingAt = 0;
};

void AppendTagged(std::string& text, uint32 style, const std::string& inner) {
    CxString opening;
    CxString closing;
    TextStyleTags(style, opening, closing);
    // A style without an opening tag adds no closing tag either, so the markup stays balanced.
    if (opening.Length() == 0) {
        text += inner;
        return;
    }
    text += opening.Text();
    text += inner;
    text += closing.Text();
}

uint32 StyleSetting(ModelSetting which) {
    return uint32(ModelSettings::Get(which));
}

std::string SizeText(float size) {
    char digits[32];
    // std::to_chars ignores the locale, so the tag gets a decimal point everywhere: 1.5 gives
    // "1.5" and 2 gives "2.0".
    const auto result =
        std::to_chars(digits, digits + sizeof(digits), double(size), std::chars_format::fixed, 1);
    return std::string(digits, result.ptr);
}

// Replaces '#' and then 'b' by the Unicode signs in text[0, end); a 'b' that closes a markup tag ("[b]",
// "[/b]") stays in labels. Positions at or after a replaced character move with it.
void UseUnicodeSigns(SymbolText& symbol, size_t end, bool label) {
    std::string& text = symbol.text;
    for (const char sign : {'#', 'b'}) {
        const char* replacement = sign == '#' ? "\xE2\x99\xAF" : "\xE2\x99\xAD";
        for (size_t i = 0; i < end; ++i) {
            if (text[i] != sign)
                continue;
            if (sign == 'b' && label && i + 1 < text.size() && text[i + 1] == ']')
                continue;
            text.replace(i, 1, replacement);
            // Each sign grows from one byte to three, hence the shift by 2. In "C#m7" the suffix
            // offset moves from 2 to 4. An offset equal to i stays, so a suffix that itself begins
            // with the sign still starts on it.
            if (symbol.suffixAt > i)
                symbol.suffixAt += 2;
            if (symbol.voicingAt > i)
                symbol.voicingAt += 2;
            // The limit grows with the text, and i skips the inserted bytes so that scanning
            // resumes at the next original character.
            end += 2;
            i += 2;
        }
    }
}

// Builds root, suffix, bass and voicing name in that order, noting the two offsets on the way.
// RefreshFit may change the chord's fitflags as a side effect, which is why the chord is not
// const.
void BuildSymbol(Chord& chord, int32 notation, const Scale* scale, bool withBass, bool withOctave,
                 bool unicode, bool withVoicing, const LabelStyle* label, SymbolText& out) {
    int32 selected = 0;
    Chord degreeChord;
    if (SelectNotation(chord, notation, scale, degreeChord, selected)) {
        // The converted chord already has a degree, so SelectNotation returns false for it and the
        // recursion ends after one step. Its label uses size 1.0, which leaves out the size tag
        // around the voicing name.
        const LabelStyle normal{1.0f};
        BuildSymbol(degreeChord, kNotationUniversal, scale, withBass, withOctave, unicode, withVoicing,
                    label != nullptr ? &normal : nullptr, out);
        return;
    }

    std::string text;
    ChordTriadKind triad = kTriadOther;
    // A chord with a pitch root is named by letters here, whatever notation is selected; the
    // switch below is for degree roots.
    const bool asDegree = chord.degree != 0;
    if (!asDegree) {
        text = withOctave && chord.octave >= 0
                   ? LetterName(int32(chord.octave) * 12 + chord.base, scale, unicode, true)
                   : LetterName(chord.base, scale, unicode, false);
    } else {
        // The cases that dereference scale rely on SelectNotation, which turns a degree chord
        // without a scale into universal notation.
        switch (selected) {
        case kNotationLetters:
            text = LetterName(DegreePitch(*scale, chord.base, chord.basealter), scale, unicode, false);
            break;
        case kNotationUniversal:
        case kNotationAsStored:
            text = UniversalNumeral(chord.base, chord.basealter);
            break;
        case kNotationTraditional:
            // Called for its update of fitflags; the returned key mode matters only to the
            // function names.
            RefreshFit(chord, *scale, false);
            triad = chord.TriadKind();
            text = DegreeAccidental(chord.basealter, false);
            text += RomanNumeral(chord.base, UsesUpperNumeral(chord));
            break;
        case kNotationFunctions:
            text = FunctionName(chord.base, RefreshFit(chord, *scale, true));
            break;
        default:
            break;
        }
        // A nonzero relative drops the root text of a degree chord, leaving the suffix to start
        // the symbol.
        if (chord.relative != 0)
            text.clear();
    }
    if (label != nullptr) {
        // The root moves out and comes back between its tags, so suffixAt below counts the markup
        // too.
        std::string prefix;
        prefix.swap(text);
        AppendTagged(text, StyleSetting(ModelSetting::kChordNoteStyle), prefix);
    }
    out.suffixAt = text.size();

    const std::string suffix =
        asDegree && selected == kNotationTraditional ? TraditionalSuffix(chord, triad) : FirstSpelling(chord);
    if (label != nullptr)
        AppendTagged(text, StyleSetting(ModelSetting::kChordNameStyle), suffix);
    else
        text += suffix;

    if (withBass && chord.bass >= 0) {
        text += '/';
        text += BassText(chord, selected, scale, unicode);
    }

    // Set even when no voicing name follows, and then equal to the end of the text. Otherwise it
    // marks the space before the name.
    out.voicingAt = text.size();
    if (withVoicing && chord.voicingdata[0] != 0) {
        const std::string voicingName = VoicingNameOf(chord);
        // Plain text puts the name in square brackets, the form Chord::Parse looks for after the
        // chord. Labels use parentheses, because square brackets delimit their markup.
        if (label == nullptr) {
            text += " [" + voicingName + "]";
        } else {
            text += ' ';
            const bool scaled = label->size != 1.0f;
            if (scaled)
                text += "[*" + SizeText(label->size) + "]";
            CxString opening;
            CxString closing;
            TextStyleTags(StyleSetting(ModelSetting::kChordInversionStyle), opening, closing);
            text += opening.Text();
            text += "(" + voicingName + ")";
            if (scaled)
                text += "[/*]";
            text += closing.Text();
        }
    }
    out.text = std::move(text);

    // Must follow the move into out, since it edits out.text and both offsets together. Stopping
    // at voicingAt keeps a 'b' or '#' inside the voicing name unchanged.
    if (unicode && ModelSettings::UseUtf8ForSharpFlat())
        UseUnicodeSigns(out, out.voicingAt, label != nullptr);
}

// The symbol into `symbol`: the plain short name for a chord without notes, else the built text, with
// the positions of its suffix and voicing name.
char* FormatSymbol(Chord& chord, int32 notation, const Scale* scale, bool withBass, bool withOctave,
                   char** suffixStart, bool unicode, bool withVoicing, char** voicingStart,
                   const LabelStyle* label) {
    // Without notes there is no root text, so the suffix starts at the first character.
    // voicingStart is not written on this path.
    if (chord.notecount <= 0) {
        chord.ShortNameText();
        if (suffixStart != nullptr)
            *suffixStart = chord.symbol;
        return chord.symbol;
    }
    SymbolText built;
    BuildSymbol(chord, notation, scale, withBass, withOctave, unicode, withVoicing, label, built);
    const size_t length = CopyIntoSymbol(chord, built.text);
    // CopyIntoSymbol may shorten the text. An offset beyond the stored length is clamped to it, so
    // the pointer lands on the terminating zero.
    if (suffixStart != nullptr)
        *suffixStart = chord.symbol + (built.suffixAt < length ? built.suffixAt : length);
    if (voicingStart != nullptr)
        *voicingStart = chord.symbol + (built.voicingAt < length ? built.voicingAt : length);
    return chord.symbol;
}

} // namespace

// The result points into the chord's own buffer, which the next formatting call on the same chord
// overwrites.
char* Chord::ShortNameText() {
    CopyIntoSymbol(*this, FirstSpelling(*this));
    return symbol;
}

// Judges the first three notes by their distance from the first: {0, 4, 7, 10} is major, its
// fourth note being ignored. Note order counts, so {4, 7, 12} gives 3 and 8 and is no known triad.
int32 Chord::TriadKind() const {
    if (notecount < 3)
        return kTriadOther;
    const int32 a = notes[1] - notes[0];
    const int32 b = notes[2] - notes[0];
    if (a == 4 && b == 7)
        return kTriadMajor;
    if (a == 4 && b == 8)
        return kTriadAugmented;
    if (a == 3 && b == 7)
        return kTriadMinor;
    if (a == 3 && b == 6)
        return kTriadDiminished;
    return kTriadOther;
}

// Rewrites base and bass from pitches to zero-based degree indices. False has two meanings: the
// chord was not converted and degree is still 0, or it was converted but has notes outside the
// scale. Callers tell them apart by degree.
bool Chord::ToScaleDegrees(const Scale* scale, bool adjustOctave) {
    fitflags = 0;
    if (degree != 0)
        return true;
    if (scale == nullptr) {
        fitflags = kFitOutsideScale;
        return false;
    }
    int32 rootAlteration = 0;
    const int32 rootDegree = scale->DegreeOf(base, &rootAlteration);
    int32 bassDegree = -1;
    int32 bassAlteration = 0;
    if (bass >= 0)
        bassDegree = scale->DegreeOf(bass, &bassAlteration);
    // Nothing but fitflags has changed up to here, so a root without a degree leaves the chord
    // with its pitches intact.
    if (rootDegree < 0) {
        fitflags = kFitOutsideScale;
        return false;
    }
    // Kept for the octave test below, because base is about to become a degree index.
    const int16 oldRoot = base;
    base = int16(rootDegree);
    basealter = rootAlteration;
    // A bass for which the lookup gives a negative degree leaves the chord without a bass; the
    // conversion goes on.
    bass = int16(bassDegree);
    bassalter = bassAlteration;
    degree = 1;
    // A root below the key's base lay below it in the default octave too.
    if (adjustOctave && oldRoot < scale->base)
        octave = octave >= 0 ? octave - 1 : 4;
    // Tested last, since the chord is handed over in its degree form.
    if (scale->ContainsChord(*this))
        return true;
    fitflags = kFitOutsideScale;
    return false;
}

char* Chord::FormatName(int32 notation, const Scale* scale, bool withBass, bool withOctave,
                        char** suffixStart, bool unicode, bool withVoicing, char** voicingStart) {
    return FormatSymbol(*this, notation, scale, withBass, withOctave, suffixStart, unicode, withVoicing,
                        voicingStart, nullptr);
}

char* Chord::FormatLabel(int32 notation, const Scale* scale, bool withBass, bool withOctave,
                         char** suffixStart, bool unicode, bool withVoicing, char** voicingStart,
                         float size) {
    // Passing a style, even with size 1.0, is what selects markup; FormatName passes null.
    const LabelStyle style{size};
    return FormatSymbol(*this, notation, scale, withBass, withOctave, suffixStart, unicode, withVoicing,
                        voicingStart, &style);
}
