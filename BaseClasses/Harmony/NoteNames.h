#pragma once
// Names of MIDI pitches as the user interface shows them: sharps or flats by the user's choice or the key
// in force, optionally with an octave number shifted by the setting base_octave, optionally with the
// Unicode accidentals; the reverse conversion for note names read from files; the black-key test.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class Scale;

// Room FormatNoteName needs: a name of up to four bytes, a sign and five digits, the terminator.
constexpr int32 kFormattedNoteNameSize = 16;

// Sharps unless chord_notation asks for flats, or is 0 and the scale's key signature has flats. Appends
// the octave number (pitch div 12 + base_octave) with withOctave.
CxString& NoteNameString(CxString& out, int16 pitch, bool withOctave, const Scale* scale, bool unicode);
// "C4" gives 60 with the default base_octave -1; the letter's case does not matter, H is B, a letter
// outside A..H reads as C, the number may be negative.
int32 NoteNameToPitch(const char* text);
// False for negative pitches.
bool IsBlackKey(int16 pitch);
// The name spelled as WriteNoteName spells it (flats when chord_notation is 0 and no scale is given) and
// the octave number; out holds at least kFormattedNoteNameSize bytes.
char* FormatNoteName(int16 pitch, char* out, const Scale* scale, bool unicode);
