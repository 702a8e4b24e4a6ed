// sf2gen: writes a small SoundFont 2.01 file of synthesised presets.
//
//     sf2gen [--test] [--presets sine,saw,square,noise,click] OUT.sf2
//
// --test (the default) writes the four presets the tests use; --presets picks some of them, numbered
// from program 0 on bank 0 (noise on bank 128).
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "tools/ToolArguments.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

// All the bytes are built in memory before the output is written, so a bad argument or an unknown
// preset name returns before the file at OUT is touched.
int main(int argc, char** argv) {
    ToolArguments arguments(
        "sf2gen", "usage: sf2gen [--test] [--presets sine,saw,square,noise,click] OUT.sf2\n", argc, argv);
    if (arguments.WantsHelp())
        return arguments.Help();
    const char* out = nullptr;
    const char* presets = nullptr;
    // Options are tried before operands. Once out is set, word stays null, so a second file name
    // is reported as unknown instead of replacing the first.
    while (!arguments.AtEnd()) {
        // --test stores nothing: without --presets the test set is built anyway, and with a
        // non-empty list the list wins in either order.
        if (arguments.Flag("--test") || arguments.Text("--presets", &presets))
            continue;
        const char* word = out == nullptr ? arguments.Operand() : nullptr;
        if (word == nullptr) {
            arguments.Unknown();
            break;
        }
        out = word;
    }
    // Skipped after an earlier error, so a bad option isn't also reported as a missing file name.
    if (out == nullptr && !arguments.HasError())
        arguments.Bad("no output file given");
    if (arguments.HasError())
        return arguments.ErrorStatus();
    const std::string presetList = presets != nullptr ? presets : "";

    std::vector<uint8> bytes;
    if (presetList.empty()) {
        bytes = SoundFontBuilder::TestSoundFont();
    } else {
        SoundFontBuilder builder;
        std::stringstream list(presetList);
        std::string item;
        // Noise takes no number: "sine,noise,click" gives Sine program 0, Noise bank 128 program 0
        // and Click program 1.
        uint16 program = 0;
        while (std::getline(list, item, ',')) {
            if (item == "sine")
                builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kSine, "Sine", 0, program++));
            else if (item == "saw")
                builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kSaw, "Saw", 0, program++));
            else if (item == "square")
                builder.AddPreset(
                    SoundFontBuilder::MakePreset(TestWaveform::kSquare, "Square", 0, program++));
            else if (item == "click")
                builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kClick, "Click", 0, program++));
            else if (item == "noise")
                builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kNoise, "Noise", 128, 0));
            else {
                // An empty item, as in "sine,,saw", also ends here; a single trailing comma
                // doesn't, because getline yields no item after it.
                arguments.Bad("unknown preset \"%s\"", item.c_str());
                return arguments.ErrorStatus();
            }
        }
        bytes = builder.Build(presetList == "click" ? "QVClick" : "Vellatone Test");
    }
    if (WriteFileAtomically(out, bytes.data(), bytes.size()) < 0)
        return arguments.Fail("cannot write %s", out);
    return ToolArguments::kDone;
}
