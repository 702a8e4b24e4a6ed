/*
 * Checks the layout arithmetic, tree rules and geometry of views, and how controls and labelled
 * views build their sizes on them. The size tests set limits on leaves, let CalcSizes combine them
 * in a row or column, or ApplySizeRules work on a single view, and then read the public size
 * fields. The tree tests rely on a parent owning what was added to it, so just the topmost views
 * are held in smart pointers. One geometry test paints into a test window and reads pixels back;
 * the others need no window.
 */
#include "Duolith/Views/UIView.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Views/ViewConstruct.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A leaf of fixed limits: its preferred size is its minimum.
UIView* Leaf(float minW, float maxW, float minH, float maxH, float weight = 0) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, minW, maxW, minH, maxH, weight, 0);
}

struct Sizes {
    float minW, maxW, minH, maxH, prefW, prefH;
};

// Compares the computed limits and preferred size, not the base limits that SetSizeLimits stores.
void ExpectSizes(const UIView& v, const Sizes& s) {
    EXPECT_FLOAT_EQ(s.minW, v.minWidth);
    EXPECT_FLOAT_EQ(s.maxW, v.maxWidth);
    EXPECT_FLOAT_EQ(s.minH, v.minHeight);
    EXPECT_FLOAT_EQ(s.maxH, v.maxHeight);
    EXPECT_FLOAT_EQ(s.prefW, v.preferredWidth);
    EXPECT_FLOAT_EQ(s.prefH, v.preferredHeight);
}

TEST(UIViewSizes, RowSumsWidthsAndTakesTallestHeight) {
    std::unique_ptr<UIView> row(ViewConstruct(UIView::kKindRow, "row", 0, 0));
    row->SetSpacing(10);
    // The null entry is skipped, which lets a caller pass an optional child; the count below is
    // therefore 3 and the row has 2 gaps, not 3.
    row->AddChildren(Leaf(16, 16, 1, 1), static_cast<UIView*>(nullptr), Leaf(50, 200, 20, 30),
                     Leaf(30, 40, 5, 100));
    ASSERT_EQ(3, row->CountChildren());
    row->CalcSizes();
    // Widths: sums + 2 gaps of 10; heights: largest.
    ExpectSizes(*row, {16 + 50 + 30 + 20, 16 + 200 + 40 + 20, 20, 100, 16 + 50 + 30 + 20, 20});
}

TEST(UIViewSizes, ColumnSumsHeightsAndFixedChildUsesPreferredSize) {
    std::unique_ptr<UIView> column(ViewConstruct(UIView::kKindColumn, nullptr, 0, 0));
    column->SetSpacing(0);
    // Weight -2: the child counts with its preferred size (its minimum) as both its limits.
    column->AddChildren(Leaf(1, 1, 16, 16, UIView::kWeightFixed),
                        Leaf(40, 300, 10, 500, UIView::kWeightFixed), Leaf(60, 80, 20, 40));
    column->CalcSizes();
    // The second child adds its preferred 10 to the maximum height instead of 500, giving 16 + 10
    // + 40 = 66. Its maximum width of 300 counts as 40, so the widest maximum is the 80 of the
    // third child.
    ExpectSizes(*column, {60, 80, 46, 16 + 10 + 40, 60, 46});
}

TEST(UIViewSizes, ChildLeftOutOfLayoutAndBaseLimitsTrim) {
    std::unique_ptr<UIView> row(ViewConstruct(UIView::kKindRow, nullptr, 0, 0));
    row->SetSpacing(0);
    UIView* hidden = Leaf(500, 500, 500, 500);
    // Were this child counted, the heights and widths would jump to 500; it stays in the tree but
    // adds nothing to the sums.
    hidden->SetFlags(UIView::kFlagNotInLayout);
    row->AddChildren(Leaf(20, 20, 10, 10), hidden, Leaf(30, 30, 10, 10));
    // A limit of -1 and a weight of -100 mean "leave as it is", so the weight stays 0 and the base
    // minimum width stays 1.
    row->SetSizeLimits(-1, 40, -1, -1, -100, 0.5f); // only the maximum width and the alignment change
    EXPECT_FLOAT_EQ(0.0f, row->weight);
    EXPECT_FLOAT_EQ(0.5f, row->alignment);
    EXPECT_FLOAT_EQ(1.0f, row->baseMinWidth);
    row->CalcSizes();
    EXPECT_FLOAT_EQ(40.0f, row->maxWidth);       // 50 trimmed by the base maximum
    EXPECT_FLOAT_EQ(40.0f, row->preferredWidth); // and the preferred width with it
    // The children's minima add up to 20 + 30 = 50, yet the base maximum wins over them and pulls
    // the minimum down to 40 as well.
    EXPECT_FLOAT_EQ(40.0f, row->minWidth);
}

TEST(UIViewSizes, SizeRules) {
    std::unique_ptr<UIView> v(Leaf(10, 500, 10, 500));
    // These calls just record rules; the limits change when ApplySizeRules runs, which is why the
    // preferred size may be set afterwards. The fixed width of 120 then replaces the preferred 50,
    // while the height limits both take the preferred 30.
    v->SetFixedWidth(120)->FixHeightToPreferred();
    v->SetPreferredSize(50, 30);
    v->ApplySizeRules();
    EXPECT_FLOAT_EQ(120, v->minWidth);
    EXPECT_FLOAT_EQ(120, v->maxWidth);
    EXPECT_FLOAT_EQ(120, v->preferredWidth);
    EXPECT_FLOAT_EQ(30, v->minHeight);
    EXPECT_FLOAT_EQ(30, v->maxHeight);

    // A ninth rule is dropped; clearing removes them all.
    std::unique_ptr<UIView> w(Leaf(10, 500, 10, 500));
    // The rules run in order, each on the result of the one before, so eight of them raise the
    // preferred width from 10 to 18. Had the ninth been kept, the width would end at 999.
    for (int i = 0; i < 8; ++i)
        w->AddSizeRule(0x0D12, 1); // preferred, min and max width = preferred width + 1
    w->SetFixedWidth(999);
    w->SetPreferredSize(10, 10);
    w->ApplySizeRules();
    EXPECT_FLOAT_EQ(18, w->preferredWidth);
    // The rules left the limits at 18; without rules, fresh limits hold again.
    w->ClearSizeRules()->SetSizeLimits(10, 500, -1, -1, -100, 0)->SetPreferredSize(10, 10);
    w->ApplySizeRules();
    EXPECT_FLOAT_EQ(10, w->preferredWidth);
}

TEST(UIViewTree, AddChildRules) {
    std::unique_ptr<UIView> parent(ViewConstruct(UIView::kKindRow, "parent", 0, 0));
    UIView* a = Leaf(1, 1, 1, 1);
    UIView* b = Leaf(1, 1, 1, 1);
    UIView* c = Leaf(1, 1, 1, 1);
    EXPECT_EQ(parent.get(), parent->AddChild(a, -1));
    EXPECT_EQ(parent.get(), parent->AddChild(b, 5)); // out of range appends
    EXPECT_EQ(parent.get(), parent->AddChild(c, 0)); // inserts first
    EXPECT_EQ(c, parent->ChildAt(0));
    EXPECT_EQ(a, parent->ChildAt(1));
    EXPECT_EQ(b, parent->ChildAt(2));
    EXPECT_EQ(parent.get(), a->Parent());

    EXPECT_EQ(nullptr, parent->AddChild(nullptr));
    std::unique_ptr<UIView> other(ViewConstruct(UIView::kKindRow, nullptr, 0, 0));
    EXPECT_EQ(nullptr, other->AddChild(a)); // already has a parent
    EXPECT_EQ(0, other->CountChildren());
    // The parent is already above a, so accepting it would close a loop; adding a view to itself
    // is refused for the same reason.
    EXPECT_EQ(nullptr, a->AddChild(parent.get())); // would make a cycle
    EXPECT_EQ(nullptr, parent->AddChild(parent.get()));

    // Only the actual parent can remove a child. After the successful removal nobody owns a until
    // the other row takes it.
    EXPECT_EQ(-1, other->RemoveChild(a));
    EXPECT_EQ(0, parent->RemoveChild(a));
    EXPECT_EQ(nullptr, a->Parent());
    EXPECT_EQ(other.get(), other->AddChild(a)); // free to join another parent
}

TEST(UIViewTree, FindChildPrefersDirectChildren) {
    std::unique_ptr<UIView> root(ViewConstruct(UIView::kKindColumn, "root", 0, 0));
    UIView* box = ViewConstruct(UIView::kKindRow, "box", 0, 0);
    UIView* deep = ViewConstruct(UIView::kKindRow, "target", 0, 0);
    box->AddChild(deep);
    UIView* direct = ViewConstruct(UIView::kKindRow, "target", 0, 0);
    // The box comes first and holds a view of the same name, so a plain depth-first search would
    // return the deep one. The direct child has to win whatever its position.
    root->AddChildren(box, direct);
    EXPECT_EQ(direct, root->FindChild("target"));
    EXPECT_EQ(deep, box->FindChild("target"));
    EXPECT_EQ(nullptr, root->FindChild("none"));
}

TEST(UIViewAttributes, HelpTextAndName) {
    std::unique_ptr<UIView> v(Leaf(1, 1, 1, 1));
    EXPECT_EQ(nullptr, v->HelpText());
    v->SetHelpText("Explains");
    EXPECT_STREQ("Explains", v->HelpText());
    EXPECT_TRUE(v->Flags() & UIView::kFlagHasHelp);
    v->SetHelpText(nullptr); // empty: the flag stays, the text is gone
    EXPECT_EQ(nullptr, v->HelpText());
    EXPECT_TRUE(v->Flags() & UIView::kFlagHasHelp);

    v->SetName("0123456789012345678901234567890123456789");
    // The 40 characters given are cut to the first 31.
    EXPECT_STREQ("0123456789012345678901234567890", v->Name());
}

TEST(UIViewGeometry, MoveRoundsAndCarriesChildren) {
    std::unique_ptr<UIView> parent(new UIView(CxRect(0, 0, 100, 50), nullptr, 0, 1, 6000, 1, 6000, 0, 0));
    UIView* child = new UIView(CxRect(10, 10, 20, 20), nullptr, 0, 1, 6000, 1, 6000, 0, 0);
    parent->AddChild(child);
    // The new position is rounded to (10, 21), and the child is shifted by that rounded distance:
    // from (10, 10) to (20, 31). Parent and child thus keep their exact spacing.
    parent->MoveTo(CxPoint(10.4f, 20.6f), false);
    EXPECT_FLOAT_EQ(10, parent->Frame().left);
    EXPECT_FLOAT_EQ(21, parent->Frame().top);
    EXPECT_FLOAT_EQ(100, parent->Frame().Width());
    EXPECT_FLOAT_EQ(20, child->Frame().left);
    EXPECT_FLOAT_EQ(31, child->Frame().top);
    parent->ResizeTo(-1, 10, false); // a negative width keeps the right edge
    EXPECT_FLOAT_EQ(100, parent->Frame().Width());
    EXPECT_FLOAT_EQ(10, parent->Frame().Height());
}

// A view that draws itself, moved or resized with redraw, is painted at its new place and what it left is
// painted over, without any other repaint asked for.
TEST(UIViewGeometry, ARedrawnMoveOrResizeRepaintsTheOldAndTheNewPlace) {
    struct Red : UIView {
        Red() : UIView(CxRect(10, 10, 30, 30), "red", kFlagDrawsItself, 1, 6000, 1, 6000, 0, 0) {}
        void Draw(CxBufferWindow& target, CxRect) override { FillRect(target, Frame(), 0, 0xFFFF0000); }
    };
    TestWindow w(120, 80);
    Red* red = w.Add(new Red);
    // Reads the window's back buffer, so a pixel shows the change only once an update has painted
    // it.
    auto at = [&](float x, float y) { return w.window->BackBuffer()->PixelAt(CxPoint(x, y)); };
    ASSERT_EQ(0xFFFF0000u, at(15, 15));
    {
        std::lock_guard guard(w.window->ViewLock());
        // Growing from 20 to 40 moves the lower right corner from (30, 30) to (50, 50), so the
        // pixel at (45, 45) lies in newly covered ground.
        red->ResizeTo(40, 40, true);
    }
    w.window->UpdateNow();
    EXPECT_EQ(0xFFFF0000u, at(45, 45));
    {
        std::lock_guard guard(w.window->ViewLock());
        // The view now covers 70 to 110 across, clear of its old 10 to 50; the pixel at (15, 15)
        // must therefore return to the background behind it.
        red->MoveTo(CxPoint(70, 10), true);
    }
    w.window->UpdateNow();
    EXPECT_EQ(0xFF202020u, at(15, 15));
    EXPECT_EQ(0xFFFF0000u, at(75, 15));
}

TEST(UIControlSizes, PreferredSizeFollowsLabel) {
    UIControl control(CxRect(0, 0, 1, 1), nullptr, "Twelve chars", nullptr, nullptr);
    // A control starts with the fixed weight, so a row or column counts it at its preferred size
    // and a changed label changes the layout.
    EXPECT_FLOAT_EQ(UIView::kWeightFixed, control.weight);
    const float width = TextMeasure::Width("Twelve chars") + UIControl::kDefaultHorizontalPadding;
    EXPECT_FLOAT_EQ(width, control.preferredWidth);
    control.SetLabel("Four", true);
    EXPECT_STREQ("Four", control.Label());
    EXPECT_FLOAT_EQ(TextMeasure::Width("Four") + UIControl::kDefaultHorizontalPadding,
                    control.preferredWidth);
    // Limits set by the owner trim the preferred size at the next computation.
    control.SetSizeLimits(80, 80, 30, 30, UIView::kWeightFixed, 0);
    // Setting limits alone is not what the test relies on: this call computes the size from the
    // label again and then holds it to 80 by 30.
    control.UpdatePreferredSize();
    EXPECT_FLOAT_EQ(80, control.preferredWidth);
    EXPECT_FLOAT_EQ(30, control.preferredHeight);
}

TEST(UILabelViewSizes, LabelColumnIsTextPlusGapOrRequestedWidth) {
    struct Case {
        const char* text;
        float requested;
        float expectedLabelWidth;
    };
    const float textWidth = TextMeasure::Width("0123456789"); // 60 pixels
    // The label column takes the larger of the requested width and the text with its gap. A
    // request of 150 is granted, while -1 and 20 fall short of the 60 pixels of text and are
    // raised.
    const Case cases[] = {
        {"0123456789", -1, textWidth + UILabelView::kLabelGap},
        {"0123456789", 150, 150},
        {"0123456789", 20, textWidth + UILabelView::kLabelGap},
    };
    for (const auto& c : cases) {
        UIView* control = new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 40, 400, 20, 20, 0, 0);
        UILabelView label(c.text, c.requested, control, 0, nullptr, 0xF30000);
        label.CalcSizes();
        EXPECT_EQ(control, label.Control());
        EXPECT_FLOAT_EQ(c.expectedLabelWidth, label.LabelWidth()) << c.requested;
        // The control adds its preferred width of 40, which is its minimum.
        EXPECT_FLOAT_EQ(c.expectedLabelWidth + 40, label.preferredWidth);
        EXPECT_FLOAT_EQ(std::max(20.0f, TextMeasure::kLineHeight + UILabelView::kExtraTextHeight),
                        label.preferredHeight);
    }
}

} // namespace
