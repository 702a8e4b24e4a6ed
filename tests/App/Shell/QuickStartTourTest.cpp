// The guided tour over a headless window, its time moved by a manual clock and its steps run by Tick:
// the first page comes after three seconds unless the tour was closed, the links each page shows, the
// lines of a page one after another (and none of a page left behind), and a link's click turning the page.
#include "App/Shell/Hosting/QuickStartTour.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UILinkView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int64 kSecond = 1000000;

CxRect SmallCutouts(int32 page) {
    return page == 3 ? CxRect(300, 40, 420, 70) : CxRect(20, 20, 200, 60);
}

struct Tour {
    explicit Tour(std::string website = "", QuickStartTour::CutoutFunction cutout = SmallCutouts)
        : tour(w.window, std::move(cutout), std::move(website), false) {}
    ~Tour() { tour.Close(); }
    // Moves the clock and runs what fell due.
    void Pass(int64 microseconds) {
        clock.Advance(microseconds);
        // The tour waits only a while for the view lock before it skips a step: on a loaded machine the
        // window's painting could take the step from the test, so the test holds the lock for it.
        UIViewLock views(w.window);
        tour.Tick();
    }
    size_t Shown(const std::string& text) {
        const std::vector<std::string> texts = tour.PageTexts();
        return size_t(std::count(texts.begin(), texts.end(), text));
    }

    CxManualClock clock;
    TestWindow w{900, 600};
    QuickStartTour tour;
};

} // namespace

TEST(QuickStartTour, TheFirstPageComesAfterThreeSecondsUnlessTheTourWasClosed) {
    Tour t;
    ASSERT_TRUE(t.tour.Open());
    EXPECT_FALSE(t.tour.Open()) << "opening an open tour does nothing";
    EXPECT_EQ(t.tour.Page(), QuickStartTour::kIntroduction);
    t.Pass(kSecond / 2);
    EXPECT_EQ(t.Shown("Press 'Esc' or the close button to exit..."), 1u);
    t.Pass(kSecond * 24 / 10);
    EXPECT_EQ(t.tour.Page(), QuickStartTour::kIntroduction);
    t.Pass(kSecond / 5);
    EXPECT_EQ(t.tour.Page(), 1);
    EXPECT_EQ(t.Shown("\u25C2 Browsers"), 1u);

    // Closed at 2.9 s: nothing comes later, and it opens again at once.
    t.tour.Close();
    ASSERT_TRUE(t.tour.Open());
    t.Pass(kSecond * 29 / 10);
    t.tour.Close();
    EXPECT_FALSE(t.tour.IsOpen());
    t.Pass(kSecond);
    t.Pass(kSecond * 5);
    EXPECT_EQ(t.tour.Page(), QuickStartTour::kClosed);
    EXPECT_TRUE(t.tour.PageTexts().empty());
}

TEST(QuickStartTour, EachPageShowsTheLinksThatLeadOnAndLinesOneAfterAnother) {
    Tour t;
    ASSERT_TRUE(t.tour.Open());
    for (int32 page = 1; page <= QuickStartTour::kLastPage; ++page) {
        SCOPED_TRACE(page);
        t.tour.ShowPage(page);
        ASSERT_TRUE(t.w.window->LockViews());
        const bool next = t.tour.VisibleLink("nextbutton") != nullptr;
        const bool previous = t.tour.VisibleLink("prevbutton") != nullptr;
        t.w.window->UnlockViews();
        EXPECT_EQ(next, page < QuickStartTour::kLastPage);
        EXPECT_EQ(previous, page > 1);
        EXPECT_EQ(t.tour.Cutout().IsValid(), page < QuickStartTour::kLastPage);
    }
    // No website set: the last page has its heading alone, neither a link nor the line pointing to one.
    EXPECT_EQ(t.tour.PageTexts(), std::vector<std::string>{"You have reached the end of this tutorial."});

    // Page 1: the heading and the description at once, then one browser a half second.
    t.tour.ShowPage(1);
    EXPECT_EQ(t.tour.PageTexts().size(), 2u);
    t.Pass(kSecond / 2);
    EXPECT_EQ(t.Shown("\u2022Phrases"), 1u);
    EXPECT_EQ(t.Shown("\u2022Rhythm Patterns"), 0u);
    t.Pass(kSecond / 2);
    EXPECT_EQ(t.Shown("\u2022Rhythm Patterns"), 1u);
    // Another page: the lines of page 1 still to come never appear.
    t.tour.ShowPage(3);
    t.Pass(kSecond * 10);
    EXPECT_EQ(t.Shown("\u2022Scales"), 0u);
    EXPECT_EQ(t.Shown("Click: enter position\nRight click: select format"), 1u);

    // A line with a second part puts it below the first, both fading in to full opacity.
    t.tour.ShowPage(2);
    t.Pass(kSecond / 100);
    EXPECT_EQ(t.Shown("\u25B4Stop"), 1u);
    EXPECT_EQ(t.Shown("Right click: Panic! (Esc key also mutes hanging notes)"), 1u);
    t.Pass(kSecond * 2);
    ASSERT_TRUE(t.w.window->LockViews());
    const UIView* overlay = t.tour.Overlay();
    uint32 alpha = 0;
    for (int32 i = 0; overlay != nullptr && i < overlay->CountChildren(); ++i)
        if (auto* text = dynamic_cast<const UITextView*>(overlay->ChildAt(i));
            text != nullptr && std::string(text->Text()) == "\u25B4Stop")
            alpha = text->TextColor() >> 24;
    t.w.window->UnlockViews();
    EXPECT_EQ(alpha, 0xFFu);
}

// With a website set the last page points to it and offers it as a link, centred below the heading.
TEST(QuickStartTour, TheLastPageLinksTheWebsiteWhenOneIsSet) {
    Tour t("https://example.org/help");
    ASSERT_TRUE(t.tour.Open());
    t.tour.ShowPage(QuickStartTour::kLastPage);
    EXPECT_EQ(t.Shown("You will find more resources on our website:"), 1u);
    ASSERT_TRUE(t.w.window->LockViews());
    const UIView* overlay = t.tour.Overlay();
    const UILinkView* site = nullptr;
    for (int32 i = 0; overlay != nullptr && i < overlay->CountChildren(); ++i)
        if (auto* link = dynamic_cast<const UILinkView*>(overlay->ChildAt(i)))
            if (link->Address() == "https://example.org/help")
                site = link;
    const CxRect frame = site != nullptr ? site->Frame() : CxRect();
    t.w.window->UnlockViews();
    ASSERT_NE(site, nullptr);
    EXPECT_NEAR((frame.left + frame.right) / 2, 450, 1.5);
    EXPECT_GT(frame.top, 300);
}

TEST(QuickStartTour, AClickOnNextTurnsThePage) {
    Tour t;
    ASSERT_TRUE(t.tour.Open());
    t.tour.ShowPage(1);
    ASSERT_TRUE(t.w.window->LockViews());
    UILinkView* next = t.tour.VisibleLink("nextbutton");
    const CxRect frame = next != nullptr ? next->Frame() : CxRect();
    t.w.window->UnlockViews();
    ASSERT_NE(next, nullptr);
    // The layer takes the pointer once it has faded in.
    t.clock.Advance(kSecond / 2);
    ASSERT_TRUE(WaitUntil([&] {
        if (!t.w.window->LockViews())
            return false;
        float alpha = 0;
        CxPoint position;
        CxBufferWindow* image = nullptr;
        bool modal = false;
        UILayer* layer = t.w.window->FindLayer(t.tour.Overlay());
        if (layer != nullptr)
            t.w.window->GetLayerInfo(layer, &position, &alpha, &image, &modal);
        t.w.window->UnlockViews();
        return alpha >= 1.0f;
    }));
    // The overlay's layer sits at the window's origin, so its views' frames are window coordinates.
    const int32 x = int32(frame.left + frame.Width() / 2), y = int32(frame.top + frame.Height() / 2);
    t.w.native->InjectMotion(x, y, 0);
    ASSERT_TRUE(t.w.Settle());
    ASSERT_TRUE(WaitUntil([&] { return next->IsHovered(); }));
    t.w.native->InjectClicks(x, y, 1, 1, 0);
    ASSERT_TRUE(t.w.Settle());
    EXPECT_EQ(t.tour.Page(), 1) << "the page is built by the next step, not inside the click";
    t.Pass(kSecond / 25);
    EXPECT_EQ(t.tour.Page(), 2);
    EXPECT_EQ(t.Shown("\u25B4Stop"), 1u);
}

// The workspace pages' lines read over the workspace: on a dark one they fade in to white without an
// outline colour, on a light one to black outlined in white.
TEST(QuickStartTour, TheWorkspacePagesLinesFollowTheWorkspacesColour) {
    ColorManager manager;
    manager.BuildScheme();
    ColorManager::Install(&manager);
    struct Case {
        uint32 workspace;
        uint32 text;
        uint32 outline;
    };
    for (const Case& c : {Case{0xFF202020, 0xFFFFFFFF, 0}, Case{0xFFF0F0E0, 0xFF000000, 0xFFFFFF}}) {
        SCOPED_TRACE(c.workspace);
        manager.SetRole(0x200000, c.workspace, "Workspace");
        manager.SetRoleValue(0x200000, c.workspace);
        Tour t;
        ASSERT_TRUE(t.tour.Open());
        t.tour.ShowPage(11);
        t.Pass(kSecond / 100);
        t.Pass(kSecond * 2);
        {
            // Held by scope: a failed assertion must not leave the window's thread waiting for it.
            UIViewLock views(t.w.window);
            ASSERT_TRUE(views.Held());
            const UIView* overlay = t.tour.Overlay();
            const UITextView* first = nullptr;
            const UITextView* second = nullptr;
            for (int32 i = 0; overlay != nullptr && i < overlay->CountChildren(); ++i)
                if (auto* text = dynamic_cast<const UITextView*>(overlay->ChildAt(i))) {
                    if (std::string(text->Text()) == "Editing is phrase based")
                        first = text;
                    else if (std::string(text->Text()) == "Single notes are edited in Note Editing mode")
                        second = text;
                }
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(first->TextColor(), c.text);
            EXPECT_EQ(second->TextColor(), c.text) << "both parts end in one colour";
            // The outline's opacity follows the text's; its colour is the workspace's contrast.
            EXPECT_EQ(first->EffectColor() & 0xFFFFFF, c.outline);
        }
        // Other pages keep their own colours.
        t.tour.ShowPage(2);
        t.Pass(kSecond / 100);
        t.Pass(kSecond * 2);
        ASSERT_TRUE(t.w.window->LockViews());
        const UIView* overlay = t.tour.Overlay();
        uint32 secondColor = 0;
        for (int32 i = 0; overlay != nullptr && i < overlay->CountChildren(); ++i) {
            auto* text = dynamic_cast<const UITextView*>(overlay->ChildAt(i));
            if (text != nullptr &&
                std::string(text->Text()) == "Right click: Panic! (Esc key also mutes hanging notes)")
                secondColor = text->TextColor();
        }
        t.w.window->UnlockViews();
        EXPECT_EQ(secondColor, 0xFFD0D0D0u);
    }
    ColorManager::Install(nullptr);
}

// The main window's parts as a 900 x 600 window lays them out: the browsers' menu button and the
// transport at the left edge, the editing options running to the right edge. No heading lies over the
// part it explains, no text runs past the window's right edge, and the close button leaves the title
// whole.
TEST(QuickStartTour, HeadingsLeaveTheirPartInViewAndEveryTextStaysInTheWindow) {
    const auto cutouts = [](int32 page) {
        switch (page) {
        case 1:
            return CxRect(5, 101, 20, 129);
        case 2:
            return CxRect(36, 25, 380, 58);
        case 4:
            return CxRect(27, 101, 173, 127);
        case 5:
            return CxRect(173, 92, 900, 150);
        case 6:
            return CxRect(0, 150, 900, 190);
        case 7:
        case 8:
            return CxRect(0, 190, 900, 240);
        case 9:
        case 10:
            return CxRect(0, 240, 160, 560);
        default:
            return CxRect(160, 240, 900, 560);
        }
    };
    Tour t("", cutouts);
    ASSERT_TRUE(t.tour.Open());
    const auto overlaps = [](const CxRect& a, const CxRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    {
        UIViewLock views(t.w.window);
        ASSERT_TRUE(views.Held());
        const UIView* title = nullptr;
        const UIView* close = nullptr;
        for (int32 i = 0; t.tour.Overlay() != nullptr && i < t.tour.Overlay()->CountChildren(); ++i) {
            const UIView* child = t.tour.Overlay()->ChildAt(i);
            if (std::string(child->Name()) == "title")
                title = child;
            else if (std::string(child->Name()) == "closetour")
                close = child;
        }
        ASSERT_NE(title, nullptr);
        ASSERT_NE(close, nullptr);
        EXPECT_FALSE(overlaps(title->Frame(), close->Frame()))
            << title->Frame().right << " > " << close->Frame().left;
    }
    for (int32 page = 1; page < QuickStartTour::kLastPage; ++page) {
        SCOPED_TRACE(page);
        t.tour.ShowPage(page);
        t.Pass(kSecond * 10);
        UIViewLock views(t.w.window);
        ASSERT_TRUE(views.Held());
        UIView* overlay = t.tour.Overlay();
        ASSERT_NE(overlay, nullptr);
        bool first = true;
        for (int32 i = 0; i < overlay->CountChildren(); ++i) {
            auto* text = dynamic_cast<UITextView*>(overlay->ChildAt(i));
            if (text == nullptr || std::string(text->Name()) != "info")
                continue;
            text->UpdatePreferredSize();
            const CxRect frame = text->Frame();
            EXPECT_LE(frame.left + text->preferredWidth, 900) << text->Text();
            // The page's first text is its heading.
            if (first) {
                EXPECT_FALSE(
                    overlaps(CxRect(frame.left, frame.top, frame.left + text->preferredWidth, frame.bottom),
                             t.tour.Cutout()))
                    << text->Text();
            }
            first = false;
        }
    }
    // Page 1's browsers stand one under another, as their menu lists them.
    t.tour.ShowPage(1);
    t.Pass(kSecond * 10);
    UIViewLock views(t.w.window);
    ASSERT_TRUE(views.Held());
    std::vector<float> lefts;
    const UIView* overlay = t.tour.Overlay();
    for (int32 i = 0; overlay != nullptr && i < overlay->CountChildren(); ++i)
        if (auto* text = dynamic_cast<const UITextView*>(overlay->ChildAt(i));
            text != nullptr && std::string(text->Text()).rfind("\u2022", 0) == 0)
            lefts.push_back(text->Frame().left);
    ASSERT_EQ(lefts.size(), 8u);
    EXPECT_EQ(std::count(lefts.begin(), lefts.end(), lefts.front()), 8);
}
