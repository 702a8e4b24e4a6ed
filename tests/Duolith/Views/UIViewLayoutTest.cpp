#include "Duolith/Views/UIView.h"

#include "Duolith/Views/ViewConstruct.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

UIView* Leaf(float minW, float maxW, float minH, float maxH, float weight) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, minW, maxW, minH, maxH, weight, 0);
}

} // namespace

// A list of weight 1 above a button row that shares by its preferred height: the list gets what the row
// leaves, and the row ends at the column's bottom instead of below it.
TEST(UIViewLayout, AColumnsWeightedChildTakesOnlyWhatItsOtherChildrenLeave) {
    std::unique_ptr<UIView> column(ViewConstruct(UIView::kKindColumn, "column", 0, 0));
    column->SetSpacing(10);
    UIView* list = Leaf(1, 6000, 100, 6000, 1.0f);
    UIView* buttons = Leaf(1, 6000, 30, 6000, 0.0f);
    column->AddChildren(list, buttons);
    column->CalcSizes();
    column->ResizeTo(300, 410, false);
    column->Layout(300, 410);
    // free 400; the row's share floor(400 * 30 / 130) = 92, the list the 308 left.
    EXPECT_FLOAT_EQ(92, buttons->Frame().Height());
    EXPECT_FLOAT_EQ(308, list->Frame().Height());
    EXPECT_FLOAT_EQ(410, buttons->Frame().bottom);
}
