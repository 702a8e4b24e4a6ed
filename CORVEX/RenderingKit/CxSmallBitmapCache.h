#pragma once
// The glyph cache of the font engine: every glyph drawn is rendered once per face, width, size and code
// point into an 8-bit coverage bitmap and kept for the life of the process. Bitmaps are packed into
// blocks of 32 KB whose last 16 bytes link to the next block. Also the UTF-8 decoding every text path
// uses.

#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>
#include <vector>

// The replacement character every malformed or cut-off UTF-8 sequence decodes to.
constexpr uint32 kReplacementCharacter = 0xFFFD;

// Decodes one code point from *text and advances it, never past end. Malformed input (a stray
// continuation byte, a lead byte above 0xF7, a sequence cut short by end or by a byte that is not a
// continuation) gives U+FFFD and consumes the bytes it looked at.
uint32 DecodeUTF8(const char** text, const char* end);
// Code points of a zero-terminated text, decoded as DecodeUTF8 does.
int32 CountUTF8Chars(const char* text);

struct CxCachedGlyph {
    int32 unicode = 0;
    // Offsets and advances in whole pixels; wide enough for any size the engine makes.
    int32 advx = 0;
    int32 advy = 0;
    int32 txtdx = 0; // bitmap's left column from the pen
    int32 txtdy = 0; // bitmap's top row from the top of the line
    const uint8* ptr = nullptr;
    uint16 w = 0;
    uint16 h = 0;
};

class CxGlyphCache {
public:
    CxGlyphCache() = default;
    CxGlyphCache(const CxGlyphCache&) = delete;
    CxGlyphCache& operator=(const CxGlyphCache&) = delete;

    // Code point 0 is never found.
    const CxCachedGlyph* Find(uint32 codePoint) const;
    void Put(const CxCachedGlyph& glyph);
    int32 CountASCII() const;
    int32 CountUnicode() const { return int32(mOthers.size()); }
    CxString Dump() const;

private:
    CxCachedGlyph mAscii[128] = {};
    // Ascending code points.
    std::vector<std::unique_ptr<CxCachedGlyph>> mOthers;
};

// The glyphs of one face, width and size.
struct CxCachedFace {
    CxFaceHandle face = nullptr;
    float width = 0;
    float size = 0;
    std::unique_ptr<CxGlyphCache> glyphs;
    uint8* firstBlock = nullptr;
    uint8* writePosition = nullptr;
    int32 blockSize = 0;
    int32 remaining = 0;
};

class CxSmallBitmapCache {
public:
    static constexpr int32 kBlockSize = 32768;
    static constexpr int32 kLinkSize = 16;
    // The largest bitmap a block can hold; larger glyphs are drawn without being cached.
    static constexpr int32 kLargestBitmap = kBlockSize - kLinkSize;
    static constexpr int32 kGrowth = 128;

    CxSmallBitmapCache() = default;
    ~CxSmallBitmapCache();
    CxSmallBitmapCache(const CxSmallBitmapCache&) = delete;
    CxSmallBitmapCache& operator=(const CxSmallBitmapCache&) = delete;

    // The cached glyph, or null.
    const CxCachedGlyph* Lookup(CxFaceHandle face, float width, float size, uint32 codePoint) const;
    // Copies the bitmap (rows pitch bytes apart) into the blocks and records the glyph; null when the
    // bitmap is larger than a block can hold.
    const CxCachedGlyph* Store(CxFaceHandle face, float width, float size, uint32 codePoint, int32 txtdx,
                               int32 txtdy, int32 advx, int32 advy, const uint8* pixels, int32 width8,
                               int32 rows, int32 pitch);

    int32 CountEntries() const { return int32(mFaces.size()); }
    const CxCachedFace* EntryAt(int32 index) const;
    // Family and style of a face for the dump; set by the engine.
    using FaceNamer = std::function<CxString(CxFaceHandle face)>;
    CxString Dump(const FaceNamer& namer) const;

private:
    CxCachedFace* FindEntry(CxFaceHandle face, float width, float size) const;

    std::vector<std::unique_ptr<CxCachedFace>> mFaces;
    mutable CxCachedFace* mLastFound = nullptr;
};
