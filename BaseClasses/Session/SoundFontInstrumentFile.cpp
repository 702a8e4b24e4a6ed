/*
 * Turns the presets of a SoundFont into instrument-library text and connects the synthesiser to
 * the files that hold it. SoundFontInstrumentText builds the records, SoundFontInstrumentPath
 * chooses the place, and two writers store the result: one at a given path from presets it lists
 * itself, the other at the chosen place from presets handed in. ConnectSoundFontInstrumentFiles
 * gives the synthesiser plain functions that consult gInstrumentDB at each call.
 */
#include "BaseClasses/Session/SoundFontInstrumentFile.h"

#include <cstring>
#include <vector>

#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/InstrumentCategory.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Variations/PlainAsciiName.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

namespace {
// The text after the last "/" or "\\", or the whole path.
std::string FileNameOf(const std::string& path) {
    // A path that ends in a separator gives an empty name: "/a/b/" yields "", "/a/b" yields "b".
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The property-list string form of a path: quotes cannot end it early.
std::string QuotedSafe(const std::string& text) {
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
        // MakePlainAsciiName edits a zero-terminated text in place, so it gets a writable copy and
        // the preset stays untouched.
        std::vector<char> name(preset.name.begin(), preset.name.end());
        name.push_back(0);
        MakePlainAsciiName(name.data());
        char category[kInstrumentCategorySize] = {};
        int32 function = 0;
        int32 chord = 0;
        std::string shown = name.data();
        // A name with nothing left becomes, for program 5, "Preset #5". It is not classified, so
        // category stays empty and function and chord stay 0.
        if (shown.empty())
            shown = CxString("Preset #%d", int(preset.program)).Text();
        else
            ClassifyPresetName(shown.c_str(), 0, &function, category, &chord);
        text +=
            CxString(
                "name=\"%s\"; _file=\"%s\"; kind=SF2; _program=%d; _bank=%d; category=\"%s\"; function=%d; ",
                shown.c_str(), QuotedSafe(path).c_str(), int(preset.program), int(preset.bank), category,
                int(function))
                .Text();
        if (chord != 0) {
            // Only the last space goes, and the appended text brings its own: "function=2; " with
            // chord 3 ends as "function=2; _chord=3".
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
    // Only the direct parent folder counts, compared with case. "/a/Soundfonts/x.sf2" gives
    // "/a/Soundfonts/x.sf2.qvINST", while "/a/Soundfonts/sub/x.sf2" goes to the library folder as
    // "x.sf2.qvINST".
    if (FileNameOf(folder) == kSoundfontsFolder)
        return path + ".qvINST";
    return LibraryPath(libraryFolder, (FileNameOf(path) + ".qvINST").c_str());
}

int32 WriteSoundFontInstrumentFile(const char* soundFontPath, const char* instrumentPath) {
    std::vector<SoundFontPresetInfo> presets;
    if (!ListSoundFontPresets(soundFontPath, presets))
        return -1;
    const std::string text = SoundFontInstrumentText(soundFontPath, presets);
    if (WriteFileAtomically(instrumentPath, text.data(), text.size()) < 0)
        return -1;
    // Zero is a success: the SoundFont was read but listed no presets, and the file holds just its
    // two comment lines.
    return int32(presets.size());
}

bool WriteSoundFontInstrumentPresets(const char* soundFontPath,
                                     const std::vector<SoundFontPresetInfo>& presets) {
    if (gInstrumentDB == nullptr || soundFontPath == nullptr)
        return false;
    const std::string text = SoundFontInstrumentText(soundFontPath, presets);
    const std::string path = SoundFontInstrumentPath(soundFontPath, gInstrumentDB->Folder());
    return WriteFileAtomically(path.c_str(), text.data(), text.size()) >= 0;
}

namespace {
int32 LoadInstrumentFile(const char* soundFontPath, uint8 applyView) {
    return gInstrumentDB != nullptr ? gInstrumentDB->LoadInstrumentFileOf(soundFontPath, applyView) : 0;
}

bool HasInstrumentFile(const char* soundFontPath) {
    return gInstrumentDB != nullptr && gInstrumentDB->HasInstrumentFileOf(soundFontPath);
}
} // namespace

void ConnectSoundFontInstrumentFiles(SF2Synth* synth) {
    if (synth == nullptr)
        return;
    SF2Synth::InstrumentFiles files;
    // The folder is taken at this moment, and is empty without a library. Connect again if the
    // library is set up later, since only the functions below look it up afresh.
    files.folder = gInstrumentDB != nullptr ? gInstrumentDB->Folder() : "";
    files.load = &LoadInstrumentFile;
    files.exists = &HasInstrumentFile;
    files.write = &WriteSoundFontInstrumentPresets;
    synth->SetInstrumentFiles(files);
}

const char* FindInstalledGeneralMidiSoundFont() {
    // The order of the list decides when several exist. The result points to a constant, so the
    // caller must not free it.
    for (const char* place : kGeneralMidiSoundFontPlaces) {
        if (FileExists(place))
            return place;
    }
    return nullptr;
}

int32 ImportFirstSoundFont(SF2Synth* synth, const char* soundFontPath) {
    if (synth == nullptr || soundFontPath == nullptr || !FileExists(soundFontPath) ||
        synth->FindListedSoundFont(soundFontPath) >= 0)
        return 0;
    // An existing instrument file stops the import only while the list holds some SoundFont; with
    // an empty list the import goes ahead anyway.
    if (synth->paths.CountItems() > 0 && HasInstrumentFile(soundFontPath))
        return 0;
    return synth->ImportSoundFont(soundFontPath) > 0 ? 1 : -1;
}
