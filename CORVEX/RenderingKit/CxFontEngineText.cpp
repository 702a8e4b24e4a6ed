// CxFontEngine: measuring and drawing text: the glyph cache on the hot path, FreeType on a miss, the symbol
// face for characters the font lacks.
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxSystem.h"
#include "CORVEX/UtilityKit/PixelSpans.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32 kMusicFlatSign = 0x266D;

// The end of a run: length bytes or the first zero byte, whichever comes first.
const char* RunEnd(const char* text, int32 length) {
    // length must not be negative, because the cast to size_t would turn it into a huge count;
    // both callers test for length > 0 first. With length 5 and the bytes a, b, 0, c, d the run
    // ends after b.
    const void* zero = std::memchr(text, 0, size_t(length));
    return zero ? static_cast<const char*>(zero) : text + length;
}

// A glyph slot's bitmap as rows of coverage bytes, top row first; mono bitmaps are widened to bytes.
struct SlotBitmap {
    // Borrowed: points into the slot's own buffer, which the next glyph loaded into that slot
    // replaces, or into converted below. It stays null for a blank glyph.
    const uint8* pixels = nullptr;
    int32 width = 0;
    int32 rows = 0;
    // Bytes from one row to the next, counted downwards and never negative; it may exceed width
    // when the rows are the slot's own.
    int32 pitch = 0;
    std::vector<uint8> converted;
};

// Returns false only for a pixel format other than grey or mono, and DrawString then skips the
// character without moving the pen. A top-down grey bitmap is passed through without a copy.
bool ReadSlotBitmap(FT_GlyphSlot slot, SlotBitmap& out) {
    const FT_Bitmap& b = slot->bitmap;
    out.width = int32(b.width);
    out.rows = int32(b.rows);
    // A blank glyph, such as a space, succeeds with zero size, so its advance still counts.
    if (out.width == 0 || out.rows == 0 || !b.buffer) {
        out.width = out.rows = 0;
        return true;
    }
    const int32 pitch = b.pitch < 0 ? -b.pitch : b.pitch;
    // FreeType marks a bottom-up bitmap with a negative pitch, so its top row lies last in memory.
    // With pitch -8 and 3 rows, top is buffer + 16 and step is -8, which visits offsets 16, 8 and
    // 0.
    const uint8* top = b.pitch < 0 ? b.buffer + size_t(pitch) * size_t(out.rows - 1) : b.buffer;
    const int32 step = b.pitch < 0 ? -pitch : pitch;
    if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.pitch > 0) {
        out.pixels = b.buffer;
        out.pitch = pitch;
        return true;
    }
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.pixel_mode != FT_PIXEL_MODE_MONO)
        return false;
    out.converted.resize(size_t(out.width) * size_t(out.rows));
    for (int32 y = 0; y < out.rows; ++y) {
        const uint8* row = top + int64(y) * step;
        for (int32 x = 0; x < out.width; ++x) {
            // Mono rows pack eight pixels to a byte, the leftmost in the highest bit: x = 10 reads
            // byte 1 shifted right by 5, and that bit becomes 0 or 255.
            uint8 value =
                b.pixel_mode == FT_PIXEL_MODE_GRAY ? row[x] : ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255;
            out.converted[size_t(y) * size_t(out.width) + size_t(x)] = value;
        }
    }
    out.pixels = out.converted.data();
    out.pitch = out.width;
    return true;
}

// Where glyphs may land, in whole pixels of the target's block. A target with a whole-number origin (every
// window and image) is clipped with integers once per run, which gives exactly DrawCoverageMask's pixels;
// any other target takes DrawCoverageMask itself.
struct GlyphTarget {
    // Reads the clip and origin once, so the object is right only while the target's clip, origin
    // and pixels stay as they are; DrawString makes a new one for each run.
    explicit GlyphTarget(CxBufferWindow* target) : window(target) {
        const CxPoint origin = window->Origin();
        const CxRect& clip = window->clip;
        // The limit of 1e8 keeps the origin within int32 for the casts below. An empty clip fails
        // the test as well and is left to DrawCoverageMask.
        fast = origin.x == std::floor(origin.x) && origin.y == std::floor(origin.y) &&
               window->BytesPerPixel() == 4 && window->Pixels() && clip.left < clip.right &&
               clip.top < clip.bottom && std::fabs(origin.x) < 1e8f && std::fabs(origin.y) < 1e8f;
        if (!fast)
            return;
        originX = int32(origin.x);
        originY = int32(origin.y);
        // Edges are rounded outwards, so a partly covered pixel counts as inside: a clip from 2.5
        // to 7.2 admits pixels 2 to 7.
        left = ClampToInt(std::floor(std::max(clip.left, origin.x)));
        top = ClampToInt(std::floor(std::max(clip.top, origin.y)));
        right = ClampToInt(std::ceil(std::min(clip.right, origin.x + float(window->Width()))));
        bottom = ClampToInt(std::ceil(std::min(clip.bottom, origin.y + float(window->Height()))));
        vector = CpuHasSse41();
    }
    // The clamp comes before the conversion because a float beyond the int32 range has no
    // meaningful integer value.
    static int32 ClampToInt(float v) { return TruncateToInt32(std::clamp(v, -1e9f, 1e9f)); }

    // pixels must hold rows of exactly width bytes without padding, since the step from row to row
    // is width alone; a bitmap with a wider pitch has to be passed one row at a time. x and y
    // share the clip's coordinates and are not relative to the block's origin.
    void Draw(const uint8* pixels, int32 width, int32 rows, int32 x, int32 y, CxColor color) const {
        if (width <= 0 || rows <= 0)
            return;
        if (!fast) {
            CxBufferWindow mask(CxRect(0, 0, float(width), float(rows)), 1, const_cast<uint8*>(pixels));
            DrawCoverageMask(*window, mask, CxRect(float(x), float(y), float(x + width), float(y + rows)),
                             color);
            return;
        }
        const int32 x0 = std::max(x, left), x1 = std::min(x + width, right);
        const int32 y0 = std::max(y, top), y1 = std::min(y + rows, bottom);
        if (x0 >= x1 || y0 >= y1)
            return;
        const int32 pitch = window->Width();
        // For a target 640 wide with its origin at (100, 50), a first pixel at (103, 52) lies 2 *
        // 640 + 3 = 1283 pixels into the block.
        auto* row =
            reinterpret_cast<uint32*>(window->Pixels()) + int64(y0 - originY) * pitch + (x0 - originX);
        // Where the clip cuts off the top or left of the glyph, the coverage must skip the same
        // amount: a glyph at x = 5 with left = 8 starts 3 bytes into its row.
        const uint8* coverage = pixels + int64(y0 - y) * width + (x0 - x);
        for (int32 yy = y0; yy < y1; ++yy, row += pitch, coverage += width) {
            if (vector)
                CoverageSpanSse41(coverage, row, x1 - x0, color);
            else
                CoverageSpanPlain(coverage, row, x1 - x0, color);
        }
    }

    CxBufferWindow* window;
    bool fast = false;
    bool vector = false;
    int32 originX = 0, originY = 0;
    int32 left = 0, top = 0, right = 0, bottom = 0;
};

} // namespace

// Measures at whatever size the face has at the moment, so SetFaceSize must come first. The load
// overwrites the face's glyph slot.
int32 CxFontEngine::Advance(CxFaceHandle face, uint32 glyphIndex) const {
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) != 0)
        return 0;
    // FreeType gives advances in 1/64 pixel; the shift drops the fraction, so 615 becomes 9.
    return int32(face->glyph->advance.x >> 6);
}

size_t CxFontEngine::AdvanceHash::operator()(const AdvanceKey& key) const {
    size_t hash = std::hash<const void*>()(key.face);
    hash = hash * 31 + std::hash<float>()(key.size);
    hash = hash * 31 + std::hash<float>()(key.width);
    return hash * 31 + key.glyph;
}

// size and width only label the entry. Both must already be set on the face, or a miss would store
// a wrong advance under this key. A failed load is remembered as 0 like any other result.
int32 CxFontEngine::SizedAdvance(CxFaceHandle face, float size, float width, uint32 glyphIndex) const {
    const AdvanceKey key{face, size, width, glyphIndex};
    if (const auto found = mAdvances.find(key); found != mAdvances.end())
        return found->second;
    // Emptying the whole table when it is full bounds its memory without tracking use; advances
    // still needed are loaded again.
    if (mAdvances.size() >= kMostAdvances)
        mAdvances.clear();
    const int32 advance = Advance(face, glyphIndex);
    mAdvances.emplace(key, advance);
    return advance;
}

// Nothing is rendered or added to the glyph cache here. The height is the face's line height and
// does not depend on the text, so null or empty text still reports it. Without a usable font both
// results are 0.
void CxFontEngine::MeasureText(const char* text, int32 length, CxFont* font, int32* width, int32* height) {
    CxAutoLock guard(mLock);
    int32 sum = 0;
    int32 lineHeight = 0;
    if (font && font->Face() && SetFaceSize(font->Face(), font->Size(), font->Width())) {
        CxFaceHandle face = font->Face();
        lineHeight = int32(face->size->metrics.height >> 6);
        if (text && length > 0) {
            const char* end = RunEnd(text, length);
            bool symbolSized = false;
            while (text < end) {
                const uint32 code = DecodeUTF8(&text, end);
                if (mGlyphCache) {
                    if (const CxCachedGlyph* glyph =
                            mGlyphCache->Lookup(face, font->Width(), font->Size(), code)) {
                        sum += glyph->advx;
                        continue;
                    }
                }
                if (const FT_UInt index = FT_Get_Char_Index(face, code)) {
                    sum += SizedAdvance(face, font->Size(), font->Width(), index);
                    continue;
                }
                CxFaceHandle symbol = SymbolFace();
                if (!symbol)
                    continue;
                if (!symbolSized)
                    symbolSized = SetFaceSize(symbol, font->Size(), font->Width());
                // An index of 0 is measured too: it is FreeType's missing-glyph shape, which takes
                // up room like any other glyph.
                if (symbolSized)
                    sum += SizedAdvance(symbol, font->Size(), font->Width(), FT_Get_Char_Index(symbol, code));
            }
        }
    }
    if (width)
        *width = sum;
    if (height)
        *height = lineHeight;
}

// The reference that comes with DefaultFont is given back here; a font passed in stays the
// caller's.
int32 CxFontEngine::StringWidth(const char* text, int32* width, int32* height, CxFont* font) {
    CxFont* used = font ? font : DefaultFont();
    int32 w = 0, h = 0;
    MeasureText(text, text ? int32(std::strlen(text)) : 0, used, &w, &h);
    if (!font && used)
        used->Release();
    if (width)
        *width = w;
    if (height)
        *height = h;
    return w;
}

// Only the line height is read, so the sample string has no influence. A line height of 16 gives
// 17, and a font that cannot be sized gives 1.
float CxFontEngine::FontHeight(CxFont* font) {
    CxFont* used = font ? font : DefaultFont();
    int32 h = 0;
    MeasureText("TgMj", 4, used, nullptr, &h);
    if (!font && used)
        used->Release();
    return float(h + 1);
}

void CxFontEngine::DrawString(const char* text, int32 length, CxFont* font, int32 boxWidth, int32 boxHeight,
                              CxColor color, CxBufferWindow* target, int32 x, int32 y) {
    if (!text || length <= 0 || !font || !font->Face() || !target || !mGlyphCache)
        return;
    const CxRect& clip = target->clip;
    // The box serves only this quick rejection and does not clip the glyphs. The tests are strict,
    // so a box that just touches the clip goes on.
    if (clip.left > float(x) + float(boxWidth) || float(x) > clip.right ||
        clip.top > float(y) + float(boxHeight) || float(y) > clip.bottom)
        return;
    CxAutoLock guard(mLock);
    CxFaceHandle face = font->Face();
    const float fontWidth = font->Width();
    const float fontSize = font->Size();
    const char* end = RunEnd(text, length);
    int32 penX = 0, penY = 0;
    bool sized = false;
    int32 ascender = 0;
    const GlyphTarget glyphs(target);
    while (text < end) {
        const uint32 code = DecodeUTF8(&text, end);
        if (const CxCachedGlyph* glyph = mGlyphCache->Lookup(face, fontWidth, fontSize, code)) {
            glyphs.Draw(glyph->ptr, glyph->w, glyph->h, x + penX + glyph->txtdx, y + penY + glyph->txtdy,
                        color);
            penX += glyph->advx;
            penY += glyph->advy;
            continue;
        }
        // The face is sized only at the first cache miss, so a fully cached run needs no FreeType
        // call. This ascender belongs to the font's own face and also places symbol glyphs, which
        // keeps both on one baseline.
        if (!sized) {
            if (!SetFaceSize(face, fontSize, fontWidth))
                return;
            sized = true;
            ascender = int32(face->size->metrics.ascender >> 6);
        }
        CxFaceHandle source = face;
        FT_UInt index = FT_Get_Char_Index(face, code);
        // The symbol face is sized again on each such miss because the flat sign takes width 0
        // while its neighbours take the font's width. If neither face has the character, index 0
        // draws the missing-glyph shape.
        if (index == 0) {
            if (CxFaceHandle symbol = SymbolFace();
                symbol && SetFaceSize(symbol, fontSize, code == kMusicFlatSign ? 0.0f : fontWidth)) {
                source = symbol;
                index = FT_Get_Char_Index(symbol, code);
            }
        }
        if (FT_Load_Glyph(source, index, FT_LOAD_DEFAULT) != 0)
            continue;
        FT_Render_Glyph(source->glyph, FT_RENDER_MODE_NORMAL);
        ++mRenderedGlyphs;
        FT_GlyphSlot slot = source->glyph;
        SlotBitmap bitmap;
        if (!ReadSlotBitmap(slot, bitmap))
            continue;
        const int32 txtdx = slot->bitmap_left;
        // bitmap_top counts up from the baseline while y grows downwards: with an ascender of 15
        // and a bitmap_top of 11, the glyph starts 4 pixels below the top of the line.
        const int32 txtdy = ascender - slot->bitmap_top;
        const int32 advx = int32(slot->advance.x >> 6);
        const int32 advy = int32(slot->advance.y >> 6);
        // The key is the font's own face even when the glyph came from the symbol face, because
        // Lookup, here and in MeasureText, asks by the font's face.
        const CxCachedGlyph* stored =
            mGlyphCache->Store(face, fontWidth, fontSize, code, txtdx, txtdy, advx, advy, bitmap.pixels,
                               bitmap.width, bitmap.rows, bitmap.pitch);
        if (stored) {
            glyphs.Draw(stored->ptr, stored->w, stored->h, x + penX + txtdx, y + penY + txtdy, color);
        } else if (bitmap.pixels) {
            // Too large for a cache block: drawn from the slot every time, in rows of the slot's pitch.
            for (int32 row = 0; row < bitmap.rows; ++row)
                glyphs.Draw(bitmap.pixels + int64(row) * bitmap.pitch, bitmap.width, 1, x + penX + txtdx,
                            y + penY + txtdy + row, color);
        }
        penX += advx;
        penY += advy;
    }
}

CxFont* CxFontEngine::FitFont(const char* text, int32 widthLimit, int32 pixelHeight, const char* name,
                              uint32 style) {
    const int32 length = text ? int32(std::strlen(text)) : 0;
    // Turns pixels into points for a first guess: 20 pixels at 96 dpi start the search at 15.
    float size = std::floor(float(pixelHeight) * 72.0f / float(mDpi));
    if (size < 1)
        size = 1;
    CxFont* font = GetFont(name, style, size, 0);
    if (!font)
        return nullptr;
    int32 w = 0, h = 0;
    MeasureText(text, length, font, &w, &h);
    // Sizes far beyond any screen stop the search as surely as the limits do.
    constexpr float kLargest = 1024;
    // Growth stops as soon as either limit is reached, and only a real overshoot steps back: a
    // height equal to pixelHeight keeps the size, one pixel more lowers it by 1.
    if (h < pixelHeight && w < widthLimit) {
        while (h < pixelHeight && w < widthLimit && size < kLargest) {
            size += 1;
            font->Release();
            font = GetFont(name, style, size, 0);
            MeasureText(text, length, font, &w, &h);
        }
        if (h > pixelHeight || w > widthLimit) {
            font->Release();
            size -= 1;
            font = GetFont(name, style, size, 0);
        }
    } else if (h > pixelHeight || w > widthLimit) {
        while ((h > pixelHeight || w > widthLimit) && size > 1) {
            size -= 1;
            font->Release();
            font = GetFont(name, style, size, 0);
            MeasureText(text, length, font, &w, &h);
        }
    }
    return font;
}

// Changes the layout itself, which keeps the last font tried even if the text still does not fit.
// The returned font carries a reference of its own for the caller to release.
CxFont* CxFontEngine::FitLayoutFont(CxTextLayout* layout, int32 widthLimit, int32 heightLimit) {
    if (!layout)
        return nullptr;
    int32 w = 0, h = 0;
    layout->GetSize(&w, &h);
    const int32 w0 = w, h0 = h;
    // Some steps may leave the measured size as it was at the start; the fifth such result ends
    // the loop.
    int32 unchanged = 4;
    while (!(w <= widthLimit && h <= heightLimit)) {
        CxFont* font = layout->Font();
        if (!font)
            break;
        const float s = font->Size();
        float next;
        // A negative size shrinks by moving towards zero. Either way the last step is from 4 to 3
        // or from -4 to -3, and the next pass stops.
        if (s < 0) {
            if (s > -4)
                break;
            next = s + 1;
        } else {
            if (s < 4)
                break;
            next = s - 1;
        }
        CxFont* smaller = GetFont(font->Name().Text(), font->Style(), next, font->Rotation());
        if (!smaller)
            break;
        layout->SetFont(smaller);
        smaller->Release();
        layout->GetSize(&w, &h);
        if (w == w0 && h == h0 && --unchanged < 0)
            break;
    }
    CxFont* result = layout->Font();
    if (result)
        result->AddRef();
    return result;
}
