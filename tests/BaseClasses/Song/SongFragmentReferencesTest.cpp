/*
 * Resolves fragments whose name is a path to another fragment and checks what they are filled
 * with. The roots are plain fragments on the stack without a Song, so a test builds the tree,
 * calls UpdateReferences itself and only then reads the children. CopyAsReference goes the other
 * way and produces copies named by the path of their source. Bad input is covered too: stale
 * children, missing targets and references that form a loop.
 */
#include "BaseClasses/Song/SongFragment.h"
#include "SongTestSupport.h"

#include <memory>

namespace {

using namespace songtest;

class SongFragmentReferenceTest : public SongTest {};

TEST_F(SongFragmentReferenceTest, ReferenceNames) {
    SongFragment fragment;
    for (const char* name : {"./Part 1", "/Part 1", "."}) {
        fragment.SetName(name);
        EXPECT_TRUE(fragment.IsReference()) << name;
    }
    // A slash further inside the name does not make a reference, and neither does an empty name.
    for (const char* name : {"Part 1", "x/y", ""}) {
        fragment.SetName(name);
        EXPECT_TRUE(fragment.IsNotReference()) << name;
    }
}

TEST_F(SongFragmentReferenceTest, CopyAsReferenceNamesEveryCopyByItsPath) {
    SongFragment root;
    root.AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F"})}));
    SongFragment* line = root.ChildAt(0)->ChildAt(0);
    line->ChildAt(0)->SetName("A");
    line->ChildAt(1)->SetName("B");
    // Colour, length and chord are compared on the copy below, since a reference carries the
    // values of its source besides the path.
    line->ChildAt(1)->color = 0xFF112233;
    std::unique_ptr<SongFragment> copy(line->CopyAsReference());
    EXPECT_STREQ(copy->GetName(), "/Part 1/Line 1");
    ASSERT_EQ(copy->CountChildren(), 2);
    EXPECT_STREQ(copy->ChildAt(0)->GetName(), "/Part 1/Line 1/A");
    EXPECT_STREQ(copy->ChildAt(1)->GetName(), "/Part 1/Line 1/B");
    EXPECT_EQ(copy->ChildAt(1)->length, 1024);
    EXPECT_EQ(copy->ChildAt(1)->color, 0xFF112233u);
    EXPECT_EQ(copy->ChildAt(1)->chord.base, 5);
    // The copy points at the parent of its source, yet it belongs to the unique_ptr here and must
    // not be deleted through that parent.
    EXPECT_EQ(copy->parent, root.ChildAt(0));
    std::unique_ptr<SongFragment> rootCopy(root.CopyAsReference());
    // The path of a root is "/" whatever its name, and its copy takes that as its name.
    EXPECT_STREQ(rootCopy->GetName(), "/");
}

TEST_F(SongFragmentReferenceTest, ReferencesAreRebuiltFromTheirSources) {
    SongFragment root;
    root.AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F"}), LineOf("Line 2", {"G"})}));
    root.ChildAt(0)->tempo = 90.0f;
    // A line repeated by path inside a later part, and a part repeated by sibling name.
    root.AddChild(Node("Part 2", {Node("/Part 1/Line 2", {})}));
    // The "stale" child must be gone after the update: the children of a reference are replaced,
    // not added to.
    root.AddChild(Node("./Part 1", {Node("stale", {})}));
    root.AddChild(Node("./Missing", {}));
    root.UpdateReferences();

    const SongFragment* lineRepeat = root.ChildAt(1)->ChildAt(0);
    ASSERT_EQ(lineRepeat->CountChildren(), 1);
    EXPECT_EQ(lineRepeat->length, 1024);
    EXPECT_EQ(lineRepeat->ChildAt(0)->chord.base, 7);

    const SongFragment* partRepeat = root.ChildAt(2);
    ASSERT_EQ(partRepeat->CountChildren(), 2);
    // The lines inside a repeated part are named by path as well, so they are references
    // themselves and follow their own source.
    EXPECT_STREQ(partRepeat->ChildAt(0)->GetName(), "/Part 1/Line 1");
    EXPECT_EQ(partRepeat->length, 3072);
    EXPECT_EQ(partRepeat->tempo, 90.0f);
    EXPECT_EQ(partRepeat->ChildAt(0)->ChildAt(1)->chord.base, 5);

    const SongFragment* unresolved = root.ChildAt(3);
    // A path that leads nowhere leaves the reference empty but in the tree, so the indexes of its
    // siblings hold.
    EXPECT_EQ(unresolved->CountChildren(), 0);
    EXPECT_EQ(unresolved->length, 0);
    // Ordinary fragments keep their children.
    EXPECT_EQ(root.ChildAt(0)->CountChildren(), 2);
}

TEST_F(SongFragmentReferenceTest, ReferencesThatPointAtThemselvesStayEmpty) {
    SongFragment root;
    // The inner node names the part it sits in. Filling it would copy the part into itself without
    // end, so it only loses its old child.
    SongFragment* part = Node("Part 1", {Node("/Part 1", {Node("old", {})})});
    root.AddChild(part);
    // Two references that name each other.
    root.AddChild(Node("/Part 3", {}));
    root.AddChild(Node("/Part 2", {}));
    // 77 is a marker: a reference caught in a loop keeps the length it had.
    root.ChildAt(1)->length = 77;
    root.UpdateReferences();
    EXPECT_EQ(part->ChildAt(0)->CountChildren(), 0);
    EXPECT_EQ(root.ChildAt(1)->CountChildren(), 0);
    EXPECT_EQ(root.ChildAt(1)->length, 77);
}

TEST_F(SongFragmentReferenceTest, ReferencesInsideASourceResolveFirst) {
    SongFragment root;
    root.AddChild(Node("Part 1", {LineOf("Line 1", {"C"})}));
    // Part 2 holds a repeat of Part 1's line; the third part repeats Part 2.
    root.AddChild(Node("Part 2", {Node("/Part 1/Line 1", {}), LineOf("Line 2", {"Dm"})}));
    // The repeat can be complete only if the reference inside Part 2 is filled before Part 2 is
    // copied. Otherwise its first line would have no section and the length would fall short of
    // 1024 + 1024 = 2048.
    root.AddChild(Node("/Part 2", {}));
    root.UpdateReferences();
    const SongFragment* repeat = root.ChildAt(2);
    ASSERT_EQ(repeat->CountChildren(), 2);
    EXPECT_EQ(repeat->length, 2048);
    ASSERT_EQ(repeat->ChildAt(0)->CountChildren(), 1);
    EXPECT_EQ(repeat->ChildAt(0)->ChildAt(0)->chord.base, 0);
}

} // namespace
