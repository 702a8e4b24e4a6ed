/*
 * Checks chord and scale libraries that load their records from text files in a folder. Some tests
 * open the shipped data and compare it with the built-in standard sets or query it; others write a
 * few record lines into a temporary folder, open a library on it and look at what was kept. Saving
 * is checked from the outside, by reading the file's text or opening a second library on the same
 * folder. Chord text and the default chord take no library argument, so tests that use them first
 * install one through ChordLibrary::Scoped, which must stay alive while they run.
 */
#include "BaseClasses/Libraries/ChordDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "support/TempFolder.h"

namespace {

// The std::string wrapper makes the first + a string concatenation; two bare literals could not be
// added. Tests that add chords to a library opened here must first point its default path
// elsewhere.
const std::string kShippedDB = std::string(VELLATONE_TEST_DATA) + "/../../data/DB";

// Owns one folder for the length of a test. The name comes from the running test, so it can be
// built only inside a test body, and a second instance in the same test would wipe the first one's
// files.
class TempFolder {
public:
    TempFolder() {
        path = ProcessTempBase() /
               ("vt-chorddb-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by a run that ended before the destructor would otherwise be loaded as extra
        // records and upset the counts.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // closed before a library opens the file.
    void Write(const char* name, const std::string& text) const { std::ofstream(path / name) << text; }
    // A missing file yields an empty string, so a search for expected text then fails in the
    // calling test instead of throwing here.
    std::string Read(const char* name) const {
        std::ifstream in(path / name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path path;
};

// The shipped chord types, every root, in the three notations that are chord text, read back.
TEST(ChordDBTest, ShippedTypesOnEveryRootReadBackInEachNotation) {
    ChordDB library(kShippedDB.c_str());
    ChordLibrary::Scoped installed(&library);
    MemoryChordLibrary standard;
    standard.AddStandardChords();
    // The loop below compares with the standard set by index, so the shipped file must keep the
    // same order as well as the same count.
    ASSERT_EQ(library.CountRecords(), 31);
    const Scale cMajor("Major", 7, nullptr);
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        const Chord* type = library.ChordAt(i);
        ASSERT_NE(type, nullptr);
        ASSERT_NE(standard.ChordAt(i), nullptr);
        EXPECT_STREQ(type->name, standard.ChordAt(i)->name);
        EXPECT_STREQ(type->shortname, standard.ChordAt(i)->shortname);
        for (int32 notation : {kNotationLetters, kNotationUniversal, kNotationTraditional}) {
            for (int16 root = 0; root < 12; ++root) {
                Chord chord = *type;
                chord.base = root;
                chord.bass = Chord::kNoBass;
                // For letters the first test short-circuits and the chord keeps its plain root.
                // For the other notations ToScaleDegrees converts the chord in place and returns
                // false when the root is not a note of C major.
                if (notation != kNotationLetters && !chord.ToScaleDegrees(&cMajor, false)) {
                    // Roots outside the scale become altered degrees.
                    chord = *type;
                    // Writes the root as the scale note one semitone below, raised by one. Root 3
                    // gives below = 2, which is index 1 of the major table, so the chord becomes
                    // the sharpened second degree. The roots that get here are 1, 3, 6, 8 and 10,
                    // and each has a scale note directly beneath it, so the search ends before
                    // index 7.
                    chord.degree = 1;
                    const int16 below = int16((root + 11) % 12);
                    int16 index = 0;
                    while (index < 7 && Scale::kMajorTable[index] != below)
                        ++index;
                    chord.base = index;
                    chord.basealter = 1;
                }
                const std::string what = std::string(type->name) + " root " + std::to_string(root) +
                                         " notation " + std::to_string(notation);
                const char* symbol =
                    chord.FormatName(notation, &cMajor, false, false, nullptr, false, false, nullptr);
                Chord parsed = Chord::ChordFromText(symbol);
                // Both sides go back from degrees to plain roots before they are compared, since
                // one root can be spelled in more than one way. The remainder by 12 leaves the
                // octave out of the comparison.
                parsed.FromScaleDegrees(&cMajor, false);
                Chord expected = chord;
                expected.FromScaleDegrees(&cMajor, false);
                EXPECT_STREQ(parsed.name, type->name) << what << " '" << symbol << "'";
                EXPECT_EQ(parsed.base % 12, expected.base % 12) << what << " '" << symbol << "'";
            }
        }
    }
}

// Covers the forms a record line may take, which lines are refused, and what a save makes of them.
TEST(ChordDBTest, RecordsReadAndWriteAsTheLibraryFileSays) {
    TempFolder folder;
    folder.Write("Test.qvCHRD", "name=\"Bare\"; shortname=\"b\"; \r\n"
                                "name=\"One\"; shortname=\"o\"; notes1=1,0,5,8; kind=1; \r\n"
                                "name=\"Both\"; shortname=\"bo\"; notes=0,4; notes1=9,9,8; \r\n"
                                "shortname=\"nameless\"; notes=0; \r\n"
                                "name=\"Degrees\"; shortname=\"d\"; notes=0,2,4; relative=1; \r\n"
                                "name=\"" +
                                    std::string(200, 'x') + "\"; shortname=\"long\"; notes=0; \r\n");
    {
        ChordDB library(folder.path.c_str());
        // Six lines go in and three stay. The line without a name, the relative one and the one
        // with a 200-character name are dropped.
        ASSERT_EQ(library.CountRecords(), 3);
        Chord chord;
        // The record is called "Bare", so lookup by name ignores case. A record without notes is
        // still a valid chord with a count of 0.
        ASSERT_EQ(library.GetChord("bare", chord), 0);
        EXPECT_EQ(chord.notecount, 0);
        ASSERT_EQ(library.GetChord("One", chord), 0);
        // Entries in notes1 count from one and a 0 is skipped: 1,0,5,8 becomes 0,4,7.
        ASSERT_EQ(chord.notecount, 3);
        EXPECT_EQ(chord.notes[0], 0);
        EXPECT_EQ(chord.notes[1], 4);
        EXPECT_EQ(chord.notes[2], 7);
        EXPECT_EQ(chord.kind, 1);
        ASSERT_EQ(library.GetChord("Both", chord), 0);
        // With both lists present the second is not appended, which would give five notes. Its
        // third entry, 8, supplies the third note as 8 - 1 = 7.
        ASSERT_EQ(chord.notecount, 3);
        EXPECT_EQ(chord.notes[2], 7);
        EXPECT_EQ(library.GetChord("missing", chord), -1);
        char text[32];
        EXPECT_TRUE(library.ColumnValue(library.FindByName("Both", nullptr), "notecount", text, 32));
        EXPECT_STREQ(text, "3");
        // SaveModified goes by this mark, so a record changed or chosen for rewriting has to be
        // flagged first.
        library.RecordAt(0)->is_dirty = 1;
        library.RecordAt(1)->is_dirty = 1;
        EXPECT_EQ(library.SaveModified(), 0);
    }
    const std::string written = folder.Read("Test.qvCHRD");
    // A kind of zero is left out of the written line instead of being spelled out.
    EXPECT_EQ(written.find("_harmony"), std::string::npos);
    EXPECT_EQ(written.find("kind=0;"), std::string::npos);
    // The one-based list read from notes1 comes back as a zero-based notes list, with kind ahead
    // of it.
    EXPECT_NE(written.find("name=\"One\"; shortname=\"o\"; kind=1; notes=0,4,7; group2=\"\""),
              std::string::npos)
        << written;
}

// A record marked "relative" is a chord of scale steps: loaded, flagged and written back as such only
// while the relative-chords setting is on, dropped while it is off.
TEST(ChordDBTest, RelativeRecordsLoadOnlyWhileTheSettingIsOn) {
    TempFolder folder;
    folder.Write("Relative.qvCHRD", "name=\"Steps\"; shortname=\"s\"; notes=0,2,4; relative=1; \r\n"
                                    "name=\"Plain\"; shortname=\"p\"; notes=0,4,7; \r\n");
    for (const int32 setting : {0, 1}) {
        // Has to come before the library, because relative records are accepted or dropped while
        // the file loads.
        ScopedModelSetting relatives(ModelSetting::kUseChordsWithRelativeNotes, setting);
        ChordDB library(folder.path.c_str());
        // With the setting off "Plain" stands alone, 1 + 0; with it on "Steps" joins it, 1 + 1.
        EXPECT_EQ(library.CountRecords(), 1 + setting) << setting;
        Chord chord;
        ASSERT_EQ(library.GetChord("Plain", chord), 0);
        EXPECT_EQ(chord.relative, 0);
        if (setting == 0) {
            EXPECT_EQ(library.GetChord("Steps", chord), -1);
            continue;
        }
        ASSERT_EQ(library.GetChord("Steps", chord), 0);
        EXPECT_NE(chord.relative, 0);
        EXPECT_NE(chord.degree, 0);
        ASSERT_EQ(chord.notecount, 3);
        // Steps 0,2,4 of a major scale would be semitones 0,4,7, so a 7 here would mean the chord
        // was converted on loading.
        EXPECT_EQ(chord.notes[2], 4) << "kept in scale steps";
        Record2* steps = library.FindByName("Steps", nullptr);
        ASSERT_NE(steps, nullptr);
        PropertyList out;
        // Writing into a property list shows the record's line without touching the file. The
        // local starts at 0, so the 1 expected below must come from the written key.
        library.WriteRecord(steps, &out);
        int32 relative = 0;
        EXPECT_EQ(out.GetInt("relative", &relative, 0), 0);
        EXPECT_EQ(relative, 1);
    }
}

// The chord lists over every root and by top note: library order outside, roots inside, chords of scale
// steps taken as well, and a scale keeping only the chords it contains.
TEST(ChordDBTest, ChordListsOverAllRootsAndByTopNote) {
    ScopedModelSetting relatives(ModelSetting::kUseChordsWithRelativeNotes, 1);
    TempFolder folder;
    folder.Write("Lists.qvCHRD", "name=\"Major\"; shortname=\"M\"; notes=0,4,7; \r\n"
                                 "name=\"Steps\"; shortname=\"s\"; notes=0,2,4; relative=1; \r\n"
                                 "name=\"Seventh\"; shortname=\"7\"; notes=0,4,7,10; \r\n");
    ChordDB library(folder.path.c_str());
    ASSERT_EQ(library.CountRecords(), 3);
    // Turns a list into name and root pairs, so one comparison checks content and order together.
    const auto listed = [](const CxOwningList<Chord>& list) {
        std::vector<std::pair<std::string, int32>> out;
        for (int32 i = 0; i < list.CountItems(); ++i)
            out.emplace_back(list.ItemAt(i)->name, list.ItemAt(i)->base);
        return out;
    };

    CxOwningList<Chord> all;
    // A null scale means no filtering: three chords on twelve roots give 36 entries. Entry 25, for
    // example, is "Seventh" on root 1.
    library.ListChordsInScaleAllRoots(nullptr, all);
    ASSERT_EQ(all.CountItems(), 36);
    for (int32 i = 0; i < 36; ++i) {
        EXPECT_STREQ(all.ItemAt(i)->name, (i < 12 ? "Major" : i < 24 ? "Steps" : "Seventh")) << i;
        EXPECT_EQ(all.ItemAt(i)->base, i % 12) << i;
    }

    const Scale cMajor("Major", 7, Scale::kMajorTable);
    CxOwningList<Chord> inScale;
    library.ListChordsInScaleAllRoots(&cMajor, inScale);
    // "Steps" entries are set aside, so this comparison covers just the chords of fixed semitones.
    // Major triads fit C major on 0, 5 and 7. The seventh chord fits on 7 alone, as 7,11,2,5; on 0
    // it would need 10 and on 5 it would need 3.
    std::vector<std::pair<std::string, int32>> plain;
    for (const auto& [name, root] : listed(inScale)) {
        if (name != "Steps")
            plain.emplace_back(name, root);
    }
    EXPECT_EQ(plain, (std::vector<std::pair<std::string, int32>>{
                         {"Major", 0}, {"Major", 5}, {"Major", 7}, {"Seventh", 7}}));
    CxOwningList<Chord> onD;
    library.ListChordsInScale(cMajor, 2, onD);
    EXPECT_TRUE(listed(onD).empty()) << "D major and D7 lie outside C major; scale steps are skipped";

    // Top note G4: C major and A7 end on G; the scale keeps C major only.
    CxOwningList<Chord> byTop;
    // The root is the top note less the chord's last note, modulo 12: 67 - 7 = 60 gives 0, 67 - 4
    // = 63 gives 3, and 67 - 10 = 57 gives 9.
    library.ListChordsByTopNote(nullptr, 67, byTop);
    EXPECT_EQ(listed(byTop),
              (std::vector<std::pair<std::string, int32>>{{"Major", 0}, {"Steps", 3}, {"Seventh", 9}}));
    for (int32 i = 0; i < byTop.CountItems(); ++i) {
        const Chord* chord = byTop.ItemAt(i);
        if (chord->relative == 0) {
            // The octave has to be right too. For the seventh chord 9 + 10 = 19, so its octave
            // part must be 48 to reach 67.
            EXPECT_EQ(chord->OctavePart() + chord->base + chord->notes[chord->notecount - 1], 67) << i;
        }
    }
    CxOwningList<Chord> byTopInScale;
    library.ListChordsByTopNote(&cMajor, 67, byTopInScale);
    ASSERT_GE(byTopInScale.CountItems(), 1);
    // A7 holds pitch class 1, which C major lacks, so "Seventh" must be absent here.
    EXPECT_STREQ(byTopInScale.ItemAt(0)->name, "Major");
    for (int32 i = 0; i < byTopInScale.CountItems(); ++i)
        EXPECT_STRNE(byTopInScale.ItemAt(i)->name, "Seventh");

    // The chords of scale degrees alone, as stored: the lists above left every library chord re-rooted.
    CxOwningList<Chord> degreeChords;
    library.ListRelativeChords(degreeChords);
    ASSERT_EQ(degreeChords.CountItems(), 1);
    EXPECT_STREQ(degreeChords.ItemAt(0)->name, "Steps");
    EXPECT_EQ(degreeChords.ItemAt(0)->relative, 1);
    const Chord* stored = library.ChordAt(1);
    ASSERT_NE(stored, nullptr);
    // Compared with the stored chord's present root, not with a fixed number, because the earlier
    // listings may have moved it.
    EXPECT_EQ(degreeChords.ItemAt(0)->base, stored->base);
    // The list must hold a copy: sharing the library's own chord would give one object two owners.
    EXPECT_NE(degreeChords.ItemAt(0), stored);
}

// Adding a record must reach the disk without a call to SaveModified.
TEST(ChordDBTest, AddedChordIsWrittenToTheUserFileAtOnce) {
    TempFolder folder;
    ChordDB library(folder.path.c_str());
    const int16 notes[3] = {0, 4, 7};
    auto* chord =
        new Chord(Chord::ChordFromNotes("Major", 3, notes, Chord::kKeyboardChord, Chord::kNoBass, false));
    // The chord is handed over here and the test does not delete it. A null second argument puts
    // the record in the user chord file.
    ASSERT_NE(library.AddRecord(chord, nullptr), nullptr);
    EXPECT_NE(folder.Read("UserChords.qvCHRD").find("name=\"Major\""), std::string::npos);
    // The second library is opened while the first still exists, so what it finds can come only
    // from the file. A null result pointer makes GetChord a plain check for presence.
    ChordDB reloaded(folder.path.c_str());
    EXPECT_EQ(reloaded.GetChord("Major", nullptr), 0);
}

// The chord browser edits a record's chord in place and saves it; the record can be deleted: what chord text
// reads as for a new phrase follows both.
TEST(ChordDBTest, ARecordEditedInPlaceOrDeletedReachesTheNextPhrasesChord) {
    TempFolder folder;
    ChordDB library(folder.path.c_str());
    // DefaultChord takes no library argument; the scope makes this one the library it reads.
    ChordLibrary::Scoped scope(&library);
    const int16 notes[3] = {0, 4, 7};
    Record2* record = library.AddRecord(
        new Chord(Chord::ChordFromNotes("Major", 3, notes, Chord::kKeyboardChord, Chord::kNoBass, false)),
        nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Chord::DefaultChord().UsedNoteCount(), 3);
    // The record stores its object untyped; the cast holds because this record was created from a
    // Chord.
    auto* chord = static_cast<Chord*>(record->object);
    chord->notecount = 4;
    chord->notes[3] = 10;
    // Editing through the pointer bypasses the library, so the mark must be set by hand before the
    // save. Afterwards the default chord must show 0,4,7,10 and not a result remembered from the
    // first call.
    record->is_dirty = 1;
    library.SaveModified();
    EXPECT_EQ(Chord::DefaultChord().UsedNoteCount(), 4);
    EXPECT_EQ(Chord::DefaultChord().notes[3], 10);
    // This was the sole record, so the default chord has no notes left. The record and chord
    // pointers must not be used after this call.
    library.DeleteRecord(record);
    EXPECT_EQ(Chord::DefaultChord().UsedNoteCount(), 0);
}

TEST(ChordDBTest, UnknownNotesBecomeUserChordsOfTheLibrary) {
    TempFolder folder;
    ChordDB library(kShippedDB.c_str());
    // Sends new chords to the temporary folder. It must come before the first addition, or the
    // shipped data would be changed.
    library.SetDefaultPath((folder.path / "UserChords.qvCHRD").c_str(), 1);
    library.naming_mode = 3;
    const int32 before = library.CountRecords();

    uint8 triad[] = {60, 64, 67};
    Chord known;
    // Offsets 0,4,7 are already in the library, so the stored name is returned and no record is
    // added. The octave is 60 / 12 = 5.
    library.AddUserChordFromPitches(triad, 3, known, true, true, false);
    EXPECT_STREQ(known.name, "Major");
    EXPECT_EQ(known.octave, 5);
    EXPECT_EQ(library.CountRecords(), before);

    uint8 cluster[] = {60, 61, 62};
    Chord made;
    // Offsets 0,1,2 match nothing, so a chord is made, named from its intervals in this naming
    // mode, and stored under "User Defined".
    library.AddUserChordFromPitches(cluster, 3, made, true, false, false);
    EXPECT_STREQ(made.name, "(R-b2-2)");
    ASSERT_EQ(library.CountRecords(), before + 1);
    const Record2* record = library.FindByName("(R-b2-2)", "User Defined");
    ASSERT_NE(record, nullptr);
    EXPECT_NE(folder.Read("UserChords.qvCHRD").find("(R-b2-2)"), std::string::npos);
    // From now on the library knows the notes, by lookup and by name.
    const uint8 again[] = {62, 63, 64};
    // These pitches lie two semitones above the first cluster, so a match shows that intervals are
    // compared and not the pitches themselves.
    Chord found;
    ASSERT_EQ(library.FindByIntervals(again, 3, found, false), 0);
    EXPECT_STREQ(found.name, "(R-b2-2)");
    EXPECT_EQ(library.GetChord("(R-b2-2)", nullptr), 0);

    uint8 single[] = {70};
    Chord one;
    // A single note has no interval to name, and the library must not grow.
    library.AddUserChordFromPitches(single, 1, one, true, false, false);
    EXPECT_EQ(library.CountRecords(), before + 1);
}

// The chord builders name a chord through the library's common form: a note set the library lacks is named
// in the user's naming scheme, as a played one is, and nothing is added to the library.
TEST(ChordDBTest, ABuiltChordTheLibraryLacksIsNamedInTheNamingSchemeAndNotKept) {
    TempFolder folder;
    ChordDB library(kShippedDB.c_str());
    library.SetDefaultPath((folder.path / "UserChords.qvCHRD").c_str(), 1);
    // The call goes through the const base class, the form shared by chord libraries; the count
    // checks confirm that this path stores nothing.
    const ChordLibrary& common = library;
    const int32 before = library.CountRecords();

    const int16 cluster[3] = {0, 1, 2};
    const Chord built = Chord::ChordFromNotes("", 3, cluster, Chord::kKeyboardChord, Chord::kNoBass, false);
    struct Case {
        int32 mode;
        int16 root;
        const char* name;
    };
    // The same three notes are named by interval in mode 3, by semitones above the root in mode 4,
    // and with a fixed text in mode 0.
    for (const Case& c : {Case{3, 2, "(R-b2-2)"}, Case{4, 2, "(+1+2)"}, Case{0, 2, "New Chord"}}) {
        SCOPED_TRACE(c.mode);
        library.naming_mode = c.mode;
        Chord source = built;
        source.SetRoot(c.root);
        Chord named;
        common.AddUserDefinedChord(source, named);
        EXPECT_STREQ(named.name, c.name);
        // The root moves to 2 while the notes stay relative to it, so the last one is still 2 and
        // not 4.
        EXPECT_EQ(named.base, c.root);
        EXPECT_EQ(named.UsedNoteCount(), 3);
        EXPECT_EQ(named.notes[2], 2);
    }
    EXPECT_EQ(library.CountRecords(), before);
    EXPECT_EQ(library.FindByName("(R-b2-2)", "User Defined"), nullptr);

    // A known set keeps the library's name, its root on the lowest note.
    const int16 triad[3] = {0, 4, 7};
    Chord major = Chord::ChordFromNotes("", 3, triad, Chord::kKeyboardChord, Chord::kNoBass, false);
    // Root 4 with 0,4,7 is an E major triad; the name comes from the library and the root from the
    // source chord.
    major.SetRoot(4);
    Chord known;
    common.AddUserDefinedChord(major, known);
    EXPECT_STREQ(known.name, "Major");
    EXPECT_EQ(known.base, 4);
}

TEST(ScaleDBTest, FindersAnswerOverTheLibrary) {
    ScaleDB library(kShippedDB.c_str());
    ChordDB chords(kShippedDB.c_str());
    // Needed before the chord texts below are parsed, because ChordFromText looks chord types up
    // in the installed library.
    ChordLibrary::Scoped installed(&chords);
    ChordProgression progression;
    for (const char* text : {"C", "F", "G"})
        progression.AddChord(Chord::ChordFromText(text));
    const auto names = [](const CxOwningList<Scale>& list) {
        std::vector<std::string> out;
        for (int32 i = 0; i < list.CountItems(); ++i)
            out.push_back(std::string(list.ItemAt(i)->name) + "@" + std::to_string(list.ItemAt(i)->Base()));
        return out;
    };
    CxOwningList<Scale> all;
    library.FindMatchingScales(&progression, all, 0, false);
    const std::vector<std::string> found = names(all);
    // C, F and G together use all seven notes of C major. F major is ruled out because the G chord
    // contains B, where that scale has B flat.
    EXPECT_NE(std::find(found.begin(), found.end(), "Major@0"), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), "Major@5"), found.end());
    CxOwningList<Scale> majorMinor;
    // With 1 in place of 0 the answer narrows to major and minor scales. A minor, root 9, has the
    // same notes as C major, so both are listed.
    library.FindMatchingScales(&progression, majorMinor, 1, false);
    EXPECT_EQ(names(majorMinor), (std::vector<std::string>{"Major@0", "Minor@9"}));
    CxOwningList<Scale> untouched;
    library.FindMatchingScales(nullptr, untouched, 0, true);
    EXPECT_EQ(untouched.CountItems(), 0);

    int64 weights[12] = {};
    // Pitch classes 0, 4 and 7 carry equal weight. They also lie in F major and G major, so the
    // priority on 0 is what points to C.
    weights[0] = weights[4] = weights[7] = 10;
    int32 priorities[12] = {};
    priorities[0] = 5;
    Scale best;
    library.BestScaleForNotes(weights, &best, priorities);
    EXPECT_STREQ(best.name, "Major");
    EXPECT_EQ(best.Base(), 0);
}

TEST(ScaleDBTest, ShippedScalesAndRecordForms) {
    {
        ScaleDB library(kShippedDB.c_str());
        MemoryScaleLibrary standard;
        standard.AddStandardScales();
        int32 count = 0;
        // ScaleAt returns null past the last scale, which ends the count.
        while (standard.ScaleAt(count) != nullptr)
            ++count;
        ASSERT_EQ(library.CountRecords(), count);
        const Scale* major = library.FindScale("major", false);
        ASSERT_NE(major, nullptr);
        EXPECT_EQ(major->count, 7);
        const std::pair<const char*, const char*> kinds[] = {
            {"Major", "1"}, {"Minor", "8"}, {"Dorian", "64"}, {"Chromatic", "63"}};
        for (const auto& [name, kind] : kinds) {
            char text[16] = {};
            EXPECT_TRUE(library.ColumnValue(library.FindByName(name, nullptr), "scalekind", text, 16))
                << name;
            EXPECT_STREQ(text, kind) << name;
        }
        EXPECT_EQ(library.FindScale("nothing", false), nullptr);
        // With the flag set, an unknown name yields a scale without notes instead of null, so
        // callers can use the result directly.
        ASSERT_NE(library.FindScale("nothing", true), nullptr);
        EXPECT_EQ(library.FindScale("nothing", true)->count, 0);
    }
    TempFolder folder;
    folder.Write("T.qvSCAL", "name=\"Steps\"; intervals=2,2,1,2,2,2,1; \r\n"
                             "name=\"Open\"; intervals=2,2,1,2,2,2; \r\n"
                             "name=\"Fives\"; intervals=5,5,5; \r\n"
                             "name=\"Over\"; intervals=5,8,1; \r\n"
                             "notes=0,1; \r\n");
    ScaleDB library(folder.path.c_str());
    // The line that has notes but no name is dropped.
    ASSERT_EQ(library.CountRecords(), 4);
    // Each interval contributes the note it starts from, and the sum stops at the octave. "Steps"
    // gives 0,2,4,5,7,9,11 and its last 1 just closes the octave. "Open" has six intervals and so
    // six notes, without 11. "Over" reaches 5 + 8 = 13, past the octave, and keeps 0 and 5.
    const struct {
        const char* name;
        std::vector<int16> notes;
    } cases[] = {{"Steps", {0, 2, 4, 5, 7, 9, 11}},
                 {"Open", {0, 2, 4, 5, 7, 9}},
                 {"Fives", {0, 5, 10}},
                 {"Over", {0, 5}}};
    for (const auto& c : cases) {
        Scale scale;
        ASSERT_EQ(library.GetScale(c.name, scale), 0) << c.name;
        // Stops the test on a wrong count, so the loop below does not compare entries the scale
        // never filled.
        ASSERT_EQ(scale.count, int32(c.notes.size())) << c.name;
        for (size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_EQ(scale.intervals[i], c.notes[i]) << c.name;
    }
}

} // namespace
