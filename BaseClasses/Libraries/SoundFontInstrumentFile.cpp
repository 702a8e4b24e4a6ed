/*
 * Turns the preset list of a SoundFont into the text of an instrument file, one property line per
 * preset. WriteSoundFontInstrumentFile lists the presets, formats them and writes the result;
 * ImportFirstSoundFont does this only when the font has no instrument file yet.
 * SoundFontInstrumentPath decides whether that file goes beside the font or into the library
 * folder.
 */
#include "BaseClasses/Libraries/SoundFontInstrumentFile.h"

#include <cstring>
#include <vector>

#include "BaseClasses/Libraries/InstrumentCategory.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

namespace {
// The text after the last "/" or "\\", or the whole path.
std::string FileNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The property-list string form of a path: quotes cannot end it early.
std::string QuotedSafe(const std::string& text) {
    // Each replaced character stays one byte. The cast to uint8 keeps UTF-8 bytes, negative where
    // char is signed, from counting as control characters.
    std::string out = text;
    for (char& c : out) {
        if (c == '"')
            c = '\'';
        else if (uint8(c) < 32)
            c = ' ';
    }
    return out;
}
} // namespace

std::string SoundFontInstrumentText(const char* soundFontPath,
                                    const std::vector<SoundFontPresetInfo>& presets) {
    const std::string path = soundFontPath != nullptr ? soundFontPath : "";
    std::string text;
    text += CxString("#Instruments generated from Soundfont \"%s\" programs:\r\n",
                     QuotedSafe(FileNameOf(path)).c_str())
                .Text();
    text += "#format: name=<name>; kind=<MIDI|VSTI|SF2>; program=<prg>; category=<cat>; function=<fn>;\r\n";
    for (const SoundFontPresetInfo& preset : presets) {
        // SanitizeInstrumentName edits a C string in place, so it gets a writable, terminated
        // copy.
        std::vector<char> name(preset.name.begin(), preset.name.end());
        name.push_back(0);
        SanitizeInstrumentName(name.data());
        char category[kInstrumentCategorySize] = {};
        int32 function = 0;
        int32 chord = 0;
        std::string shown = name.data();
        // A nameless preset is called by its program number, such as "Preset #12", and keeps an
        // empty category and function 0, since there is no name to guess from.
        if (shown.empty())
            shown = CxString("Preset #%d", int(preset.program)).Text();
        else
            GuessInstrumentCategory(shown.c_str(), &function, category, &chord);
        text +=
            CxString(
                "name=\"%s\"; _file=\"%s\"; kind=SF2; _program=%d; _bank=%d; category=\"%s\"; function=%d; ",
                shown.c_str(), QuotedSafe(path).c_str(), int(preset.program), int(preset.bank), category,
                int(function))
                .Text();
        if (chord != 0) {
            // Takes off the last space, so "function=3; " goes on as "function=3; _chord=5" with a
            // single space.
            text.pop_back(); // the chord value ends the line without "; "
            text += CxString(" _chord=%d", int(chord)).Text();
        }
        text += "\r\n";
    }
    return text;
}

std::string SoundFontInstrumentPath(const char* soundFontPath, const char* libraryFolder) {
    const std::string path = soundFontPath != nullptr ? soundFontPath : "";
    const size_t cut = path.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut);
    // Only the font's immediate parent folder is compared, case included. A path without a
    // separator has an empty folder and so goes to the library.
    if (FileNameOf(folder) == kSoundfontsFolder)
        return path + ".qvINST";
    return LibraryPath(libraryFolder, (FileNameOf(path) + ".qvINST").c_str());
}

// Returns the number of presets, which may be 0, or -1 on failure. Nothing is written when the
// presets cannot be listed.
int32 WriteSoundFontInstrumentFile(const char* soundFontPath, const char* instrumentPath) {
    std::vector<SoundFontPresetInfo> presets;
    if (!ListSoundFontPresets(soundFontPath, presets))
        return -1;
    const std::string text = SoundFontInstrumentText(soundFontPath, presets);
    if (WriteFileAtomically(instrumentPath, text.data(), text.size()) < 0)
        return -1;
    return int32(presets.size());
}

int32 ImportFirstSoundFont(const char* dataFolder, const char* soundFontPath) {
    if (soundFontPath == nullptr || !FileExists(soundFontPath))
        return 0;
    const std::string library = LibraryPath(dataFolder, kLibraryFolder);
    const std::string beside = std::string(soundFontPath) + ".qvINST";
    const std::string inLibrary =
        LibraryPath(library.c_str(), (FileNameOf(soundFontPath) + ".qvINST").c_str());
    // Both places are checked, whichever one SoundFontInstrumentPath would choose, so an existing
    // file in either is neither replaced nor doubled.
    if (FileExists(beside.c_str()) || FileExists(inLibrary.c_str()))
        return 0;
    // Tests for 0 or more, so a font without presets still counts as imported.
    return WriteSoundFontInstrumentFile(soundFontPath,
                                        SoundFontInstrumentPath(soundFontPath, library.c_str()).c_str()) >= 0
               ? 1
               : -1;
}
