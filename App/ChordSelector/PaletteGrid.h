#pragma once
// The Palette tab's grid sizes: how many chord rows each note row gets and how many columns each chord
// category gets, shared by every note row, within the tab's limits. A pure computation, so the limits can
// be checked without a window.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

struct PaletteGrid {
    // The most chord rows per note, from the preference and the number of note rows.
    int32 rowCap = 0;
    // Per note row.
    std::vector<int32> rows;
    // Per category ("Base", "+6", "+7", "+9", "+11", "+13" as far as shown).
    std::vector<int32> columns;

    // counts[r][k]: chords of category k in note row r (every row has the same number of categories).
    static PaletteGrid Size(const std::vector<std::vector<int32>>& counts, int32 maxRowsPerNote,
                            int32 maxColumns);
    // The index of the first chord that goes into the overflow menu of a category cell, or 0 when all
    // fit.
    static int32 OverflowIndex(int32 count, int32 rows, int32 columns);
};
