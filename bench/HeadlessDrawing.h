#pragma once
// What a bench on the headless window system needs for a scope: that window system, the colour scheme and
// the built-in faces; the platform chosen before comes back afterwards.
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Platform/NativeWindow.h"

#include <cstdlib>
#include <string>

class HeadlessDrawing {
public:
    HeadlessDrawing() {
        const char* platform = std::getenv("VELLATONE_PLATFORM");
        mSavedPlatform = platform != nullptr ? platform : "";
        setenv("VELLATONE_PLATFORM", "headless", 1);
        ResetWindowSystem();
        ColorManager::Install(&mColors);
        mColors.BuildScheme();
        CxFontEngine* engine = CxFontEngine::Instance();
        if (engine->CountFaces() == 0) {
            engine->LoadBuiltinFaces();
            engine->RegisterFunction("system", "Roboto");
        }
    }
    ~HeadlessDrawing() {
        ColorManager::Install(nullptr);
        if (!mSavedPlatform.empty())
            setenv("VELLATONE_PLATFORM", mSavedPlatform.c_str(), 1);
        else
            unsetenv("VELLATONE_PLATFORM");
        ResetWindowSystem();
    }
    HeadlessDrawing(const HeadlessDrawing&) = delete;
    HeadlessDrawing& operator=(const HeadlessDrawing&) = delete;

private:
    ColorManager mColors;
    std::string mSavedPlatform;
};
