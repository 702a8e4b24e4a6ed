// vellatone-libcheck: seeds a data folder with the shipped data (missing files only), imports the
// General MIDI SoundFont on a first start, loads every library and prints what it loaded and the
// default instrument. Usage: vellatone-libcheck [--shipped FOLDER] DIR
#include <cstdio>
#include <cstring>
#include <string>

#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/LibraryLoader.h"
#include "BaseClasses/Libraries/SoundFontInstrumentFile.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/UtilityKit/CxString.h"

namespace {
void PrintLog(const char* text, int32 level) {
    if (level == 0)
        std::printf("%s", text);
    else
        std::printf("... OK, %s\n", text);
}
} // namespace

int main(int argc, char** argv) {
    std::string shipped = VELLATONE_SHIPPED_DATA;
    int arg = 1;
    if (argc == 4 && std::strcmp(argv[1], "--shipped") == 0) {
        shipped = argv[2];
        arg = 3;
    }
    if (argc != arg + 1) {
        std::fprintf(stderr, "usage: vellatone-libcheck [--shipped FOLDER] DIR\n");
        return 2;
    }
    const char* data = argv[arg];
    const int32 seeded = SeedFactoryData(shipped.c_str(), data);
    if (seeded < 0) {
        std::fprintf(stderr, "vellatone-libcheck: cannot seed '%s' from '%s'\n", data, shipped.c_str());
        return 1;
    }
    std::printf("Seeded %d files from '%s'\n", int(seeded), shipped.c_str());
    const int32 imported = ImportFirstSoundFont(data, kDefaultSoundFontPath);
    if (imported > 0)
        std::printf("Imported the SoundFont '%s'\n", kDefaultSoundFontPath);
    else if (imported < 0)
        std::printf("Could not import the SoundFont '%s'\n", kDefaultSoundFontPath);
    if (!LoadLibraries(data, PrintLog))
        return 1;
    const Record2* instrument = gInstrumentDB->DefaultInstrument();
    CxString kind;
    if (instrument != nullptr && instrument->taglist != nullptr)
        instrument->taglist->GetValue("kind", kind);
    if (instrument == nullptr)
        std::printf("Default instrument: none\n");
    else if (kind == "SF2")
        std::printf("Default instrument: \"%s\" (SoundFont, bank 0, program 0)\n", instrument->name);
    else
        std::printf("No SoundFont found: the default instrument is \"%s\" on the first MIDI output\n",
                    instrument->name);
    FreeLibraries();
    return 0;
}
