#pragma once
// A test whose windows draw real text: the colour scheme installed and the built-in faces loaded, with
// "system" as Roboto, for the test's length.

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"

#include <gtest/gtest.h>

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
