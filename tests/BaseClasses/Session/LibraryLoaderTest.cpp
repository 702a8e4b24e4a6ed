/*
 * Runs the library start-up against a throwaway data folder and checks what it leaves on disk, in
 * the log and in the process-wide library pointers. The fixture empties that folder and the
 * captured messages before a test and frees the libraries after it. A typical test seeds the
 * folder from the shipped data, alters some files, and only then calls LoadLibraries, because the
 * result depends on what is on disk at that moment. SoundFont and plug-in instruments are brought
 * in by separate calls that come after LoadLibraries and add to the instrument library it built.
 */
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Session/StartupLogBook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Session/SoundFontInstrumentFile.h"
#include "BaseClasses/Variations/VariationRegistry.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "support/TempFolder.h"

namespace {

// The path climbs two levels from the test data folder set at build time, so it depends on the
// layout of the source tree. It serves both as the source for seeding and as the factory side of
// CheckLibraryFiles.
const std::string kShipped = std::string(VELLATONE_TEST_DATA) + "/../../data";

// The hooks take no context argument, so what they receive has to land at namespace scope. Tests
// read entries by position, which makes the order of messages part of what is checked.
std::vector<std::pair<std::string, int32>> gLog;
std::vector<std::string> gFatal;

void Log(const char* text, int32 level) {
    gLog.emplace_back(text, level);
}

// Returns instead of ending the process, so LoadLibraries goes on to return false and the test can
// look at the state left behind. Title "A" with text "B" is kept as "A|B".
void Fatal(const char* title, const char* text) {
    gFatal.push_back(std::string(title) + "|" + text);
}

class LibraryLoaderTest : public ::testing::Test {
protected:
    LibraryLoaderTest() {
        // The running test's name is part of the folder name, so two tests of this fixture do not
        // see each other's files.
        data = ProcessTempBase() /
               (std::string("vt-loader-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run have to go first: seeding skips files that exist, so they
        // would change the number copied.
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        gLog.clear();
        gFatal.clear();
        // The replaced hook is kept so that the destructor can put it back for whatever runs next
        // in this process.
        previousFatal = SetLibraryFatalFunction(Fatal);
    }
    ~LibraryLoaderTest() override {
        // The libraries are freed while their folder and the recording hook are still in place;
        // both are taken away only afterwards.
        FreeLibraries();
        delete SF2Synth::Existing();
        SetLibraryFatalFunction(previousFatal);
        std::filesystem::remove_all(data);
    }

    std::filesystem::path data;
    LibraryFatalFunction previousFatal = nullptr;
};

TEST_F(LibraryLoaderTest, SeedingCopiesMissingFilesAndNeverOverwrites) {
    const std::filesystem::path db = data / "DB";
    std::filesystem::create_directories(db);
    // This text differs from the shipped scales, so an overwrite would show up in the comparison
    // below.
    std::ofstream(db / "Scales.qvSCAL") << "name=\"Mine\"; notes=0,1; \r\n";
    const int32 copied = SeedFactoryData(kShipped.c_str(), data.c_str());
    // A lower bound, so that adding shipped files does not break the test.
    EXPECT_GE(copied, 5);
    EXPECT_TRUE(std::filesystem::exists(db / "Chords.qvCHRD"));
    std::ifstream in(db / "Scales.qvSCAL");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "name=\"Mine\"; notes=0,1; \r\n");
    // Nothing is missing on the second run, so 0 files are copied. That is a success, unlike the
    // -1 for a source folder that does not exist.
    EXPECT_EQ(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    EXPECT_EQ(SeedFactoryData((data / "absent").c_str(), data.c_str()), -1);
}

// Without any libraries the program says so and ends as a failure, so that whatever started it knows.
TEST_F(LibraryLoaderTest, NoLibrariesEndTheProcessWithAFailureStatus) {
    // A null hook selects the built-in ending. With the fixture's recorder in place LoadLibraries
    // would return and the process would not exit.
    SetLibraryFatalFunction(nullptr);
    // The death test runs the call in a child process, so the exit does not end the test run. The
    // pattern is matched against what the child writes to standard error.
    EXPECT_EXIT(LoadLibraries(data.c_str(), nullptr), ::testing::ExitedWithCode(1),
                "Libraries cannot be located");
}

TEST_F(LibraryLoaderTest, SeededFolderLoadsEveryLibraryWithThirteenStagePairs) {
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    EXPECT_TRUE(gFatal.empty());
    // Thirteen libraries with two lines each: one announcing the load and one giving the result.
    ASSERT_EQ(gLog.size(), 26u);
    // Even entries announce a load at level 0 and odd entries report its result at level 1.
    for (size_t i = 0; i < gLog.size(); ++i)
        EXPECT_EQ(gLog[i].second, int32(i % 2)) << gLog[i].first;
    const std::string db = LibraryPath(data.c_str(), "DB");
    // The table follows the load order. A library inserted in the middle shifts all later
    // positions, here and in the numbered checks below.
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
    // Pair i starts at entry 2 * i: the drum maps are pair 11, so they open at entry 22 and report
    // at entry 23. Calling rfind with position 0 tests only for a prefix.
    for (int32 i = 0; i < 13; ++i)
        EXPECT_EQ(gLog[size_t(2 * i)].first.rfind(openings[i], 0), 0u) << gLog[size_t(2 * i)].first;
    EXPECT_EQ(gLog[0].first, "Loading chords from '" + db + "'");
    EXPECT_EQ(gLog[1].first, "31 chords loaded");
    // The line goes on with the time taken, which varies from run to run, so only its start is
    // compared.
    EXPECT_EQ(gLog[3].first.rfind("272 guitar chords loaded, took ", 0), 0u) << gLog[3].first;
    EXPECT_EQ(gLog[8].first, "Loading factory phrases from '" + db + "/Phrases.qvPHRS'");
    EXPECT_EQ(gLog[7].first.rfind("175 instruments loaded, took ", 0), 0u) << gLog[7].first;
    EXPECT_EQ(gLog[23].first, "1 drum maps loaded");
    EXPECT_EQ(gLog[20].first.back(), ' ');

    ASSERT_NE(gPhraseDB, nullptr);
    ASSERT_NE(gChordVoicingDB, nullptr);
    ASSERT_NE(gGeneratorRegistry, nullptr);
    // The harmony classes reach their data through these lookups, which must point at the very
    // objects held by the globals.
    EXPECT_EQ(ChordLibrary::Current(), gChordDB);
    EXPECT_EQ(ScaleLibrary::Current(), gScaleDB);
    // Stored variations find their built-in prototypes.
    ASSERT_NE(gScriptDB, nullptr);
    ASSERT_EQ(VariationLibraryLookup::Current(), gScriptDB);
    // Equal counts mean that the script library holds as many records as there are registered
    // variations.
    EXPECT_EQ(gScriptDB->CountRecords(), VariationRegistry::Global().CountVariations());
    EXPECT_NE(VariationRegistry::Global().Find("Expression"), nullptr);
    // The name is that of the chord type alone; the root F# is not part of it.
    Chord chord = Chord::ChordFromText("F#m7");
    EXPECT_STREQ(chord.name, "Minor 7th");

    // The shipped General MIDI drum map and controller set.
    DrumMap* drums = gDrumMapDB->FindDrumMap(DrumMapDB::kGeneralMidiMap);
    ASSERT_NE(drums, nullptr);
    ASSERT_EQ(drums->notes.CountItems(), 47);
    EXPECT_STREQ(drums->notes.NoteAt(2)->name, "Side Stick");
    // The shown notes are a derived selection that has to be rebuilt from the full list: 21 of the
    // 47 notes are shown.
    drums->RebuildShownNotes();
    EXPECT_EQ(drums->shown_count, 21);
    const uint32 generalMidi = gArticulationDB->FindGeneralMidiSet();
    ASSERT_NE(generalMidi, ArticulationDB::kNoSet);
    CxString name;
    int32 number = 0, value = 0, status = 0, bytes = 0;
    // Status 224 is 0xE0, the MIDI pitch bend message. Its two data bytes give a range of 0 to
    // 16383, so 8192 is the centre, where the pitch is not bent.
    ASSERT_EQ(gArticulationDB->GetController(15, generalMidi, &name, &number, &value, &status, &bytes), 1);
    EXPECT_STREQ(name.Text(), "Pitch Bend");
    EXPECT_EQ(status, 224);
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(value, 8192);
    // The return value 0 means that no controller was delivered for this index. Outputs the caller
    // does not want may be passed as null.
    EXPECT_EQ(gArticulationDB->GetController(17, generalMidi, &name, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(gInstrumentDB->DefaultPercussionInstrument()->name.Text(), "Side Stick");
    EXPECT_EQ(gInstrumentDB->FindGeneralMidiProgram(19)->program, 19);
}

// The start-up builds the generator registry and hands its phrase generators to the phrase library,
// through which a stored generated phrase is set up again.
TEST_F(LibraryLoaderTest, PhraseLibraryHoldsTheGenerators) {
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    // The global points at the process-wide registry itself, not at a copy.
    ASSERT_EQ(gGeneratorRegistry, &GeneratorRegistry::Global());
    ASSERT_EQ(gGeneratorRegistry->CountRhythmGenerators(), 10);
    ASSERT_GT(gGeneratorRegistry->CountPhraseGenerators(), 0);
    EXPECT_EQ(PhraseLibraryLookup::Current(), gPhraseDB);
    for (int32 i = 0; i < gGeneratorRegistry->CountPhraseGenerators(); ++i) {
        const PhraseDefinition* entry = gGeneratorRegistry->PhraseGeneratorAt(i);
        const Record2* record = gPhraseDB->FindByName(entry->name.Text(), kGeneratorsGroup);
        ASSERT_NE(record, nullptr) << entry->name.Text();
        const PhraseDefinition* stored = PhraseDB::DefinitionOf(record);
        ASSERT_NE(stored, nullptr);
        // The library keeps a definition of its own, so the comparison goes by content: the same
        // generator name, and a rhythm generator present in both or in neither.
        EXPECT_NE(stored, entry);
        EXPECT_NE(stored->flags & PhraseDefinition::kGenerated, 0u);
        EXPECT_EQ(stored->generator->name, entry->generator->name);
        EXPECT_EQ(stored->rgenerator != nullptr, entry->rgenerator != nullptr);
    }

    PhraseDefinition bass;
    // The value is changed on a copy, because the registry's entry is shared by the whole process.
    bass.CopyFrom(*gGeneratorRegistry->FindPhraseGenerator("Bass Generator"), true);
    bass.generator->InitValue(0, 4.0f);
    CxBuffer out;
    ASSERT_EQ(bass.WriteChunk(out), 0);
    // The reader's length is the position writing has reached, so it covers just the bytes that
    // were written.
    CxBuffer in(out.buffer, out.offset);
    PhraseDefinition read;
    // Reading needs the phrase library to find the generator again, so it has to happen before
    // FreeLibraries below.
    ASSERT_EQ(read.ReadChunk(in), 0);
    ASSERT_NE(read.generator, nullptr);
    EXPECT_EQ(read.generator->name, CxString("Bass Generator"));
    // The value set before writing comes back, so the chunk carries the generator's settings and
    // not just its name.
    EXPECT_EQ(read.generator->GetValueAt(0, 0), 4.0f);
    ASSERT_NE(read.rgenerator, nullptr);
    EXPECT_EQ(read.rgenerator->name, CxString("Bass Rhythm"));
    EXPECT_EQ(gPhraseDB->GetPhrase("No Such Generator", kGeneratorsGroup, nullptr), -1);

    // Called here to check the state it leaves; the fixture's destructor calls it again, so a
    // repeated call has to be harmless.
    FreeLibraries();
    EXPECT_EQ(PhraseLibraryLookup::Current(), nullptr);
    EXPECT_EQ(gGeneratorRegistry, nullptr);
    // The registry object outlives the libraries, but its phrase generators are gone and a later
    // LoadLibraries has to build them again.
    EXPECT_EQ(GeneratorRegistry::Global().CountPhraseGenerators(), 0);
}

// Reads in binary mode so that line ends and sizes match the bytes on disk. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A data folder that cannot be made (a file stands where it should be) is said as such, naming it.
TEST_F(LibraryLoaderTest, SeedingSaysWhichFolderCouldNotBeMade) {
    std::ofstream(data / "blocked") << "a file";
    std::string failure;
    EXPECT_EQ(SeedFactoryData(kShipped.c_str(), (data / "blocked" / "VellatoneV3").c_str(), &failure), -1);
    // The message is the folder's path, a colon and a space, then the system's reason.
    EXPECT_EQ(failure.rfind((data / "blocked" / "VellatoneV3").string() + ": ", 0), 0u) << failure;
    EXPECT_NE(failure.find("Not a directory"), std::string::npos) << failure;
}

// Library files that cannot be loaded as they are: with a factory copy it takes their place and they
// are kept aside; without one they are only reported; an empty file of the user's own is no damage.
TEST_F(LibraryLoaderTest, DamagedLibraryFilesAreReplacedByTheFactoryCopyAndKept) {
    const std::filesystem::path db = data / "DB";
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    // The intact bytes are kept before the damage is done, as the reference for the repaired file.
    const std::string chords = ReadAll(db / "Chords.qvCHRD");
    // Cut short in the middle of a record; an aside name already taken is not overwritten.
    std::filesystem::resize_file(db / "Chords.qvCHRD", chords.size() / 2);
    // With this name taken, the damaged file has to be set aside under the next one, ending in
    // ".damaged.2".
    std::ofstream(db / "Chords.qvCHRD.damaged") << "older";
    // Emptying a shipped library counts as damage because a factory copy exists; Empty.qvCHRD
    // below is just as empty but has none and is not reported.
    std::ofstream(db / "Scales.qvSCAL", std::ios::trunc).flush();
    // The last field has no closing semicolon or line end, so the file reads as cut short, and no
    // factory copy can replace it.
    std::ofstream(db / "Mine.qvCHRD") << "name=\"Power\"; notes=0,7";
    std::ofstream(db / "Empty.qvCHRD").flush();
    // An ending without a line break does not count as damage in this binary file: it is absent
    // from the three problems below.
    std::ofstream(db / "GuitarChords.qvDAT", std::ios::app) << "binary, no line end";

    const std::vector<LibraryFileProblem> problems = CheckLibraryFiles(kShipped.c_str(), data.c_str());
    // The checks below rely on the order of the problems: Chords, Mine, Scales.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].path, (db / "Chords.qvCHRD").string());
    EXPECT_EQ(problems[0].reason, "the file ends in the middle of a record (it was cut short)");
    EXPECT_TRUE(problems[0].restored);
    EXPECT_EQ(problems[0].keptAs, (db / "Chords.qvCHRD.damaged.2").string());
    EXPECT_EQ(ReadAll(db / "Chords.qvCHRD"), chords);
    EXPECT_EQ(ReadAll(db / "Chords.qvCHRD.damaged"), "older");
    // The file set aside has half the original size, so it is the damaged one and not a second
    // factory copy.
    EXPECT_EQ(ReadAll(db / "Chords.qvCHRD.damaged.2").size(), chords.size() / 2);
    EXPECT_EQ(problems[1].path, (db / "Mine.qvCHRD").string());
    EXPECT_FALSE(problems[1].restored);
    // Without a replacement the user's file stays where it was, byte for byte.
    EXPECT_EQ(ReadAll(db / "Mine.qvCHRD"), "name=\"Power\"; notes=0,7");
    EXPECT_EQ(problems[2].path, (db / "Scales.qvSCAL").string());
    EXPECT_EQ(problems[2].reason, "the file is empty");
    EXPECT_TRUE(problems[2].restored);

    const std::string restored = DescribeLibraryFileProblem(problems[0]);
    EXPECT_NE(restored.find((db / "Chords.qvCHRD").string()), std::string::npos);
    EXPECT_NE(restored.find("cut short"), std::string::npos);
    EXPECT_NE(restored.find("factory copy"), std::string::npos);
    EXPECT_NE(restored.find("Chords.qvCHRD.damaged.2"), std::string::npos);
    EXPECT_NE(DescribeLibraryFileProblem(problems[1]).find("No factory copy"), std::string::npos);

    // Mended, the libraries load in full; a second check finds only the file without a factory copy.
    EXPECT_EQ(CheckLibraryFiles(kShipped.c_str(), data.c_str()).size(), 1u);
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    EXPECT_EQ(gChordDB->GetChord("Major", nullptr), 0);
}

// A shipped library with fewer records than its factory copy: cut at a line end it is damage and is
// repaired; changed by its user (a record taken out, every line a record) it is kept and named in the
// start-up log.
TEST_F(LibraryLoaderTest, AShippedLibraryReadingShortIsRepairedUnlessItsUserChangedIt) {
    const std::filesystem::path db = data / "DB";
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    const std::string chords = ReadAll(db / "Chords.qvCHRD");
    // The nested searches step over three line ends, so this is the offset where the fourth line
    // starts. For "a\nb\nc\nd\ne\n" the line ends are at 1, 3 and 5, giving 6, and the next line
    // starts at 8. The first case then keeps bytes 0 to 7; the second drops only bytes 6 and 7.
    const size_t third = chords.find('\n', chords.find('\n', chords.find('\n') + 1) + 1) + 1;
    const size_t fourth = chords.find('\n', third) + 1;
    // Something has to follow the fourth line, or cutting there would leave the file whole.
    ASSERT_LT(fourth, chords.size());
    struct Case {
        const char* what;
        std::string bytes;
        bool damaged;
    };
    const Case cases[] = {
        {"cut at a line end", chords.substr(0, fourth), true},
        {"a record taken out", chords.substr(0, third) + chords.substr(fourth), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first round leaves a file under this name; removing it lets every round start with
        // the plain aside name free.
        std::filesystem::remove(db / "Chords.qvCHRD.damaged");
        std::ofstream(db / "Chords.qvCHRD", std::ios::binary | std::ios::trunc) << c.bytes;
        // The log book is shared by the whole process, so it is emptied to make the text read
        // below come from this check alone.
        StartupLogBook::Get().Clear();
        const std::vector<LibraryFileProblem> problems = CheckLibraryFiles(kShipped.c_str(), data.c_str());
        const std::string logged = StartupLogBook::Get().Text();
        if (c.damaged) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_TRUE(problems[0].restored);
            EXPECT_EQ(ReadAll(db / "Chords.qvCHRD"), chords);
            EXPECT_EQ(ReadAll(db / "Chords.qvCHRD.damaged"), c.bytes);
        } else {
            EXPECT_TRUE(problems.empty());
            EXPECT_EQ(ReadAll(db / "Chords.qvCHRD"), c.bytes);
            // A file changed by its user is not returned as a problem, so the start-up log is
            // where its short count is made known.
            EXPECT_NE(logged.find((db / "Chords.qvCHRD").string()), std::string::npos) << logged;
        }
    }
}

TEST_F(LibraryLoaderTest, MissingMajorAndMinorAreAddedAndSaved) {
    const std::filesystem::path db = data / "DB";
    std::filesystem::create_directories(db);
    // One chord that is neither major nor minor, and no scale file at all, so both pairs of
    // defaults have to be added.
    std::ofstream(db / "Few.qvCHRD") << "name=\"Power\"; shortname=\"5\"; notes=0,7; \r\n";
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    // The one chord from the file plus the added major and minor.
    EXPECT_EQ(gLog[1].first, "3 chords loaded");
    // For scales the logged count is that of the files, taken before the two defaults are added,
    // so it says 0 while the library holds 2.
    EXPECT_EQ(gLog[5].first, "0 scales loaded");
    EXPECT_EQ(gScaleDB->CountRecords(), 2);
    Scale minor;
    ASSERT_EQ(gScaleDB->GetScale("Minor", minor), 0);
    EXPECT_EQ(minor.count, 7);
    // Index 6 is the seventh and last step of the natural minor scale 0, 2, 3, 5, 7, 8, 10.
    EXPECT_EQ(minor.intervals[6], 10);
    // The added entries go to separate user files in the DB folder.
    EXPECT_TRUE(std::filesystem::exists(db / "UserChords.qvCHRD"));
    EXPECT_TRUE(std::filesystem::exists(db / "UserScales.qvSCAL"));
    FreeLibraries();
    // A new library reads the folder from scratch, so finding the chord shows that it was saved
    // and not merely held in memory.
    ChordDB reloaded(db.c_str());
    EXPECT_EQ(reloaded.GetChord("Minor", nullptr), 0);
}

TEST_F(LibraryLoaderTest, EmptyChordLibraryReachesTheFatalHookAndStops) {
    std::filesystem::create_directories(data / "DB");
    EXPECT_FALSE(LoadLibraries(data.c_str(), Log));
    ASSERT_EQ(gFatal.size(), 1u);
    // The Part's text, then the file and why it gave no chord.
    EXPECT_EQ(gFatal[0], "Vellatone Fatal Error|Fatal error when loading Vellatone:\nLibraries cannot be "
                         "located. Abort.\n\n" +
                             (data / "DB" / "Chords.qvCHRD").string() + ": No such file or directory.");
    // Only the line announcing the chords was logged. Loading stops at this first library, so the
    // later ones are not created and their pointers stay null.
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gScaleDB, nullptr);
    EXPECT_EQ(gInstrumentDB, nullptr);
}

// The first start with Debian's General MIDI SoundFont installed: its piano becomes the default.
TEST_F(LibraryLoaderTest, FirstStartImportsTheInstalledGeneralMidiSoundFont) {
    // The SoundFont comes from a system package, so a machine without it skips the test instead of
    // failing.
    if (!std::filesystem::exists(kDefaultSoundFontPath))
        GTEST_SKIP() << "no General MIDI SoundFont at " << kDefaultSoundFontPath << " (fluid-soundfont-gm)";
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    // Declared before the scope object that points to it, so it is destroyed after that object.
    RecordingNotifier notices;
    UserNotifier::Scoped shown(&notices);
    // The installed one and the metronome's shipped Click.
    EXPECT_EQ(LoadSoundFontInstruments(Log), 2);
    // The imported instruments are stored in the DB folder, in a file named after the SoundFont
    // with the instrument ending added.
    EXPECT_TRUE(std::filesystem::exists(data / "DB" / "default-GM.sf2.qvINST"));
    const Instrument* piano = gInstrumentDB->DefaultInstrument();
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(piano->kind, Instrument::kSoundFont);
    EXPECT_EQ(piano->bank_msb, 0);
    EXPECT_EQ(piano->program, 0);
    EXPECT_EQ(gInstrumentDB->RecordPath(piano->record), InstrumentDB::kPianoGroup);
    const Instrument* kit = gInstrumentDB->FindDrumKitInGroup(InstrumentDB::kPianoGroup);
    ASSERT_NE(kit, nullptr);
    // Bank 128 is where SoundFonts keep their drum kits, while the piano above is in bank 0.
    EXPECT_EQ(kit->bank_msb, 128);
    EXPECT_EQ(gInstrumentDB->GeneralMidiSoundFontName(), InstrumentDB::kGeneralMidiSoundFont);
    EXPECT_TRUE(notices.Alerts().empty());
}

// Without any SoundFont the General MIDI piano on the first MIDI output is the default, and the
// program says so once per run.
TEST_F(LibraryLoaderTest, WithoutSoundFontTheDefaultIsTheMidiPianoAndSaidOnce) {
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    SF2Synth* synth = SF2Synth::Get();
    // A file that does not exist imports nothing, which is reported as 0.
    EXPECT_EQ(ImportFirstSoundFont(synth, (data / "none.sf2").c_str()), 0);
    RecordingNotifier notices;
    UserNotifier::Scoped shown(&notices);
    // The notice appears once per process, so an earlier test may have used it up; resetting makes
    // the count below independent of test order.
    ResetNoSoundFontNotice();
    // The three lists run in parallel, with one index describing one SoundFont, so an entry has to
    // be added to all of them.
    synth->paths.AddItem(new CxString((data / "gone.sf2").c_str()));
    synth->names.AddItem(new CxString("gone.sf2"));
    synth->infos.AddItem(new CxString("1 preset in gone.sf2"));
    ConnectSoundFontInstrumentFiles(synth);
    synth->ScanSoundfontsFolder();
    // A listed SoundFont whose file is gone is dropped; the metronome's shipped Click stays, and the
    // default is still no SoundFont's.
    ASSERT_EQ(synth->names.CountItems(), 1);
    EXPECT_STREQ(synth->names.ItemAt(0)->Text(), "QVClick.sf2");
    const Instrument* instrument = gInstrumentDB->DefaultInstrument();
    ASSERT_NE(instrument, nullptr);
    EXPECT_STREQ(instrument->name.Text(), "Acoustic Piano");
    EXPECT_EQ(instrument->kind, Instrument::kMidi);
    const std::string none = (data / "none.sf2").string();
    // The path is given explicitly so that a SoundFont installed on this machine does not change
    // the result. The 1 is the shipped Click.
    EXPECT_EQ(LoadSoundFontInstruments(Log, none.c_str()), 1);
    // The second call has the same result but raises no further alert, so the count below stays at
    // 1.
    EXPECT_EQ(LoadSoundFontInstruments(Log, none.c_str()), 1);
    ASSERT_EQ(notices.Alerts().size(), 1u);
    EXPECT_EQ(notices.Alerts()[0].title, kNoSoundFontTitle);
    EXPECT_EQ(notices.Alerts()[0].text, kNoSoundFontText);
}

// The roster's plug-ins bring their instruments, found by the plug-in's path; the roster finds a
// plug-in's path and sharing option in the library.
TEST_F(LibraryLoaderTest, RosterPluginsLoadTheirInstrumentFiles) {
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    const std::filesystem::path plugin = data / "vst" / "Synth.so";
    std::filesystem::create_directories(plugin.parent_path());
    std::ofstream(plugin) << "plug-in";
    // The instrument file is found by adding its ending to the plug-in's full path. Its first
    // record describes the plug-in and its sharing option, the second an instrument.
    std::ofstream(plugin.string() + ".qvINST")
        << "vstiplugin=\"" << plugin.string() << "\"; create_new_instance=0; \r\n"
        << "name=\"Pad\"; kind=VSTI; _file=\"" << plugin.string() << "\"; _program=2; \r\n";
    VSTiRoster* roster = VSTiRoster::Get();
    // The roster has to know the plug-in before LoadPluginInstruments runs, since that call takes
    // its plug-ins from there.
    roster->AddPluginEntry("Synth.so", "", plugin.c_str());
    ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    EXPECT_EQ(LoadPluginInstruments(), 1);
    const Instrument* pad = gInstrumentDB->FindInstrument("Synth.so", "Pad");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->source_index, 0);
    EXPECT_EQ(pad->program, 2);
    EXPECT_EQ(roster->InstrumentFilePath(plugin.c_str()), plugin.string() + ".qvINST");
    CxString path;
    // Starts at 1 so that the expected 0 shows the value was really written, taken from
    // create_new_instance=0 in the file.
    int32 option = 1;
    // The name is given in different case from "Synth.so" and is still found, so the lookup
    // ignores case.
    ASSERT_TRUE(InstrumentDB::LookupPlugin("SYNTH.so", &path, &option));
    EXPECT_EQ(option, 0);
    // The fixture does not delete the roster, so the test that filled it does, and later tests do
    // not inherit the entry.
    VSTiRoster::Delete();
}

} // namespace
