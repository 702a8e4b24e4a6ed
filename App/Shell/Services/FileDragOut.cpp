/*
 * Starts a drag that carries one file path, with a picture painted in code instead of loaded.
 * DragFileOut puts the path in a message, clears the importer's drop state and hands message and
 * picture to the window. MakeImage builds the picture at the first call of FileDragImage, and
 * later drags share it.
 */
#include "App/Shell/Services/FileDragOut.h"

#include "BaseClasses/Midi/MidiImporter.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstring>

namespace {

constexpr int32 kSize = 32;
constexpr uint32 kPaper = 0xFFF4F4F0;
constexpr uint32 kEdge = 0xFF505050;
constexpr uint32 kFold = 0xFFC8C8C0;
constexpr uint32 kNote = 0xFF2060C0;

CxBufferWindow MakeImage() {
    CxBufferWindow image(CxRect(0, 0, kSize, kSize), 4);
    auto* pixels = reinterpret_cast<uint32*>(image.Pixels());
    // Zero is fully transparent, so pixels the steps below leave unpainted show no background.
    std::memset(pixels, 0, sizeof(uint32) * kSize * kSize);
    const auto put = [&](int32 x, int32 y, uint32 colour) { pixels[y * kSize + x] = colour; };
    // The page from x 5 to 26, its top right corner folded over 7 pixels.
    constexpr int32 left = 5, right = 26, top = 1, bottom = 30, fold = 7;
    for (int32 y = top; y <= bottom; ++y) {
        for (int32 x = left; x <= right; ++x) {
            // The cut moves one pixel right per row: y 1 loses x 20 to 26, y 4 loses x 23 to 26,
            // and y 8 loses nothing, which is where the right edge begins.
            const bool cut = x > right - fold + (y - top);
            if (cut)
                continue;
            const bool edge = x == left || y == bottom || y == top || x == right - fold + (y - top) ||
                              (x == right && y >= top + fold);
            put(x, y, edge ? kEdge : kPaper);
        }
    }
    // Painted after the page, because the flap overwrites the slanted edge pixels set above.
    for (int32 y = top; y <= top + fold; ++y)
        for (int32 x = right - fold; x <= right - fold + (y - top) && x <= right; ++x)
            put(x, y, y == top + fold || x == right - fold ? kEdge : kFold);
    // An eighth note: the head, the stem and the flag.
    for (int32 y = 20; y <= 24; ++y)
        for (int32 x = 10; x <= 15; ++x)
            if ((x - 12.5f) * (x - 12.5f) / 9.0f + (y - 22.0f) * (y - 22.0f) / 4.0f <= 1.0f)
                put(x, y, kNote);
    for (int32 y = 9; y <= 22; ++y)
        put(15, y, kNote);
    for (int32 i = 0; i < 5; ++i)
        put(16 + i / 2, 10 + i, kNote);
    return image;
}

} // namespace

const CxBufferWindow& FileDragImage() {
    // Static, so the pointer given to StartDrag stays valid after DragFileOut returns.
    static const CxBufferWindow image = MakeImage();
    return image;
}

bool DragFileOut(UIWindow* window, const std::string& path, CxPoint hotPoint) {
    if (window == nullptr || path.empty())
        return false;
    CxMessage message(FourCC("_DRP"));
    message.AddString("file", path.c_str());
    MidiImporter::FreeDropContext();
    window->StartDrag(message, &FileDragImage(), hotPoint);
    return true;
}
