/*
 * Checks the operations that change chords across a whole tree of fragments: transposing,
 * converting to scale degrees and back, fitting to a scale, and preparing the tree. Each test
 * builds a part with one line of chords, calls the operation on the root and then inspects the
 * nodes below it. The operations work in place, so pointers taken into the tree beforehand show
 * the new values.
 */
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Song/SongFragment.h"
#include "SongTestSupport.h"

namespace {

using namespace songtest;

class SongFragmentChordsTest : public SongTest {};

TEST_F(SongFragmentChordsTest, TransposeMovesChordsAndNamedScales) {
    SongFragment root;
    root.AddChild(Node("Part 1", {LineOf("Line 1", {"C", "Am"})}));
    SongFragment* part = root.ChildAt(0);
    SongFragment* line = part->ChildAt(0);
    part->scale.SetByName("Major", 9);
    line->scale.SetByName("Minor", 3);
    // Bases wrap at 12: the part's 9 + 5 = 14 becomes 2. The later step of -10 wraps the other
    // way, 2 - 10 = -8 becoming 4.
    root.Transpose(5, true);
    EXPECT_EQ(part->scale.base, 2);
    EXPECT_EQ(line->ChildAt(0)->chord.base, 5);
    EXPECT_EQ(line->ChildAt(1)->chord.base, 2);
    root.Transpose(-10, true);
    EXPECT_EQ(part->scale.base, 4);
    EXPECT_EQ(line->scale.base, 10);
    // Without the switch, and for a scale without name, scales stay.
    root.Transpose(1, false);
    EXPECT_EQ(part->scale.base, 4);
    EXPECT_EQ(root.scale.name[0], '\0');
    EXPECT_EQ(root.scale.base, 0);
}

TEST_F(SongFragmentChordsTest, DegreeConversionsCount) {
    SongFragment root;
    root.AddChild(Node("Part 1", {LineOf("Line 1", {"C", "Em", "F#"})}));
    root.PrepareTree(nullptr, nullptr, 0);
    int32 failures = 0;
    int32 successes = 0;
    // No fragment here sets a scale, so the default one with base 0 applies. F# lies outside it,
    // and that one failure makes the result -1 although C and Em convert.
    EXPECT_EQ(root.ChordsToScaleDegrees(0, &failures, &successes), -1);
    EXPECT_EQ(successes, 2);
    EXPECT_EQ(failures, 1);
    const SongFragment* em = root.ChildAt(0)->ChildAt(0)->ChildAt(1);
    EXPECT_NE(em->chord.degree, 0);
    EXPECT_EQ(root.ChordsToScaleDegrees(0, nullptr, nullptr), 0);

    // Starting at 5 shows that a run without failures does not reset the caller's counter to zero.
    failures = 5;
    successes = 0;
    EXPECT_EQ(root.ChordsFromScaleDegrees(&failures, &successes), 0);
    EXPECT_EQ(failures, 5);
    EXPECT_EQ(successes, 3);
    EXPECT_EQ(em->chord.degree, 0);
    EXPECT_EQ(em->chord.base, 4);
}

TEST_F(SongFragmentChordsTest, FitChordsToScale) {
    SongFragment root;
    root.AddChild(Node("Part 1", {LineOf("Line 1", {"D", "G7", "Cmaj7"})}));
    const Scale cMajor("Major", 7, nullptr);
    root.FitChordsToScale(cMajor);
    const SongFragment* line = root.ChildAt(0)->ChildAt(0);
    const Chord& d = line->ChildAt(0)->chord;
    EXPECT_EQ(d.base, 2);
    // D major contains F#, which C major lacks; lowering that third to F gives D minor on the same
    // root. G7 and Cmaj7 already lie within C major.
    EXPECT_STREQ(d.name, Chord::ChordFromText("Dm").name);
    EXPECT_STREQ(line->ChildAt(1)->chord.name, Chord::ChordFromText("G7").name);
    EXPECT_STREQ(line->ChildAt(2)->chord.name, Chord::ChordFromText("Cmaj7").name);
}

TEST_F(SongFragmentChordsTest, FittingWithoutALibraryMatchKeepsTheChord) {
    SongFragment root;
    root.AddChild(Node("Part 1", {LineOf("Line 1", {"D"})}));
    const Chord before = root.ChildAt(0)->ChildAt(0)->ChildAt(0)->chord;
    // A scale of only D and A leaves the fifth alone, and a library without chords knows no such chord.
    static constexpr int16 kFifths[2] = {0, 7};
    Scale sparse("Fifths", 2, kFifths);
    sparse.base = 2;
    MemoryChordLibrary empty;
    // Declared after the library, so it is destroyed before the object whose address it was given.
    ChordLibrary::Scoped guard(&empty);
    root.FitChordsToScale(sparse);
    const Chord& after = root.ChildAt(0)->ChildAt(0)->ChildAt(0)->chord;
    EXPECT_STREQ(after.name, before.name);
    EXPECT_EQ(after.notecount, before.notecount);
}

TEST_F(SongFragmentChordsTest, PrepareTreeSetsLevelsSongAndClearsFlags) {
    Song song;
    SongFragment* root = song.GetRoot();
    root->AddChild(Node("Part 1", {LineOf("Line 1", {"C"})}));
    SongFragment* section = root->ChildAt(0)->ChildAt(0)->ChildAt(0);
    // Wrong values go in first, so the checks below can only pass if PrepareTree overwrites them.
    root->ChildAt(0)->level = 0;
    section->level = 0;
    section->selected = 1;
    section->collapsed = 1;
    root->PrepareTree(nullptr, &song, 0);
    EXPECT_EQ(root->ChildAt(0)->level, 1);
    EXPECT_EQ(root->ChildAt(0)->ChildAt(0)->level, 2);
    EXPECT_EQ(section->level, 3);
    EXPECT_EQ(section->song, &song);
    EXPECT_EQ(section->selected, 0);
    EXPECT_EQ(section->collapsed, 0);
    EXPECT_GT(section->chord.renderedcount, 0);
    // The change marks are current: the first section shows every value as changed.
    EXPECT_EQ(section->scaleChanged, 1);
}

} // namespace
