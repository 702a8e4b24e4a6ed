/*
 * Exercises the language table from files on disk to looked-up texts. Each test writes language
 * files into a temporary folder, builds a table over it, chooses a language by name or from
 * settings, and asks for texts by number. The tests also pin down the fallback texts, the parser's
 * line and escape rules, the way lookup depends on the order of the file, and who owns the single
 * shared table.
 */
#include "CORVEX/UtilityKit/LanguageTable.h"

#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/CxSettings.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class LanguageTableTest : public ::testing::Test {
protected:
    // Made before any test body runs, so every table has an existing folder to load.
    LanguageTableTest() { fTemp.MakeFolder("Languages"); }

    std::string Folder() const { return fTemp / "Languages"; }
    void WriteLanguage(const std::string& name, const std::string& content) const {
        fTemp.Write("Languages/" + name, content);
    }
    // A table over the folder whose current language is the one file given.
    std::unique_ptr<LanguageTable> TableWith(const std::string& content) const {
        // The name before the brackets and the one inside them are both "Test". A second call in
        // the same test overwrites this file, so a table built earlier must not be expected to
        // read its old content again.
        WriteLanguage("Test (Test).txt", content);
        auto table = std::make_unique<LanguageTable>(Folder().c_str());
        // An EXPECT, because the ASSERT forms return without a value and can't be used in a
        // function that returns one.
        EXPECT_EQ(table->SelectByName("Test"), 0);
        return table;
    }

    TempFolder fTemp;
};

TEST_F(LanguageTableTest, OnlyBracketedNamesAreLanguages) {
    WriteLanguage("Deutsch (German).txt", "");
    WriteLanguage("English  (English).lng", "");
    WriteLanguage("readme.txt", "");
    WriteLanguage("Empty ().txt", "");
    WriteLanguage("Backwards )x(.txt", "");
    LanguageTable table(Folder().c_str());

    ASSERT_EQ(table.CountLanguages(), 2);
    const LanguageRecord* german = table.LanguageAt(0);
    EXPECT_STREQ(german->leadingName, "Deutsch");
    EXPECT_STREQ(german->bracketedName, "German");
    EXPECT_EQ(std::string(german->path), Folder() + "/Deutsch (German).txt");
    EXPECT_TRUE(german->entries->IsEmpty());
    EXPECT_STREQ(table.LanguageAt(1)->leadingName, "English");

    // A failed load must leave the registered languages alone, hence the count of 2 afterwards.
    EXPECT_EQ(table.LoadFolder(nullptr), -1);
    EXPECT_EQ(table.LoadFolder((fTemp / "missing").c_str()), kCxFileNotFound);
    EXPECT_EQ(table.CountLanguages(), 2);
}

TEST_F(LanguageTableTest, FileOfFourLinesGivesTwoEntries) {
    // The comment line gives no entry despite its quotes, nor does the line without a quote, so
    // number 3 falls back to "::3". The file holds a backslash followed by n, which the parser
    // turns into a real line break.
    auto table = TableWith("// a comment with \"quotes\"\n"
                           "1 \"First text\"\n"
                           "2 \"Two\\nlines\"\n"
                           "3 words without any quote\n");
    const CxList& entries = *table->LanguageAt(0)->entries;
    // Stops here on a wrong count, since the next line dereferences the first entry.
    ASSERT_EQ(entries.CountItems(), 2);
    EXPECT_EQ(static_cast<LanguageEntry*>(entries.ItemAt(0))->id, 1);
    EXPECT_STREQ(table->Text(1), "First text");
    EXPECT_STREQ(table->Text(2), "Two\nlines");
    EXPECT_STREQ(table->Text(3), "::3");
    EXPECT_STREQ(table->Text(-12), "::-12");
}

TEST_F(LanguageTableTest, LineAndEscapeRules) {
    struct Case {
        std::string content;
        int32 id;
        std::string text;
    };
    // In the zero-byte case the length 7 keeps just the first line, and 15 counts the zero byte
    // plus the 14 characters after it. The explicit lengths carry the zero into the file, and the
    // split literal keeps "\0" and "2" from merging into one octal escape. Parsing ends at that
    // byte, so number 2 is not found.
    const Case cases[] = {
        {"\r\n\r\n7 \"crlf\"\r\n\r\n8 \"next\"", 8, "next"},     // runs of line breaks, no final break
        {"  +5 x \"after anything\" tail", 5, "after anything"}, // blanks, sign, text after anything
        {"-3 \"negative\"", -3, "negative"},
        {"\"no number\"", 0, "no number"},
        {"1 \"tab\\there \\\"quoted\\\" \\\\ \\q\"", 1, "tab\there \"quoted\" \\ q"},
        {"1 \"runs to the end of its line\n2 \"two\"", 1, "runs to the end of its line"},
        {"1 \"backslash at the end\\", 1, "backslash at the end"},
        {std::string("1 \"cut\"\n2 \"hidden\"", 7) + std::string("\0"
                                                                 "2 \"after zero\"",
                                                                 15),
         2, "::2"},
        {"1 \"a\"\n2 \"first\"\n2 \"duplicate\"", 2, "first"}, // the first one looked at wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        auto table = TableWith(c.content);
        EXPECT_EQ(table->Text(c.id), c.text);
    }
}

TEST_F(LanguageTableTest, LookupSearchesOneHalfOfAnAscendingFile) {
    // With four entries the middle one is entry 2, counted from 0, with number 3. 1 is smaller and
    // is sought below it, 4 is larger and is sought above it.
    auto ascending = TableWith("1 \"one\"\n2 \"two\"\n3 \"three\"\n4 \"four\"\n");
    EXPECT_STREQ(ascending->Text(1), "one");
    EXPECT_STREQ(ascending->Text(4), "four");

    // Descending numbers: 4 is compared with entry 2 (number 2), then entries 2 and 3 are scanned.
    auto descending = TableWith("4 \"four\"\n3 \"three\"\n2 \"two\"\n1 \"one\"\n");
    EXPECT_STREQ(descending->Text(4), "::4");
    // Number 2 is still found because it is the middle entry itself. A language file has to list
    // its numbers in ascending order for all of them to be reachable.
    EXPECT_STREQ(descending->Text(2), "two");
}

TEST_F(LanguageTableTest, FallbacksWithoutLanguageOrEntries) {
    LanguageTable empty(Folder().c_str());
    // With no language chosen the answer is this fixed text; the "::number" form appears only once
    // a language is current.
    EXPECT_STREQ(empty.Text(1), "Invalid Language");
    EXPECT_EQ(empty.SelectByName(nullptr), -1);

    auto table = TableWith("");
    // Index 0 exists but its file yields no entries, and index 5 is past the only language; both
    // report -1.
    EXPECT_EQ(table->ParseFile(0), -1);
    EXPECT_EQ(table->ParseFile(5), -1);
    EXPECT_STREQ(table->Text(42), "::42");
    EXPECT_EQ(table->SelectByName("Klingon"), -1);
    EXPECT_EQ(table->CurrentIndex(), 0); // a failed choice keeps the current language
}

// Case is ignored up to the first blank and counts after it, so two names differing in their
// second word's case get different keys.
TEST_F(LanguageTableTest, KeysFoldTheFirstWordOnly) {
    EXPECT_EQ(LanguageTable::LanguageKey("german"), LanguageTable::LanguageKey("GERMAN"));
    EXPECT_EQ(LanguageTable::LanguageKey("german"), LanguageTable::LanguageKey("German"));
    EXPECT_NE(LanguageTable::LanguageKey("Swiss German"), LanguageTable::LanguageKey("Swiss german"));
    EXPECT_EQ(LanguageTable::LanguageKey("swiss German"), LanguageTable::LanguageKey("SWISS German"));
}

TEST_F(LanguageTableTest, SettingsChooseAndKeepTheLanguage) {
    WriteLanguage("Deutsch (German).txt", "1 \"Hallo\"\n");
    WriteLanguage("Francais (French).txt", "1 \"Bonjour\"\n");
    std::string settingsFolder = fTemp / "Settings";
    struct Case {
        const char* stored; // null: no stored choice
        const char* text;
        const char* storedAfterwards;
    };
    // Either name of a language selects it, but the bracketed one is stored afterwards. An unknown
    // stored name is kept and doesn't fall back to the first language.
    const Case cases[] = {
        {nullptr, "Hallo", "German"},    // the first registered language
        {"french", "Bonjour", "French"}, // the bracketed name in lower case
        {"Francais", "Bonjour", "French"},
        {"Klingon", "Invalid Language", "Klingon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(none)");
        auto settings = std::make_unique<CxSettings>("settings", settingsFolder.c_str(), true);
        // The cases share one settings folder, so anything stored by the case before is dropped
        // first.
        settings->MakeEmpty();
        if (c.stored != nullptr)
            settings->SetString(LanguageTable::kCurrentLanguageKey, c.stored);
        auto table = std::make_unique<LanguageTable>(Folder().c_str());
        table->Select(settings.get());
        EXPECT_STREQ(table->Text(1), c.text);
        // The table goes before the check, so the value read is the one left after its destructor
        // has run, and the settings outlive the table that was given their pointer.
        table.reset();
        EXPECT_STREQ(settings->GetString(LanguageTable::kCurrentLanguageKey, nullptr), c.storedAfterwards);
    }
}

TEST_F(LanguageTableTest, SingleInstance) {
    LanguageTable* first = LanguageTable::Instance();
    EXPECT_EQ(LanguageTable::Instance(), first);
    // Reset lets go of the table without deleting it, so the test still owns first and deletes it
    // below.
    LanguageTable::Reset();
    LanguageTable* second = LanguageTable::Instance();
    EXPECT_NE(second, nullptr);
    // Deleting a table that is no longer the shared one must not clear the pointer to the one that
    // is.
    delete first;
    EXPECT_EQ(LanguageTable::Instance(), second);
    // Deleting the single table forgets it, so the next use creates a fresh one.
    delete second;
    LanguageTable* third = LanguageTable::Instance();
    EXPECT_EQ(third->CountLanguages(), 0);
    // Leaves no shared table behind for later tests.
    delete third;
}

} // namespace
