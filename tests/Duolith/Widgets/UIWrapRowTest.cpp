#include "Duolith/Widgets/UIWrapRow.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

UIView* Box(float width, float height, float weight = UIView::kWeightFixed) {
    auto* view = new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, weight > 0 ? 6000 : width, height, height,
                            weight, 0.5f);
    view->SetPreferredSize(width, height);
    return view;
}

// Three fixed boxes 100, 60 and 80 wide (30, 20 and 30 high) and a filler of weight 1, spacing 10, line
// gap 2, insets 5.
struct Bar {
    std::unique_ptr<UIWrapRow> row{new UIWrapRow("bar")};
    UIView* a = Box(100, 30);
    UIView* b = Box(60, 20);
    UIView* c = Box(80, 30);
    UIView* fill = Box(1, 1, 1.0f);
    Bar() {
        row->SetSpacing(10);
        row->SetInsets(5, 5, 5, 5);
        row->AddChildren(a, b, c, fill);
    }
    // Laid out as a parent's layout pass does: measured, laid out, measured again while it says so.
    void LayOut(float width) {
        row->CalcSizes();
        row->ResizeTo(width, row->preferredHeight, false);
        for (int32 round = 0; row->Layout(width, row->preferredHeight) && round < 5; ++round) {
            row->CalcSizes();
            row->ResizeTo(width, row->preferredHeight, false);
        }
    }
};

} // namespace

TEST(UIWrapRow, AWideRowIsOneLineWhoseFillerTakesTheRest) {
    Bar bar;
    bar.LayOut(400);
    EXPECT_EQ(1, bar.row->CountLines());
    EXPECT_FLOAT_EQ(40, bar.row->preferredHeight);
    EXPECT_FLOAT_EQ(5, bar.a->Frame().left);
    EXPECT_FLOAT_EQ(115, bar.b->Frame().left);
    // Centred in the 30-pixel line.
    EXPECT_FLOAT_EQ(10, bar.b->Frame().top);
    EXPECT_FLOAT_EQ(185, bar.c->Frame().left);
    EXPECT_FLOAT_EQ(275, bar.fill->Frame().left);
    EXPECT_FLOAT_EQ(395, bar.fill->Frame().right);
    // The one-line width is its preferred width; its narrowest is the widest child.
    EXPECT_FLOAT_EQ(5 + 100 + 10 + 60 + 10 + 80 + 10 + 1 + 5, bar.row->preferredWidth);
    EXPECT_FLOAT_EQ(110, bar.row->minWidth);
}

TEST(UIWrapRow, ANarrowRowContinuesOnFurtherLinesAndGrowsByThem) {
    struct Case {
        float width;
        int32 lines;
        float height;
        CxPoint c;
    };
    const Case cases[] = {
        // a and b fit 180 (5 + 100 + 10 + 60 = 175); c and the filler go below.
        {180, 2, 5 + 30 + 2 + 30 + 5, {5, 37}},
        // a, then b, then c with the filler: b is 20 high, so its line is.
        {110, 3, 5 + 30 + 2 + 20 + 2 + 30 + 5, {5, 59}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.width);
        Bar bar;
        bar.LayOut(400);
        bar.LayOut(each.width);
        EXPECT_EQ(each.lines, bar.row->CountLines());
        EXPECT_FLOAT_EQ(each.height, bar.row->preferredHeight);
        EXPECT_FLOAT_EQ(each.c.x, bar.c->Frame().left);
        EXPECT_FLOAT_EQ(each.c.y, bar.c->Frame().top);
        EXPECT_LE(bar.c->Frame().right, each.width);
        // Wide again, one line again.
        bar.LayOut(400);
        EXPECT_EQ(1, bar.row->CountLines());
        EXPECT_FLOAT_EQ(40, bar.row->preferredHeight);
    }
}

// A layout at a width that needs another number of lines says so, so that the parent measures again.
TEST(UIWrapRow, ALayoutThatChangesTheLinesReportsAChange) {
    Bar bar;
    bar.LayOut(400);
    EXPECT_FALSE(bar.row->Layout(400, 40));
    EXPECT_TRUE(bar.row->Layout(180, 40));
    bar.row->CalcSizes();
    EXPECT_FALSE(bar.row->Layout(180, bar.row->preferredHeight));
}
