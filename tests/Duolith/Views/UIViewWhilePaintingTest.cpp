// What presses and commands change on other threads while the window thread paints: the drawn state of
// views and controls is written under the view lock (or is atomic), so a paint never reads it half set.
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIDisclosureToggle.h"
#include "support/PaintingThread.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

TEST(UIViewWhilePainting, EdgesSpinArrowsTheEnabledStateAndVisibilityChangeWhileTheWindowPaints) {
    ColorManager colors;
    colors.BuildScheme();
    ColorManager::Install(&colors);
    {
        TestWindow w(120, 80);
        auto* spin = w.Add(new UIControl(CxRect(10, 10, 100, 31), nullptr, "", nullptr, nullptr));
        spin->SetFaceStyle(UIControl::kFaceSpin);
        auto* section = w.Add(new UIView(CxRect(0, 40, 120, 60), "section", 0, 1, 6000, 1, 6000, 0, 0));
        section->Hide();
        auto* toggle = w.Add(new UIDisclosureToggle(section, false, nullptr));
        {
            std::lock_guard guard(w.window->ViewLock());
            toggle->MoveTo(CxPoint(0, 60), false);
            toggle->ResizeTo(16, 16, false);
        }
        {
            PaintingThread painting(w.window, nullptr);
            // As the mouse worker does for a press, and a looper for a command: first what asks for no
            // repaint of its own, then what does.
            for (int32 i = 0; i < 200; ++i) {
                spin->SetEdge(i % 2 == 0 ? 0xFF00FF00 : 0xFFFF0000, 1 + i % 2, 0);
                spin->SetFaceParams(0xFF0000FF, 1, 0);
                spin->SetSpinState(i % 3);
            }
            for (int32 i = 0; i < 200; ++i) {
                spin->SetEnabled(i % 2 == 1);
                toggle->MouseDown(CxPoint(8, 68), 1, 1, 0);
            }
        }
        std::lock_guard guard(w.window->ViewLock());
        EXPECT_EQ(0xFFFF0000u, spin->EdgeColor(false));
        EXPECT_TRUE(spin->IsEnabled());
        // An even number of presses: folded again.
        EXPECT_FALSE(toggle->IsExpanded());
        EXPECT_TRUE(section->IsHidden());
        EXPECT_EQ(1, section->HiddenCount());
    }
    ColorManager::Install(nullptr);
}

} // namespace
