/*
 * Checks how preset names are sorted into category, function and chord, and how a SoundFont's
 * presets become a text file of instrument records. The two file tests generate a SoundFont with
 * SoundFontBuilder, write it to a folder under the process's temp base, let
 * WriteSoundFontInstrumentFile produce the records and compare the text. One of them then loads
 * the records through InstrumentDB. Both clear their folder on entry and again at the end.
 */
#include "BaseClasses/Session/SoundFontInstrumentFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentCategory.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "support/TempFolder.h"
#include "tools/sf2gen/SoundFontBuilder.h"

namespace {

// Several names contain a shorter instrument word, so a plain match on it would fail: Synth Bass 1
// belongs to Guitar, but Bass Drum must give Percussive and Bassoon must give Reed. EP 1 is a
// Piano while Deep EP matches nothing.
TEST(InstrumentCategoryTest, NamesGiveTheTableRowsInOrder) {
    const struct {
        const char* name;
        const char* category;
        int32 function;
        int32 chord;
    } cases[] = {
        {"EP 1", "Piano", 19, 0},
        {"Deep EP", "", 0, 0},
        {"Rhodes EP", "Piano", 19, 0},
        {"Steel Guitar", "Guitar", 19, 1},
        {"Overdriven Gtr", "Guitar", 19, 2},
        {"Synth Bass 1", "Guitar", 4, 0},
        {"Pad 3 (polysynth)", "Synth Pad", 2, 0},
        {"Bass Drum", "Percussive", 8, 0},
        {"Bassoon", "Reed", 1, 0},
        {"Harpsichord", "Strings", 19, 0},
        {"White Noise", "Ensemble", 32, 0},
        {"French Horn", "Brass", 19, 0},
        {"", "", 0, 0},
    };
    for (const auto& c : cases) {
        // The outputs start with values that no row expects, so the rows for Deep EP and the empty
        // name prove that an unmatched name still writes "", 0 and 0 instead of leaving the
        // variables alone.
        char category[kInstrumentCategorySize] = "x";
        int32 function = -1;
        int32 chord = -1;
        ClassifyPresetName(c.name, 0, &function, category, &chord);
        EXPECT_STREQ(category, c.category) << c.name;
        EXPECT_EQ(function, c.function) << c.name;
        EXPECT_EQ(chord, c.chord) << c.name;
    }
}

// A generated SoundFont of two presets gives this instrument file, and the library reads it back.
// Preset names reach the records as plain ASCII: accented letters lose their accent, and a line break in a
// name cannot start a record of its own.
TEST(SoundFontInstrumentFileTest, PresetNamesArePlainAsciiInTheRecords) {
    const std::filesystem::path folder = ProcessTempBase() / "vt-sf2-plain-names" / "Soundfonts";
    // A failed ASSERT leaves the test before its cleanup at the end, so the folder is cleared here
    // as well.
    std::filesystem::remove_all(folder.parent_path());
    std::filesystem::create_directories(folder);
    SoundFontBuilder builder;
    // The accented letter is the single byte E9. The space after it also ends the hex escape; a
    // letter from a to f in that place would be read as part of the number.
    builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kSine, "Caf\xE9 Piano", 0, 0));
    builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kSine, "Two\nLines", 0, 1));
    const std::vector<uint8> bytes = builder.Build("Plain");
    const std::string sf2 = (folder / "Plain.sf2").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the SoundFont is read.
    std::ofstream(sf2, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string instruments = SoundFontInstrumentPath(sf2.c_str(), "/elsewhere/DB");
    ASSERT_EQ(WriteSoundFontInstrumentFile(sf2.c_str(), instruments.c_str()), 2);
    std::ifstream in(instruments, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("name=\"Cafe Piano\"; "), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"Two Lines\"; "), std::string::npos) << text;
    std::filesystem::remove_all(folder.parent_path());
}

TEST(SoundFontInstrumentFileTest, TwoPresetSoundFontGivesTheGoldenText) {
    const std::filesystem::path folder = ProcessTempBase() / "vt-sf2-instruments" / "Soundfonts";
    std::filesystem::remove_all(folder.parent_path());
    std::filesystem::create_directories(folder);
    SoundFontBuilder builder;
    builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kSine, "Steel Guitar", 0, 25));
    // Bank 128 is where SoundFonts keep percussion; the drum kit lookup further down must find
    // this preset. The quotes in its name test the escaping in the record.
    builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kNoise, "Snare \"Tight\"", 128, 0));
    const std::vector<uint8> bytes = builder.Build("Two");
    const std::string sf2 = (folder / "Two.sf2").string();
    std::ofstream(sf2, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const std::string instruments = SoundFontInstrumentPath(sf2.c_str(), "/elsewhere/DB");
    // The extension is appended to the whole file name, so .sf2 stays in it. The generated
    // SoundFont gets its instrument file beside it, whereas /a/b/Two.sf2 is sent to the database
    // folder that was passed in.
    EXPECT_EQ(instruments, sf2 + ".qvINST");
    EXPECT_EQ(SoundFontInstrumentPath("/a/b/Two.sf2", "/d/DB"), "/d/DB/Two.sf2.qvINST");
    ASSERT_EQ(WriteSoundFontInstrumentFile(sf2.c_str(), instruments.c_str()), 2);
    // Binary mode keeps the CR LF line ends, which the golden text spells out.
    std::ifstream in(instruments, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Double quotes in a name become apostrophes, because a quote would end the quoted field
    // early. The guitar has a _chord field with 1; the snare has none, and its record ends in "; "
    // instead.
    const std::string golden =
        "#Instruments generated from Soundfont \"Two.sf2\" programs:\r\n"
        "#format: name=<name>; kind=<MIDI|VSTI|SF2>; program=<prg>; category=<cat>; function=<fn>;\r\n"
        "name=\"Steel Guitar\"; _file=\"" +
        sf2 +
        "\"; kind=SF2; _program=25; _bank=0; category=\"Guitar\"; "
        "function=19; _chord=1\r\n"
        "name=\"Snare 'Tight'\"; _file=\"" +
        sf2 +
        "\"; kind=SF2; _program=0; _bank=128; "
        "category=\"Percussive\"; function=8; \r\n";
    EXPECT_EQ(text, golden);

    InstrumentDB library(folder.c_str());
    // The instrument file already lies in the folder when the library opens, so a count of 0 shows
    // that opening skips it. The two records come from the explicit load below, whose result of 1
    // is therefore not the number of records.
    EXPECT_EQ(library.CountRecords(), 0) << "SoundFont instrument files load through their SoundFont";
    ASSERT_EQ(library.LoadInstrumentFileOf(sf2.c_str(), 0), 1);
    ASSERT_EQ(library.CountRecords(), 2);
    const Instrument* guitar = library.FindProgramInGroup(25, "Two.sf2");
    ASSERT_NE(guitar, nullptr);
    EXPECT_STREQ(guitar->name.Text(), "Steel Guitar");
    EXPECT_EQ(guitar->kind, Instrument::kSoundFont);
    EXPECT_EQ(guitar->chord, 1);
    EXPECT_EQ(library.FindDrumKitInGroup("Two.sf2")->bank_msb, 128);
    // A SoundFont that does not exist gives -1, which cannot be mistaken for a count of presets.
    EXPECT_EQ(WriteSoundFontInstrumentFile((folder / "absent.sf2").c_str(), instruments.c_str()), -1);
    std::filesystem::remove_all(folder.parent_path());
    // The SoundFont records made the synthesiser's folder table; later tests create their own.
    delete SF2Synth::Existing();
}

} // namespace
