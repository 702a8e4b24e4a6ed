#include "BaseClasses/Harmony/VoicingString.h"
#include "fuzz/FuzzSeeds.h"

#include <string>
#include <vector>

namespace {

// One input: text, 0, section, 0, kind, count.
std::string Input(const CxString& text, const CxString& section, int32 kind, int32 count) {
    std::string bytes = text.Text() != nullptr ? text.Text() : "";
    bytes += '\0';
    bytes += section.Text() != nullptr ? section.Text() : "";
    bytes += '\0';
    bytes += char(kind);
    bytes += char(count);
    return bytes;
}

} // namespace

VELLATONE_FUZZ_SEEDS(VoicingTextEdits) {
    // The track's writer: a triad at its own pitches, then with the root doubled an octave up.
    const std::vector<VoicingKey> triad = {{1, 0}, {3, 0}, {5, 0}};
    const std::vector<VoicingKey> doubled = {{1, 0}, {3, 0}, {5, 0}, {1, 1}};
    CxString custom;
    SetVoicingSectionForCount(custom, WriteVoicingSection(triad.data(), int32(triad.size()), 3, 3));
    RenameVoicing(custom, "Custom");
    seeds.Add("track-triad",
              Input(custom, WriteVoicingSection(doubled.data(), int32(doubled.size()), 3, 3), 7, 3));
    // The dialog's writer: the default universal text, a triad with an added 7th and a 9th beyond a 7th
    // chord.
    const CxString universal("New@0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0$");
    const std::vector<VoicingKey> seventh = {{1, 0}, {3, 0}, {5, 0}, {7, 0}};
    seeds.Add("dialog-added-7th",
              Input(universal, WriteVoicingSection(seventh.data(), int32(seventh.size()), 3, 7), 7, 3));
    const std::vector<VoicingKey> ninth = {{1, -1}, {3, 0}, {5, 0}, {7, 1}, {9, 0}};
    seeds.Add("dialog-added-9th", Input(CxString("*Drop@1;0;0$0;-1;0;0"),
                                        WriteVoicingSection(ninth.data(), int32(ninth.size()), 4, 7), 9, 4));
    seeds.Add("built-in",
              Input(CxString(BuiltInVoicing(kVoicingFirstInversion)), CxString("1,2;0;0"), 13, 3));
}
