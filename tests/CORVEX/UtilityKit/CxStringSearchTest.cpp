/*
 * Checks the string class where it finds, cuts, rewrites, splits, parses and compares text. Most
 * tests loop over a table of inputs and expected results, with a trace that names the failing row.
 * Pieces copies a split list into plain strings, so a whole result is compared at once. The float
 * table is shared by two tests: one reads it under the current locale, the other under a locale
 * with decimal commas, and both must give the same values.
 */
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxStringList.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(CxStringSearchTest, Searches) {
    const CxString s("name.ext.bak");
    EXPECT_TRUE(s.Contains("ext"));
    // An empty needle counts as found, even in an empty string.
    EXPECT_TRUE(s.Contains(""));
    EXPECT_TRUE(CxString().Contains(""));
    EXPECT_FALSE(s.Contains("EXT"));
    EXPECT_TRUE(s.Contains(CxString(".bak")));
    EXPECT_FALSE(s.Contains("bak."));

    EXPECT_TRUE(s.ContainsChar('x'));
    EXPECT_FALSE(s.ContainsChar('z'));
    // The terminator counts as a character here, so a search for 0 succeeds even on empty text.
    EXPECT_TRUE(s.ContainsChar('\0'));
    EXPECT_TRUE(CxString().ContainsChar('\0'));

    EXPECT_EQ(s.IndexOf(CxString(".ext")), 4);
    EXPECT_EQ(s.IndexOf(CxString("name")), 0);
    EXPECT_EQ(s.IndexOf(CxString("zip")), -1);
    // Agrees with Contains(""): an empty needle matches at position 0, while -1 is kept for a
    // needle that is absent.
    EXPECT_EQ(s.IndexOf(CxString()), 0);

    EXPECT_EQ(CxString("a;b;c").CountChar(';'), 2);
    // Counting stops before the terminator, although ContainsChar finds it.
    EXPECT_EQ(CxString("a;b;c").CountChar('\0'), 0);
}

TEST(CxStringSearchTest, PrefixesAndSuffixes) {
    const char* const kNull = nullptr;
    const CxString s("song.mid");
    // A null or empty affix is neither a prefix nor a suffix, unlike Contains(""), which is true.
    // Matching is case-sensitive, so "Song" fails, and an affix longer than the text fails too.
    const struct {
        const char* affix;
        bool startsWith;
        bool endsWith;
    } cases[] = {
        {kNull, false, false},       {"", false, false},     {"s", true, false},
        {"song", true, false},       {".mid", false, true},  {"song.mid", true, true},
        {"xsong.mid", false, false}, {"Song", false, false}, {"mid", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.affix == nullptr ? "null" : c.affix);
        EXPECT_EQ(s.StartsWith(c.affix), c.startsWith);
        EXPECT_EQ(s.EndsWith(c.affix), c.endsWith);
        // A CxString built from null is the empty text, which the "" row already covers, so only
        // the pointer overloads see null.
        if (c.affix != nullptr) {
            EXPECT_EQ(s.StartsWith(CxString(c.affix)), c.startsWith);
            EXPECT_EQ(s.EndsWith(CxString(c.affix)), c.endsWith);
        }
    }
}

TEST(CxStringSearchTest, SlicesAroundACharacter) {
    const CxString s("name.ext.bak");
    EXPECT_STREQ(s.Before('.').Text(), "name");
    // The second argument keeps the separator in the slice: at the end for Before, at the start
    // for After.
    EXPECT_STREQ(s.Before('.', true).Text(), "name.");
    // BeforeLast cuts at the last match. The final dot is at index 8, so 8 characters remain, or 9
    // when the dot is kept.
    EXPECT_STREQ(s.BeforeLast('.').Text(), "name.ext");
    EXPECT_STREQ(s.BeforeLast('.', true).Text(), "name.ext.");
    EXPECT_STREQ(s.After('.').Text(), "ext.bak");
    EXPECT_STREQ(s.After('.', true).Text(), ".ext.bak");

    const CxString abc("abc");
    // When the separator is missing, the third argument decides: true gives empty text, false
    // gives the whole text. The include flag has no effect then, as there is no separator to keep.
    for (bool include : {false, true}) {
        EXPECT_STREQ(abc.Before(':', include, true).Text(), "");
        EXPECT_STREQ(abc.Before(':', include, false).Text(), "abc");
        EXPECT_STREQ(abc.BeforeLast(':', include, true).Text(), "");
        EXPECT_STREQ(abc.After(':', include, true).Text(), "");
        EXPECT_STREQ(abc.After(':', include, false).Text(), "abc");
    }
    // The terminator can be searched for, but nothing after it is read.
    const CxString heap(std::string(40, 'h').c_str());
    // One text is stored inline and the other on the heap, so both kinds of storage are searched
    // up to their last character.
    for (const CxString* text : {&abc, &heap}) {
        EXPECT_STREQ(text->After('\0').Text(), "");
        EXPECT_STREQ(text->Before('\0').Text(), text->Text());
    }

    // Slices of up to 31 characters allocate nothing; longer ones get a block of their size.
    const CxString longText((std::string(40, 'x') + "|" + std::string(10, 'y')).c_str());
    // The bar is at index 40, so the head is over the inline limit and gets a block of exactly 40.
    // The 10 characters after it go inline, although their source is on the heap.
    const CxString head = longText.Before('|');
    EXPECT_EQ(head.Length(), 40);
    EXPECT_EQ(head.Capacity(), 40);
    const CxString tail = longText.After('|');
    EXPECT_STREQ(tail.Text(), "yyyyyyyyyy");
    EXPECT_FALSE(tail.UsesHeap());
}

TEST(CxStringSearchTest, SliceAfterASeparatorString) {
    const CxString s("a::b::c");
    // The first "::" starts at index 1 and the slice at index 3, past the whole separator. The
    // later "::" stays in the result.
    EXPECT_STREQ(s.After(CxString("::")).Text(), "b::c");
    EXPECT_STREQ(s.After(CxString("--")).Text(), "");
    // In this overload the second argument says what a missing separator gives: true returns the
    // whole text. In the character overload the same position means "keep the separator", so the
    // two calls are not interchangeable.
    EXPECT_STREQ(s.After(CxString("--"), true).Text(), "a::b::c");
    // An empty separator matches at 0 and has no length, so nothing is skipped.
    EXPECT_STREQ(s.After(CxString()).Text(), "a::b::c");
    // A separator at the very end leaves empty text, the same result as a missing separator gives
    // by default.
    EXPECT_STREQ(s.After(CxString("c")).Text(), "");
}

TEST(CxStringSearchTest, PathParts) {
    // Both slash kinds separate, and the cut is made at the last one of either kind. The directory
    // comes back with forward slashes and without the final one, so "a\b/c" gives "a/b" and "c".
    // An empty directory can mean a bare name or a file in the root, as "name" and "/song.mid"
    // show.
    const struct {
        const char* path;
        const char* directory;
        const char* fileName;
    } cases[] = {
        {"C:\\Music\\song.mid", "C:/Music", "song.mid"},
        {"/home/user/song.mid", "/home/user", "song.mid"},
        {"a/b\\c", "a/b", "c"},
        {"a\\b/c", "a/b", "c"},
        {"name", "", "name"},
        {"/song.mid", "", "song.mid"},
        {"dir/", "dir", ""},
        {"dir\\", "dir", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CxString path(c.path);
        EXPECT_STREQ(path.DirectoryPart().Text(), c.directory);
        EXPECT_STREQ(path.FileNamePart().Text(), c.fileName);
    }
}

TEST(CxStringSearchTest, Rewrites) {
    EXPECT_STREQ(CxString("a-b-c").WithoutChar('-').Text(), "abc");
    EXPECT_STREQ(CxString("---").WithoutChar('-').Text(), "");
    // The terminator is never treated as a character to remove.
    EXPECT_STREQ(CxString("abc").WithoutChar('\0').Text(), "abc");
    EXPECT_STREQ(CxString("a-b-c").ReplaceChar('-', '+').Text(), "a+b+c");
    EXPECT_STREQ(CxString("a-b-c").ReplaceChar('-', '-').Text(), "a-b-c");
    // Writing 0 over the first '-' ends the text there, so the rest is lost to readers of the
    // result.
    EXPECT_STREQ(CxString("a-b-c").ReplaceChar('-', '\0').Text(), "a");

    const CxString source("keep-me");
    // Both calls return new text and leave their object alone, so dropping the results must leave
    // the source as it was.
    source.WithoutChar('-');
    source.ReplaceChar('e', 'E');
    EXPECT_STREQ(source.Text(), "keep-me");

    // Bad characters are replaced one for one, so the length stays: the row of ten gives ten
    // underscores. Control characters below 0x20 and the byte 0xE9 are replaced, while 0x7F and
    // spaces pass. Dots are replaced only when the whole name is "." or ".."; in "../x" the slash
    // alone changes.
    const struct {
        const char* text;
        const char* safe;
    } safeCases[] = {
        {"a:b?c", "a_b_c"},
        {"x\xe9y", "x_y"},
        {"\"*/:<>?\\`|", "__________"},
        {"\x01\x1f\x7f ok.~", "__\x7f ok.~"},
        {"Plain Name (2).mid", "Plain Name (2).mid"},
        // A name from outside text stays inside the folder it is joined to.
        {"..", "__"},
        {".", "_"},
        {"...", "..."},
        {"../x", ".._x"},
    };
    for (const auto& c : safeCases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(CxString(c.text).SafeFileName().Text(), c.safe);
    }

    // Case changes happen in place and touch ASCII letters only, so 0xE9 and 0xC9 stay. The '['
    // comes right after 'Z' in ASCII and checks the upper end of the letter range.
    CxString upper("abc-z\xe9");
    upper.ToUpper();
    EXPECT_STREQ(upper.Text(), "ABC-Z\xe9");
    CxString lower("ABC-Z\xc9[");
    lower.ToLower();
    EXPECT_STREQ(lower.Text(), "abc-z\xc9[");
}

// Copies the texts in list order, so the result stays valid after the list has deleted its items.
std::vector<std::string> Pieces(const CxStringList& list) {
    std::vector<std::string> pieces;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        pieces.push_back(list.ItemAt(i)->Text());
    }
    return pieces;
}

TEST(CxStringSearchTest, Split) {
    using Texts = std::vector<std::string>;
    // A leading separator gives one empty piece, a run of separators counts as one, and a trailing
    // one adds nothing: ",a,,b," gives "", "a", "b". So ",,,"  gives a single empty piece, while
    // empty text gives none. A separator of 0 is not found and leaves the text whole.
    const struct {
        const char* text;
        char separator;
        Texts pieces;
    } cases[] = {
        {",a,,b,", ',', {"", "a", "b"}},
        {"abc", ';', {"abc"}},
        {"", ';', {}},
        {",,,", ',', {""}},
        {"C:\\a\\b", '\\', {"C:", "a", "b"}},
        {"one two  three", ' ', {"one", "two", "three"}},
        {"abc", '\0', {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CxStringList list;
        const CxString text(c.text);
        text.Split(list, c.separator);
        // The list owns the new pieces, so nothing is deleted by hand here.
        EXPECT_TRUE(list.ownsItems);
        EXPECT_EQ(Pieces(list), c.pieces);
        // Splitting must copy the pieces, not write terminators into the source.
        EXPECT_STREQ(text.Text(), c.text);
    }

    // Pieces are appended after what the list already holds; the list deletes them.
    CxStringList list;
    list.AddItem(new CxString("x"));
    list.AddItem(new CxString("y"));
    CxString(",a,,b,").Split(list, ',');
    EXPECT_EQ(Pieces(list), (Texts{"x", "y", "", "a", "b"}));

    const std::string longPiece(40, 'p');
    CxStringList longList;
    CxString((longPiece + "=" + longPiece).c_str()).Split(longList, '=');
    ASSERT_EQ(longList.CountItems(), 2);
    // A piece too long for inline storage gets a block of its exact length.
    EXPECT_EQ(longList.ItemAt(0)->Capacity(), 40);
    EXPECT_STREQ(longList.ItemAt(1)->Text(), longPiece.c_str());
}

TEST(CxStringSearchTest, Integers) {
    // Leading white space is skipped, then one sign directly before the digits is allowed, and
    // reading stops at the first other character. Without digits the result is 0, so callers can't
    // tell "abc" from "0". Values out of range stop at the nearest limit: 2147483648 gives
    // 2147483647. Leading zeros don't count towards that limit, however many there are.
    const struct {
        const char* text;
        int32 value;
    } cases[] = {
        {" 42abc", 42},
        {"abc", 0},
        {"", 0},
        {"-17", -17},
        {"+8", 8},
        {"\t\n 5", 5},
        {"- 5", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"000000000000000000000000000000000000000012", 12},
        {"123456789012345678901234567890", 2147483647},
        {"3.9", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CxString(c.text).AsInt32(), c.value);
    }
}

// An exponent without digits is ignored, so "7e+" reads as 7. Hexadecimal, "inf" and "nan" are not
// accepted: "0x10" stops at the x and gives 0. A value too small for a float, such as 1e-60, also
// gives 0.
const struct FloatCase {
    const char* text;
    float value;
} kFloatCases[] = {
    {"2.5", 2.5f}, {"1e3", 1000.0f}, {" -0.25x", -0.25f}, {"+4.", 4.0f},   {".5", 0.5f}, {"1E-2", 0.01f},
    {"7e", 7.0f},  {"7e+", 7.0f},    {"abc", 0.0f},       {".", 0.0f},     {"", 0.0f},   {"0x10", 0.0f},
    {"inf", 0.0f}, {"nan", 0.0f},    {"3,5", 3.0f},       {"1e-60", 0.0f},
};

void ExpectFloatCases() {
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(CxString(c.text).AsFloat(), c.value);
    }
}

TEST(CxStringSearchTest, Floats) {
    ExpectFloatCases();
}

// The user's locale may write decimals with a comma; parsing must still read '.'.
TEST(CxStringSearchTest, FloatsIgnoreTheLocale) {
    // Declared in this order so the locale is back before LOCPATH and the built locale go.
    struct RemovedFolder {
        std::string path;
        ~RemovedFolder() {
            // The path stays empty unless a folder was made below, so an installed locale leaves
            // nothing to delete.
            if (!path.empty())
                std::filesystem::remove_all(path);
        }
    } built;
    ScopedEnvironment environment;
    ScopedLocale locale(LC_NUMERIC);
    const char* chosen = nullptr;
    // Systems spell these locale names differently. A failed setlocale returns null and changes
    // nothing; the first one that succeeds stays in force for the rest of the test.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) {
        // Build one for this run when the machine has the locale sources but no compiled locale.
        char folder[] = "/tmp/vellatone-locale-XXXXXX";
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array.
        if (mkdtemp(folder) != nullptr) {
            built.path = folder;
            const std::string command =
                std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) {
                // The C library looks up LOCPATH when setlocale runs, so it must be set before the
                // next call.
                environment.Set("LOCPATH", folder);
                if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr)
                    chosen = "de_DE.UTF-8";
            }
        }
    }
    // Without such a locale the test could prove nothing, so it is skipped, not failed.
    if (chosen == nullptr) {
        GTEST_SKIP() << "no locale with decimal commas is installed";
    }
    // Makes sure the comma is really in force; otherwise the cases below would pass without
    // testing anything.
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    // A parser that followed the locale would read "2.5" as 2 and "3,5" as 3.5; the table wants
    // 2.5 and 3.
    ExpectFloatCases();
}

TEST(CxStringSearchTest, CompareNoCase) {
    // Letters are compared as upper case: '_' (0x5F) sorts after 'A' (0x41), though it is below
    // 'a' (0x61). Bytes above 0x7F count as negative, so 0xE9 sorts before 'A'. A text that is the
    // start of the other sorts first, and the result is exactly -1, 0 or 1.
    const struct {
        const char* a;
        const char* b;
        int32 result;
    } cases[] = {
        {"ABC", "abc", 0}, {"abc", "ABD", -1}, {"abc", "ab", 1},       {"ab", "abc", -1},
        {"_", "a", 1},     {"[", "Z", 1},      {"\xe9t\xe9", "a", -1}, {"", "", 0},
        {"", "a", -1},     {"a", "", 1},       {"\xe9", "\xc9", 1},    {"Song.MID", "song.mid", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(CompareNoCase(c.a, c.b), c.result);
        // Swapping the arguments must flip the sign, or sorting with this function would be
        // inconsistent.
        EXPECT_EQ(CompareNoCase(c.b, c.a), -c.result);
    }
}

TEST(CxStringSearchTest, CompareNoCaseN) {
    // A count of 0 or less compares nothing and gives 0. "abcd" and "ABCE" match over 3 characters
    // and differ at the fourth. Comparing also ends at a terminator, so a count of 10 on "abc" is
    // fine and "ab" sorts before "abc" at count 5.
    const struct {
        const char* a;
        const char* b;
        int32 count;
        int32 result;
    } cases[] = {
        {"abcd", "ABCE", 3, 0},      {"abcd", "ABCE", 4, -1}, {"abc", "xyz", 0, 0},  {"abc", "xyz", -3, 0},
        {"ab", "abc", 5, -1},        {"abc", "ab", 5, 1},     {"abc", "ABC", 10, 0}, {"ab", "abc", 2, 0},
        {"http://x", "HTTP:", 5, 0}, {"", "", 1, 0},          {"_x", "ax", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b + " / " + std::to_string(c.count));
        EXPECT_EQ(CompareNoCaseN(c.a, c.b, c.count), c.result);
    }
}

} // namespace
