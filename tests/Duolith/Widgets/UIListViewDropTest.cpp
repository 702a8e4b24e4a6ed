// Rows dragged over a list and dropped on it: where the marker goes, where the rows land, and what a
// drop leaves in place.
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "WidgetWindow.h"

#include <gtest/gtest.h>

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
    void Drop(CxMessage drag, CxPoint at) {
        list->MouseMoved(at, 1, &drag);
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
    EXPECT_EQ(-1, list->MoveItem(Item("P"), 2, true));
    EXPECT_EQ(0, list->MoveItem(Item("P"), -1, true));
    EXPECT_EQ((std::vector<std::string>{"Q", "P", "c1", "c2"}), Order());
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

} // namespace
