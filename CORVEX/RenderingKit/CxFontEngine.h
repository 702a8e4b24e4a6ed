#pragma once
// The one font engine of the process, over FreeType: the open faces (the built-in faces and font files
// named by font functions), the font functions that map a role such as "system" or "chord" to a family,
// face choice with its style fallback, the fonts handed to drawing code, and measuring and drawing text
// through the glyph cache. Its recursive lock serialises font making, measuring and the cache; it is
// entered from every window thread.

#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxSmallBitmapCache.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CxBufferWindow;
class CxTextLayout;
struct FT_LibraryRec_;

// The style mask of faces and requests.
constexpr uint32 kFontBold = 0x001;
constexpr uint32 kFontItalic = 0x002;
constexpr uint32 kFontNonAntialiased = 0x010;
constexpr uint32 kFontCondensed = 0x020;
constexpr uint32 kFontHalfWidth = 0x040;
constexpr uint32 kFontBlack = 0x080;
constexpr uint32 kFontMedium = 0x100;
constexpr uint32 kFontLight = 0x200;
constexpr uint32 kFontThin = 0x400;

struct CxFontFace {
    CxString family;
    CxString styleName;
    uint32 style = 0;
    CxFaceHandle face = nullptr;
    // Empty for built-in faces.
    CxString path;
};

struct CxFontFunction {
    CxString function;
    CxString family;
    CxString optionalPath;
};

// The fonts folder the built-in faces are read from when LoadBuiltinFaces is given none:
// $VELLATONE_FONTS when set, else the folders the Debian font packages install into.
const char* DefaultFontsFolder();

class CxFontEngine {
public:
    static CxFontEngine* Instance();
    // Forgets the process-wide engine; the old one stays alive, since fonts and faces it handed out live
    // as long as the process.
    static void ResetInstance();

    CxFontEngine();
    ~CxFontEngine();
    CxFontEngine(const CxFontEngine&) = delete;
    CxFontEngine& operator=(const CxFontEngine&) = delete;

    // Opens the nine built-in faces from the folder (null: DefaultFontsFolder, then the package
    // folders); a face that is missing or does not open is skipped. Returns the number opened.
    int32 LoadBuiltinFaces(const char* folder = nullptr);
    // Opens a face from bytes held by the engine from now on; null when FreeType refuses them. family and
    // styleName, when given, replace what the face reports. The face is appended to the face list.
    CxFontFace* AddMemoryFace(std::vector<uint8> bytes, uint32 style, const char* family,
                              const char* styleName, bool useFaceStyle);
    void RegisterFunction(const char* function, const CxString& value);
    CxFontFace* AddFontFiles(const CxString& folder, const CxString& pattern);
    // The caller holds the lock.
    CxFontFace* FindFace(const char* name, uint32 style);
    CxFontFace* FindFaceRecord(CxFaceHandle face) const;
    const char* ChordFontFamily() const;
    CxString Dump() const;
    int32 CountFaces() const { return int32(mFaces.size()); }
    CxFontFace* FaceAt(int32 index) const;

    // Fonts.
    CxFont* GetFont(const char* name, uint32 style, float size, int32 rotation);
    CxFont* GetFontByPixelHeight(int32 pixelHeight, const char* name, uint32 style);
    void GetMetrics(CxFont* font, int32* ascent, int32* descent, int32* leading);
    void SetBaseSize(int32 baseSize) { mBaseSize = baseSize; }
    int32 BaseSize() const { return mBaseSize; }
    int32 DefaultSize() const { return mBaseSize + 12; }
    float PixelsToPoints(int32 pixels) const { return float(pixels) * 72.0f / float(mDpi); }
    CxFont* DefaultFont();
    CxFont* DefaultBoldFont();
    CxFont* RowFont();
    // The line box of the font (the default font when null) and the text's offset in it.
    float LineBoxHeight(float* textOffset, CxFont* font);

    // Text.
    void MeasureText(const char* text, int32 length, CxFont* font, int32* width, int32* height);
    int32 StringWidth(const char* text, int32* width, int32* height, CxFont* font);
    float FontHeight(CxFont* font);
    // Draws the run with the top of its line at y and the pen starting at x.
    void DrawString(const char* text, int32 length, CxFont* font, int32 boxWidth, int32 boxHeight,
                    CxColor color, CxBufferWindow* target, int32 x, int32 y);
    CxFont* FitFont(const char* text, int32 widthLimit, int32 pixelHeight, const char* name, uint32 style);
    CxFont* FitLayoutFont(CxTextLayout* layout, int32 widthLimit, int32 heightLimit);

    CxLock& Lock() { return mLock; }
    CxSmallBitmapCache* GlyphCache() const { return mGlyphCache.get(); }
    // Glyphs rendered by FreeType since the engine was made; tests watch the cache with it.
    int64 RenderedGlyphs() const { return mRenderedGlyphs; }

private:
    CxFontFace* SearchFace(const CxString& family, uint32 style) const;
    CxFontFace* ChooseFace(const char* name, uint32 style, int32 depth);
    const CxFontFunction* FindFunction(const char* name) const;
    CxFontFace* OpenFileFace(const char* path);
    bool SetFaceSize(CxFaceHandle face, float size, float width) const;
    bool RequestFaceSize(CxFaceHandle face, float size, float width) const;
    CxFaceHandle SymbolFace();
    int32 Advance(CxFaceHandle face, uint32 glyphIndex) const;
    // Advance at the face's size, which the caller has set: measuring loads each glyph from FreeType
    // only the first time, since the bitmap cache holds only the glyphs drawn so far.
    int32 SizedAdvance(CxFaceHandle face, float size, float width, uint32 glyphIndex) const;
    CxFont* CachedFont(CxFont*& cache, int32& cacheBase, const char* name);
    // The font already made for exactly these fields, with a reference added, or a new one; the caller
    // holds the lock.
    CxFont* SharedFont(const char* name, uint32 style, float size, float width, int32 rotation,
                       CxFaceHandle face);

    int32 mBaseSize = 0;
    int32 mDefaultFontBase = 0;
    int32 mBoldFontBase = 0;
    int32 mRowFontBase = 0;
    CxFont* mDefaultFont = nullptr;
    CxFont* mBoldFont = nullptr;
    CxFont* mRowFont = nullptr;
    CxLock mLock{""};
    FT_LibraryRec_* mLibrary = nullptr;
    std::unique_ptr<CxSmallBitmapCache> mGlyphCache;
    CxFaceHandle mSymbolFace = nullptr;
    bool mSymbolFaceTried = false;
    std::vector<std::unique_ptr<CxFontFace>> mFaces;
    std::vector<std::unique_ptr<CxFontFunction>> mFunctions;
    // Font bytes must outlive their memory faces.
    std::vector<std::unique_ptr<std::vector<uint8>>> mFaceData;
    // Fonts are never freed while the engine lives; it keeps them all, one per distinct request, so that
    // asking again for a font already made (a painter at every paint) adds nothing.
    std::vector<std::unique_ptr<CxFont>> mFonts;
    CxString mFontsFolder;
    int32 mDpi = 72;
    // The size each face was last given: giving a face the size it has is skipped, since FreeType
    // rescales its metrics on every request. Faces live as long as the engine, so no handle goes stale.
    struct FaceSize {
        CxFaceHandle face;
        float size;
        float width;
        int32 dpi;
        bool set;
    };
    mutable std::vector<FaceSize> mFaceSizes;
    struct AdvanceKey {
        CxFaceHandle face;
        float size;
        float width;
        uint32 glyph;
        bool operator==(const AdvanceKey&) const = default;
    };
    struct AdvanceHash {
        size_t operator()(const AdvanceKey& key) const;
    };
    static constexpr size_t kMostAdvances = 1 << 16;
    mutable std::unordered_map<AdvanceKey, int32, AdvanceHash> mAdvances;
    int64 mRenderedGlyphs = 0;
    float mDefaultLineBox = 0;
    float mDefaultTextOffset = 0;
};

// The 22-pixel bold font of pop-up layers.
CxFont* GetLargeBoldFont();
