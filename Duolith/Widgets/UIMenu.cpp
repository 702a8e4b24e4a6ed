/*
 * Keeps the items of a pop-up menu, finds and marks them, measures the window they need and runs
 * the menu until the user has chosen. The menu owns its items and deletes them on removal and at
 * its own end. Items with a submenu make menus a tree: the searches for a mark or a chosen command
 * and the marking by label descend into it, while lookups by label or message code stay on one
 * level. Go runs a session that yields a command id, turns the id back into an item and then calls
 * the callbacks.
 */
#include "Duolith/Widgets/UIMenu.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

UIMenu::UIMenu(const char* items) {
    AddItems(items);
}

UIMenu::~UIMenu() {
    for (UIMenuItem* item : mItems)
        delete item;
    mItems.clear();
}

void UIMenu::Link(UIMenuItem* item) {
    item->mMenu = this;
}

// Bars separate the entries, a lone dash is a separator and a leading dash disables the item:
// "Open|-|-Recent" gives Open, a separator and a disabled Recent. Null adds nothing, but an empty
// string adds one item with an empty label.
void UIMenu::AddItems(const char* items) {
    if (items == nullptr)
        return;
    const char* start = items;
    for (;;) {
        const char* bar = std::strchr(start, '|');
        const std::string entry = bar != nullptr ? std::string(start, bar) : std::string(start);
        if (entry == "-") {
            AddSeparator();
        } else if (entry.size() > 1 && entry[0] == '-') {
            auto* item = new UIMenuItem(entry.c_str() + 1, static_cast<const CxMessage*>(nullptr), 0, 0);
            AddItem(item);
            item->SetEnabled(false);
        } else {
            AddItem(new UIMenuItem(entry.c_str(), static_cast<const CxMessage*>(nullptr), 0, 0));
        }
        if (bar == nullptr)
            break;
        // After a closing bar the rest is empty and still becomes an item, so "Quit|" adds two.
        start = bar + 1;
    }
}

// An index that is negative or not below the count appends. The menu owns the item from here on,
// and returning the menu lets calls be chained.
UIMenu* UIMenu::AddItem(UIMenuItem* item, int32 index) {
    if (item == nullptr)
        return this;
    if (index < 0 || index >= CountItems())
        mItems.push_back(item);
    else
        mItems.insert(mItems.begin() + index, item);
    Link(item);
    return this;
}

UIMenu* UIMenu::AddSubmenu(const char* label, UIMenu* submenu) {
    auto* item = new UIMenuItem(label, submenu);
    // The submenu learns its parent here; a null submenu is allowed and the entry is added all the
    // same.
    if (submenu != nullptr)
        submenu->mParent = this;
    mItems.push_back(item);
    Link(item);
    return this;
}

UIMenu* UIMenu::AddSeparator() {
    // A separator's entry is never linked: what is done to it touches only the entry.
    mItems.push_back(new UIMenuItem(UIMenuItem::SeparatorTag{}));
    return this;
}

void UIMenu::RemoveItemAt(int32 index) {
    if (index < 0 || index >= CountItems())
        return;
    UIMenuItem* item = mItems[static_cast<size_t>(index)];
    // The entry leaves the vector before it is deleted, so the menu holds no dangling pointer
    // while the item's destructor runs.
    mItems.erase(mItems.begin() + index);
    delete item;
}

void UIMenu::RemoveItem(UIMenuItem* item) {
    // An item that is not in this menu has index -1, which RemoveItemAt ignores, so it is not
    // deleted.
    RemoveItemAt(IndexOf(item));
}

int32 UIMenu::RemoveAllItems() {
    while (!mItems.empty())
        RemoveItemAt(0);
    return 0;
}

UIMenuItem* UIMenu::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems())
        return nullptr;
    return mItems[static_cast<size_t>(index)];
}

int32 UIMenu::IndexOf(const UIMenuItem* item) const {
    auto found = std::find(mItems.begin(), mItems.end(), item);
    return found == mItems.end() ? -1 : static_cast<int32>(found - mItems.begin());
}

UIMenuItem* UIMenu::FindItem(const char* label) const {
    // Null is sought as an empty label, since strcmp must not get a null pointer. The first match
    // wins.
    const char* wanted = label != nullptr ? label : "";
    for (UIMenuItem* item : mItems) {
        if (std::strcmp(item->Label(), wanted) == 0)
            return item;
    }
    return nullptr;
}

UIMenuItem* UIMenu::FindItemByWhat(uint32 code) const {
    for (UIMenuItem* item : mItems) {
        // Items without a message are passed over, whatever the code.
        if (item->Message() != nullptr && item->Message()->what == code)
            return item;
    }
    return nullptr;
}

int32 UIMenu::ClearMarks() {
    for (UIMenuItem* item : mItems) {
        // Only linked items that open a submenu go through SetMarked. Separators have no menu and
        // so take the other branch with the plain items.
        if (item->mMenu != nullptr && item->Submenu() != nullptr)
            item->SetMarked(false);
        else
            item->SetMarkedOwn(false);
    }
    // This is the number of items in the menu, not of marks cleared.
    return CountItems();
}

UIMenuItem* UIMenu::FindMarkedItem() const {
    return FindMarkedItemFrom(0);
}

// Submenus are searched in place, depth first and from their own start; the start index applies to
// this level only, and a negative one counts as 0. An item that opens a submenu is never the
// result, even if it is marked itself.
UIMenuItem* UIMenu::FindMarkedItemFrom(int32 start) const {
    for (int32 i = std::max(start, 0); i < CountItems(); ++i) {
        UIMenuItem* item = mItems[static_cast<size_t>(i)];
        if (item->Submenu() != nullptr) {
            if (UIMenuItem* found = item->Submenu()->FindMarkedItem())
                return found;
        } else if (item->IsMarked()) {
            return item;
        }
    }
    return nullptr;
}

int32 UIMenu::MarkByLabel(const char* label, bool firstOnly) {
    const char* wanted = label != nullptr ? label : "";
    // Each menu keeps its own flag, so with firstOnly the first match in every menu of the tree is
    // marked: one "Small" here and one in a submenu both get a mark.
    bool marked = false;
    for (UIMenuItem* item : mItems) {
        if (item->Submenu() != nullptr) {
            item->Submenu()->MarkByLabel(label, firstOnly);
            continue;
        }
        // The old mark goes first, so items that do not match end up unmarked.
        item->SetMarkedOwn(false);
        if (std::strcmp(item->Label(), wanted) == 0 && !(firstOnly && marked)) {
            item->SetMarkedOwn(true);
            marked = true;
        }
    }
    return CountItems();
}

int32 UIMenu::MarkItemsByLabel(const char* label) {
    return MarkByLabel(label, false);
}

int32 UIMenu::MarkFirstItemByLabel(const char* label) {
    return MarkByLabel(label, true);
}

float UIMenu::RowHeight(int32 index) const {
    const UIMenuItem* item = ItemAt(index);
    // An index without an item gets the height of a normal row.
    return item != nullptr && item->IsSeparator() ? kSeparatorHeight : kItemHeight;
}

// Adds up the rows above, as separators differ in height: below an item and a separator, row 2
// starts at kBorder + kItemHeight + kSeparatorHeight. With the item count as index it gives the
// bottom of the last row, which WindowHeight uses.
float UIMenu::RowTop(int32 index) const {
    float top = kBorder;
    for (int32 i = 0; i < index && i < CountItems(); ++i)
        top += RowHeight(i);
    return top;
}

float UIMenu::WindowHeight() const {
    return RowTop(CountItems()) + kBorder;
}

float UIMenu::TextWidth(const char* text) {
    if (text == nullptr || *text == 0)
        return 0;
    CxFontEngine* engine = CxFontEngine::Instance();
    // Without a loaded face the engine has nothing to measure with, so TextMeasure supplies the
    // width.
    if (engine->CountFaces() == 0)
        return TextMeasure::Width(text);
    int32 width = 0, height = 0;
    engine->MeasureText(text, static_cast<int32>(std::strlen(text)), engine->DefaultFont(), &width, &height);
    return static_cast<float>(width);
}

// Labels and shortcuts are two columns, each as wide as its widest text, even if those come from
// different rows: labels of 80 and 50 with a shortcut of 30 on the second need 80 + 30. The
// shortcut gap counts only if some item shows a shortcut.
float UIMenu::WindowWidth() const {
    float labels = 0, shortcuts = 0;
    for (const UIMenuItem* item : mItems) {
        if (item->IsSeparator())
            continue;
        labels = std::max(labels, TextWidth(item->ShownLabel().Text()));
        shortcuts = std::max(shortcuts, TextWidth(item->ShownShortcut().Text()));
    }
    const float content = kLabelLeft + labels + (shortcuts > 0 ? kShortcutGap + shortcuts : 0) + kRightMargin;
    // The minimum applies to the content; both borders are added after it, on top of the whole
    // number.
    return std::floor(std::max(content, kMinimumWidth)) + 2 * kBorder;
}

// ---- Showing ----

int32 UIMenu::OpenMenuWindows() {
    return UIMenuSession::OpenWindows();
}

namespace {

// The item of that command id: this menu's own items, then those of their submenus and of the submenus'
// submenus. Items that open a submenu are never the chosen one.
UIMenuItem* FindChosen(const UIMenu* menu, int32 commandId, int32 depth) {
    for (int32 i = 0; i < menu->CountItems(); ++i) {
        UIMenuItem* item = menu->ItemAt(i);
        if (item->Submenu() != nullptr) {
            // Go starts at depth 0, so menus at depth 2 are still searched but their submenus are
            // not. If ids repeat, the first match in depth-first order wins.
            if (depth < 2) {
                if (UIMenuItem* found = FindChosen(item->Submenu(), commandId, depth + 1))
                    return found;
            }
        } else if (item->CommandId() == commandId) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

UIMenuItem* UIMenu::Go(CxPoint point, UIWindow* window) {
    // A menu needs a window system and an owner; without them nothing would ever answer.
    if (CurrentWindowSystem() == WindowSystemKind::kNone)
        return nullptr;
    // The window may be null as long as some window is active.
    if (window == nullptr && UIWindow::ActiveWindow() == nullptr)
        return nullptr;
    // The pointer's rest before the press would bring a tooltip up under the open menu.
    CancelPendingHelp();
    int32 chosen = 0;
    {
        // The inner scope destroys the session before any callback runs, so a callback does not
        // meet this menu's session still alive.
        UIMenuSession session(this, point);
        chosen = session.Run();
    }
    // 0 stands for no choice, so an item whose command id is 0 could not be reported.
    if (chosen == 0)
        return nullptr;
    UIMenuItem* item = FindChosen(this, chosen, 0);
    if (item == nullptr)
        return nullptr;
    // The item's own callback comes before the menu's. It must leave the item alive, because the
    // menu's callback and the caller get the same pointer.
    if (item->GetCallback())
        item->GetCallback()(item);
    if (callback)
        callback(item);
    return item;
}
