/*
 * Splits a text into lines, measures them and draws them through the shared font engine, handing
 * over to the markup methods when the text holds both brackets. Layout is done on demand: the text
 * and font setters call Reset, and the next size or draw call lays out again. The lines point into
 * mText, so they go stale when the text changes. The object holds one reference to its font, given
 * up when the font is replaced or the layout destroyed.
 */
#include "CORVEX/RenderingKit/CxTextLayout.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"

#include <algorithm>
#include <cstring>

namespace {

bool HoldsMarkup(const char* text) {
    // The order of the brackets is not checked, so "] [" also takes the markup path; the parser
    // then leaves unrecognised brackets in the text.
    return std::strchr(text, '[') && std::strchr(text, ']');
}

bool Turned(const CxFont* font) {
    return font && (font->Rotation() == 90 || font->Rotation() == 270);
}

} // namespace

CxTextLayout::CxTextLayout(const char* text, CxFont* font, uint32 color)
    : mText(text ? text : ""), mColor(color) {
    if (font) {
        font->AddRef();
        mFont = font;
    } else {
        // No AddRef here, although the destructor releases the font: the reference that comes with
        // DefaultFont is taken over.
        mFont = CxFontEngine::Instance()->DefaultFont();
    }
    mMarkup = HoldsMarkup(mText.Text());
}

CxTextLayout::CxTextLayout(const CxString& text, CxFont* font, uint32 color)
    : CxTextLayout(text.Text(), font, color) {}

// The copy takes its own font reference and starts without a layout, since the other's lines point
// into the other's text.
CxTextLayout::CxTextLayout(const CxTextLayout& other)
    : CxTextLayout(other.mText.Text(), other.mFont, other.mColor) {}

CxTextLayout::~CxTextLayout() {
    ReleaseRunFonts();
    if (mFont)
        mFont->Release();
}

void CxTextLayout::Reset() {
    mMarkupLaidOut = false;
    mLinesLaidOut = false;
    mCachedWidth = -1;
    mCachedHeight = -1;
}

void CxTextLayout::SetText(const char* text) {
    mText.SetTo(text ? text : "");
    mMarkup = HoldsMarkup(mText.Text());
    Reset();
}

void CxTextLayout::SetText(const CxString& text) {
    SetText(text.Text());
}

void CxTextLayout::SetFont(CxFont* font) {
    // The new font is referenced before the old one is released, so setting the font already in
    // use cannot drop its last reference.
    CxFont* next = font;
    if (next)
        next->AddRef();
    else
        next = CxFontEngine::Instance()->DefaultFont();
    if (mFont)
        mFont->Release();
    mFont = next;
    Reset();
}

void CxTextLayout::Layout() {
    if (mMarkup)
        LayoutMarkup();
    else if (!mLinesLaidOut)
        LayoutLines();
}

void CxTextLayout::LayoutLines() {
    mLines.clear();
    const char* text = mText.Text();
    const char* end = text + mText.Length();
    const char* position = text;
    while (true) {
        const char* lineEnd = position;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        TextLine line;
        line.text = position;
        line.length = int32(lineEnd - position);
        mLines.push_back(line);
        if (lineEnd >= end)
            break;
        position = lineEnd;
        // A whole series of breaks counts as one: "a\n\nb" gives two lines. A trailing break adds
        // no line, while a leading one gives an empty first line, and an empty text gives one
        // empty line.
        while (position < end && (*position == '\r' || *position == '\n'))
            ++position;
        if (position >= end)
            break;
    }
    int32 ascent = 0, descent = 0, leading = 0;
    if (mFont)
        mFont->GetHeight(&ascent, &descent, &leading);
    // descent is negative, so subtracting it adds its depth: 12, -3 and leading 2 give a step of
    // 17. Three lines are then 51 - 2 = 49 high, as the last line's leading is left out.
    const int32 step = ascent - descent + leading;
    CxFontEngine* engine = CxFontEngine::Instance();
    mLayoutWidth = 0;
    for (size_t i = 0; i < mLines.size(); ++i) {
        TextLine& line = mLines[i];
        line.x = 0;
        line.y = int32(i) * step;
        engine->MeasureText(line.text, line.length, mFont, &line.width, &line.height);
        mLayoutWidth = std::max(mLayoutWidth, line.width);
    }
    mLayoutHeight = int32(mLines.size()) * step - leading;
    // Swapped after the widest line is known, so the layout size stays unrotated while the lines
    // carry their turned sizes. GetSize does its own swap.
    if (Turned(mFont)) {
        for (TextLine& line : mLines)
            std::swap(line.width, line.height);
    }
    mLinesLaidOut = true;
}

void CxTextLayout::GetLayoutSize(int32* width, int32* height) {
    // A width of 0 does not count as cached, but the layout flags keep the repeated call from
    // laying out again.
    if (mCachedWidth <= 0) {
        if (mMarkup)
            LayoutMarkup();
        else if (!mLinesLaidOut)
            LayoutLines();
        mCachedWidth = mLayoutWidth;
        mCachedHeight = mLayoutHeight;
    }
    if (width)
        *width = mCachedWidth;
    if (height)
        *height = mCachedHeight;
}

void CxTextLayout::GetSize(int32* width, int32* height) {
    int32 w, h;
    if (mMarkup) {
        LayoutMarkup();
        w = mLayoutWidth;
        h = mLayoutHeight;
    } else {
        GetLayoutSize(&w, &h);
        if (Turned(mFont))
            std::swap(w, h);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void CxTextLayout::Draw(CxBufferWindow& target, CxPoint point, int32 /*mode*/) {
    if (mMarkup) {
        DrawRuns(target, point);
        return;
    }
    if (!mLinesLaidOut)
        LayoutLines();
    DrawLines(target, point);
}

void CxTextLayout::DrawLines(CxBufferWindow& target, CxPoint point) {
    CxFontEngine* engine = CxFontEngine::Instance();
    // Waits for a window thread that is drawing text, instead of leaving this text out.
    CxAutoLock guard(engine->Lock());
    if (!guard.IsLocked())
        return;
    const int32 x = TruncateToInt32(point.x);
    const int32 y = TruncateToInt32(point.y);
    for (const TextLine& line : mLines)
        engine->DrawString(line.text, line.length, mFont, line.width, line.height, mColor, &target,
                           x + line.x, y + line.y);
}
