// sf2gen: writes a small SoundFont 2.01 file of synthesised presets.
//
//     sf2gen [--test] [--presets sine,saw,square,noise] OUT.sf2
//
// --test (the default) writes the four presets the tests use; --presets picks some of them, numbered
// from program 0 on bank 0 (noise on bank 128).
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: sf2gen [--test] [--presets sine,saw,square,noise] OUT.sf2\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* out = nullptr;
    std::string presetList;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--test") == 0)
            continue;
        if (std::strcmp(argv[i], "--presets") == 0 && i + 1 < argc) {
            presetList = argv[++i];
            continue;
        }
        if (argv[i][0] == '-' || out != nullptr)
            return Usage();
        out = argv[i];
    }
    if (out == nullptr)
        return Usage();

    std::vector<uint8> bytes;
    if (presetList.empty()) {
        bytes = SoundFontBuilder::TestSoundFont();
    } else {
        SoundFontBuilder builder;
        std::stringstream list(presetList);
        std::string item;
        uint16 program = 0;
        while (std::getline(list, item, ',')) {
            if (item == "sine")
                builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kSine, "Sine", 0, program++));
            else if (item == "saw")
                builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kSaw, "Saw", 0, program++));
            else if (item == "square")
                builder.AddPreset(
                    SoundFontBuilder::MakePreset(TestWaveform::kSquare, "Square", 0, program++));
            else if (item == "noise")
                builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kNoise, "Noise", 128, 0));
            else
                return Usage();
        }
        bytes = builder.Build("Vellatone Test");
    }
    if (WriteFileAtomically(out, bytes.data(), bytes.size()) < 0) {
        std::fprintf(stderr, "sf2gen: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
