#include "App/ChordSelector/PaletteGrid.h"

#include <algorithm>

namespace {

// The weights by which the widest categories give up columns first, simpler chords before richer ones.
constexpr float kColumnWeights[6] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};

} // namespace

PaletteGrid PaletteGrid::Size(const std::vector<std::vector<int32>>& counts, int32 maxRowsPerNote,
                              int32 maxColumns) {
    PaletteGrid grid;
    const size_t noteRows = counts.size();
    const int32 cap = noteRows >= 10 ? 3 : (noteRows >= 8 ? 4 : (noteRows >= 6 ? 6 : 8));
    grid.rowCap = std::max(1, std::min(maxRowsPerNote, cap));
    const size_t categories = noteRows > 0 ? counts[0].size() : 0;
    grid.columns.assign(categories, 0);
    for (const std::vector<int32>& row : counts) {
        int32 largest = 0;
        for (size_t k = 0; k < categories && k < row.size(); ++k) {
            const int32 n = std::max(row[k], 0);
            largest = std::max(largest, n);
            grid.columns[k] = std::max(grid.columns[k], (n + grid.rowCap - 1) / grid.rowCap);
        }
        grid.rows.push_back(std::min(grid.rowCap, largest));
    }
    int32 total = 0;
    for (int32 c : grid.columns)
        total += c;
    // Narrow the widest weighted category one column at a time; once every category is down to a single
    // column nothing more can give, whatever the limit says.
    while (total > maxColumns) {
        int32 chosen = -1;
        float best = 0.0f;
        for (size_t k = 0; k < categories; ++k) {
            if (grid.columns[k] <= 1)
                continue;
            const float score = float(grid.columns[k]) * kColumnWeights[std::min<size_t>(k, 5)];
            if (chosen < 0 || score > best) {
                chosen = int32(k);
                best = score;
            }
        }
        if (chosen < 0)
            break;
        --grid.columns[size_t(chosen)];
        --total;
    }
    return grid;
}

int32 PaletteGrid::OverflowIndex(int32 count, int32 rows, int32 columns) {
    const int32 slots = rows * columns;
    if (rows <= 0 || columns <= 0 || count <= slots)
        return 0;
    return slots - 1;
}
