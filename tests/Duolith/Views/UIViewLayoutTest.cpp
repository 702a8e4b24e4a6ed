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

// A column with a top inset: its last row ends at the content's bottom, so it is laid out at its whole
// height and its centred control lies inside it, not above its top.
TEST(UIViewLayout, AColumnsLastRowBelowATopInsetIsLaidOutAtItsWholeHeight) {
    std::unique_ptr<UIView> column(ViewConstruct(UIView::kKindColumn, "column", 0, 0));
    column->SetInsets(10, 14, 10, 10);
    column->SetSpacing(8);
    UIView* first = Leaf(1, 6000, 24, 24, 0.0f);
    UIView* row = ViewConstruct(UIView::kKindRow, "row", 0, 0);
    UIView* control = Leaf(60, 60, 23, 23, 0.0f);
    control->SetSizeLimits(-1, -1, -1, -1, 0.0f, 0.5f);
    row->AddChild(control);
    column->AddChildren(first, row);
    column->MoveTo(CxPoint(100, 200), false);
    column->LayoutTo(300, 14 + 24 + 8 + 23 + 10);
    const CxRect shown = row->Frame();
    EXPECT_FLOAT_EQ(200 + 14 + 24 + 8, shown.top);
    EXPECT_FLOAT_EQ(23, shown.Height());
    EXPECT_FLOAT_EQ(shown.top, control->Frame().top);
    EXPECT_FLOAT_EQ(shown.bottom, control->Frame().bottom);
}

// A row's child hidden so that it takes no room leaves no gap: the next child moves to its place.
TEST(UIViewLayout, ARowClosesUpOverAChildHiddenToTakeNoRoom) {
    std::unique_ptr<UIView> row(ViewConstruct(UIView::kKindRow, "row", 0, 0));
    row->SetSpacing(10);
    UIView* first = Leaf(40, 40, 20, 20, 0.0f);
    UIView* hidden = Leaf(50, 50, 20, 20, 0.0f);
    UIView* last = Leaf(60, 60, 20, 20, 0.0f);
    hidden->SetFlags(hidden->Flags() | UIView::kFlagHiddenTakesNoRoom);
    row->AddChildren(first, hidden, last);
    row->LayoutTo(400, 20);
    const float hiddenLeft = hidden->Frame().left;
    EXPECT_FLOAT_EQ(50, hiddenLeft);
    hidden->Hide();
    row->LayoutTo(400, 20);
    EXPECT_FLOAT_EQ(hiddenLeft, last->Frame().left);
}

// A leaf of a negative weight other than the fixed and the reaching ones is not sized by its parent: it
// keeps the length it has along the parent's axis, the one its owner built it with before any layout
// and the one the last layout gave it after. A container of such a weight still shares.
TEST(UIViewLayout, ALeafOfAnotherNegativeWeightKeepsItsLengthWhereAContainerShares) {
    for (const int32 kind : {UIView::kKindRow, UIView::kKindColumn}) {
        SCOPED_TRACE(kind == UIView::kKindRow ? "row" : "column");
        const bool row = kind == UIView::kKindRow;
        const auto along = [row](const UIView* v) { return row ? v->Frame().Width() : v->Frame().Height(); };
        std::unique_ptr<UIView> parent(ViewConstruct(kind, "parent", 0, 0));
        parent->SetSpacing(10);
        UIView* before = Leaf(1, 6000, 1, 6000, 0.0f);
        // Built 280 by 12, as a divider bar is.
        UIView* kept =
            new UIView(CxRect(0, 0, row ? 12 : 280, row ? 280 : 12), nullptr, 0, 1, 6000, 1, 6000, -1.0f, 0);
        UIView* after = Leaf(1, 6000, 1, 6000, 0.0f);
        parent->AddChildren(before, kept, after);
        before->SetPreferredSize(50, 50);
        kept->SetPreferredSize(100, 100);
        after->SetPreferredSize(50, 50);
        parent->ResizeTo(420, 420, false);
        parent->Layout(420, 420);
        EXPECT_FLOAT_EQ(12, along(kept));
        EXPECT_FLOAT_EQ((row ? before->Frame().right : before->Frame().bottom) + 10,
                        row ? kept->Frame().left : kept->Frame().top);

        // Sized by a share first, then given the weight: the next layout, at another size, keeps it.
        kept->SetSizeLimits(-1, -1, -1, -1, 0.0f, 0);
        parent->Layout(420, 420);
        const float shared = along(kept);
        EXPECT_FLOAT_EQ(200, shared);
        kept->SetSizeLimits(-1, -1, -1, -1, -1.0f, 0);
        parent->ResizeTo(300, 300, false);
        parent->Layout(300, 300);
        EXPECT_FLOAT_EQ(shared, along(kept));

        // A container of that weight is shared by its preferred length.
        UIView* container = ViewConstruct(row ? UIView::kKindColumn : UIView::kKindRow, "container", 0, 0);
        container->SetSizeLimits(1, 6000, 1, 6000, -1.0f, 0);
        parent->DeleteChild(kept);
        parent->AddChild(container, 1);
        container->SetPreferredSize(100, 100);
        parent->Layout(420, 420);
        EXPECT_FLOAT_EQ(200, along(container));
    }
}
