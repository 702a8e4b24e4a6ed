/*
 * Cuts, copies and rescales fragments of small songs and checks what the tree looks like
 * afterwards. A test builds a tree with Build, edits one fragment, then compares the position and
 * length pairs that SpansOf returns for its children, in ticks with 256 to the beat. Split reports
 * 1 for a cut and 0 for a refusal. ScaleTime and direct chord edits are followed by InvalidateAll
 * and UpdateStructure, in that order, before the result is read.
 */
#include "BaseClasses/Song/SongFragment.h"

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragmentList.h"
#include "SongTestSupport.h"

#include <memory>

namespace {

using namespace songtest;

class SongFragmentEditsTest : public SongTest {};

TEST_F(SongFragmentEditsTest, SplitCutsInsideTheFragmentOnly) {
    Song song;
    Build(song, {Node("Part 1", {Node("Line 1", {Section(1024, "Am", "A"), Section(1024, "F", "B")})})});
    SongFragment* line = FirstLine(song);
    SongFragment* a = line->ChildAt(0);
    // Scale and tempo are set before the cut so that their copies on the right half can be told
    // from the values of a new fragment.
    a->scale.SetByName("Minor", 9);
    a->tempo = 90.0f;
    // Offsets 0 and 1024 are the edges of the section and would leave one half empty; -5 and 2000
    // lie outside it.
    for (int32 offset : {0, 1024, -5, 2000})
        EXPECT_EQ(a->Split(offset), 0) << offset;
    EXPECT_EQ(line->CountChildren(), 2);

    SongFragment* right = nullptr;
    ASSERT_EQ(a->Split(256, &right), 1);
    ASSERT_NE(right, nullptr);
    // 1024 is cut into 256 and 768, so the second section still starts at 1024 and nothing after
    // the cut moves.
    EXPECT_EQ(SpansOf(line), (Spans{{0, 256}, {256, 768}, {1024, 1024}}));
    EXPECT_EQ(line->ChildAt(1), right);
    // The first free letter of the line.
    EXPECT_STREQ(right->GetName(), "C");
    // Chord and scale bases count semitones above C, so 9 is the A of "Am".
    EXPECT_EQ(right->chord.base, 9);
    EXPECT_EQ(right->scale.base, 9);
    EXPECT_EQ(right->tempo, 90.0f);
    EXPECT_EQ(right->level, SongFragment::kSectionLevel);

    // A fragment without parent and a reference stay whole.
    SongFragment loose;
    loose.length = 1024;
    // 512 lies well inside the 1024 ticks, so the refusal comes from the missing parent and not
    // from the offset.
    EXPECT_EQ(loose.Split(512), 0);
    // Build adds to the song already there, which puts the reference at index 1, behind the Part 1
    // that was cut above.
    Build(song, {Node("./Part 1", {})});
    SongFragment* copy = song.GetRoot()->ChildAt(1)->ChildAt(0)->ChildAt(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Split(100), 0);
    EXPECT_EQ(song.GetRoot()->ChildAt(1)->length, 2048);
}

TEST_F(SongFragmentEditsTest, SplittingALineTakesItsSectionsAlong) {
    Song song;
    Build(song, {Node("Part 1", {Node("Line 1", {Section(1024, "C", "A"), Section(1024, "G", "B")})})});
    SongFragment* part = song.GetRoot()->ChildAt(0);
    // 1536 lies 512 ticks into the G section, which runs from 1024 to 2048, so the cut has to go
    // through that section as well as the line.
    ASSERT_EQ(FirstLine(song)->Split(1536), 1);
    ASSERT_EQ(part->CountChildren(), 2);
    EXPECT_EQ(SpansOf(part), (Spans{{0, 1536}, {1536, 512}}));
    EXPECT_EQ(SpansOf(part->ChildAt(0)), (Spans{{0, 1024}, {1024, 512}}));
    // Positions count from the start of the song, not of the parent: the section in the second
    // line starts at 1536 and not at 0.
    EXPECT_EQ(SpansOf(part->ChildAt(1)), (Spans{{1536, 512}}));
    EXPECT_EQ(part->ChildAt(1)->ChildAt(0)->chord.base, 7);
    EXPECT_EQ(song.GetRoot()->length, 2048);
}

TEST_F(SongFragmentEditsTest, CloneIsDeepAndUnselected) {
    std::unique_ptr<SongFragment> line(LineOf("Line 1", {"C", "F"}));
    line->selected = 1;
    line->collapsed = 1;
    line->ChildAt(1)->selected = 1;
    // The clone has no parent to delete it, so the caller owns it.
    std::unique_ptr<SongFragment> copy(line->Clone());
    EXPECT_STREQ(copy->GetName(), "Line 1");
    EXPECT_EQ(copy->selected, 0);
    EXPECT_EQ(copy->collapsed, 0);
    ASSERT_EQ(copy->CountChildren(), 2);
    EXPECT_NE(copy->ChildAt(0), line->ChildAt(0));
    EXPECT_EQ(copy->ChildAt(0)->parent, copy.get());
    EXPECT_EQ(copy->ChildAt(1)->selected, 0);
    EXPECT_EQ(copy->ChildAt(1)->chord.base, 5);
    // Changing the copy and then reading the source shows that the two share no child.
    copy->ChildAt(0)->length = 7;
    EXPECT_EQ(line->ChildAt(0)->length, 1024);
}

TEST_F(SongFragmentEditsTest, MakeUniqueTurnsARepeatIntoItsOwnPart) {
    Song song;
    Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "G"})}), Node("./Part 1", {})});
    SongFragment* root = song.GetRoot();
    SongFragment* repeat = root->ChildAt(1);
    ASSERT_EQ(repeat->length, 2048);
    const int32 detachedBefore = song.CountDetachedFragments();
    // The part is replaced rather than renamed in place, so child 1 is read from the root again
    // below instead of going on with the repeat pointer.
    repeat->MakeUnique();
    ASSERT_EQ(root->CountChildren(), 2);
    SongFragment* made = root->ChildAt(1);
    EXPECT_STREQ(made->GetName(), "Part 2");
    EXPECT_TRUE(made->IsNotReference());
    EXPECT_EQ(made->length, 2048);
    EXPECT_EQ(song.CountDetachedFragments(), detachedBefore + 1);
    // Its copies have names of their own, so the next update keeps them.
    ASSERT_EQ(made->CountChildren(), 1);
    EXPECT_TRUE(made->ChildAt(0)->IsNotReference());
    EXPECT_TRUE(made->ChildAt(0)->ChildAt(1)->IsNotReference());
    EXPECT_EQ(made->ChildAt(0)->ChildAt(1)->chord.base, 7);
    // Only the new part gets the A minor chord. If its sections were still references, the update
    // would put the G of Part 1 (base 7) back over it.
    made->ChildAt(0)->ChildAt(1)->chord = Chord::ChordFromText("Am");
    song.InvalidateAll();
    song.UpdateStructure();
    EXPECT_EQ(root->ChildAt(0)->ChildAt(0)->ChildAt(1)->chord.base, 7);
    EXPECT_EQ(made->ChildAt(0)->ChildAt(1)->chord.base, 9);

    // Without a parent nothing happens.
    SongFragment loose;
    // There is nothing to compare here; the test passes if the call returns.
    loose.MakeUnique();
}

TEST_F(SongFragmentEditsTest, ScaleTimeRescalesEachLine) {
    struct Case {
        int32 oldBeats;
        int32 newBeats;
        bool keepLength;
        Spans expected;
    };
    // Going from 4 to 3 beats turns 1024 into 1024 * 3 / 4 = 768. With the length kept, the line
    // stays at 4096 and the last section takes the rest, 4096 - 2304 = 1792. Going to 5 beats
    // gives 1280, and the last one shrinks to 4096 - 3840 = 256.
    const Case kCases[] = {
        {4, 3, false, {{0, 768}, {768, 768}, {1536, 768}, {2304, 768}}},
        {4, 3, true, {{0, 768}, {768, 768}, {1536, 768}, {2304, 1792}}},
        {4, 5, false, {{0, 1280}, {1280, 1280}, {2560, 1280}, {3840, 1280}}},
        {4, 5, true, {{0, 1280}, {1280, 1280}, {2560, 1280}, {3840, 256}}},
    };
    for (const Case& c : kCases) {
        Song song;
        Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F", "G", "C"})})});
        song.GetRoot()->ScaleTime(c.oldBeats, c.newBeats, c.keepLength);
        song.InvalidateAll();
        song.UpdateStructure();
        EXPECT_EQ(SpansOf(FirstLine(song)), c.expected)
            << c.oldBeats << "->" << c.newBeats << " " << c.keepLength;
    }

    // Two sections rounding to one beat: the emptied one leaves the tree.
    Song song;
    Build(song,
          {Node("Part 1", {Node("Line 1", {Section(256, "C"), Section(128, "F"), Section(640, "G")})})});
    // Halving moves the section ends 256, 384 and 1024 to 128, 192 and 512. On whole beats the
    // first two both become 256, so F has no length left and G runs from 256 to 512.
    song.GetRoot()->ScaleTime(4, 2, false);
    song.InvalidateAll();
    song.UpdateStructure();
    EXPECT_EQ(SpansOf(FirstLine(song)), (Spans{{0, 256}, {256, 256}}));
    // Base 7 is G, which proves that F was the section dropped.
    EXPECT_EQ(FirstLine(song)->ChildAt(1)->chord.base, 7);

    // A line shorter than half a beat after rounding keeps one beat rather than vanishing from the song.
    for (const int32 length : {11, 256}) {
        Song small;
        Build(small, {Node("Part 1", {Node("Line 1", {Section(length, "C")})})});
        // 11 * 3 / 7 is about 5 ticks and 256 * 3 / 7 about 110. Both are under the 128 ticks of
        // half a beat and would round to zero.
        small.GetRoot()->ScaleTime(7, 3, false);
        small.InvalidateAll();
        small.UpdateStructure();
        ASSERT_NE(FirstLine(small), nullptr) << length;
        EXPECT_EQ(SpansOf(FirstLine(small)), (Spans{{0, 256}})) << length;
    }
}

} // namespace
