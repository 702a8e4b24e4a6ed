#pragma once
// The presets of a SoundFont file, read through a silent synthesiser of its own so that listing never
// locks or disturbs the playing one.

#include <string>
#include <vector>

#include "CORVEX/UtilityKit/CxTypes.h"

struct _fluid_hashtable_t;

struct SoundFontPresetInfo {
    std::string name;
    int32 bank = 0;
    int32 program = 0;
};

// Appends the presets in the order the SoundFont's preset iteration gives them; false when the file is
// no SoundFont or cannot be loaded (out unchanged).
bool ListSoundFontPresets(const char* path, std::vector<SoundFontPresetInfo>& out);

// Settings for a synthesiser that only reads SoundFonts and never plays: no effects, one core, and sample
// data read only for the presets selected or pinned. Null when FluidSynth cannot make them.
_fluid_hashtable_t* NewSoundFontReaderSettings();
