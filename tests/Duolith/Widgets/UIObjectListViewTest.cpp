// A list view bound to a list it does not own: rows made from the objects, adds and removals kept in step
// with the bound list, and the objects left to their owner.
#include "Duolith/Widgets/UIObjectListView.h"

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Widgets/UITextListItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Thing {
    std::string name;
    int32 beats = 0;
};

std::vector<std::string> Rows(const UIListView& list) {
    std::vector<std::string> rows;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        const auto* row = dynamic_cast<const UITextListItem*>(list.ItemAt(i));
        rows.emplace_back(row != nullptr && row->Text() != nullptr ? row->Text() : "?");
    }
    return rows;
}

TEST(UIObjectListView, RowsFollowTheBoundListThroughAddsAndRemovalsAndTheObjectsStayTheOwners) {
    CxOwningList<Thing> things;
    things.ownsItems = true;
    things.AddItem(new Thing{"Riff", 4});
    things.AddItem(new Thing{"Bass", 2});
    auto label = [](void* object, CxString& text) {
        const auto* thing = static_cast<const Thing*>(object);
        text = CxString("%s (%d)", thing->name.c_str(), int(thing->beats));
    };
    auto list = std::make_unique<UIObjectListView>(CxRect(0, 0, 200, 100), "things", &things, 0x202,
                                                   UIObjectListView::LabelFunction(label), nullptr);
    EXPECT_EQ(Rows(*list), (std::vector<std::string>{"Riff (4)", "Bass (2)"}));

    auto* added = new Thing{"Lead", 8};
    EXPECT_NE(list->AddObject(added), nullptr);
    ASSERT_EQ(things.CountItems(), 3);
    EXPECT_EQ(things.ItemAt(2), added);
    EXPECT_EQ(Rows(*list), (std::vector<std::string>{"Riff (4)", "Bass (2)", "Lead (8)"}));

    // A removal hands the object back and takes the row at the same index.
    const std::unique_ptr<Thing> removed(static_cast<Thing*>(list->RemoveObjectAt(1)));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->name, "Bass");
    EXPECT_EQ(Rows(*list), (std::vector<std::string>{"Riff (4)", "Lead (8)"}));
    EXPECT_EQ(things.CountItems(), 2);
    EXPECT_EQ(list->RemoveObjectAt(2), nullptr);
    EXPECT_EQ(list->RemoveObjectAt(-1), nullptr);
    EXPECT_EQ(things.CountItems(), 2);

    // The view goes, the objects stay with their list (freed once, by it).
    list.reset();
    ASSERT_EQ(things.CountItems(), 2);
    EXPECT_EQ(things.ItemAt(1)->name, "Lead");
}

TEST(UIObjectListView, ATextFunctionNamesTheRowsAndAnEmptyListGivesNone) {
    CxOwningList<Thing> things;
    things.ownsItems = true;
    const auto name = [](void* object) { return static_cast<const Thing*>(object)->name.c_str(); };
    UIObjectListView empty(CxRect(0, 0, 200, 100), "empty", &things, 2, UIObjectListView::TextFunction(name),
                           nullptr);
    EXPECT_EQ(empty.CountItems(), 0);
    empty.AddObject(new Thing{"Blues", 0});
    EXPECT_EQ(Rows(empty), (std::vector<std::string>{"Blues"}));
    // No bound list: nothing to add to.
    UIObjectListView unbound(CxRect(0, 0, 200, 100), "unbound", nullptr, 2,
                             UIObjectListView::TextFunction(name), nullptr);
    auto* orphan = new Thing{"Orphan", 0};
    EXPECT_EQ(unbound.AddObject(orphan), nullptr);
    delete orphan;
}

} // namespace
