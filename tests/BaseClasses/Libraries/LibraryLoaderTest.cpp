/*
 * Runs the start-up sequence of the libraries on a temporary data folder: factory files are
 * seeded, a SoundFont may be imported, then LoadLibraries fills the global databases and
 * FreeLibraries takes them down. Seeding and importing have to come first, because loading reads
 * what lies in the folder at that time. Progress and fatal errors arrive through the plain
 * functions Log and Fatal, which collect them in globals for the tests to inspect.
 */
#include "BaseClasses/Libraries/LibraryLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Libraries/SoundFontInstrumentFile.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Libraries/VariationLibraryLookup.h"
#include "BaseClasses/Variations/VariationRegistry.h"

namespace {

const std::string kShipped = std::string(VELLATONE_TEST_DATA) + "/../../data";

// Message text and level, in the order of arrival. Globals outlive a single test, so the fixture
// empties them.
std::vector<std::pair<std::string, int32>> gLog;
std::vector<std::string> gFatal;

void Log(const char* text, int32 level) {
    gLog.emplace_back(text, level);
}

void Fatal(const char* title, const char* text) {
    // Title and text are joined with a bar so that one comparison covers both.
    gFatal.push_back(std::string(title) + "|" + text);
}

class LibraryLoaderTest : public ::testing::Test {
protected:
    LibraryLoaderTest() {
        data = std::filesystem::temp_directory_path() /
               (std::string("vt-loader-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        gLog.clear();
        gFatal.clear();
        // The hook is process-wide; the old one is kept and put back in the destructor.
        previousFatal = SetLibraryFatalFunction(Fatal);
    }
    ~LibraryLoaderTest() override {
        // Also runs after a failed assertion, after tests that loaded nothing and after a test
        // that has freed the libraries itself, so FreeLibraries must cope with nothing being
        // loaded. It comes before the folder is removed.
        FreeLibraries();
        SetLibraryFatalFunction(previousFatal);
        std::filesystem::remove_all(data);
    }

    std::filesystem::path data;
    LibraryFatalFunction previousFatal = nullptr;
};

TEST_F(LibraryLoaderTest, SeedingCopiesMissingFilesAndNeverOverwrites) {
    const std::filesystem::path db = data / "DB";
    std::filesystem::create_directories(db);
    // A user's own file under a factory name. Seeding has to leave its bytes alone while it adds
    // the files that are missing.
    std::ofstream(db / "Scales.qvSCAL") << "name=\"Mine\"; notes=0,1; \r\n";
    const int32 copied = SeedFactoryData(kShipped.c_str(), data.c_str());
    EXPECT_GE(copied, 5);
    EXPECT_TRUE(std::filesystem::exists(db / "Chords.qvCHRD"));
    std::ifstream in(db / "Scales.qvSCAL");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "name=\"Mine\"; notes=0,1; \r\n");
    // A second pass finds all files in place and copies none. That is 0, while a source folder
    // that doesn't exist gives -1.
    EXPECT_EQ(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    EXPECT_EQ(SeedFactoryData((data / "absent").c_str(), data.c_str()), -1);
}

TEST_F(LibraryLoaderTest, SeededFolderLoadsEveryLibraryWithThirteenStagePairs) {
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    EXPECT_TRUE(gFatal.empty());
    // 13 libraries with two messages each. Library i opens at index 2 * i with level 0 and reports
    // its result at 2 * i + 1 with level 1; the instruments, i = 3, are at 6 and 7. The assertion
    // stops the test here, as the indexes below would otherwise run past the end.
    ASSERT_EQ(gLog.size(), 26u);
    for (size_t i = 0; i < gLog.size(); ++i)
        EXPECT_EQ(gLog[i].second, int32(i % 2)) << gLog[i].first;
    const std::string db = LibraryPath(data.c_str(), "DB");
    const char* const openings[13] = {"Loading chords from '",
                                      "Loading guitar chords from '",
                                      "Loading scales from '",
                                      "Loading instruments from '",
                                      "Loading factory phrases from '",
                                      "Loading factory rhythms from '",
                                      "Loading templates from '",
                                      "Loading idea presets from '",
                                      "Loading articulation definitions from '",
                                      "Loading chord progressions from '",
                                      "Loading track templates from '",
                                      "Loading drum maps from '",
                                      "Loading chord voicings from '"};
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    for (int32 i = 0; i < 13; ++i)
        EXPECT_EQ(gLog[size_t(2 * i)].first.rfind(openings[i], 0), 0u) << gLog[size_t(2 * i)].first;
    EXPECT_EQ(gLog[0].first, "Loading chords from '" + db + "'");
    EXPECT_EQ(gLog[1].first, "30 chords loaded");
    // Only the start is compared, because the time taken differs from run to run.
    EXPECT_EQ(gLog[3].first.rfind("272 guitar chords loaded, took ", 0), 0u) << gLog[3].first;
    EXPECT_EQ(gLog[8].first, "Loading factory phrases from '" + db + "/Phrases.qvPHRS'");
    EXPECT_EQ(gLog[7].first.rfind("175 instruments loaded, took ", 0), 0u) << gLog[7].first;
    EXPECT_EQ(gLog[23].first, "1 drum maps loaded");
    EXPECT_EQ(gLog[20].first.back(), ' ');

    ASSERT_NE(gPhraseDB, nullptr);
    ASSERT_NE(gChordVoicingDB, nullptr);
    ASSERT_NE(gGeneratorRegistry, nullptr);
    // Loading also installs the databases as the current harmony libraries, which code such as
    // ChordFromText below relies on.
    EXPECT_EQ(ChordLibrary::Current(), gChordDB);
    EXPECT_EQ(ScaleLibrary::Current(), gScaleDB);
    // Stored variations find their built-in prototypes.
    ASSERT_EQ(VariationLibraryLookup::Current(), &VariationRegistry::Global());
    EXPECT_NE(VariationRegistry::Global().Find("Expression"), nullptr);
    Chord chord = Chord::ChordFromText("F#m7");
    EXPECT_STREQ(chord.name, "Minor 7th");
}

TEST_F(LibraryLoaderTest, MissingMajorAndMinorAreAddedAndSaved) {
    const std::filesystem::path db = data / "DB";
    std::filesystem::create_directories(db);
    std::ofstream(db / "Few.qvCHRD") << "name=\"Power\"; shortname=\"5\"; notes=0,7; \r\n";
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    // Power from the file plus the added Major and Minor make 3. The scale message is written
    // before its two additions, so it says 0 while the database then holds 2 records.
    EXPECT_EQ(gLog[1].first, "3 chords loaded");
    EXPECT_EQ(gLog[5].first, "0 scales loaded");
    EXPECT_EQ(gScaleDB->CountRecords(), 2);
    Scale minor;
    ASSERT_EQ(gScaleDB->GetScale("Minor", minor), 0);
    EXPECT_EQ(minor.count, 7);
    // The seventh note of the natural minor scale 0, 2, 3, 5, 7, 8, 10.
    EXPECT_EQ(minor.intervals[6], 10);
    EXPECT_TRUE(std::filesystem::exists(db / "UserChords.qvCHRD"));
    EXPECT_TRUE(std::filesystem::exists(db / "UserScales.qvSCAL"));
    // The loaded libraries go first, so that the lookup below can only succeed from what was saved
    // to disk.
    FreeLibraries();
    ChordDB reloaded(db.c_str());
    EXPECT_EQ(reloaded.GetChord("Minor", nullptr), 0);
}

TEST_F(LibraryLoaderTest, EmptyChordLibraryReachesTheFatalHookAndStops) {
    std::filesystem::create_directories(data / "DB");
    // One chord is enough for the missing ones to be added, as in the test above, but a library
    // with none at all ends the loading.
    EXPECT_FALSE(LoadLibraries(data.c_str(), Log));
    ASSERT_EQ(gFatal.size(), 1u);
    EXPECT_EQ(
        gFatal[0],
        "Vellatone Fatal Error|Fatal error when loading Vellatone:\nLibraries cannot be located. Abort.");
    // Just the opening message of the chords: no result follows and no later library is begun, so
    // their globals stay null.
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gScaleDB, nullptr);
    EXPECT_EQ(gInstrumentDB, nullptr);
}

// The first start with Debian's General MIDI SoundFont installed: its piano becomes the default.
TEST_F(LibraryLoaderTest, FirstStartImportsTheInstalledGeneralMidiSoundFont) {
    if (!std::filesystem::exists(kDefaultSoundFontPath))
        GTEST_SKIP() << "no General MIDI SoundFont at " << kDefaultSoundFontPath << " (fluid-soundfont-gm)";
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    // Reports 1 for the import and 0 when called again, so a later start doesn't import a second
    // time.
    EXPECT_EQ(ImportFirstSoundFont(data.c_str(), kDefaultSoundFontPath), 1);
    EXPECT_EQ(ImportFirstSoundFont(data.c_str(), kDefaultSoundFontPath), 0);
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    const Record2* piano = gInstrumentDB->DefaultInstrument();
    ASSERT_NE(piano, nullptr);
    EXPECT_TRUE(piano->taglist->ValueEquals("kind", "SF2"));
    // SoundFonts keep their drum kits in bank 128, so the percussion must have been imported along
    // with the melodic programs.
    EXPECT_NE(gInstrumentDB->FindProgram("SF2", 128, 0), nullptr);
}

// Without any SoundFont the first General MIDI program is the default.
TEST_F(LibraryLoaderTest, WithoutSoundFontTheDefaultIsTheFirstMidiProgram) {
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    // A SoundFont that doesn't exist counts as nothing imported, not as an error, and loading goes
    // on.
    EXPECT_EQ(ImportFirstSoundFont(data.c_str(), (data / "none.sf2").c_str()), 0);
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    const Record2* instrument = gInstrumentDB->DefaultInstrument();
    ASSERT_NE(instrument, nullptr);
    EXPECT_STREQ(instrument->name, "Acoustic Piano");
}

} // namespace
