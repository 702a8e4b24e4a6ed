/*
 * Checks where the string class keeps its text and when that changes: up to 31 characters normally
 * stay inline, longer text goes to a heap block. One table builds strings by many routes and
 * compares text, length, capacity and storage for each. The other tests cover what a table row
 * can't show: sources that overlap their target, blocks handed over by moves, the wide form,
 * access by index, cutting, joining and equality. Letters supplies predictable text of a wanted
 * length, and HeapText turns it into a string object.
 */
#include "CORVEX/UtilityKit/CxString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

// The letters repeat after 'z', so Letters(28) ends in "zab". Neighbouring characters differ,
// which makes a copy shifted by one show up as a mismatch.
std::string Letters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    return text;
}

// The result is on the heap only from 32 characters up; a shorter length would give inline text
// despite the name.
CxString HeapText(int length) {
    return CxString(Letters(length).c_str());
}

// Each row holds a function, not a finished string, so the string is built inside the loop and
// under the row's trace.
struct StorageCase {
    const char* name;
    std::function<CxString()> make;
    std::string text;
    // Characters the heap block can hold, without the terminator; 0 goes with inline text.
    int32 capacity;
    bool onHeap;
};

TEST(CxStringTest, StorageTransitions) {
    const std::string l31 = Letters(31);
    const std::string l40 = Letters(40);
    const StorageCase cases[] = {
        {"new string", [] { return CxString(); }, "", 0, false},
        {"null text", [] { return CxString(static_cast<const char*>(nullptr)); }, "", 0, false},
        {"31 characters stay inline", [&] { return CxString(l31.c_str()); }, l31, 0, false},
        {"32 characters go to the heap", [] { return HeapText(32); }, Letters(32), 32, true},
        {"text append past 31 allocates exactly",
         [&] {
             CxString s(l31.c_str());
             // Appending text allocates just what is needed: 31 + 1 = 32.
             s += "x";
             return s;
         },
         l31 + "x", 32, true},
        {"char append past 31 reserves 128",
         [&] {
             CxString s(l31.c_str());
             // Appending one character leaves room for more: the new capacity is 31 + 128 = 159.
             s += 'x';
             return s;
         },
         l31 + "x", 159, true},
        {"200 char appends grow by steps of 128",
         [] {
             CxString s;
             // The first 31 characters fit inline, the 32nd makes a block of 31 + 128 = 159, and
             // the 160th makes one of 159 + 128 = 287, which holds all 200.
             for (char c : Letters(200)) {
                 s += c;
             }
             return s;
         },
         Letters(200), 287, true},
        {"appending the character 0 changes nothing",
         [&] {
             CxString s(l31.c_str());
             // The text is already at the inline limit, so treating 0 as a real character would
             // move it to the heap.
             s += '\0';
             return s;
         },
         l31, 0, false},
        {"shorter assignment moves back inline",
         [] {
             CxString s = HeapText(40);
             // Assigning short text gives up the block, unlike RemoveLast, which keeps it.
             s.SetTo("short");
             return s;
         },
         "short", 0, false},
        {"append to heap text that does not fit",
         [] {
             CxString s = HeapText(40);
             // 40 + 5 = 45 doesn't fit the block of 40, so a new one of exactly 45 is made.
             s += "short";
             return s;
         },
         Letters(40) + "short", 45, true},
        {"append after cutting fits in place",
         [] {
             CxString s = HeapText(40);
             // The cut leaves 30 characters in a block of 40, so the 35 after the append need no
             // new block.
             s.RemoveLast(10);
             s += "short";
             return s;
         },
         Letters(30) + "short", 40, true},
        {"counted assignment past 31 keeps count",
         [] {
             CxString s;
             // The count decides the storage, not the text: 40 is past the inline limit, so a
             // block of 40 is made although copying ends after "abc".
             s.SetTo("abc", 40);
             return s;
         },
         "abc", 40, true},
        {"counted assignment takes the first characters",
         [] {
             CxString s = HeapText(40);
             s.SetTo("abc", 2);
             return s;
         },
         "ab", 0, false},
        {"counted assignment of 0",
         [] {
             CxString s;
             s.SetTo("abc", 0);
             return s;
         },
         "", 0, false},
        {"counted assignment below 0 is a plain assignment",
         [&] {
             CxString s;
             // A negative count means the whole text, not an empty one.
             s.SetTo(l40.c_str(), -1);
             return s;
         },
         l40, 40, true},
        {"counted assignment of null",
         [] {
             CxString s = HeapText(40);
             // With a null source the count is ignored and the old block is given up.
             s.SetTo(nullptr, 5);
             return s;
         },
         "", 0, false},
        {"copy of a short heap text stays on the heap",
         [] {
             CxString s = HeapText(40);
             s.RemoveLast(30);
             // Copy construction follows the source's storage: a heap source gives a heap block,
             // sized to the 10 characters left, not to the source's 40.
             return CxString(static_cast<const CxString&>(s));
         },
         Letters(10), 10, true},
        {"copy assignment of a short text goes inline",
         [] {
             CxString s = HeapText(40);
             const CxString other("abc");
             // Copy assignment goes by length instead, so the target drops its block and keeps
             // "abc" inline.
             s = other;
             return s;
         },
         "abc", 0, false},
        {"formatting 40 characters keeps the block",
         [&] { return CxString("%s%s", l31.c_str(), "123456789"); }, l31 + "123456789", 40, true},
        {"formatting 10 characters is inline", [] { return CxString("%05d-%s", 42, "abcd"); }, "00042-abcd",
         0, false},
        {"formatted zero character cuts the text", [] { return CxString("ab%cde", 0); }, "ab", 0, false},
        {"integer with the default format", [] { return CxString(7, nullptr); }, "7", 0, false},
        {"integer with a format", [] { return CxString(7, " (%d)"); }, " (7)", 0, false},
        {"integer format longer than the inline buffer",
         [] { return CxString(-2147483647 - 1, "value %d of the longest kind"); },
         "value -2147483648 of the longest kind", 37, true},
        {"wide assignment is always on the heap",
         [] {
             CxString s;
             // Each wide unit up to 0xFF becomes the byte of the same value, so U+00E9 gives 0xE9.
             // Even three characters go to the heap on this route.
             s.SetTo(u"ab\u00e9");
             return s;
         },
         "ab\xe9", 3, true},
        {"wide units above 0xFF have no byte",
         [] {
             CxString s;
             // U+20AC is too large for one byte and becomes '?', one byte for one unit, so the
             // length is kept.
             s.SetTo(u"a\u20acb");
             return s;
         },
         "a?b", 3, true},
        {"wide null is the empty text",
         [] {
             CxString s = HeapText(40);
             // The cast picks the wide overload. Null gives inline empty text, unlike other wide
             // sources, which use the heap.
             s.SetTo(static_cast<const char16_t*>(nullptr));
             return s;
         },
         "", 0, false},
    };
    for (const StorageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CxString s = c.make();
        EXPECT_STREQ(s.Text(), c.text.c_str());
        EXPECT_EQ(s.Length(), static_cast<int32>(c.text.size()));
        EXPECT_EQ(s.Capacity(), c.capacity);
        EXPECT_EQ(s.UsesHeap(), c.onHeap);
        // Wide input is converted during the assignment, so even those rows end up in the narrow
        // form.
        EXPECT_FALSE(s.IsWide());
    }
}

TEST(CxStringTest, FormattingHasNoLengthLimit) {
    const std::string big = Letters(5000);
    const CxString s("[%s|%d]", big.c_str(), 12);
    EXPECT_EQ(std::string(s.Text()), "[" + big + "|12]");
    // The result has 5000 + 5 characters, and the block is made for exactly that many.
    EXPECT_EQ(s.Capacity(), s.Length());
}

// A caller's format receives the integer only when it holds exactly one integer conversion; any other
// format, however it is written, is shown as it stands and never reaches printf with the integer.
TEST(CxStringTest, IntegerFormatsAreSafeForAnyFormat) {
    // Length modifiers cut the value as in C: "%hhd" turns 300 into 300 - 256 = 44. "%%" takes no
    // argument, so "%d%%" still counts as one conversion. "%*d" would need a second integer for
    // its width and is shown unchanged. An empty format gives empty text, not the number.
    struct Case {
        const char* format;
        int32 value;
        const char* expected;
    };
    const Case cases[] = {
        {"%d", -42, "-42"},
        {"%+05d", 42, "+0042"},
        {"%-4d|", 7, "7   |"},
        {"%.3i", 5, "005"},
        {"%x", -1, "ffffffff"},
        {"%#o", 8, "010"},
        {"%u", -1, "4294967295"},
        {"%hhd", 300, "44"},
        {"%hu", -1, "65535"},
        {"%ld", -7, "-7"},
        {"%lld points", 9, "9 points"},
        {"%d%%", 50, "50%"},
        {"%s", 1, "%s"},
        {"%n", 1, "%n"},
        {"%f", 1, "%f"},
        {"%p", 1, "%p"},
        {"%d and %s", 1, "%d and %s"},
        {"%d of %d", 3, "%d of %d"},
        {"%*d", 3, "%*d"},
        {"%999d", 3, "%999d"},
        {"no number", 3, "no number"},
        {"100%", 3, "100%"},
        {"", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CxString(c.value, c.format).Text(), c.expected) << c.format;
}

// Assignments whose source lies inside the destination must read it before releasing storage.
TEST(CxStringTest, OverlappingAssignmentsAndAppends) {
    // Length 10 is stored inline and 40 on the heap, so each overlap is tried in both kinds of
    // storage.
    for (int length : {10, 40}) {
        SCOPED_TRACE(length);
        const std::string text = Letters(length);

        CxString same(text.c_str());
        const char* before = same.Text();
        same.SetTo(same.Text());
        // Assigning a string its own text must keep the same buffer, not move to a fresh copy.
        EXPECT_EQ(same.Text(), before);
        EXPECT_STREQ(same.Text(), text.c_str());

        CxString tail(text.c_str());
        // Source and target overlap by all but two characters, so the copy has to work for
        // overlapping ranges.
        tail.SetTo(tail.Text() + 2);
        EXPECT_STREQ(tail.Text(), text.substr(2).c_str());

        CxString counted(text.c_str());
        // At length 10 the count of 35 is past the inline limit although the source is inline; at
        // 40 it takes the characters at 1 to 35.
        counted.SetTo(counted.Text() + 1, 35);
        EXPECT_STREQ(counted.Text(), text.substr(1, 35).c_str());

        CxString self(text.c_str());
        CxString& alias = self;
        // Self-assignment: releasing the block before reading the source would destroy the text.
        self = alias;
        EXPECT_STREQ(self.Text(), text.c_str());

        CxString doubled(text.c_str());
        // At length 40 the 80 characters need a new block, and the old one must live until it has
        // been read twice.
        doubled += doubled;
        EXPECT_STREQ(doubled.Text(), (text + text).c_str());

        CxString ownTail(text.c_str());
        // At length 10 the result fits in place, and its first new character overwrites the
        // terminator that ends the source. The source length must therefore be known before
        // copying starts.
        ownTail += ownTail.Text() + 1;
        EXPECT_STREQ(ownTail.Text(), (text + text.substr(1)).c_str());

        CxString wide(text.c_str());
        wide.WideText();
        // The source is the string's own wide block, so it must be converted before that block is
        // released.
        wide.SetTo(wide.WideText());
        EXPECT_STREQ(wide.Text(), text.c_str());
    }
}

TEST(CxStringTest, MovesHandOverTheBlockAndEmptyTheSource) {
    CxString heap = HeapText(40);
    // Remembered before the move: finding the same address in the target proves that the block was
    // handed over, not copied.
    const char* block = heap.Text();
    CxString moved(std::move(heap));
    EXPECT_EQ(moved.Text(), block);
    EXPECT_EQ(moved.Capacity(), 40);
    // Reading a moved-from string is allowed here: this class leaves it empty and inline.
    EXPECT_FALSE(heap.UsesHeap());
    EXPECT_EQ(heap.Capacity(), 0);
    EXPECT_STREQ(heap.Text(), "");

    CxString inlineText("abc");
    // Inline text has no block to hand over, so the characters are copied and the source is still
    // emptied.
    CxString movedInline(std::move(inlineText));
    EXPECT_STREQ(movedInline.Text(), "abc");
    EXPECT_FALSE(movedInline.UsesHeap());
    EXPECT_STREQ(inlineText.Text(), "");

    // Move assignment releases the target's own block (the sanitizer reports a leak otherwise).
    CxString target = HeapText(50);
    target = std::move(moved);
    EXPECT_EQ(target.Text(), block);
    EXPECT_STREQ(moved.Text(), "");
    // The target owns a heap block while the source is inline, so the block has to be released
    // before the target goes inline.
    target = CxString("xy");
    EXPECT_STREQ(target.Text(), "xy");
    EXPECT_FALSE(target.UsesHeap());

    CxString& alias = target;
    // A move onto itself must keep the text; emptying the source as usual would empty the target
    // as well.
    target = std::move(alias);
    EXPECT_STREQ(target.Text(), "xy");

    // A moved-from string can be assigned again.
    heap = "again";
    EXPECT_STREQ(heap.Text(), "again");
}

TEST(CxStringTest, WideFormAndBack) {
    CxString s("abc");
    const char16_t* wide = s.WideText();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 0x61);
    EXPECT_EQ(wide[1], 0x62);
    EXPECT_EQ(wide[2], 0x63);
    EXPECT_EQ(wide[3], 0);
    // In the wide form the capacity includes the closing zero unit: 3 + 1 = 4. Narrow capacities
    // leave it out.
    EXPECT_EQ(s.Capacity(), 4);
    EXPECT_TRUE(s.IsWide());
    // A second call returns the existing wide block and converts nothing.
    EXPECT_EQ(s.WideText(), wide);

    // Narrow text replaces the wide form and goes back inline, so the earlier wide pointer must
    // not be read after this.
    s = "abc";
    EXPECT_STREQ(s.Text(), "abc");
    EXPECT_FALSE(s.IsWide());
    EXPECT_FALSE(s.UsesHeap());

    // High bytes widen to the unit of the same value, not sign-extended.
    CxString high("\xe9\xff");
    const char16_t* units = high.WideText();
    EXPECT_EQ(units[0], 0xE9);
    EXPECT_EQ(units[1], 0xFF);

    CxString heap = HeapText(40);
    heap.WideText();
    EXPECT_EQ(heap.Capacity(), 41);
    CxString back;
    back.SetTo(heap.WideText());
    EXPECT_STREQ(back.Text(), Letters(40).c_str());
}

TEST(CxStringTest, CharacterAccess) {
    CxString s("abc");
    // A negative index gives the first character. An index equal to the length gives the
    // terminator, but anything beyond gives the last character: for "abc", 3 stays 3 while 4
    // becomes 2.
    const struct {
        int32 index;
        int32 position;
    } cases[] = {{-5, 0}, {0, 0}, {2, 2}, {3, 3}, {4, 2}, {100, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(s.CharAt(c.index), s.Text() + c.position);
    }
    CxString empty;
    // Empty text has only its terminator, so each of these indexes leads there.
    for (int32 index : {-1, 0, 1, 5}) {
        EXPECT_EQ(empty.CharAt(index), empty.Text());
    }

    *s.CharAt(1) = 0;
    EXPECT_STREQ(s.Text(), "a");
    // The length follows the terminator written through the pointer, so it can't be a stored
    // count.
    EXPECT_EQ(s.Length(), 1);

    // Characters come back signed: 0xE9 is 233 - 256 = -23. Convert to unsigned before using one
    // as an index.
    EXPECT_EQ(CxString("\xe9t\xe9").FirstChar(), -23);
    EXPECT_EQ(CxString("ab\xff").LastChar(), -1);
    EXPECT_EQ(CxString("ab").LastChar(), 'b');
    EXPECT_EQ(empty.FirstChar(), 0);
    EXPECT_EQ(empty.LastChar(), 0);
}

TEST(CxStringTest, CuttingKeepsStorage) {
    CxString heap = HeapText(40);
    // Cutting more than the text holds just empties it. The block stays, ready for later appends.
    heap.RemoveLast(100);
    EXPECT_STREQ(heap.Text(), "");
    EXPECT_EQ(heap.Capacity(), 40);
    EXPECT_TRUE(heap.UsesHeap());

    CxString s("abc");
    s.RemoveLast(10);
    EXPECT_STREQ(s.Text(), "");
    EXPECT_STREQ(CxString("abcdef").RemoveLast(2).Text(), "abcd");
    EXPECT_STREQ(CxString("abcdef").RemoveLast(0).Text(), "abcdef");

    const CxString source("abcdef");
    // WithoutLast cuts a copy, whereas RemoveLast changes the string it is called on.
    const CxString cut = source.WithoutLast(3);
    EXPECT_STREQ(cut.Text(), "abc");
    EXPECT_STREQ(source.Text(), "abcdef");
}

TEST(CxStringTest, ConcatenationLeavesOperandsAlone) {
    const CxString a("left");
    const CxString b("right");
    EXPECT_STREQ((a + b).Text(), "leftright");
    EXPECT_STREQ((a + "-x").Text(), "left-x");
    // A null operand counts as empty text; the cast selects the text overload.
    EXPECT_STREQ((a + static_cast<const char*>(nullptr)).Text(), "left");
    EXPECT_STREQ((a + CxString()).Text(), "left");
    EXPECT_STREQ(a.Text(), "left");
    EXPECT_STREQ(b.Text(), "right");

    CxString s("x");
    s += static_cast<const char*>(nullptr);
    s += "";
    s += CxString();
    EXPECT_STREQ(s.Text(), "x");

    const CxString longer = HeapText(40) + HeapText(40);
    EXPECT_EQ(longer.Length(), 80);
    // The sum gets one block of exactly 40 + 40 characters.
    EXPECT_EQ(longer.Capacity(), 80);
}

TEST(CxStringTest, Equality) {
    const char* const kNull = nullptr;
    const CxString empty;
    const CxString one("a");
    // Null equals the empty string in comparisons, but no string that holds text.
    EXPECT_TRUE(empty == kNull);
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE(empty == CxString(""));
    EXPECT_FALSE(one == kNull);
    EXPECT_TRUE(one != kNull);
    EXPECT_TRUE(one == "a");
    EXPECT_FALSE(one == "ab");
    EXPECT_FALSE(one == "A");
    EXPECT_TRUE(CxString("ab") != CxString("abc"));
    EXPECT_TRUE(HeapText(40) == HeapText(40));
    // The 41 letters begin with the same 40, so comparing only the shorter length would wrongly
    // report a match.
    EXPECT_TRUE(HeapText(40) != HeapText(41));
    // Bytes above 0x7F compare as bytes.
    EXPECT_TRUE(CxString("\xe9") == "\xe9");
    EXPECT_FALSE(CxString("\xe9") == "\xc9");
}

} // namespace
