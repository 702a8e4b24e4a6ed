/*
 * Resizes 32-bit pixel blocks with integer weights, treating a pixel as four equal 8-bit channels.
 * ScaleBlit checks its arguments and picks the filter by width alone: Bilinear walks the source in
 * 16.16 steps and mixes up to four neighbours, while Box lays a rectangle over the source for each
 * destination pixel, splits it per axis with BoxSpan and sums the pixels by BoxWeight. Both write
 * the destination while still reading the source, so the two blocks must not overlap.
 */
#include "CORVEX/RenderingKit/ScaleBlit.h"

#include <algorithm>

namespace {

inline int32 Channel(uint32 pixel, int shift) {
    return int32((pixel >> shift) & 255);
}

// p + floor((q - p) * w / 32768) with a 15-bit weight.
inline int32 Lerp15(int32 p, int32 q, int32 w) {
    // The shift rounds down for negative differences too: from 100 to 50 at weight 16384 gives 100
    // - 25 = 75. The weight ends at 32767, so a rise from 0 to 255 reaches at most 254.
    return p + (((q - p) * 2 * w) >> 16);
}

inline const uint32* Row(const void* base, int32 pitch, int32 row) {
    return reinterpret_cast<const uint32*>(static_cast<const uint8*>(base) + size_t(row) * size_t(pitch));
}

void Bilinear(const void* source, int32 sourcePitch, int32 sw, int32 sh, void* destination,
              int32 destinationPitch, int32 dw, int32 dh) {
    const float sx = float(dw) / float(sw);
    const float sy = float(dh) / float(sh);
    // The step is the source distance per destination pixel: 4 pixels widened to 8 give 32768,
    // half a pixel. Sampling starts at the first pixel's corner, so equal sizes step by exactly
    // 65536 with no fraction and copy the image.
    const int64 stepX = int64(65536.0f / sx);
    const int64 stepY = int64(65536.0f / sy);
    int64 y16 = 0;
    for (int32 j = 0; j < dh; ++j, y16 += stepY) {
        // Rounding of the steps may reach one past the last row or column: those are the last ones.
        const int32 y = int32(std::min<int64>(y16 >> 16, sh - 1));
        const int32 fy = int32(y16 & 0xFFFF);
        const uint32* top = Row(source, sourcePitch, y);
        const uint32* next = Row(source, sourcePitch, std::min(y + 1, sh - 1));
        auto* out = reinterpret_cast<uint32*>(static_cast<uint8*>(destination) +
                                              size_t(j) * size_t(destinationPitch));
        int64 x16 = 0;
        for (int32 i = 0; i < dw; ++i, x16 += stepX) {
            const int32 x = int32(std::min<int64>(x16 >> 16, sw - 1));
            const int32 x1 = std::min(x + 1, sw - 1);
            const int32 fx15 = int32((x16 & 0xFFFF) >> 1);
            uint32 result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                int32 value = Lerp15(Channel(top[x], shift), Channel(top[x1], shift), fx15);
                // A row hit exactly needs no second row.
                if (fy != 0) {
                    const int32 bottom = Lerp15(Channel(next[x], shift), Channel(next[x1], shift), fx15);
                    value = Lerp15(value, bottom, fy >> 1);
                }
                result |= uint32(std::clamp(value, 0, 255)) << shift;
            }
            out[i] = result;
        }
    }
}

// The weight of one source pixel of a box: column and row each first, full or last, with their
// coverages in 1/256 of a pixel.
enum Part { kFirst, kFull, kLast };

// A whole pixel weighs 32768. Partial covers multiply, with one factor halved to stay in 15 bits:
// a corner covered 128 by 128 gets 64 * 128 - 1 = 8191, about a quarter. A cover of 1 can halve to
// 0 and give -1, which addPixel drops.
inline int32 BoxWeight(Part column, int32 columnCover, Part row, int32 rowCover) {
    if (column == kFull && row == kFull)
        return 32768;
    if (row == kFull)
        return columnCover * 128 - 1;
    if (column == kFull)
        return rowCover * 128 - 1;
    if (row == kFirst)
        return (columnCover >> 1) * rowCover - 1;
    // The last, partial row.
    return column == kFirst ? (rowCover >> 1) * columnCover - 1 : (columnCover >> 1) * rowCover - 1;
}

// One axis of a box: the source cells [start, start + size) in 1/256 units cover.
struct Span {
    int32 firstCell;
    int32 firstCover;
    int32 fullCells;
    int32 lastCover;
};

// The covers add up to size again. Start 384 and size 640 give first cell 1 with cover 128, two
// full cells and a last cover of 0. A box that ends within its first cell has only the first
// cover.
Span BoxSpan(int64 start, int64 size) {
    Span s;
    s.firstCell = int32(start >> 8);
    const int32 offset = int32(start & 255);
    const int64 end = start + size;
    if (end <= (int64(s.firstCell) + 1) * 256) {
        s.firstCover = int32(size);
        s.fullCells = 0;
        s.lastCover = 0;
        return s;
    }
    s.firstCover = 256 - offset;
    const int64 rest = end - (int64(s.firstCell) + 1) * 256;
    s.fullCells = int32(rest >> 8);
    s.lastCover = int32(rest & 255);
    return s;
}

void Box(const void* source, int32 sourcePitch, int32 sw, int32 sh, void* destination, int32 destinationPitch,
         int32 dw, int32 dh) {
    const int64 bx = int64(sw) * 256 / dw;
    // A destination much taller than the source would make the box height 0: keep at least 1/256 of a row.
    const int64 by = std::max<int64>(int64(sh) * 256 / dh, 1);
    // The box area in whole source pixels: 3 by 3 is 768 by 768 units, so 48 * 48 / 256 = 9.
    const int64 area = ((bx >> 4) * (by >> 4)) >> 8;
    int64 kernelWidth = bx;
    int64 kernelHeight = by;
    int64 recip;
    int32 shift = 0;
    if (area <= 256) {
        // The reciprocal of the area replaces a division per pixel. It is halved until it fits 15
        // bits, and shift remembers how often: a 2 by 2 box starts at 65536 and ends at 16384 with
        // shift 2.
        recip = (int64(0x40000000) / (bx * by)) * 16;
        while (recip > 32767) {
            recip >>= 1;
            ++shift;
        }
    } else {
        // Larger boxes are held to 256 source pixels, for which the reciprocal is 1024. Height
        // gives way before width: at 32 by 32 the box reads 32 columns but 8 rows.
        kernelWidth = std::min<int64>(bx, 65536);
        kernelHeight = std::min<int64>(0x1000000 / kernelWidth, 65536);
        recip = 1024;
    }

    for (int32 j = 0; j < dh; ++j) {
        const Span rows = BoxSpan(int64(j) * by, kernelHeight);
        auto* out = reinterpret_cast<uint32*>(static_cast<uint8*>(destination) +
                                              size_t(j) * size_t(destinationPitch));
        for (int32 i = 0; i < dw; ++i) {
            const Span columns = BoxSpan(int64(i) * kernelWidth, kernelWidth);
            uint64 sum[4] = {0, 0, 0, 0};
            auto addRow = [&](int32 sourceRow, Part rowPart, int32 rowCover) {
                if (sourceRow >= sh || rowCover <= 0)
                    return;
                const uint32* line = Row(source, sourcePitch, sourceRow);
                auto addPixel = [&](int32 column, Part columnPart, int32 columnCover) {
                    if (column >= sw || columnCover <= 0)
                        return;
                    const int32 w = BoxWeight(columnPart, columnCover, rowPart, rowCover);
                    if (w <= 0)
                        return;
                    const uint32 p = line[column];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += uint64(w) * ((p >> (8 * c)) & 255);
                };
                addPixel(columns.firstCell, kFirst, columns.firstCover);
                for (int32 k = 1; k <= columns.fullCells; ++k)
                    addPixel(columns.firstCell + k, kFull, 256);
                addPixel(columns.firstCell + columns.fullCells + 1, kLast, columns.lastCover);
            };
            addRow(rows.firstCell, kFirst, rows.firstCover);
            for (int32 k = 1; k <= rows.fullCells; ++k)
                addRow(rows.firstCell + k, kFull, 256);
            addRow(rows.firstCell + rows.fullCells + 1, kLast, rows.lastCover);

            uint32 result = 0;
            for (int c = 0; c < 4; ++c) {
                // Undoes the scaling of the reciprocal, rounding down at each step: four pixels of
                // 100 in a 2 by 2 box come out as 99.
                const uint64 value = ((((sum[c] << shift) >> 1) >> 16) * uint64(recip)) >> 16;
                result |= uint32(std::min<uint64>(value, 255)) << (8 * c);
            }
            out[i] = result;
        }
    }
}

} // namespace

void ScaleBlit(const void* source, int32 sourcePitch, int32 sourceWidth, int32 sourceHeight,
               void* destination, int32 destinationPitch, int32 destinationWidth, int32 destinationHeight) {
    if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 ||
        destinationHeight <= 0)
        return;
    // The height plays no part: an image of the same width but half the height goes through
    // Bilinear, which then reads every second row.
    if (destinationWidth >= sourceWidth)
        Bilinear(source, sourcePitch, sourceWidth, sourceHeight, destination, destinationPitch,
                 destinationWidth, destinationHeight);
    else
        Box(source, sourcePitch, sourceWidth, sourceHeight, destination, destinationPitch, destinationWidth,
            destinationHeight);
}
