// Every child of a shown view taken out at once: what the window forgets, what is deleted and what is
// told.
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/WidgetWindow.h"
#include "Duolith/Windows/UIWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A child that takes moves, hears its notices and says when it is deleted.
class Probe : public UIPanelView {
public:
    Probe(const CxRect& frame, int32* deleted)
        : UIPanelView(frame, "probe", 0xFF406080, 0), mDeleted(deleted) {
        SetFlags(kFlagTakesMoves);
        SetSizeLimits(10, 6000, 10, 6000, 1.0f, 0);
    }
    ~Probe() override { ++*mDeleted; }
    void Notice(uint32 code) override { notices.push_back(code); }
    std::vector<uint32> notices;

private:
    int32* mDeleted;
};

class UIViewRemoveAll : public WidgetWindow {
protected:
    void Build() {
        parent = new UIPanelView(CxRect(0, 0, 300, 200), "parent", 0xFF202020, 0);
        parent->SetKind(UIView::kKindRow)->SetSpacing(0);
        Open(parent, 300, 200);
        ASSERT_TRUE(window->LockViews());
        for (int32 i = 0; i < 3; ++i) {
            probes.push_back(new Probe(CxRect(), &deleted));
            parent->AddChild(probes.back());
        }
        window->UnlockViews();
        parent->RequestRelayout(0, CxPoint());
        Settle();
        // The pointer over the first child, which also watches every move.
        const CxRect first = probes[0]->Frame();
        native->InjectMotion(int32(first.left + 5), int32(first.top + 5), 0);
        Settle();
        window->AddMoveWatcher(probes[0]);
        for (Probe* probe : probes)
            probe->notices.clear();
    }
    UIPanelView* parent = nullptr;
    std::vector<Probe*> probes;
    int32 deleted = 0;
};

TEST_F(UIViewRemoveAll, DeletingForgetsTheMouseViewsAndTellsNoChild) {
    Build();
    ASSERT_EQ(window->ViewUnderMouse(), probes[0]);
    parent->RemoveAllChildren(true, true);
    EXPECT_EQ(parent->CountChildren(), 0);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(window->ViewUnderMouse(), nullptr);
    // The window asks nothing more of the deleted views: moves, paints and the relayout asked for.
    native->InjectMotion(150, 100, 0);
    Settle();
    EXPECT_FALSE(window->RelayoutPending());
}

TEST_F(UIViewRemoveAll, KeptChildrenLeaveTheTreeUntoldAndCanBeAddedAgain) {
    Build();
    parent->RemoveAllChildren(false, false);
    EXPECT_EQ(parent->CountChildren(), 0);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(window->ViewUnderMouse(), nullptr);
    for (Probe* probe : probes) {
        EXPECT_EQ(probe->Parent(), nullptr);
        EXPECT_EQ(probe->Window(), nullptr);
        EXPECT_TRUE(probe->notices.empty());
    }
    ASSERT_TRUE(window->LockViews());
    EXPECT_NE(parent->AddChild(probes[1]), nullptr);
    window->UnlockViews();
    EXPECT_EQ(probes[1]->Window(), window);
    delete probes[0];
    delete probes[2];
    EXPECT_EQ(deleted, 2);
}

} // namespace
