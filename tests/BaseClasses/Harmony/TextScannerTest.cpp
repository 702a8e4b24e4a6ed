/*
 * Drives the text readers over short literals, checking both the value read and where the cursor
 * ends up. The cursor is passed by reference, so each call resumes where the last one stopped, and
 * that position is as much a part of the result as the value. Field readers consume the separator
 * and return 0, or -1 when nothing is left; the plain number readers stop at the first character
 * they cannot use.
 */
#include "BaseClasses/Harmony/TextScanner.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TextScannerTest, IntFieldsStopAtSeparatorsAndLineEnds) {
    const char* text = "12;34";
    const char* cursor = text;
    int32 value = 0;
    EXPECT_EQ(ReadIntField(cursor, &value), 0);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(*cursor, '3');
    EXPECT_EQ(ReadIntField(cursor, &value), 0);
    EXPECT_EQ(value, 34);
    EXPECT_EQ(*cursor, '\0');
    // End of text gives -1, which is how a loop over fields knows to stop.
    EXPECT_EQ(ReadIntField(cursor, &value), -1);

    // The line ends before the next separator, so the cursor stays on the CR.
    const char* twoLines = "5\r\n6;7";
    cursor = twoLines;
    EXPECT_EQ(ReadIntField(cursor, &value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(cursor, twoLines + 1);

    // Quotes and blanks before a value are skipped; a null output only moves the cursor.
    const char* quoted = " \"-7\";\"2.5e1\"";
    cursor = quoted;
    EXPECT_EQ(ReadIntField(cursor, nullptr), 0);
    float f = 0.0f;
    // The exponent belongs to the value: 2.5e1 reads as 25.
    EXPECT_EQ(ReadFloatField(cursor, &f), 0);
    EXPECT_FLOAT_EQ(f, 25.0f);

    // Numbers beyond 32 bits saturate rather than wrap.
    const char* huge = "99999999999";
    cursor = huge;
    EXPECT_EQ(ReadIntField(cursor, &value), 0);
    EXPECT_EQ(value, 2147483647);
}

TEST(TextScannerTest, StringFields) {
    char buffer[16];
    const char* text = "\"abc\";x";
    const char* cursor = text;
    EXPECT_EQ(ReadStringField(cursor, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(*cursor, 'x');

    const char* empty = ";x";
    cursor = empty;
    // Old content shows that an empty field overwrites the buffer with an empty string instead of
    // leaving it alone.
    std::strcpy(buffer, "old");
    EXPECT_EQ(ReadStringField(cursor, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(*cursor, 'x');

    // Peeking copies the field but leaves the cursor at its start.
    const char* peek = "  name;rest";
    cursor = peek;
    EXPECT_EQ(PeekStringField(cursor, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "name");
    // Leading blanks are still skipped, hence the offset of 2.
    EXPECT_EQ(cursor, peek + 2);

    const char* blanks = "  \"";
    cursor = blanks;
    // Only blanks and a lone quote before the end count as no field, unlike the empty field before
    // a separator above, which succeeds.
    EXPECT_EQ(ReadStringField(cursor, buffer, sizeof(buffer)), -1);
}

TEST(TextScannerTest, CopiesNeverPassTheBuffer) {
    char buffer[6];
    // The filler exposes any write past the given size: with size 4, "abc" and its terminator fill
    // indexes 0 to 3 and index 4 must stay 'z'.
    std::memset(buffer, 'z', sizeof(buffer));
    const char* longField = "abcdefghij;next";
    const char* cursor = longField;
    EXPECT_EQ(ReadStringField(cursor, buffer, 4), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'z');
    // A field too long for the buffer is still consumed whole, so the next read starts at the next
    // field.
    EXPECT_EQ(*cursor, 'n');

    const char* quoted = " \"quoted text\" tail";
    cursor = quoted;
    ReadQuoted(cursor, buffer, 4);
    EXPECT_STREQ(buffer, "quo");
    EXPECT_STREQ(cursor, " tail");

    // Without a closing quote the copy runs to the end of the text.
    const char* open = "\"ab";
    cursor = open;
    ReadQuoted(cursor, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(*cursor, '\0');

    const char* unquoted = "  ab";
    cursor = unquoted;
    // Without an opening quote nothing changes: the buffer keeps its text and even the blanks are
    // not skipped.
    std::strcpy(buffer, "keep");
    ReadQuoted(cursor, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(cursor, unquoted);
}

TEST(TextScannerTest, NumbersAndLines) {
    const char* number = "  -1.5e3";
    const char* cursor = number;
    // The value includes the exponent, but the cursor rests on the 'e'.
    EXPECT_FLOAT_EQ(ReadFloat(cursor), -1500.0f);
    EXPECT_EQ(*cursor, 'e');

    const char* ints = "\t42,7";
    cursor = ints;
    EXPECT_EQ(ReadInt(cursor), 42);
    EXPECT_EQ(*cursor, ',');
    const char* none = "x";
    cursor = none;
    // No digits also reads as 0; only the unmoved cursor tells this apart from a real zero.
    EXPECT_EQ(ReadLong(cursor), 0);
    EXPECT_EQ(cursor, none);

    const char* lines = "first\r\n\r\n\nnext";
    cursor = lines;
    // Blank lines are passed over in the same call.
    EXPECT_EQ(SkipToNextLine(cursor), 0);
    EXPECT_STREQ(cursor, "next");
    EXPECT_EQ(SkipToNextLine(cursor), -1);
    EXPECT_EQ(*cursor, '\0');

    const char* semicolon = "   ;";
    cursor = semicolon;
    // Blanks are skipped first, and a semicolon counts as a line end without being consumed.
    EXPECT_TRUE(AtLineEnd(cursor));
    EXPECT_EQ(*cursor, ';');
    const char* word = " a";
    cursor = word;
    EXPECT_FALSE(AtLineEnd(cursor));

    struct Case {
        const char* text;
        int32 offset;
    };
    // A mixed CR and LF pair, in either order, is one break and is passed whole (offset 4). A
    // single break gives 3. Two equal break characters leave the cursor on the first of them, at
    // 2.
    const Case breaks[] = {
        {"ab\r\rc", 2}, {"ab\n\nc", 2}, {"ab\r\nc", 4}, {"ab\n\rc", 4}, {"ab\rc", 3}, {"ab", 2},
    };
    for (const Case& c : breaks) {
        cursor = c.text;
        SkipLineBreak(cursor);
        EXPECT_EQ(cursor - c.text, c.offset) << c.text;
    }
}

} // namespace
