// The keyboard strip at the left of the piano roll: piano keys with note names, or drum names in drum
// style.

#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Harmony/NoteNames.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>
#include <cmath>
#include <string>

// Draws the label strip beside the note rows, either as coloured piano keys with note names or as
// plain text, and also a small diamond marker. Both strip painters walk the rows upward from one
// below bottomPitch until a row lies above the top edge, and both leave the strip's width in
// pitchKeyWidth, which is 0 when rows are under one pixel high. They share one text layout, and
// UseRowLabelFont has to run before a label is set because it also creates that layout. The
// diamond painter uses none of this state.
void PhraseEditorElement::UseRowLabelFont(int32 pixels, const char* face) {
    CxFont* font = CxFontEngine::Instance()->GetFontByPixelHeight(pixels, face, 0);
    if (!rowLabelLayout)
        rowLabelLayout = std::make_unique<CxTextLayout>("C", font, 0xFF000000);
    else
        rowLabelLayout->SetFont(font);
    if (font != nullptr)
        font->Release();
}

void PhraseEditorElement::DrawKeyboard(CxBufferWindow& target, float x, float y, float width,
                                       uint32 textColor) {
    // The song editor gives the strip's right edge: the keys lie in its header column, left of the lane.
    DrawPitchColumn(target, x, y, width, textColor);
}

void PhraseEditorElement::DrawPitchColumn(CxBufferWindow& target, float x, float y, float width,
                                          uint32 textColor) {
    // The row loop climbs by rowHeight and ends only once a row passes the top, so a height of
    // zero would never end it.
    if (rowHeight < 1.0f) {
        pitchKeyWidth = 0.0f;
        return;
    }
    const CxRect frame = Frame();
    // Bottom edge of bottomPitch's row. With y 0, height 400, margin 4 and no scroll it is 396; at
    // rowHeight 10 that row spans 386 to 396, and the loop's first pitch, one lower, starts at 396
    // and fills the bottom margin.
    const float base = y + frame.Height() - margin - float(verticalScroll);
    const bool drums = (flags & kDrumStyle) != 0;
    // Drum style ignores the given width: at rowHeight 10 it takes 48, while keys take 60 or the
    // width if that is smaller.
    pitchKeyWidth = drums ? std::min(rowHeight * 6.0f, 48.0f) : std::min(rowHeight * 6.0f, width);
    // Drum names grow with the row; note names stop at the largest of the bold label sizes.
    const int32 pixels = drums ? int32(rowHeight) : std::clamp(int32(rowHeight), 3, 23);
    UseRowLabelFont(pixels, drums ? "system" : "systembold");
    const int16 marked = PianoRollSettings::Get().MarksMiddleC() ? 60 : -1;
    for (int32 pitch = bottomPitch - 1;; ++pitch) {
        const float rowTop = base - float(pitch - bottomPitch + 1) * rowHeight;
        if (rowTop + rowHeight < y)
            break;
        // Adding ten octaves keeps the argument positive for rows below pitch 0 without changing
        // the key: -1 becomes 119, still a B.
        const bool black = IsBlackKey(int16(pitch + 120));
        if (!drums) {
            CxColor key = black ? (pitch > 127 ? 0xFF884444u : 0xFF111111u)
                                : (pitch > 127 ? 0xFFFFAAAAu : (pitch == marked ? 0xFF51FF68u : 0xFFFFFFFFu));
            // Rows this thin have no pixel to spare for the separator line or a label.
            if (rowHeight <= 2.0f) {
                FillRect(target, CxRect(x - pitchKeyWidth, rowTop, x, rowTop + rowHeight), kFillCopy, key);
                continue;
            }
            FillRect(target, CxRect(x - pitchKeyWidth, rowTop, x, rowTop + rowHeight - 1), kFillCopy, key);
            FillRect(target, CxRect(x - pitchKeyWidth, rowTop + rowHeight - 1, x, rowTop + rowHeight),
                     kFillCopy, black ? 0xFF999999u : 0xFFBBBBBBu);
            if (labelAllRows == 0 && (pitch + 120) % 12 != 0)
                continue;
        } else if (rowHeight <= 4.0f) {
            continue;
        }
        char name[kFormattedNoteNameSize] = {};
        FormatNoteName(int16(pitch), name, &scale, false);
        if (drums) {
            // The drum's name, with the note name after it when every row is labelled.
            const char* drum = DrumNameOf(pitch);
            std::string text = drum != nullptr ? drum : "";
            if (labelAllRows != 0)
                text += text.empty() ? name : std::string(": ") + name;
            if (text.empty())
                continue;
            rowLabelLayout->SetText(text.c_str());
        } else {
            rowLabelLayout->SetText(name);
        }
        // Drum text keeps the caller's colour but has its alpha replaced by 0xA0; key text
        // contrasts with its key.
        rowLabelLayout->SetColor(drums ? ((textColor & 0x00FFFFFFu) | 0xA0000000u)
                                       : (black ? 0xFFFFFFFFu : 0xFF000000u));
        int32 textWidth = 0, textHeight = 0;
        rowLabelLayout->GetSize(&textWidth, &textHeight);
        // Centres the text in the row less its separator pixel: rowHeight 16 and text height 11
        // give floor(2.5), an offset of 2.
        const float top = rowTop + std::floor((rowHeight - 1 - float(textHeight)) * 0.5f + 0.5f);
        rowLabelLayout->Draw(target, CxPoint(x + margin - 1 - float(textWidth), top), 1);
    }
}

void PhraseEditorElement::DrawRowLabels(CxBufferWindow& target, float x, float y, float width, uint32 color) {
    if (rowHeight < 1.0f) {
        pitchKeyWidth = 0.0f;
        return;
    }
    // Set before the small-row return below, so the strip keeps its width even when its text is
    // left out.
    pitchKeyWidth = std::min(width, rowHeight * 6.0f);
    UseRowLabelFont(int32(rowHeight), "system");
    if (rowHeight <= 4.0f)
        return;
    const float base = y + Frame().Height() - margin - float(verticalScroll);
    // One colour serves all rows here, so it is set once, after UseRowLabelFont has made sure the
    // layout exists.
    rowLabelLayout->SetColor((color & 0x00FFFFFFu) | 0xA0000000u);
    for (int32 pitch = bottomPitch - 1;; ++pitch) {
        const float rowTop = base - float(pitch - bottomPitch + 1) * rowHeight;
        if (rowTop + rowHeight < y)
            break;
        const char* drum = DrumNameOf(pitch);
        std::string text = drum != nullptr ? drum : "";
        if (labelAllRows != 0) {
            char name[kFormattedNoteNameSize] = {};
            FormatNoteName(int16(pitch), name, &scale, false);
            text += text.empty() ? std::string(name) : std::string(": ") + name;
        }
        if (text.empty())
            continue;
        rowLabelLayout->SetText(text.c_str());
        int32 textWidth = 0, textHeight = 0;
        rowLabelLayout->GetSize(&textWidth, &textHeight);
        const float top = rowTop + std::floor((rowHeight - 1 - float(textHeight)) * 0.5f + 0.5f);
        rowLabelLayout->Draw(target, CxPoint(x + margin - 1 - float(textWidth), top), 1);
    }
}

void PhraseEditorElement::DrawDiamond(CxBufferWindow& target, float x, float top, float bottom, uint32 fill,
                                      uint32 outline) {
    const float middle = std::floor((top + bottom) / 2);
    // Paints one row of 2 * half + 1 pixels. With half 0 the left and right edges coincide, so
    // only a single outline pixel is drawn.
    auto row = [&](float y, float half) {
        const float left = x - half, right = x + half;
        FillRect(target, CxRect(left, y, left + 1, y + 1), kFillCopy, outline);
        if (right > left + 1)
            FillRect(target, CxRect(left + 1, y, right, y + 1), kFillCopy, fill);
        if (right > left)
            FillRect(target, CxRect(right, y, right + 1, y + 1), kFillCopy, outline);
    };
    // Widening from the top to the middle row, then narrowing again to the bottom.
    float half = 0;
    for (float y = top; y <= middle; ++y, ++half)
        row(y, half);
    // The loop leaves half one past the widest row, so taking off 2 starts the lower part one step
    // narrower. For top 0 and bottom 4 the rows use 0, 1, 2, then 1, 0.
    half -= 2;
    // The test on half ends the shape at its tip when the span is uneven: with bottom 5 the middle
    // is still 2, and row 5 stays empty.
    for (float y = middle + 1; y <= bottom && half >= 0; ++y, --half)
        row(y, half);
}
