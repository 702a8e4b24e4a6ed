/*
 * Runs a small song of two sections through copying and pasting and checks the resulting spans,
 * names, chords and selection. Each test starts from the song built in SetUp, copies a range or
 * the selected sections into the song's fragmentClipboard, then reads that clipboard or, after a
 * paste, the first line of the tree. Positions on the clipboard are the ones the sections had in
 * the song, so the expected spans are written in song ticks.
 */
#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"
#include "SongTestSupport.h"

#include <string>
#include <vector>

namespace {

using namespace songtest;

class SongClipboardTest : public SongTest {
protected:
    // One line: A [0, 1024) C, B [1024, 2048) F.
    void SetUp() override {
        SongTest::SetUp();
        Build(song, {Node("Part 1", {Node("Line 1", {Section(1024, "C", "A"), Section(1024, "F", "B")})})});
    }

    Spans ClipboardSpans() {
        Spans spans;
        for (int32 i = 0; i < song.fragmentClipboard.CountItems(); ++i)
            spans.emplace_back(song.fragmentClipboard.ItemAt(i)->position,
                               song.fragmentClipboard.ItemAt(i)->length);
        return spans;
    }

    std::vector<std::string> Names(const SongFragment* node) {
        std::vector<std::string> names;
        for (int32 i = 0; i < node->CountChildren(); ++i)
            names.emplace_back(node->ChildAt(i)->GetName());
        return names;
    }

    Song song;
};

TEST_F(SongClipboardTest, CopyTakesTheSectionsOfTheRange) {
    song.CopyToClipboard(512, 1024);
    EXPECT_EQ(song.clipboardLength, 1024);
    // The range 512 to 1536 cuts both sections: A gives its last 512 ticks and B its first 512.
    // The copies keep their song positions instead of starting at 0.
    EXPECT_EQ(ClipboardSpans(), (Spans{{512, 512}, {1024, 512}}));
    EXPECT_EQ(song.fragmentClipboard.ItemAt(0)->chord.base, 0);
    EXPECT_EQ(song.fragmentClipboard.ItemAt(1)->chord.base, 5);
    EXPECT_EQ(song.fragmentClipboard.ItemAt(0)->parent, nullptr);
    // Nothing in the song changed.
    EXPECT_EQ(SpansOf(FirstLine(song)), (Spans{{0, 1024}, {1024, 1024}}));

    // A range ending on a section boundary takes the section before it whole; one cut by the song's end
    // keeps the requested length as the clipboard's.
    song.CopyToClipboard(0, 1024);
    EXPECT_EQ(ClipboardSpans(), (Spans{{0, 1024}}));
    song.CopyToClipboard(1536, 4096);
    EXPECT_EQ(song.clipboardLength, 4096);
    EXPECT_EQ(ClipboardSpans(), (Spans{{1536, 512}}));

    // Outside the song: an empty clipboard with the requested length, and a paste that touches no section.
    song.CopyTime(4096, 512);
    EXPECT_EQ(song.fragmentClipboard.CountItems(), 0);
    EXPECT_EQ(song.PasteInsert(0), 512);
    EXPECT_EQ(song.GetRoot()->length, 2048);
}

TEST_F(SongClipboardTest, PasteInsertMakesFreshNamedSelectedClones) {
    song.CopyToClipboard(0, 512);
    EXPECT_EQ(song.PasteInsert(1536), 512);
    SongFragment* line = FirstLine(song);
    // Tick 1536 lies inside B, so B is split there: its first 512 ticks keep the name, and the
    // rest, moved to 2048, is called C. The clone lands between them and is called D.
    EXPECT_EQ(SpansOf(line), (Spans{{0, 1024}, {1024, 512}, {1536, 512}, {2048, 512}}));
    EXPECT_EQ(Names(line), (std::vector<std::string>{"A", "B", "D", "C"}));
    EXPECT_EQ(line->ChildAt(2)->selected, 1);
    EXPECT_EQ(line->ChildAt(0)->selected, 0);

    song.PasteInsert(0);
    EXPECT_EQ(Names(line), (std::vector<std::string>{"E", "A", "B", "D", "C"}));
    EXPECT_EQ(line->ChildAt(0)->chord.base, 0);
    // D was selected by the first paste and loses that to the second one; the selection marks just
    // the latest clone.
    EXPECT_EQ(line->ChildAt(3)->selected, 0);
    EXPECT_EQ(song.GetRoot()->length, 3072);

    // At the song's end only the tracks are pasted.
    song.PasteInsert(3072);
    EXPECT_EQ(song.GetRoot()->length, 3072);
}

TEST_F(SongClipboardTest, PasteOverwriteLaysTheSectionsOver) {
    song.CopyToClipboard(0, 1024);
    EXPECT_EQ(song.PasteOverwrite(512), 1024);
    SongFragment* line = FirstLine(song);
    // Overwriting 512 to 1536 leaves 512 ticks of A in front and the last 512 of B behind, so the
    // line stays 2048 long.
    EXPECT_EQ(SpansOf(line), (Spans{{0, 512}, {512, 1024}, {1536, 512}}));
    EXPECT_EQ(line->ChildAt(1)->chord.base, 0);
    EXPECT_EQ(line->ChildAt(1)->selected, 1);
    EXPECT_EQ(line->ChildAt(2)->chord.base, 5);

    // A list given instead of the clipboard.
    SongFragmentList list(true);
    list.AddItem(Section(256, "Am"));
    song.PasteSectionsOverwrite(0, &list);
    // The given section covers 0 to 256 of what was left of A, whose other 256 ticks stay; the
    // later sections do not move.
    EXPECT_EQ(SpansOf(line), (Spans{{0, 256}, {256, 256}, {512, 1024}, {1536, 512}}));
    EXPECT_EQ(line->ChildAt(0)->chord.base, 9);
    EXPECT_EQ(song.GetRoot()->length, 2048);
}

TEST_F(SongClipboardTest, CopySelectedSectionsTakesTheSelectionOnly) {
    int32 start = -1;
    int32 end = -1;
    // The clipboard is filled first so that the copy without a selection can be seen to empty it.
    // start and end are then left at -1.
    song.CopyToClipboard(0, 2048);
    song.CopySelectedSections(&start, &end);
    EXPECT_EQ(song.fragmentClipboard.CountItems(), 0);
    EXPECT_EQ(song.clipboardLength, 0);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);

    FirstLine(song)->ChildAt(1)->selected = 1;
    song.CopySelectedSections(&start, &end);
    EXPECT_EQ(start, 1024);
    EXPECT_EQ(end, 2048);
    EXPECT_EQ(song.clipboardLength, 1024);
    ASSERT_EQ(song.fragmentClipboard.CountItems(), 1);
    EXPECT_EQ(song.fragmentClipboard.ItemAt(0)->chord.base, 5);
    song.CopySelectedSections(nullptr, nullptr);
    EXPECT_EQ(song.fragmentClipboard.CountItems(), 1);
}

} // namespace
