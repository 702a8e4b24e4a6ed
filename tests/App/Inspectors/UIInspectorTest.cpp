// The inspector base: the tab it opens on, the page switch, the frames it remembers per page, and the
// panel shown docked over a headless window and closed again.
#include "App/Inspectors/UIInspector.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/BuiltinFaces.h"
#include "support/PaintingThread.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

UIView* Page(const char* name, float width, float height) {
    auto* page = new UIView(UIView::kKindNone, name, 0, 0);
    page->SetSizeLimits(width, width, height, height, -2, 0);
    return page;
}

struct Fixture {
    explicit Fixture(const char* name = "Sample", bool withProperties = true) {
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        inspector = new UIInspector(&app, name, 0);
        inspector->AddHelpTab("Help text.");
        if (withProperties)
            inspector->AddPropertiesTab(Page("props", 120, 80));
        inspector->AddActionsTab(Page("actions", 150, 60));
    }
    ~Fixture() { delete inspector; }
    Context app{"app"};
    UIInspector* inspector = nullptr;
};

std::string Placed(const CxRect& frame) {
    char text[80];
    std::snprintf(text, sizeof(text), "%g,%g-%g,%g", frame.left, frame.top, frame.right, frame.bottom);
    return text;
}

// The panel's frame as the window last placed it: the window's animator moves it under the view lock.
CxRect Placed(UIWindow* window, const UIInspector::PanelLink& link) {
    UIViewLock views(window);
    return PanelLinkBounds(link);
}

void Select(UIInspector* inspector, int32 index) {
    CxMessage select(UIInspector::kSelect);
    select.AddInt32("index", index);
    int32 kind = -1;
    inspector->TabAt(index)->Message()->FindInt32("kind", &kind, 0);
    select.AddInt32("kind", kind);
    inspector->MessageReceived(&select);
}

} // namespace

TEST(UIInspector, OpensOnThePropertiesTabOrElseTheFirst) {
    Fixture withProperties;
    withProperties.inspector->BuildPanel();
    EXPECT_EQ(withProperties.inspector->CurrentPage(), 1);
    EXPECT_EQ(withProperties.inspector->TabAt(1)->Value(), 1);
    EXPECT_STREQ(withProperties.inspector->TabAt(1)->HelpText(), "Show object properties");

    Fixture without("Other", false);
    without.inspector->BuildPanel();
    EXPECT_EQ(without.inspector->CurrentPage(), 0);
    EXPECT_EQ(without.inspector->ActiveKind(), UIInspector::kKindHelp);
}

TEST(UIInspector, RepeatedClickOnTheTabOnShowMakesItsKindTheActiveOne) {
    Fixture fixture;
    UIInspector* inspector = fixture.inspector;
    inspector->BuildPanel();
    Select(inspector, 2);
    EXPECT_EQ(inspector->CurrentPage(), 2);
    EXPECT_EQ(inspector->ActiveKind(), UIInspector::kKindProperties);
    EXPECT_EQ(fixture.app.GetPreferenceInt("active_button", -1), UIInspector::kKindProperties);
    Select(inspector, 2);
    EXPECT_EQ(inspector->ActiveKind(), UIInspector::kKindActions);
    EXPECT_EQ(fixture.app.GetPreferenceInt("active_button", -1), UIInspector::kKindActions);
    // The next inspector opens on its actions tab.
    Fixture next("Next");
    next.app.SetPreferenceInt("active_button", UIInspector::kKindActions);
    UIInspector second(&fixture.app, "Second", 0);
    second.AddPropertiesTab(Page("p", 10, 10));
    second.AddActionsTab(Page("a", 10, 10));
    second.BuildPanel();
    EXPECT_EQ(second.CurrentPage(), 1);
}

TEST(UIInspector, TabsByLabelAndKind) {
    Fixture fixture;
    UIInspector* inspector = fixture.inspector;
    inspector->AddTab("Help", 5, Page("again", 10, 10));
    EXPECT_EQ(inspector->FindTabByLabel("Help"), 0);
    EXPECT_EQ(inspector->FindTabByLabel("Missing"), -1);
    inspector->FindTabByKind(UIInspector::kKindActions);
    EXPECT_EQ(inspector->CurrentPage(), 2);
    EXPECT_EQ(inspector->TabAt(2)->Value(), 1);
    EXPECT_EQ(inspector->TabAt(1)->Value(), 0);
    inspector->FindTabByKind(42);
    EXPECT_EQ(inspector->CurrentPage(), 2);
    inspector->SelectLayerByKind(42);
    EXPECT_EQ(inspector->CurrentPage(), -1);
    EXPECT_EQ(UIInspector::TabTooltip(7), nullptr);
}

// A tab chosen for an opening (the phrase inspector over an empty place opens on its actions) shows at that
// opening without becoming the kind every inspector opens on after the next start.
TEST(UIInspector, ATabChosenForAnOpeningLeavesTheActiveKindAlone) {
    TestWindow window(400, 300);
    Fixture fixture;
    fixture.inspector->FindTabByKind(UIInspector::kKindActions);
    UIInspector::PanelLink& link = fixture.inspector->Link();
    OpenInspector(link, window.window, CxPoint(10, 10), 0);
    ASSERT_TRUE(PanelLinkIsShown(link));
    EXPECT_EQ(fixture.inspector->CurrentPage(), 2);
    EXPECT_EQ(fixture.inspector->TabAt(2)->Value(), 1);
    EXPECT_EQ(fixture.inspector->TabAt(1)->Value(), 0);
    EXPECT_EQ(fixture.inspector->ActiveKind(), UIInspector::kKindProperties);
    fixture.inspector->ClosePanel();
    EXPECT_TRUE(WaitUntil([&] { return window.window->CountLayers() == 0; }));
    EXPECT_EQ(fixture.app.GetPreferenceInt("active_button", -1), UIInspector::kKindProperties);
}

TEST(UIInspector, OnlyThePhraseInspectorWrapsItsHelpPage) {
    Fixture phrase("Phrase");
    EXPECT_STREQ(phrase.inspector->PageAt(0)->Name(), "help");
    Fixture other;
    EXPECT_STRNE(other.inspector->PageAt(0)->Name(), "help");
}

TEST(UIInspector, FramesPerPageSurviveTheInspectorAndBadOnesAreDropped) {
    Context app("app");
    app.EnsurePreferences();
    {
        UIInspector inspector(&app, "Keeper", 0);
        EXPECT_EQ(inspector.LayerFrame(0).Width(), 400);
        inspector.StoreLayerFrame(CxRect(10, 10, 210, 110), 3);
        inspector.StoreLayerFrame(CxRect(0, 0, 50, 50), 16);
        inspector.StoreLayerFrame(CxRect(0, 0, 50, 50), -5);
    }
    UIInspector again(&app, "Keeper", 0);
    EXPECT_EQ(again.LayerFrame(3).Width(), 200);
    EXPECT_EQ(again.LayerFrame(16).Width(), -1);
}

TEST(UIInspector, DocksAsALayerClampedIntoTheWindowAndCloses) {
    TestWindow window(400, 300);
    Fixture fixture;
    UIInspector* inspector = fixture.inspector;
    UIInspector::PanelLink& link = inspector->Link();
    EXPECT_FALSE(PanelLinkIsShown(link));
    EXPECT_EQ(PanelLinkBounds(link).Width(), 1);
    OpenInspector(link, window.window, CxPoint(-20, 900), 0);
    ASSERT_TRUE(PanelLinkIsShown(link));
    ASSERT_NE(link.panelView, nullptr);
    const CxRect frame = PanelLinkBounds(link);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.bottom, 300);
    EXPECT_EQ(window.window->CountLayers(), 1);
    // With the fade-in time 0 the panel shows at once at full alpha.
    float alpha = 0;
    window.window->GetLayerInfo(link.layer, nullptr, &alpha, nullptr, nullptr);
    EXPECT_EQ(alpha, 1.0f);
    // Opened again with the keep flag it stays where it is.
    OpenInspector(link, window.window, CxPoint(50, 50), UIInspector::kKeepPosition);
    EXPECT_EQ(PanelLinkBounds(link).left, 0);
    inspector->ClosePanel();
    EXPECT_FALSE(PanelLinkIsShown(link));
    EXPECT_TRUE(WaitUntil([&] { return window.window->CountLayers() == 0; }));
    OpenInspector(link, window.window, CxPoint(0, 0), UIInspector::kCentre);
    const CxRect centred = PanelLinkBounds(link);
    EXPECT_NEAR(centred.left, (400 - centred.Width()) / 2, 1);
    inspector->ClosePanel();
    EXPECT_TRUE(WaitUntil([&] { return window.window->CountLayers() == 0; }));
}

// A window closed while an inspector's panel is docked in it takes the panel with its layer: the
// inspector going later leaves the window alone and deletes only the pages that were not shown.
TEST(UIInspector, AnInspectorOutlivingItsHostWindowLeavesItAlone) {
    for (const bool closedFirst : {false, true}) {
        Fixture fixture;
        UIInspector::PanelLink& link = fixture.inspector->Link();
        auto window = std::make_unique<TestWindow>(400, 300);
        OpenInspector(link, window->window, CxPoint(10, 10), 0);
        ASSERT_TRUE(PanelLinkIsShown(link));
        if (closedFirst) {
            fixture.inspector->ClosePanel();
            ASSERT_TRUE(WaitUntil([&] { return window->window->CountLayers() == 0; }));
        }
        window.reset();
        fixture.inspector->ReleasePanel();
        EXPECT_EQ(link.hostWindow.load(), nullptr) << closedFirst;
        EXPECT_EQ(link.layer.load(), nullptr) << closedFirst;
        // A closed panel's tabs and pages were the inspector's to keep; a shown one took its tabs and
        // its page with the window.
        EXPECT_EQ(fixture.inspector->CountTabs(), closedFirst ? 3 : 0);
        EXPECT_EQ(fixture.inspector->CountPages(), closedFirst ? 3 : 2);
    }
}

TEST(UIInspector, AClickOnATabSwitchesThePageShown) {
    TestWindow window(400, 300);
    Fixture fixture;
    UIInspector* inspector = fixture.inspector;
    OpenInspector(inspector->Link(), window.window, CxPoint(10, 10), 0);
    UIView* panel = inspector->Link().panelView;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ChildAt(panel->CountChildren() - 1), inspector->PageAt(1));
    Select(inspector, 2);
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_EQ(panel->ChildAt(panel->CountChildren() - 1), inspector->PageAt(2));
    EXPECT_EQ(inspector->PageAt(1)->Parent(), nullptr);
    window.window->UnlockViews();
    // The frame the panel had on the properties page is remembered for it.
    EXPECT_GT(inspector->LayerFrame(1).Width(), 0);
    inspector->ClosePanel();
    EXPECT_TRUE(WaitUntil([&] { return window.window->CountLayers() == 0; }));
}

// The tab on show, clicked again, stays lit and drawn lit; so it is after the panel is closed and opened
// again.
TEST(UIInspector, AClickOnTheTabOnShowLeavesItLit) {
    TestWindow window(400, 300);
    Fixture fixture;
    UIInspector* inspector = fixture.inspector;
    OpenInspector(inspector->Link(), window.window, CxPoint(10, 10), 0);
    ASSERT_TRUE(PanelLinkIsShown(inspector->Link()));
    ASSERT_TRUE(window.window->UpdateNow());
    UIControl* actions = inspector->TabAt(2);
    const auto frame = [&] {
        UIViewLock views(window.window);
        return actions->Frame();
    };
    const auto picture = [&] {
        const CxRect tab = frame();
        std::vector<uint32> pixels;
        for (float y = tab.top + 1; y < tab.bottom - 1; ++y)
            for (float x = tab.left + 1; x < tab.right - 1; ++x)
                pixels.push_back(window.native->PresentedPixel(int32(x), int32(y)));
        return pixels;
    };
    const auto click = [&](float dx) {
        const CxRect tab = frame();
        return UIDriver::Click(window.window, CxPoint(tab.left + dx, (tab.top + tab.bottom) / 2)) &&
               UIDriver::WaitIdle(window.window) && window.window->UpdateNow();
    };
    ASSERT_TRUE(click(4));
    ASSERT_EQ(inspector->CurrentPage(), 2);
    EXPECT_EQ(actions->Value(), 1);
    const std::vector<uint32> lit = picture();
    // Apart from the first, so that the two make no double click.
    ASSERT_TRUE(click(frame().Width() - 4));
    EXPECT_EQ(inspector->CurrentPage(), 2);
    EXPECT_EQ(actions->Value(), 1);
    EXPECT_EQ(inspector->TabAt(1)->Value(), 0);
    EXPECT_TRUE(picture() == lit) << "drawn lit";

    inspector->ClosePanel();
    ASSERT_TRUE(WaitUntil([&] { return window.window->CountLayers() == 0; }));
    OpenInspector(inspector->Link(), window.window, CxPoint(10, 10), 0);
    ASSERT_TRUE(PanelLinkIsShown(inspector->Link()));
    EXPECT_EQ(inspector->CurrentPage(), 2);
    EXPECT_EQ(actions->Value(), 1);
    inspector->ClosePanel();
    EXPECT_TRUE(WaitUntil([&] { return window.window->CountLayers() == 0; }));
}

// The inspector's looper switches pages and adds tabs while the window paints the panel, another thread asks
// which page shows and a third looks tabs up under the view lock: every change is made under that lock.
TEST(UIInspector, PagesSwitchAndTabsAreAddedUnderTheViewLockWhileTheWindowPaints) {
    TestWindow window(400, 300);
    Fixture fixture;
    UIInspector* inspector = fixture.inspector;
    OpenInspector(inspector->Link(), window.window, CxPoint(10, 10), 0);
    ASSERT_NE(inspector->Link().panelView, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int32> pagesSeen{0}, tabsSeen{0};
    std::thread pageReader([&] {
        while (!done.load())
            if (inspector->CurrentPage() >= 0)
                pagesSeen.fetch_add(1);
    });
    std::thread tabReader([&] {
        while (!done.load()) {
            UIViewLock lock(window.window);
            if (inspector->FindTabByLabel("Extra 23") < inspector->CountTabs())
                tabsSeen.fetch_add(1);
        }
    });
    constexpr int32 kAdded = 24;
    {
        PaintingThread painting(window.window, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return pagesSeen.load() > 0 && tabsSeen.load() > 0; }));
        for (int32 round = 0; round < 20; ++round)
            Select(inspector, round % 3);
        for (int32 i = 0; i < kAdded; ++i)
            inspector->AddTab(("Extra " + std::to_string(i)).c_str(), 7, Page("extra", 100, 50));
        Select(inspector, 3 + kAdded - 1);
        const int32 pages = pagesSeen.load(), tabs = tabsSeen.load();
        EXPECT_TRUE(WaitUntil([&] { return pagesSeen.load() > pages + 10 && tabsSeen.load() > tabs + 10; }));
    }
    done.store(true);
    pageReader.join();
    tabReader.join();
    EXPECT_EQ(inspector->CurrentPage(), 3 + kAdded - 1);
    EXPECT_EQ(inspector->FindTabByLabel("Extra 23"), 3 + kAdded - 1);
    ASSERT_TRUE(window.window->LockViews());
    UIView* panel = inspector->Link().panelView;
    EXPECT_EQ(panel->ChildAt(panel->CountChildren() - 1), inspector->PageAt(3 + kAdded - 1));
    window.window->UnlockViews();
    inspector->ClosePanel();
    EXPECT_TRUE(WaitUntil([&] { return window.window->CountLayers() == 0; }));
}

// A docked panel switched to a taller page than the window leaves room for moves up, so its controls stay
// within reach.
TEST(UIInspector, ATallerPageMovesTheDockedPanelBackInsideTheWindow) {
    TestWindow window(400, 300);
    Context app{"app"};
    app.SetPreferenceInt("panelinanimation", 0);
    app.SetPreferenceInt("paneloutanimation", 0);
    auto inspector = std::make_unique<UIInspector>(&app, "Tall", 0);
    inspector->AddPropertiesTab(Page("short", 120, 40));
    inspector->AddActionsTab(Page("tall", 120, 220));
    OpenInspector(inspector->Link(), window.window, CxPoint(10, 200), 0);
    ASSERT_TRUE(PanelLinkIsShown(inspector->Link()));
    EXPECT_EQ(PanelLinkBounds(inspector->Link()).top, 200);
    Select(inspector.get(), 1);
    ASSERT_TRUE(WaitUntil([&] {
        const CxRect frame = Placed(window.window, inspector->Link());
        return frame.Height() > 220 && frame.bottom <= 300;
    })) << Placed(window.window, inspector->Link()).top
        << " " << Placed(window.window, inspector->Link()).bottom;
    EXPECT_GE(Placed(window.window, inspector->Link()).top, 0);
    EXPECT_EQ(Placed(window.window, inspector->Link()).left, 10);
    inspector->ClosePanel();
    EXPECT_TRUE(WaitUntil([&] { return window.window->CountLayers() == 0; }));
}

// A page switched to without a slide is laid out once, in the frame it keeps, before the window may paint
// or hit-test it: laid out in the last page's frame until the animation thread's next step resized the
// panel, a taller page's buttons sat higher for a moment while the window already counted as settled, and
// a press aimed there missed.
TEST(UIInspector, APageSwitchedToWithoutASlideIsLaidOutAtOnceWhereItStays) {
    TestWindow window(400, 500);
    Context app{"app"};
    app.SetPreferenceInt("panelinanimation", 0);
    app.SetPreferenceInt("paneloutanimation", 0);
    auto inspector = std::make_unique<UIInspector>(&app, "Switch", 0);
    inspector->AddPropertiesTab(Page("short", 160, 40));
    // Rows that give way to a shorter panel, as the actions' option rows do.
    auto* tall = new UIView(UIView::kKindColumn, "tall", 0, 0);
    std::vector<UIView*> rows;
    for (int32 i = 0; i < 10; ++i) {
        auto* row = new UIView(UIView::kKindNone, "row", 0, 0);
        row->SetSizeLimits(160, 160, 10, 30, 0, 0);
        row->SetFlags(row->Flags() | UIView::kFlagPreferMaximum);
        tall->AddChild(row);
        rows.push_back(row);
    }
    inspector->AddActionsTab(tall);
    UIInspector::PanelLink& link = inspector->Link();
    OpenInspector(link, window.window, CxPoint(10, 10), 0);
    ASSERT_TRUE(PanelLinkIsShown(link));
    // The panel's frame and the rows', as text.
    auto frames = [&] {
        std::string laidOut = Placed(PanelLinkBounds(link));
        for (UIView* row : rows)
            laidOut += " " + Placed(row->Frame());
        return laidOut;
    };
    for (int32 round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Select(inspector.get(), 0);
        // The view lock held from the switch to the look: the window and its animation thread wait.
        ASSERT_TRUE(window.window->LockViews());
        Select(inspector.get(), 1);
        const std::string atOnce = frames();
        const CxRect last = rows.back()->Frame();
        UIView* hit = window.window->ViewAtInLayers(CxPoint(last.left + 4, last.top + 4), false, false,
                                                    nullptr, nullptr);
        float width = 0, height = 0;
        link.panelView->GetPreferredSize(&width, &height);
        const float shown = PanelLinkBounds(link).Height();
        window.window->UnlockViews();
        EXPECT_EQ(hit, rows.back());
        EXPECT_EQ(shown, height);
        ASSERT_TRUE(WaitUntil([&] {
            return !window.window->IsLayerAnimating(link.layer) && !window.window->HasPendingPaint();
        }));
        ASSERT_TRUE(window.window->LockViews());
        EXPECT_EQ(frames(), atOnce);
        window.window->UnlockViews();
    }
    inspector->ClosePanel();
    EXPECT_TRUE(WaitUntil([&] { return window.window->CountLayers() == 0; }));
}

// With inspectors set to open in windows of their own, "Composition" and docked-only inspectors still
// dock over the host; another inspector gets its window.
TEST(UIInspector, CompositionAndDockedOnlyInspectorsDockWhateverTheWindowSetting) {
    TestWindow window(400, 300);
    struct Case {
        const char* name;
        bool dockedOnly;
        bool docked;
    };
    const Case cases[] = {{"Composition", false, true}, {"Sample", true, true}, {"Sample", false, false}};
    for (const Case& c : cases) {
        Fixture fixture(c.name);
        fixture.app.SetPreferenceInt(UIInspector::kSeparateWindowKey, 1);
        fixture.inspector->SetDockedOnly(c.dockedOnly);
        UIInspector::PanelLink& link = fixture.inspector->Link();
        OpenInspector(link, window.window, CxPoint(10, 10), 0);
        EXPECT_TRUE(PanelLinkIsShown(link)) << c.name;
        EXPECT_EQ(link.layer != nullptr, c.docked) << c.name << " docked only " << c.dockedOnly;
        EXPECT_EQ(link.separateWindow != nullptr, !c.docked) << c.name;
        fixture.inspector->ClosePanel();
        EXPECT_TRUE(WaitUntil([&] { return !PanelLinkIsShown(link) && window.window->CountLayers() == 0; }));
    }
}

// An inspector in a window of its own pops up help when the main window's switch is on, from its first
// opening and whenever the switch changes.
TEST(UIInspector, AnInspectorsOwnWindowPopsUpHelpAsTheSwitchSays) {
    TestWindow window(400, 300);
    for (const bool on : {true, false}) {
        Fixture fixture;
        fixture.app.SetPreferenceInt(UIInspector::kSeparateWindowKey, 1);
        UIInspector::SetPopupHelpUnder(&fixture.app, on);
        UIInspector::PanelLink& link = fixture.inspector->Link();
        OpenInspector(link, window.window, CxPoint(10, 10), 0);
        ASSERT_NE(link.separateWindow.load(), nullptr);
        EXPECT_EQ(link.separateWindow.load()->HelpMode(), on ? 2u : 0u);
        UIInspector::SetPopupHelpUnder(&fixture.app, !on);
        EXPECT_EQ(link.separateWindow.load()->HelpMode(), on ? 0u : 2u);
        fixture.inspector->ClosePanel();
        EXPECT_TRUE(WaitUntil([&] { return !PanelLinkIsShown(link); }));
    }
    UIInspector::SetPopupHelpUnder(nullptr, false);
}

TEST(UIInspector, AnimationOverridesReplaceThePreferencesAndZeroMeansNoSlide) {
    struct Case {
        int32 slideIn, slideOut;
        int64 expectedIn, expectedOut;
    };
    for (const Case& c : {Case{-1, -1, 400000, 300000}, Case{0, 0, 0, 0}, Case{5000, -1, 5000, 300000},
                          Case{-7, 0, 400000, 0}}) {
        SCOPED_TRACE(c.slideIn);
        TestWindow window(400, 300);
        Fixture fixture;
        fixture.app.SetPreferenceInt("panelinanimation", 400000);
        fixture.app.SetPreferenceInt("paneloutanimation", 300000);
        UIInspector::SetAnimationOverrides(fixture.inspector, c.slideIn, c.slideOut);
        OpenInspector(fixture.inspector->Link(), window.window, CxPoint(10, 10), 0);
        EXPECT_EQ(fixture.inspector->FadeInTime(), c.expectedIn);
        EXPECT_EQ(fixture.inspector->FadeOutTime(), c.expectedOut);
        // Without a slide the panel is there at full alpha the moment it opens.
        float alpha = -1;
        window.window->GetLayerInfo(fixture.inspector->Link().layer, nullptr, &alpha, nullptr, nullptr);
        EXPECT_EQ(alpha == 1.0f, c.expectedIn == 0);
        fixture.inspector->ClosePanel();
        EXPECT_TRUE(WaitUntil([&] { return window.window->CountLayers() == 0; }));
    }
    UIInspector::SetAnimationOverrides(nullptr, 0, 0);
}

// An action button is a line of the default font high at most, as the labels and fields beside it are,
// and may grow to three times the width asked for.
TEST(UIInspector, AnActionButtonIsAtMostALineOfTheDefaultFontHigh) {
    BuiltinFacesScope faces;
    ASSERT_GT(faces.faces, 0);
    const float lineHeight = CxFontEngine::Instance()->FontHeight(nullptr);
    ASSERT_GT(lineHeight, 0.0f);
    Fixture fixture;
    UIControl* button = fixture.inspector->AddActionButton("Transpose Chords", FourCC("Trns"), 150);
    float minW = 0, maxW = 0, minH = 0, maxH = 0, weight = -1, alignment = -1;
    button->GetSizeLimits(&minW, &maxW, &minH, &maxH, &weight, &alignment);
    EXPECT_EQ(minW, 150.0f);
    EXPECT_EQ(maxW, 450.0f);
    EXPECT_EQ(minH, 10.0f);
    EXPECT_EQ(maxH, lineHeight + 2);
    EXPECT_EQ(weight, 0.0f);
    // Laid out in a page taller than it needs, the button keeps to that height.
    auto* page = new UIView(UIView::kKindColumn, "page", 0, 0);
    page->AddChild(button, -1, 0);
    page->LayoutTo(200, 300);
    EXPECT_LE(button->Bounds().Height(), lineHeight + 2);
    EXPECT_GE(button->Bounds().Height(), 10.0f);
    delete page;
}
