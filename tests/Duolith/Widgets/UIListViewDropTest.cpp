// Rows dragged over a list and dropped on it: where the marker goes, where the rows land, and what a
// drop leaves in place.
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "WidgetWindow.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

class UIListViewDrop : public WidgetWindow {
protected:
    void Build(const std::vector<std::pair<const char*, int>>& rows) {
        list = new UIListView(CxRect(0, 0, 200, 300), "list", UIListView::kAcceptsItemDrops, nullptr);
        Open(list, 200, 300);
        ASSERT_TRUE(window->LockViews());
        std::vector<UIListItem*> parents;
        for (const auto& [text, level] : rows) {
            UIListItem* parent = level > 0 ? parents[size_t(level - 1)] : nullptr;
            UIListItem* item = list->AddTextItem(text, -1, parent, nullptr);
            parents.resize(size_t(level));
            parents.push_back(item);
        }
        list->ExpandAll();
        window->UnlockViews();
        Settle();
    }
    UIListItem* Item(const char* text) {
        for (int32 i = 0; i < list->CountItems(); ++i)
            if (std::string(static_cast<UITextListItem*>(list->ItemAt(i))->Text()) == text)
                return list->ItemAt(i);
        return nullptr;
    }
    std::vector<std::string> Order() {
        std::vector<std::string> order;
        for (int32 i = 0; i < list->CountItems(); ++i)
            order.emplace_back(static_cast<UITextListItem*>(list->ItemAt(i))->Text());
        return order;
    }
    // A point in the row: its upper (0.25) or lower (0.75) half.
    CxPoint In(const char* text, float part) {
        const CxRect frame = Item(text)->Frame();
        return CxPoint(frame.left + 10, frame.top + frame.Height() * part);
    }
    CxMessage Drag(const std::vector<const void*>& items) {
        CxMessage drag(UIListView::kItemDragMessage);
        for (const void* item : items)
            drag.AddPointer("itemptr", item);
        return drag;
    }
    // The window thread hands moves on under the view lock.
    void Drop(CxMessage drag, CxPoint at) {
        {
            std::lock_guard guard(window->ViewLock());
            list->MouseMoved(at, 1, &drag);
        }
        drag.AddPoint("drop_point", at);
        list->MessageDropped(at, &drag);
    }
    UIListView* list = nullptr;
};

TEST_F(UIListViewDrop, BelowTheLastRowAppendsAndRowsTheListLostAreSkipped) {
    Build({{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}});
    UITextListItem stranger("elsewhere", nullptr);
    Drop(Drag({Item("A"), &stranger, Item("C")}), In("D", 0.75f));
    EXPECT_EQ((std::vector<std::string>{"B", "D", "A", "C"}), Order());
    EXPECT_EQ(-1, list->DropIndex());
    // Above the upper half of a row: before it.
    Drop(Drag({Item("C")}), In("B", 0.25f));
    EXPECT_EQ((std::vector<std::string>{"C", "B", "D", "A"}), Order());
}

TEST_F(UIListViewDrop, AParentOntoItsChildStaysAndMoveItemRefusesItsOwnRun) {
    Build({{"P", 0}, {"c1", 1}, {"c2", 1}, {"Q", 0}});
    Drop(Drag({Item("P")}), In("c1", 0.75f));
    EXPECT_EQ((std::vector<std::string>{"P", "c1", "c2", "Q"}), Order());
    {
        std::lock_guard guard(window->ViewLock());
        EXPECT_EQ(-1, list->MoveItem(Item("P"), 2, true));
        EXPECT_EQ(0, list->MoveItem(Item("P"), -1, true));
    }
    EXPECT_EQ((std::vector<std::string>{"Q", "P", "c1", "c2"}), Order());
}

TEST_F(UIListViewDrop, HiddenRowsKeepTheirOldFramesButNeverTakeThePoint) {
    Build({{"A", 0}, {"a1", 1}, {"a2", 1}, {"B", 0}});
    const CxPoint whereA1Was = In("a1", 0.5f);
    ASSERT_TRUE(window->LockViews());
    list->Collapse(list->IndexOf(Item("A")));
    window->UnlockViews();
    Settle();
    // B moved up into the place the hidden child still claims.
    ASSERT_FALSE(Item("a1")->IsVisible());
    ASSERT_TRUE(Item("B")->Frame().Contains(whereA1Was));
    EXPECT_EQ(list->IndexOf(Item("B")), list->IndexAtPoint(whereA1Was));
    // The marker shows the row the drop will take.
    CxMessage drag = Drag({Item("A")});
    list->MouseMoved(whereA1Was, 1, &drag);
    EXPECT_EQ(list->IndexOf(Item("B")), list->DropIndex());
}

TEST_F(UIListViewDrop, UnderParentMarksTheNearestSibling) {
    Build({{"P1", 0}, {"a", 1}, {"b", 1}, {"P2", 0}, {"c", 1}});
    CxMessage drag = Drag({Item("a")});
    drag.AddPointer("under_parent", Item("P1"));
    list->MouseMoved(In("c", 0.25f), 1, &drag);
    EXPECT_EQ(list->IndexOf(Item("b")), list->DropIndex());
    // The pointer lies below that row's middle: after it.
    EXPECT_TRUE(list->DropAfter());
    // Leaving clears the marker; the last place stays for the drop.
    list->MouseMoved(In("c", 0.25f), 3, &drag);
    EXPECT_EQ(-1, list->DropIndex());
    EXPECT_EQ(list->IndexOf(Item("b")), list->LastDropIndex());
}

TEST_F(UIListViewDrop, ARefusingMoveHookKeepsThatItem) {
    Build({{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}});
    static UIListItem* refused = nullptr;
    refused = Item("A");
    list->SetMoveHook([](UIListView*, UIListItem* item, int32) { return item != refused; });
    Drop(Drag({Item("A"), Item("B")}), In("D", 0.75f));
    EXPECT_EQ((std::vector<std::string>{"A", "C", "D", "B"}), Order());
}

// A row pressed in one list and carried to another with the mouse: the other list marks the place while
// the pointer is over it, the first one's marker goes when the pointer leaves it, and the release hands
// the carried row to the other list's foreign drop hook at the marked place; the first list keeps its row.
TEST_F(UIListViewDrop, ARowCarriedToAnotherListReachesItsForeignDropHook) {
    const uint32 flags = UIListView::kAcceptsItemDrops | UIListView::kRowsDraggable;
    auto* row = new UIView(UIView::kKindRow, "lists", 1.0f, 0.0f);
    auto* source = new UIListView(CxRect(0, 0, 150, 300), "source", flags, nullptr);
    auto* target = new UIListView(CxRect(0, 0, 150, 300), "target", flags, nullptr);
    for (UIListView* each : {source, target}) {
        each->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
        row->AddChild(each);
    }
    Open(row, 300, 300);
    ASSERT_TRUE(window->LockViews());
    for (const char* text : {"one", "two", "three"})
        source->AddTextItem(text, -1, nullptr, nullptr);
    for (const char* text : {"x", "y"})
        target->AddTextItem(text, -1, nullptr, nullptr);
    window->UnlockViews();
    Settle();
    struct Received {
        std::vector<void*> items;
        int32 index = -2;
        CxPoint point;
        int32 drops = 0;
    };
    static Received received;
    received = Received();
    target->SetForeignDropHook([](UIListView* list, CxPoint point, CxList* items, CxMessage*) {
        for (int32 i = 0; i < items->CountItems(); ++i)
            received.items.push_back(items->ItemAt(i));
        received.index = list->DropIndex();
        received.point = point;
        ++received.drops;
    });
    const CxRect from = source->ItemAt(1)->Frame();
    const CxRect onto = target->ItemAt(1)->Frame();
    const CxPoint press(from.left + 10, from.top + from.Height() / 2);
    const CxPoint over(onto.left + 10, onto.top + onto.Height() * 0.75f);
    native->InjectButton(int32(press.x), int32(press.y), 1, true, 0);
    native->InjectMotion(int32(press.x), int32(press.y) + 2, 0);
    ASSERT_TRUE(WaitFor([&] { return window->IsDragging(); }));
    // The marker and the drop change under the view lock, on the window thread and the drop's.
    const auto locked = [&](auto check) {
        return [&, check] {
            std::lock_guard guard(window->ViewLock());
            return check();
        };
    };
    native->InjectMotion(int32(press.x), int32(press.y) + 4, 0);
    ASSERT_TRUE(WaitFor(locked([&] { return source->DropIndex() == 1; })));
    native->InjectMotion(int32(over.x), int32(over.y), 0);
    ASSERT_TRUE(WaitFor(locked([&] { return target->DropIndex() == 1 && target->DropAfter(); })));
    EXPECT_TRUE(locked([&] { return source->DropIndex() == -1; })());
    native->InjectButton(int32(over.x), int32(over.y), 1, false, 0);
    ASSERT_TRUE(WaitFor(locked([&] { return received.drops == 1; })));
    Settle();
    EXPECT_EQ(std::vector<void*>{source->ItemAt(1)}, received.items);
    EXPECT_EQ(1, received.index);
    EXPECT_EQ(CxPoint(float(int32(over.x)), float(int32(over.y))), received.point);
    EXPECT_EQ(-1, target->DropIndex());
    EXPECT_EQ(3, source->CountItems());
    EXPECT_EQ(2, target->CountItems());
}

} // namespace

// The marker repaints only its bands: the gap it leaves and the gap it takes, never the whole list.
namespace {

class AreaList : public UIListView {
public:
    AreaList() : UIListView(CxRect(0, 0, 200, 300), "list", UIListView::kAcceptsItemDrops, nullptr) {}
    void Draw(CxBufferWindow& target, CxRect area) override {
        {
            std::lock_guard guard(mutex);
            drawn = drawn.IsValid() ? (drawn | area) : area;
        }
        UIListView::Draw(target, area);
    }
    CxRect Take() {
        std::lock_guard guard(mutex);
        const CxRect taken = drawn;
        drawn = CxRect(0, 0, -1, -1);
        return taken;
    }
    std::mutex mutex;
    CxRect drawn = CxRect(0, 0, -1, -1);
};

class UIListViewMarker : public WidgetWindow {};

TEST_F(UIListViewMarker, AMovedMarkerRepaintsTheBandsItLeavesAndTakes) {
    auto* list = new AreaList();
    Open(list, 200, 300);
    ASSERT_TRUE(window->LockViews());
    for (const char* text : {"A", "B", "C", "D", "E", "F"})
        list->AddTextItem(text, -1, nullptr, nullptr);
    window->UnlockViews();
    Settle();
    float gap = 0;
    list->GetMetrics(nullptr, nullptr, &gap);
    const CxRect c = list->ItemAt(2)->Frame();
    const CxRect d = list->ItemAt(3)->Frame();
    CxMessage drag(UIListView::kItemDragMessage);
    drag.AddPointer("itemptr", list->ItemAt(0));
    struct Case {
        CxPoint at;
        float top, bottom;
    };
    // Over C's upper half: the gap above C. Then D's lower half: the old band and the gap below D.
    const Case cases[] = {
        {CxPoint(10, c.top + c.Height() * 0.25f), c.top - gap, c.top},
        {CxPoint(10, d.top + d.Height() * 0.75f), c.top - gap, d.bottom + gap},
    };
    list->Take();
    for (const Case& each : cases) {
        {
            std::lock_guard guard(window->ViewLock());
            list->MouseMoved(each.at, 1, &drag);
        }
        ASSERT_TRUE(window->UpdateNow());
        const CxRect drawn = list->Take();
        ASSERT_TRUE(drawn.IsValid()) << each.top;
        EXPECT_LE(drawn.top, each.top);
        EXPECT_GE(drawn.bottom, each.bottom);
        // Rows away from the marker are not painted again.
        EXPECT_GT(drawn.top, list->ItemAt(0)->Frame().bottom) << each.top;
        EXPECT_LT(drawn.bottom, list->ItemAt(5)->Frame().top) << each.top;
    }
}

} // namespace
