#pragma once
// Pieces shared by the chord symbol and chord name formatters (ChordSymbol.cpp, ChordNames.cpp). Not for
// other callers: use Chord::FormatName, Chord::NameText and their siblings.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class Chord;
class Scale;

namespace chordtext {

// The notation a chord is named in (selected). A letter chord whose root is a degree of the scale is named
// as that degree chord in universal notation: true, with degreeChord set. A root outside the scale falls
// back to letters and sets kFitOutsideScale; a degree chord without a scale is named by numerals.
bool SelectNotation(Chord& chord, int32 notation, const Scale* scale, Chord& degreeChord, int32& selected);
// The first spelling of `shortname` (the text before the first ',').
std::string FirstSpelling(const Chord& chord);
// WriteNoteName of the pitch, or FormatNoteName (name and octave number) with withOctave.
std::string LetterName(int32 pitch, const Scale* scale, bool unicode, bool withOctave);
// Pitch of a scale degree with an alteration; a degree past the scale's notes reads its last note.
int32 DegreePitch(const Scale& scale, int32 degreeIndex, int32 alteration);
// Refreshes the fitflags bits that the traditional (functions false) or function notation reports.
// Returns whether the function names are those of a minor key.
bool RefreshFit(Chord& chord, const Scale& scale, bool functions);
// Traditional numerals are upper case for chords with a major third or no third, lower case for chords
// with a minor third only.
bool UsesUpperNumeral(const Chord& chord);
// A degree in universal notation: the ASCII accidental of the alteration and the upper-case numeral.
std::string UniversalNumeral(int32 degreeIndex, int32 alteration);
// The text after "/" of a chord with a bass, in ASCII unless unicode is set.
std::string BassText(const Chord& chord, int32 notation, const Scale* scale, bool unicode);
// The name part of the chord's voicing text, rebuilding a packed-only voicing as a "Custom@" text.
std::string VoicingNameOf(Chord& chord);
// Copies text into `symbol`, cut at kSymbolSize - 1 bytes without splitting a UTF-8 character; returns
// the length kept.
size_t CopyIntoSymbol(Chord& chord, const std::string& text);

} // namespace chordtext
