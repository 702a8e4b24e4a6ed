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
#include "tools/ToolArguments.h"

namespace {
// Handed to the loaders as their log. Level 0 is printed as it comes, without a line end, so a
// later message can finish the line; level 2 is a warning, and other levels report success.
void PrintLog(const char* text, int32 level) {
    if (level == 0)
        std::printf("%s", text);
    else
        std::printf(level == 2 ? "Warning: %s\n" : "... OK, %s\n", text);
}
} // namespace

int main(int argc, char** argv) {
    ToolArguments arguments("vellatone-libcheck",
                            "usage: vellatone-libcheck [--shipped FOLDER] DIR\n"
                            "seeds DIR with the shipped data (DIR is made when its parent folder exists) and "
                            "loads every library from it\n",
                            argc, argv);
    if (arguments.WantsHelp())
        return arguments.Help();
    const char* shippedOption = nullptr;
    const char* data = nullptr;
    // The option may stand before or after the folder, since each turn tries it first and takes an
    // operand only while no folder is set.
    while (!arguments.AtEnd()) {
        if (arguments.Text("--shipped", &shippedOption))
            continue;
        const char* word = data == nullptr ? arguments.Operand() : nullptr;
        // A second folder or an unknown option ends up here, because word is null in both cases.
        if (word == nullptr) {
            arguments.Unknown();
            break;
        }
        data = word;
    }
    if (data == nullptr && !arguments.HasError())
        arguments.Bad("no data folder given");
    if (arguments.HasError())
        return arguments.ErrorStatus();
    const std::string shipped = shippedOption != nullptr ? shippedOption : VELLATONE_SHIPPED_DATA;
    if (arguments.PrepareOutputFolder(data) != ToolArguments::kDone)
        return ToolArguments::kFailed;
    // A data folder without libraries is reported here and ends the check as a failure.
    SetLibraryFatalFunction([](const char* title, const char* text) {
        // Written to standard error, apart from the loading log on standard output. The function
        // is set before LoadLibraries so that it is in place when loading fails.
        std::fprintf(stderr, "vellatone-libcheck: %s: %s\n", title, text);
    });
    // Must come before LoadLibraries, which reads the folder filled here. Only a negative result
    // is a failure; zero is normal when nothing was missing.
    const int32 seeded = SeedFactoryData(shipped.c_str(), data);
    if (seeded < 0)
        return arguments.Fail("cannot seed '%s' from '%s'", data, shipped.c_str());
    std::printf("Seeded %d files from '%s'\n", int(seeded), shipped.c_str());
    if (!LoadLibraries(data, PrintLog)) {
        // Failed loading is followed by the same release as a successful run, after which the
        // error status is returned.
        FreeLibraries();
        return arguments.Fail("the libraries in '%s' could not be loaded", data);
    }
    // The count is only printed, so a folder without SoundFonts does not fail the check.
    const int32 soundFonts = LoadSoundFontInstruments(PrintLog);
    std::printf("%d SoundFonts listed\n", int(soundFonts));
    const Instrument* instrument = gInstrumentDB->DefaultInstrument();
    // Having no default instrument is reported but still ends with status 0.
    if (instrument == nullptr)
        std::printf("Default instrument: none\n");
    else if (instrument->kind == Instrument::kSoundFont)
        std::printf("Default instrument: \"%s\" (SoundFont \"%s\", bank %d, program %d)\n",
                    instrument->name.Text(), instrument->file.Text(), int(instrument->bank_msb),
                    int(instrument->program));
    else
        std::printf("Default instrument: \"%s\" (MIDI program %d on the first MIDI output)\n",
                    instrument->name.Text(), int(instrument->program));
    // Comes after the last use of the instrument, which belongs to the libraries released here.
    FreeLibraries();
    return 0;
}
