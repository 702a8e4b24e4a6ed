/*
 * Checks the text form of tag sets: parsing, lookup, editing, writing back and validation.
 * TagSetParse turns a line of entries split by semicolons into a set that the caller owns, and
 * Format writes it out again. What Format writes must parse to a set that formats to the same
 * text, so values are quoted or altered where they would not survive. A leading @ marks a user tag
 * and stays part of the entry's name, though lookups can leave it out. Names match without regard
 * to case unless case_sensitive is set.
 */
#include "BaseClasses/Libraries/TagSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The buffer is sized from TextLength plus the terminator, so no entry is dropped for lack of
// room, as happens with the 16-byte buffer further down.
std::string Formatted(const TagSet& set) {
    std::vector<char> out(size_t(set.TextLength()) + 1, 0);
    set.Format(out.data(), int32(out.size()));
    return out.data();
}

// Shows each entry as [name|value] in stored order, so one string comparison checks count, order,
// names and values together.
std::string Entries(const TagSet& set) {
    std::string text;
    for (int32 i = 0; i < set.CountEntries(); ++i)
        text += "[" + std::string(set.EntryAt(i)->name.Text()) + "|" + set.EntryAt(i)->value.Text() + "]";
    return text;
}

} // namespace

TEST(TagSetTest, Grammar) {
    struct Case {
        const char* text;
        const char* entries;
    };
    // A semicolon inside quotes does not split, wherever the quotes stand, but the quotes are
    // removed just when they open the value: x"y;z"w keeps them. An escaped quote does not close
    // the value, and its backslash stays. An unclosed quote takes the rest of the text. After a
    // bare key, everything up to the next semicolon is dropped, so "rock pop" yields "rock". A
    // line break ends the text.
    const Case kCases[] = {
        {"", ""},
        {" ;; ", "[|]"},
        {"rock", "[rock|]"},
        {"rock; pop", "[rock|][pop|]"},
        {"rock pop", "[rock|]"},
        {"a=1; b", "[a|1][b|]"},
        {"key = \"a;b\" ; next", "[key|a;b][next|]"},
        {"tempo=120; @live; ", "[tempo|120][@live|]"},
        {"q=\"say \\\"hi\\\"\"; x=1", "[q|say \\\"hi\\\"][x|1]"},
        {"a=x\"y;z\"w; b=2", "[a|x\"y;z\"w][b|2]"},
        {"a=1\r\nb=2", "[a|1]"},
        {"a=\"open; b=2", "[a|open; b=2]"},
    };
    for (const Case& c : kCases) {
        std::unique_ptr<TagSet> set(TagSetParse(c.text));
        EXPECT_EQ(Entries(*set), c.entries) << c.text;
    }
    std::unique_ptr<TagSet> none(TagSetParse(nullptr));
    EXPECT_EQ(none->CountEntries(), 0);

    TagSet merged;
    merged.SetText("a=1; b=2");
    // Unlike in TagSetParse, the line break here separates entries, so c=4 arrives too. B=3
    // replaces b=2 at its old place and brings its own spelling of the key.
    merged.MergeText("B=3\r\nc=4");
    EXPECT_EQ(Entries(merged), "[a|1][B|3][c|4]");
}

TEST(TagSetTest, RemoveTakesEveryEntryOfTheKey) {
    // A damaged line may hold a key twice; a writer removes the key to write it itself and must not find
    // the second one still among the tags.
    std::unique_ptr<TagSet> set(TagSetParse("lengths=512; mood=calm; lengths=256; @mine"));
    set->Remove("lengths");
    EXPECT_EQ(Entries(*set), "[mood|calm][@mine|]");
    // The name without @ removes the user tag as well.
    set->Remove("mine");
    EXPECT_EQ(Entries(*set), "[mood|calm]");
}

TEST(TagSetTest, ControlCharactersInsideValuesKeepTheTagsBehind) {
    // The record readers keep such characters in names and categories; the tags behind them stay.
    std::unique_ptr<TagSet> set(TagSetParse("name=\"Blu\x1f"
                                            "e\"; category=Pi\x7f\x01no; creationdate=2020-01-02"));
    // The literal is split after \x1f because a hex escape takes all hex digits that follow, and
    // the "e" of "Blue" is one.
    EXPECT_EQ(Entries(*set), "[name|Blu\x1f"
                             "e][category|Pi\x7f\x01no][creationdate|2020-01-02]");
    // The value is written without them, and that reads back as written.
    const std::string written = Formatted(*set);
    std::unique_ptr<TagSet> again(TagSetParse(written.c_str()));
    EXPECT_EQ(Formatted(*again), written);
    EXPECT_EQ(again->CountEntries(), 3);
}

TEST(TagSetTest, MatchingUserTagsAndCase) {
    std::unique_ptr<TagSet> set(TagSetParse("@Live; mood=calm"));
    EXPECT_TRUE(set->Has("live"));
    EXPECT_TRUE(set->Has("@live"));
    // An entry without a value is present for Has but not for HasValue.
    EXPECT_FALSE(set->HasValue("live"));
    EXPECT_TRUE(set->HasValue("MOOD"));
    set->case_sensitive = true;
    EXPECT_FALSE(set->Has("live"));
    EXPECT_FALSE(set->Has("@live"));
    EXPECT_TRUE(set->Has("Live"));

    std::unique_ptr<TagSet> user(TagSetParse("@live"));
    // Setting the plain name replaces the user tag instead of adding a second entry, and the @ is
    // lost with it.
    user->Set("live", "");
    EXPECT_EQ(Entries(*user), "[live|]");

    TagSet edits;
    // With no "old" entry and an empty value there is nothing to store, so the result is false.
    // With the value "1" the entry is created under the new name. Renaming "new" to itself with
    // the same value changes nothing and is false again, while the last call changes both name and
    // value.
    EXPECT_FALSE(edits.Rename("old", "new", ""));
    EXPECT_TRUE(edits.Rename("old", "new", "1"));
    EXPECT_FALSE(edits.Rename("new", "new", "1"));
    EXPECT_TRUE(edits.Rename("new", "renamed", "2"));
    edits.SetInt("n", -4);
    edits.Set("@u", "x");
    EXPECT_EQ(Entries(edits), "[renamed|2][n|-4][@u|x]");
    // A user tag goes even when it has a value, as @u=x has.
    edits.RemoveUserTags();
    edits.Remove("RENAMED");
    EXPECT_EQ(Entries(edits), "[n|-4]");

    char small[3] = "";
    std::unique_ptr<TagSet> values(TagSetParse("words=\"rock, pop\"; long=abcdef; q=\"\"x\"\""));
    // Three bytes hold two characters and the terminator, so "abcdef" is cut to "ab" and the call
    // still returns true.
    EXPECT_TRUE(values->GetValue("long", small));
    EXPECT_STREQ(small, "ab");
    // Words are compared whole, split at commas and spaces: "pop" is found, while its beginning
    // "po" is not.
    EXPECT_TRUE(values->ValueHasWord("words", "pop"));
    EXPECT_TRUE(values->ValueHasWord("words", "rock"));
    EXPECT_FALSE(values->ValueHasWord("words", "po"));
    EXPECT_TRUE(values->ValueEquals("long", "ABCDEF"));
}

TEST(TagSetTest, FormattingAndRoundTrip) {
    std::unique_ptr<TagSet> set(TagSetParse("@a; b=1; @c=2; name=x; group=y; _id=3; Name=z"));
    char out[128];
    set->FormatUserTags(out, sizeof(out));
    EXPECT_STREQ(out, "a; c=2; ");
    // name, group and _id are left out as they belong to the record itself. That comparison heeds
    // case, so "Name" is written.
    set->FormatAttributes(out, sizeof(out));
    EXPECT_STREQ(out, "@a; b=1; @c=2; Name=z; ");
    // Each entry needs 10 bytes to spare.
    set->Format(out, 16);
    // After "@a; " 12 of the 16 bytes are left, enough for the next entry. After "b=1; " there are
    // 7, so writing stops at a whole entry.
    EXPECT_STREQ(out, "@a; b=1; ");

    // Values that would not read back whole are quoted; their quotes become apostrophes.
    TagSet tricky;
    tricky.Set("semi", "a;b");
    tricky.Set("quote", "say \"x\"");
    tricky.Set("lead", " padded");
    tricky.Set("line", "one\r\ntwo");
    tricky.Set("slash", "end;\\");
    const std::string text = Formatted(tricky);
    // A semicolon or a leading space forces quotes. Carriage return and line feed each become a
    // space. The backslash becomes a slash, because before the closing quote it would read as an
    // escape and leave the value open.
    EXPECT_EQ(text, "semi=\"a;b\"; quote=say 'x'; lead=\" padded\"; line=one  two; slash=\"end;/\"; ");
    std::unique_ptr<TagSet> again(TagSetParse(text.c_str()));
    EXPECT_EQ(Entries(*again), "[semi|a;b][quote|say 'x'][lead| padded][line|one  two][slash|end;/]");
    EXPECT_EQ(Formatted(*again), text);
}

TEST(TagSetTest, Validation) {
    struct Case {
        const char* text;
        const char* message; // null: acceptable
    };
    // A name allows neither space nor hyphen, while a value may hold spaces. A semicolon in a
    // value needs quotes around it, and the closing quote must be the last character.
    const Case kCases[] = {
        {"my tag", "Invalid tag: space character not allowed."},
        {"a;b", "Invalid tag: character ';' not allowed."},
        {"a-b=1", "Invalid tag: character '-' not allowed."},
        {"a=b;c", "Invalid tag: character ';' not allowed in value."},
        {"a=\"x;y\"", nullptr},
        {"a=\"x", "Invalid tag: missing closing '\"'."},
        {"a=\"x\"y", "Invalid tag: unexpected character after closing '\"'."},
        {"tempo=slow and steady", nullptr},
        {"rock", nullptr},
    };
    for (const Case& c : kCases) {
        const char* message = TagValidate(nullptr, c.text);
        if (c.message == nullptr)
            EXPECT_EQ(message, nullptr) << c.text;
        else
            EXPECT_STREQ(message, c.message) << c.text;
    }
}
