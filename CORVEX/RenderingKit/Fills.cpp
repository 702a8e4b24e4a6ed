/*
 * Draws into 4-byte-per-pixel buffers, one clipped rectangle at a time. The rectangle routines
 * first reduce their rectangle to a first address plus row and column counts, then walk the rows,
 * mostly handing each one to a span helper. PlaceSource does this for a source and a target
 * together, so bitmaps and coverage masks follow the same placement rule; BlitPixels then picks
 * the row operation from the blend flag and the opacity. Nothing is kept between calls: clip,
 * origin and pixels come from the windows passed in.
 */
#include "CORVEX/RenderingKit/Fills.h"

#include "CORVEX/UtilityKit/PixelSpans.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The alpha must lie in 0..255, since the shift would drop higher bits; callers pass color >> 24.
void SetAlphaRow(uint32* row, int32 count, uint32 alpha) {
    for (int32 i = 0; i < count; ++i)
        row[i] = (row[i] & 0x00FFFFFFu) | (alpha << 24);
}

// Scales by alpha / 256 and rounds down, so even 255 is not neutral: an old alpha of 128 becomes
// 128 * 255 >> 8 = 127, and repeated calls keep lowering it.
void MultiplyAlphaRow(uint32* row, int32 count, uint32 alpha) {
    for (int32 i = 0; i < count; ++i)
        row[i] = (row[i] & 0x00FFFFFFu) | ((((row[i] >> 24) * alpha) >> 8) << 24);
}

// Where a source placed like DrawBitmap's lands: the destination area shrunk to what the source holds,
// with both first addresses. False when the two do not overlap.
struct SourcePlacement {
    int32 columns = 0;
    int32 rows = 0;
    uint8* destination = nullptr;
    const uint8* source = nullptr;
    CxRect drawn;
};

// Clips against the target first, moves that result into source coordinates, then clips it against
// the source. The fields of out are complete only when this returns true; columns and rows may
// already be written on a false return.
bool PlaceSource(const CxBufferWindow& target, const CxBufferWindow& source, const CxRect& rect,
                 int32 targetBytes, int32 sourceBytes, SourcePlacement& out) {
    if (target.BytesPerPixel() != targetBytes || source.BytesPerPixel() != sourceBytes || !target.Pixels() ||
        !source.Pixels())
        return false;
    uint8* first = nullptr;
    const CxRect clipped = target.ClipToRect(rect, &first);
    if (!clipped.IsValid())
        return false;
    CxRect area = clipped;
    // Maps the target position to the source: with rect.left 10, a target clipped to start at 12
    // and a source clip starting at 0, the area starts at source column 2.
    area.OffsetBy(source.clip.left - rect.left, source.clip.top - rect.top);
    uint8* sourceFirst = nullptr;
    const CxRect sourceClipped = source.ClipToRect(area, &sourceFirst);
    if (!sourceClipped.IsValid())
        return false;
    // Columns and rows the source lacks at the left or top are skipped in the destination as well.
    const int32 skipX = std::max(0, TruncateToInt32(sourceClipped.left - std::floor(area.left)));
    const int32 skipY = std::max(0, TruncateToInt32(sourceClipped.top - std::floor(area.top)));
    // The skipped columns come off the destination width before the two widths are compared, so
    // neither side is walked past its clipped area.
    out.columns = std::min(clipped.IntegerWidth() - skipX, sourceClipped.IntegerWidth());
    out.rows = std::min(clipped.IntegerHeight() - skipY, sourceClipped.IntegerHeight());
    if (out.columns <= 0 || out.rows <= 0)
        return false;
    // Widening to size_t before multiplying keeps the offset of a large buffer from overflowing 32
    // bits.
    out.destination = first + (size_t(skipY) * size_t(target.Width()) + size_t(skipX)) * size_t(targetBytes);
    out.source = sourceFirst;
    out.drawn = CxRect(clipped.left + float(skipX), clipped.top + float(skipY),
                       clipped.left + float(skipX + out.columns), clipped.top + float(skipY + out.rows));
    return true;
}

} // namespace

CxRect FillRect(CxBufferWindow& target, CxRect rect, int32 mode, CxColor color) {
    if (target.BytesPerPixel() != 4 || !target.Pixels())
        return CxRect();
    uint8* first = nullptr;
    const CxRect clipped = target.ClipToRect(rect, &first);
    if (!clipped.IsValid())
        return clipped;
    const int32 rows = clipped.IntegerHeight();
    const int32 columns = clipped.IntegerWidth();
    // Counted in pixels, not bytes, because it advances a uint32 pointer.
    const size_t pitch = size_t(target.Width());
    auto* row = reinterpret_cast<uint32*>(first);
    const uint32 alpha = color >> 24;
    for (int32 y = 0; y < rows; ++y, row += pitch) {
        switch (mode) {
        case kFillCopy:
            std::fill_n(row, columns, color);
            break;
        case kFillBlend:
            // Full alpha is stored directly because the blend weighs by alpha / 256 and would stop
            // one step short of the colour; alpha 0 would change nothing and is skipped.
            if (alpha == 255)
                std::fill_n(row, columns, color);
            else if (alpha != 0)
                BlendSpanToColor(row, columns, color, alpha);
            break;
        case kFillSetAlpha:
            SetAlphaRow(row, columns, alpha);
            break;
        case kFillMultiplyAlpha:
            MultiplyAlphaRow(row, columns, alpha);
            break;
        default:
            return clipped;
        }
    }
    return clipped;
}

// Repeats FillRect's modes for a single pixel, so a change to a mode there has to be made here
// too.
void FillPixel(CxBufferWindow& target, float x, float y, int32 mode, CxColor color) {
    const CxPoint origin = target.Origin();
    // Whole-number positions over a whole-number origin are the common case; anything else takes FillRect.
    if (x != std::floor(x) || y != std::floor(y) || origin.x != std::floor(origin.x) ||
        origin.y != std::floor(origin.y) || target.BytesPerPixel() != 4 || !target.Pixels()) {
        FillRect(target, CxRect(x, y, x + 1, y + 1), mode, color);
        return;
    }
    const CxRect& clip = target.clip;
    // An empty or inverted clip draws nothing.
    if (!(clip.left < clip.right && clip.top < clip.bottom))
        return;
    if (!(x + 1 > clip.left && x < clip.right && y + 1 > clip.top && y < clip.bottom))
        return;
    const float column = x - origin.x;
    const float row = y - origin.y;
    // The clip may be larger than the buffer, so the position is checked against the buffer as
    // well. This has to come before the conversions to size_t below, which are undefined for
    // negative values.
    if (!(column >= 0 && row >= 0 && column < float(target.Width()) && row < float(target.Height())))
        return;
    uint32* pixel =
        reinterpret_cast<uint32*>(target.Pixels()) + size_t(row) * size_t(target.Width()) + size_t(column);
    const uint32 alpha = color >> 24;
    switch (mode) {
    case kFillCopy:
        *pixel = color;
        break;
    case kFillBlend:
        if (alpha == 255)
            *pixel = color;
        else if (alpha != 0)
            BlendSpanToColorPlain(pixel, 1, color, alpha);
        break;
    case kFillSetAlpha:
        SetAlphaRow(pixel, 1, alpha);
        break;
    case kFillMultiplyAlpha:
        MultiplyAlphaRow(pixel, 1, alpha);
        break;
    default:
        break;
    }
}

void BlitPixels(bool blend, int32 opacity, const void* source, int32 sourcePitch, int32 sourceWidth,
                int32 sourceHeight, void* destination, int32 destinationPitch, int32 destinationWidth,
                int32 destinationHeight) {
    if (opacity <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 ||
        destinationHeight <= 0 || !source || !destination)
        return;
    // Opacities above 255 count as 255 and so take the full-weight paths below.
    const uint32 weight = uint32(std::min(opacity, 255));
    int32 rows = std::min(sourceHeight, destinationHeight);
    int32 count = std::min(sourceWidth, destinationWidth);
    // Rows that follow each other on both sides are one long row.
    if (sourcePitch == destinationPitch && sourcePitch == sourceWidth * 4 &&
        destinationPitch == destinationWidth * 4) {
        count = sourceWidth * rows;
        rows = 1;
    }
    const auto* from = static_cast<const uint8*>(source);
    auto* to = static_cast<uint8*>(destination);
    for (int32 y = 0; y < rows; ++y, from += sourcePitch, to += destinationPitch) {
        const auto* s = reinterpret_cast<const uint32*>(from);
        auto* d = reinterpret_cast<uint32*>(to);
        // The full-weight cases are kept apart because a weight of 255 in a mix over 256 would not
        // reproduce the source exactly. The memcpy path also requires that source and destination
        // do not overlap.
        if (!blend && weight == 255)
            std::memcpy(d, s, size_t(count) * 4);
        else if (!blend)
            MixSpan(s, d, count, weight);
        else if (weight == 255)
            BlendSpanOver(s, d, count);
        else
            BlendSpanOverFaded(s, d, count, weight);
    }
}

CxRect DrawBitmap(CxBufferWindow& target, const CxBufferWindow& source, CxRect rect, int32 mode) {
    return DrawBitmap(target, source, rect, mode, 255);
}

CxRect DrawBitmap(CxBufferWindow& target, const CxBufferWindow& source, CxRect rect, int32 mode,
                  int32 opacity) {
    SourcePlacement place;
    // Opacity is tested here as well as in BlitPixels, so that a call that draws nothing returns
    // an empty rectangle and not the placed one.
    if (opacity <= 0 || !PlaceSource(target, source, rect, 4, 4, place))
        return CxRect();
    // Both sides get the same size, already limited by PlaceSource, so the minimums in BlitPixels
    // change nothing here.
    BlitPixels(mode == kBitmapBlend, opacity, place.source, source.RowPitch(), place.columns, place.rows,
               place.destination, target.RowPitch(), place.columns, place.rows);
    return place.drawn;
}

CxRect DrawCoverageMask(CxBufferWindow& target, const CxBufferWindow& mask, CxRect rect, CxColor color) {
    SourcePlacement place;
    if (!PlaceSource(target, mask, rect, 4, 1, place))
        return CxRect();
    const uint8* coverage = place.source;
    uint8* row = place.destination;
    // Both pitches are in bytes, which is why the target row stays a byte pointer and is cast only
    // for the span call.
    for (int32 y = 0; y < place.rows; ++y, coverage += mask.RowPitch(), row += target.RowPitch())
        CoverageSpan(coverage, reinterpret_cast<uint32*>(row), place.columns, color);
    return place.drawn;
}

CxRect DesaturateRect(CxBufferWindow& target, CxRect rect) {
    // Within the bounds as well as the clip, so that a clip larger than the buffer never reaches outside.
    const CxRect area = rect & target.clip & target.Bounds();
    if (!area.IsValid() || target.BytesPerPixel() != 4 || !target.Pixels())
        return CxRect();
    // Buffer coordinates are relative to the window's origin, so the origin is subtracted before
    // indexing.
    const int32 column = TruncateToInt32(area.left - target.Origin().x);
    const int32 row = TruncateToInt32(area.top - target.Origin().y);
    const int32 columns = std::min(area.IntegerWidth(), target.Width() - column);
    const int32 rows = std::min(area.IntegerHeight(), target.Height() - row);
    if (column < 0 || row < 0)
        return CxRect();
    auto* line =
        reinterpret_cast<uint32*>(target.Pixels()) + size_t(row) * size_t(target.Width()) + size_t(column);
    for (int32 y = 0; y < rows; ++y, line += target.Width()) {
        for (int32 x = 0; x < columns; ++x) {
            const uint32 p = line[x];
            // The weights add up to 256, so white stays 255 and the sum never exceeds a byte after
            // the shift; pure red gives 76 * 255 >> 8 = 75.
            const uint32 grey = (76 * ((p >> 16) & 255) + 152 * ((p >> 8) & 255) + 28 * (p & 255)) >> 8;
            // The multiplication copies the grey byte into red, green and blue.
            line[x] = 0xFF000000u + grey * 0x010101u;
        }
    }
    return area;
}
