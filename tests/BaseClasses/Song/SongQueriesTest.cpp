/*
 * Asks a laid-out song about its harmony: neighbouring sections, the chord and scale at a tick,
 * the chords before a section, scale changes and chord lists. The tests share one fixture whose
 * section pointers lead straight into the song's tree, so returned fragments and chords can be
 * compared by address. Tests that change the tree call InvalidateAll before they query it again.
 */
#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "SongTestSupport.h"

#include <memory>
#include <vector>

namespace {

using namespace songtest;

class SongQueriesTest : public SongTest {
protected:
    // Four sections S1..S4 (C, F, C, G) in one line of Part 1.
    void SetUp() override {
        SongTest::SetUp();
        root = song.GetRoot();
        root->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F", "C", "G"})}));
        song.InvalidateAll();
        song.UpdateStructure();
        for (int32 i = 0; i < 4; ++i)
            sections[i] = root->ChildAt(0)->ChildAt(0)->ChildAt(i);
    }

    // Reads the root note of each chord, in semitones above C, and then empties the list. A caller
    // can therefore fill the same list again, but must look at the chords themselves before
    // calling this.
    static std::vector<int16> Roots(CxOwningList<Chord>& chords) {
        std::vector<int16> roots;
        for (int32 i = 0; i < chords.CountItems(); ++i)
            roots.push_back(chords.ItemAt(i)->base);
        chords.MakeEmpty();
        return roots;
    }

    Song song;
    SongFragment* root = nullptr;
    SongFragment* sections[4] = {};
};

TEST_F(SongQueriesTest, SteppingByCount) {
    EXPECT_EQ(song.NextFragment(sections[0], 1), sections[1]);
    EXPECT_EQ(song.NextFragment(sections[0], 3), sections[3]);
    // Running off either end gives null instead of stopping at the last section.
    EXPECT_EQ(song.NextFragment(sections[0], 4), nullptr);
    EXPECT_EQ(song.PreviousFragment(sections[3], 2), sections[1]);
    EXPECT_EQ(song.PreviousFragment(sections[0], 1), nullptr);
    // A count of zero also gives null, not the starting section.
    EXPECT_EQ(song.NextFragment(sections[0], 0), nullptr);
    EXPECT_EQ(song.PreviousFragment(sections[3], 0), nullptr);
}

TEST_F(SongQueriesTest, HarmonyAtTicksAndPreviousChords) {
    // Ticks outside the song are clamped to the first or last section, and the result points at
    // that section's own chord, not at a copy.
    EXPECT_EQ(song.ChordAtTick(-1), &sections[0]->chord);
    EXPECT_EQ(song.ChordAtTick(99999), &sections[3]->chord);
    EXPECT_EQ(song.ScaleAtTick(-1), &SongFragment::DefaultScale());

    // Filled beforehand so the test can tell that a slot without a chord is cleared, not left as
    // it was.
    Chord first = Chord::ChordFromText("Am");
    Chord second;
    Chord third;
    // The third slot is the nearest chord and the first the farthest. Before S3 come F (5) and C
    // (0), which leaves nothing for the first slot.
    song.PreviousChords(sections[2], &first, &second, third);
    EXPECT_EQ(third.base, 5);
    EXPECT_EQ(second.base, 0);
    EXPECT_EQ(first.notecount, 0);
    // Nothing precedes S1, so the F left in the third slot by the call above must go.
    song.PreviousChords(sections[0], &first, &second, third);
    EXPECT_EQ(third.notecount, 0);
}

TEST_F(SongQueriesTest, ScaleChanges) {
    root->AddChild(Node("Part 2", {LineOf("Line 1", {"Am"})}));
    root->ChildAt(0)->scale.SetByName("Major", 0);
    root->ChildAt(1)->scale.SetByName("Minor", 9);
    song.InvalidateAll();
    Scale out;
    song.NextScaleChange(sections[1], out);
    EXPECT_STREQ(out.name, root->ChildAt(1)->scale.name);
    EXPECT_EQ(out.base, 9);
    // No change follows the last section. The Minor scale still held from the call above is
    // replaced by one with an empty name.
    song.NextScaleChange(root->ChildAt(1)->ChildAt(0)->ChildAt(0), out);
    EXPECT_STREQ(out.name, "");
    song.PreviousScaleChange(root->ChildAt(1)->ChildAt(0)->ChildAt(0), out);
    EXPECT_EQ(out.base, 0);
    song.PreviousScaleChange(sections[0], out);
    EXPECT_STREQ(out.name, "");
}

TEST_F(SongQueriesTest, ChordListsLeaveReferencesOut) {
    root->AddChild(Node("./Part 1", {}));
    song.InvalidateAll();
    CxOwningList<Chord> withLengths;
    song.CollectChordsWithLengths(withLengths);
    // The reference repeats the four sections of Part 1 in the song, yet the list holds just the
    // originals.
    ASSERT_EQ(withLengths.CountItems(), 4);
    EXPECT_EQ(withLengths.ItemAt(3)->length, 1024);
    EXPECT_EQ(Roots(withLengths), (std::vector<int16>{0, 5, 0, 7}));

    CxOwningList<Chord> distinct;
    song.CollectDistinctChords(distinct);
    // C and F share their intervals, so the distinct list keys on the chord type only.
    EXPECT_EQ(Roots(distinct), (std::vector<int16>{0}));

    // Now the chords are C, Fm, C and G7: three types. The second C repeats the first and is left
    // out, which gives the roots 0, 5 and 7.
    sections[1]->chord = Chord::ChordFromText("Fm");
    sections[3]->chord = Chord::ChordFromText("G7");
    song.CollectDistinctChords(distinct);
    EXPECT_EQ(Roots(distinct), (std::vector<int16>{0, 5, 7}));

    song.RenderAllChords();
    EXPECT_GT(sections[3]->chord.renderedcount, 0);
}

TEST_F(SongQueriesTest, EmptyCompositionGivesNothing) {
    Song empty;
    // Without any sections there is nothing to clamp to, so both lookups give null, not the
    // default scale or chord.
    EXPECT_EQ(empty.ScaleAtTick(0), nullptr);
    EXPECT_EQ(empty.ChordAtTick(0), nullptr);
    CxOwningList<Chord> chords;
    empty.CollectChordsWithLengths(chords);
    // The childless root still supplies one entry, with length zero.
    ASSERT_EQ(chords.CountItems(), 1);
    EXPECT_EQ(chords.ItemAt(0)->length, 0);
}

} // namespace
