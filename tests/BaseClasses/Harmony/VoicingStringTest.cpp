/*
 * Checks the translation between voicing text and its packed bytes, in both directions, and the
 * editing of voicing text. A voicing is an optional name before '@' and sections split by '$'; a
 * section holds entries split by ';', each with offsets split by ',' and perhaps a mark such as
 * "+7:". SelectVoicingOffsets packs one offset per entry, ParseVoicingSection packs them all, and
 * BuildVoicingDoublings stores what the selection left out. The helpers Packed and Records unpack
 * the bytes again so that tests can compare whole sections.
 */
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Harmony/Chord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes of a packed section, group by group, up to and including its end byte.
std::vector<int32> Packed(const uint8* bytes) {
    std::vector<int32> out;
    int32 i = 0;
    while (i < Chord::kVoicingBytes) {
        // The low five bits hold the offset count and the upper bits the extension mark: 0x21 is
        // +7 with one offset, 0x42 is +9 with two.
        const uint8 header = bytes[i++];
        out.push_back(header);
        if (header == Chord::kSectionEnd)
            break;
        // Must come before the count is masked out: 0xFF would otherwise read as a group of 31
        // offsets.
        if (header == Chord::kNoteWithoutOffset)
            continue;
        // Offsets are returned as raw bytes, so -1 appears as 0xFF and -2 as 0xFE.
        for (int32 k = 0; k < (header & Chord::kOffsetCountMask) && i < Chord::kVoicingBytes; ++k)
            out.push_back(bytes[i++]);
    }
    return out;
}

// The records of a doublings table up to and including its end byte.
std::vector<int32> Records(const uint8* bytes) {
    std::vector<int32> out;
    int32 i = 0;
    while (i < Chord::kVoicingBytes) {
        out.push_back(bytes[i]);
        // A record is a note index, a count and that many offsets. The end value is tested only
        // where an index is due, so an offset of 127 would not end the walk. The second condition
        // keeps the count from being read past the field.
        if (bytes[i++] == Chord::kDoublingsEnd || i >= Chord::kVoicingBytes)
            break;
        const int32 count = bytes[i];
        out.push_back(bytes[i++]);
        for (int32 k = 0; k < count && i < Chord::kVoicingBytes; ++k)
            out.push_back(bytes[i++]);
    }
    return out;
}

std::vector<int32> Selected(const char* section) {
    uint8 bytes[Chord::kVoicingBytes];
    // Neither 0x00 nor 0xFF, so a missing end byte shows up as surplus output; a zeroed buffer
    // would hide it.
    std::memset(bytes, 0xEE, sizeof(bytes));
    SelectVoicingOffsets(section, bytes);
    return Packed(bytes);
}

std::vector<int32> Full(const char* section) {
    uint8 bytes[Chord::kVoicingBytes];
    std::memset(bytes, 0xEE, sizeof(bytes));
    ParseVoicingSection(section, bytes);
    return Packed(bytes);
}

} // namespace

TEST(VoicingStringTest, SelectionKeepsOneOffsetPerEntry) {
    struct Case {
        const char* section;
        std::vector<int32> bytes;
    };
    // An empty entry is a note without offset and packs to the single byte 0xFF. Surrounding
    // brackets are ignored, and empty text still yields an end byte.
    const Case cases[] = {
        {"1;0;0", {0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00}},
        {"[1;0;0]", {0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00}},
        {"1;;0", {0x01, 0x01, 0xFF, 0x01, 0x00, 0x00}},
        {"+7:1;0", {0x21, 0x01, 0x01, 0x00, 0x00}},
        {"+13:-2", {0x81, 0xFE, 0x00}},
        // 0, then 1, then -1 are preferred; otherwise the smallest magnitude, the first among equals.
        {"-1,2", {0x01, 0xFF, 0x00}},
        {"2,-2", {0x01, 0x02, 0x00}},
        {"1,-1,0", {0x01, 0x00, 0x00}},
        {"3,-2", {0x01, 0xFE, 0x00}},
        {"1, \t-1", {0x01, 0x01, 0x00}},
        // Text that is not a number reads as 0.
        {"x;2", {0x01, 0x00, 0x01, 0x02, 0x00}},
        {"", {0x00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Selected(c.section), c.bytes) << c.section;

    // Null text packs like empty text.
    EXPECT_EQ(Selected(nullptr), std::vector<int32>{0x00});
    SelectVoicingOffsets("1;0", nullptr); // no destination: nothing happens
}

TEST(VoicingStringTest, FullParseKeepsEveryOffset) {
    // Entry by entry: "1,0" gives 02 01 00, the empty entry FF, "0" gives 01 00, "+7:0" gives 21
    // 00, then the end byte.
    EXPECT_EQ(Full("1,0;;0;+7:0"),
              (std::vector<int32>{0x02, 0x01, 0x00, 0xFF, 0x01, 0x00, 0x21, 0x00, 0x00}));
    EXPECT_EQ(Full("[0, -1;+9:2,3]"), (std::vector<int32>{0x02, 0x00, 0xFF, 0x42, 0x02, 0x03, 0x00}));
}

TEST(VoicingStringTest, PackedSectionsNeverOutgrowTheirField) {
    // 40 offsets in one entry keep 31 (the header's five bits).
    std::string many = "0";
    for (int32 i = 1; i < 40; ++i)
        many += "," + std::to_string(i % 3);
    const std::vector<int32> bytes = Full(many.c_str());
    // One header, 31 offsets and the end byte; the nine surplus offsets are dropped rather than
    // moved to a second group.
    ASSERT_EQ(bytes.size(), 33u);
    EXPECT_EQ(bytes[0], 31);
    EXPECT_EQ(bytes[32], 0);

    // 40 entries: whole groups up to 63 bytes, then the end byte inside the field.
    std::string entries = "0,1";
    for (int32 i = 1; i < 40; ++i)
        entries += ";0,1";
    uint8 field[Chord::kVoicingBytes];
    ParseVoicingSection(entries.c_str(), field);
    EXPECT_EQ(Packed(field).size(), 64u); // 21 groups of 3 bytes and the end byte
    EXPECT_EQ(field[63], 0);
    // 31 groups take 62 bytes. One more would fill all 64 and leave no room for the end byte, so
    // it is left out whole.
    SelectVoicingOffsets(entries.c_str(), field);
    EXPECT_EQ(Packed(field).size(), 63u); // 31 groups of 2 bytes and the end byte
    uint8 doublings[Chord::kVoicingBytes];
    BuildVoicingDoublings(entries.c_str(), doublings);
    // The selection takes the 0 of each "0,1", so each record holds the remaining 1 and needs
    // three bytes: index, count, offset.
    const std::vector<int32> records = Records(doublings);
    EXPECT_EQ(records.back(), Chord::kDoublingsEnd);
    EXPECT_LE(records.size(), 64u);
}

TEST(VoicingStringTest, DoublingsHoldTheOffsetsTheSelectionLeftOut) {
    uint8 doublings[Chord::kVoicingBytes];
    // Entry 0 loses its 0 to the selection and keeps 1, giving 0,1,1. Entries without leftovers
    // still get a record with count 0, so note indexes stay complete.
    BuildVoicingDoublings("0,1;0;0", doublings);
    EXPECT_EQ(Records(doublings), (std::vector<int32>{0, 1, 1, 1, 0, 2, 0, 127}));
    // In the last entry -1 is selected; 2 and 3 remain in their text order.
    BuildVoicingDoublings("1,0;;2,-1,3", doublings);
    EXPECT_EQ(Records(doublings), (std::vector<int32>{0, 1, 1, 1, 0, 2, 2, 2, 3, 127}));
}

TEST(VoicingStringTest, PackedSectionAsText) {
    struct Case {
        std::vector<uint8> bytes;
        const char* text;
    };
    // A trailing 0xFF becomes a trailing semicolon, so the empty last note survives the way back
    // to text.
    const Case cases[] = {
        {{0x21, 0x01, 0x01, 0x00, 0x00}, "+7:1;0"},
        {{0x01, 0x00, 0xFF, 0x01, 0x00, 0x00}, "0;;0"},
        {{0x02, 0x01, 0x00, 0xFF, 0x00}, "1,0;"},
        {{0x01, 0xFE, 0x61, 0x03, 0x81, 0x00, 0x00}, "-2;+11:3;+13:0"},
        {{0x00}, ""},
    };
    for (const Case& c : cases) {
        uint8 field[Chord::kVoicingBytes] = {};
        std::memcpy(field, c.bytes.data(), c.bytes.size());
        char text[256];
        VoicingDataText(field, text, sizeof(text));
        EXPECT_STREQ(text, c.text);
    }

    // A header claiming more values than the field holds stops at its end.
    uint8 field[Chord::kVoicingBytes];
    // Each 0x1F claims 31 offsets, so two groups of 32 bytes use up the field and no end byte
    // follows. The writer has to stop on length alone.
    std::memset(field, 0x1F, sizeof(field));
    CxString text;
    VoicingDataText(field, text);
    EXPECT_GT(text.Length(), 0);

    char small[5];
    const uint8 section[Chord::kVoicingBytes] = {0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00};
    // "1;0;0" needs six bytes with its terminator; five keep the first four characters.
    VoicingDataText(section, small, sizeof(small));
    EXPECT_STREQ(small, "1;0;");
    VoicingDataText(nullptr, small, sizeof(small));
    EXPECT_STREQ(small, "");
}

TEST(VoicingStringTest, SectionsByNoteCount) {
    EXPECT_EQ(VoicingSectionNoteCount("0;1;0"), 3);
    // Entries with an extension mark are not counted, so four entries make three notes.
    EXPECT_EQ(VoicingSectionNoteCount("0;+9:1;0;0"), 3);
    EXPECT_EQ(VoicingSectionNoteCount(""), 1);

    // Both sections count two notes, since the +9 entry is ignored; the first one wins.
    EXPECT_EQ(VoicingSectionForCount("X@0;0$0;+9:1;0", 2), "0;0");
    EXPECT_EQ(VoicingSectionForCount("X@0;0$0;+9:1;0", 3), "");
    EXPECT_EQ(VoicingSectionForCount("0;0$1;0;0", 3), "1;0;0");
    EXPECT_EQ(VoicingSectionForCountOrFewer(BuiltInVoicing(kVoicingFourthInversion), 3), "");
    // With no section for three notes, the one for two is taken and the one for four is passed
    // over.
    EXPECT_EQ(VoicingSectionForCountOrFewer("X@1;0$1;0;0;0", 3), "1;0");

    EXPECT_EQ(VoicingName(BuiltInVoicing(kVoicingDropThird)), "DROP 3RD");
    EXPECT_EQ(VoicingName("1;0;0"), "");

    EXPECT_EQ(SmallestVoicingSection(BuiltInVoicing(kVoicingFourthInversion)), "1;1;1;1");
    // The smallest section is found wherever it stands; on a tie, as in the next check, the first
    // is kept.
    EXPECT_EQ(SmallestVoicingSection("X@1;0;0$0;0"), "0;0");
    EXPECT_EQ(SmallestVoicingSection("X@0;0$1;1"), "0;0");
    EXPECT_EQ(SmallestVoicingSection(""), "");
}

TEST(VoicingStringTest, SetSectionForCountReplacesOrAppends) {
    struct Case {
        const char* voicing;
        const char* section;
        const char* result;
    };
    // A section with the same note count is replaced in place, otherwise the new one is appended
    // after '$'. A bare "X@" or an empty voicing takes it without a separator, while an unnamed
    // voicing with content also gains a leading '$'.
    const Case cases[] = {
        {"X@1;0;0$1;0;0;0", "0;1;0", "X@0;1;0$1;0;0;0"},
        {"X@1;0;0$1;0;0;0", "0;0", "X@1;0;0$1;0;0;0$0;0"},
        {"X@", "0;0", "X@0;0"},
        {"", "0;0", "0;0"},
        {"1;0;0", "0;0", "$1;0;0$0;0"},
    };
    for (const Case& c : cases) {
        CxString voicing(c.voicing);
        SetVoicingSectionForCount(voicing, CxString(c.section));
        EXPECT_EQ(voicing, c.result) << c.voicing << " + " << c.section;
    }
}

TEST(VoicingStringTest, ExtensionMarks) {
    EXPECT_TRUE(VoicingHasExtensionMark("V@0;0;+9:1", 9));
    EXPECT_FALSE(VoicingHasExtensionMark("V@0;0;+9:1", 7));
    EXPECT_FALSE(VoicingHasExtensionMark("V@0;0;+9:1", 8));

    struct Case {
        const char* voicing;
        int32 kind;
        int32 noteCount;
        const char* result;
    };
    // The whole marked entry goes, offset included, and only in the section whose unmarked entries
    // match noteCount. The second voicing has four such entries, so asking for 5 leaves it
    // untouched. Kind 5 takes out the +13 entry.
    const Case cases[] = {
        {"V@0;0;0$0;0;0;0;+7:1", 7, 4, "V@0;0;0$0;0;0;0"},
        {"V@0;0;0$0;0;+7:1;0;0", 7, 4, "V@0;0;0$0;0;0;0"},
        {"V@0;0;0$0;0;+7:1;0;0", 7, 5, "V@0;0;0$0;0;+7:1;0;0"},
        {"V@+13:1;0;0;0", 5, 3, "V@0;0;0"},
        {"V@0;0;0$0;0;0;0", 9, 4, "V@0;0;0$0;0;0;0"},
    };
    for (const Case& c : cases) {
        CxString voicing(c.voicing);
        RemoveVoicingExtensionMark(voicing, c.kind, c.noteCount);
        EXPECT_EQ(voicing, c.result) << c.voicing;
    }
}

TEST(VoicingStringTest, PackedLength) {
    const uint8 a[Chord::kVoicingBytes] = {0x02, 0x01, 0xFF, 0x00};
    const uint8 b[Chord::kVoicingBytes] = {0x00};
    const uint8 c[Chord::kVoicingBytes] = {0xFF, 0x00};
    // The length includes the end byte. In a, 0xFF is the second offset of a two-offset group,
    // giving 1 + 2 + 1; in c it is a header of its own, giving 2.
    EXPECT_EQ(VoicingDataLength(a), 4);
    EXPECT_EQ(VoicingDataLength(b), 1);
    EXPECT_EQ(VoicingDataLength(c), 2);
    EXPECT_EQ(VoicingDataLength(nullptr), 0);
    uint8 unterminated[Chord::kVoicingBytes];
    std::memset(unterminated, 0xFF, sizeof(unterminated));
    // Without an end byte the result is 65, one more than the field's size, whereas
    // VoicingCursor::SectionLength stops at the size itself.
    EXPECT_EQ(VoicingDataLength(unterminated), 65);
}
