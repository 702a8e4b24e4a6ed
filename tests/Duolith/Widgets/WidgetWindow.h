#pragma once
// A headless window around one widget for the widget tests: a column root that gives the widget the
// whole client area, the colour manager with its schemes and the font engine with the built-in faces
// (dropped again afterwards so that other tests keep measuring at the fixed pitch).

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

class WidgetWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ColorManager::Install(&colors);
        colors.BuildScheme();
        CxFontEngine::ResetInstance();
        CxFontEngine* engine = CxFontEngine::Instance();
        faces = engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }
    void TearDown() override {
        if (window != nullptr)
            window->Quit();
        window = nullptr;
        CxFontEngine::ResetInstance();
        ColorManager::Install(nullptr);
    }

    // Shows the widget filling a width x height window and waits for the first paint.
    void Open(UIView* widget, float width, float height) {
        window = new UIWindow(CxRect(0, 0, width, height), "widgets", "Widgets", 1,
                              UIWindow::kFlagSmallBackBuffer, 0);
        auto* root = new UIPanelView(CxRect(0, 0, width, height), "root", 0xFF202020, 0);
        root->SetKind(UIView::kKindColumn)->SetSpacing(0);
        widget->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
        root->AddChild(widget);
        window->SetRootView(root);
        window->ResizeTo(width, height);
        window->Show();
        native = dynamic_cast<NativeWindowHeadless*>(window->Native());
        ASSERT_NE(native, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            return native->ClientFrame().width == int32(width) &&
                   native->ClientFrame().height == int32(height);
        }));
        Settle();
    }

    // Every injected event delivered, the mouse worker idle and what is pending painted.
    void Settle() {
        ASSERT_TRUE(WaitFor([&] { return native->PendingEvents() == 0 && window->MouseWorkerIdle(); }));
        ASSERT_TRUE(window->UpdateNow());
    }

    void Click(int32 x, int32 y, int32 button = 1, uint32 modifiers = 0) {
        native->InjectClicks(x, y, button, 1, modifiers);
        Settle();
    }

    ColorManager colors;
    int32 faces = 0;
    UIWindow* window = nullptr;
    NativeWindowHeadless* native = nullptr;
};
