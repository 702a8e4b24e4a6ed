#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/UIView.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32 kParent = 0xFF202020;
constexpr uint32 kChild = 0xFF20C040;
constexpr uint32 kGrandchild = 0xFFC02040;

uint32 PixelAt(const CxBufferWindow& buffer, int32 x, int32 y) {
    uint32 pixel = 0;
    std::memcpy(&pixel, buffer.Pixels() + (y * buffer.Width() + x) * 4, 4);
    return pixel;
}

// A 100 x 100 parent holding a child at (10, 10)-(90, 90) that holds a grandchild covering it.
struct ClipTree {
    ClipTree() {
        parent = new UIPanelView(CxRect(0, 0, 99, 99), "parent", kParent, 0);
        child = new UIPanelView(CxRect(10, 10, 89, 89), "child", kChild, 0);
        grandchild = new UIPanelView(CxRect(10, 10, 89, 89), "grandchild", kGrandchild, 0);
        child->AddChild(grandchild, -1, 0);
        parent->AddChild(child, -1, 0);
        parent->MoveTo(CxPoint(0, 0), false);
        parent->ResizeTo(100, 100, false);
        child->MoveTo(CxPoint(10, 10), false);
        child->ResizeTo(80, 80, false);
        grandchild->MoveTo(CxPoint(20, 20), false);
        grandchild->ResizeTo(60, 60, false);
    }
    ~ClipTree() { delete parent; }
    void Draw() {
        std::memset(buffer.Pixels(), 0, size_t(buffer.ByteSize()));
        buffer.clip = CxRect(0, 0, 100, 100);
        parent->DrawTree(buffer, CxRect(0, 0, 100, 100));
    }
    CxBufferWindow buffer{CxRect(0, 0, 99, 99), 4};
    UIView* parent;
    UIView* child;
    UIView* grandchild;
};

TEST(UIViewClip, ChildAndItsDescendantsPaintOnlyInsideTheClipTheParentGives) {
    ClipTree tree;
    tree.Draw();
    ASSERT_EQ(PixelAt(tree.buffer, 15, 15), kChild);
    ASSERT_EQ(PixelAt(tree.buffer, 30, 30), kGrandchild);

    // The parent keeps its top 40 rows for itself, as fixed rows over a scrolled one.
    tree.child->SetClipRect(CxRect(0, 40, 100, 100));
    tree.Draw();
    struct Case {
        int32 x, y;
        uint32 color;
    } cases[] = {
        {15, 15, kParent},     // the child's own pixels above the clip
        {30, 30, kParent},     // the grandchild's pixels above the clip
        {30, 39, kParent},     // the last row outside
        {30, 40, kGrandchild}, // the first row inside
        {15, 50, kChild},      // the child below the clip's edge
        {5, 50, kParent},      // outside the child's frame the clip adds nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelAt(tree.buffer, c.x, c.y), c.color) << c.x << "," << c.y;

    // An empty clip hides the child whole; clearing it paints it again.
    tree.child->SetClipRect(CxRect(0, 40, 100, 40));
    tree.Draw();
    EXPECT_EQ(PixelAt(tree.buffer, 50, 60), kParent);
    tree.child->ClearClipRect();
    tree.Draw();
    EXPECT_EQ(PixelAt(tree.buffer, 15, 15), kChild);
}

} // namespace
