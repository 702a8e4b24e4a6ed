// Pop-up help on headless windows, with the help timer and the animations stepped by a manual clock.
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/HelpPopup.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/BuiltinFaces.h"
#include "support/MenuDriving.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// A view with help that counts the requests and may have nothing to say by then.
struct Helpful : UIView {
    Helpful(const CxRect& frame, const char* text) : UIView(frame, "helpful", 0, 1, 6000, 1, 6000, 0, 0) {
        SetHelpText(text);
    }
    void HelpRequested(CxPoint) override {
        asked.fetch_add(1);
        if (silent)
            SetHelpText("");
    }
    std::atomic<int32> asked{0};
    bool silent = false;
};

// A 200 x 100 window, active, with two help views side by side, under a fresh help timer on a manual
// clock.
struct HelpWindow {
    // `more` adds views to the root before the window opens.
    explicit HelpWindow(const std::function<void(UIView*)>& more = nullptr) {
        StopHelpTimer();
        ResetHelpTimer();
        SetHelpDelay(0);
        window = new UIWindow(CxRect(0, 0, 200, 100), "help", "Help", 1, UIWindow::kFlagSmallBackBuffer, 0);
        auto* root = new UIPanelView(CxRect(0, 0, 200, 100), "root", 0xFF202020, 0);
        root->SetFlags(root->Flags() | UIView::kFlagKeepFrameSize);
        left = new Helpful(CxRect(10, 10, 60, 30), "Volume of the track");
        right = new Helpful(CxRect(100, 10, 150, 30), "Pan");
        root->AddChildren(left, right);
        if (more)
            more(root);
        window->SetRootView(root);
        window->SetHelpMode(2, nullptr, nullptr);
        window->Show(); // starts the help timer
        window->UpdateNow();
        native = dynamic_cast<NativeWindowHeadless*>(window->Native());
        window->Activate();
    }
    ~HelpWindow() {
        window->Quit();
        StopHelpTimer();
        ResetHelpTimer();
        SetHelpDelay(2);
    }
    bool Ready() {
        return native != nullptr && WaitFor([this] { return UIWindow::ActiveWindow() == window; }) &&
               WaitFor([] { return HelpTimerShared().passes.load() >= 1; });
    }
    // Moves the pointer there and waits until the window has handled it.
    bool RestAt(int32 x, int32 y) {
        native->InjectMotion(x, y, 0);
        return WaitFor(
            [&] { return native->PendingEvents() == 0 && HelpTimerShared().lastMouseMovement != 0; });
    }
    // Sets the clock to the offset from the start and waits for the timer's look at that time.
    bool LookAt(int64 milliseconds) {
        const int64 before = HelpTimerShared().passes.load();
        clock.Set(CxManualClock::kDefaultStart + milliseconds * 1000);
        return WaitFor([&] { return HelpTimerShared().passes.load() > before; });
    }
    // Every call the timer's request queued has run on the window thread.
    bool Settle() {
        return WaitFor([this] { return native->PendingEvents() == 0; }) && window->UpdateNow();
    }

    CxManualClock clock;
    UIWindow* window = nullptr;
    Helpful* left = nullptr;
    Helpful* right = nullptr;
    NativeWindowHeadless* native = nullptr;
};

TEST(PopupHelp, HelpFollowsARestLongerThanTheDelayAndGoesWithTheNextMove) {
    HelpWindow w;
    ASSERT_TRUE(w.Ready());
    ASSERT_TRUE(w.RestAt(20, 20));
    ASSERT_TRUE(w.LookAt(450));
    ASSERT_TRUE(w.Settle());
    EXPECT_FALSE(w.window->IsHelpShowing()); // 450 ms of the 500
    EXPECT_EQ(0, w.window->CountLayers());
    ASSERT_TRUE(w.LookAt(700));
    ASSERT_TRUE(WaitFor([&] { return w.window->IsHelpShowing(); }));
    EXPECT_EQ(1, w.left->asked.load());
    EXPECT_EQ(w.left, w.window->LastHelpView());
    ASSERT_EQ(1, w.window->CountLayers());
    HelpPopup* popup = w.window->OpenHelpPopup();
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ(CxPoint(36, 36), popup->Position()); // the pointer + (16, 16)
    EXPECT_EQ(HelpPopup::kLayerFlags, w.window->LayerFlags(w.window->LayerAt(0)));

    // Moving off the help point fades the pop-up out; its layer closes at the end.
    w.native->InjectMotion(22, 20, 0);
    ASSERT_TRUE(WaitFor([&] { return !w.window->IsHelpShowing(); }));
    EXPECT_EQ(1, w.window->CountLayers());
    w.clock.Set(CxManualClock::kDefaultStart + 2000000);
    ASSERT_TRUE(WaitFor([&] { return w.window->CountLayers() == 0; }));

    // The same view is not asked again until another help view had its turn.
    ASSERT_TRUE(w.LookAt(3000));
    ASSERT_TRUE(w.Settle());
    EXPECT_FALSE(w.window->IsHelpShowing());
    EXPECT_EQ(1, w.left->asked.load());
}

TEST(PopupHelp, CancellingTheRestOrAPressSuppressesTheHelp) {
    HelpWindow w;
    ASSERT_TRUE(w.Ready());
    ASSERT_TRUE(w.RestAt(20, 20));
    CancelPendingHelp();
    ASSERT_TRUE(w.LookAt(700));
    ASSERT_TRUE(w.Settle());
    EXPECT_FALSE(w.window->IsHelpShowing());

    ASSERT_TRUE(w.RestAt(120, 20));
    ASSERT_TRUE(w.LookAt(1500));
    ASSERT_TRUE(WaitFor([&] { return w.window->IsHelpShowing(); }));
    EXPECT_EQ(w.right, w.window->LastHelpView());
    w.native->InjectClicks(120, 20, 1, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return !w.window->IsHelpShowing() && w.window->MouseWorkerIdle(); }));
}

TEST(PopupHelp, AViewWithNothingToSayStillBecomesTheLastHelpView) {
    HelpWindow w;
    ASSERT_TRUE(w.Ready());
    w.left->silent = true;
    ASSERT_TRUE(w.RestAt(20, 20));
    ASSERT_TRUE(w.LookAt(700));
    ASSERT_TRUE(WaitFor([&] { return w.window->LastHelpView() == w.left; }));
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(1, w.left->asked.load());
    EXPECT_FALSE(w.window->IsHelpShowing());
}

TEST(PopupHelp, NoHelpIsRequestedWhileATextIsEdited) {
    HelpWindow w;
    ASSERT_TRUE(w.Ready());
    const CxRect box = w.window->ConvertRectToScreen(CxRect(100, 50, 180, 70));
    ASSERT_NE(0u, w.window->StartTextEdit(box, "typed", nullptr, nullptr, false, nullptr, false));
    ASSERT_TRUE(w.RestAt(20, 20));
    ASSERT_TRUE(w.LookAt(700));
    ASSERT_TRUE(w.Settle());
    EXPECT_FALSE(w.window->IsHelpShowing());
    EXPECT_EQ(0, w.left->asked.load());
    // Once the edit is over, the next rest brings the help.
    w.window->EndTextEdit(true);
    ASSERT_TRUE(WaitFor([&] { return w.window->TextEditState() == UIWindow::kTextEditNone; }));
    ASSERT_TRUE(w.RestAt(21, 20));
    ASSERT_TRUE(w.LookAt(1500));
    ASSERT_TRUE(WaitFor([&] { return w.window->IsHelpShowing(); }));
    EXPECT_EQ(1, w.left->asked.load());
}

TEST(PopupHelp, PopUpsStayInsideTheWindowAndDisabledHelpShowsNothing) {
    HelpWindow w;
    ASSERT_TRUE(w.Ready());
    struct Case {
        CxPoint point;
        bool rightEdge;
        float x, y;
    };
    for (const Case& c : {Case{CxPoint(190, 5), true, 0, 21}, Case{CxPoint(-40, -30), false, 0, 0}}) {
        w.window->ShowHelp("A help text", c.point);
        HelpPopup* popup = w.window->OpenHelpPopup();
        ASSERT_NE(nullptr, popup);
        const CxRect frame = popup->Panel()->Frame();
        if (c.rightEdge)
            EXPECT_FLOAT_EQ(200, popup->Position().x + frame.Width()); // its right edge meets the window's
        else
            EXPECT_FLOAT_EQ(c.x, popup->Position().x);
        EXPECT_FLOAT_EQ(c.y, popup->Position().y);
        w.window->ShowHelp("A second help", CxPoint(0, 0)); // one pop-up at a time
        EXPECT_EQ(popup, w.window->OpenHelpPopup());
        w.window->HideHelp(true);
        EXPECT_EQ(0, w.window->CountLayers());
    }

    w.window->EnableHelp(false);
    w.window->EnableHelp(false);
    w.window->EnableHelp(true);
    EXPECT_EQ(-1, w.window->HelpEnableCount());
    w.window->ShowHelp("Hidden", CxPoint(10, 10));
    EXPECT_FALSE(w.window->IsHelpShowing());
    w.window->EnableHelp(true);

    // Mode 1: the label takes the text; without a label help only counts as showing.
    w.window->SetHelpMode(1, nullptr, nullptr);
    w.window->ShowHelp("Nowhere", CxPoint(10, 10));
    EXPECT_TRUE(w.window->IsHelpShowing());
    EXPECT_EQ(0, w.window->CountLayers());
    w.window->HideHelp(false);
    auto* label = new UITextView("", false);
    w.window->RootView()->AddChild(label);
    w.window->SetHelpMode(1, nullptr, label);
    w.window->ShowHelp("Status line help", CxPoint(10, 10));
    EXPECT_STREQ("Status line help", label->Text());
    w.window->HideHelp(false);
    EXPECT_STREQ("Status line help", label->Text()); // kept
}

// A popup field's menu opens with help off, so no help comes up over it however the pointer rests; the
// press and a wheel turn over a menu selector take back the help the rest before them had coming.
TEST(PopupHelp, NoHelpOverAnOpenPopupMenuAndAPressOrWheelTakesItBack) {
    UIPopupField* field = nullptr;
    UIMenuSelector2* selector = nullptr;
    HelpWindow w([&](UIView* root) {
        field = new UIPopupField(CxRect(10, 50, 90, 70), "choice", nullptr, "Select", 0,
                                 new UIMenu("One|Two"), UIPopupField::kSingleChoice, nullptr);
        field->SetHelpText("Pick one");
        selector = new UIMenuSelector2("V", "V", nullptr, UIMenuSelector2::kClickOpensMenu, nullptr);
        selector->MoveTo(CxPoint(100, 50), false);
        selector->ResizeTo(90, 20, false);
        selector->SetHelpText("Turn the wheel");
        selector->AddItem("a", 1);
        selector->AddItem("b", 2);
        root->AddChildren(field, selector);
    });
    ASSERT_TRUE(w.Ready());
    ASSERT_TRUE(w.RestAt(20, 60));
    w.native->InjectClicks(20, 60, 1, 1, 0);
    NativeWindowHeadless* menu = menu_driving::WaitForMenuWindow(0);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(-1, w.window->HelpEnableCount());
    // The pointer rests in the menu long past the delay.
    menu->InjectMotion(20, 5, 0);
    ASSERT_TRUE(WaitFor([&] { return menu->PendingEvents() == 0; }));
    ASSERT_TRUE(w.LookAt(1500));
    ASSERT_TRUE(w.LookAt(2500));
    ASSERT_TRUE(w.Settle());
    EXPECT_FALSE(w.window->IsHelpShowing());
    menu_driving::CloseMenus();
    ASSERT_TRUE(WaitFor([&] { return w.window->MouseWorkerIdle(); }));
    EXPECT_EQ(0, w.window->HelpEnableCount());

    ASSERT_TRUE(w.RestAt(120, 60));
    w.native->InjectWheel(120, 60, -kNativeWheelNotch, 0);
    ASSERT_TRUE(WaitFor([&] { return selector->Value() == 2 && w.window->MouseWorkerIdle(); }));
    ASSERT_TRUE(w.LookAt(4000));
    ASSERT_TRUE(w.Settle());
    EXPECT_FALSE(w.window->IsHelpShowing());
}

} // namespace

// A help text longer than its window is wide (a browser in a window of its own) comes up wrapped to the
// window's width, whole inside it: neither edge of the pop-up is cut off.
TEST(PopupHelp, AHelpWiderThanItsWindowIsWrappedInsideIt) {
    BuiltinFacesScope faces;
    Helpful* wordy = nullptr;
    HelpWindow w([&](UIView* root) {
        wordy = new Helpful(CxRect(10, 50, 190, 70),
                            "Drag the rhythm onto a track of the composition to fill its phrases with it");
        root->AddChild(wordy);
    });
    ASSERT_TRUE(w.Ready());
    ASSERT_TRUE(w.RestAt(100, 60));
    ASSERT_TRUE(w.LookAt(700));
    ASSERT_TRUE(WaitFor([&] { return w.window->IsHelpShowing(); }));
    ASSERT_EQ(wordy, w.window->LastHelpView());
    HelpPopup* popup = w.window->OpenHelpPopup();
    ASSERT_NE(nullptr, popup);
    const CxRect frame = popup->Panel()->Frame();
    EXPECT_GE(frame.left, 0);
    EXPECT_LE(frame.right, 200);
    EXPECT_GT(frame.Height(), 2 * TextMeasure::kLineHeight) << "wrapped onto several lines";
}

// Over dark tracks the help must read as its own panel: once faded in, its background covers what lies
// below, and the text's ink stays inside the panel's margins, never cut at its edge.
TEST(PopupHelp, AShownHelpIsOpaqueAndItsTextFitsInside) {
    BuiltinFacesScope faces;
    HelpWindow w;
    ASSERT_TRUE(w.Ready());
    int64 now = 0;
    for (const char* text : {"Phrases", "Rhythms", "Open Phrases Browser", "Two lines\nof help, longer"}) {
        SCOPED_TRACE(text);
        now += 1000000;
        w.window->ShowHelp(text, CxPoint(4, 4));
        HelpPopup* popup = w.window->OpenHelpPopup();
        ASSERT_NE(nullptr, popup);
        w.clock.Set(CxManualClock::kDefaultStart + now);
        ASSERT_TRUE(WaitFor([&] {
            float alpha = 0;
            w.window->GetLayerInfo(w.window->LayerAt(0), nullptr, &alpha, nullptr, nullptr);
            return alpha >= 1.0f;
        }));
        ASSERT_TRUE(w.Settle());
        auto* native = w.native;
        const CxRect frame = popup->Panel()->Frame();
        const auto left = int32(frame.left), top = int32(frame.top);
        const auto right = int32(frame.right), bottom = int32(frame.bottom);
        // A point of plain background inside the left margin, half-way down: none of the dark root
        // shows through (the background is a light gradient at least as light as its colour).
        const uint32 background = native->PresentedPixel(left + 3, (top + bottom) / 2);
        EXPECT_GE((background >> 16) & 0xFF, 0x91u) << std::hex << background;
        EXPECT_GE((background >> 8) & 0xFF, 0xCCu) << std::hex << background;
        EXPECT_GE(background & 0xFF, 0xEAu) << std::hex << background;
        // The text's ink: dark pixels, the rightmost of which leaves a column of background before the
        // right margin.
        int32 inkRight = -1;
        for (int32 y = top + 2; y < bottom - 2; ++y)
            for (int32 x = left + 2; x < right - 2; ++x)
                if (((native->PresentedPixel(x, y) >> 8) & 0xFF) < 0x60)
                    inkRight = std::max(inkRight, x);
        EXPECT_GT(inkRight, left + 4);
        EXPECT_LT(inkRight, right - 4) << "panel " << left << ".." << right;
        w.window->HideHelp(true);
        ASSERT_EQ(0, w.window->CountLayers());
    }
}
