/*
 * Checks edits that insert or remove time in a Song, and that the fragment tree and the points of
 * the global envelope move by the same amount. The tests build small trees of 1024-tick sections,
 * apply DeleteTime, InsertTime, DeleteTracksTime or SetCountIn, and compare child spans and
 * envelope ticks. Spans are pairs of position and length, so a wrong shift and a wrong cut both
 * show up.
 */
#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Song/SongFragment.h"
#include "SongTestSupport.h"

#include <vector>

namespace {

using namespace songtest;

class SongTimeEditsTest : public SongTest {
protected:
    // Collects the ticks of parameter 0 by asking for point after point until GetPoint returns
    // something other than 0, its sign that the index is past the last point. A new envelope
    // already has a point at tick 0, which is why the expected lists begin with 0.
    std::vector<int32> EnvelopeTicks(const Song& song) {
        std::vector<int32> ticks;
        int32 tick = 0;
        float value = 0.0f;
        int32 length = 0;
        for (int32 i = 0; song.globalEnvelope.GetPoint(0, i, &tick, &value, &length) == 0; ++i)
            ticks.push_back(tick);
        return ticks;
    }
};

TEST_F(SongTimeEditsTest, DeleteTimeCutsTheTree) {
    struct Case {
        const char* what;
        int32 from;
        int32 length;
        int32 rootLength;
        // One entry for each part that should remain, with the spans of its first line. The number
        // of entries is also the expected number of parts.
        std::vector<Spans> lines;
    };
    // Part 1: Line 1 [A 1024, B 1024]; Part 2: Line 1 [C 1024, D 1024].
    const Case kCases[] = {
        {"head of a section", 0, 512, 3584, {{{0, 512}, {512, 1024}}, {{1536, 1024}, {2560, 1024}}}},
        {"across parts", 1536, 1024, 3072, {{{0, 1024}, {1024, 512}}, {{1536, 512}, {2048, 1024}}}},
        {"past the end", 3584, 4096, 3584, {{{0, 1024}, {1024, 1024}}, {{2048, 1024}, {3072, 512}}}},
        {"negative start", -512, 1024, 3072, {{{0, 1024}}, {{1024, 1024}, {2048, 1024}}}},
        {"at the end", 4096, 256, 4096, {{{0, 1024}, {1024, 1024}}, {{2048, 1024}, {3072, 1024}}}},
        {"empty", 256, 0, 4096, {{{0, 1024}, {1024, 1024}}, {{2048, 1024}, {3072, 1024}}}},
        {"a whole part", 0, 2048, 2048, {{{0, 1024}, {1024, 1024}}}},
    };
    for (const Case& c : kCases) {
        // A fresh song for each case, since every edit changes the tree for good.
        Song song;
        Build(song, {Node("Part 1", {Node("Line 1", {Section(1024, "C"), Section(1024, "F")})}),
                     Node("Part 2", {Node("Line 1", {Section(1024, "G"), Section(1024, "Am")})})});
        song.DeleteTime(c.from, c.length);
        song.UpdateStructure();
        SongFragment* root = song.GetRoot();
        EXPECT_EQ(root->length, c.rootLength) << c.what;
        ASSERT_EQ(root->CountChildren(), int32(c.lines.size())) << c.what;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(SpansOf(root->ChildAt(int32(i))->ChildAt(0)), c.lines[i]) << c.what << " part " << i;
    }
}

TEST_F(SongTimeEditsTest, DeletingEverythingKeepsOneSection) {
    // One part: its last section stays, though the tracks lose the whole range.
    Song song;
    Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F"})})});
    song.DeleteTime(0, 2048);
    EXPECT_EQ(SpansOf(FirstLine(song)), (Spans{{0, 1024}}));
    // Base 5 is F: of the two sections the later one survives, moved to position 0 with its full
    // length.
    EXPECT_EQ(FirstLine(song)->ChildAt(0)->chord.base, 5);

    // Two one-section parts: the first part goes as a whole, the second stays as the composition's last.
    Song two;
    Build(two, {Node("Part 1", {LineOf("Line 1", {"C"})}), Node("Part 2", {LineOf("Line 1", {"G"})})});
    two.DeleteTime(0, 2048);
    ASSERT_EQ(two.GetRoot()->CountChildren(), 1);
    EXPECT_EQ(FirstLine(two)->ChildAt(0)->chord.base, 7);

    // A root without children changes nothing.
    Song empty;
    empty.DeleteTime(0, 256);
    EXPECT_EQ(empty.GetRoot()->CountChildren(), 0);
}

TEST_F(SongTimeEditsTest, EnvelopePointsFollowTimeEdits) {
    Song song;
    // The points lie in pairs, on a boundary and one tick past it, so the lists below show on
    // which side of each edit a boundary point falls.
    song.globalEnvelope.SetValueAt(0, 1024, 10.0f);
    song.globalEnvelope.SetValueAt(0, 1025, 20.0f);
    song.globalEnvelope.SetValueAt(0, 1280, 30.0f);
    song.globalEnvelope.SetValueAt(0, 1281, 40.0f);
    // Without a tree the tracks' time still moves.
    song.InsertTime(1024, 256);
    // The point exactly at the insert position stays. Those after it move by 256, so 1025 becomes
    // 1281.
    EXPECT_EQ(EnvelopeTicks(song), (std::vector<int32>{0, 1024, 1281, 1536, 1537}));
    song.DeleteTracksTime(1024, 256);
    EXPECT_EQ(EnvelopeTicks(song), (std::vector<int32>{0, 1024, 1025, 1280, 1281}));
    song.DeleteTracksTime(1024, 256);
    // The range takes its end but not its start: 1024 stays, 1025 and 1280 go, and 1281 moves back
    // to 1025.
    EXPECT_EQ(EnvelopeTicks(song), (std::vector<int32>{0, 1024, 1025}));
}

TEST_F(SongTimeEditsTest, CountInAddsAndRemovesItsSection) {
    Song song;
    Build(song, {Node("Part 1", {Node("Line 1", {Section(1024, "Am", "A"), Section(1024, "F", "B")})})});
    song.globalEnvelope.SetValueAt(0, 512, 5.0f);
    SongFragment* line = FirstLine(song);
    // Read before the count-in is added, because child 0 is then the new section and no longer A.
    const uint32 colour = line->ChildAt(0)->color;

    song.SetCountIn(1024, true);
    EXPECT_EQ(song.countIn, 1024);
    ASSERT_EQ(line->CountChildren(), 3);
    SongFragment* countIn = line->ChildAt(0);
    EXPECT_STREQ(countIn->GetName(), "Count In");
    // The new section takes its chord and colour from the section it is put in front of, here the
    // Am of A.
    EXPECT_EQ(countIn->chord.base, 9);
    EXPECT_EQ(countIn->color, colour);
    EXPECT_EQ(SpansOf(line), (Spans{{0, 1024}, {1024, 1024}, {2048, 1024}}));
    EXPECT_EQ(EnvelopeTicks(song), (std::vector<int32>{0, 1536}));

    song.SetCountIn(2048, true);
    // The existing count-in section is resized rather than joined by a second one, and what
    // follows moves only by the difference of 1024 ticks.
    EXPECT_EQ(SpansOf(line), (Spans{{0, 2048}, {2048, 1024}, {3072, 1024}}));
    EXPECT_EQ(EnvelopeTicks(song), (std::vector<int32>{0, 2560}));

    // The same value again changes nothing at all.
    song.SetCountIn(2048, true);
    EXPECT_EQ(line->CountChildren(), 3);

    song.SetCountIn(0, true);
    EXPECT_EQ(song.countIn, 0);
    EXPECT_EQ(SpansOf(line), (Spans{{0, 1024}, {1024, 1024}}));
    EXPECT_STREQ(line->ChildAt(0)->GetName(), "A");
    EXPECT_EQ(EnvelopeTicks(song), (std::vector<int32>{0, 512}));

    // Without keeping the content only the stored value changes.
    song.SetCountIn(1024, false);
    EXPECT_EQ(song.countIn, 1024);
    EXPECT_EQ(SpansOf(line), (Spans{{0, 1024}, {1024, 1024}}));
    EXPECT_EQ(EnvelopeTicks(song), (std::vector<int32>{0, 512}));
    // Back to 0 with content kept: the count-in's time goes even without a count-in section.
    song.SetCountIn(0, true);
    EXPECT_EQ(song.countIn, 0);
    // The stored count-in was 1024, so the first 1024 ticks are removed. With no count-in section
    // there, that is the content of A, and B moves to 0.
    EXPECT_EQ(SpansOf(line), (Spans{{0, 1024}}));
    EXPECT_STREQ(line->ChildAt(0)->GetName(), "B");
}

} // namespace
