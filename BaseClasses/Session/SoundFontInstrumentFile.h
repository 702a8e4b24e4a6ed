#pragma once
// The instrument file of a SoundFont: one instrument-library record per preset, generated once from the
// SoundFont and then kept, so that the instrument library lists the presets without loading the
// SoundFont at start-up.

#include <string>
#include <vector>

#include "BaseClasses/Audio/SoundFontPresetList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class SF2Synth;

// The General MIDI SoundFont a first start imports, and the names of its default instrument and drum
// kit (bank 0 program 0; bank 128).
inline constexpr const char* kDefaultSoundFontPath = "/usr/share/sounds/sf2/default-GM.sf2";
// Where the systems' General MIDI SoundFont packages put it, the usual link first.
inline constexpr const char* kGeneralMidiSoundFontPlaces[] = {
    kDefaultSoundFontPath, "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2"};
// The first of those places that holds a file; null when none does.
const char* FindInstalledGeneralMidiSoundFont();
inline constexpr const char* kSoundfontsFolder = "Soundfonts";

// The text of the instrument file: two comment lines, then one record line per preset, CR LF each.
std::string SoundFontInstrumentText(const char* soundFontPath,
                                    const std::vector<SoundFontPresetInfo>& presets);

// Where the instrument file goes: beside a SoundFont lying directly in a folder named "Soundfonts", else
// in the library folder under the SoundFont's file name.
std::string SoundFontInstrumentPath(const char* soundFontPath, const char* libraryFolder);

// Lists the SoundFont's presets and writes its instrument file (atomically) at the given path. The
// preset count, or -1 when the SoundFont cannot be read or the file cannot be written.
int32 WriteSoundFontInstrumentFile(const char* soundFontPath, const char* instrumentPath);

// Writes the instrument file of the presets at its place for the global instrument library's folder;
// false when it could not be written.
bool WriteSoundFontInstrumentPresets(const char* soundFontPath,
                                     const std::vector<SoundFontPresetInfo>& presets);

// Connects the synthesiser's SoundFont list to the global instrument library: its instrument files are
// found, written and loaded in the library's folder.
void ConnectSoundFontInstrumentFiles(SF2Synth* synth);

// Imports the program's General MIDI SoundFont when it exists and is not listed, at a first start (no
// instrument file of it yet) or when the list holds no SoundFont at all. 1 imported, 0 nothing to do,
// -1 when it could not be read.
int32 ImportFirstSoundFont(SF2Synth* synth, const char* soundFontPath);
