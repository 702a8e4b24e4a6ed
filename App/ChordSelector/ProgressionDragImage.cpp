/*
 * Draws a progression's chord names, and its length if it has one, into a new buffer window that
 * the caller owns. Both texts are measured first, because the window's size comes from them, and
 * are then drawn over a filled background.
 */
#include "App/ChordSelector/ProgressionDragImage.h"

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr uint32 kCardColor = 0xFFFFFF80;
constexpr uint32 kTextColor = 0xFF000000;
constexpr int32 kMargin = 8;

// Fonts are never freed: one chord font serves every drag until the size or family changes.
CxFont* ChordFont(CxFontEngine* engine, float size) {
    // The lock guards the three statics below, which together remember the last font asked for.
    static std::mutex lock;
    static CxFont* font = nullptr;
    static float fontSize = 0;
    static std::string family;
    std::lock_guard guard(lock);
    const char* wanted = engine->ChordFontFamily();
    // The family is compared as text with a kept copy, and a null family counts as an empty name.
    if (font == nullptr || fontSize != size || family != (wanted != nullptr ? wanted : "")) {
        family = wanted != nullptr ? wanted : "";
        fontSize = size;
        font = engine->GetFont(wanted, 0, size, 0);
    }
    return font;
}

} // namespace

std::unique_ptr<CxBufferWindow> ProgressionDragImage(const ChordProgression& progression, CxPoint* hotPoint) {
    CxFontEngine* engine = CxFontEngine::Instance();
    // The chord names as tall as a line of the interface.
    const int32 lineBox = int32(engine->LineBoxHeight(nullptr, nullptr));
    CxFont* chordFont = ChordFont(engine, engine->PixelsToPoints(lineBox));
    CxFont* font = engine->DefaultFont();
    CxString names;
    progression.FormatChordList(names);
    int32 namesWidth = 0, namesHeight = 0;
    engine->MeasureText(names.Text(), names.Length(), chordFont, &namesWidth, &namesHeight);
    char length[64] = "";
    int32 lengthWidth = 0, lengthHeight = 0;
    // With a total of 0 the text stays empty and its height 0, so the card has no second line.
    if (const int32 ticks = progression.TotalLength(); ticks > 0) {
        // The shift divides by 256 ticks a quarter note and rounds down: 1024 ticks show 4, 1000
        // show 3.
        std::snprintf(length, sizeof(length), "Length: %d Quarter Notes", ticks >> 8);
        engine->MeasureText(length, int32(std::strlen(length)), font, &lengthWidth, &lengthHeight);
    }
    const int32 width = std::max(namesWidth, lengthWidth) + 2 * kMargin;
    const int32 height = namesHeight + lengthHeight + 2 * kMargin;
    auto image = std::make_unique<CxBufferWindow>(CxRect(0, 0, float(width), float(height)), 4);
    image->clip = image->Bounds();
    FillRect(*image, image->Bounds(), kFillBlend, kCardColor);
    engine->DrawString(names.Text(), names.Length(), chordFont, width, height, kTextColor, image.get(),
                       kMargin, kMargin);
    if (length[0] != 0)
        engine->DrawString(length, int32(std::strlen(length)), font, width, height, kTextColor, image.get(),
                           kMargin, kMargin + namesHeight);
    // A caller that doesn't need the hot spot may pass null.
    if (hotPoint != nullptr)
        *hotPoint = CxPoint(3, 3);
    return image;
}
