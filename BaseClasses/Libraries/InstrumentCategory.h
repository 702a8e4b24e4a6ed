#pragma once
// Guesses of what an instrument is from its name (SoundFont presets, plug-in programs) and the cleaning
// of names taken from outside files.

#include "CORVEX/UtilityKit/CxTypes.h"

// The function flags of instruments.
constexpr int32 kFunctionSolo = 1;
constexpr int32 kFunctionHarmony = 2;
constexpr int32 kFunctionBass = 4;
constexpr int32 kFunctionPercussion = 8;
constexpr int32 kFunctionArpeggiated = 16;
constexpr int32 kFunctionSoundFx = 32;

// Room for the longest category ("Chromatic Percussion") and its terminator.
constexpr int32 kInstrumentCategorySize = 21;

// The first keyword of the category table found anywhere in the lower-cased name decides; else a word
// "ep" on its own gives "Piano"; else "" with function and chord 0. category holds
// kInstrumentCategorySize bytes; any output pointer may be null.
void GuessInstrumentCategory(const char* name, int32* function, char* category, int32* chord);
// The classification the instrument files of plug-in programs and SoundFont presets write: the guess
// above (flags is 0 for every caller).
inline void ClassifyPresetName(const char* name, int32 flags, int32* function, char* category, int32* chord) {
    (void)flags;
    GuessInstrumentCategory(name, function, category, chord);
}

// In place: double quotes become single quotes, bytes above 127 become '_' (a name stays one
// property-list string), control characters become blanks.
void SanitizeInstrumentName(char* text);

// In place, for a property-list record value: double quotes become single quotes, the character after a
// backslash stays as it is, the accented Latin-1 letters lose their accent (a with grave to ae: a; e with
// grave to diaeresis: e; i likewise: i; o with grave to diaeresis: o; u likewise and the micro sign: u;
// the capitals likewise) and any other character beyond ASCII becomes '?'. Letters come as UTF-8 or as
// single Latin-1 bytes; a character of several bytes becomes one, so the text may end earlier.
void SanitizeRecordText(char* text);
