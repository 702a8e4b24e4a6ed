// Menus and their items without showing them: item strings, display texts, command ids, check marks,
// submenus and the fixed-height frames.
#include "Duolith/Widgets/UIMenu.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenuItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds menus from bar-separated strings or single items and reads their state back on the test's
// own thread, with no window involved. Labels turns one level of a menu into a list of strings, so
// that a whole level can be compared at once and a misplaced row shows up in the failure text. The
// menus live on the stack and take over the items and submenus added to them, which is why those
// are made with new and not deleted here.
std::vector<std::string> Labels(const UIMenu& menu) {
    std::vector<std::string> labels;
    for (int32 i = 0; i < menu.CountItems(); ++i)
        labels.push_back(menu.ItemAt(i)->Label());
    return labels;
}

} // namespace

TEST(UIMenu, ItemStringsSplitAtEveryBar) {
    struct Case {
        const char* items;
        std::vector<std::string> labels;
    };
    // A bar at the end adds an empty item, and an empty string is one empty item, while null gives
    // no items. A lone dash becomes a separator labelled with three dashes; any other leading dash
    // is taken off and disables the item, so two dashes leave a disabled item named "-".
    const Case cases[] = {
        {"One|Two|Three", {"One", "Two", "Three"}},
        {"One|Two|", {"One", "Two", ""}},
        {"", {""}},
        {nullptr, {}},
        {"A|-|--|-Locked", {"A", "---", "-", "Locked"}},
    };
    for (const Case& c : cases) {
        UIMenu menu(c.items);
        EXPECT_EQ(c.labels, Labels(menu)) << (c.items != nullptr ? c.items : "(null)");
    }
    UIMenu menu("A|-|--|-Locked");
    EXPECT_TRUE(menu.ItemAt(0)->IsEnabled());
    EXPECT_TRUE(menu.ItemAt(1)->IsSeparator());
    EXPECT_EQ(nullptr, menu.ItemAt(1)->Menu()) << "a separator's entry is never linked";
    EXPECT_FALSE(menu.ItemAt(2)->IsEnabled());
    EXPECT_FALSE(menu.ItemAt(3)->IsEnabled());
    // The search compares with the label after its dash was removed.
    EXPECT_EQ(menu.ItemAt(3), menu.FindItem("Locked"));
    EXPECT_EQ(3, menu.IndexOf(menu.ItemAt(3)));
    EXPECT_EQ(nullptr, menu.ItemAt(4));
    EXPECT_EQ(-1, menu.IndexOf(nullptr));
}

TEST(UIMenuItem, DisplayTextShowsTheShortcutAndDoublesAmpersands) {
    struct Case {
        const char* label;
        char key;
        uint32 modifiers;
        const char* display;
        const char* shown;
    };
    // The modifier names come in the fixed order Ctrl, Alt, Shift, Option: 3 gives Ctrl and Shift,
    // 4 gives Alt and 15 all four. Space and Enter are spelled out, and key 0 adds neither tab nor
    // shortcut. An ampersand is doubled in the display text, even as the shortcut key, and single
    // again in the shown text.
    const Case cases[] = {
        {"Play", ' ', 3, "Play\tCtrl-Shift-Space", "Play\tCtrl-Shift-Space"},
        {"Go", '\r', 4, "Go\tAlt-Enter", "Go\tAlt-Enter"},
        {"All", 'x', 15, "All\tCtrl-Alt-Shift-Option-x", "All\tCtrl-Alt-Shift-Option-x"},
        {"Rock & Roll", 0, 0, "Rock && Roll", "Rock & Roll"},
        {"And", '&', 0, "And\t&&", "And\t&"},
    };
    for (const Case& c : cases) {
        // The cast picks the constructor that takes a message, here with none to send.
        UIMenuItem item(c.label, static_cast<const CxMessage*>(nullptr), c.key, c.modifiers);
        EXPECT_STREQ(c.display, item.DisplayText());
        EXPECT_STREQ(c.shown, item.ShownText().Text());
        EXPECT_STREQ(c.label, item.Label());
    }
    // 0u matches the constructor with a command code exactly; a plain 0 would convert equally well
    // to a message pointer.
    UIMenuItem item("x", 0u, 0, 0);
    // A later SetLabel puts the text into the display text as it is, without doubling the
    // ampersand as the constructor does.
    item.SetLabel("Salt & Pepper");
    EXPECT_STREQ("Salt & Pepper", item.DisplayText());
    UIMenuItem unnamed(static_cast<const char*>(nullptr), 0u, 0, 0);
    EXPECT_STREQ("", unnamed.Label());
}

TEST(UIMenuItem, EveryItemTakesTheNextCommandId) {
    UIMenu menu("a|-|b");
    // Ids come from one counter shared by all menus and loose items, so the test compares with the
    // first id it gets and creates nothing else in between.
    const int32 first = menu.ItemAt(0)->CommandId();
    EXPECT_GE(first, 1);
    EXPECT_EQ(first + 1, menu.ItemAt(1)->CommandId()) << "separators take an id too";
    EXPECT_EQ(first + 2, menu.ItemAt(2)->CommandId());
    UIMenuItem next("c", FourCC("cccc"), 0, 0);
    EXPECT_EQ(first + 3, next.CommandId());
    ASSERT_NE(nullptr, next.Message());
    EXPECT_EQ(FourCC("cccc"), next.Message()->what);
    // A command code of 0 means that the item has no message at all.
    EXPECT_EQ(nullptr, UIMenuItem("d", 0u, 0, 0).Message());
}

TEST(UIMenu, MarksFollowSubmenusAndLabels) {
    auto* sub = new UIMenu("Same|Other");
    UIMenu menu("Same|Same|Last");
    auto* marked = new UIMenuItem("Pre", 0u, 0, 0);
    marked->SetMarked(true);
    menu.AddItem(marked, 0);
    EXPECT_TRUE(menu.ItemAt(0)->IsMarked()) << "a mark set before adding stays";
    // The top level is now Pre, Same, Same, Last, More at indexes 0 to 4, with Same and Other
    // below More.
    menu.AddSubmenu("More", sub);
    EXPECT_EQ(&menu, sub->Parent());

    // An item with a submenu hands the mark down to the items there and does not keep it itself.
    menu.ItemAt(4)->SetMarked(true);
    EXPECT_TRUE(sub->ItemAt(0)->IsMarked());
    EXPECT_TRUE(sub->ItemAt(1)->IsMarked());
    EXPECT_FALSE(menu.ItemAt(4)->IsMarked());
    EXPECT_EQ(menu.ItemAt(0), menu.FindMarkedItem());
    // From index 1 on no item of the top level is marked, so the search goes down into the submenu
    // at index 4.
    EXPECT_EQ(sub->ItemAt(0), menu.FindMarkedItemFrom(1));

    // Matches are marked and all others unmarked on both levels. The result is not the number of
    // marks, which is three here; it equals the number of items on the top level.
    EXPECT_EQ(5, menu.MarkItemsByLabel("Same"));
    EXPECT_FALSE(menu.ItemAt(0)->IsMarked());
    EXPECT_TRUE(menu.ItemAt(1)->IsMarked());
    EXPECT_TRUE(menu.ItemAt(2)->IsMarked());
    EXPECT_TRUE(sub->ItemAt(0)->IsMarked());
    EXPECT_FALSE(sub->ItemAt(1)->IsMarked());

    menu.MarkFirstItemByLabel("Same");
    EXPECT_TRUE(menu.ItemAt(1)->IsMarked());
    EXPECT_FALSE(menu.ItemAt(2)->IsMarked());
    EXPECT_TRUE(sub->ItemAt(0)->IsMarked()) << "each level has its own first match";

    menu.ClearMarks();
    EXPECT_EQ(nullptr, menu.FindMarkedItem());
    EXPECT_EQ(nullptr, menu.FindItem("Other")) << "finding stays on the menu's own level";
    auto* coded = new UIMenuItem("Coded", FourCC("code"), 0, 0);
    sub->AddItem(coded);
    // The search by command code also stays on its own level, while the search for a mark goes
    // into submenus.
    EXPECT_EQ(nullptr, menu.FindItemByWhat(FourCC("code")));
    EXPECT_EQ(coded, sub->FindItemByWhat(FourCC("code")));
}

TEST(UIMenu, RemovingDeletesTheItemAndKeepsTheRest) {
    UIMenu menu("a|b|c");
    menu.RemoveItemAt(1);
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), Labels(menu));
    // An index past the end changes nothing, nor does an item that is not in the menu. The second
    // matters because removing deletes the item, and this one lives on the stack.
    menu.RemoveItemAt(7);
    UIMenuItem outside("x", 0u, 0, 0);
    menu.RemoveItem(&outside);
    EXPECT_EQ(2, menu.CountItems());
    // A position past the end, such as 99, appends. AddItem returns the menu, so calls can be
    // chained.
    menu.AddItem(new UIMenuItem("first", 0u, 0, 0), 0)->AddItem(new UIMenuItem("end", 0u, 0, 0), 99);
    EXPECT_EQ((std::vector<std::string>{"first", "a", "c", "end"}), Labels(menu));
    EXPECT_EQ(0, menu.RemoveAllItems());
    EXPECT_EQ(0, menu.CountItems());
}

TEST(UIMenuItem, FramesFollowTheFixedRowHeights) {
    UIMenu menu("One|-|Two");
    UIMenuItem loose("loose", 0u, 0, 0);
    EXPECT_EQ(CxRect(0, 0, 0, 0), loose.Frame());
    // Item frames are measured inside the border, so the first starts at 0 and the width lacks one
    // border on each side.
    const float width = menu.WindowWidth() - 2 * UIMenu::kBorder;
    EXPECT_EQ(CxRect(0, 0, width, UIMenu::kItemHeight), menu.ItemAt(0)->Frame());
    // The third item starts below one item row and one separator row, which have different
    // heights.
    const float third = UIMenu::kItemHeight + UIMenu::kSeparatorHeight;
    EXPECT_EQ(CxRect(0, third, width, third + UIMenu::kItemHeight), menu.ItemAt(2)->Frame());
    EXPECT_FLOAT_EQ(2 * UIMenu::kBorder + third + UIMenu::kItemHeight, menu.WindowHeight());
}
