/*
 * Checks the text that PropertyList writes and reads: lines of key=value; pairs with
 * comma-separated elements, quoted strings and blocks in braces. Some tests compare the written
 * text exactly through Written, others put literal text under a reader with Line and check what
 * the getters deliver, and the round-trip tests feed a setter's output back to its getter. The
 * file tests add opening, stepping through lines and scrambled storage. Lookups return 0 on
 * success and -1 on failure and work on the current line, so the order of EndLine, NextLine and
 * getter calls decides what is found.
 */
#include "BaseClasses/Libraries/PropertyList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "support/TempFolder.h"

namespace {

// The length is passed explicitly, so the comparison covers the whole text and does not stop at a
// zero byte.
std::string Written(const PropertyList& list) {
    return std::string(list.Text(), size_t(list.TextLength()));
}

// A reader over one line of text (the caller's buffer, not copied).
struct Line {
    // list is built on a pointer into source. Members are initialised in the order of their
    // declaration, so source has to stay declared above list.
    explicit Line(const char* text) : source(text), list(source.c_str(), nullptr) {}
    std::string source;
    PropertyList list;
};

} // namespace

TEST(PropertyListTest, SettersWriteExactPairs) {
    PropertyList list;
    list.SetInt("a", 1);
    list.SetInt("b", 2);
    list.EndLine();
    // Pairs end in a semicolon and a blank, the last one included, and EndLine puts CR LF behind
    // them.
    EXPECT_EQ(Written(list), "a=1; b=2; \r\n");

    // Setting a key again adds an element to its existing pair. The 3 therefore lands in front of
    // b, and the text behind it has to move along.
    PropertyList repeated;
    repeated.SetInt("a", 1);
    repeated.SetInt("b", 2);
    repeated.SetInt("a", 3);
    EXPECT_EQ(Written(repeated), "a=1,3; b=2; ");

    // Floats get three decimals: 0.12345 becomes 0.123 and -2 becomes -2.000. Binary data takes
    // two hex digits per byte, and a length of 0 still writes the key, with an empty value.
    PropertyList numbers;
    numbers.SetFloat("f", 0.12345f);
    numbers.SetFloat("g", -2.0f);
    numbers.SetInt("i", -5);
    numbers.SetBinary("h", "\x01\xAB", 2);
    numbers.SetBinary("z", "", 0);
    EXPECT_EQ(Written(numbers), "f=0.123; g=-2.000; i=-5; h=01AB; z=; ");

    // AddComment starts the unfinished line over: lost=1 disappears and the comment takes its
    // place, with a line end of its own. A comment therefore has to come before the first pair of
    // a line.
    PropertyList comment;
    comment.SetInt("lost", 1);
    comment.AddComment("x");
    comment.SetInt("kept", 2);
    EXPECT_EQ(Written(comment), "#x\r\nkept=2; ");
}

TEST(PropertyListTest, StringSettersConvertQuotesAndAddedLatin1) {
    // Double quotes become single ones, and the Latin-1 bytes C9 and B5 become E and u. The escape
    // \xC9 can stand directly before mile only because m is not a hex digit.
    PropertyList list;
    list.SetString("name", "say \"hi\"");
    list.SetString("name", "\xC9mile \"x\" \xB5");
    EXPECT_EQ(Written(list), "name=\"say 'hi'\",\"Emile 'x' u\"; ");

    // SetText keeps an inner double quote by escaping it, where SetString replaces it. A double
    // quote at the very end is written as an escaped single quote instead, as the element q shows.
    PropertyList text;
    text.SetText("t", "a\r\nb\"c");
    EXPECT_EQ(Written(text), "t=\"a\\n\\rb\\\"c\"; ");
    text.SetText("t", "q\"");
    EXPECT_EQ(Written(text), "t=\"a\\n\\rb\\\"c\",\"q\\'\"; ");

    // A line end in a plain string would break the record line.
    PropertyList broken;
    broken.SetString("s", "a\r\nb");
    EXPECT_EQ(Written(broken), "s=\"a  b\"; ");
}

TEST(PropertyListTest, BlocksNestAndReadBack) {
    PropertyList block;
    PropertyList list;
    block.SetString("name", "B");
    block.SetInt("status", 176);
    list.SetBlock("controller", block);
    // Without this call the second SetString would add C as another element of name, and
    // status=176 would turn up in the second controller too.
    block.MakeEmpty();
    block.SetString("name", "C");
    list.SetBlock("controller", block);
    EXPECT_EQ(Written(list), "controller={name=\"B\"; status=176; },{name=\"C\"; }; ");

    // One view serves both blocks, element 1 first and then element 0, so GetBlock has to replace
    // what the view showed before.
    PropertyList view;
    ASSERT_EQ(list.GetBlock("controller", view, 1), 0);
    char name[16] = "";
    EXPECT_EQ(view.GetString("name", name, 0), 0);
    EXPECT_STREQ(name, "C");
    ASSERT_EQ(list.GetBlock("controller", view, 0), 0);
    int32 status = 0;
    EXPECT_EQ(view.GetInt("status", &status, 0), 0);
    EXPECT_EQ(status, 176);
    // Elements count from 0, so index 2 lies behind the two controllers.
    EXPECT_EQ(list.GetBlock("controller", view, 2), -1);

    // Lookups in a block view stop at its closing brace.
    Line outer("k={a=1; b={c=2;}}; id=5; ");
    PropertyList inner;
    ASSERT_EQ(outer.list.GetBlock("k", inner, 0), 0);
    int32 value = 0;
    // id stands right behind the closing brace of k. The view has to miss it, while the outer list
    // finds it below.
    EXPECT_EQ(inner.GetInt("id", &value, 0), -1);
    PropertyList nested;
    ASSERT_EQ(inner.GetBlock("b", nested, 0), 0);
    EXPECT_EQ(nested.GetInt("c", &value, 0), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(outer.list.GetInt("id", &value, 0), 0);
    EXPECT_EQ(value, 5);
}

TEST(PropertyListTest, KeyLookupCases) {
    struct Case {
        const char* line;
        const char* key;
        bool found;
        const char* value; // the string element 0 when found
    };
    // A key must follow the line start or a separator and touch its equals sign; one leading
    // underscore may be left out of the key asked for. Separators inside quotes or braces do not
    // count, and an opening quote or brace that is never closed hides the pairs behind it. In "a=1
    // b=2" no semicolon ends the first value, so b is no key. A line end stops the search, even a
    // bare LF, and an empty value still counts as found.
    const Case kCases[] = {
        {"xname=1; name=2; ", "name", true, "2"},
        {"_name=3; ", "name", true, "3"},
        {"_name=3; ", "_name", true, "3"},
        {"name =1; ", "name", false, ""},
        {"bad token name=1; ", "name", false, ""},
        {"a=1\r\nname=2; ", "name", false, ""},
        {"a=1 b=2", "b", false, ""},
        {"a=; b=2; ", "a", true, ""},
        {"a=; b=2; ", "b", true, "2"},
        {"title=\"a;b,c\"; id=5; ", "id", true, "5"},
        {"k={a=1; b={c=2;}}; id=5; ", "id", true, "5"},
        {"t=\"never closed; id=5; ", "id", false, ""},
        {"k={never closed; id=5; ", "id", false, ""},
        {"kind=7\r\nnext=1", "kind", true, "7"},
        {"a=1\nb=2\r\n", "b", false, ""},
    };
    for (const Case& c : kCases) {
        Line line(c.line);
        // The preset text shows whether a failed lookup writes to the array: it must not.
        char out[64] = "untouched";
        const int32 result = line.list.GetString(c.key, out, 0);
        EXPECT_EQ(result == 0, c.found) << c.line << " / " << c.key;
        if (c.found)
            EXPECT_STREQ(out, c.value) << c.line;
        else
            EXPECT_STREQ(out, "untouched") << c.line;
    }
    Line offset("xname=1; name=2; ");
    // FindKey returns the address of the key itself. "xname=1; " is 9 characters long, so the
    // match is at offset 9 and not at the name inside xname, at offset 1.
    EXPECT_EQ(offset.list.FindKey("name", 1), offset.list.CurrentLine() + 9);
}

TEST(PropertyListTest, GetterRules) {
    Line notes("notes=0,4,7; notes=9; ");
    int32 value = -1;
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_EQ(notes.list.GetInt("notes", &value, i), 0);
        EXPECT_EQ(value, i == 0 ? 0 : (i == 1 ? 4 : 7));
    }
    EXPECT_EQ(notes.list.GetInt("notes", &value, 3), -1); // integers read the first pair only
    // A negative index is taken as 0. value still holds 7 from the loop, so the 0 below must come
    // from this call.
    EXPECT_EQ(notes.list.GetInt("notes", &value, -5), 0);
    EXPECT_EQ(value, 0);
    char text[8] = "";
    EXPECT_EQ(notes.list.GetString("notes", text, 3), 0); // strings count on into the next pair
    EXPECT_STREQ(text, "9");

    Line reals("v=1.5,2; w=abc; ");
    float real = -1.0f;
    EXPECT_EQ(reals.list.GetFloat("v", &real, 1), 0);
    EXPECT_FLOAT_EQ(real, 2.0f);
    // Text that is not a number counts as found and delivers 0. real holds 2 beforehand, so a call
    // that wrote nothing would show.
    EXPECT_EQ(reals.list.GetFloat("w", &real, 0), 0);
    EXPECT_FLOAT_EQ(real, 0.0f);
    EXPECT_EQ(reals.list.GetFloat("v", &real, 2), -1);

    Line quoted("name=\"Tom; Jerry\"; id=3; aliases=\"a,b\",\"c\"; ");
    char name[32] = "";
    CxString string;
    EXPECT_EQ(quoted.list.GetString("name", name, 0), 0);
    EXPECT_STREQ(name, "Tom; Jerry");
    // The CxString form ends this value at the semicolon inside the quotes, while the array form
    // above delivers it whole.
    EXPECT_EQ(quoted.list.GetString("name", string, 0), 0);
    EXPECT_EQ(string, "Tom");
    EXPECT_EQ(quoted.list.GetString("aliases", name, 0), 0);
    EXPECT_STREQ(name, "a,b");
    EXPECT_EQ(quoted.list.GetString("aliases", name, 1), 0);
    EXPECT_STREQ(name, "c");
    // A failed read empties the CxString, which held Tom until now. A char array is left as it
    // was, as KeyLookupCases checks.
    EXPECT_EQ(quoted.list.GetString("missing", string, 0), -1);
    EXPECT_EQ(string, "");

    // The sized forms cut at the array's size.
    char small[4] = "";
    EXPECT_EQ(quoted.list.GetString("name", small, 0), 0);
    EXPECT_STREQ(small, "Tom");

    Line escaped("t=\"a\\n\\rb\\\"c\"; ");
    char unescaped[16] = "";
    EXPECT_EQ(escaped.list.GetText("t", unescaped, 0), 0);
    EXPECT_STREQ(unescaped, "a\r\rb\"c");

    Line hex("h=01AB; q=\"FF\"; ");
    const uint8* bytes = nullptr;
    int32 length = 0;
    // Two hex digits make one byte, so 01AB has length 2. Quotes around the digits are not
    // counted: "FF" below has length 1.
    ASSERT_EQ(hex.list.GetBinary("h", &bytes, &length, 0), 0);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0xAB);
    ASSERT_EQ(hex.list.GetBinary("q", &bytes, &length, 0), 0);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(bytes[0], 0xFF);
}

// A value that ends in a backslash reads back as it was set: it cannot stand in quotes, where the readers
// take that backslash as protecting the closing quote, so it is written bare; pairs behind it and further
// elements stay found. Only a value that a bare element cannot hold (a comma, a semicolon, a quote, a
// brace, a leading blank) has its last backslash written as a slash.
TEST(PropertyListTest, AValueEndingInABackslashReadsBackAsSet) {
    struct Case {
        const char* value;
        bool text;
        const char* back;
    };
    // The first four values can stand bare and come back unchanged. The last four each hold a
    // semicolon, a comma, a leading blank or a brace, so they need quotes and only their final
    // backslash turns into a slash.
    const Case kCases[] = {
        {"C:\\Lib\\", false, "C:\\Lib\\"},
        {"\\", false, "\\"},
        {"a b\\\\", false, "a b\\\\"},
        {"two\\", true, "two\\"},
        {"a;b\\", false, "a;b/"},
        {"a,b\\", false, "a,b/"},
        {" a\\", false, " a/"},
        {"{a\\", false, "{a/"},
    };
    for (const Case& c : kCases) {
        PropertyList list;
        if (c.text) {
            list.SetText("v", c.value);
            list.SetText("v", c.value);
        } else {
            list.SetString("v", c.value);
            list.SetString("v", c.value);
        }
        // A pair behind the value shows that its final backslash does not swallow the semicolon
        // either.
        list.SetInt("n", 3);
        for (int32 index = 0; index < 2; ++index) {
            char back[32] = "";
            ASSERT_EQ(c.text ? list.GetText("v", back, index) : list.GetString("v", back, index), 0)
                << c.value << " written as " << Written(list);
            EXPECT_STREQ(back, c.back) << c.value << " written as " << Written(list);
        }
        int32 number = 0;
        EXPECT_EQ(list.GetInt("n", &number, 0), 0) << Written(list);
        EXPECT_EQ(number, 3) << Written(list);

        // Inside a block too.
        PropertyList outer;
        // Within braces a misread backslash could also hide the end of the block, and then m
        // behind it would be lost.
        outer.SetBlock("b", list);
        outer.SetInt("m", 4);
        PropertyList block;
        ASSERT_EQ(outer.GetBlock("b", block, 0), 0) << Written(outer);
        char inside[32] = "";
        ASSERT_EQ(c.text ? block.GetText("v", inside, 1) : block.GetString("v", inside, 1), 0);
        EXPECT_STREQ(inside, c.back) << Written(outer);
        EXPECT_EQ(outer.GetInt("m", &number, 0), 0) << Written(outer);
        EXPECT_EQ(number, 4);
    }
    PropertyList path;
    path.SetString("folder", "C:\\Lib\\");
    EXPECT_EQ(Written(path), "folder=C:\\Lib\\; ");
}

// What a string or text getter delivers, its setter can write so that it reads back the same: a value the
// setter would change (a trailing backslash it cannot hold, a string's double quote) reads as the setter
// writes it.
TEST(PropertyListTest, ValuesReadAsTheirSettersWriteThem) {
    struct Case {
        const char* line;
        bool text;
        const char* value;
    };
    const Case kCases[] = {
        {"s=abc\\; ", false, "abc\\"},    {"s=\"abc\\\"; ", false, "abc\\"}, {"s=a\"b\"c; ", false, "a'b'c"},
        {"s=a\\b; ", false, "a\\b"},      {"t=two\\; ", true, "two\\"},      {"t=x\"y\\; ", true, "x\"y/"},
        {"t=\"a\\\"b\"; ", true, "a\"b"}, {"s=\"a,b\\\"; ", false, "a,b/"},
    };
    for (const Case& c : kCases) {
        Line line(c.line);
        const char* key = c.text ? "t" : "s";
        CxString value;
        ASSERT_EQ(c.text ? line.list.GetText(key, value, 0) : line.list.GetString(key, value, 0), 0)
            << c.line;
        EXPECT_EQ(value, c.value) << c.line;
        // The value read is written to an empty list and read once more. The second reading must
        // equal the first, though the text itself may differ from the line in the table.
        PropertyList again;
        if (c.text)
            again.SetText(key, value.Text());
        else
            again.SetString(key, value.Text());
        CxString back;
        ASSERT_EQ(c.text ? again.GetText(key, back, 0) : again.GetString(key, back, 0), 0) << c.line;
        EXPECT_EQ(back, value) << c.line << " written as " << Written(again);
        char array[16] = "";
        // String cases also go through the char array form, which has to apply the same changes as
        // the CxString form.
        if (!c.text) {
            ASSERT_EQ(line.list.GetString(key, array, 0), 0);
            EXPECT_STREQ(array, c.value) << c.line;
        }
    }
}

TEST(PropertyListTest, IntegerCacheBelongsToTheLineUntilRepointed) {
    TempFolder folder;
    const std::string path = folder.Write("f.txt", "n=1; \r\nn=2; \r\n");
    // The second argument opens the file for writing and the third asks for scrambled storage, as
    // the writer test uses them; here the file is only read.
    PropertyList file(path.c_str(), false, false);
    ASSERT_EQ(file.Status(), 0);
    int32 value = 0;
    ASSERT_EQ(file.GetInt("n", &value, 0), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(file.NextLine(), 0);
    file.GetInt("n", &value, 0);
    EXPECT_EQ(value, 1); // stale until re-pointed
    // The new list starts at the current line of file, the second one, and looks n up afresh, so
    // it delivers 2 where file still answers 1.
    PropertyList view(file, false);
    view.GetInt("n", &value, 0);
    EXPECT_EQ(value, 2);
}

TEST(PropertyListTest, LinesAndFiles) {
    TempFolder folder;
    {
        PropertyList two(folder.Write("two", "a=1\r\nb=2\r\n").c_str(), false, false);
        // CurrentLine points into the whole text and is not cut off at the line end, so the
        // comparison sees both lines.
        EXPECT_STREQ(two.CurrentLine(), "a=1\r\nb=2\r\n");
        EXPECT_EQ(two.NextLine(), 0);
        EXPECT_STREQ(two.CurrentLine(), "b=2\r\n");
        // Stepping off the last line still succeeds and leaves the cursor at TextEnd. Only the
        // next call returns -1, and it does not move the cursor.
        EXPECT_EQ(two.NextLine(), 0);
        EXPECT_EQ(two.CurrentLine(), two.TextEnd());
        EXPECT_EQ(two.NextLine(), -1);
        EXPECT_EQ(two.CurrentLine(), two.TextEnd());
    }
    {
        PropertyList mixed(folder.Write("mixed", "a=1\nb=2\r\n").c_str(), false, false);
        // The line end itself is not part of the line: a=1 has 3 characters, and the bare LF ends
        // it.
        EXPECT_EQ(mixed.CurrentLineEnd() - mixed.CurrentLine(), 3);
        PropertyList comments(folder.Write("comments", "\r\n#c\r\na=1\r\n#x\r\n#y\r\nb=2\r\n").c_str(), false,
                              false);
        // Empty lines and comment lines are skipped on opening and by NextLine alike. A line of
        // blanks is not, as the blanks file shows.
        EXPECT_EQ(std::strncmp(comments.CurrentLine(), "a=1", 3), 0);
        EXPECT_EQ(comments.NextLine(), 0);
        EXPECT_EQ(std::strncmp(comments.CurrentLine(), "b=2", 3), 0);
        PropertyList blanks(folder.Write("blanks", "  \r\na=1").c_str(), false, false);
        EXPECT_EQ(blanks.CurrentLine()[0], ' ');
    }
    {
        // An empty file opens without error but has no line to step to, whereas a missing file
        // reports -1.
        PropertyList empty(folder.Write("empty", "").c_str(), false, false);
        EXPECT_EQ(empty.Status(), 0);
        EXPECT_EQ(empty.NextLine(), -1);
        PropertyList missing((folder / "missing").c_str(), false, false);
        EXPECT_EQ(missing.Status(), -1);
        PropertyList binary(folder.Write("binary", std::string("a=1\x01\x02", 5)).c_str(), false, false);
        EXPECT_EQ(binary.Status(), -1);
        // The length 4 is given because the literal contains zero bytes. The text ends at the
        // first of them, which leaves only the a.
        PropertyList wide(folder.Write("wide", std::string("a\0=\0", 4)).c_str(), false, false);
        EXPECT_EQ(wide.Status(), 0);
        EXPECT_EQ(wide.TextLength(), 1);
        // A leading byte with bit 7 set (a UTF-8 byte order mark) is taken as scrambled.
        PropertyList bom(folder
                             .Write("bom", "\xEF\xBB\xBF"
                                           "a=1")
                             .c_str(),
                         false, false);
        // The literal is split because a is a hex digit and would otherwise be read as part of the
        // escape \xBF.
        EXPECT_NE(std::string(bom.Text(), size_t(bom.TextLength())), "\xEF\xBB\xBF"
                                                                     "a=1");
    }
}

TEST(PropertyListTest, WriterStoresPlainOrScrambledAndReadsBackTheSame) {
    TempFolder folder;
    for (const bool scrambled : {false, true}) {
        const std::string path = folder / (scrambled ? "scrambled" : "plain");
        {
            // The writer is destroyed at the end of this inner scope, before the file is read
            // back.
            PropertyList out(path.c_str(), true, scrambled);
            out.AddComment("header");
            out.SetString("name", "A");
            out.SetInt("notes", 0);
            out.SetInt("notes", 4);
            out.EndLine();
        }
        const std::string stored = TempFolder::Read(path);
        // The plain file starts with #, which has bit 7 clear. In a scrambled file that bit is set
        // in the first byte.
        EXPECT_EQ((uint8(stored[0]) & 0x80) != 0, scrambled);
        // The reader gets the same arguments for both files, so it has to recognise scrambled text
        // by itself. It also skips the header comment and starts at the record.
        PropertyList in(path.c_str(), false, false);
        ASSERT_EQ(in.Status(), 0);
        EXPECT_EQ(std::string(in.CurrentLine()), "name=\"A\"; notes=0,4; \r\n");
    }
}

TEST(PropertyListTest, GrowthKeepsTheCursorOnItsLine) {
    PropertyList list;
    const std::string value(30000, 'x');
    // The finished first line puts the cursor away from the start of the buffer. If growth set it
    // back there, the lookup of n would search first=1 and fail.
    list.SetInt("first", 1);
    list.EndLine();
    list.SetString("big", value.c_str());
    list.SetString("big", "y");
    int32 number = 0;
    list.SetInt("n", 7);
    EXPECT_EQ(list.GetInt("n", &number, 0), 0);
    EXPECT_EQ(number, 7);
    CxString read;
    EXPECT_EQ(list.GetString("big", read, 1), 0);
    EXPECT_EQ(read, "y");
    // This proves that the buffer really grew; otherwise the checks above would say nothing about
    // growth.
    EXPECT_GT(list.capacity, PropertyList::kMemoryCapacity);
}

TEST(PropertyListTest, CopiesOutliveTheirSourceAndDeepNestingIsBounded) {
    auto source = std::make_unique<Line>("name=\"x\"; ");
    // With true the list takes its own copy of the text. The reset below frees the string that
    // source->list reads from.
    PropertyList copy(source->list, true);
    source.reset();
    char name[8] = "";
    EXPECT_EQ(copy.GetString("name", name, 0), 0);
    EXPECT_STREQ(name, "x");

    // The 100000 opening braces are never closed. A reader that made one nested call per brace
    // could run out of stack here. The lookup of id has to fail, while GetBlock still answers 0
    // for k.
    std::string deep = "k=";
    for (int32 i = 0; i < 100000; ++i)
        deep += '{';
    deep += "; id=1; ";
    Line line(deep.c_str());
    int32 value = 0;
    EXPECT_EQ(line.list.GetInt("id", &value, 0), -1);
    PropertyList block;
    EXPECT_EQ(line.list.GetBlock("k", block, 0), 0);
}

TEST(PropertyListTest, DateTimeFormsUseTheInjectedClock) {
    // 2024-02-03 09:05:00 local time on the SystemTime scale.
    struct tm local = {};
    // tm_year counts from 1900 and tm_mon from 0, so 1 is February. With tm_isdst at -1, mktime
    // works out by itself whether daylight saving applies.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_isdst = -1;
    // 11644473600 is the number of seconds from 1601 to 1970, which moves the Unix time to a scale
    // that starts in 1601. The clock takes microseconds, hence the factor below.
    const int64 seconds = int64(mktime(&local)) + 11644473600LL;
    CxManualClock clock(seconds * 1000000);
    const char* const kExpected[] = {"2024-02-03", "2024-02-03 09:05", "2024-02-03 09:05:00", "09:05",
                                     "09:05:00"};
    for (int32 form = 0; form < 5; ++form) {
        PropertyList list;
        list.SetDateTime("d", form);
        EXPECT_EQ(Written(list), std::string("d=\"") + kExpected[form] + "\"; ");
    }
}

TEST(ScrambleBufferTest, SelfInverseAndHighBitForAscii) {
    uint8 bytes[256];
    for (int32 i = 0; i < 256; ++i)
        bytes[i] = uint8(i);
    uint8 scrambled[256];
    std::memcpy(scrambled, bytes, sizeof(bytes));
    EXPECT_EQ(ScrambleBuffer(scrambled, sizeof(scrambled)), 256);
    // The reader tells scrambled files by bit 7 of the first byte, so ASCII text must come out
    // with that bit set.
    for (int32 i = 0; i < 128; ++i)
        EXPECT_GE(scrambled[i], 0x80) << i;
    // The same call restores the bytes, so there is no separate function for unscrambling.
    ScrambleBuffer(scrambled, sizeof(scrambled));
    EXPECT_EQ(std::memcmp(scrambled, bytes, sizeof(bytes)), 0);
    // A length of 0 is reported as an error; otherwise the call returns the number of bytes
    // handled.
    EXPECT_EQ(ScrambleBuffer(scrambled, 0), -1);
}
