// Font files named by the font settings: any bytes either fail to open as a face or give a face that
// measures and draws text without reaching outside the target.
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4u << 20)
        return 0;
    CxFontEngine engine;
    CxFontFace* face = engine.AddMemoryFace(std::vector<uint8>(data, data + size), 0, nullptr, nullptr, true);
    if (!face)
        return engine.CountFaces() == 0 ? 0 : (std::abort(), 0);
    engine.RegisterFunction("system", face->family);
    CxFont* font = engine.GetFont("system", 0, 14, 0);
    if (!font)
        std::abort();
    const char text[] = "Ag\xE2\x99\xAD\xC3\xA9";
    int32 w = 0, h = 0;
    engine.MeasureText(text, sizeof(text) - 1, font, &w, &h);
    CxBufferWindow target(CxRect(0, 0, 40, 20), 4);
    {
        CxAutoLock guard(engine.Lock());
        engine.DrawString(text, sizeof(text) - 1, font, 40, 20, 0xFFFFFFFF, &target, -2, 1);
    }
    return 0;
}
