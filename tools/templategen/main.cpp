// templategen: writes the track templates the program ships into DIR/TrackTemplates, one file per template:
// tracks of General MIDI instruments set up for common parts (keys, bass, strings, lead, drums), built from
// the libraries of the shipped data in DATA. Usage: templategen DATA DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "tools/ShippedLibraries.h"
#include "tools/ToolArguments.h"

namespace {

// One row of settings for a track. The program counts from 0 but the channel from 1, so the two
// must not be shifted alike; drums and lanes switch on the extra setup steps in main.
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

// Finger Bass is program 33 here, which General MIDI lists that count from 1 show as 34. Channel
// 10 on the drum row is the General MIDI percussion channel.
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
    return RunWithShippedLibraries("templategen", argc, argv, [](const char* out) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::path(out) / kTrackTemplatesFolder;
        std::filesystem::create_directories(folder, error);
        // Only ever changes from done to failed: a row that fails doesn't stop the later ones, and
        // their success doesn't clear the failure.
        int status = ToolArguments::kDone;
        {
            // The inner block destroys both objects before the status is returned. The song is
            // declared second, so it and its tracks go first, while templates still exists.
            TrackTemplateDB templates(folder.c_str(), kTrackTemplatesFile);
            Song song;
            for (const Template& entry : kTemplates) {
                // Without an instrument library this is null, and the track is still requested
                // with it.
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
                    // If no map is found, the track stays a drum track, is stored without this
                    // call and doesn't count as a failure.
                    if (const DrumMap* map =
                            gDrumMapDB != nullptr ? gDrumMapDB->FindDrumMap("GeneralMIDI") : nullptr)
                        track->SetDrumMap(*map);
                }
                if (entry.lanes) {
                    track->SetControllerSet(0);
                    track->SetLanesShown(true);
                }
                // Storing comes last, after every setter for the row has run. Any nonzero result
                // counts as a failure.
                if (templates.StoreTrack(track, entry.name, entry.group) != 0) {
                    std::fprintf(stderr, "templategen: %s could not be written\n", entry.name);
                    status = ToolArguments::kFailed;
                }
            }
        }
        return status;
    });
}
