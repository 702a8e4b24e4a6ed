/*
 * Runs InstrumentDB against real text files in a temporary folder: loading, look-up, fallbacks,
 * saving, and importing the instruments of SoundFonts and plug-ins. The fixture writes three
 * General MIDI instruments before each test adds its own files, so record counts and fallback
 * results include them. RecordingSources supplies the plug-in list and logs the calls made to it.
 * Static look-ups reach a library through gInstrumentDB, which a test has to set first. The last
 * test covers the state files on their own.
 */
#include "BaseClasses/Libraries/InstrumentDB.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Core/VSTiStateFile.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "support/TempFolder.h"
#include "tests/BaseClasses/Libraries/RecordingSources.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the \r\n line ends and raw state bytes as they are on disk.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of its statement, so the text is on disk before a
// library opens the file.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class InstrumentDBTest : public ::testing::Test {
protected:
    InstrumentDBTest() {
        // The running test's name is part of the folder name, so tests of this fixture do not
        // share files.
        folder = ProcessTempBase() / (std::string("vt-instdb-") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        db = folder / "DB";
        // The piano carries a category of -1 and a function of -4 on purpose; loading must turn
        // them into an empty category and function 0.
        WriteText(db / "GeneralMIDI.qvINST",
                  "#General MIDI\r\n"
                  "name=\"Acoustic Piano\"; kind=MIDI; _program=0; category=-1; function=-4; \r\n"
                  "name=\"Church Organ\"; kind=MIDI; _program=19; category=\"Organ\"; function=19; \r\n");
        WriteText(
            db / "GeneralMIDIPercussion.qvINST",
            "name=\"Side Stick\"; kind=MIDI; _program=0; _note=37; category=\"Drums\"; function=8; \r\n");
        // The one known plug-in has index 0, the source_index expected of an instrument that names
        // it.
        sources.plugins = {"/usr/lib/vst/Synth.so"};
    }
    ~InstrumentDBTest() override {
        // The global may still point at a library local to the test body, which is destroyed by
        // now; left set, it would dangle into the next test.
        gInstrumentDB = nullptr;
        gVSTBridgeMode = 0;
        fs::remove_all(folder);
    }

    RecordingSources sources;
    fs::path folder;
    fs::path db;
};

TEST_F(InstrumentDBTest, RecordKeysReadIntoTheInstrument) {
    WriteText(
        db / "CustomPads.qvINST",
        "vstiplugin=\"/usr/lib/vst/Synth.so\"; create_new_instance=0; preset_selection=0; \r\n"
        "vstiplugin=\"/other/SYNTH.so\"; create_new_instance=1; \r\n"
        "name=\"Pad\"; kind=VSTI; _program=4; _midibanklsb=2; \r\n"
        "name=\"Saved\"; kind=VSTICHUNK; _file=\"/usr/lib/vst/Synth.so\"; _chunk=\"Synth-Saved.qvVSTI\"; \r\n"
        "name=\"Lead\"; kind=SF2; _file=\"Lead.sf2\"; _program=81; _bank=8; _chord=2; \r\n"
        "name=\"No file\"; kind=SF2; _program=1; \r\n"
        "kind=MIDI; _program=9; \r\n"
        "name=\"After the stop\"; kind=MIDI; \r\n");
    InstrumentDB library(db.c_str());
    // Three from the fixture plus Pad, Saved and Lead. The SoundFont line without _file is
    // dropped, and the line without a name ends the reading, so the line after it is not loaded.
    ASSERT_EQ(library.CountRecords(), 6);

    const Instrument* piano = library.FindInstrument("GeneralMIDI", "Acoustic Piano");
    ASSERT_NE(piano, nullptr);
    EXPECT_STREQ(piano->category.Text(), "");
    EXPECT_EQ(piano->function, 0);
    // The correction reaches the record's tags as well as the instrument's field.
    EXPECT_TRUE(piano->record->taglist->ValueEquals("function", "0"));
    EXPECT_EQ(piano->program, 0);
    EXPECT_EQ(piano->kind, Instrument::kMidi);

    const Instrument* pad = library.FindInstrument("CustomPads", "Pad");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->kind, Instrument::kVSTi);
    EXPECT_STREQ(pad->file.Text(), "CustomPads") << "without _file the library file names the plug-in";
    // No plug-in is called "CustomPads", so the source stays unresolved at -1.
    EXPECT_EQ(pad->source_index, -1);
    // One bank key is enough to switch bank select on; the half not given stays -1 rather than 0.
    EXPECT_EQ(pad->send_bank_select, 1);
    EXPECT_EQ(pad->bank_lsb, 2);
    EXPECT_EQ(pad->bank_msb, -1);

    const Instrument* saved = library.FindInstrument("CustomPads", "Saved");
    ASSERT_NE(saved, nullptr);
    // The path is cut to its last part, and source_index stands for the folder.
    EXPECT_STREQ(saved->file.Text(), "Synth.so");
    EXPECT_EQ(saved->source_index, 0);
    EXPECT_STREQ(saved->chunk.Text(), "Synth-Saved.qvVSTI");
    // The line names no channel; 1 is the default.
    EXPECT_EQ(saved->chunk_channel, 1);

    const Instrument* lead = library.FindInstrument("CustomPads", "Lead");
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->kind, Instrument::kSoundFont);
    EXPECT_STREQ(sources.FolderAt(lead->source_index), db.c_str())
        << "a bare name lies beside the library file";
    EXPECT_STREQ(lead->file.Text(), "Lead.sf2");
    EXPECT_EQ(lead->bank_msb, 8);
    EXPECT_EQ(lead->chord, 2);

    // The first settings line of a plug-in wins; look-ups ignore case.
    ASSERT_EQ(library.plugin_entries.CountItems(), 1);
    EXPECT_STREQ(library.PluginPath("synth.SO"), "/usr/lib/vst/Synth.so");
    // LookupPlugin is static and works on the global library. The option starts at -1, so reading
    // 0 afterwards proves it was written.
    gInstrumentDB = &library;
    CxString path;
    int32 option = -1;
    ASSERT_TRUE(InstrumentDB::LookupPlugin("Synth.so", &path, &option));
    EXPECT_EQ(option, 0);
    EXPECT_FALSE(InstrumentDB::LookupPlugin("Absent.so", &path, &option));

    char kind[4] = {};
    Record2* record = lead->record;
    // The kind comes out as its number in text. Unlike plug-in look-ups, column names are
    // case-sensitive.
    ASSERT_TRUE(library.ColumnValue(record, "instkind", kind, sizeof(kind)));
    EXPECT_STREQ(kind, "2");
    EXPECT_FALSE(library.ColumnValue(record, "InstKind", kind, sizeof(kind)));
}

TEST_F(InstrumentDBTest, WritingGivesOneSettingsLineTheChordAndNoRepeatedKeys) {
    WriteText(db / "CustomSynths.qvINST",
              "vstiplugin=\"/usr/lib/vst/Synth.so\"; create_new_instance=0; \r\n"
              "vstiplugin=\"/usr/lib/vst/Other.so\"; create_new_instance=1; \r\n"
              "name=\"Pad\"; kind=VSTI; _file=\"/usr/lib/vst/Synth.so\"; _program=4; _midibanklsb=2; "
              "mood=warm; \r\n"
              "name=\"Bell\"; kind=VSTI; _file=\"/usr/lib/vst/Other.so\"; _program=1; \r\n");
    {
        // The inner scope ends this library before the file is read back and loaded again.
        InstrumentDB library(db.c_str());
        ASSERT_EQ(library.CountRecords(), 5);
        // Records are marked dirty by hand, since nothing was edited and SaveModified is to
        // rewrite their files.
        for (int32 i = 0; i < library.CountRecords(); ++i)
            library.RecordAt(i)->is_dirty = 1;
        ASSERT_EQ(library.SaveModified(), 0);
    }
    const std::string text = ReadText(db / "CustomSynths.qvINST");
    // Of the two settings lines, the one with value 0 is written and the one with value 1 is not.
    // Pad gave one bank key and gets both, with -1 for the missing half; Bell gave none and gets
    // none. The unknown tag mood is kept after the known keys, and no key appears twice.
    EXPECT_EQ(
        text,
        "#Instrument Database\r\n"
        "#" +
            std::string(InstrumentDB::kHeaderFormat) +
            "\r\n"
            "vstiplugin=\"/usr/lib/vst/Synth.so\"; create_new_instance=0; \r\n"
            "name=\"Pad\"; _file=\"/usr/lib/vst/Synth.so\"; kind=\"VSTI\"; _program=4; _midibankmsb=-1; "
            "_midibanklsb=2; category=\"\"; function=0; _chord=0; mood=warm; \r\n"
            "name=\"Bell\"; _file=\"/usr/lib/vst/Other.so\"; kind=\"VSTI\"; _program=1; category=\"\"; "
            "function=0; "
            "_chord=0; \r\n");
    InstrumentDB again(db.c_str());
    const Instrument* pad = again.FindInstrument("CustomSynths", "Pad");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->bank_lsb, 2);
    // The -1 must survive the round trip; read back as 0 it would turn into a real bank number.
    EXPECT_EQ(pad->bank_msb, -1);
    EXPECT_EQ(pad->send_bank_select, 1);
    EXPECT_TRUE(pad->record->taglist->ValueEquals("mood", "warm"));
}

TEST_F(InstrumentDBTest, GroupsAndTheInGroupWalk) {
    std::string pads;
    for (int32 i = 0; i < 7; ++i)
        pads += "name=\"Pad " + std::to_string(i) + "\"; kind=MIDI; _program=" + std::to_string(i) + "; \r\n";
    WriteText(db / "MIDI_Pads.qvINST", pads);
    InstrumentDB library(db.c_str());
    ASSERT_EQ(library.CountGroups(), 3);
    EXPECT_STREQ(library.GroupName(0), "GeneralMIDI");
    // An index past the end gives the last group, while a negative one gives null.
    EXPECT_STREQ(library.GroupName(9), "MIDI_Pads");
    EXPECT_EQ(library.GroupName(-1), nullptr);

    Record2* record = nullptr;
    // Neighbouring steps followed by a jump from 2 to 5: the answer must be right for both.
    for (int32 index : {0, 1, 2, 5}) {
        const Instrument* instrument = library.InstrumentInGroup("MIDI_Pads", index, &record);
        ASSERT_NE(instrument, nullptr) << index;
        EXPECT_EQ(instrument->program, index);
        EXPECT_EQ(instrument->record, record);
    }
    // Past the end both the result and the record are cleared, so the record of the previous hit
    // does not linger. The next look-up, at 6, works again.
    EXPECT_EQ(library.InstrumentInGroup("MIDI_Pads", 7, &record), nullptr);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(library.InstrumentInGroup("MIDI_Pads", 6)->program, 6);

    EXPECT_EQ(library.FindGeneralMidiProgram(19)->program, 19);
    // No instrument has program 77, so the General MIDI piano steps in. Inside a group, a missing
    // program likewise falls back to its program 0, and a group without a drum kit to the
    // percussion file.
    EXPECT_STREQ(library.FindGeneralMidiProgram(77)->name.Text(), "Acoustic Piano");
    EXPECT_EQ(library.FindProgramInGroup(4, "MIDI_Pads")->program, 4);
    EXPECT_EQ(library.FindProgramInGroup(99, "MIDI_Pads")->program, 0);
    EXPECT_STREQ(library.FindDrumKitInGroup("MIDI_Pads")->name.Text(), "Side Stick");
    EXPECT_STREQ(library.DefaultPercussionInstrument()->name.Text(), "Side Stick");
}

TEST_F(InstrumentDBTest, DefaultInstrumentPrefersTheSoundFontPianoThenGeneralMidiThenTheFirst) {
    const fs::path soundFonts = folder / "Soundfonts";
    WriteText(soundFonts / "default-GM.sf2", "RIFF");
    // An instrument file is named after its source with .qvINST added, which is how
    // LoadInstrumentFileOf finds it.
    WriteText(soundFonts / "default-GM.sf2.qvINST",
              "name=\"Yamaha Grand Piano\"; _file=\"" + (soundFonts / "default-GM.sf2").string() +
                  "\"; kind=SF2; _program=0; _bank=0; \r\n"
                  "name=\"Standard\"; _file=\"" +
                  (soundFonts / "default-GM.sf2").string() + "\"; kind=SF2; _program=0; _bank=128; \r\n");
    WriteText(db / "MIDI_Output.qvINST", "name=\"VST Output\"; kind=MIDI; _program=0; \r\n");
    InstrumentDB library(db.c_str());
    EXPECT_STREQ(library.DefaultInstrument()->name.Text(), "Acoustic Piano");
    // The result says that a file was loaded, not how many records: this one holds two.
    ASSERT_EQ(library.LoadInstrumentFileOf((soundFonts / "default-GM.sf2").c_str(), 0), 1);
    const Instrument* piano = library.DefaultInstrument();
    EXPECT_STREQ(piano->name.Text(), "Yamaha Grand Piano");
    // Bank 128 is what tells the drum kit from the piano, as both have program 0.
    EXPECT_EQ(library.FindDrumKitInGroup(InstrumentDB::kPianoGroup)->bank_msb, 128);

    Instrument target;
    library.CopyDefaultInstrument(&target);
    EXPECT_STREQ(target.name.Text(), "Yamaha Grand Piano");
    // The copy keeps the pointer to the library's own record rather than getting a new one.
    EXPECT_EQ(target.record, piano->record);

    // Removal goes by the whole path, so the same file name in another folder leaves the records
    // alone.
    library.RemoveSoundFontInstruments((folder / "Other" / "default-GM.sf2").c_str());
    EXPECT_EQ(library.DefaultInstrument(), piano)
        << "a SoundFont of that name elsewhere keeps its instruments";
    library.RemoveSoundFontInstruments((soundFonts / "default-GM.sf2").c_str());
    EXPECT_STREQ(library.DefaultInstrument()->name.Text(), "Acoustic Piano");

    // A system without the "default-GM.sf2" link imports the General MIDI SoundFont under its own name.
    const fs::path installed = folder / "sf2" / InstrumentDB::kInstalledPianoGroup;
    WriteText(installed, "RIFF");
    WriteText(installed.string() + ".qvINST",
              "name=\"Grand\"; _file=\"" + installed.string() + "\"; kind=SF2; _program=0; _bank=0; \r\n");
    ASSERT_EQ(library.LoadInstrumentFileOf(installed.c_str(), 0), 1);
    EXPECT_STREQ(library.DefaultInstrument()->name.Text(), "Grand");
    library.RemoveSoundFontInstruments(installed.c_str());

    gVSTBridgeMode = 1;
    EXPECT_STREQ(library.DefaultInstrument()->name.Text(), "Acoustic Piano") << "no VST Output group";
    gVSTBridgeMode = 0;

    // With no default to copy, the target must be left as it was, not cleared.
    InstrumentDB empty(nullptr);
    EXPECT_EQ(empty.DefaultInstrument(), nullptr);
    Instrument untouched;
    untouched.name.SetTo("kept");
    empty.CopyDefaultInstrument(&untouched);
    EXPECT_STREQ(untouched.name.Text(), "kept");
}

TEST_F(InstrumentDBTest, SourceInstrumentFilesAreFoundBesideOrInTheLibraryFolder) {
    const fs::path elsewhere = folder / "SF";
    WriteText(elsewhere / "Piano.sf2", "RIFF");
    InstrumentDB library(db.c_str());
    const int32 before = library.CountRecords();
    EXPECT_FALSE(library.HasInstrumentFileOf((elsewhere / "Piano.sf2").c_str()));
    EXPECT_EQ(library.LoadInstrumentFileOf((elsewhere / "Piano.sf2").c_str(), 1), 0);

    std::string lines;
    for (int32 i = 0; i < 130; ++i)
        lines += "name=\"P" + std::to_string(i) +
                 "\"; _file=\"Piano.sf2\"; kind=SF2; _program=" + std::to_string(i % 128) +
                 "; _bank=" + std::to_string(i / 128) + "; \r\n";
    WriteText(db / "Piano.sf2.qvINST", lines);
    EXPECT_TRUE(library.HasInstrumentFileOf((elsewhere / "Piano.sf2").c_str()));
    // This look-up needs the instrument file alone, found by name in the library folder, so it
    // succeeds for a source that does not exist. Loading, below, also demands the source.
    EXPECT_TRUE(library.HasInstrumentFileOf((folder / "absent" / "Piano.sf2").c_str()));
    EXPECT_EQ(library.LoadInstrumentFileOf((folder / "absent" / "Piano.sf2").c_str(), 0), 0)
        << "the source itself must exist";
    EXPECT_EQ(library.LoadInstrumentFileOf((elsewhere / "Piano.sf2").c_str(), 0), 1);
    EXPECT_EQ(library.CountRecords(), before + 130);
    EXPECT_EQ(library.GeneralMidiSoundFontName(), "Piano.sf2") << "a file of 128 and more SoundFont presets";
    const Instrument* first = library.InstrumentInGroup("Piano.sf2", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(library.CountInstrumentsInFileOf(first), 130);
    EXPECT_EQ(library.CountInstrumentsInFileOf(nullptr), 0);

    // With instrument files in both places, the one beside the source is taken.
    WriteText(elsewhere / "Piano.sf2.qvINST",
              "name=\"Beside\"; _file=\"Piano.sf2\"; kind=SF2; _program=0; \r\n");
    EXPECT_EQ(library.LoadInstrumentFileOf((elsewhere / "Piano.sf2").c_str(), 0), 1);
    const Instrument* beside = library.FindInstrument("Piano.sf2", "Beside");
    ASSERT_NE(beside, nullptr);
    // Counting goes by file, not by group: the group "Piano.sf2" now also holds the 130 records
    // loaded earlier.
    EXPECT_EQ(library.CountInstrumentsInFileOf(beside), 1) << "a one-record file";

    // Removal by bare name takes the records of both files, 131 in all.
    library.RemovePluginInstruments("Piano.sf2");
    EXPECT_EQ(library.CountRecords(), before);
}

TEST_F(InstrumentDBTest, SavedPluginStatesBecomeNumberedInstrumentsOfThePlugin) {
    // This instrument already has the name the first saved state will get, but belongs to another
    // plug-in.
    WriteText(db / "CustomOther.qvINST",
              "name=\"Pad (VSTi)\"; kind=VSTI; _file=\"/usr/lib/vst/Other.so\"; _program=1; \r\n");
    InstrumentDB library(db.c_str());
    gInstrumentDB = &library;
    const uint8 state[] = {1, 2, 3, 4};
    Record2* first = library.AddVSTiInstrument("Synth.dll", state, 4, "Pad", 5);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "Pad (VSTi)") << "another plug-in's Pad does not take the name";
    const Instrument* instrument = InstrumentDB::InstrumentOf(first);
    // The state's file name joins the plug-in name, here without its .dll ending, and the full
    // instrument name.
    EXPECT_STREQ(instrument->chunk.Text(), "Synth-Pad (VSTi).qvVSTI");
    EXPECT_EQ(instrument->chunk_channel, 5);
    EXPECT_EQ(instrument->program, 0);
    EXPECT_EQ(instrument->bank_msb, 0);
    EXPECT_EQ(ReadText(db / "Synth-Pad (VSTi).qvVSTI"), std::string("\x01\x02\x03\x04", 4));
    // The instrument file is written at once, without a call to SaveModified.
    EXPECT_TRUE(fs::exists(db / "Synth.dll.qvINST"));

    // The name is now taken within this plug-in, so a number is added before the suffix.
    EXPECT_STREQ(library.AddVSTiInstrument("Synth.dll", state, 4, "Pad", 5)->name, "Pad 2 (VSTi)");
    EXPECT_STREQ(library.AddVSTiInstrument("Synth.dll", state, 4, "Pad", 5)->name, "Pad 3 (VSTi)");
    EXPECT_TRUE(fs::exists(db / "Synth-Pad 3 (VSTi).qvVSTI"));
    // The upper-case ending stays; '/' becomes '^' and characters a file name cannot hold '_'.
    Record2* odd = library.AddVSTiInstrument("Synth.DLL", state, 4, "a?b/../c", 1);
    ASSERT_NE(odd, nullptr);
    // The record keeps the name as typed; only the file name is changed, so the slashes cannot
    // lead into another folder.
    EXPECT_STREQ(odd->name, "a?b/../c (VSTi)");
    EXPECT_TRUE(fs::exists(db / "Synth.DLL-a_b^..^c (VSTi).qvVSTI"));

    const int32 count = library.CountRecords();
    // An empty state is refused before a record is made, so the count does not move.
    EXPECT_EQ(library.AddVSTiInstrument("Synth.dll", state, 0, "Empty", 1), nullptr);
    EXPECT_EQ(library.CountRecords(), count);

    // Reloaded, the instruments read back with their states, and a track takes the saved state.
    InstrumentDB again(db.c_str());
    ASSERT_EQ(again.LoadInstrumentFileOf((db / "Synth.dll").c_str(), 0), 0)
        << "the plug-in file itself is absent";
    // The content does not matter here; the file just has to exist.
    WriteText(db / "Synth.dll", "plug-in");
    ASSERT_EQ(again.LoadInstrumentFileOf((db / "Synth.dll").c_str(), 0), 1);
    const Instrument* pad2 = again.FindInstrument("Synth.dll", "Pad 2 (VSTi)");
    ASSERT_NE(pad2, nullptr);
    EXPECT_STREQ(pad2->chunk.Text(), "Synth-Pad 2 (VSTi).qvVSTI");
    gInstrumentDB = &again;
    Instrument track;
    track.Load(pad2, nullptr, 0, nullptr);
    const std::vector<std::string> calls = sources.TakeCalls();
    ASSERT_EQ(calls.size(), 4u);
    // The third logged call passes on 4 bytes, the length of the state saved above.
    EXPECT_EQ(calls[2], "set state i1 4");
}

TEST(VSTiStateFileTest, StatesAreReadWholeAndHugeFilesRefused) {
    const fs::path folder = ProcessTempBase() / "vt-state-files";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<uint8> bytes;
    const fs::path big = folder / "big.qvVSTI";
    {
        std::ofstream out(big, std::ios::binary);
        const std::string block(1 << 20, 'y');
        // Six blocks of 1,048,576 bytes, so a reader that stops after one buffer would show in the
        // size.
        for (int32 i = 0; i < 6; ++i)
            out << block;
    }
    ASSERT_TRUE(VSTiStateFile::Read(big.c_str(), bytes));
    EXPECT_EQ(bytes.size(), size_t(6) << 20);

    const fs::path huge = folder / "huge.qvVSTI";
    std::ofstream(huge, std::ios::binary) << "z";
    // Resizing sets the length to one byte over the limit without writing that much data.
    fs::resize_file(huge, uint64(VSTiStateFile::kMaxStateSize) + 1);
    EXPECT_FALSE(VSTiStateFile::Read(huge.c_str(), bytes));
    // The vector still held the 6 MiB of the read before; a refusal must empty it, so old data
    // cannot pass for a state.
    EXPECT_TRUE(bytes.empty());
    std::ofstream(folder / "empty.qvVSTI", std::ios::binary);
    EXPECT_FALSE(VSTiStateFile::Read((folder / "empty.qvVSTI").c_str(), bytes));
    // A folder can be opened by path on some systems, so it has to be refused like an empty file.
    EXPECT_FALSE(VSTiStateFile::Read(folder.c_str(), bytes));
    // A leading dot in the name is kept. The ending .dll is dropped from the plug-in name, while
    // .so stays.
    EXPECT_EQ(VSTiStateFile::FileName("Synth.dll", ".hidden"), "Synth-.hidden.qvVSTI");
    EXPECT_EQ(VSTiStateFile::FileName("Synth.so", "x/y"), "Synth.so-x^y.qvVSTI");
    fs::remove_all(folder);
}

} // namespace
