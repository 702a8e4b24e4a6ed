/*
 * Decodes UTF-8 text and keeps rendered glyph bitmaps for reuse. Store finds or creates the entry
 * for a face, width and size, copies the pixels into that entry's chain of blocks and records a
 * glyph pointing into them; Lookup reaches the same record through FindEntry and the entry's glyph
 * table. Nothing is evicted, so bitmap pointers hold until the destructor walks each chain and
 * frees it. FindEntry updates a shared last-found pointer even from const methods, so a Lookup is
 * not a pure read.
 */
#include "CORVEX/RenderingKit/CxSmallBitmapCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

uint32 DecodeUTF8(const char** text, const char* end) {
    const auto* p = reinterpret_cast<const uint8*>(*text);
    const auto* stop = reinterpret_cast<const uint8*>(end);
    if (p >= stop)
        return 0;
    const uint32 lead = *p++;
    int32 following;
    uint32 code;
    if (lead < 0x80) {
        *text = reinterpret_cast<const char*>(p);
        return lead;
    } else if (lead >= 0xC0 && lead < 0xE0) {
        following = 1, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        following = 2, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        following = 3, code = lead & 0x07;
    } else {
        *text = reinterpret_cast<const char*>(p);
        return kReplacementCharacter;
    }
    // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC. A
    // byte that is not a continuation is left unread, so E2 41 gives U+FFFD and the next call
    // returns 'A'.
    for (int32 i = 0; i < following; ++i) {
        if (p >= stop || (*p & 0xC0) != 0x80) {
            *text = reinterpret_cast<const char*>(p);
            return kReplacementCharacter;
        }
        code = (code << 6) | (*p++ & 0x3F);
    }
    *text = reinterpret_cast<const char*>(p);
    // Four bytes can hold more than Unicode allows: F4 90 80 80 adds up to 0x110000 and is
    // replaced.
    return code <= 0x10FFFF ? code : kReplacementCharacter;
}

int32 CountUTF8Chars(const char* text) {
    if (!text)
        return 0;
    const char* end = text + std::strlen(text);
    int32 count = 0;
    while (text < end) {
        // At least one byte is consumed per call while text is before end, so the loop terminates;
        // a malformed sequence counts as one character.
        DecodeUTF8(&text, end);
        ++count;
    }
    return count;
}

const CxCachedGlyph* CxGlyphCache::Find(uint32 codePoint) const {
    // A zero unicode field marks an empty slot, which is why code point 0 cannot be found even
    // after a Put.
    if (codePoint < 128)
        return mAscii[codePoint].unicode > 0 ? &mAscii[codePoint] : nullptr;
    auto it = std::lower_bound(
        mOthers.begin(), mOthers.end(), codePoint,
        [](const std::unique_ptr<CxCachedGlyph>& g, uint32 c) { return uint32(g->unicode) < c; });
    return it != mOthers.end() && uint32((*it)->unicode) == codePoint ? it->get() : nullptr;
}

void CxGlyphCache::Put(const CxCachedGlyph& glyph) {
    const uint32 code = uint32(glyph.unicode);
    if (code < 128) {
        mAscii[code] = glyph;
        return;
    }
    // Inserting at the upper bound keeps the order that the binary search in Find relies on. A
    // repeated code point lands behind the existing one, and Find goes on returning the first; an
    // ASCII slot is overwritten instead. Glyphs are held by pointer, so an insertion does not move
    // those already handed out.
    auto it = std::upper_bound(
        mOthers.begin(), mOthers.end(), code,
        [](uint32 c, const std::unique_ptr<CxCachedGlyph>& g) { return c < uint32(g->unicode); });
    mOthers.insert(it, std::make_unique<CxCachedGlyph>(glyph));
}

int32 CxGlyphCache::CountASCII() const {
    int32 n = 0;
    for (const CxCachedGlyph& g : mAscii)
        n += g.unicode != 0;
    return n;
}

CxString CxGlyphCache::Dump() const {
    CxString out("    Glyph cache: %d ASCII %d Unicode glyphs\n", CountASCII(), CountUnicode());
    auto line = [&out](const char* label, int32 index, const CxCachedGlyph& g) {
        out +=
            CxString("      %s[%d]: unicode=%d, ptr=%p, w=%d, h=%d, txtdx=%d, txtdy=%d, advx=%d, advy=%d\n",
                     label, index, g.unicode, static_cast<const void*>(g.ptr), int32(g.w), int32(g.h),
                     g.txtdx, g.txtdy, g.advx, g.advy);
    };
    for (int32 i = 0; i < 128; ++i) {
        if (mAscii[i].unicode != 0)
            line("ASCII", i, mAscii[i]);
    }
    for (size_t i = 0; i < mOthers.size(); ++i)
        line("glyph_cache", int32(i), *mOthers[i]);
    return out;
}

CxSmallBitmapCache::~CxSmallBitmapCache() {
    for (auto& entry : mFaces) {
        uint8* block = entry->firstBlock;
        while (block) {
            uint8* next = nullptr;
            // The link lies inside the block, so it has to be read before the block is freed. A
            // zero link ends the chain.
            std::memcpy(&next, block + kBlockSize - kLinkSize, sizeof(next));
            std::free(block);
            block = next;
        }
    }
}

CxCachedFace* CxSmallBitmapCache::FindEntry(CxFaceHandle face, float width, float size) const {
    // Sizes are compared exactly, so 12.0 and 12.25 have separate entries. The remembered pointer
    // survives growth of mFaces because the vector moves the owning pointers, not the entries.
    if (mLastFound && mLastFound->face == face && mLastFound->width == width && mLastFound->size == size)
        return mLastFound;
    for (const auto& entry : mFaces) {
        if (entry->face == face && entry->width == width && entry->size == size) {
            mLastFound = entry.get();
            return mLastFound;
        }
    }
    return nullptr;
}

const CxCachedFace* CxSmallBitmapCache::EntryAt(int32 index) const {
    return index >= 0 && index < int32(mFaces.size()) ? mFaces[size_t(index)].get() : nullptr;
}

const CxCachedGlyph* CxSmallBitmapCache::Lookup(CxFaceHandle face, float width, float size,
                                                uint32 codePoint) const {
    const CxCachedFace* entry = FindEntry(face, width, size);
    return entry ? entry->glyphs->Find(codePoint) : nullptr;
}

const CxCachedGlyph* CxSmallBitmapCache::Store(CxFaceHandle face, float width, float size, uint32 codePoint,
                                               int32 txtdx, int32 txtdy, int32 advx, int32 advy,
                                               const uint8* pixels, int32 width8, int32 rows, int32 pitch) {
    width8 = std::max(width8, 0);
    rows = std::max(rows, 0);
    // The 64-bit product cannot overflow, and the limit makes the later narrowing to int32
    // lossless. A 180 by 181 bitmap needs 32580 bytes and fits in 32752; 181 by 181 needs 32761
    // and is refused. The separate side limits still matter when the other side is 0, as w and h
    // are 16 bits wide.
    const int64 need = int64(width8) * rows;
    if (need > kLargestBitmap || width8 > 0xFFFF || rows > 0xFFFF)
        return nullptr;
    CxCachedFace* entry = FindEntry(face, width, size);
    if (!entry) {
        if (mFaces.size() == mFaces.capacity())
            mFaces.reserve(mFaces.size() + kGrowth);
        auto made = std::make_unique<CxCachedFace>();
        made->face = face;
        made->width = width;
        made->size = size;
        made->glyphs = std::make_unique<CxGlyphCache>();
        made->blockSize = kBlockSize;
        entry = made.get();
        mFaces.push_back(std::move(made));
        mLastFound = entry;
    }
    // remaining includes the 16 link bytes: after a first bitmap of 100 bytes it is 32668, of
    // which 32652 can be used. A bitmap that does not fit starts a new block, and the old block's
    // tail stays unused.
    if (!entry->writePosition || need > entry->remaining - kLinkSize) {
        auto* block = static_cast<uint8*>(std::malloc(kBlockSize));
        if (!block)
            return nullptr;
        // The link must be zero before the block joins the chain, or the destructor would follow
        // garbage.
        std::memset(block + kBlockSize - kLinkSize, 0, kLinkSize);
        // writePosition and remaining move together, so their sum is the end of the current block
        // and the link sits 16 bytes before it. The old block has to be linked before both fields
        // are switched to the new one.
        if (entry->writePosition)
            std::memcpy(entry->writePosition + entry->remaining - kLinkSize, &block, sizeof(block));
        else
            entry->firstBlock = block;
        entry->writePosition = block;
        entry->remaining = kBlockSize;
    }
    uint8* target = entry->writePosition;
    // An empty bitmap copies nothing, so pixels is not read; its ptr is then the place where the
    // next bitmap will start.
    if (need > 0) {
        if (pitch == width8) {
            std::memcpy(target, pixels, size_t(need));
        } else {
            // Rows are packed without padding, so the stored bitmap's pitch equals its width.
            for (int32 row = 0; row < rows; ++row)
                std::memcpy(target + size_t(row) * size_t(width8), pixels + int64(row) * pitch,
                            size_t(width8));
        }
    }
    entry->writePosition += need;
    entry->remaining -= int32(need);

    CxCachedGlyph glyph;
    glyph.unicode = int32(codePoint);
    glyph.advx = advx;
    glyph.advy = advy;
    glyph.txtdx = txtdx;
    glyph.txtdy = txtdy;
    glyph.ptr = target;
    glyph.w = uint16(width8);
    glyph.h = uint16(rows);
    entry->glyphs->Put(glyph);
    // Returns the table's own record, as the local one dies here; for code point 0 that is null.
    return entry->glyphs->Find(codePoint);
}

CxString CxSmallBitmapCache::Dump(const FaceNamer& namer) const {
    CxString out("CxSmallBitmapCache:\n");
    out += CxString("%d faces in face cache:\n", int32(mFaces.size()));
    for (size_t i = 0; i < mFaces.size(); ++i) {
        const CxCachedFace& e = *mFaces[i];
        const CxString names = namer ? namer(e.face) : CxString("?, ?");
        out += CxString(
            "  [%d] face=%p (%s)  height=%.2f  width=%.2f  firstbuf=%p  thisbuf=%p  remaining=%d  "
            "allocation=%d:\n",
            int32(i), static_cast<void*>(e.face), names.Text(), double(e.size), double(e.width),
            static_cast<void*>(e.firstBlock), static_cast<void*>(e.writePosition), e.remaining, e.blockSize);
        out += e.glyphs->Dump();
    }
    return out;
}
