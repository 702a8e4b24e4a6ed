#pragma once
// The text object every view, control and label sizes and draws its text with: a text, a colour and a
// font, split into lines at line breaks (or into runs when the text holds inline markup), measured once
// and drawn into a buffer window at a point. A text that holds both "[" and "]" is laid out as markup.

#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class CxBufferWindow;

struct TextLine {
    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
    // Into the layout's own text; not terminated at the line's end.
    const char* text = nullptr;
    int32 length = 0;
};

// Run style bits (not the font style mask).
constexpr uint8 kRunBold = 0x01;
constexpr uint8 kRunItalic = 0x02;
constexpr uint8 kRunUnderline = 0x04;
constexpr uint8 kRunMedium = 0x08;
constexpr uint8 kRunLight = 0x10;
constexpr uint8 kRunCondensed = 0x20;
constexpr uint8 kRunBlack = 0x40;
constexpr uint8 kRunThin = 0x80;

// Run kinds.
constexpr uint8 kRunText = 0;
constexpr uint8 kRunTabStop = 1;
constexpr uint8 kRunTab = 2;
constexpr uint8 kRunIcon = 3;

struct TextRun {
    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
    int32 start = 0;
    int32 length = 0;
    uint32 color = 0; // 0: the layout's colour
    float size = 1.0f;
    uint8 style = 0;
    uint8 kind = kRunText;
    int32 newLine = 0;
    uint32 icon = 0;
    float aspect = 1.0f;
    char faceName[32] = {};
    CxFont* font = nullptr;
    int32 ascent = 0;
    int32 descent = 0; // negative
    int32 leading = 0;
    int32 baseline = 0;
};

class CxTextLayout {
public:
    explicit CxTextLayout(const char* text, CxFont* font = nullptr, uint32 color = 0xFF000000);
    explicit CxTextLayout(const CxString& text, CxFont* font = nullptr, uint32 color = 0xFF000000);
    CxTextLayout(const CxTextLayout& other);
    CxTextLayout& operator=(const CxTextLayout&) = delete;
    virtual ~CxTextLayout();

    void SetText(const char* text);
    void SetText(const CxString& text);
    void SetFont(CxFont* font);
    CxFont* Font() const { return mFont; }
    void SetColor(uint32 color) { mColor = color; }
    uint32 Color() const { return mColor; }
    const char* Text() const { return mText.Text(); }
    bool IsMarkup() const { return mMarkup; }

    void Layout();
    void LayoutMarkup();
    // Before rotation.
    void GetLayoutSize(int32* width, int32* height);
    // As shown on screen.
    void GetSize(int32* width, int32* height);
    // Draws with the layout's top-left corner at the point; the mode is not read (text always blends).
    void Draw(CxBufferWindow& target, CxPoint point, int32 mode = 1);
    void DrawRuns(CxBufferWindow& target, CxPoint point);
    const TextRun& RunAt(int32 byteIndex) const;

    int32 CountLines() const { return int32(mLines.size()); }
    const TextLine& LineAt(int32 index) const { return mLines[size_t(index)]; }
    int32 CountRuns() const { return int32(mRuns.size()); }
    const TextRun& Run(int32 index) const { return mRuns[size_t(index)]; }

private:
    void Reset();
    void LayoutLines();
    void ParseMarkup();
    void AssignRunFonts();
    void MeasureRuns();
    void PlaceRunLines();
    void DrawLines(CxBufferWindow& target, CxPoint point);
    void ReleaseRunFonts();

    CxString mText;
    uint32 mColor;
    CxFont* mFont = nullptr;
    bool mMarkup = false;
    bool mMarkupLaidOut = false;
    std::vector<TextRun> mRuns;
    bool mLinesLaidOut = false;
    // Grows with the text: a text of any number of lines lays out safely.
    std::vector<TextLine> mLines;
    int32 mLayoutWidth = 0;
    int32 mLayoutHeight = 0;
    int32 mCachedWidth = -1;
    int32 mCachedHeight = -1;
};
