/*
 * Opens faces through FreeType, picks one for a name and style, and hands out shared font objects
 * built on it. A request runs from GetFont through FindFace, which turns a role into a family and
 * relaxes the style step by step, to SharedFont, which reuses an equal font or makes one. Metrics
 * follow later, when a font is first measured and calls back into GetMetrics. The font-making and
 * measuring methods call each other while holding the engine's lock, so that lock has to be
 * recursive. Faces must be loaded before fonts are asked for: with an empty face list GetFont
 * returns null.
 */
#include "CORVEX/RenderingKit/CxFontEngine.h"

#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

// Says where a face is read from, and which style and names it is recorded under in place of those
// the file reports.
struct BuiltinFace {
    const char* fileName;
    const char* packageFolder;
    uint32 style;
    const char* family;
    const char* styleName;
};

constexpr const char* kRobotoFolder = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
constexpr const char* kFreeFontFolder = "/usr/share/fonts/opentype/freefont";
constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

// The nine faces in face-list order, with their fixed masks and names. The ninth is a small CFF face that
// stands for the logo family.
constexpr BuiltinFace kBuiltinFaces[] = {
    {"Roboto-Regular.ttf", kRobotoFolder, 0x000, "Roboto", "Regular"},
    {"Roboto-Italic.ttf", kRobotoFolder, 0x002, "Roboto", "Italic"},
    {"Roboto-Bold.ttf", kRobotoFolder, 0x001, "Roboto", "Bold"},
    {"Roboto-BoldItalic.ttf", kRobotoFolder, 0x003, "Roboto", "Bold Italic"},
    {"Roboto-Medium.ttf", kRobotoFolder, 0x100, "Roboto", "Medium"},
    {"Roboto-MediumItalic.ttf", kRobotoFolder, 0x102, "Roboto", "Medium Italic"},
    {"Roboto-Light.ttf", kRobotoFolder, 0x200, "Roboto", "Light"},
    {"Roboto-LightItalic.ttf", kRobotoFolder, 0x202, "Roboto", "Light Italic"},
    {"FreeMonoBold.otf", kFreeFontFolder, 0x000, "Zuviv", "Regular"},
};
// Only the file name and folder are used. SymbolFace opens this face outside the face list, so a
// lookup by family never picks it.
constexpr BuiltinFace kSymbolFace = {"DejaVuSans.ttf", kDejaVuFolder, 0, nullptr, nullptr};

// Sizes beyond this many pixels are drawn at this size: FreeType refuses absurd sizes, and glyph bitmaps
// grow with the square of the size.
constexpr float kLargestPixelSize = 1024.0f;

// Serialises making and retiring the engine, so that two threads arriving together cannot make
// two. It also guards the list of retired engines.
std::mutex gInstanceLock;
// Read without the lock once made: every text measure asks for the engine, and a retired engine is
// kept, so a pointer read just before a reset stays valid.
std::atomic<CxFontEngine*> gInstance = nullptr;
// The vector is allocated and never deleted, so no destructor runs for it at process exit while
// other threads may still use an old engine.
std::vector<CxFontEngine*>& RetiredEngines() {
    static auto* retired = new std::vector<CxFontEngine*>;
    return *retired;
}

bool Contains(const CxString& text, const char* word) {
    return std::strstr(text.Text(), word) != nullptr;
}

// The style mask of a face from FreeType's flags and the words of its style name.
uint32 StyleOf(CxFaceHandle face, const CxString& styleName) {
    uint32 style = 0;
    // FreeType's flags cover bold and italic alone, so the other weights come from words in the
    // style name. The words are found as substrings in two spellings: "SemiBold" counts as bold,
    // "BOLD" does not. "Light Oblique" gives 0x200 | 0x002 = 0x202.
    if ((face->style_flags & FT_STYLE_FLAG_BOLD) || Contains(styleName, "Bold") ||
        Contains(styleName, "bold"))
        style |= kFontBold;
    if ((face->style_flags & FT_STYLE_FLAG_ITALIC) || Contains(styleName, "Italic") ||
        Contains(styleName, "italic") || Contains(styleName, "Obliq") || Contains(styleName, "obliq"))
        style |= kFontItalic;
    if (Contains(styleName, "Black") || Contains(styleName, "black"))
        style |= kFontBlack;
    if (Contains(styleName, "Medium") || Contains(styleName, "medium"))
        style |= kFontMedium;
    if (Contains(styleName, "Light") || Contains(styleName, "light"))
        style |= kFontLight;
    if (Contains(styleName, "Thin") || Contains(styleName, "thin"))
        style |= kFontThin;
    return style;
}

bool EndsWithFolded(const CxString& text, const char* suffix) {
    const size_t length = std::strlen(text.Text());
    const size_t tail = std::strlen(suffix);
    // The length test comes first; without it a text shorter than the suffix would be read from
    // before its start.
    return length >= tail && strcasecmp(text.Text() + length - tail, suffix) == 0;
}

CxString FileNameOf(const CxString& path) {
    const char* text = path.Text();
    const char* slash = std::strrchr(text, '/');
    if (!slash)
        slash = std::strrchr(text, '\\');
    return CxString(slash ? slash + 1 : text);
}

CxString FolderOf(const CxString& path) {
    const char* text = path.Text();
    const char* slash = std::strrchr(text, '/');
    if (!slash)
        slash = std::strrchr(text, '\\');
    // A bare file name means the current folder. Together with FileNameOf, "fonts/My*.ttf" splits
    // into the folder "fonts" and the pattern "My*.ttf".
    if (!slash)
        return CxString(".");
    CxString folder;
    folder.SetTo(text, int32(slash - text));
    return folder;
}

bool ReadFontFile(const char* path, std::vector<uint8>& bytes) {
    void* block = nullptr;
    const int32 size = ReadFileToBuffer(path, &block);
    // The vector is left untouched when the read fails, so the caller can try another path with
    // it.
    if (size > 0)
        bytes.assign(static_cast<uint8*>(block), static_cast<uint8*>(block) + size);
    std::free(block);
    return size > 0;
}

// The face's bytes from the folder when it holds the file, else from the package folder.
bool ReadBuiltinFace(const BuiltinFace& face, const char* folder, std::vector<uint8>& bytes) {
    // An empty folder counts as none, like null. A file that is missing or empty here falls
    // through to the package folder, so a folder may replace just some of the faces.
    if (folder && *folder && ReadFontFile(CxString("%s/%s", folder, face.fileName).Text(), bytes))
        return true;
    return ReadFontFile(CxString("%s/%s", face.packageFolder, face.fileName).Text(), bytes);
}

} // namespace

const char* DefaultFontsFolder() {
    // A variable that is set but empty counts as unset. The null result then sends each face to
    // its own package folder.
    const char* folder = std::getenv("VELLATONE_FONTS");
    return folder && *folder ? folder : nullptr;
}

CxFontEngine* CxFontEngine::Instance() {
    if (CxFontEngine* engine = gInstance.load(std::memory_order_acquire))
        return engine;
    std::lock_guard guard(gInstanceLock);
    // Checked again under the lock, since another thread may have made the engine after the first
    // load. The release store pairs with the acquire load above, so a thread that sees the pointer
    // also sees a fully constructed engine.
    if (gInstance.load(std::memory_order_relaxed) == nullptr)
        gInstance.store(new CxFontEngine, std::memory_order_release);
    return gInstance.load(std::memory_order_relaxed);
}

// The next call of Instance makes an engine without faces or functions, so both have to be loaded
// again after a reset.
void CxFontEngine::ResetInstance() {
    std::lock_guard guard(gInstanceLock);
    if (CxFontEngine* engine = gInstance.exchange(nullptr, std::memory_order_acq_rel))
        RetiredEngines().push_back(engine);
}

CxFontEngine::CxFontEngine() {
    // When FreeType does not start, the engine still exists but has no glyph cache, and the null
    // library makes every attempt to open a face return null.
    if (FT_Init_FreeType(&mLibrary) == 0)
        mGlyphCache = std::make_unique<CxSmallBitmapCache>();
    else
        mLibrary = nullptr;
}

CxFontEngine::~CxFontEngine() {
    mGlyphCache.reset();
    // Faces are closed before the library, because FT_Done_FreeType destroys the faces still open
    // and would leave these handles dangling. The font bytes are members, released only after this
    // body has run, so they outlive the faces that read from them.
    for (auto& face : mFaces)
        FT_Done_Face(face->face);
    if (mSymbolFace)
        FT_Done_Face(mSymbolFace);
    if (mLibrary)
        FT_Done_FreeType(mLibrary);
}

CxFontFace* CxFontEngine::AddMemoryFace(std::vector<uint8> bytes, uint32 style, const char* family,
                                        const char* styleName, bool useFaceStyle) {
    if (!mLibrary || bytes.empty())
        return nullptr;
    // FreeType reads from this buffer for as long as the face is open and makes no copy. Holding
    // each vector through its own pointer keeps it in place while mFaceData grows.
    auto data = std::make_unique<std::vector<uint8>>(std::move(bytes));
    CxFaceHandle face = nullptr;
    // Index 0 opens the first face of a file that holds several.
    if (FT_New_Memory_Face(mLibrary, data->data(), FT_Long(data->size()), 0, &face) != 0)
        return nullptr;
    auto record = std::make_unique<CxFontFace>();
    record->family = family ? CxString(family) : CxString(face->family_name);
    record->styleName = styleName ? CxString(styleName) : CxString(face->style_name);
    record->style = useFaceStyle ? StyleOf(face, record->styleName) : style;
    record->face = face;
    mFaceData.push_back(std::move(data));
    mFaces.push_back(std::move(record));
    // Records are held by pointer, so the address returned here stays valid when later faces make
    // the list grow.
    return mFaces.back().get();
}

int32 CxFontEngine::LoadBuiltinFaces(const char* folder) {
    if (!folder)
        folder = DefaultFontsFolder();
    // Remembered for SymbolFace, which reads its file later and looks in the same folder first.
    mFontsFolder = folder ? folder : "";
    int32 opened = 0;
    // The order matters: ChooseFace falls back to the first face in the list. A face that does not
    // open leaves no gap, so the ones after it move up one index.
    for (const BuiltinFace& builtin : kBuiltinFaces) {
        std::vector<uint8> bytes;
        if (ReadBuiltinFace(builtin, folder, bytes) &&
            AddMemoryFace(std::move(bytes), builtin.style, builtin.family, builtin.styleName, false))
            ++opened;
    }
    return opened;
}

CxFaceHandle CxFontEngine::SymbolFace() {
    if (mSymbolFace || mSymbolFaceTried || !mLibrary)
        return mSymbolFace;
    // Set before the attempt, so a missing or refused file is tried once and not read again for
    // each symbol that is looked up.
    mSymbolFaceTried = true;
    auto data = std::make_unique<std::vector<uint8>>();
    if (!ReadBuiltinFace(kSymbolFace, mFontsFolder.Text(), *data))
        return nullptr;
    if (FT_New_Memory_Face(mLibrary, data->data(), FT_Long(data->size()), 0, &mSymbolFace) != 0) {
        mSymbolFace = nullptr;
        return nullptr;
    }
    // The bytes join the engine's store only once the face is open; on the failure paths above
    // they are freed with the local pointer.
    mFaceData.push_back(std::move(data));
    return mSymbolFace;
}

CxFontFace* CxFontEngine::FaceAt(int32 index) const {
    return index >= 0 && index < int32(mFaces.size()) ? mFaces[size_t(index)].get() : nullptr;
}

CxFontFace* CxFontEngine::OpenFileFace(const char* path) {
    std::vector<uint8> bytes;
    if (!ReadFontFile(path, bytes))
        return nullptr;
    // The style argument 0 is ignored here: the last argument makes AddMemoryFace work the style
    // out from the face itself.
    CxFontFace* face = AddMemoryFace(std::move(bytes), 0, nullptr, nullptr, true);
    // The path is what lets RegisterFunction and AddFontFiles recognise a file that is already
    // open.
    if (face)
        face->path = path;
    return face;
}

const CxFontFunction* CxFontEngine::FindFunction(const char* name) const {
    if (!name)
        return nullptr;
    for (const auto& function : mFunctions) {
        if (function->function == name)
            return function.get();
    }
    return nullptr;
}

void CxFontEngine::RegisterFunction(const char* function, const CxString& value) {
    if (!function)
        return;
    CxAutoLock guard(mLock);
    // Registering a function a second time rewrites its record instead of adding another, so
    // FindFunction has one record per name to find.
    CxFontFunction* record = const_cast<CxFontFunction*>(FindFunction(function));
    // A folder, a wildcard or a font file's ending names files; anything else is a family.
    const bool isPath = value.ContainsChar('/') || value.ContainsChar('*') || EndsWithFolded(value, ".ttf") ||
                        EndsWithFolded(value, ".otf");
    // Taken before the record is changed, because the family is emptied below and may have to be
    // put back.
    const CxString previous = record != nullptr ? record->family : CxString();
    if (!record) {
        mFunctions.push_back(std::make_unique<CxFontFunction>());
        record = mFunctions.back().get();
        record->function = function;
    }
    if (!isPath) {
        record->family = value;
        record->optionalPath = "";
        return;
    }
    record->family = "";
    record->optionalPath = value;
    const CxString fileName = FileNameOf(value);
    // Compares file names alone, not folders: a file of the same name opened from elsewhere is
    // reused. Built-in faces have an empty path and are passed over.
    for (const auto& face : mFaces) {
        if (face->path.Length() > 0 && FileNameOf(face->path) == fileName) {
            record->family = face->family;
            return;
        }
    }
    CxFontFace* first = AddFontFiles(FolderOf(value), fileName);
    if (first) {
        // The role takes the family of the first match. The other matching files stay in the face
        // list, where they can serve as that family's bold or italic.
        record->family = first->family;
    } else if (const CxFontFunction* system = FindFunction("system"); system && system != record) {
        // A role whose files give no face takes the family "system" has at this moment. "system"
        // itself is excluded, since its family has just been emptied.
        record->family = system->family;
    } else {
        // Files that match nothing leave "system" the face it had (the built-in one at start-up).
        record->family = previous;
    }
}

CxFontFace* CxFontEngine::AddFontFiles(const CxString& folder, const CxString& pattern) {
    CxAutoLock guard(mLock);
    CxFile directory(folder.Text(), kCxFileReadOnly);
    if (directory.InitCheck() != 0 || directory.IsFile())
        return nullptr;
    CxFontFace* first = nullptr;
    char name[kCxFileNameBufferSize];
    bool isDirectory = false;
    // A pattern matching thousands of files is not a font setting; stop well before that.
    int32 budget = 256;
    for (int32 found = directory.GetFirstEntry(name, pattern.Text(), &isDirectory); found == 0 && budget > 0;
         found = directory.GetNextEntry(name, &isDirectory), --budget) {
        // A skipped folder still uses up one of the 256 steps, because the budget drops on every
        // pass of the loop.
        if (isDirectory)
            continue;
        const CxString path("%s/%s", folder.Text(), name);
        // Each file once, however often the folder is read: one already open is found again.
        const auto open =
            std::find_if(mFaces.begin(), mFaces.end(),
                         [&](const std::unique_ptr<CxFontFace>& face) { return face->path == path; });
        // The iterator is used up before OpenFileFace can append to mFaces, which would invalidate
        // it.
        CxFontFace* face = open != mFaces.end() ? open->get() : OpenFileFace(path.Text());
        if (face && !first)
            first = face;
    }
    return first;
}

CxFontFace* CxFontEngine::SearchFace(const CxString& family, uint32 style) const {
    // The style must match exactly, bit for bit. When two faces share family and style, the one
    // opened first wins.
    for (const auto& face : mFaces) {
        if (face->style == style && face->family == family)
            return face.get();
    }
    return nullptr;
}

CxFontFace* CxFontEngine::FindFace(const char* name, uint32 style) {
    return ChooseFace(name, style, 0);
}

// Relaxes the request one step at a time and returns the first face that fits: first the exact
// style, then lighter demands within the family, then any style of the family, then the "system"
// family, and at last the first face in the list. It returns null only when no face is open. Each
// step works on the style left by the one before, so the order of the blocks matters.
CxFontFace* CxFontEngine::ChooseFace(const char* name, uint32 style, int32 depth) {
    if (mFaces.empty())
        return nullptr;
    CxString family(name);
    if (const CxFontFunction* function = FindFunction(name))
        family = function->family;
    if (CxFontFace* face = SearchFace(family, style))
        return face;
    // 0x07C covers the non-antialiased, condensed and half-width bits. They describe how text is
    // drawn, and StyleOf sets none of them, so they would otherwise prevent a match.
    uint32 s = style & ~0x07Cu;
    if (CxFontFace* face = SearchFace(family, s))
        return face;
    if (s & kFontBlack) {
        // 0x781 holds all the weight bits: bold, black, medium, light and thin. Italic survives:
        // black italic 0x082 becomes 0x003, bold italic, and if that is absent the next block
        // tries 0x002.
        s = (s & ~0x781u) | kFontBold;
        if (CxFontFace* face = SearchFace(family, s))
            return face;
    }
    if (s & kFontBold) {
        s &= ~0x781u;
        if (CxFontFace* face = SearchFace(family, s))
            return face;
    }
    if (s & kFontThin) {
        // Thin becomes light, 0x400 to 0x200, and the next block then reduces light to the regular
        // weight.
        s = (s & ~0x781u) | kFontLight;
        if (CxFontFace* face = SearchFace(family, s))
            return face;
    }
    if (s & kFontLight) {
        s &= ~0x781u;
        if (CxFontFace* face = SearchFace(family, s))
            return face;
    }
    if (s & kFontMedium) {
        s &= ~0x781u;
        if (CxFontFace* face = SearchFace(family, s))
            return face;
    }
    // The weight is gone by now, so this gives up italic, after every weight was tried with it.
    s &= ~0x003u;
    if (CxFontFace* face = SearchFace(family, s))
        return face;
    // Differs from the step above only when the request carries bits from 0x800 up, which none of
    // the masks clears.
    if (CxFontFace* face = SearchFace(family, 0))
        return face;
    // A family that has only a bold face, say, still serves a regular request, because keeping the
    // family comes before keeping the style.
    for (const auto& face : mFaces) {
        if (face->family == family)
            return face.get();
    }
    const CxFontFunction* system = FindFunction("system");
    // The depth ends the recursion after one change to "system". If the family searched was
    // already that of "system", searching again would find nothing new, so the first face is the
    // answer.
    if (!system || system->family == family || depth > 0)
        return mFaces.front().get();
    if (CxFontFace* face = ChooseFace("system", style, depth + 1))
        return face;
    if (CxFontFace* face = ChooseFace("system", 0, depth + 1))
        return face;
    return mFaces.front().get();
}

// Returns null for the symbol face, which is open but not in the list; Dump then prints "?, ?" for
// its glyphs.
CxFontFace* CxFontEngine::FindFaceRecord(CxFaceHandle face) const {
    for (const auto& record : mFaces) {
        if (record->face == face)
            return record.get();
    }
    return nullptr;
}

// Null when neither function is registered. The text belongs to the function's record, so it
// should be used before that function is registered again.
const char* CxFontEngine::ChordFontFamily() const {
    if (const CxFontFunction* chord = FindFunction("chord"))
        return chord->family.Text();
    if (const CxFontFunction* system = FindFunction("system"))
        return system->family.Text();
    return nullptr;
}

CxString CxFontEngine::Dump() const {
    CxString out("Faces:\n");
    for (const auto& face : mFaces)
        out += CxString("family=%s  stylestr=%s  style=0x%X  face=%p \n", face->family.Text(),
                        face->styleName.Text(), face->style, static_cast<void*>(face->face));
    out += "Functions:\n";
    for (const auto& function : mFunctions)
        out += CxString("function=%s  family=%s  optional_path=%s \n", function->function.Text(),
                        function->family.Text(), function->optionalPath.Text());
    if (mGlyphCache) {
        out += mGlyphCache->Dump([this](CxFaceHandle face) {
            const CxFontFace* record = FindFaceRecord(face);
            return record ? CxString("%s, %s", record->family.Text(), record->styleName.Text())
                          : CxString("?, ?");
        });
    }
    return out;
}

// A FreeType face has one current size, shared by all fonts on that face. It therefore has to be
// set again before each use of metrics or glyphs, with the lock held until they have been read.
bool CxFontEngine::SetFaceSize(CxFaceHandle face, float size, float width) const {
    // A NaN never equals itself, so it would miss the remembered size every time; infinities are
    // refused as well.
    if (!face || !std::isfinite(size) || !std::isfinite(width))
        return false;
    FaceSize* known = nullptr;
    for (FaceSize& entry : mFaceSizes) {
        if (entry.face == face)
            known = &entry;
    }
    // The outcome is remembered along with the size, so a size FreeType refused is reported as
    // failed without asking again. Setting a face's size by another route would make this record
    // wrong.
    if (known != nullptr && known->size == size && known->width == width && known->dpi == mDpi)
        return known->set;
    if (known == nullptr) {
        mFaceSizes.push_back(FaceSize{face, 0, 0, 0, false});
        known = &mFaceSizes.back();
    }
    known->size = size;
    known->width = width;
    known->dpi = mDpi;
    known->set = RequestFaceSize(face, size, width);
    return known->set;
}

bool CxFontEngine::RequestFaceSize(CxFaceHandle face, float size, float width) const {
    if (size > 0) {
        // FreeType takes sizes in 64ths of a point: size 12 becomes 768, which at 72 dpi is 12
        // pixels. A width of 0 tells it to use the height for both.
        const float s = std::clamp(size, 1.0f, kLargestPixelSize);
        const float w = std::clamp(width, 0.0f, kLargestPixelSize);
        return FT_Set_Char_Size(face, FT_F26Dot6(TruncateToInt32(w * 64)),
                                FT_F26Dot6(TruncateToInt32(s * 64)), FT_UInt(mDpi), FT_UInt(mDpi)) == 0;
    }
    // Size -22 asks for 22 pixels, and a size that comes out as 0 is raised to 1.
    const int32 h = std::clamp(-TruncateToInt32(size), 1, int32(kLargestPixelSize));
    // The width must carry the same sign as the size: -15 gives 15 pixels, while a positive width
    // beside a negative size is clamped to 0 and keeps the proportions.
    const int32 w = std::clamp(-TruncateToInt32(width), 0, int32(kLargestPixelSize));
    FT_Size_RequestRec request = {};
    // This type fits ascender plus descender into the height, not the em square, so -22 gives
    // smaller letters than 22. The resolutions stay 0, which makes FreeType read width and height
    // as 64ths of a pixel.
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.width = FT_Long(w) * 64;
    request.height = FT_Long(h) * 64;
    return FT_Request_Size(face, &request) == 0;
}

void CxFontEngine::GetMetrics(CxFont* font, int32* ascent, int32* descent, int32* leading) {
    CxAutoLock guard(mLock);
    int32 a = 0, d = 0, l = 0;
    if (font && SetFaceSize(font->Face(), font->Size(), font->Width())) {
        // The values are 64ths of a pixel and the descender is negative. Ascender 704, descender
        // -192 and height 960 give ascent 11, descent 3 and leading (960 - 704 - 192) / 64 = 1. If
        // the size could not be set, all three stay 0.
        const FT_Size_Metrics& m = font->Face()->size->metrics;
        a = int32(m.ascender >> 6);
        d = -int32(m.descender >> 6);
        l = std::max<int32>(int32((m.height - m.ascender + m.descender) >> 6), 0);
    }
    if (ascent)
        *ascent = a;
    if (descent)
        *descent = d;
    if (leading)
        *leading = l;
}

CxFont* CxFontEngine::GetFont(const char* name, uint32 style, float size, int32 rotation) {
    if (!name)
        name = "system";
    if (size == 0)
        size = float(mBaseSize + 12);
    CxAutoLock guard(mLock);
    const char* faceName = name;
    uint32 chooseStyle = style;
    uint32 storedStyle = style;
    // Plain "system" matches none of the roles below and is resolved by ChooseFace. An unknown
    // ending such as "systemfoo" is looked up as a family under its full name.
    if (std::strncmp(name, "system", 6) == 0) {
        const char* role = name + 6;
        // The size roles are exactly "system-1" and "system+0" to "system+8"; "system-0" or "system+9"
        // are family names like any other.
        const bool sizeRole =
            ((role[0] == '-' && role[1] == '1') || (role[0] == '+' && role[1] >= '0' && role[1] <= '8')) &&
            role[2] == 0;
        if (sizeRole) {
            faceName = "system";
            // The role replaces the size the caller passed, and the base size is not added:
            // "system+3" gives 15 and "system-1" gives 11.
            size = float(role[0] == '+' ? 12 + (role[1] - '0') : 11);
        } else if (std::strcmp(role, "cond") == 0) {
            // Only the style used for choosing changes. The font keeps the caller's style, and the
            // condensing shows in its width.
            faceName = "system", chooseStyle = style | kFontCondensed;
        } else if (std::strcmp(role, "nonaa") == 0) {
            // Here the stored style changes too, so Style() on the font reports the
            // non-antialiased bit.
            faceName = "system", chooseStyle = storedStyle = style | kFontNonAntialiased;
        } else if (std::strcmp(role, "bold") == 0) {
            // The weight comes from the face that is chosen; Style() on the font still returns
            // what the caller passed.
            faceName = "system", chooseStyle = style | kFontBold;
        } else if (std::strcmp(role, "fixed") == 0) {
            faceName = "system";
        }
    }
    CxFontFace* face = FindFace(faceName, chooseStyle);
    if (!face)
        return nullptr;
    float width = 0;
    // Rounded to whole units: size 12 gives floor(9.5) = 9 condensed and floor(6.5) = 6 at half
    // width. A negative size gives a negative width, as RequestFaceSize needs: -22 gives -16.
    // Condensed wins when both bits are set.
    if (chooseStyle & kFontCondensed)
        width = std::floor(size * 0.75f + 0.5f);
    else if (chooseStyle & kFontHalfWidth)
        width = std::floor(size * 0.5f + 0.5f);
    // The font is stored under the name as requested, not the role's face name, so "systembold"
    // and "system" are separate fonts even on one face.
    return SharedFont(name, storedStyle, size, width, rotation, face->face);
}

CxFont* CxFontEngine::SharedFont(const char* name, uint32 style, float size, float width, int32 rotation,
                                 CxFaceHandle face) {
    // A font never changes after it is made (its metrics are measured once, the same for every holder),
    // so one object serves every caller asking for the same thing.
    for (const std::unique_ptr<CxFont>& font : mFonts) {
        // The base size is part of the match, so after it changes a request makes a new font even
        // when all the other fields agree.
        if (font->Face() == face && font->Style() == style && font->Size() == size &&
            font->Width() == width && font->Rotation() == rotation && font->BaseSize() == mBaseSize &&
            std::strcmp(font->Name().Text(), name) == 0) {
            // A new font starts with a count of 1, so on both paths the caller receives one
            // reference.
            font->AddRef();
            return font.get();
        }
    }
    mFonts.push_back(std::make_unique<CxFont>(name, style, size, width, rotation, face, mBaseSize));
    return mFonts.back().get();
}

CxFont* CxFontEngine::GetFontByPixelHeight(int32 pixelHeight, const char* name, uint32 style) {
    // The minus sign asks for a line height instead of a point size. A height of 0 becomes -0,
    // which GetFont treats as 0 and replaces with the default size.
    return GetFont(name, style, -float(pixelHeight), 0);
}

CxFont* GetLargeBoldFont() {
    return CxFontEngine::Instance()->GetFont("systembold", kFontBold, -22, 0);
}

CxFont* CxFontEngine::CachedFont(CxFont*& cache, int32& cacheBase, const char* name) {
    // Window threads ask for the cached fonts at once; the lock keeps each cache slot consistent.
    CxAutoLock guard(mLock);
    // A cached font serves one base size; after SetBaseSize the next call replaces it. A null left
    // by a failed attempt does not count as cached, so the next call tries again.
    if (cache && cacheBase == mBaseSize) {
        cache->AddRef();
        return cache;
    }
    CxFont* made = GetFont(name, 0, 0, 0);
    if (cache)
        cache->Release();
    cache = made;
    cacheBase = mBaseSize;
    return made;
}

CxFont* CxFontEngine::DefaultFont() {
    return CachedFont(mDefaultFont, mDefaultFontBase, nullptr);
}

CxFont* CxFontEngine::DefaultBoldFont() {
    return CachedFont(mBoldFont, mBoldFontBase, "systembold");
}

float CxFontEngine::LineBoxHeight(float* textOffset, CxFont* font) {
    if (!font) {
        CxAutoLock guard(mLock);
        // 0 means not computed yet. Without a default font it stays 0, so a later call, once faces
        // are loaded, tries again.
        if (mDefaultLineBox <= 0) {
            CxFont* defaultFont = DefaultFont();
            if (!defaultFont)
                return 0;
            // This call passes a real font, so it takes the path below and does not come back
            // here.
            mDefaultLineBox = LineBoxHeight(&mDefaultTextOffset, defaultFont);
            defaultFont->Release();
        }
        if (textOffset)
            *textOffset = mDefaultTextOffset;
        return mDefaultLineBox;
    }
    int32 a = 0, d = 0, l = 0;
    font->GetHeight(&a, &d, &l);
    // GetHeight hands back the descent negated, so a - d adds the two. Ascent 11, descent 3 and
    // leading 2 give 14 + 2 + 6 = 22, and the text offset is (22 - 14) / 2 = 4.
    const float height = float(a - d + l + 6);
    if (textOffset)
        *textOffset = std::floor((height - float(a - d)) / 2);
    return height;
}

CxFont* CxFontEngine::RowFont() {
    CxAutoLock guard(mLock);
    if (mRowFont && mRowFontBase == mBaseSize) {
        mRowFont->AddRef();
        return mRowFont;
    }
    const float h = LineBoxHeight(nullptr, nullptr);
    float size = -float(TruncateToInt32(h - 4));
    // Handled here because SharedFont is called directly, without the replacement of size 0 that
    // GetFont makes.
    if (size == 0)
        size = float(mBaseSize + 12);
    CxFont* made = nullptr;
    if (CxFontFace* face = FindFace("system", 0)) {
        made = SharedFont("system", 0, size, 0.0f, 0, face->face);
    }
    if (mRowFont)
        mRowFont->Release();
    mRowFont = made;
    mRowFontBase = mBaseSize;
    return made;
}
