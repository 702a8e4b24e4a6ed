/*
 * Checks the phrase library on real files in a temporary folder: how records are read from the
 * factory text file, written back, renamed, and kept as binary files of their own in a folder per
 * group. A library merges the records of its file with write-protected ones made from the
 * generator registry, so record counts are compared with the registry's count. Most round trips
 * open one PhraseDB, save it, and open a second one on the same folder, so that only what reached
 * the disk can be found. The current phrase library and the model settings are global and are
 * reset around the tests.
 */
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads in binary so that line ends and high bytes compare exactly. A file that can't be opened
// gives an empty string.
std::string FileText(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    // Moves on by one character, so overlapping matches count too: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The definition belongs to the record, so the reference is good only as long as the library
// lives. The record must not be null.
const PhraseDefinition& Definition(const Record2* record) {
    return *PhraseDB::DefinitionOf(record);
}

std::string Column(PhraseDB& library, Record2* record, const char* key) {
    char out[128] = {};
    return library.ColumnValue(record, key, out, int32(sizeof(out))) ? std::string(out) : "<none>";
}

class PhraseDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be built before a library is opened or FactoryFile is called, since both look up
        // generators in it.
        BuildGeneratorRegistry(registry);
        ModelSettings::ResetAll();
    }
    void TearDown() override {
        // The libraries are locals of the test body and are gone by now, so the global pointer
        // must not stay on one of them.
        PhraseLibraryLookup::SetCurrent(nullptr);
        ModelSettings::ResetAll();
    }

    // Marks the records of the file dirty and saves them; the file's bytes afterwards.
    std::string SaveAll(PhraseDB& library) {
        for (int32 i = 0; i < library.CountRecords(); ++i) {
            // Write-protected records, such as the built-in generators, have no place in the file
            // and stay unmarked.
            if (library.RecordAt(i)->write_protected == 0)
                library.RecordAt(i)->is_dirty = 1;
        }
        EXPECT_EQ(library.SaveModified(), 0);
        return FileText(folder.Path() + "/" + PhraseDB::kFactoryFile);
    }

    // A factory file: a plain phrase with the older combined offset, and two generated phrases, one under
    // the line generator's old name.
    std::string FactoryFile() const {
        const GeneratorDescriptor& generic = *registry.FindPhraseGenerator("Generic Generator")->generator;
        // The control's key is taken from the registry, so the stored text matches the generator's
        // first control whatever it is called.
        const std::string key = generic.definitions[0].key.Text();
        return std::string("#Phrase Description\r\n") +
               "name=\"Two Notes\"; length=1024; explanation=\"Added 2015-03-07 10:20:30\"; "
               "_startbeat=0,256; _notelength=128,128; _noteindex=1,2; noteoffset=3,0; "
               "_noteflags=16,32769; _level=1,-2; @mine; \r\n"
               "name=\"Groove\"; length=2048; group2=\"Bass\"; _flags=832; _generator=\"Generic Generator\"; "
               "_numctrl=1; _ctrl=\"" +
               key +
               "\"; _cflags=1; _seed=7; _val=0.250; _rgenerator=\"Manual Editing\"; _rnumctrl=1; "
               "_rctrl=\"snap\"; _rcflags=1; _rseed=0; _rval=2.000; _time=0,256,768; _value=1,2,3; "
               "creationdate=\"2020-01-02\"; \r\n"
               "name=\"Old Line\"; length=1024; _flags=768; _generator=\"LineGen\"; \r\n";
    }

    TempFolder folder;
    // The libraries are given a pointer to this registry. As a member of the fixture it outlives
    // those made in a test body.
    GeneratorRegistry registry;
};

TEST_F(PhraseDBTest, AFileWithPlainAndGeneratedPhrasesKeepsItsBytesThroughTwoSaves) {
    folder.Write(PhraseDB::kFactoryFile, FactoryFile());
    std::string first;
    {
        PhraseDB library(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
        PhraseLibraryLookup::SetCurrent(&library);
        // The three phrases of the file come on top of one record for each phrase generator.
        ASSERT_EQ(library.CountRecords(), registry.CountPhraseGenerators() + 3);
        // The input uses older spellings which the writer replaces, so the first save may differ
        // from it. What must hold is that a second load and save changes nothing more.
        first = SaveAll(library);
    }
    std::string second;
    {
        PhraseDB library(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
        PhraseLibraryLookup::SetCurrent(&library);
        second = SaveAll(library);
    }
    EXPECT_EQ(first, second);
    // The writer's keys appear once per record, not again among the tags.
    for (size_t start = 0, end = 0; (end = first.find("\r\n", start)) != std::string::npos; start = end + 2) {
        // A record ends at "\r\n" and end + 2 steps over both bytes. Text after the last line end
        // is not looked at.
        const std::string line = first.substr(start, end - start);
        // The leading underscore matters: "_ctrl=" does not match within "_numctrl=" or "_rctrl=",
        // which are keys of their own.
        for (const char* key : {"_startbeat=", "_noteoffsetsemi=", "_time=", "_length=", "group2=", "_ctrl="})
            EXPECT_LE(Occurrences(line, key), 1u) << key << " in " << line;
    }
    // The older combined key is gone after saving. The newer "_noteoffsetsemi=" doesn't match
    // here, as more letters stand before its equals sign.
    EXPECT_EQ(Occurrences(first, "noteoffset="), 0u);
    EXPECT_NE(first.find("@mine"), std::string::npos);
}

// A custom phrase in a file of its own is saved as binary. The factory file must stay text even
// when it holds a single record, which makes it look like such a file.
TEST_F(PhraseDBTest, AFactoryFileOfOneRecordStaysTextAndKeepsItsRecord) {
    folder.Write(PhraseDB::kFactoryFile, "#Phrase Description\r\n"
                                         "name=\"Alone\"; length=1024; _startbeat=0; _notelength=128; "
                                         "_noteindex=1; _level=1; \r\n");
    std::string saved;
    {
        PhraseDB library(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
        PhraseLibraryLookup::SetCurrent(&library);
        ASSERT_NE(library.FindByName("Alone", nullptr), nullptr);
        saved = SaveAll(library);
    }
    // The heading has to be at position 0, as it marks the file as phrase text.
    EXPECT_EQ(saved.rfind("#Phrase Description\r\n", 0), 0u) << saved;
    PhraseDB again(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
    PhraseLibraryLookup::SetCurrent(&again);
    const Record2* alone = again.FindByName("Alone", nullptr);
    ASSERT_NE(alone, nullptr) << saved;
    EXPECT_EQ(Definition(alone).CountNotes(), 1);
}

TEST_F(PhraseDBTest, AFirstPhraseNameWithHighBytesKeepsTheWholeFile) {
    // The first record's name lies within the bytes that tell text from binary: a byte of 0xFF (the letters
    // of a UTF-8 name, a control byte) there took the file for no text, and every phrase of it was gone.
    for (const char* name : {"\xFFx", "ab\xFF", "\xC3\xA9t\xC3\xA9", "\x06x"}) {
        // The name begins at byte 27: 19 characters of heading, 2 for the line end and 6 for
        // name=" before it. Each round overwrites the file of the round before.
        folder.Write(PhraseDB::kFactoryFile, std::string("#Phrase Description\r\nname=\"") + name +
                                                 "\"; length=1024; _startbeat=0; _notelength=128; "
                                                 "_noteindex=1; _level=1; \r\n"
                                                 "name=\"Other\"; length=1024; _startbeat=0; "
                                                 "_notelength=128; _noteindex=1; _level=1; \r\n");
        std::string saved;
        {
            PhraseDB library(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
            PhraseLibraryLookup::SetCurrent(&library);
            ASSERT_NE(library.FindByName(name, nullptr), nullptr) << name;
            EXPECT_NE(library.FindByName("Other", nullptr), nullptr) << name;
            saved = SaveAll(library);
        }
        PhraseDB again(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
        PhraseLibraryLookup::SetCurrent(&again);
        // Looked up in the file that was saved, so the odd bytes have to survive the writing as
        // well as the reading.
        const Record2* record = again.FindByName(name, nullptr);
        ASSERT_NE(record, nullptr) << saved;
        EXPECT_STREQ(record->name, name);
    }
}

TEST_F(PhraseDBTest, ReadsNotesGeneratorsAndTagsAsStored) {
    folder.Write(PhraseDB::kFactoryFile, FactoryFile());
    PhraseDB library(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);

    // Names are found without regard to case, and a null group searches without one.
    Record2* plain = library.FindByName("two notes", nullptr);
    ASSERT_NE(plain, nullptr);
    const PhraseDefinition& notes = Definition(plain);
    ASSERT_EQ(notes.CountNotes(), 2);
    EXPECT_EQ(notes.NoteAt(1).startbeat, 256);
    // The older combined offset 3 is read as three steps and no semitones.
    EXPECT_EQ(notes.NoteAt(0).noteoffsetsteps, 3);
    EXPECT_EQ(notes.NoteAt(0).noteoffsetsemi, 0);
    EXPECT_EQ(notes.NoteAt(1).noteoffsetsteps, 0);
    // 32769 is 32768 + 1, and only the 1 remains after reading.
    EXPECT_EQ(notes.NoteAt(1).noteflags, 1u);
    // The stored level 1 comes back as -1, while the negative level of the second note is kept.
    EXPECT_EQ(notes.NoteAt(0).level, -1);
    EXPECT_EQ(notes.NoteAt(1).level, -2);
    char tag[32];
    // The date and time are taken out of the explanation text "Added 2015-03-07 10:20:30" and
    // become a tag.
    ASSERT_TRUE(plain->taglist->GetValue("creationdatetime", tag));
    EXPECT_STREQ(tag, "2015-03-07 10:20:30");
    ASSERT_TRUE(plain->taglist->GetValue("group2", tag));
    // A record stored without group2 is put into the group "User".
    EXPECT_STREQ(tag, "User");
    ASSERT_TRUE(plain->taglist->GetValue("length", tag));
    // The tag counts beats, not ticks: 1024 / 256 = 4.
    EXPECT_STREQ(tag, "4");

    Record2* groove = library.FindByName("Groove", "Bass");
    ASSERT_NE(groove, nullptr);
    const PhraseDefinition& generated = Definition(groove);
    // The stored flags are kept and the bit that asks for regeneration is added while loading.
    EXPECT_EQ(generated.flags, 832u | PhraseDefinition::kNeedsRegeneration);
    ASSERT_NE(generated.generator, nullptr);
    EXPECT_STREQ(generated.generator->GetName(), "Generic Generator");
    EXPECT_FLOAT_EQ(generated.generator->GetValueAt(0, 0), 0.25f);
    EXPECT_EQ(generated.generator->definitions[0].random.seed, 7u);
    ASSERT_NE(generated.rgenerator, nullptr);
    EXPECT_STREQ(generated.rgenerator->GetName(), "Manual Editing");
    ASSERT_EQ(generated.rgenerator->slots[0].count, 3);
    // Without stored lengths every point reaches the next one, the last the phrase's end.
    const int32 lengths[] = {256, 512, 1280};
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(generated.rgenerator->slots[0].Points()[i].length, lengths[i]) << i;

    Record2* line = library.FindByName("Old Line", nullptr);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(Definition(line).generator, nullptr);
    // The generator's old name in the file leads to the generator under its present name.
    EXPECT_STREQ(Definition(line).generator->GetName(), "Line");

    struct Case {
        Record2* record;
        int32 genLength;
        const char* key;
        const char* expected;
    };
    // A plain phrase shows its own length. A generated one follows the setting: Groove is stored
    // with 2048 ticks, or 8 beats, yet shows 4 beats under 104. Under 2 it shows 2 bars, which are
    // 8 beats at four to the bar.
    const Case cases[] = {
        {plain, 1, "namewithlength", "Two Notes (4 beats)"},
        {plain, 1, "phrasekind", "2"},
        {plain, 1, "lengthbeats", "4 beats"},
        {groove, 104, "lengthbeats", "4 beats"},
        {groove, 104, "length", "4"},
        {groove, 2, "lengthbeats", "2 bars"},
        {groove, 2, "length", "8"},
        {groove, 2, "phrasekind", "1"},
        {groove, 2, "unknown", "<none>"},
    };
    for (const Case& c : cases) {
        // The setting is global and read when the column is asked for, so it is set anew for each
        // case.
        ModelSettings::Set(ModelSetting::kGenLength, c.genLength);
        EXPECT_EQ(Column(library, c.record, c.key), c.expected) << c.key << " " << c.genLength;
    }
}

// Generator names are compared without their case: a manual rhythm stored under another spelling is still
// the manual rhythm, with its points.
TEST_F(PhraseDBTest, AManualRhythmStoredInAnotherCaseKeepsItsPoints) {
    // Only the spelling of the rhythm's name and the stored lengths differ from the Groove record
    // of FactoryFile.
    const GeneratorDescriptor& generic = *registry.FindPhraseGenerator("Generic Generator")->generator;
    folder.Write(PhraseDB::kFactoryFile,
                 std::string("#Phrase Description\r\n") +
                     "name=\"Lower\"; length=2048; _flags=832; _generator=\"Generic Generator\"; _numctrl=1; "
                     "_ctrl=\"" +
                     generic.definitions[0].key.Text() +
                     "\"; _cflags=1; _seed=7; _val=0.250; _rgenerator=\"manual editing\"; _rnumctrl=1; "
                     "_rctrl=\"snap\"; _rcflags=1; _rseed=0; _rval=2.000; _time=0,256,768; _value=1,2,3; "
                     "_length=128,128,128; \r\n");
    PhraseDB library(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
    Record2* record = library.FindByName("Lower", nullptr);
    ASSERT_NE(record, nullptr);
    const GeneratorDescriptor* rhythm = Definition(record).rgenerator.get();
    ASSERT_NE(rhythm, nullptr);
    EXPECT_STREQ(rhythm->GetName(), "Manual Editing");
    ASSERT_EQ(rhythm->slots[0].count, 3);
    EXPECT_EQ(rhythm->slots[0].Points()[2].tick, 768);
    // A stored length wins over the derived one, which would be 2048 - 768 = 1280 for this last
    // point.
    EXPECT_EQ(rhythm->slots[0].Points()[2].length, 128);
}

TEST_F(PhraseDBTest, RecordsWithoutNameOrKnownGeneratorsAreDropped) {
    // Three records are to be lost: one without a name, one with an unknown generator, and one
    // whose generator is known but whose rhythm generator is not. The good record after them must
    // still be read.
    folder.Write(PhraseDB::kFactoryFile, "#Phrase Description\r\n"
                                         "length=256; _startbeat=0; \r\n"
                                         "name=\"Ghost\"; _flags=256; _generator=\"No Such Generator\"; \r\n"
                                         "name=\"Bad Rhythm\"; _flags=320; _generator=\"Generic Generator\"; "
                                         "_rgenerator=\"No Such Rhythm\"; \r\n"
                                         "name=\"Kept\"; length=256; \r\n");
    PhraseDB library(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
    EXPECT_EQ(library.CountRecords(), registry.CountPhraseGenerators() + 1);
    EXPECT_NE(library.FindByName("Kept", nullptr), nullptr);
}

TEST_F(PhraseDBTest, WriteProtectedGeneratorsStayInMemoryAndSomeAreHidden) {
    // The folder has no factory file, so the library holds nothing but the registry's generators.
    PhraseDB library(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
    const Record2* freehand = library.FindByName("Freehand", kGeneratorsGroup);
    ASSERT_NE(freehand, nullptr);
    EXPECT_EQ(freehand->inhibit_showing, 1);
    // No file belongs to this record.
    EXPECT_EQ(freehand->file_id, -1);
    EXPECT_EQ(library.FindByName("Chord Generator", kGeneratorsGroup)->inhibit_showing, 0);
    // Opening a library must not create the file when there is nothing to store.
    EXPECT_FALSE(Exists(folder.Path() + "/" + PhraseDB::kFactoryFile));
    PhraseDefinition found;
    // The old generator name works for lookups by the program too, not only for names read from a
    // file.
    EXPECT_EQ(library.GetPhrase("LineGen", kGeneratorsGroup, &found), 0);
    EXPECT_STREQ(found.name.Text(), "Line");
    EXPECT_EQ(library.GetPhrase("Nothing", nullptr, &found), -1);
    // A failed lookup returns -1 and leaves the caller's definition with its former content.
    EXPECT_STREQ(found.name.Text(), "Line");
}

TEST_F(PhraseDBTest, CustomPhrasesAreBinaryFilesOfTheirOwnAndRenamingReplacesThem) {
    const std::string custom = folder.Path() + "/Custom";
    ::mkdir(custom.c_str(), 0755);
    {
        PhraseDB library(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
        library.LoadCustomFolder(custom.c_str());
        // The definition is handed over to the library and never deleted here; the same goes for
        // the renamed ones below.
        auto* riff = new PhraseDefinition();
        riff->name = "Riff";
        riff->length = 512;
        riff->explanation = "Played by hand";
        riff->AddNote(PhraseNote(0, 128, 60, -1));
        library.StorePhrase(0, riff, "Rock");
        library.FindByName("Riff", "Rock")->taglist->Set("@favourite", nullptr);
        // The tag is written straight into the record's tag list, so the record is marked by hand
        // for SaveModified to write it out.
        library.FindByName("Riff", "Rock")->is_dirty = 1;
        library.SaveModified();
        ASSERT_TRUE(Exists(custom + "/Rock/Riff.qvPHRS"));
        // A binary phrase file is told by its first four bytes; a text file would begin with its
        // heading instead.
        EXPECT_EQ(FileText(custom + "/Rock/Riff.qvPHRS").substr(0, 4), "QVBN");

        auto* renamed = new PhraseDefinition();
        renamed->name = "Lick";
        renamed->length = 256;
        renamed->AddNote(PhraseNote(0, 64, 62, -1));
        // Takes the new definition, the group and the old name. The new file is written and the
        // old one removed within the call, with no SaveModified after it.
        library.RenamePhrase(renamed, "Rock", "Riff");
        EXPECT_FALSE(Exists(custom + "/Rock/Riff.qvPHRS"));
        EXPECT_TRUE(Exists(custom + "/Rock/Lick.qvPHRS"));
    }
    PhraseDB reread(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
    reread.LoadCustomFolder(custom.c_str());
    Record2* lick = reread.FindByName("Lick", "Rock");
    ASSERT_NE(lick, nullptr);
    EXPECT_EQ(Definition(lick).CountNotes(), 1);
    // The tag was set on Riff, so renaming carries the tags over to the new definition, and they
    // survive in the binary file.
    EXPECT_TRUE(lick->taglist->Has("@favourite"));
    // Takes the custom records out of memory again; a search through all groups no longer finds
    // the phrase.
    reread.UnloadCustomFolder();
    EXPECT_EQ(reread.FindByName("Lick", nullptr), nullptr);
}

TEST_F(PhraseDBTest, RenamingARecordOfASharedFileRewritesTheFileWithoutIt) {
    folder.Write(PhraseDB::kFactoryFile, "#Phrase Description\r\n"
                                         "name=\"First\"; length=256; _startbeat=0; _notelength=64; \r\n"
                                         "name=\"Second\"; length=256; _startbeat=128; _notelength=64; \r\n");
    PhraseDB library(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
    auto* renamed = new PhraseDefinition();
    renamed->name = "Third";
    renamed->length = 256;
    // Neither record stores a group, so they are found under "User". The definition passed in has
    // no notes, as only the files matter here.
    library.RenamePhrase(renamed, "User", "First");
    const std::string shared = FileText(folder.Path() + "/" + PhraseDB::kFactoryFile);
    EXPECT_EQ(shared.find("First"), std::string::npos);
    // The old name shares its file with another phrase, so the file can't just be deleted as a
    // custom one is. It is rewritten with the remaining record.
    EXPECT_NE(shared.find("Second"), std::string::npos);
    EXPECT_NE(library.FindByName("Third", "User"), nullptr);
    // The renamed phrase leaves the shared file for a file of its own. No custom folder is loaded,
    // so its group folder lies directly in the library's folder.
    EXPECT_TRUE(Exists(folder.Path() + "/User/Third.qvPHRS"));
}

} // namespace
