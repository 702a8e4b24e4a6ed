#pragma once
// The process-wide font engine with the built-in faces, "system" and "chord" set as at start-up.

#include "CORVEX/RenderingKit/CxFontEngine.h"

inline CxFontEngine* TestFontEngine() {
    static CxFontEngine* engine = [] {
        CxFontEngine* e = CxFontEngine::Instance();
        e->LoadBuiltinFaces();
        e->RegisterFunction("system", "Roboto");
        e->RegisterFunction("chord", "Roboto");
        return e;
    }();
    return engine;
}
