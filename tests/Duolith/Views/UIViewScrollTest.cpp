/*
 * Checks how a view limits its scroll offset and how it looks after its children. The scroll tests
 * set a data rectangle and read back the offset, which depends on both frame and data, so changing
 * either one limits it again. The tree tests follow who owns a child after it is deleted,
 * forgotten or removed. The last one hands the view lock to another thread identity and expects
 * refused changes to leave the tree as it was.
 */
#include "Duolith/Views/UIView.h"

#include <gtest/gtest.h>

namespace {

UIView* Leaf(const CxRect& frame) {
    return new UIView(frame, "leaf", 0, 1, 6000, 1, 6000, 0, 0);
}

TEST(UIViewScroll, TheOffsetIsRoundedAndKeptInsideTheData) {
    std::unique_ptr<UIView> view(Leaf(CxRect(0, 0, 100, 50)));
    view->SetDataRect(CxRect(0, 0, 999, 999), 1, 1);
    struct Case {
        CxPoint to, offset;
    };
    // With 999 of data the largest offset is 999 - 100 = 899 across and 999 - 50 = 949 down, so
    // 950 becomes 899 and 5000 becomes 949.
    for (const Case c : {Case{{950, 0}, {899, 0}}, Case{{-5, 0}, {0, 0}}, Case{{10.4f, 20.6f}, {10, 21}},
                         Case{{0, 5000}, {0, 949}}}) {
        view->ScrollTo(c.to);
        EXPECT_FLOAT_EQ(c.offset.x, view->ScrollOffset().x) << c.to.x;
        EXPECT_FLOAT_EQ(c.offset.y, view->ScrollOffset().y) << c.to.y;
    }
    view->ScrollTo(CxPoint(50, 100));
    const CxRect visible = view->VisibleDataRect();
    EXPECT_FLOAT_EQ(50, visible.left);
    EXPECT_FLOAT_EQ(150, visible.right);
    EXPECT_FLOAT_EQ(150, visible.bottom);
    // A wider frame shows more: the offset is clamped again.
    view->ResizeTo(980, 50, false);
    EXPECT_FLOAT_EQ(19, view->ScrollOffset().x);
    // Data narrower than the view shows from its left edge.
    view->SetDataRect(CxRect(0, 0, 500, 999), 1, 1);
    EXPECT_FLOAT_EQ(0, view->ScrollOffset().x);
}

TEST(UIViewScroll, FrameModeLowersTheOffsetToTheFrameLessTheData) {
    std::unique_ptr<UIView> view(Leaf(CxRect(0, 0, 500, 800)));
    // Here the frame is the larger one, so the offset may run to 500 - 200 = 300 across and 800 -
    // 100 = 700 down.
    view->SetFrameModeDataRect(CxRect(0, 0, 200, 100), 1, 1);
    view->SetScrollOffset(CxPoint(250.5f, 900));
    EXPECT_FLOAT_EQ(250.5f, view->ScrollOffset().x) << "unrounded, within 500 - 200";
    EXPECT_FLOAT_EQ(700, view->ScrollOffset().y);
    view->SetScrollOffset(CxPoint(400, 10));
    EXPECT_FLOAT_EQ(300, view->ScrollOffset().x);
    // A data rectangle larger than the frame leaves no room: the bound is 0.
    view->SetFrameModeDataRect(CxRect(0, 0, 600, 100), 1, 1);
    EXPECT_FLOAT_EQ(0, view->ScrollOffset().x);
}

TEST(UIViewScroll, TreeHelpersAndTheFreeTag) {
    std::unique_ptr<UIView> parent(Leaf(CxRect(0, 0, 10, 10)));
    UIView* a = Leaf(CxRect(0, 0, 1, 1));
    UIView* b = Leaf(CxRect(0, 0, 1, 1));
    parent->AddChildren(a, b);
    a->Tag = 0xDEADBEEF;
    EXPECT_EQ(0xDEADBEEFu, a->Tag);
    EXPECT_EQ(0u, b->Tag);
    EXPECT_FALSE(a->IsHiddenSelf());
    a->Hide();
    EXPECT_TRUE(a->IsHiddenSelf());
    parent->Hide();
    EXPECT_TRUE(a->IsHiddenSelf());
    EXPECT_FALSE(b->IsHiddenSelf()) << "hidden only with its parent";
    std::unique_ptr<UIView> stranger(Leaf(CxRect(0, 0, 1, 1)));
    EXPECT_EQ(-1, parent->DeleteChild(stranger.get()));
    EXPECT_EQ(0, parent->DeleteChild(a));
    EXPECT_EQ(1, parent->CountChildren());
    // Forgetting empties the list without deleting, unlike DeleteChild above, so b is still valid
    // and must be deleted by hand.
    parent->ForgetChildren();
    EXPECT_EQ(0, parent->CountChildren());
    delete b; // forgotten children are the caller's
}

} // namespace

#include "Platform/ThreadIdentity.h"
#include "support/TestWindow.h"

namespace {

TEST(UIViewTreeLock, TreeChangesRefusedByTheViewLockChangeNothing) {
    TestWindow w(100, 100);
    UIView* kept = w.Add(Leaf(CxRect(0, 0, 10, 10)));
    auto* child = Leaf(CxRect(0, 0, 10, 10));
    // A freshly allocated identity is not this thread's, so the changes below count as made
    // without the lock.
    w.window->SetLockThread(ThreadIdentity::Allocate());
    EXPECT_EQ(nullptr, w.root->AddChild(child));
    EXPECT_EQ(nullptr, child->Parent());
    EXPECT_EQ(-1, w.root->RemoveChild(kept));
    EXPECT_EQ(w.root, kept->Parent());
    EXPECT_EQ(1, w.root->CountChildren());
    w.window->SetLockThread(0);
    EXPECT_EQ(w.root, w.root->AddChild(child));
    EXPECT_EQ(w.window, child->Window());
    // Removing hands the child back to the caller, while the added child stays with the root.
    EXPECT_EQ(0, w.root->RemoveChild(kept));
    delete kept;
}

} // namespace
