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
