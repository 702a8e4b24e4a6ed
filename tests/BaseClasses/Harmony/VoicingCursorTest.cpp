#include "BaseClasses/Harmony/VoicingCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each group as "mark:offsets" ("-" for a note without offsets), then the position where the walk ended.
std::string Walk(const uint8* section) {
    std::string text;
    VoicingCursor cursor(section);
    while (cursor.Next()) {
        if (cursor.IsNoteWithoutOffset()) {
            text += "- ";
            continue;
        }
        text += std::to_string(cursor.Mark()) + ":";
        for (int32 k = 0; k < cursor.OffsetCount(); ++k)
            text += std::to_string(cursor.Offset(k)) + ",";
        text += " ";
    }
    return text + "@" + std::to_string(cursor.Position());
}

TEST(VoicingCursorTest, WalksGroupsAndNeverLeavesTheSection) {
    uint8 section[Chord::kVoicingBytes] = {0x02, 0x01, 0xFE, 0xFF, 0x21, 0x00, 0x00};
    EXPECT_EQ(Walk(section), "0:1,-2, - 32:0, @6");
    EXPECT_EQ(VoicingCursor::SectionLength(section), 7);

    std::memset(section, 0, sizeof section);
    EXPECT_EQ(Walk(section), "@0");
    EXPECT_EQ(VoicingCursor::SectionLength(section), 1);
    EXPECT_EQ(Walk(nullptr), "@0");

    // A group whose offsets run past the section keeps the three that lie inside and ends the walk.
    std::memset(section, 0xFF, 60);
    section[60] = 0x1F;
    section[61] = 1;
    section[62] = 2;
    section[63] = 3;
    EXPECT_TRUE(Walk(section).ends_with("- - 0:1,2,3, @92")) << Walk(section);
    EXPECT_EQ(VoicingCursor::SectionLength(section), Chord::kVoicingBytes);

    // Without an end byte the walk stops at the section's end.
    std::memset(section, 0xFF, sizeof section);
    EXPECT_TRUE(Walk(section).ends_with("- - @64")) << Walk(section);
    EXPECT_EQ(VoicingCursor::SectionLength(section), Chord::kVoicingBytes);
}

} // namespace
