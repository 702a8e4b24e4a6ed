/*
 * Checks that edits to the tree of parts, lines and sections leave the expected children,
 * positions and lengths behind. The fixture builds a two-line song, and the tests insert, remove
 * or detach fragments in it or in songs of their own, then compare a line's spans, written as
 * position and length, and its section names. Several checks read positions straight after the
 * edit, so the edit itself has to leave them right. Fragments that leave the tree go to the song's
 * detached count or to the caller's list.
 */
#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"
#include "SongTestSupport.h"

#include <string>
#include <vector>

namespace {

using namespace songtest;

class SongTreeEditsTest : public SongTest {
protected:
    // Line 1: A [0, 1024) and B [1024, 2048); Line 2: C [2048, 3072).
    void SetUp() override {
        SongTest::SetUp();
        Build(song, {Node("Part 1", {Node("Line 1", {Section(1024, "C", "A"), Section(1024, "F", "B")}),
                                     Node("Line 2", {Section(1024, "G", "C")})})});
    }

    // Reads the children in tree order, so a comparison checks the order of the sections as well
    // as their names.
    std::vector<std::string> Names(const SongFragment* node) {
        std::vector<std::string> names;
        for (int32 i = 0; i < node->CountChildren(); ++i)
            names.emplace_back(node->ChildAt(i)->GetName());
        return names;
    }

    Song song;
};

TEST_F(SongTreeEditsTest, InsertFragmentLaysASectionOverTheLine) {
    struct Case {
        int32 at;
        int32 length;
        Spans line1;
        std::vector<std::string> names;
    };
    // The line starts as A [0, 1024) and B [1024, 2048). In the first case A keeps [0, 256), the
    // new section takes [256, 512) and the rest of A becomes a section of its own at [512, 1024).
    // The section passed in as X comes out as C, the next letter after A and B, and the split-off
    // rest as D. In the fourth case A is cut to 512 and B, wholly covered, is gone.
    const Case kCases[] = {
        {256, 256, {{0, 256}, {256, 256}, {512, 512}, {1024, 1024}}, {"A", "C", "D", "B"}},
        {0, 1024, {{0, 1024}, {1024, 1024}}, {"C", "B"}},
        {1024, 256, {{0, 1024}, {1024, 256}, {1280, 768}}, {"A", "C", "B"}},
        {512, 1536, {{0, 512}, {512, 1536}}, {"A", "C"}},
        {0, 2048, {{0, 2048}}, {"C"}},
    };
    for (const Case& c : kCases) {
        // A fresh song per case, since one placement would change the spans the next case starts
        // from.
        Song each;
        Build(each, {Node("Part 1", {Node("Line 1", {Section(1024, "C", "A"), Section(1024, "F", "B")})})});
        SongFragment* line = FirstLine(each);
        each.InsertFragment(c.at, Section(c.length, "Am", "X"));
        // Positions as the placement left them, before any update.
        EXPECT_EQ(SpansOf(line), c.line1) << c.at << "+" << c.length;
        EXPECT_EQ(Names(line), c.names) << c.at << "+" << c.length;
        each.InvalidateAll();
        each.UpdateStructure();
        // Placing a section replaces what lies under it and moves nothing, so the line stays 2048
        // long.
        EXPECT_EQ(line->length, 2048);
    }
}

TEST_F(SongTreeEditsTest, InsertFragmentContinuesIntoTheNextLine) {
    SongFragment* line1 = FirstLine(song);
    SongFragment* line2 = song.GetRoot()->ChildAt(0)->ChildAt(1);
    song.InsertFragment(1024, Section(2048, "Am", "X"));
    EXPECT_EQ(SpansOf(line1), (Spans{{0, 1024}, {1024, 1024}}));
    EXPECT_EQ(SpansOf(line2), (Spans{{2048, 1024}}));
    EXPECT_EQ(line2->ChildAt(0)->chord.base, 9);

    // At the song's end the rest is dropped, and outside the song nothing is placed; the song keeps both.
    const int32 detached = song.CountDetachedFragments();
    // Of the 1024 ticks from 2560 only 512 fit before the song's end at 3072.
    song.InsertFragment(2560, Section(1024, "Dm", "Y"));
    EXPECT_EQ(SpansOf(line2), (Spans{{2048, 512}, {2560, 512}}));
    EXPECT_EQ(song.CountDetachedFragments(), detached + 1);
    // The end tick 3072 is already outside, as is -1. Either call adds one fragment to the
    // detached count, which makes three with the dropped rest above.
    song.InsertFragment(3072, Section(256, "E", "Z"));
    song.InsertFragment(-1, Section(256, "E", "Z"));
    EXPECT_EQ(song.CountDetachedFragments(), detached + 3);
    song.InvalidateAll();
    song.UpdateStructure();
    EXPECT_EQ(song.GetRoot()->length, 3072);

    // Without a line there is nothing to lay the section on, yet the song still takes it over as
    // detached.
    Song empty;
    empty.InsertFragment(0, Section(256, "E"));
    EXPECT_EQ(empty.GetRoot()->CountChildren(), 0);
    EXPECT_EQ(empty.CountDetachedFragments(), 1);
}

TEST_F(SongTreeEditsTest, PlacementsWithoutAnUpdateInBetweenStayExact) {
    SongFragment* line = FirstLine(song);
    // Each start is where the previous section ended. The last one, [896, 1152), crosses the
    // border between A and B at 1024, so A keeps its first 128 ticks and B is left with 1152 to
    // 2048.
    for (int32 at : {128, 384, 640, 896})
        song.InsertFragment(at, Section(256, "Dm"));
    EXPECT_EQ(SpansOf(line), (Spans{{0, 128}, {128, 256}, {384, 256}, {640, 256}, {896, 256}, {1152, 896}}));
}

// Placed into a laid-out composition of many parts, a section halves its way to its line, and lands where
// the walk over every part lands it in the same composition not laid out since.
TEST_F(SongTreeEditsTest, PlacementsIntoALaidOutCompositionHalveTheirWayAsTheWalkPlacesThem) {
    constexpr int32 kParts = 512;
    Song halved;
    Song walked;
    for (Song* each : {&halved, &walked}) {
        for (int32 p = 0; p < kParts; ++p)
            each->GetRoot()->AddChild(Node("Part", {Node("Line", {Section(1024, "C")})}));
        each->InvalidateAll();
        each->UpdateStructure();
    }
    // From here the two songs differ only in this: the positions in walked are marked out of date,
    // so the same insertions find their line the other way.
    walked.InvalidateAll();
    // One insertion per part, 256 ticks into its only section.
    for (int32 at = 256; at < kParts * 1024; at += 1024) {
        // Reset before the insertion, so that the count covers a single lookup.
        halved.fragmentLookupSteps = 0;
        halved.InsertFragment(at, Section(256, "Am"));
        // About log2(512) = 9 halvings among the parts, then the line's few sections.
        EXPECT_GT(halved.fragmentLookupSteps.load(), 0);
        EXPECT_LE(halved.fragmentLookupSteps.load(), 16) << at;
        walked.InsertFragment(at, Section(256, "Am"));
    }
    // Samples parts 0, 97, 194, 291, 388 and 485, which reach from the first to near the last.
    for (int32 p = 0; p < kParts; p += 97) {
        const SongFragment* line = halved.GetRoot()->ChildAt(p)->ChildAt(0);
        EXPECT_EQ(SpansOf(line), (Spans{{p * 1024, 256}, {p * 1024 + 256, 256}, {p * 1024 + 512, 512}})) << p;
        EXPECT_EQ(SpansOf(line), SpansOf(walked.GetRoot()->ChildAt(p)->ChildAt(0))) << p;
    }
}

TEST_F(SongTreeEditsTest, RemoveFragmentKeepsTheLastSectionAndCascades) {
    SongFragment* root = song.GetRoot();
    SongFragment* line1 = FirstLine(song);
    song.RemoveFragment(line1->ChildAt(0), false);
    EXPECT_EQ(SpansOf(line1), (Spans{{0, 1024}}));
    EXPECT_STREQ(line1->ChildAt(0)->GetName(), "B");
    EXPECT_EQ(root->ChildAt(0)->ChildAt(1)->position, 1024);

    // The only line of a part takes the part along; the only section of such a part stays.
    Build(song, {Node("Part 2", {Node("Line 1", {Section(512, "E")})})});
    SongFragment* part2 = root->ChildAt(1);
    // Refused: the part still has its line afterwards, as the next removal needs it.
    song.RemoveFragment(part2->ChildAt(0)->ChildAt(0), false);
    EXPECT_EQ(root->CountChildren(), 2);
    song.RemoveFragment(part2->ChildAt(0), false);
    EXPECT_EQ(root->CountChildren(), 1);
    // B and C are left, 1024 ticks each.
    EXPECT_EQ(root->length, 2048);

    song.RemoveFragment(root->ChildAt(0), false);
    EXPECT_EQ(root->CountChildren(), 0);
    EXPECT_EQ(root->length, 0);
    // The root itself has no parent and stays.
    song.RemoveFragment(root, false);
}

TEST_F(SongTreeEditsTest, DetachedFragmentsBelongToTheList) {
    Build(song, {Node("Part 2", {Node("Line 1", {Section(512, "E")})})});
    SongFragment* root = song.GetRoot();
    SongFragment* lonely = root->ChildAt(1)->ChildAt(0);
    SongFragmentList list;
    song.DetachFragment(lonely, &list, false);
    ASSERT_EQ(list.CountItems(), 1);
    // Part 2 leaves the tree along with its only line, but the list receives just the line that
    // was asked for.
    EXPECT_EQ(list.ItemAt(0), lonely);
    EXPECT_EQ(root->CountChildren(), 1);
    EXPECT_EQ(root->length, 3072);
    // Without a parent nothing moves.
    SongFragment loose;
    song.DetachFragment(&loose, &list, false);
    EXPECT_EQ(list.CountItems(), 1);

    // A null entry must not stop the deletion, which also empties the list.
    list.AddItem(nullptr);
    Song::DeleteFragments(&list);
    EXPECT_EQ(list.CountItems(), 0);
}

} // namespace
