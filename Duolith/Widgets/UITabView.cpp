/*
 * Holds the tab records and keeps their pages, cached labels and hidden flags in step as tabs are
 * added, replaced, removed or picked. Renaming or recolouring a tab drops its label, and the next
 * LayoutTabs builds it again, repaints its bitmap and places the pages. The selection moves
 * through SwitchTo, which runs the callbacks and shows or hides pages but does no layout, so its
 * callers lay out afterwards. Clicks are tested against the label bitmaps of the last layout.
 * CalcSizes takes its limits from the children and then adds the strip's height, which is known
 * once the labels are placed.
 */
#include "Duolith/Widgets/UITabView.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxShapeList.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32 kTabViewFlags = 0x48;

// The copy comes from malloc, so it is given back with std::free. A null name falls back to the
// page's view name, then to an empty string; the result is null when the allocation fails, which
// IndexOf allows for.
char* CopyName(const char* name, const UIView* page) {
    if (name == nullptr)
        name = page != nullptr ? page->Name() : nullptr;
    if (name == nullptr)
        name = "";
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, name, length + 1);
    return copy;
}

} // namespace

UITabView::UITabView(const CxRect& frame, const char* name, uint32 style)
    : UIView(frame, name, kTabViewFlags, 1, 6000, 1, 6000, 0, 0), mStyle(style) {
    SetFlags(kTabViewFlags);
    SetKind(kViewKind);
}

// The one-by-one frame stands for a view not yet placed: AddTab and SetTabColors lay out only at a
// width above 1, and CalcSizes then measures at the preferred size instead.
UITabView::UITabView(uint32 style) : UITabView(CxRect(0, 0, 1, 1), nullptr, style) {}

UITabView::~UITabView() {
    if (mFont != nullptr)
        mFont->Release();
    for (int32 i = 0; i < CountTabs(); ++i)
        FreeRecord(TabAt(i));
    mTabs.MakeEmpty();
}

// The page is left alone: it is a child view, which RemoveTab and SetTabPage hand to DeleteChild.
void UITabView::FreeRecord(TabRecord* tab) {
    ReleaseBitmap(tab);
    delete tab->label;
    std::free(tab->name);
    delete tab;
}

// A bitmap the record does not own is merely forgotten. Clearing the pointer matters as well as
// the delete, since PlaceLabels paints a new bitmap only where it finds none.
void UITabView::ReleaseBitmap(TabRecord* tab) {
    if (tab->ownsBitmap)
        delete tab->bitmap;
    tab->bitmap = nullptr;
    tab->ownsBitmap = false;
}

// The null label tells PlaceLabels to call the renderer again. The old bitmap stays until then,
// but HitsLabel and Draw pass over a tab without a label.
void UITabView::DropLabel(TabRecord* tab) {
    delete tab->label;
    tab->label = nullptr;
}

// False means that an attached view was refused the lock. Unattached, the result is true with
// *locked false, so the caller goes on and UnlockIfLocked gives nothing back.
bool UITabView::LockIfAttached(bool* locked) {
    *locked = false;
    if (Window() == nullptr)
        return true;
    *locked = Window()->LockViews();
    return *locked;
}

void UITabView::UnlockIfLocked(bool locked) {
    if (locked && Window() != nullptr)
        Window()->UnlockViews();
}

// ---- Tabs ----

void UITabView::AddTab(const char* name, UIView* page, int32 index, TabCallback callback) {
    auto* tab = new TabRecord;
    tab->page = page;
    tab->name = CopyName(name, page);
    tab->callback = callback;
    // A negative index becomes the tab count: with 3 tabs, -1 inserts at 3, the end.
    mTabs.AddItem(tab, index >= 0 ? index : CountTabs());
    if (page != nullptr && page->Window() == nullptr)
        AddChild(page, -1, 1);
    // The new record starts with hidden false, so this layout hides its page when the tab is not
    // the selected one.
    if (Window() != nullptr && Frame().Width() > 1.0f)
        LayoutTabs(Frame());
}

void UITabView::RemoveTab(int32 index) {
    TabRecord* tab = TabAt(index);
    if (tab == nullptr)
        return;
    // The tab that moves into the selected one's place takes over; one before it shifts the index.
    bool update = false;
    // With tab 3 selected, removing tab 1 gives 2, the same page at its new index; removing tab 3
    // keeps 3, now the tab that followed it.
    int32 selection = mSelected;
    if (index == mSelected) {
        update = true;
    } else if (mSelected > index) {
        selection = mSelected - 1;
        update = true;
    }
    if (tab->page != nullptr)
        DeleteChild(tab->page);
    mTabs.RemoveItem(index);
    ReleaseBitmap(tab);
    delete tab->label;
    std::free(tab->name);
    delete tab;
    if (update) {
        bool locked = false;
        LockIfAttached(&locked);
        // After a mere shift the selected page is already shown, so its tab callback stays silent
        // while the selection notifications run with the new index. A tab that takes over was
        // hidden, so it is shown and hears kCodeSelected.
        SwitchTo(selection);
        if (Window() != nullptr)
            LayoutTabs(Frame());
        UnlockIfLocked(locked);
    }
    LayoutTabs(Frame());
}

void UITabView::SetTabName(int32 index, const char* name) {
    TabRecord* tab = TabAt(index);
    if (tab == nullptr)
        return;
    std::free(tab->name);
    tab->name = CopyName(name, tab->page);
    // The text is part of the cached label. A longer name can also change the number of rows, and
    // with it where the pages start, hence the full layout.
    DropLabel(tab);
    LayoutTabs(Frame());
}

void UITabView::SetTabPage(int32 index, UIView* page) {
    TabRecord* tab = TabAt(index);
    if (tab == nullptr)
        return;
    bool locked = false;
    // A refused lock leaves the old page and the record untouched.
    if (!LockIfAttached(&locked))
        return;
    if (tab->page != nullptr)
        DeleteChild(tab->page);
    tab->page = page;
    if (page != nullptr)
        AddChild(page, -1, 1);
    // The new page counts as shown, whatever the old one was. For an unselected tab the layout
    // below finds that mismatch and hides the page; left at true, the flag would make it skip the
    // hiding.
    tab->hidden = false;
    LayoutTabs(Frame());
    UnlockIfLocked(locked);
}

void UITabView::SetTabColors(int32 index, uint32 selectedBackground, uint32 selectedTextColor) {
    TabRecord* tab = TabAt(index);
    if (tab == nullptr)
        return;
    // The flag tells colours set here from the record's zero defaults.
    tab->ownColors = true;
    tab->selectedBackground = selectedBackground;
    tab->selectedTextColor = selectedTextColor;
    DropLabel(tab);
    if (Window() != nullptr && Frame().Width() > 1.0f)
        LayoutTabs(Frame());
}

// No layout follows here, so labels are neither painted nor hit until they are placed again.
void UITabView::DropTabImages() {
    for (int32 i = 0; i < CountTabs(); ++i) {
        ReleaseBitmap(TabAt(i));
        DropLabel(TabAt(i));
    }
}

// Draw compares the resolved first colour with its cache and rebuilds the labels when it differs.
void UITabView::SetLabelColors(uint32 unselected, uint32 selected, uint32 unselectedText,
                               uint32 selectedText) {
    mLabelColors[0] = unselected;
    mLabelColors[1] = selected;
    mLabelColors[2] = unselectedText;
    mLabelColors[3] = selectedText;
}

// Writes four values, so the caller's array must have room for them.
void UITabView::GetLabelColors(uint32* colors) const {
    std::copy(std::begin(mLabelColors), std::end(mLabelColors), colors);
}

// ---- Queries ----

UIView* UITabView::PageAt(int32 index) const {
    const TabRecord* tab = TabAt(index);
    return tab != nullptr ? tab->page : nullptr;
}

const char* UITabView::TabName(int32 index) const {
    const TabRecord* tab = TabAt(index);
    return tab != nullptr ? tab->name : nullptr;
}

const CxBufferWindow* UITabView::TabBitmap(int32 index) const {
    const TabRecord* tab = TabAt(index);
    return tab != nullptr ? tab->bitmap : nullptr;
}

// The rectangle is relative to the strip's top left corner, not to the window; it is empty while
// the tab has no label.
CxRect UITabView::TabLabelRect(int32 index) const {
    const TabRecord* tab = TabAt(index);
    return tab != nullptr && tab->label != nullptr ? tab->label->Frame() : CxRect();
}

// Labels 60, 70 and 50 wide with advances 58, 68 and 48 end at 60, 128 and 176 on one row, so the
// result is 176, or 70 when the strip wraps. A corner view 20 wide makes that 196 or 90.
float UITabView::LabelsWidth() const {
    float width = 0, x = 0;
    for (int32 i = 0; i < CountTabs(); ++i) {
        const TabRecord* tab = TabAt(i);
        if (tab->label == nullptr)
            continue;
        const float label = tab->label->Frame().Width();
        width = std::max(width, (mStyle & kStyleWrap) ? label : x + label);
        x += tab->advance;
    }
    if (cornerView != nullptr)
        width += cornerView->preferredWidth;
    return width;
}

bool UITabView::IsTabHidden(int32 index) const {
    const TabRecord* tab = TabAt(index);
    return tab != nullptr && tab->hidden;
}

// The match is exact, case included. With equal names the lowest index wins, and a null name gives
// -1.
int32 UITabView::IndexOf(const char* name) const {
    for (int32 i = 0; i < CountTabs() && name != nullptr; ++i) {
        if (TabAt(i)->name != nullptr && std::strcmp(TabAt(i)->name, name) == 0)
            return i;
    }
    return -1;
}

int32 UITabView::IndexOfPageName(const char* name) const {
    for (int32 i = 0; i < CountTabs() && name != nullptr; ++i) {
        const UIView* page = TabAt(i)->page;
        if (page != nullptr && std::strcmp(page->Name(), name) == 0)
            return i;
    }
    return -1;
}

int32 UITabView::IndexOfPageTag(uint32 tag) const {
    for (int32 i = 0; i < CountTabs(); ++i) {
        if (TabAt(i)->page != nullptr && TabAt(i)->page->Tag == tag)
            return i;
    }
    return -1;
}

// ---- Selection ----

void UITabView::SwitchTo(int32 index) {
    for (int32 i = 0; i < CountTabs(); ++i) {
        TabRecord* tab = TabAt(i);
        if (i != index && !tab->hidden) {
            if (tab->callback != nullptr)
                tab->callback(this, i, kCodeDeselected);
            if (tab->page != nullptr)
                tab->page->Hide();
            tab->hidden = true;
            DropLabel(tab);
        } else if (i == index && tab->hidden) {
            if (tab->callback != nullptr)
                tab->callback(this, i, kCodeSelected);
            if (tab->page != nullptr)
                tab->page->Show();
            tab->hidden = false;
            DropLabel(tab);
        }
    }
    // Set before the two notifications, so they read the new index from Selection(). They run even
    // when no page changed state.
    mSelected = index;
    if (selectionChanged)
        selectionChanged(this);
    if (mSelectionCallback != nullptr)
        mSelectionCallback(this, index);
}

void UITabView::Select(int32 index, bool force) {
    if (index < 0)
        return;
    // The switch goes on without the lock as it always did; only a lock taken here is given back.
    bool locked = false;
    LockIfAttached(&locked);
    // With force, choosing the selected tab again repeats the selection notifications, though not
    // the callback of a tab already shown.
    if (force || index != mSelected)
        SwitchTo(index);
    if (Window() != nullptr)
        LayoutTabs(Frame());
    UnlockIfLocked(locked);
}

// ---- The mouse ----

bool UITabView::HitsLabel(const TabRecord* tab, CxPoint point) const {
    if (tab->bitmap == nullptr || tab->label == nullptr)
        return false;
    const CxRect label = tab->label->Frame();
    // From window to bitmap coordinates: with the view at 100 and the label at 60, a point at 175
    // gives 15.
    const int32 x = static_cast<int32>(point.x - mFrame.left - label.left);
    const int32 y = static_cast<int32>(point.y - mFrame.top - label.top);
    if (x < 0 || y < 0 || x >= tab->bitmap->Width() || y >= tab->bitmap->Height())
        return false;
    const CxPoint origin = tab->bitmap->Origin();
    // An alpha of 0 is a miss, so a press on a label's transparent corner can still reach a label
    // lying under it.
    return (tab->bitmap->PixelAt(CxPoint(origin.x + float(x), origin.y + float(y))) >> 24) != 0;
}

void UITabView::MouseDown(CxPoint point, uint32, int32, uint32) {
    bool locked = false;
    if (!LockIfAttached(&locked))
        return;
    const TabRecord* selected = TabAt(mSelected);
    int32 hit = -1;
    // Labels can overlap, so they are tested from the top down: the selected one, which Draw
    // paints last, then the others from last to first. A press on the selected label leaves hit at
    // -1 and changes nothing.
    if (selected == nullptr || !HitsLabel(selected, point)) {
        for (int32 i = CountTabs() - 1; i >= 0 && hit < 0; --i) {
            if (HitsLabel(TabAt(i), point))
                hit = i;
        }
    }
    if (hit >= 0) {
        if (hit != mSelected)
            SwitchTo(hit);
        LayoutTabs(Frame());
    }
    UnlockIfLocked(locked);
}

// ---- Sizes ----

bool UITabView::Layout(float width, float height) {
    // Lays out at the offered size from the frame's present top left. The false result asks for no
    // second measuring.
    if (Kind() == kViewKind)
        LayoutTabs(CxRect(mFrame.left, mFrame.top, mFrame.left + width, mFrame.top + height));
    return false;
}

void UITabView::CalcSizes() {
    // Read before preferredWidth is overwritten below; a negative value makes plain children
    // measure again too.
    const bool renew = preferredWidth < 0;
    if (cornerView != nullptr) {
        if (cornerView->Kind() != kKindNone)
            cornerView->CalcSizes();
        else
            cornerView->UpdatePreferredSize();
    }
    for (int32 i = 0; i < CountChildren(); ++i) {
        UIView* child = ChildAt(i);
        if (child->Kind() != kKindNone)
            child->CalcSizes();
        else if (renew || child->preferredWidth < 0)
            child->UpdatePreferredSize();
    }
    if (Kind() == kViewKind) {
        float largestMinW = 0, largestMinH = 0, largestMaxW = 0, largestMaxH = 0, prefW = 0, prefH = 0;
        float smallestMaxW = 100000, smallestMaxH = 100000;
        for (int32 i = 0; i < CountChildren(); ++i) {
            const UIView* child = ChildAt(i);
            largestMinW = std::max(largestMinW, child->minWidth);
            largestMinH = std::max(largestMinH, child->minHeight);
            largestMaxW = std::max(largestMaxW, child->maxWidth);
            largestMaxH = std::max(largestMaxH, child->maxHeight);
            smallestMaxW = std::min(smallestMaxW, child->maxWidth);
            smallestMaxH = std::min(smallestMaxH, child->maxHeight);
            prefW = std::max(prefW, child->preferredWidth);
            prefH = std::max(prefH, child->preferredHeight);
        }
        // One page shows at a time, so the minimum is the largest of the children's, not their
        // sum.
        minWidth = largestMinW;
        minHeight = largestMinH;
        // With minimums 100 and 300 and maximums 200 and 500, the flag gives 300, as the narrowest
        // maximum may not fall below the largest minimum; without it the result is 500.
        maxWidth =
            (Flags() & kFlagColumnNarrowestMaximum) ? std::max(largestMinW, smallestMaxW) : largestMaxW;
        maxHeight = (Flags() & kFlagRowLowestMaximum) ? std::max(largestMinH, smallestMaxH) : largestMaxH;
        preferredWidth = prefW;
        preferredHeight = prefH;
        // Measured where the view stands, at the size it has once placed: the pages are laid out with the
        // labels, and a layout that finds the view's frame unchanged does not place them again.
        const bool placed = mFrame.Width() > 1 && mFrame.Height() > 1;
        LayoutTabs(placed ? mFrame
                          : CxRect(mFrame.left, mFrame.top, mFrame.left + prefW, mFrame.top + prefH));
        // Needs the layout above, which sets mRows and mRowHeight. Two rows of 24 add 48 to the
        // three heights, as the children's sizes leave out the strip.
        const float strip = float(mRows) * mRowHeight;
        minHeight += strip;
        maxHeight += strip;
        preferredHeight += strip;
    }
    ApplySizeRules();
}
