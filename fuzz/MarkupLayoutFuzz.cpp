// Label texts with inline markup: any bytes lay out and draw safely, and laying out the same text again
// gives the same size.
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    static CxFontEngine* engine = [] {
        CxFontEngine* e = CxFontEngine::Instance();
        e->LoadBuiltinFaces();
        e->RegisterFunction("system", "Roboto");
        e->RegisterFunction("chord", "Roboto");
        return e;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CxFont* font = engine->GetFont("system", 0, 12, 0);
    CxTextLayout layout(text.c_str(), font, 0xFF000000);
    int32 w = 0, h = 0;
    layout.GetSize(&w, &h);
    CxTextLayout again(text.c_str(), font, 0xFF000000);
    int32 w2 = 0, h2 = 0;
    again.GetSize(&w2, &h2);
    if (w != w2 || h != h2)
        std::abort();
    CxBufferWindow target(CxRect(0, 0, 64, 32), 4);
    layout.Draw(target, CxPoint(-3, 2), 1);
    return 0;
}
