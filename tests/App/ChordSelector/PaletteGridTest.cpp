// The Palette tab's grid limits: the rows a note gets, the columns each category keeps when the total is
// too wide, and where a full cell's overflow pop-up starts.
#include "App/ChordSelector/PaletteGrid.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PaletteGrid, TheWidestWeightedCategoryGivesUpColumnsFirstAndNoneGoesBelowOne) {
    const struct {
        std::vector<std::vector<int32>> counts; // per note row, per category
        int32 maxRows;
        int32 maxColumns;
        std::vector<int32> columns;
    } cases[] = {
        // "Base" needs 3 (score 1.5), "+7" needs 2 (1.4): "Base" loses first, then "+7" (1.4 against 1.0).
        {{{12, 0, 8}}, 4, 4, {2, 0, 2}},
        {{{12, 0, 8}}, 4, 3, {2, 0, 1}},
        // Equal scores (4 x 0.5 and 2 x 1.0): the earlier category loses.
        {{{16, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 8}}, 4, 5, {3, 0, 0, 0, 0, 2}},
        // A stored limit below the number of categories still ends, with one column each.
        {{{20, 20, 20}}, 4, 2, {1, 1, 1}},
        {{{20, 20, 20}}, 4, 0, {1, 1, 1}},
        // Within the limit nothing changes; empty categories keep no column.
        {{{3, 0, 5}, {9, 0, 0}}, 4, 10, {3, 0, 2}},
    };
    for (const auto& c : cases) {
        const PaletteGrid grid = PaletteGrid::Size(c.counts, c.maxRows, c.maxColumns);
        EXPECT_EQ(grid.columns, c.columns) << c.maxColumns;
    }
}

TEST(PaletteGrid, RowsPerNoteFollowThePreferenceAndTheNumberOfNoteRows) {
    const struct {
        int32 noteRows;
        int32 preference;
        int32 cap;
    } cases[] = {{12, 6, 3}, {10, 2, 2}, {9, 6, 4}, {8, 4, 4}, {7, 6, 6},
                 {6, 5, 5},  {5, 6, 6},  {3, 9, 8}, {7, 0, 1}};
    for (const auto& c : cases) {
        const std::vector<std::vector<int32>> counts(size_t(c.noteRows), std::vector<int32>{20, 1});
        const PaletteGrid grid = PaletteGrid::Size(counts, c.preference, 100);
        EXPECT_EQ(grid.rowCap, c.cap) << c.noteRows << " " << c.preference;
        EXPECT_EQ(grid.rows.front(), c.cap) << c.noteRows;
    }
    // A row is as high as its fullest category, up to the cap; a row without chords takes none.
    const PaletteGrid grid = PaletteGrid::Size({{2, 1}, {0, 0}, {7, 3}}, 4, 10);
    EXPECT_EQ(grid.rows, (std::vector<int32>{2, 0, 4}));
}

TEST(PaletteGrid, AFullCellKeepsItsLastSlotForTheOverflowField) {
    // 10 chords in 4 rows and 2 columns: 7 buttons, the field counting the other 3.
    EXPECT_EQ(PaletteGrid::OverflowIndex(10, 4, 2), 7);
    EXPECT_EQ(PaletteGrid::OverflowIndex(8, 4, 2), 0);
    EXPECT_EQ(PaletteGrid::OverflowIndex(9, 4, 2), 7);
    EXPECT_EQ(PaletteGrid::OverflowIndex(3, 1, 1), 0);
    EXPECT_EQ(PaletteGrid::OverflowIndex(4, 0, 1), 0);
}
