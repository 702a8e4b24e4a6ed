/*
 * Exercises a bare fragment tree without a Song: inherited settings, insertion with its colouring,
 * naming, paths, searches, selection and the text dump. A root on the stack owns the heap
 * fragments that Node and LineOf make, and adding a child gives it its level, with parts at 1,
 * lines at 2 and sections at 3. Where ticks matter, a test calls PrepareTree first and then writes
 * positions and lengths by hand.
 */
#include "BaseClasses/Song/SongFragment.h"

#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "SongTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SongFragmentTest, ChordNotationIsInheritedFromTheNearestSettingLevel) {
    SongFragment root;
    SongFragment part;
    SongFragment line;
    SongFragment section;
    // Only the parent pointers are linked, no child lists. The lookup goes upwards and needs
    // nothing more, and no fragment tries to delete another one on the stack.
    part.parent = &root;
    line.parent = &part;
    section.parent = &line;
    // -1 means that no level up to the root has set a notation; 0 is a real setting, as the next
    // step shows.
    EXPECT_EQ(section.GetChordNotation(), -1);
    root.chordNotation = 0;
    EXPECT_EQ(section.GetChordNotation(), 0);
    part.chordNotation = 2;
    EXPECT_EQ(section.GetChordNotation(), 2);
    // The value of the part reaches the levels below it and never the root above.
    EXPECT_EQ(root.GetChordNotation(), 0);
    section.chordNotation = 3;
    EXPECT_EQ(section.GetChordNotation(), 3);
}

} // namespace

namespace {

using namespace songtest;

// Gives the colour expected for a part of this hue: opaque, full saturation, value 190. The cast
// keeps the low byte of the hue.
CxColor PartColor(uint32 hue) {
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    HsvToRgb(uint8(hue), 255, 190, red, green, blue);
    return MakeColor(0xFF, red, green, blue);
}

TEST(SongFragmentTreeTest, NewFragmentIsEmpty) {
    SongFragment fragment;
    EXPECT_EQ(fragment.level, 0);
    EXPECT_EQ(fragment.parent, nullptr);
    EXPECT_STREQ(fragment.GetName(), "");
    EXPECT_EQ(fragment.tempo, 0.0f);
    EXPECT_EQ(fragment.beatsPerBar, 0);
    EXPECT_EQ(fragment.chordNotation, -1);
    EXPECT_EQ(fragment.voiceLeadingMode, -1);
    EXPECT_FALSE(fragment.scale.IsUsable());
    EXPECT_FALSE(fragment.chord.IsUsable());
    // Colour 0 stands for not coloured yet; the colouring tests below depend on it.
    EXPECT_EQ(fragment.color, 0u);
    EXPECT_EQ(fragment.ruleSetName, "");
    // No child list exists until a first child is added, so callers have to expect null.
    EXPECT_EQ(fragment.Children(), nullptr);
}

TEST(SongFragmentTreeTest, LinesColourTheirPartAndAlternateWithTheTint) {
    SongFragment root;
    // The counter starts above 255 to show that the hue wraps: 300 % 256 = 44.
    root.hueCounter = 300;
    SongFragment* part = Node("Part 1", {});
    root.AddChild(part);
    // Joining the root gives the part no colour; that comes with its first line.
    EXPECT_EQ(part->color, 0u);
    for (int32 i = 0; i < 3; ++i)
        part->AddChild(Node("", {}));
    const CxColor color = PartColor(300 % 256);
    EXPECT_EQ(part->color, color);
    // The counter moves by 39 once for the part, from 300 to 339, and not again for the second and
    // third line.
    EXPECT_EQ(root.hueCounter, 339u);
    EXPECT_EQ(part->ChildAt(0)->color, color);
    // The second line is the part colour blended with translucent white, and the third is plain
    // again, so neighbouring lines can be told apart.
    EXPECT_EQ(part->ChildAt(1)->color, BlendColor(color, 0x50FFFFFF));
    EXPECT_EQ(part->ChildAt(2)->color, color);
    EXPECT_EQ(part->ChildAt(2)->level, 2);

    // A coloured child keeps its colour and moves no counter.
    SongFragment* coloured = Node("", {});
    coloured->color = 0xFF123456;
    part->AddChild(coloured);
    EXPECT_EQ(coloured->color, 0xFF123456u);
    EXPECT_EQ(root.hueCounter, 339u);

    // Inserted first into a part of one line: the part now has two, so the new line is tinted.
    SongFragment* single = Node("Part 2", {Node("Line 1", {})});
    root.AddChild(single);
    // Set by hand after the part has joined the root, so the tint expected below starts from a
    // known colour.
    single->color = 0xFF00FF00;
    SongFragment* inserted = Node("", {});
    single->InsertChildBefore(inserted, single->ChildAt(0));
    EXPECT_EQ(single->ChildAt(0), inserted);
    EXPECT_EQ(inserted->color, BlendColor(0xFF00FF00, 0x50FFFFFF));

    // A part below the root leaves its colouring to the layout.
    SongFragment* lines = Node("", {Node("", {})});
    lines->ChildAt(0)->color = 0xFF0000FF;
    root.AddChild(lines);
    // The colour set beforehand is cleared back to 0 when the part joins the root.
    EXPECT_EQ(lines->ChildAt(0)->color, 0u);
}

TEST(SongFragmentTreeTest, InsertingBeforeAndAfterAStranger) {
    SongFragment parent;
    SongFragment stranger;
    SongFragment* a = Node("a", {});
    SongFragment* b = Node("b", {});
    SongFragment* c = Node("c", {});
    parent.AddChild(a);
    // An anchor that is not a child does not stop the insertion: "before" it appends at the end,
    // "after" it puts the child at the front. The order goes from a to a, b and then to c, a, b.
    parent.InsertChildBefore(b, &stranger);
    parent.InsertChildAfter(c, &stranger);
    EXPECT_EQ(parent.ChildAt(0), c);
    EXPECT_EQ(parent.ChildAt(1), a);
    EXPECT_EQ(parent.ChildAt(2), b);
    SongFragment* d = Node("d", {});
    // With a real child as anchor, d lands right behind a: c, a, d, b.
    parent.InsertChildAfter(d, a);
    EXPECT_EQ(parent.ChildAt(2), d);
}

TEST(SongFragmentTreeTest, NextFreeChildNames) {
    char out[SongFragment::kNameSize] = "kept";
    SongFragment root;
    root.AddChild(Node("Part 1", {}));
    root.AddChild(Node("Part 3", {}));
    // The gap is filled first: with 1 and 3 taken the answer is 2, not 4.
    root.NextFreeChildName(out);
    EXPECT_STREQ(out, "Part 2");

    SongFragment* line = Node("Line 1", {});
    root.ChildAt(0)->AddChild(line);
    // Takes all 26 letters, so the next name has to start over with a digit added.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char text[2] = {letter, '\0'};
        line->AddChild(Node(text, {}));
    }
    line->NextFreeChildName(out);
    EXPECT_STREQ(out, "A1");
    std::strcpy(out, "kept");
    // A section has no names to give to children, so the buffer must come back untouched.
    line->ChildAt(0)->NextFreeChildName(out);
    EXPECT_STREQ(out, "kept");
}

TEST(SongFragmentTreeTest, RenumberLeavesReferenceNamesButCountsThem) {
    SongFragment root;
    root.AddChild(Node("Intro", {}));
    root.AddChild(Node("./Intro", {}));
    root.AddChild(Node("Verse", {}));
    // The reference is second in the row and uses up number 2 without being renamed, so the
    // fragment after it becomes "Part 3" and not "Part 2".
    root.RenumberChildren();
    EXPECT_STREQ(root.ChildAt(0)->GetName(), "Part 1");
    EXPECT_STREQ(root.ChildAt(1)->GetName(), "./Intro");
    EXPECT_STREQ(root.ChildAt(2)->GetName(), "Part 3");
}

TEST(SongFragmentTreeTest, NamesAreCutAndKeepNoControlBytes) {
    SongFragment fragment;
    const std::string longName(200, 'n');
    fragment.SetName(longName.c_str());
    // 200 bytes are cut to 127, with the terminator after them.
    EXPECT_EQ(std::strlen(fragment.GetName()), 127u);
    fragment.SetName("Verse\nline");
    // The name ends at the line break; what follows is dropped, not joined on.
    EXPECT_STREQ(fragment.GetName(), "Verse");
    // A three-byte character that does not fit whole is dropped whole.
    std::string utf8(126, 'a');
    // 126 + 3 = 129 bytes go past the limit of 127. Filling the last free byte would leave a
    // broken UTF-8 sequence, so the name ends at 126.
    utf8 += "\xE2\x96\xB8";
    fragment.SetName(utf8.c_str());
    EXPECT_EQ(std::strlen(fragment.GetName()), 126u);
}

TEST(SongFragmentTreeTest, PathsAndFindByPath) {
    SongFragment root;
    root.SetName("Composition");
    SongFragment* line = Node("Line 1", {});
    root.AddChild(Node("Part 1", {line, Node("Line 2", {})}));
    CxString path;
    // The name of the root is not part of a path. It shows up only in the display path below.
    EXPECT_EQ(root.GetPath(path), "/");
    EXPECT_EQ(line->GetPath(path), "/Part 1/Line 1");
    EXPECT_EQ(root.FindByPath("/Part 1/Line 1"), line);
    // The slash at the front and the one at the end are both optional.
    EXPECT_EQ(root.FindByPath("Part 1/Line 1"), line);
    EXPECT_EQ(root.FindByPath("/Part 1/Line 1/"), line);
    EXPECT_EQ(root.FindByPath("/"), &root);
    EXPECT_EQ(root.FindByPath(""), &root);
    EXPECT_EQ(root.FindByPath("/Part 9/Line 1"), nullptr);
    EXPECT_EQ(line->GetDisplayPath(path), "Composition\xE2\x96\xB8Part 1\xE2\x96\xB8Line 1");
    const std::string tooLong = "/Part 1/" + std::string(600, 'x');
    // A segment longer than a name can be must end as not found, without being cut to something
    // that might match.
    EXPECT_EQ(root.FindByPath(tooLong.c_str()), nullptr);
}

TEST(SongFragmentTreeTest, SearchesCollectionAndSelection) {
    SongFragment root;
    SongFragment* part = Node("Part 1", {LineOf("Line 1", {"", ""}, 512)});
    SongFragment* reference = Node("./Part 1", {});
    root.AddChild(part);
    root.AddChild(reference);
    SongFragment* line = part->ChildAt(0);
    root.PrepareTree(nullptr, nullptr, 0);
    // Now the sections run from 0 to 512 and from 512 to 1024, inside a line and a part of 1024
    // ticks.
    line->ChildAt(1)->position = 512;
    line->length = 1024;
    part->length = 1024;

    CxList collected;
    // The last argument decides about references: false leaves out "./Part 1", while true below
    // counts it as the second fragment of level 1.
    root.CollectByLevel(collected, 1, 2, false);
    ASSERT_EQ(collected.CountItems(), 2);
    EXPECT_EQ(collected.ItemAt(0), part);
    EXPECT_EQ(collected.ItemAt(1), line);
    collected.MakeEmpty();
    root.CollectByLevel(collected, 1, 1, true);
    EXPECT_EQ(collected.CountItems(), 2);

    EXPECT_EQ(root.FindByName("Line 1"), line);
    EXPECT_EQ(root.FindInSubtree(line->ChildAt(1)), line->ChildAt(1));
    // The reference is a sibling of the part, and the search goes only downwards.
    EXPECT_EQ(part->FindInSubtree(reference), nullptr);

    // Ends at the from tick or starts at the to tick: not selected.
    root.SelectRange(512, 1024, part);
    EXPECT_EQ(line->ChildAt(0)->selected, 0);
    EXPECT_EQ(line->ChildAt(1)->selected, 1);
    collected.MakeEmpty();
    root.CollectSelected(collected, 0, 3, false);
    EXPECT_EQ(collected.CountItems(), 3);
    root.ClearSelection();
    collected.MakeEmpty();
    root.CollectSelected(collected, 0, 3, true);
    EXPECT_EQ(collected.CountItems(), 0);
    int32 visited = 0;
    root.ForEach([&visited](SongFragment*) { ++visited; });
    // A null callback is accepted and visits nothing.
    root.ForEach(nullptr);
    // Root, part, line, two sections and the reference make six.
    EXPECT_EQ(visited, 6);
}

// Up the parents: a removed child still names its old parent, and a parent may not hold its child.
TEST(SongFragmentTreeTest, HoldsOnlyWhatItsChildrenListsReach) {
    SongFragment root;
    SongFragment* part = Node("Part 1", {LineOf("Line 1", {"", ""}, 512)});
    root.AddChild(part);
    SongFragment* line = part->ChildAt(0);
    SongFragment* section = line->ChildAt(1);
    EXPECT_TRUE(root.Holds(section));
    // A fragment holds itself.
    EXPECT_TRUE(root.Holds(&root));
    EXPECT_TRUE(part->Holds(line));
    EXPECT_FALSE(line->Holds(part));
    EXPECT_FALSE(root.Holds(nullptr));

    ASSERT_TRUE(line->RemoveChild(section));
    // RemoveChild leaves the parent pointer as it was, so that pointer alone does not prove that a
    // fragment is still in the tree. The caller now owns the section.
    ASSERT_EQ(section->parent, line);
    EXPECT_FALSE(root.Holds(section));

    // Owned by a stray fragment whose parent (a fragment below it) holds no child.
    SongFragment stray;
    stray.AddChild(section);
    section->AddChild(new SongFragment());
    SongFragment* below = section->ChildAt(0);
    // This closes a loop of parents: below, section, stray and back to below. Holds must still
    // come to an end, also when asked by the unrelated root.
    stray.parent = below;
    EXPECT_TRUE(stray.Holds(below));
    EXPECT_FALSE(root.Holds(below));
    // The loop is opened again before the fragments are destroyed at the end of the test.
    stray.parent = nullptr;
}

TEST(SongFragmentTreeTest, FindAtByLevel) {
    SongFragment root;
    root.AddChild(Node("Part 1", {LineOf("Line 1", {"", ""}, 512)}));
    SongFragment* line = root.ChildAt(0)->ChildAt(0);
    root.PrepareTree(nullptr, nullptr, 0);
    line->ChildAt(1)->position = 512;
    line->length = root.ChildAt(0)->length = root.length = 1024;
    // Tick 600 lies in the second section, 512 to 1024. Level 2 stops at the line, while level 5
    // and -1 go down to the deepest fragment there.
    EXPECT_EQ(root.FindAt(600, 2), line);
    EXPECT_EQ(root.FindAt(600, 5), line->ChildAt(1));
    EXPECT_EQ(root.FindAt(600, -1), line->ChildAt(1));
    // The end tick is already outside, so 1024 finds nothing in a root of 1024 ticks.
    EXPECT_EQ(root.FindAt(1024, -1), nullptr);
    EXPECT_EQ(root.FindAt(-1, -1), nullptr);
}

TEST(SongFragmentTreeTest, DumpTreeLine) {
    SongFragment line;
    line.SetName("Line 1");
    line.position = 1024;
    line.length = 512;
    line.color = 0xFF00FF00;
    CxString out;
    line.DumpTree(out, 1);
    // Depth 1 indents by two spaces, and ticks are printed as beats: 1024 / 256 = 4 and 512 / 256
    // = 2.
    EXPECT_EQ(out, "  Line 1 (pos=4, len=2, color=0xFF00FF00)\n");
}

} // namespace
