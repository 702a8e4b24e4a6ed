// templategen: writes the track templates the program ships into DIR/TrackTemplates, one file per template:
// tracks of General MIDI instruments set up for common parts (keys, bass, strings, lead, drums), built from
// the libraries of the shipped data in DATA. Usage: templategen DATA DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "tools/ToolArguments.h"

namespace {

struct Template {
    const char* name;
    const char* group;
    int32 program; // General MIDI program, 0-based
    uint8 channel; // 1-16
    uint32 color;
    int32 height;
    bool drums;
    bool lanes;
};

constexpr Template kTemplates[] = {
    {"Grand Piano", "Keys", 0, 1, 0xFF5B8DD6, 80, false, false},
    {"Electric Piano", "Keys", 4, 2, 0xFF6FA8C8, 64, false, false},
    {"Finger Bass", "Bass", 33, 3, 0xFF8A6BC2, 64, false, false},
    {"String Ensemble", "Strings", 48, 4, 0xFFC28A4E, 96, false, true},
    {"Square Lead", "Synths", 80, 5, 0xFFD65B5B, 64, false, false},
    {"Standard Drums", "Drums", 0, 10, 0xFF5BA85B, 96, true, false},
};

} // namespace

int main(int argc, char** argv) {
    ToolArguments arguments("templategen", "usage: templategen DATA DIR\n", argc, argv);
    if (arguments.WantsHelp())
        return arguments.Help();
    const char* shipped = nullptr;
    const char* out = nullptr;
    while (!arguments.AtEnd()) {
        if (const char* word = arguments.Operand()) {
            (shipped == nullptr ? shipped : out) = word;
            continue;
        }
        return arguments.Unknown();
    }
    if (arguments.HasError())
        return arguments.ErrorStatus();
    if (shipped == nullptr || out == nullptr) {
        std::fprintf(stderr, "templategen: DATA and DIR are needed\n");
        return ToolArguments::kBadArguments;
    }
    // The libraries are loaded from a scratch copy: loading may write user files beside them.
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path scratch = fs::temp_directory_path(error) / ("templategen-" + std::to_string(::getpid()));
    fs::create_directories(scratch, error);
    if (SeedFactoryData(shipped, scratch.c_str()) <= 0 || !LoadLibraries(scratch.c_str(), nullptr)) {
        std::fprintf(stderr, "templategen: the libraries of %s could not be loaded\n", shipped);
        return ToolArguments::kFailed;
    }
    const fs::path folder = fs::path(out) / kTrackTemplatesFolder;
    fs::create_directories(folder, error);
    int status = ToolArguments::kDone;
    {
        TrackTemplateDB templates(folder.c_str(), kTrackTemplatesFile);
        Song song;
        for (const Template& entry : kTemplates) {
            const Instrument* instrument =
                gInstrumentDB != nullptr ? gInstrumentDB->FindGeneralMidiProgram(entry.program) : nullptr;
            Track* track = song.CreateTrack(instrument, 0);
            if (track == nullptr) {
                status = ToolArguments::kFailed;
                continue;
            }
            track->SetName(entry.name);
            track->SetMidiChannel(entry.channel);
            track->SetColor(entry.color);
            track->SetHeight(entry.height);
            if (entry.drums) {
                track->SetKind(Track::kDrumTrack);
                if (const DrumMap* map =
                        gDrumMapDB != nullptr ? gDrumMapDB->FindDrumMap("GeneralMIDI") : nullptr)
                    track->SetDrumMap(*map);
            }
            if (entry.lanes) {
                track->SetControllerSet(0);
                track->SetLanesShown(true);
            }
            if (templates.StoreTrack(track, entry.name, entry.group) != 0) {
                std::fprintf(stderr, "templategen: %s could not be written\n", entry.name);
                status = ToolArguments::kFailed;
            }
        }
    }
    FreeLibraries();
    fs::remove_all(scratch, error);
    return status;
}
