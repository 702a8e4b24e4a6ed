#include "Duolith/Widgets/UIFlowView.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

UIView* Item(float width, float height = 20) {
    auto* view =
        new UIView(CxRect(0, 0, width, height), "item", UIView::kFlagKeepFrameSize, 1, 6000, 1, 6000, 0, 0);
    return view;
}

TEST(UIFlowView, RowsBreakWhenTheNextChildWouldCrossTheRightEdge) {
    struct Case {
        float width;
        std::vector<CxPoint> places;
        float height;
    };
    // Three 90-pixel children 20 apart: 90 + 20 + 90 = 200 still fits, 199 does not.
    const Case cases[] = {
        {200, {{0, 0}, {110, 0}, {0, 40}}, 60},
        {199, {{0, 0}, {0, 40}, {0, 80}}, 100},
    };
    for (const Case& c : cases) {
        UIFlowView flow(c.width, 0);
        flow.SetSpacing(20);
        flow.AddChildren(Item(90), Item(90), Item(90));
        flow.LayoutTo(c.width, 500);
        for (size_t i = 0; i < c.places.size(); ++i) {
            EXPECT_FLOAT_EQ(c.places[i].x, flow.ChildAt(int32(i))->Frame().left) << c.width << " " << i;
            EXPECT_FLOAT_EQ(c.places[i].y, flow.ChildAt(int32(i))->Frame().top) << c.width << " " << i;
        }
        EXPECT_FLOAT_EQ(c.height, flow.Frame().Height()) << c.width;
        EXPECT_FLOAT_EQ(c.height, flow.minHeight);
    }
}

TEST(UIFlowView, ANarrowerParentMakesTheLayoutComputeTheHeightAgain) {
    UIView column(UIView::kKindColumn, "column", 0, 0);
    auto* flow = new UIFlowView(800, 0);
    flow->SetSpacing(20);
    flow->AddChildren(Item(90), Item(90), Item(90));
    column.AddChild(flow);
    column.LayoutTo(800, 500);
    EXPECT_FLOAT_EQ(20, flow->Frame().Height());
    // At 150 the rows no longer fit the height they were given, so the pass computes the sizes again.
    column.LayoutTo(150, 500);
    EXPECT_FLOAT_EQ(100, flow->Frame().Height());
    EXPECT_FLOAT_EQ(80, flow->ChildAt(2)->Frame().top);
}

TEST(UIFlowView, PairsNeverSplitAndHiddenChildrenTakeNoRoom) {
    UIFlowView flow(250, UIFlowView::kPairs);
    flow.SetSpacing(10);
    flow.AddChildren(Item(50), Item(90), Item(50), Item(90), Item(40));
    flow.LayoutTo(250, 500);
    // The second label would fit beside the first control, but not with its own control.
    EXPECT_FLOAT_EQ(30, flow.ChildAt(2)->Frame().top);
    EXPECT_FLOAT_EQ(30, flow.ChildAt(3)->Frame().top);
    EXPECT_FLOAT_EQ(60, flow.ChildAt(3)->Frame().left);
    // The odd last child is placed alone after them.
    EXPECT_FLOAT_EQ(30, flow.ChildAt(4)->Frame().top);
    EXPECT_FLOAT_EQ(160, flow.ChildAt(4)->Frame().left);

    UIFlowView plain(200, 0);
    plain.SetSpacing(20);
    plain.AddChildren(Item(90), Item(90), Item(90));
    plain.ChildAt(1)->SetFlags(plain.ChildAt(1)->Flags() | UIView::kFlagHiddenTakesNoRoom);
    plain.ChildAt(1)->Hide();
    plain.LayoutTo(200, 500);
    EXPECT_FLOAT_EQ(0, plain.ChildAt(2)->Frame().top);
    EXPECT_FLOAT_EQ(110, plain.ChildAt(2)->Frame().left);
    EXPECT_FLOAT_EQ(20, plain.Frame().Height());
    // Hidden without the flag, a child keeps its room.
    UIFlowView keeps(200, 0);
    keeps.SetSpacing(20);
    keeps.AddChildren(Item(90), Item(90), Item(90));
    keeps.ChildAt(1)->Hide();
    keeps.LayoutTo(200, 500);
    EXPECT_FLOAT_EQ(40, keeps.ChildAt(2)->Frame().top);
}

} // namespace
