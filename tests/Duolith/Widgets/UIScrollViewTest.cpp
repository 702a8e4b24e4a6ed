#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Views/UIFrameView.h"
#include "Duolith/Widgets/UIScrollBar.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

void ExpectRect(const CxRect& expected, const CxRect& actual, const char* what) {
    EXPECT_FLOAT_EQ(expected.left, actual.left) << what;
    EXPECT_FLOAT_EQ(expected.top, actual.top) << what;
    EXPECT_FLOAT_EQ(expected.right, actual.right) << what;
    EXPECT_FLOAT_EQ(expected.bottom, actual.bottom) << what;
}

UIView* NewTarget() {
    return new UIView(CxRect(0, 0, 1, 1), "target", 0, 1, 6000, 1, 6000, 0, 0);
}

// A 200 x 100 scroll view at (10, 20): L 10, T 20, R 210, B 120; bars 16 thick.
TEST(UIScrollView, TheBarModesGiveNineArrangements) {
    const CxRect none(0, 0, -1, -1);
    struct Case {
        uint32 horizontal, vertical;
        CxRect target, hbar, vbar;
    };
    const Case cases[] = {
        {0, 0, {10, 20, 210, 120}, none, none},
        {2, 0, {10, 20, 210, 104}, {10, 104, 210, 120}, none},
        {1, 0, {10, 36, 210, 120}, {10, 20, 210, 36}, none},
        {0, 2, {10, 20, 194, 120}, none, {194, 20, 210, 120}},
        {0, 1, {26, 20, 210, 120}, none, {10, 20, 26, 120}},
        {2, 2, {10, 20, 194, 104}, {10, 104, 194, 120}, {194, 20, 210, 104}},
        {1, 2, {10, 36, 194, 120}, {10, 20, 194, 36}, {194, 36, 210, 120}},
        {1, 1, {26, 36, 210, 120}, {26, 20, 210, 36}, {10, 36, 26, 120}},
        {2, 1, {26, 20, 210, 104}, {26, 104, 210, 120}, {10, 20, 26, 104}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.horizontal << ", " << c.vertical);
        UIView* target = NewTarget();
        UIScrollView view(0, "scroller", c.horizontal, c.vertical, target, nullptr);
        view.MoveTo(CxPoint(10, 20), false);
        view.ResizeTo(200, 100, false);
        EXPECT_FALSE(view.Layout(200, 100));
        ExpectRect(c.target, target->Frame(), "target");
        EXPECT_EQ(c.horizontal == 0, view.ScrollBar(0)->IsHidden());
        EXPECT_EQ(c.vertical == 0, view.ScrollBar(1)->IsHidden());
        if (c.horizontal != 0)
            ExpectRect(c.hbar, view.ScrollBar(0)->Frame(), "horizontal bar");
        if (c.vertical != 0)
            ExpectRect(c.vbar, view.ScrollBar(1)->Frame(), "vertical bar");
        // Only the shown bars are linked to the target.
        EXPECT_EQ(c.horizontal != 0 ? view.ScrollBar(0) : nullptr, target->ScrollBar(false));
        EXPECT_EQ(c.vertical != 0 ? view.ScrollBar(1) : nullptr, target->ScrollBar(true));
        ExpectRect(c.target, view.ContentRect(), "content");
    }
}

TEST(UIScrollView, AFrameInsetsEverythingAndTheBarInsetHoldsTheCornerViews) {
    UIView* target = NewTarget();
    UIScrollView view(0x08, "scroller", 2, 2, target, nullptr);
    ASSERT_NE(nullptr, view.FrameView());
    // Style 0x08 draws only the left and top edges.
    EXPECT_EQ(UIScrollView::kFrameEdgeColor, view.FrameView()->EdgeColor(0));
    EXPECT_EQ(UIScrollView::kFrameEdgeColor, view.FrameView()->EdgeColor(1));
    EXPECT_EQ(UIFrameView::kTransparentEdge, view.FrameView()->EdgeColor(2));
    EXPECT_EQ(UIFrameView::kTransparentEdge, view.FrameView()->EdgeColor(3));
    auto* first = new UIView(CxRect(0, 0, 15, 16), "first", 0, 1, 6000, 1, 6000, 0, 0);
    auto* second = new UIView(CxRect(0, 0, 20, 16), "second", 0, 1, 6000, 1, 6000, 0, 0);
    view.SetBarInset(40);
    view.SetCornerViews(first, second, nullptr);
    view.ResizeTo(200, 100, false);
    view.Layout(200, 100);
    ExpectRect(CxRect(0, 0, 200, 100), view.FrameView()->Frame(), "frame");
    ExpectRect(CxRect(1, 1, 183, 83), target->Frame(), "target");
    ExpectRect(CxRect(41, 83, 183, 99), view.ScrollBar(0)->Frame(), "horizontal bar");
    EXPECT_FLOAT_EQ(1, first->Frame().left);
    EXPECT_FLOAT_EQ(18, second->Frame().left);
    EXPECT_FLOAT_EQ(83, second->Frame().top);
}

TEST(UIScrollView, SizesFollowTheTargetPlusTheBarsOrInMovedModeTheTargetAlone) {
    UIView* target = NewTarget();
    target->SetSizeLimits(50, 400, 30, 300, 0, 0);
    UIScrollView view(0x10, "scroller", 2, 2, target, nullptr);
    view.CalcSizes();
    EXPECT_FLOAT_EQ(50 + 16 + 2, view.minWidth);
    EXPECT_FLOAT_EQ(300 + 16 + 2, view.maxHeight);

    UIView* moved = NewTarget();
    moved->SetPreferredSize(500, 700);
    moved->SetFlags(UIView::kFlagKeepFrameSize);
    moved->ResizeTo(500, 700, false);
    UIScrollView scroller(UIScrollView::kMovedTarget, "scroller", 2, 2, moved, nullptr);
    EXPECT_TRUE(scroller.ScrollBar(0)->frameMode);
    scroller.CalcSizes();
    EXPECT_FLOAT_EQ(500, scroller.preferredWidth);
    EXPECT_FLOAT_EQ(700, scroller.preferredHeight);
    // The target keeps its size and the viewport is its data rectangle.
    scroller.ResizeTo(200, 100, false);
    scroller.Layout(200, 100);
    EXPECT_FLOAT_EQ(500, moved->Frame().Width());
    ExpectRect(CxRect(0, 0, 184, 84), moved->DataRect(), "viewport");
}

} // namespace

#include "support/TestWindow.h"

namespace {

TEST(UIScrollView, TheSizeGripResizesTheWindowWithinItsLimits) {
    TestWindow w(200, 150);
    auto* view = new UIScrollView(0, "scroller", 2, 2, NewTarget(), nullptr);
    view->SetGrip(true);
    view->cornerColor = 0xFF808080;
    w.Add(view);
    view->ResizeTo(200, 150, false);
    view->Layout(200, 150);
    w.window->SetSizeLimits(150, 230, 100, 400);
    // The corner is (182, 132)-(200, 150); a press outside it does nothing.
    const CxRect corner = view->CornerRect();
    EXPECT_FLOAT_EQ(182, corner.left);
    SteppedSnooze snooze([&](int32 count, int64) {
        if (count == 1)
            w.native->InjectMotion(195 + 60, 145 + 40, 0);
        if (count == 2)
            w.native->InjectButton(195 + 60, 145 + 40, 1, false, 0);
    });
    w.native->InjectButton(195, 145, 1, true, 0);
    ASSERT_TRUE(WaitUntil([] { return SteppedSnooze::Sleeps() >= 2; }));
    ASSERT_TRUE(w.Settle());
    EXPECT_TRUE(WaitUntil([&] { return w.window->Frame().Height() == 190; }));
    EXPECT_FLOAT_EQ(230, w.window->Frame().Width()) << "held at the maximum width";
    EXPECT_EQ(0, w.window->TrackingCount());
}

} // namespace

// A page of minimum 300 x 200 in a fitted scroll view: it fills a larger area; in an area shorter than
// its minimum it keeps the width it gets, takes its minimum height and scrolls down only; narrower as
// well, it scrolls both ways. The scroll view itself shrinks to nothing.
TEST(UIScrollView, AFittedTargetFillsTheAreaAndScrollsOnlyWhereItCannotShrink) {
    struct Case {
        float width, height;
        bool across, down;
        CxRect target;
    };
    const Case cases[] = {
        {500, 400, false, false, {0, 0, 500, 400}},
        {500, 150, false, true, {0, 0, 484, 200}},
        {250, 400, true, false, {0, 0, 300, 384}},
        {250, 150, true, true, {0, 0, 300, 200}},
        // Only the vertical bar's strip makes the width too small.
        {310, 150, true, true, {0, 0, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        auto* page = new UIView(CxRect(0, 0, 1, 1), "page", 0, 300, 6000, 200, 6000, 1.0f, 0);
        std::unique_ptr<UIScrollView> view(UIScrollView::Fitted("fitted", page));
        view->CalcSizes();
        float minW = 0, minH = 0, weight = 0;
        view->GetSizeLimits(&minW, nullptr, &minH, nullptr, &weight, nullptr);
        EXPECT_FLOAT_EQ(1, minW);
        EXPECT_FLOAT_EQ(1, minH);
        EXPECT_FLOAT_EQ(1.0f, weight);
        view->ResizeTo(c.width, c.height, false);
        view->Layout(c.width, c.height);
        ExpectRect(c.target, page->Frame(), "page");
        EXPECT_EQ(!c.across, view->ScrollBar(0)->IsHidden());
        EXPECT_EQ(!c.down, view->ScrollBar(1)->IsHidden());
        const CxRect content = view->ContentRect();
        EXPECT_FLOAT_EQ(c.width - (c.down ? 16 : 0), content.Width());
        EXPECT_FLOAT_EQ(c.height - (c.across ? 16 : 0), content.Height());
        if (c.down) {
            // Scrolled to its end, the page's bottom meets the content's.
            page->SetScrollOffset(CxPoint(0, 1000));
            view->Layout(c.width, c.height);
            EXPECT_FLOAT_EQ(content.bottom, page->Frame().bottom);
            EXPECT_FLOAT_EQ(0, page->Frame().left);
        }
    }
}

// A fitted scroll view lying below a window's top, laid out again after its page grew taller than it: the
// page stays scrolled to its top, its first rows in view. Clamped as a range of data, the offset took the
// viewport's top and the page's first rows went under what lies above the scroll view.
TEST(UIScrollView, AFittedPageThatGrowsKeepsItsOffsetWhereverTheViewLies) {
    auto* page = new UIView(CxRect(0, 0, 1, 1), "page", 0, 100, 6000, 100, 6000, 1.0f, 0);
    std::unique_ptr<UIScrollView> view(UIScrollView::Fitted("fitted", page));
    view->MoveTo(CxPoint(10, 42), false);
    view->ResizeTo(200, 150, false);
    for (const float height : {120.0f, 300.0f, 400.0f}) {
        SCOPED_TRACE(height);
        page->SetSizeLimits(-1, -1, height, -1, -3.5f, 0);
        view->Layout(200, 150);
        EXPECT_FLOAT_EQ(0, page->ScrollOffset().y);
        EXPECT_FLOAT_EQ(42, page->Frame().top);
        EXPECT_FLOAT_EQ(10, page->Frame().left);
    }
    // Scrolled part-way, a taller page keeps the offset.
    page->SetScrollOffset(CxPoint(0, 30));
    page->SetSizeLimits(-1, -1, 500, -1, -3.5f, 0);
    view->Layout(200, 150);
    EXPECT_FLOAT_EQ(30, page->ScrollOffset().y);
    EXPECT_FLOAT_EQ(12, page->Frame().top);
}
