// vellatone-libcheck: seeds a data folder with the shipped data (missing files only), loads every
// library, imports the General MIDI SoundFont on a first start, loads the SoundFonts' instruments and
// prints what it loaded and the default instrument. Usage: vellatone-libcheck [--shipped FOLDER] DIR
#include <cstdio>
#include <cstring>
#include <string>

#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "CORVEX/UtilityKit/CxString.h"

namespace {
void PrintLog(const char* text, int32 level) {
    if (level == 0)
        std::printf("%s", text);
    else
        std::printf(level == 2 ? "Warning: %s\n" : "... OK, %s\n", text);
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
    if (!LoadLibraries(data, PrintLog))
        return 1;
    const int32 soundFonts = LoadSoundFontInstruments(PrintLog);
    std::printf("%d SoundFonts listed\n", int(soundFonts));
    const Instrument* instrument = gInstrumentDB->DefaultInstrument();
    if (instrument == nullptr)
        std::printf("Default instrument: none\n");
    else if (instrument->kind == Instrument::kSoundFont)
        std::printf("Default instrument: \"%s\" (SoundFont \"%s\", bank %d, program %d)\n",
                    instrument->name.Text(), instrument->file.Text(), int(instrument->bank_msb),
                    int(instrument->program));
    else
        std::printf("Default instrument: \"%s\" (MIDI program %d on the first MIDI output)\n",
                    instrument->name.Text(), int(instrument->program));
    FreeLibraries();
    return 0;
}
