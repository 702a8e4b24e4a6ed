/*
 * Builds small fragment trees by hand and checks what the song derives from them: rounded lengths,
 * positions, generated names, the list of leaves and lookup by name. The first three tests call
 * AutoNameFragments directly, which both names the fragments and settles their lengths and
 * positions. The last one goes through InvalidateAll and UpdateStructure instead, because its
 * reference to another part has to be filled before its leaves can be counted.
 */
#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "SongTestSupport.h"

#include <string>

namespace {

using namespace songtest;

class SongNamingTest : public SongTest {};

// A beat is 256 ticks. The sections of 300 and 400 ticks add up to 700, which rounds up to 768,
// and the last section takes the missing 68 ticks: 400 becomes 468. Part 2 then starts at 768 +
// 1024 = 1792, while sections already on a beat keep their 1024 ticks.
TEST_F(SongNamingTest, LinesAreRoundedUpToWholeBeats) {
    Song song;
    SongFragment* root = song.GetRoot();
    SongFragment* offBeat = Node("Line 1", {Section(300, "C"), Section(400, "F")});
    root->AddChild(Node("Part 1", {offBeat, LineOf("Line 2", {"C"})}));
    root->AddChild(Node("Part 2", {LineOf("Line 1", {"G", "C"})}));
    song.AutoNameFragments(nullptr);
    EXPECT_EQ(offBeat->ChildAt(1)->length, 468);
    EXPECT_EQ(offBeat->length, 768);
    EXPECT_EQ(root->ChildAt(0)->length, 768 + 1024);
    EXPECT_EQ(root->ChildAt(1)->length, 2048);
    EXPECT_EQ(root->ChildAt(1)->position, 1792);
    EXPECT_EQ(root->length, 1792 + 2048);
    EXPECT_EQ(root->ChildAt(1)->ChildAt(0)->ChildAt(1)->length, 1024);
    // Colours are left to the layout.
    EXPECT_EQ(root->ChildAt(0)->color, 0u);
}

TEST_F(SongNamingTest, UnnamedFragmentsAreNamedByIndex) {
    Song song;
    SongFragment* root = song.GetRoot();
    for (int32 i = 0; i < 3; ++i)
        root->AddChild(Node("", {}));
    root->ChildAt(0)->AddChild(LineOf("", {"C", "", ""}));
    // A name that is already set is kept but still uses up its index, so the next part is "Part 3"
    // and not "Part 2".
    root->ChildAt(1)->SetName("Chorus");
    song.AutoNameFragments(nullptr);
    EXPECT_STREQ(root->ChildAt(0)->GetName(), "Part 1");
    EXPECT_STREQ(root->ChildAt(1)->GetName(), "Chorus");
    EXPECT_STREQ(root->ChildAt(2)->GetName(), "Part 3");
    EXPECT_STREQ(root->ChildAt(0)->ChildAt(0)->GetName(), "Line 1");
    // A section is named after its line plus a letter for its index: index 2 gives C.
    EXPECT_STREQ(root->ChildAt(0)->ChildAt(0)->ChildAt(2)->GetName(), "Line 1C");
}

TEST_F(SongNamingTest, CountingPastPrintableCharactersWritesTheNumber) {
    Song song;
    SongFragment* root = song.GetRoot();
    for (int32 i = 0; i < 80; ++i)
        root->AddChild(Node("", {LineOf("", {"C"})}));
    song.AutoNameFragments(nullptr);
    // The mark is the character '1' plus the index: index 9 gives ':' and index 77 gives '~'
    // (0x7E). Index 78 would give the unprintable 0x7F, so the number 79 is written out instead.
    EXPECT_STREQ(root->ChildAt(9)->GetName(), "Part :");
    EXPECT_STREQ(root->ChildAt(77)->GetName(), "Part ~");
    EXPECT_STREQ(root->ChildAt(78)->GetName(), "Part 79");
    for (int32 i = 0; i < 80; ++i) {
        for (const char* c = root->ChildAt(i)->GetName(); *c != '\0'; ++c)
            EXPECT_TRUE(*c >= 0x20 && *c < 0x7F);
    }
}

TEST_F(SongNamingTest, LeavesAndNames) {
    Song song;
    SongFragment* root = song.GetRoot();
    root->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F"}), LineOf("Line 2", {"G"})}));
    root->AddChild(Node("./Part 1", {}));
    root->AddChild(Node("Part 3", {LineOf("Line 2", {"Am"})}));
    song.InvalidateAll();
    song.UpdateStructure();

    CxList leaves;
    song.CollectTreeLeaves(leaves, false);
    // Three sections of Part 1 and one of Part 3; the reference adds nothing.
    ASSERT_EQ(leaves.CountItems(), 4);
    EXPECT_EQ(leaves.ItemAt(3), root->ChildAt(2)->ChildAt(0)->ChildAt(0));
    leaves.MakeEmpty();
    song.CollectTreeLeaves(leaves, true);
    // With references included, the three copies below "./Part 1" come in between at indexes 3 to
    // 5: 3 + 3 + 1 = 7.
    EXPECT_EQ(leaves.CountItems(), 7);
    EXPECT_TRUE(static_cast<SongFragment*>(leaves.ItemAt(3))->IsReference());

    EXPECT_EQ(song.FindFragmentByName("Composition"), root);
    EXPECT_EQ(song.FindFragmentByName("Line 2"), root->ChildAt(0)->ChildAt(1));
    EXPECT_EQ(song.FindFragmentByName("Nothing"), nullptr);

    Song empty;
    leaves.MakeEmpty();
    empty.CollectTreeLeaves(leaves, false);
    // A root without children counts as a leaf itself, so the list is not empty even for a new
    // song.
    ASSERT_EQ(leaves.CountItems(), 1);
    EXPECT_EQ(leaves.ItemAt(0), empty.GetRoot());
}

} // namespace
