#pragma once
// A menu: its items in display order (it owns them), the callback run after a choice, and the menu whose
// submenu item opens it. Menus are built from '|'-separated item strings ("-" a separator, "-text" a
// disabled item) or item by item; their check marks serve as the current choice of popup fields and
// selectors. Go shows the menu in menu windows of its own and returns the chosen item.
//
// Menus take no lock: a menu is built and changed by one thread at a time and not changed while shown.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <vector>

class UIMenuItem;
class UIWindow;

class UIMenu {
public:
    using Callback = std::function<void(UIMenuItem*)>;

    // Rows of a menu window: fixed heights, so frames are known before the menu is shown.
    static constexpr float kItemHeight = 20.0f;
    static constexpr float kSeparatorHeight = 7.0f;
    static constexpr float kBorder = 1.0f;
    // Left of the label: room for the check mark; right of it: the submenu arrow.
    static constexpr float kLabelLeft = 20.0f;
    static constexpr float kRightMargin = 20.0f;
    static constexpr float kShortcutGap = 24.0f;
    static constexpr float kMinimumWidth = 60.0f;

    // Adds the entries of the item string (null: none).
    explicit UIMenu(const char* items = nullptr);
    ~UIMenu();
    UIMenu(const UIMenu&) = delete;
    UIMenu& operator=(const UIMenu&) = delete;

    // Appends the entries of an item string.
    void AddItems(const char* items);
    // A negative index appends, else inserts before the index (appends past the end). The menu owns the
    // item from now on.
    UIMenu* AddItem(UIMenuItem* item, int32 index = -1);
    UIMenu* AddSubmenu(const char* label, UIMenu* submenu);
    UIMenu* AddSeparator();
    void RemoveItemAt(int32 index);
    void RemoveItem(UIMenuItem* item);
    // Always 0.
    int32 RemoveAllItems();

    UIMenuItem* ItemAt(int32 index) const;
    int32 IndexOf(const UIMenuItem* item) const;
    int32 CountItems() const { return static_cast<int32>(mItems.size()); }
    // This menu's own items only, not its submenus'.
    UIMenuItem* FindItem(const char* label) const;
    UIMenuItem* FindItemByWhat(uint32 code) const;

    // Check marks. ClearMarks, MarkItemsByLabel and MarkFirstItemByLabel return the item count.
    int32 ClearMarks();
    // Depth first; an item that opens a submenu is never returned itself.
    UIMenuItem* FindMarkedItem() const;
    UIMenuItem* FindMarkedItemFrom(int32 start) const;
    int32 MarkItemsByLabel(const char* label);
    int32 MarkFirstItemByLabel(const char* label);

    UIMenu* Parent() const { return mParent; }
    Callback callback;

    // Shows the menu with its top-left corner at the screen point (moved to stay on the screen) in a menu
    // window of its own, waits until an item is chosen or the menu dismissed, then runs the item's
    // callback and this menu's and returns the item (null when dismissed). Without a window the active
    // window owns the menu; without one Go returns null at once. Any thread may call it.
    UIMenuItem* Go(CxPoint point, UIWindow* window = nullptr);

    // Geometry of the menu window: the top of the row of an index, the height of a row, and the size of
    // the whole window (borders included).
    float RowTop(int32 index) const;
    float RowHeight(int32 index) const;
    float WindowWidth() const;
    float WindowHeight() const;
    // The width of a text as menu windows draw it.
    static float TextWidth(const char* text);

    // The menu windows open now in the process (tests wait for them).
    static int32 OpenMenuWindows();

private:
    friend class UIMenuItem;
    void Link(UIMenuItem* item);
    int32 MarkByLabel(const char* label, bool firstOnly);

    std::vector<UIMenuItem*> mItems;
    UIMenu* mParent = nullptr;
};
