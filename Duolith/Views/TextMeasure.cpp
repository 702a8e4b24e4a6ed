/*
 * Estimates text sizes by counting characters and line breaks, and takes a layout's real size
 * instead when the font engine has faces.
 */
#include "Duolith/Views/TextMeasure.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"

#include <algorithm>

float TextMeasure::Width(const char* text) {
    if (text == nullptr)
        return 0.0f;
    int32 longest = 0, current = 0;
    // Counts only bytes that start a character, so a two-byte letter adds one. A one-letter line
    // followed by "abc" gives 3 characters, 18 units.
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\n') {
            longest = std::max(longest, current);
            current = 0;
        } else if ((uint8(*p) & 0xC0) != 0x80) {
            ++current;
        }
    }
    return float(std::max(longest, current)) * kCharacterWidth;
}

float TextMeasure::Height(const char* text) {
    int32 lines = 1;
    // A final '\n' opens another line: "a\n" is 32 high.
    for (const char* p = text; p != nullptr && *p != 0; ++p) {
        if (*p == '\n')
            ++lines;
    }
    return float(lines) * kLineHeight;
}

// ---- Text layouts ----

bool TextMeasure::FontsAvailable() {
    return CxFontEngine::Instance()->CountFaces() > 0;
}

void TextMeasure::Measure(CxTextLayout& layout, float* width, float* height) {
    if (FontsAvailable()) {
        int32 w = 0, h = 0;
        layout.GetSize(&w, &h);
        *width = float(w);
        *height = float(h);
        return;
    }
    *width = Width(layout.Text());
    *height = Height(layout.Text());
}
