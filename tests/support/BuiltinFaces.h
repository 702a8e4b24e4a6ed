#pragma once
// A test whose windows draw real text: the colour scheme installed and the built-in faces loaded, with
// "system" as Roboto, for the test's length.

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"

#include <gtest/gtest.h>

// The built-in faces loaded, with "system" as Roboto, for a scope's length (the font engine made anew at
// both ends).
struct BuiltinFacesScope {
    BuiltinFacesScope() {
        CxFontEngine::ResetInstance();
        CxFontEngine* engine = CxFontEngine::Instance();
        faces = engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }
    ~BuiltinFacesScope() { CxFontEngine::ResetInstance(); }
    BuiltinFacesScope(const BuiltinFacesScope&) = delete;
    BuiltinFacesScope& operator=(const BuiltinFacesScope&) = delete;
    int32 faces = 0;
};

struct BuiltinFacesTest : ::testing::Test {
    void SetUp() override {
        manager.BuildScheme();
        ColorManager::Install(&manager);
        CxFontEngine::ResetInstance();
        CxFontEngine* engine = CxFontEngine::Instance();
        faces = engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }
    void TearDown() override {
        CxFontEngine::ResetInstance();
        ColorManager::Install(nullptr);
    }
    ColorManager manager;
    int32 faces = 0;
};
