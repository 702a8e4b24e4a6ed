#include "Duolith/Widgets/UIListView.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorArithmetic.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32 kListViewFlags = 0xC8;
constexpr uint32 kTracksMouse = 0x02;
constexpr float kDefaultGap = 2.0f;
constexpr float kDerivedIndent = 12.0f;
constexpr CxColor kDarkMarker = 0xFFFFD800;
constexpr CxColor kLightMarker = 0xFF000000;
constexpr uint32 kDarkLuminance = 96;
// Below this alpha a fading layer no longer takes an item pop-up.
constexpr float kPopupLayerAlpha = 0.1f;
constexpr float kPopupCloseAlpha = 0.7f;

uint32 MaskOf(int32 code) {
    if (code >= 1 && code <= 6)
        return 1u << (code - 1);
    return code == UIListView::kEventEmptyPress ? UIListView::kMaskEmptyPress : 0;
}

float RoundOffset(float v) {
    return std::floor(v + 0.499f);
}

// Brings the row's hidden count to the target, through Hide and Show so its subtree follows.
void SetHiddenCount(UIView* row, int32 target) {
    while (row->HiddenCount() < target)
        row->Hide();
    while (row->HiddenCount() > target)
        row->Show();
}

} // namespace

UIListView::UIListView(const CxRect& frame, const char* name, uint32 listFlags, NotifyFunction notify)
    : UIView(frame, name, 0x48, 1, 6000, 1, 6000, 0, 0), mNotify(notify) {
    InitFields(listFlags, float((UIListItem::DefaultLineHeight() >> 1) + 2));
}

UIListView::UIListView(uint32 listFlags) : UIView(CxRect(0, 0, 1, 1), "", 0x48, 1, 6000, 1, 6000, 0, 0) {
    InitFields(listFlags, kDerivedIndent);
}

void UIListView::InitFields(uint32 listFlags, float indent) {
    mListFlags = listFlags;
    mInitialWidth = mFrame.Width();
    mInitialHeight = mFrame.Height();
    mIndentBase = mIndentStep = indent;
    mGap = kDefaultGap;
    SetFlags(kListViewFlags | ((listFlags & kAcceptsItemDrops) ? kTracksMouse : 0));
    SetKind(kViewKind);
    SetSpacing(mGap);
    SetDataRect(CxRect(0, 0, 4096, 0), 1.0f, 1.0f);
    AddAcceptedCode(kItemDragMessage);
    if (listFlags & (kAcceptsItemDrops | kAcceptsFileDrops))
        AddAcceptedCode(kFileDropMessage);
}

UIListView::~UIListView() {
    ClosePopup();
    // Drawing items go with the view tree; the records of view items are the list's alone.
    for (int32 i = 0; i < mItems.CountItems(); ++i) {
        UIListItem* item = ItemAt(i);
        if (item->mContent != nullptr)
            delete item;
    }
    mItems.MakeEmpty();
}

// ---- Items ----

UIListItem* UIListView::ItemAt(int32 index) const {
    return static_cast<UIListItem*>(mItems.ItemAt(index));
}

UIListItem* UIListView::AddItem(UIListItem* item, int32 index, UIListItem* parent) {
    if (item == nullptr || IndexOf(item) >= 0 || item == parent)
        return nullptr;
    Insert(item, index, parent);
    return item;
}

UIListItem* UIListView::AppendItem(UIListItem* item, UIListItem* parent) {
    // An item that belongs to no list cannot be in this one; a parent on the last item's chain has its
    // last descendant at the end, where AddItem would append too.
    bool atEnd = item != nullptr && item->mList == nullptr && item != parent;
    if (atEnd && parent != nullptr) {
        const UIListItem* up = ItemAt(CountItems() - 1);
        int32 steps = 0;
        while (up != nullptr && up != parent && steps++ <= CountItems())
            up = up->mParent;
        atEnd = up == parent;
    }
    if (!atEnd)
        return AddItem(item, -1, parent);
    if (parent != nullptr) {
        parent->mChildCount += 1;
        item->mLevel = parent->mLevel + 1;
        item->mParent = parent;
    }
    Place(item, -1);
    return item;
}

UIListItem* UIListView::AddViewItem(UIView* content, int32 index, UIListItem* parent) {
    if (content == nullptr)
        return nullptr;
    auto* item = new UIListItem(this, content);
    Insert(item, index, parent);
    return item;
}

UIListItem* UIListView::AddTextItem(const char* text, int32 index, UIListItem* parent, CxFont* font) {
    auto* item = new UITextListItem(text, font);
    Insert(item, index, parent);
    return item;
}

void UIListView::Insert(UIListItem* item, int32 index, UIListItem* parent) {
    const int32 count = CountItems();
    int32 at = -1;
    if (parent == nullptr) {
        if (index >= 0 && index < count)
            at = index;
    } else {
        parent->mChildCount += 1;
        item->mLevel = parent->mLevel + 1;
        item->mParent = parent;
        const int32 p = IndexOf(parent);
        if (p >= 0) {
            int32 anchor = -1;
            if (index < 0) {
                for (int32 i = p; i < count; ++i) {
                    if (ItemAt(i)->mParent == parent)
                        anchor = i;
                }
            } else {
                int32 seen = 0;
                for (int32 i = p; i < count; ++i) {
                    if (ItemAt(i)->mParent == parent) {
                        anchor = i;
                        if (seen++ == index)
                            break;
                    }
                }
            }
            if (anchor < 0) {
                at = p + 1;
            } else {
                // Past the anchor child's descendants (and, appending, past anything as deep).
                const uint32 level = ItemAt(anchor)->mLevel;
                at = anchor + 1;
                while (at < count && (index < 0 ? ItemAt(at)->mLevel >= level : ItemAt(at)->mLevel > level))
                    ++at;
            }
        }
    }
    Place(item, at);
}

void UIListView::Place(UIListItem* item, int32 at) {
    mItems.AddItem(item, at);

    item->mList = this;
    UIView* row = item->RowView();
    if (item->mContent != nullptr && row->Kind() != kKindNone)
        row->CalcSizes();
    else
        row->UpdatePreferredSize();
    row->ResizeTo(row->preferredWidth, row->preferredHeight, true);
    AddChild(row, -1, 0);
    if (mAutoUpdate && Window() != nullptr)
        RelayoutItems(false);
}

void UIListView::RemoveItem(UIListItem* item, bool withDescendants) {
    if (item == nullptr || IndexOf(item) < 0)
        return;
    RemoveOne(item, withDescendants);
    if (mAutoUpdate)
        RelayoutItems(false);
}

void UIListView::RemoveOne(UIListItem* item, bool withDescendants) {
    if (mPopupItem == item)
        mPopupItem = nullptr;
    mItems.RemoveItem(item);
    if (item->mParent != nullptr && IndexOf(item->mParent) >= 0)
        item->mParent->mChildCount -= 1;
    if (withDescendants) {
        for (;;) {
            UIListItem* child = nullptr;
            for (int32 i = 0; i < CountItems() && child == nullptr; ++i) {
                if (ItemAt(i)->mParent == item)
                    child = ItemAt(i);
            }
            if (child == nullptr)
                break;
            RemoveOne(child, true);
        }
    } else {
        for (int32 i = 0; i < CountItems(); ++i) {
            if (ItemAt(i)->mParent == item)
                ItemAt(i)->mParent = nullptr;
        }
    }
    UIView* row = item->RowView();
    DeleteChild(row);
    if (row != item)
        delete item;
}

void UIListView::RemoveViewItem(UIView* content) {
    if (content == nullptr)
        return;
    for (int32 i = 0; i < CountItems(); ++i) {
        if (ItemAt(i)->mContent == content) {
            RemoveItem(ItemAt(i), false);
            return;
        }
    }
}

void UIListView::RemoveAllItems() {
    mPopupItem = nullptr;
    while (CountItems() > 0) {
        auto* item = static_cast<UIListItem*>(mItems.RemoveItem(CountItems() - 1));
        UIView* row = item->RowView();
        DeleteChild(row);
        if (row != item)
            delete item;
    }
}

void UIListView::DetachAllItems(std::vector<UIListItem*>* out) {
    mPopupItem = nullptr;
    while (CountItems() > 0) {
        auto* item = static_cast<UIListItem*>(mItems.RemoveItem(CountItems() - 1));
        RemoveChild(item->RowView());
        item->mList = nullptr;
        item->mParent = nullptr;
        item->mChildCount = 0;
        item->mLevel = 0;
        out->push_back(item);
    }
}

void UIListView::SortItems(int (*compare)(const void*, const void*)) {
    if (compare == nullptr)
        return;
    std::vector<UIListItem*> items;
    for (int32 i = 0; i < CountItems(); ++i)
        items.push_back(ItemAt(i));
    std::sort(items.begin(), items.end(),
              [compare](UIListItem* const& a, UIListItem* const& b) { return compare(&a, &b) < 0; });
    for (int32 i = 0; i < int32(items.size()); ++i)
        mItems.ReplaceItem(i, items[size_t(i)]);
    if (mAutoUpdate)
        RelayoutItems(false);
}

UIListItem* UIListView::VisibleItemAt(int32 n) const {
    const int32 index = IndexOfVisible(n);
    return index >= 0 ? ItemAt(index) : nullptr;
}

int32 UIListView::IndexOfVisible(int32 n) const {
    if (n < 0)
        return -1;
    for (int32 i = 0; i < CountItems(); ++i) {
        if (ItemAt(i)->mVisible && n-- == 0)
            return i;
    }
    return -1;
}

int32 UIListView::IndexOfData(const void* data) const {
    for (int32 i = 0; i < CountItems(); ++i) {
        if (ItemAt(i)->mData == data)
            return i;
    }
    return -1;
}

UIListItem* UIListView::FirstChild(const UIListItem* item) const {
    const int32 index = item != nullptr ? IndexOf(item) : -1;
    if (index < 0)
        return nullptr;
    for (int32 i = index + 1; i < CountItems(); ++i) {
        if (ItemAt(i)->mParent == item)
            return ItemAt(i);
    }
    return nullptr;
}

// ---- Events ----

void UIListView::NotifyFunctionOnly(int32 code, int32 index) {
    if (mNotify != nullptr)
        mNotify(this, code, index);
}

void UIListView::Deliver(int32 code, int32 index) {
    NotifyFunctionOnly(code, index);
    Notify(MaskOf(code), index);
}

void UIListView::Report(int32 code, int32 index, bool notifyNow) {
    if (notifyNow) {
        Deliver(code, index);
    } else {
        mPendingCode = code;
        mPendingIndex = index;
    }
}

void UIListView::FlushNotification() {
    if (mPendingCode != -1)
        Deliver(mPendingCode, mPendingIndex);
}

void UIListView::InvokeItem(UIListItem* item) {
    Deliver(kEventInvoked, IndexOf(item));
}

void UIListView::ReportContextPress(UIListItem* item) {
    Deliver(kEventContextPress, IndexOf(item));
}

// ---- Selection ----

void UIListView::SelectItem(UIListItem* item, bool toggle, bool notifyNow, bool allowPopup) {
    if (!notifyNow) {
        mPendingCode = -1;
        mPendingIndex = 0;
    }
    const int32 index = IndexOf(item);
    if (index < 0)
        return;
    if (item->mSelected) {
        if (!toggle) {
            DeselectAllExcept(index);
            ClosePopup();
            if (allowPopup)
                OpenPopup(item, false);
            Report(kEventReselected, index, notifyNow);
        } else {
            item->Deselect();
            ClosePopup();
            Report(kEventDeselected, index, notifyNow);
        }
        return;
    }

    const int32 kind = item->mSelectionKind;
    if (kind == -2) {
        Report(kEventSelected, index, notifyNow);
        return;
    }
    if (kind < 0 || kind > 7)
        return;
    // Which selected items a new selection of this kind clears; reported ones tell the function.
    auto clears = [&](const UIListItem* other) {
        switch (kind) {
        case 0:
        case 1:
            return true;
        case 2:
            return other->mGroup == item->mGroup;
        case 3:
            return other->mGroup != item->mGroup;
        case 4:
        case 5:
            return other->mParent == item->mParent;
        case 6:
            return other->mParent == item->mParent && other->mGroup == item->mGroup;
        default:
            return other->mParent == item->mParent && other->mGroup != item->mGroup;
        }
    };
    bool clearing = true;
    if (kind == 0)
        clearing = !(toggle && !(mListFlags & kSingleSelection));
    else if (kind == 4)
        clearing = !toggle;
    const bool reported = kind != 0 || (mListFlags & kReportDeselections);
    if (clearing) {
        for (int32 i = 0; i < CountItems(); ++i) {
            UIListItem* other = ItemAt(i);
            if (other == item || !other->mSelected || !clears(other))
                continue;
            other->Deselect();
            if (reported)
                NotifyFunctionOnly(kEventDeselected, i);
        }
    }
    item->Select();
    ClosePopup();
    if (allowPopup)
        OpenPopup(item, kind == 0);
    Report(kEventSelected, index, notifyNow);
}

void UIListView::SelectRange(UIListItem* item, bool notifyNow) {
    const int32 target = IndexOf(item);
    if (target < 0)
        return;
    int32 anchor = -1;
    for (int32 i = 0; i < CountItems(); ++i) {
        if (ItemAt(i)->mSelected && (anchor < 0 || std::abs(i - target) < std::abs(anchor - target)))
            anchor = i;
    }
    if (anchor < 0)
        return;
    const int32 from = std::min(anchor, target), to = std::max(anchor, target);
    for (int32 i = from; i <= to; ++i) {
        UIListItem* each = ItemAt(i);
        if (each != nullptr && !each->mSelected)
            SelectItem(each, true, notifyNow, true);
    }
}

void UIListView::SelectIndex(int32 index) {
    UIListItem* item = ItemAt(index);
    if (item == nullptr)
        return;
    item->Select();
    Notify(MaskOf(kEventSelected), index);
}

void UIListView::SelectAll() {
    for (int32 i = 0; i < CountItems(); ++i) {
        UIListItem* item = ItemAt(i);
        if (!item->mSelected)
            NotifyFunctionOnly(kEventSelected, i);
        item->Select();
    }
    Notify(MaskOf(kEventSelected), -1);
}

void UIListView::DeselectAll() {
    for (int32 i = 0; i < CountItems(); ++i)
        ItemAt(i)->Deselect();
}

void UIListView::DeselectAllExcept(int32 index) {
    for (int32 i = 0; i < CountItems(); ++i) {
        UIListItem* item = ItemAt(i);
        if (i == index || !item->mSelected)
            continue;
        item->Deselect();
        NotifyFunctionOnly(kEventDeselected, i);
    }
    Notify(MaskOf(kEventDeselected), -1);
}

int32 UIListView::CurrentSelection(int32 n) const {
    if (n < 0)
        return -1;
    for (int32 i = 0; i < CountItems(); ++i) {
        if (ItemAt(i)->mSelected && n-- == 0)
            return i;
    }
    return -1;
}

UIListItem* UIListView::SelectedItem(int32 n) const {
    return ItemAt(CurrentSelection(n));
}

// ---- The item pop-up ----

void UIListView::SetItemPopupHooks(PopupOpenHook open, PopupCloseHook close) {
    mPopupOpen = open;
    mPopupClose = close;
}

float UIListView::LayerAlpha() const {
    UIWindow* window = Window();
    if (window == nullptr)
        return 1.0f;
    const UIView* top = this;
    while (top->Parent() != nullptr)
        top = top->Parent();
    if (top == window->RootView())
        return 1.0f;
    UILayer* layer = window->FindLayer(top);
    if (layer == nullptr)
        return 1.0f;
    float alpha = 1.0f;
    window->GetLayerInfo(layer, nullptr, &alpha, nullptr, nullptr);
    return alpha;
}

void UIListView::OpenPopup(UIListItem* item, bool checkLayer) {
    if (mPopupOpen == nullptr)
        return;
    if (checkLayer && (Window() == nullptr || LayerAlpha() < kPopupLayerAlpha))
        return;
    mPopupHandle = mPopupOpen(this, item);
    mPopupScroll = ScrollOffset();
    mPopupItem = item;
    mPopupItemTopLeft = item->RowView()->Frame().LeftTop();
}

void UIListView::ClosePopup() {
    if (mPopupHandle != nullptr && mPopupClose != nullptr)
        mPopupClose(this, mPopupHandle);
    mPopupHandle = nullptr;
}

void UIListView::Notice(uint32 code) {
    if (code == kNoticeDrag || code == kNoticeHide || code == kNoticeRemoved)
        ClosePopup();
}

// ---- Outline ----

void UIListView::RecomputeVisible() {
    for (int32 i = 0; i < CountItems(); ++i) {
        UIListItem* item = ItemAt(i);
        bool visible = true;
        // Bounded by the item count, so a parent chain that loops cannot hang the walk.
        int32 steps = 0;
        for (const UIListItem* up = item->mParent; up != nullptr && visible && steps <= CountItems();
             up = up->mParent, ++steps)
            visible = up->mExpanded;
        item->SetVisible(visible);
    }
}

void UIListView::ChangeExpansion(UIListItem* item, bool expanded) {
    ClosePopup();
    item->mExpanded = expanded;
    RecomputeVisible();
    RelayoutItems(false);
    Deliver(kEventExpansion, IndexOf(item));
}

void UIListView::Expand(int32 index) {
    UIListItem* item = ItemAt(index);
    if (item != nullptr && !item->mExpanded)
        ChangeExpansion(item, true);
}

void UIListView::Collapse(int32 index) {
    UIListItem* item = ItemAt(index);
    if (item != nullptr && item->mExpanded)
        ChangeExpansion(item, false);
}

void UIListView::SetExpanded(UIListItem* item, bool expanded) {
    if (item != nullptr && IndexOf(item) >= 0 && item->mExpanded != expanded)
        ChangeExpansion(item, expanded);
}

void UIListView::ExpandAll() {
    for (int32 i = 0; i < CountItems(); ++i)
        ItemAt(i)->mExpanded = true;
    RecomputeVisible();
    RelayoutItems(false);
    Deliver(kEventExpansion, 0);
}

void UIListView::CollapseAll() {
    for (int32 i = 0; i < CountItems(); ++i)
        ItemAt(i)->mExpanded = false;
    RecomputeVisible();
    RelayoutItems(false);
    Notify(kMaskCollapseAll, 0);
}

void UIListView::SetAutoUpdate(bool on) {
    mAutoUpdate = on;
    if (!on)
        return;
    RecomputeVisible();
    if (Window() != nullptr)
        RelayoutItems(false);
}

// ---- Layout and scrolling ----

float UIListView::PlaceRows(float sx, float sy, bool movesOnly, bool* placedAny) {
    const float left = mFrame.left, top = mFrame.top, width = mFrame.Width();
    const int32 hidden = HiddenCount();
    float y = -sy;
    const float x = -sx;
    for (int32 i = 0; i < CountItems(); ++i) {
        UIListItem* item = ItemAt(i);
        UIView* row = item->RowView();
        if (!item->mVisible) {
            if (!movesOnly)
                SetHiddenCount(row, hidden + 1);
            continue;
        }
        if (placedAny != nullptr)
            *placedAny = true;
        if (item->mContent != nullptr) {
            const float indent = mIndentBase + float(item->mLevel) * mIndentStep;
            row->MoveTo(CxPoint(left + x + indent, top + y), false);
            if (!movesOnly) {
                row->LayoutTo(width - indent, 10);
                SetHiddenCount(row, hidden);
            }
        } else {
            row->MoveTo(CxPoint(left + x, top + y), false);
            if (!movesOnly) {
                row->ResizeTo(width, row->Frame().Height(), true);
                SetHiddenCount(row, hidden);
            }
        }
        y += row->Frame().Height() + mGap;
    }
    return y;
}

void UIListView::RelayoutItems(bool force) {
    if (!force && !mAutoUpdate)
        return;
    UIWindow* window = Window();
    if (window != nullptr && !window->LockViews())
        return;
    const CxPoint before = ScrollOffset();
    const float sx = RoundOffset(before.x), sy = RoundOffset(before.y);
    bool placedAny = false;
    float y = PlaceRows(sx, sy, false, &placedAny);
    if (placedAny)
        y -= mGap;
    SetDataRect(CxRect(0, 0, mFrame.Width(), y + sy), 1.0f, 1.0f);
    const CxPoint after = ScrollOffset();
    if (after != before)
        PlaceRows(RoundOffset(after.x), RoundOffset(after.y), true, nullptr);
    Invalidate(0);
    if (window != nullptr)
        window->UnlockViews();
}

void UIListView::GetMetrics(float* indentBase, float* indentStep, float* gap) const {
    if (indentBase != nullptr)
        *indentBase = mIndentBase;
    if (indentStep != nullptr)
        *indentStep = mIndentStep;
    if (gap != nullptr)
        *gap = mGap;
}

void UIListView::SetMetrics(float indentBase, float indentStep, float gap) {
    if (indentBase >= 0)
        mIndentBase = indentBase;
    if (indentStep >= 0)
        mIndentStep = indentStep;
    if (gap >= 0) {
        mGap = gap;
        SetSpacing(gap);
    }
    if (mAutoUpdate)
        RelayoutItems(false);
}

void UIListView::ScrollTo(CxPoint offset) {
    UIWindow* window = Window();
    if (window != nullptr && !window->LockViews())
        return;
    UIView::ScrollTo(offset);
    if (mAutoUpdate)
        RelayoutItems(false);
    else
        Invalidate(0);
    if (window != nullptr)
        window->UnlockViews();
}

void UIListView::ScrollItem(UIListItem* item, bool toMiddle) {
    if (item == nullptr || IndexOf(item) < 0)
        return;
    const CxRect row = item->RowView()->Frame();
    CxPoint offset = ScrollOffset();
    offset.y += row.top - mFrame.top;
    if (toMiddle)
        offset.y -= mFrame.Height() / 2;
    ScrollTo(offset);
    for (bool vertical : {false, true}) {
        if (UIView* bar = ScrollBar(vertical))
            bar->Invalidate(0);
    }
    Invalidate(0);
}

void UIListView::ScrollToItem(UIListItem* item) {
    ScrollItem(item, true);
}

void UIListView::ScrollItemToTop(UIListItem* item) {
    ScrollItem(item, false);
}

bool UIListView::Layout(float width, float height) {
    // The parent may have placed the frame without moving the rows: a moved list lays them out too.
    const CxPoint at = mFrame.LeftTop();
    if (width == mLaidOutWidth && height == mLaidOutHeight && CountItems() == mLaidOutCount &&
        at == mLaidOutAt)
        return false;
    mLaidOutWidth = width;
    mLaidOutHeight = height;
    mLaidOutCount = CountItems();
    mLaidOutAt = at;
    // Rows span the width being laid out, which the parent may give the frame only afterwards.
    if (width != mFrame.Width() || height != mFrame.Height())
        ResizeTo(width, height, false);
    if (Kind() == kViewKind)
        RelayoutItems(false);
    return false;
}

void UIListView::CalcSizes() {
    const bool hadPreferred = preferredWidth >= 0;
    if (!mAutoUpdate) {
        if (hadPreferred) {
            preferredWidth = mFrame.Width();
            preferredHeight = mFrame.Height();
        }
        return;
    }
    // The rows scroll inside the list: they never widen or lengthen it, so only the own limits count.
    minWidth = baseMinWidth;
    maxWidth = baseMaxWidth;
    minHeight = baseMinHeight;
    maxHeight = baseMaxHeight;
    if (Kind() == kViewKind) {
        preferredWidth = hadPreferred ? mFrame.Width() : mInitialWidth;
        preferredHeight = hadPreferred ? mFrame.Height() : mInitialHeight;
    }
    ApplySizeRules();
}

// ---- Drawing and the mouse ----

CxColor UIListView::MarkerColor() const {
    return ColorLuminance(mBackgroundColor) < kDarkLuminance ? kDarkMarker : kLightMarker;
}

CxRect UIListView::DropBand() const {
    UIListItem* marked = ItemAt(mDropIndex);
    if (marked == nullptr)
        return CxRect(mFrame.left, mFrame.top, mFrame.right, mFrame.top + mGap);
    const CxRect row = marked->RowView()->Frame();
    if (mDropAfter)
        return CxRect(mFrame.left, row.bottom, mFrame.right, row.bottom + mGap);
    return CxRect(mFrame.left, row.top - mGap, mFrame.right, mDropIndex == 0 ? row.top + mGap : row.top);
}

void UIListView::SetDropMarker(int32 index, bool after) {
    if (mDropIndex >= 0)
        InvalidateRect(DropBand(), false, 0);
    mDropIndex = index;
    mDropAfter = after;
    if (index >= 0) {
        mLastDropIndex = index;
        InvalidateRect(DropBand(), false, 0);
    }
}

void UIListView::Draw(CxBufferWindow& target, CxRect) {
    if (mPopupHandle != nullptr) {
        const bool moved = mPopupItem == nullptr || ScrollOffset() != mPopupScroll ||
                           mPopupItem->RowView()->Frame().LeftTop() != mPopupItemTopLeft;
        if (LayerAlpha() < kPopupCloseAlpha || moved)
            ClosePopup();
    }
    mBackgroundColor = ColorManager::Resolve(0xF60000);
    FillRect(target, mFrame, kFillCopy, mBackgroundColor);
    UIListItem* marked = ItemAt(mDropIndex);
    if (marked != nullptr) {
        const CxRect row = marked->RowView()->Frame();
        const CxRect band = mDropAfter ? CxRect(mFrame.left, row.bottom, mFrame.right, row.bottom + mGap)
                                       : CxRect(mFrame.left, row.top - mGap, mFrame.right, row.top);
        FillRect(target, band, kFillBlend, MarkerColor());
    }
}

void UIListView::MouseDown(CxPoint, uint32, int32, uint32) {
    // The selection and the pop-up are what the window thread paints: changed under the view lock (the
    // press runs on the mouse worker); the owner hears of it afterwards.
    std::vector<int32> deselected;
    {
        const UIViewLock lock(Window(), UIViewLock::kWait, true);
        if (!lock.Held())
            return;
        for (int32 i = 0; (mListFlags & kEmptyPressDeselects) && i < CountItems(); ++i) {
            UIListItem* item = ItemAt(i);
            if (!item->mSelected)
                continue;
            item->Deselect();
            deselected.push_back(i);
        }
        ClosePopup();
    }
    if (mListFlags & kEmptyPressDeselects) {
        for (const int32 index : deselected)
            NotifyFunctionOnly(kEventDeselected, index);
        Notify(MaskOf(kEventDeselected), -1);
    }
    Deliver(kEventEmptyPress, 0);
}

void UIListView::MouseWheel(CxPoint point, float delta, uint32 modifiers) {
    // The wheel belongs to the linked scroll bars; a list without them does not scroll by it.
    UIView* bar = ScrollBar(true) != nullptr ? ScrollBar(true) : ScrollBar(false);
    if (bar != nullptr)
        bar->MouseWheel(point, delta, modifiers);
}
