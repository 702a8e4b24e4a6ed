/*
 * Exercises the font engine from loading faces, through choosing a face and making a font, to
 * measuring text and drawing it from cached glyphs. A request names a function such as "system" or
 * a family, which the engine resolves to a face; the font then adds size, width and style. Drawing
 * stores rendered glyphs by face, width, size and character code, and later draws and the checks
 * here read them back. Tests that count faces or glyphs create their own engine. The others share
 * TestFontEngine and set its base size back to 0 after changing it.
 */
#include "CORVEX/RenderingKit/CxFontEngine.h"

#include "CORVEX/RenderingKit/CxSmallBitmapCache.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "FontTestSupport.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The faces come from the Debian font packages that scripts/install-deps installs; a machine without
// them must fail here, loudly, rather than skip.
TEST(CxFontEngineTest, BuiltinFacesAreInstalled) {
    CxFontEngine engine;
    // The tables below go by load order, so a missing face has to stop the test here before FaceAt
    // is used with those indices.
    ASSERT_EQ(engine.LoadBuiltinFaces(), 9)
        << "install fonts-roboto-unhinted, fonts-freefont-otf (scripts/install-deps)";
    const char* names[9] = {"Regular",       "Italic", "Bold",         "Bold Italic", "Medium",
                            "Medium Italic", "Light",  "Light Italic", "Regular"};
    // Bit 0x001 goes with bold and 0x002 with italic, while 0x100 marks medium and 0x200 light.
    // Medium Italic is therefore 0x102.
    const uint32 styles[9] = {0x000, 0x002, 0x001, 0x003, 0x100, 0x102, 0x200, 0x202, 0x000};
    for (int32 i = 0; i < 9; ++i) {
        EXPECT_EQ(engine.FaceAt(i)->family, i < 8 ? "Roboto" : "Zuviv");
        EXPECT_EQ(engine.FaceAt(i)->styleName, names[i]);
        EXPECT_EQ(engine.FaceAt(i)->style, styles[i]);
    }
    // The CFF face really is one.
    EXPECT_NE(engine.FaceAt(8)->face, nullptr);
    // The symbol face is found and covers the music signs.
    TestFontEngine();
    int32 width = 0;
    CxFont* font = TestFontEngine()->GetFont("system", 0, 12, 0);
    // The length is in bytes: the flat sign U+266D takes three in UTF-8.
    TestFontEngine()->MeasureText("\xE2\x99\xAD", 3, font, &width, nullptr);
    EXPECT_GT(width, 0) << "install fonts-dejavu-core (scripts/install-deps)";
}

TEST(CxFontEngineTest, FindFaceFallbackTable) {
    CxFontEngine engine;
    ASSERT_EQ(engine.LoadBuiltinFaces(), 9);
    engine.RegisterFunction("system", "Roboto");
    struct Case {
        const char* name;
        uint32 style;
        const char* styleName;
        const char* family;
    };
    // A style without a face of its own falls back within the family: 0x101 asks for bold and
    // medium together and gets Regular, and Zuviv has no bold, so it gives its one face. The bits
    // of 0x030 do not influence the choice. An unknown family falls back to Roboto but keeps the
    // italic request.
    const Case cases[] = {
        {"system", 0x100, "Medium", "Roboto"},         {"system", 0x101, "Regular", "Roboto"},
        {"Roboto", 0x403, "Italic", "Roboto"},         {"Roboto", 0x480, "Bold", "Roboto"},
        {"Roboto", 0x030, "Regular", "Roboto"},        {"Zuviv", 0x001, "Regular", "Zuviv"},
        {"No Such Family", 0x002, "Italic", "Roboto"},
    };
    // The guard lives to the end of the test, so the RegisterFunction and ChordFontFamily calls
    // below must also work while this thread holds the lock.
    CxAutoLock guard(engine.Lock());
    for (const Case& c : cases) {
        const CxFontFace* face = engine.FindFace(c.name, c.style);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->styleName, c.styleName) << c.name << " " << c.style;
        EXPECT_EQ(face->family, c.family) << c.name << " " << c.style;
    }
    engine.RegisterFunction("system", "Nowhere Sans");
    // Face lookup and family name part ways here: a family that is not loaded yields the first
    // face, yet the chord family still reports the name as registered. Until "chord" is
    // registered, it takes the name given for "system".
    EXPECT_EQ(engine.FindFace("system", 0), engine.FaceAt(0));
    EXPECT_EQ(engine.ChordFontFamily(), std::string("Nowhere Sans"));
    engine.RegisterFunction("chord", "Zuviv");
    EXPECT_EQ(engine.ChordFontFamily(), std::string("Zuviv"));
    // With no faces and no functions, the answers are null rather than a default, so callers have
    // to check.
    CxFontEngine empty;
    EXPECT_EQ(empty.ChordFontFamily(), nullptr);
    EXPECT_EQ(empty.FindFace("system", 0), nullptr);
    EXPECT_EQ(empty.GetFont("system", 0, 12, 0), nullptr);
}

TEST(CxFontEngineTest, FontFilesByPathAndPattern) {
    CxFontEngine engine;
    engine.LoadBuiltinFaces();
    engine.RegisterFunction("system", "Roboto");
    const int32 before = engine.CountFaces();
    engine.RegisterFunction("chord", "/usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf");
    // How many files the pattern matches depends on the machine, so just a lower bound is checked.
    EXPECT_GE(engine.CountFaces(), before + 1);
    // Searching backwards from position 0 tests for a prefix. The pattern may pick any DejaVu Sans
    // variant, whose family name can have more words after it.
    EXPECT_EQ(std::string(engine.ChordFontFamily()).rfind("DejaVu Sans", 0), 0u);
    const int32 afterPattern = engine.CountFaces();
    engine.RegisterFunction("chord", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // The pattern has already loaded this file, and naming it again must not add a second face.
    EXPECT_EQ(engine.CountFaces(), afterPattern);
    EXPECT_EQ(engine.ChordFontFamily(), std::string("DejaVu Sans"));
    engine.RegisterFunction("chord", "/nowhere/none.ttf");
    // A path that matches no file leaves "chord" without a face of its own, so the family of
    // "system" is reported.
    EXPECT_EQ(engine.ChordFontFamily(), std::string("Roboto"));
    // A folder alone makes it a file pattern, matched whatever the letter case; an ending in capitals
    // names a file too.
    engine.RegisterFunction("chord", "/usr/share/fonts/truetype/dejavu/dejavusans-bold*");
    EXPECT_EQ(std::string(engine.ChordFontFamily()).rfind("DejaVu Sans", 0), 0u);
    engine.RegisterFunction("chord", "/nowhere/NONE.OTF");
    EXPECT_EQ(engine.ChordFontFamily(), std::string("Roboto"));
    // "system" with files that match nothing keeps the face it had.
    engine.RegisterFunction("system", "/nowhere/none*");
    EXPECT_EQ(engine.FindFace("system", 0), engine.FindFace("Roboto", 0));
    ASSERT_NE(engine.FindFace("Roboto", 0), nullptr);
    // A value with spaces and no extension is a family.
    engine.RegisterFunction("chord", "Some Family Name");
    EXPECT_EQ(engine.ChordFontFamily(), std::string("Some Family Name"));
    EXPECT_NE(engine.Dump().IndexOf("function=chord  family=Some Family Name"), -1);
}

TEST(CxFontTest, RolesSizesAndWidths) {
    CxFontEngine& engine = *TestFontEngine();
    struct Case {
        const char* name;
        uint32 style;
        float size;
        int32 base;
        float expectedSize;
        float expectedWidth;
        // The font keeps the style bits as requested, while the face can have more: "systembold"
        // with italic stores 0x002 but selects the bold italic face, 0x003. "systemnonaa" adds
        // 0x010 to the stored bits and leaves the face regular.
        uint32 storedStyle;
        uint32 faceStyle;
    };
    // A size role fixes the size at 12 plus its number, whatever size or base is given: "system+3"
    // is 15 with size 30 and also with base 4. Plain "system" with size 0 uses 12 plus the base,
    // so base -1 gives 11. "systemcond" sets the width to three quarters of the size with the
    // fraction dropped: 16 gives 12, and -14 gives -10. Style 0x040 makes the width about half: 15
    // gives 8. A width of 0 means none was set.
    const Case cases[] = {
        {"system+3", 0, 30, 0, 15, 0, 0, 0x000},
        {"system+3", 0, 0, 4, 15, 0, 0, 0x000},
        {"system-1", 0, -20, 0, 11, 0, 0, 0x000},
        {"system+8", 0, 30, 0, 20, 0, 0, 0x000},
        // Outside the size roles the name is a family name and the size stays as asked.
        {"system-0", 0, 30, 0, 30, 0, 0, 0x000},
        {"system+9", 0, 30, 0, 30, 0, 0, 0x000},
        {"system", 0, 0, -1, 11, 0, 0, 0x000},
        {"system", 0, 0, 8, 20, 0, 0, 0x000},
        {"systembold", 0x002, 12, 0, 12, 0, 0x002, 0x003},
        {"systemcond", 0, 16, 0, 16, 12, 0, 0x000},
        {"systemcond", 0, -14, 0, -14, -10, 0, 0x000},
        {"system", 0x040, 15, 0, 15, 8, 0x040, 0x000},
        {"systemnonaa", 0, 12, 0, 12, 0, 0x010, 0x000},
    };
    for (const Case& c : cases) {
        // The base must be set before the font is requested, because a font takes its size from
        // the base in force when it is made.
        engine.SetBaseSize(c.base);
        CxFont* font = engine.GetFont(c.name, c.style, c.size, 0);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Size(), c.expectedSize) << c.name;
        EXPECT_EQ(font->Width(), c.expectedWidth) << c.name;
        EXPECT_EQ(font->Style(), c.storedStyle) << c.name;
        EXPECT_EQ(font->Name(), c.name);
        // The lock is taken inside the loop body, so it is released again before the next round
        // changes the base size and asks for a font.
        CxAutoLock guard(engine.Lock());
        EXPECT_EQ(engine.FindFaceRecord(font->Face())->style, c.faceStyle) << c.name;
    }
    engine.SetBaseSize(0);
    EXPECT_EQ(engine.GetFontByPixelHeight(0, nullptr, 0)->Size(), 12.0f);
    CxFont* font = engine.GetFont(nullptr, 0, 12, 0);
    // Two releases follow one request, and the font must still answer the measurements below.
    font->Release();
    font->Release();
    int32 ascent = 0, descent = 0, leading = 0;
    EXPECT_GT(font->GetHeight(&ascent, &descent, &leading), 0);
    EXPECT_GT(ascent, 0);
    EXPECT_LE(descent, 0);
    EXPECT_GE(leading, 2);
    float offset = 0;
    // Descent is zero or negative, so subtracting it adds to the height. The box has 6 extra
    // pixels, and half of leading plus 6, rounded down, goes above the text: leading 3 gives an
    // offset of 4.
    EXPECT_EQ(engine.LineBoxHeight(&offset, font), float(ascent - descent + leading + 6));
    EXPECT_EQ(offset, float((leading + 6) / 2));
}

// Fonts are never freed, so a painter asking for its label font at every paint must not add one each time.
TEST(CxFontTest, TheSameRequestGetsTheSameFontAndAnyDifferenceANewOne) {
    CxFontEngine& engine = *TestFontEngine();
    engine.SetBaseSize(0);
    CxFont* font = engine.GetFontByPixelHeight(10, "system", 0);
    ASSERT_NE(font, nullptr);
    const int32 references = font->References();
    EXPECT_EQ(engine.GetFontByPixelHeight(10, "system", 0), font);
    // A negative size means a pixel height, so height 10 and size -10 are the same request. Each
    // of the two repeats adds a reference to the existing font.
    EXPECT_EQ(engine.GetFont("system", 0, -10, 0), font);
    EXPECT_EQ(font->References(), references + 2);
    // Every request here differs from the first in a single point: height, style, name, last
    // argument or the sign of the size.
    for (CxFont* other : {engine.GetFontByPixelHeight(11, "system", 0), engine.GetFont("system", 1, -10, 0),
                          engine.GetFont("systembold", 0, -10, 0), engine.GetFont("system", 0, -10, 90),
                          engine.GetFont("system", 0, 10, 0)})
        EXPECT_NE(other, font);
    // The base size a font was made under is part of it.
    engine.SetBaseSize(3);
    CxFont* later = engine.GetFontByPixelHeight(10, "system", 0);
    EXPECT_NE(later, font);
    EXPECT_EQ(later->BaseSize(), 3);
    engine.SetBaseSize(0);
}

TEST(CxFontTest, CachedFontsFollowTheBaseSizeLazily) {
    CxFontEngine& engine = *TestFontEngine();
    engine.SetBaseSize(0);
    CxFont* a = engine.DefaultFont();
    CxFont* b = engine.DefaultFont();
    EXPECT_EQ(a, b);
    const float box = engine.LineBoxHeight(nullptr, nullptr);
    engine.SetBaseSize(4);
    CxFont* c = engine.DefaultFont();
    EXPECT_NE(c, a);
    EXPECT_EQ(c->Size(), 16.0f);
    // The default line box was worked out under base 0 and keeps that height, although the default
    // font has moved from 12 to 16.
    EXPECT_EQ(engine.LineBoxHeight(nullptr, nullptr), box);
    EXPECT_EQ(engine.DefaultBoldFont()->Name(), "systembold");
    CxFont* row = engine.RowFont();
    ASSERT_NE(row, nullptr);
    // The row font is sized by pixel height, hence the minus sign, and leaves 4 pixels of the line
    // box free: a box of 22 would give -18.
    EXPECT_EQ(row->Size(), -float(int32(box - 4)));
    engine.SetBaseSize(0);
    // One release for each DefaultFont call; a and b are the same font, which was handed out
    // twice.
    for (CxFont* f : {a, b, c})
        f->Release();
}

TEST(GlyphCacheTest, DrawingCachesAsciiAndUnicodeAndRedrawsIdentically) {
    // An engine of its own, so that the cache holds only what this test draws.
    CxFontEngine engine;
    ASSERT_EQ(engine.LoadBuiltinFaces(), 9);
    engine.RegisterFunction("system", "Roboto");
    CxFont* font = engine.GetFont("system", 0, 12, 0);
    const char* text = "Ab\xE2\x99\xAD";
    TestCanvas first(80, 30, 0xFF000000), second(80, 30, 0xFF000000);
    const int64 rendered = engine.RenderedGlyphs();
    {
        CxAutoLock guard(engine.Lock());
        engine.DrawString(text, int32(std::strlen(text)), font, 80, 30, 0xFFFFFFFF, &first.window, 2, 2);
    }
    // Five bytes but three characters, so three glyphs are rendered. The counter is compared with
    // its value before the draw.
    EXPECT_EQ(engine.RenderedGlyphs(), rendered + 3);
    const CxSmallBitmapCache* cache = engine.GlyphCache();
    const CxCachedFace* entry = nullptr;
    for (int32 i = 0; i < cache->CountEntries(); ++i) {
        if (cache->EntryAt(i)->face == font->Face() && cache->EntryAt(i)->size == 12.0f)
            entry = cache->EntryAt(i);
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->glyphs->CountASCII(), 2);
    EXPECT_EQ(entry->glyphs->CountUnicode(), 1);
    // A single entry means that the flat sign is filed under the requesting font's face, together
    // with the two letters.
    EXPECT_EQ(cache->CountEntries(), 1);
    {
        CxAutoLock guard(engine.Lock());
        engine.DrawString(text, int32(std::strlen(text)), font, 80, 30, 0xFFFFFFFF, &second.window, 2, 2);
    }
    // The second draw finds all three glyphs in the cache, so the counter must not move.
    EXPECT_EQ(engine.RenderedGlyphs(), rendered + 3);
    EXPECT_EQ(first.Copy(), second.Copy());
    // Guards against two equal but blank canvases passing the comparison above.
    EXPECT_NE(first.Copy(), TestCanvas(80, 30, 0xFF000000).Copy());

    int32 sum = 0;
    for (uint32 code : {uint32('A'), uint32('b'), 0x266Du})
        sum += cache->Lookup(font->Face(), font->Width(), font->Size(), code)->advx;
    // The measured width is the plain sum of the cached advances; kerning between letters would
    // break this equality.
    EXPECT_EQ(engine.StringWidth(text, nullptr, nullptr, font), sum);

    // A run whose box lies left of the clip draws and renders nothing.
    TestCanvas clipped(40, 20, 0);
    clipped.window.clip = CxRect(20, 0, 40, 20);
    {
        CxAutoLock guard(engine.Lock());
        // The box ends at x = 10 and the clip starts at 20. None of these letters has been drawn
        // before, so rendering any of them would raise the counter.
        engine.DrawString("xyz", 3, font, 10, 20, 0xFFFFFFFF, &clipped.window, 0, 0);
    }
    EXPECT_EQ(engine.RenderedGlyphs(), rendered + 3);
    // Starting at -1 shows that the width of an empty string is really written as 0. The height is
    // still that of a line, and FontHeight is one more.
    int32 w = -1, h = 0;
    engine.StringWidth("", &w, &h, font);
    EXPECT_EQ(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(engine.FontHeight(font), float(h + 1));
}

TEST(GlyphCacheTest, MeasuresAtEachSizeStayTheirsWhateverWasMeasuredOrDrawnBetween) {
    CxFontEngine engine;
    ASSERT_EQ(engine.LoadBuiltinFaces(), 9);
    engine.RegisterFunction("system", "Roboto");
    CxFont* small = engine.GetFont("system", 0, 12, 0);
    CxFont* large = engine.GetFont("system", 0, 24, 0);
    // Both fonts use one face handle, so a size left set on it by one call could leak into the
    // other's measures. The order of the calls below is chosen to show that.
    ASSERT_EQ(small->Face(), large->Face());
    const char* text = "Wavylines0123";
    int32 smallHeight = 0;
    const int32 smallWidth = engine.StringWidth(text, nullptr, &smallHeight, small);
    const int32 largeWidth = engine.StringWidth(text, nullptr, nullptr, large);
    // Twice the size should give about twice the width; one and a half leaves room for advances
    // rounded per glyph.
    EXPECT_GT(largeWidth, smallWidth * 3 / 2);
    EXPECT_EQ(engine.StringWidth(text, nullptr, nullptr, small), smallWidth);
    // Drawing at the large size loads the glyphs at that size; the small measures are still the small.
    TestCanvas canvas(400, 40, 0xFF000000);
    {
        CxAutoLock guard(engine.Lock());
        engine.DrawString(text, int32(std::strlen(text)), large, 400, 40, 0xFFFFFFFF, &canvas.window, 2, 2);
    }
    int32 height = 0;
    EXPECT_EQ(engine.StringWidth(text, nullptr, &height, small), smallWidth);
    EXPECT_EQ(height, smallHeight);
    EXPECT_EQ(engine.StringWidth(text, nullptr, nullptr, large), largeWidth);
    // The measure agrees with the advances the drawing cached.
    int32 sum = 0;
    for (const char* p = text; *p != 0; ++p) {
        const CxCachedGlyph* glyph =
            engine.GlyphCache()->Lookup(large->Face(), large->Width(), large->Size(), uint32(*p));
        ASSERT_NE(glyph, nullptr) << *p;
        sum += glyph->advx;
    }
    EXPECT_EQ(sum, largeWidth);
}

// Drawing from the cache clips with integers; it must give DrawCoverageMask's pixels, also under a
// fractional clip.
TEST(GlyphCacheTest, CachedGlyphsDrawAsCoverageMasks) {
    CxFontEngine& engine = *TestFontEngine();
    CxFont* font = engine.GetFont("system", 0, 14, 0);
    const char* text = "Wg\xC3\xA9";
    TestCanvas warm(60, 30, 0);
    CxAutoLock guard(engine.Lock());
    // Fills the cache at this size, so that the draw under test below takes its glyphs from there.
    engine.DrawString(text, int32(std::strlen(text)), font, 60, 30, 0xFFFFFFFF, &warm.window, 0, 0);
    TestCanvas fast(60, 30, 0xFF102030), reference(60, 30, 0xFF102030);
    for (TestCanvas* c : {&fast, &reference})
        c->window.clip = CxRect(5.5f, 3.25f, 30.7f, 12.5f);
    // Starting at y = -2 and left of the clip makes the glyphs get cut at the edges, where integer
    // and fractional clipping could differ.
    engine.DrawString(text, int32(std::strlen(text)), font, 60, 30, 0xC0FFEE00, &fast.window, 3, -2);
    // Repeats the engine's layout by hand: every glyph's box sits at the pen plus its own offset,
    // and the pen then moves on by the advance.
    int32 pen = 3;
    for (uint32 code : {uint32('W'), uint32('g'), 0xE9u}) {
        const CxCachedGlyph* g = engine.GlyphCache()->Lookup(font->Face(), font->Width(), font->Size(), code);
        ASSERT_NE(g, nullptr);
        // Wraps the cached coverage, one byte per pixel, without copying it. The cast is needed
        // because the window takes a pointer to writable bytes.
        CxBufferWindow mask(CxRect(0, 0, g->w, g->h), 1, const_cast<uint8*>(g->ptr));
        const float left = float(pen + g->txtdx), top = float(-2 + g->txtdy);
        DrawCoverageMask(reference.window, mask, CxRect(left, top, left + g->w, top + g->h), 0xC0FFEE00);
        pen += g->advx;
    }
    EXPECT_EQ(fast.Copy(), reference.Copy());
}

TEST(GlyphCacheTest, BlocksPackAndLink) {
    CxSmallBitmapCache cache;
    std::vector<uint8> bitmap(1000, 7);
    // Not a real face, just an address that serves as the key of the entry.
    auto* face = reinterpret_cast<CxFaceHandle>(&cache);
    for (int32 i = 0; i < 32; ++i)
        ASSERT_NE(cache.Store(face, 0, 12, 0x1000 + uint32(i), 0, 0, 5, 0, bitmap.data(), 40, 25, 40),
                  nullptr);
    const CxCachedFace* entry = cache.EntryAt(0);
    // Each bitmap takes 40 * 25 = 1000 bytes, so 32 of them leave 32768 - 32000 = 768 in the first
    // block. The next one no longer fits and has to open a second block.
    EXPECT_EQ(entry->remaining, 768);
    uint8* link = nullptr;
    // The link to the next block sits 16 bytes before the block's end and is null while there is
    // none. It is read with memcpy because the block is plain bytes.
    std::memcpy(&link, entry->firstBlock + 32768 - 16, sizeof(link));
    EXPECT_EQ(link, nullptr);
    cache.Store(face, 0, 12, 0x2000, 0, 0, 5, 0, bitmap.data(), 40, 25, 40);
    std::memcpy(&link, entry->firstBlock + 32768 - 16, sizeof(link));
    EXPECT_NE(link, nullptr);
    // The first bitmap in a new block begins at the block's start, which is where the link points.
    EXPECT_EQ(cache.Lookup(face, 0, 12, 0x2000)->ptr, link);
    // Too large for a block: not cached.
    std::vector<uint8> huge(200 * 200);
    // 200 * 200 = 40000 bytes exceed a whole block of 32768, so even a new block could not hold
    // it.
    EXPECT_EQ(cache.Store(face, 0, 12, 'H', 0, 0, 5, 0, huge.data(), 200, 200, 200), nullptr);
    EXPECT_EQ(cache.Lookup(face, 0, 13, 0x1000), nullptr);
    // The refused 'H' is not counted, which leaves 32 glyphs from the loop and the one that opened
    // the second block.
    EXPECT_NE(cache.Dump(nullptr).IndexOf("Glyph cache: 0 ASCII 33 Unicode glyphs"), -1);
}

TEST(Utf8Test, BoundedDecoding) {
    struct Case {
        std::string bytes;
        std::vector<uint32> codes;
    };
    // Bad input yields U+FFFD and decoding goes on. A stray byte such as 0x80 or 0xFF costs one
    // byte. A sequence cut off by the end gives one replacement for all its bytes, and one broken
    // by an ordinary character leaves that character to be decoded next.
    const Case cases[] = {
        {"Ab", {'A', 'b'}},         {"\xC3\xA9", {0xE9}},
        {"\xE2\x99\xAD", {0x266D}}, {"\xF0\x9D\x84\x9E", {0x1D11E}},
        {"\x80x", {0xFFFD, 'x'}},   {"\xFFx", {0xFFFD, 'x'}},
        {"\xE2\x99", {0xFFFD}},     {"\xE2x", {0xFFFD, 'x'}},
        {"\xC3", {0xFFFD}},
    };
    for (const Case& c : cases) {
        // The bytes live in a block of exactly their size, so a read past the end trips the sanitizer.
        std::vector<char> block(c.bytes.begin(), c.bytes.end());
        const char* p = block.data();
        const char* end = p + block.size();
        std::vector<uint32> codes;
        // Ends only if each call moves p forward, also on malformed bytes.
        while (p < end)
            codes.push_back(DecodeUTF8(&p, end));
        EXPECT_EQ(codes, c.codes) << c.bytes;
    }
    EXPECT_EQ(CountUTF8Chars("a\xC3\xA9\xE2\x99\xAD"), 3);
    EXPECT_EQ(CountUTF8Chars(nullptr), 0);
}

} // namespace
