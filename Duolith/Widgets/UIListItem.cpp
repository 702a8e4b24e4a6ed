/*
 * Implements one row of a list view: its selection state, its presses and drags, and the expander
 * and drop marker painted on it. A press runs from MouseDown through PrimaryPress to RunDrag, and
 * mHandlingPress stays set along the way so that a second press is dropped. State that the window
 * thread paints is changed under the view lock, while callbacks to the owner run after it is
 * released. A drop may delete the item, so responsibility for clearing the flag is handed from
 * step to step. Two free functions draw the disclosure triangle and shorten text to a width.
 */
#include "Duolith/Widgets/UIListItem.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr uint32 kItemViewFlags = 0x08;
constexpr uint32 kPrimary = 0x1;
constexpr uint32 kSecondary = 0x2;
constexpr uint32 kShift = 0x1;
constexpr uint32 kControl = 0x2;
// The hold that starts a drag: 50 reads of the pointer, 10 ms apart.
constexpr int32 kHoldPolls = 50;
constexpr int64 kHoldPollInterval = 10000;
constexpr CxColor kBoxColor = 0xFF000000;
constexpr uint32 kTriangleColor = 0xFC014E;
constexpr CxColor kDragImageBackground = 0xFFFFFFFF;

// Clears the item's press guard when a press ends, unless the item may be gone by then.
class PressGuard {
public:
    explicit PressGuard(std::atomic<bool>& flag) : mFlag(&flag) {}
    ~PressGuard() {
        if (mFlag != nullptr)
            mFlag->store(false);
    }
    // Called before the press is handed on; from then on the destructor writes nothing, and the
    // function that takes over clears the flag.
    void Abandon() { mFlag = nullptr; }

private:
    std::atomic<bool>* mFlag;
};

int32 Trunc(float v) {
    return static_cast<int32>(v);
}

// Start of the character that byte index i lies in (continuation bytes go with their lead byte).
bool IsContinuation(char c) {
    // In UTF-8 such bytes run from 0x80 to 0xBF: "é" is C3 A9, and A9 & C0 is 80, so a cut between
    // the two would split it.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int32 MeasureWidth(CxTextLayout* layout, const char* text, int32 length) {
    CxFontEngine* engine = CxFontEngine::Instance();
    // Without font faces the width comes from TextMeasure, which takes a terminated string, so the
    // first length bytes are copied. Otherwise the layout only supplies the font.
    if (engine->CountFaces() == 0)
        return int32(TextMeasure::Width(std::string(text, size_t(length)).c_str()));
    int32 w = 0, h = 0;
    engine->MeasureText(text, length, layout != nullptr ? layout->Font() : nullptr, &w, &h);
    return w;
}

// Copies at most outSize - 1 bytes of the text, ending on a character boundary, and terminates.
void CopyWhole(char* out, int32 outSize, const char* text, int32 length) {
    // Needs outSize of at least 1. With outSize 3 and the bytes 61 C3 A9, n starts at 2, byte 2 is
    // a continuation, and n drops to 1, leaving "a".
    int32 n = std::min(length, outSize - 1);
    while (n > 0 && n < length && IsContinuation(text[n]))
        --n;
    std::memcpy(out, text, size_t(n));
    out[n] = '\0';
}

} // namespace

int32 UIListItem::DefaultLineHeight() {
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine->CountFaces() > 0) {
        if (CxFont* font = engine->DefaultFont()) {
            const int32 height = font->GetHeight(nullptr, nullptr, nullptr);
            // The font is released on this path whether or not its height is usable; a height of 0
            // falls through to the fixed one.
            font->Release();
            if (height > 0)
                return height;
        }
    }
    return int32(TextMeasure::kLineHeight);
}

UIListItem::UIListItem(UIListView* list)
    : UIView(CxRect(0, 0, 1, 1), "li", kItemViewFlags, 1, 6000, 1, 6000, 0, 0), mList(list) {
    const int32 half = DefaultLineHeight() / 2;
    // The expander is kept relative to the row's top and its indented left edge. A line height of
    // 15 gives half 7 and a 7 x 7 box from (0, 6).
    mExpander = CxRect(0, float(half - 1), float(half), float(2 * half - 1));
}

UIListItem::UIListItem(UIListView* list, UIView* content)
    : UIView(CxRect(0, 0, 1, 1), "li", kItemViewFlags, 1, 6000, 1, 6000, 0, 0), mContent(content),
      mList(list) {
    const int32 third = DefaultLineHeight() / 3;
    // For a row with a content view the box is a third of the line: height 15 gives 5 x 5 from (2,
    // 5).
    mExpander = CxRect(2, float(third), float(third + 2), float(2 * third));
}

UIListItem::~UIListItem() {
    // An owned attachment is released with free, so it must come from malloc or its kin.
    if (mOwnsAttachment)
        std::free(mAttachment);
}

void UIListItem::SetAttachment(void* attachment, bool owned) {
    // Setting the same pointer again changes only who owns it; freeing it here would leave the
    // item holding dead memory.
    if (mOwnsAttachment && attachment != mAttachment)
        std::free(mAttachment);
    mAttachment = attachment;
    mOwnsAttachment = owned;
}

void UIListItem::Select() {
    // Leaves without a repaint when nothing would change. An item that cannot be selected keeps
    // its state in Deselect too, so one that is selected when it becomes unselectable stays so.
    if (mSelected || !mSelectable || mSelectionKind == -1)
        return;
    mSelected = true;
    RepaintRow();
}

void UIListItem::Deselect() {
    if (!mSelected || !mSelectable || mSelectionKind == -1)
        return;
    mSelected = false;
    RepaintRow();
}

void UIListItem::SetEnabled(bool enabled) {
    if (enabled == mItemEnabled)
        return;
    mItemEnabled = enabled;
    RepaintRow();
}

void UIListItem::RepaintRow() {
    if (mList == nullptr) {
        RowView()->Invalidate(0);
        return;
    }
    // Only the part of the row the list shows.
    const CxRect area = RowView()->Frame() & mList->Frame();
    // A row scrolled out of the list gives an invalid intersection and asks for no painting.
    if (area.IsValid())
        RowView()->InvalidateRect(area, false, 0);
}

void UIListItem::SetExpanderLeft(float x) {
    const float width = mExpander.Width();
    mExpander.left = x;
    mExpander.right = x + width;
}

void UIListItem::SetAccessory(UIView* view, CxPoint offset) {
    mAccessory = view;
    mAccessoryOffset = offset;
    if (view != nullptr)
        AddChild(view);
}

bool UIListItem::VisibleRect(CxRect* rect) const {
    const CxRect frame = mContent != nullptr ? mContent->Frame() : mFrame;
    const CxRect visible = mList != nullptr ? frame & mList->Frame() : frame;
    // Written even when nothing is visible, so the rectangle means something only when the result
    // is true.
    if (rect != nullptr)
        *rect = visible;
    return visible.IsValid();
}

CxRect UIListItem::RowRect() const {
    const CxRect list = mList != nullptr ? mList->Frame() : mFrame;
    // Spans the list's full width whatever the item's own left and right edges, so indentation is
    // measured from the list's edge.
    return CxRect(list.left, mFrame.top, list.right, mFrame.bottom);
}

void UIListItem::MouseWheel(CxPoint point, float delta, uint32 modifiers) {
    if (mList != nullptr)
        mList->MouseWheel(point, delta, modifiers);
}

void UIListItem::MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) {
    if (mList != nullptr)
        mList->MouseMoved(point, transit, drag);
}

void UIListItem::MessageDropped(CxPoint point, CxMessage* message) {
    if (mList != nullptr)
        mList->MessageDropped(point, message);
}

// ---- Presses ----

void UIListItem::MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) {
    // The exchange sets the flag and tells whether it was set before, in one step, so of two
    // presses at once only one goes on. The other is dropped, not queued.
    if (mHandlingPress.exchange(true))
        return;
    PressGuard guard(mHandlingPress);
    enum class Then { kNothing, kInvoke, kPrimary, kContext };
    Then then = Then::kNothing;
    UIListView* list = nullptr;
    {
        // The rows, the expansion, the selection and the pop-up are what the window thread paints: read
        // and changed under the view lock (the press runs on the mouse worker). The owner hears of an
        // invocation or a context press afterwards, as it may open a menu that waits for the user.
        const UIViewLock lock(Window(), UIViewLock::kWait, true);
        list = mList;
        if (!lock.Held() || list == nullptr)
            return;
        const CxRect row = RowRect();
        float step = 0;
        list->GetMetrics(nullptr, &step, nullptr);
        CxRect expander = mExpander;
        // Has to match the indentation in DrawDecorations, or clicks miss the painted expander:
        // level 2 with a step of 16 moves it 32 pixels right.
        expander.OffsetBy(row.left + float(mLevel) * step, row.top);
        // Tested before buttons and click count, so a press on the expander only toggles it and
        // leaves the selection alone.
        if (mChildCount > 0 && expander.Contains(point)) {
            list->SetExpanded(this, !mExpanded);
            return;
        }
        const bool doubleIsSingle =
            buttons == kSecondary && (list->ListFlags() & UIListView::kContextDoubleIsSingle);
        if (clicks == 2 && !doubleIsSingle) {
            then = Then::kInvoke;
        } else if (clicks == 1 || clicks == 2) {
            // A double click gets here only when the list treats it as a single context press. A
            // single click is primary whenever the primary bit is set, even with other buttons
            // down. Three or more clicks do nothing.
            const bool secondary = clicks == 2 || !(buttons & kPrimary);
            then = secondary ? Then::kContext : Then::kPrimary;
            // A context press on a selected row leaves the selection as it is, so the menu can act
            // on several rows.
            if (secondary && (list->ListFlags() & UIListView::kContextPressSelects) && !mSelected) {
                list->SelectItem(this, (modifiers & kControl) != 0, false, true);
                list->Invalidate(1);
            }
        }
    }
    switch (then) {
    case Then::kInvoke:
        list->InvokeItem(this);
        break;
    case Then::kPrimary:
        // PrimaryPress sets up its own guard on the same flag. This one would otherwise write to
        // the item after that call returns, when a drop may have deleted it.
        guard.Abandon();
        PrimaryPress(point, modifiers);
        break;
    case Then::kContext:
        list->ReportContextPress(this);
        break;
    case Then::kNothing:
        break;
    }
}

void UIListItem::PrimaryPress(CxPoint point, uint32 modifiers) {
    PressGuard guard(mHandlingPress);
    UIListView* list = mList;
    UIWindow* window = Window();
    {
        // The selection and the pop-up are what the window thread paints: changed under the view lock
        // (the press runs on the mouse worker).
        const bool locked = window != nullptr && window->LockViews();
        // Without a window there is no lock to take and the selection changes directly; when a
        // window refuses the lock, the selection stays as it is.
        if (window == nullptr || locked) {
            if ((modifiers & kShift) && !(list->ListFlags() & UIListView::kSingleSelection))
                list->SelectRange(this, false);
            else
                list->SelectItem(this, (modifiers & kControl) != 0, false, true);
            list->Invalidate(1);
        }
        if (locked)
            window->UnlockViews();
    }
    if (!(list->ListFlags() & UIListView::kRowsDraggable) || (mDragFlags & 3) == kDragNever ||
        window == nullptr) {
        list->FlushNotification();
        return;
    }

    // A move, or a half-second hold on the injectable clock, starts a drag; a release before delivers
    // the selection.
    CxClock& clock = CxClock::Current();
    const int64 start = clock.SystemTime();
    for (int32 poll = 0; poll < kHoldPolls; ++poll) {
        // Deadlines count from start, so delays in one round do not add up: the first read is due
        // at 10 ms and the fiftieth at 500 ms.
        clock.SleepUntil(start + int64(poll + 1) * kHoldPollInterval);
        CxPoint now;
        uint32 buttons = 0;
        window->GetMouse(&now, &buttons);
        // Anything but the primary button alone ends the wait, so pressing a second button counts
        // as a release.
        if (buttons != kPrimary || !window->IsValid()) {
            list->FlushNotification();
            return;
        }
        // One pixel is enough; there is no tolerance for a shaky hand.
        if (now.x != point.x || now.y != point.y)
            break;
    }
    list->Invalidate(1);
    CxPoint now;
    uint32 buttons = 0;
    window->GetMouse(&now, &buttons);
    // The button may have come up since the loop's last read, so it is read again before the drag
    // starts.
    if (buttons != kPrimary) {
        list->FlushNotification();
        return;
    }
    // The drop may delete the item, so this guard must not write to it afterwards. RunDrag clears
    // the flag itself once it has seen that the item is still there.
    guard.Abandon();
    RunDrag(point);
}

void UIListItem::RunDrag(CxPoint point) {
    UIListView* list = mList;
    UIWindow* window = Window();

    CxMessage message(UIListView::kItemDragMessage);
    // Every selected row goes in as its own "itemptr", in list order, and the hook runs once for
    // each. Without this flag only the pressed row is carried.
    if (list->ListFlags() & UIListView::kDragsSelection) {
        for (int32 i = 0; i < list->CountItems(); ++i) {
            UIListItem* each = list->ItemAt(i);
            if (!each->mSelected)
                continue;
            message.AddPointer("itemptr", each);
            if (list->GetDragMessageHook() != nullptr)
                list->GetDragMessageHook()(list, each, &message);
        }
    } else {
        message.AddPointer("itemptr", this);
        if (list->GetDragMessageHook() != nullptr)
            list->GetDragMessageHook()(list, this, &message);
    }
    if ((mDragFlags & 3) == kDragAmongSiblings)
        message.AddPointer("under_parent", mParent);
    message.AddInt32("old_index", list->IndexOf(this));

    const CxRect row = RowRect();
    CxBufferWindow* bitmap = nullptr;
    bool owned = false;
    // The pointer's place within the row: a press at (130, 45) on a row at (100, 40) gives (30,
    // 5), so the image stays under the pointer where it was gripped.
    CxPoint hot(point.x - mFrame.left, point.y - mFrame.top);
    if (list->GetDragImageHook() != nullptr)
        list->GetDragImageHook()(list, this, &bitmap, &owned, &hot, point);
    else
        GetDragImage(&bitmap, &owned, &hot, point);
    // Holds the image when it must be deleted here: one drawn below, or one handed over as owned.
    // A bitmap that is not owned is left to its provider.
    std::unique_ptr<CxBufferWindow> made;
    if (bitmap == nullptr) {
        // At least one pixel a side, so an empty row still gets a bitmap.
        const float width = std::max(1.0f, std::floor(row.Width()));
        const float height = std::max(1.0f, std::floor(row.Height()));
        made = std::make_unique<CxBufferWindow>(CxRect(0, 0, width, height), 4);
        bitmap = made.get();
        bitmap->clip = bitmap->Bounds();
        FillRect(*bitmap, bitmap->Bounds(), kFillBlend, kDragImageBackground);
        if (window->LockViews()) {
            // The row draws itself into the image as if it stood at the image's origin.
            const CxRect savedFrame = mFrame;
            mFrame = bitmap->Bounds();
            // The list's frame moves along because drawing the row reads it as well. Both frames
            // are put back before the lock is released, so the window thread never paints them
            // shifted. If the lock cannot be had, the image stays plain background.
            list->ShiftFrame(-savedFrame.left, -savedFrame.top);
            Draw(*bitmap, bitmap->Bounds());
            list->ShiftFrame(savedFrame.left, savedFrame.top);
            mFrame = savedFrame;
            window->UnlockViews();
        }
    } else if (owned) {
        made.reset(bitmap);
    }

    window->StartDrag(message, bitmap, hot);
    // The image has to last until StartDrag returns.
    made.reset();

    // The drop may have deleted the item (or the window may have gone): then it is not touched again.
    // The press ends while the lock shows the item still there: once it goes, a rebuild the drop asked
    // for may delete the item.
    if (!window->LockViews())
        return;
    // From here the local list pointer is used, not mList, as the item may be gone after the
    // unlock.
    const bool inside = window->ContainsView(this);
    if (inside)
        mHandlingPress.store(false);
    window->UnlockViews();
    if (inside)
        list->FlushNotification();
}

// Leaves the bitmap null, which makes RunDrag draw the row itself; an override can supply another
// image.
void UIListItem::GetDragImage(CxBufferWindow**, bool*, CxPoint*, CxPoint) {}

// ---- Drawing ----

void UIListItem::DrawDecorations(CxBufferWindow& target, CxRect* row) {
    if (row == nullptr)
        return;
    float step = 0, gap = 0;
    if (mList != nullptr)
        mList->GetMetrics(nullptr, &step, &gap);
    if (mChildCount > 0) {
        // The caller's rectangle is changed, so what it draws next starts at the indentation. Rows
        // without children are not shifted here.
        row->left += float(mLevel) * step;
        const float x = float(Trunc(mExpander.left)), y = float(Trunc(mExpander.top));
        const float w = float(Trunc(mExpander.Width())), h = float(Trunc(mExpander.Height()));
        const float rl = row->left, rt = row->top;
        if (mBoxStyle != 0) {
            // The outline and the middle line form a minus sign; a collapsed row gets a vertical
            // line too, making a plus. A box 7 wide has its middle at 7 >> 1 = 3.
            const float midY = float(Trunc(h) >> 1), midX = float(Trunc(w) >> 1);
            FillRect(target, CxRect(rl + x, rt + y, rl + x + w, rt + y + 1), kFillBlend, kBoxColor);
            FillRect(target, CxRect(rl + x, rt + y + h - 1, rl + x + w, rt + y + h), kFillBlend, kBoxColor);
            FillRect(target, CxRect(rl + x, rt + y, rl + x + 1, rt + y + h), kFillBlend, kBoxColor);
            FillRect(target, CxRect(rl + x + w - 1, rt + y, rl + x + w, rt + y + h), kFillBlend, kBoxColor);
            FillRect(target, CxRect(rl + x, rt + y + midY, rl + x + w, rt + y + midY + 1), kFillBlend,
                     kBoxColor);
            if (!mExpanded)
                FillRect(target, CxRect(rl + x + midX, rt + y, rl + x + midX + 1, rt + y + h), kFillBlend,
                         kBoxColor);
        } else {
            CxRect box = mExpander;
            box.OffsetBy(rl, rt);
            DrawDisclosureTriangle(target, box, mExpanded);
        }
    }
    if (mList == nullptr)
        return;
    const int32 index = mList->IndexOf(this);
    const CxColor marker = mList->MarkerColor();
    // Rows without a gap show the drop place as a one-pixel line at the row's top or bottom edge.
    // With a gap only a drop before the first row is marked here, as a band as high as the gap.
    if (gap <= 0 && index >= 0 && index == mList->DropIndex()) {
        const CxRect line = mList->DropAfter() ? CxRect(row->left, row->bottom - 1, row->right, row->bottom)
                                               : CxRect(row->left, row->top, row->right, row->top + 1);
        FillRect(target, line, kFillBlend, marker);
    } else if (gap > 0 && mList->DropIndex() == 0 && !mList->DropAfter() && index == 0) {
        FillRect(target, CxRect(row->left, row->top, row->right, row->top + gap), kFillBlend, marker);
    }
}

void DrawDisclosureTriangle(CxBufferWindow& target, CxRect rect, bool expanded) {
    const CxColor color = ColorManager::Resolve(kTriangleColor);
    const int32 x0 = Trunc(rect.left), y0 = Trunc(rect.top);
    const int32 w = Trunc(rect.Width()), h = Trunc(rect.Height());
    const int32 cx = x0 + (w >> 1), cy = y0 + (h >> 1);
    if (expanded) {
        // Rows grow by two pixels going up from the tip, so it points down. A 7 x 7 box at 0 has
        // its tip at y 4 and rows 1, 3, 5 and 7 wide.
        const int32 tip = cy + (h >> 2);
        for (int32 k = 0; cx - k >= x0; ++k)
            FillRect(target, CxRect(float(cx - k), float(tip - k), float(cx + k + 1), float(tip - k + 1)),
                     kFillBlend, color);
    } else {
        // The same shape turned to point right: columns grow going left from the tip.
        const int32 tip = cx + (w >> 2);
        for (int32 k = 0; cy - k >= y0; ++k)
            FillRect(target, CxRect(float(tip - k), float(cy - k), float(tip - k + 1), float(cy + k + 1)),
                     kFillBlend, color);
    }
}

// Shortens the text to maxWidth by replacing its end, or its start, with dots. With characters and
// dots each 10 wide and a maxWidth of 50, "abcdefg" becomes "ab..." or "...fg". The result is 1 in
// every case, so it does not tell whether text was cut.
int32 FitTextToWidth(CxTextLayout* layout, const char* text, char* out, int32 outSize, int32 maxWidth,
                     bool cutAtStart) {
    if (out == nullptr || outSize <= 0)
        return 1;
    if (text == nullptr)
        text = "";
    const int32 length = int32(std::strlen(text));
    if (MeasureWidth(layout, text, length) <= maxWidth) {
        // Text that fits the width may still exceed the buffer; it is then cut without dots.
        CopyWhole(out, outSize, text, length);
        return 1;
    }
    static const char kDots[] = "...";
    const int32 dots = MeasureWidth(layout, kDots, 3);
    // Character boundaries, from the text's start (cutting the end) or its end (cutting the start).
    std::string result;
    if (!cutAtStart) {
        int32 kept = 0;
        for (int32 end = 1; end <= length; ++end) {
            if (end < length && IsContinuation(text[end]))
                continue;
            // Measures the whole prefix each time and stops at the first one too wide. If not even
            // one character fits, the dots stand alone, even when they are wider than maxWidth.
            if (MeasureWidth(layout, text, end) + dots > maxWidth)
                break;
            kept = end;
        }
        result.assign(text, size_t(kept));
        result += kDots;
    } else {
        int32 keptFrom = length;
        for (int32 from = length - 1; from >= 0; --from) {
            if (IsContinuation(text[from]))
                continue;
            if (MeasureWidth(layout, text + from, length - from) + dots > maxWidth)
                break;
            keptFrom = from;
        }
        result = kDots;
        result.append(text + keptFrom, size_t(length - keptFrom));
    }
    // Strictly less, which leaves a byte for the terminator.
    if (int32(result.size()) < outSize) {
        std::memcpy(out, result.c_str(), result.size() + 1);
    } else if (!cutAtStart) {
        // Too long for the buffer: fewer characters before the dots, still whole ones.
        int32 n = outSize - 4;
        while (n > 0 && IsContinuation(result[size_t(n)]))
            --n;
        // The four bytes set aside are three dots and the terminator: a buffer of 8 keeps up to 4
        // bytes of text. Below 4 the start is negative and becomes 0, and the dots are cut as
        // well, so a buffer of 3 holds "..".
        n = std::max(n, 0);
        std::memcpy(out, result.c_str(), size_t(n));
        std::memcpy(out + n, kDots, size_t(std::min(3, outSize - 1 - n)));
        out[std::min(n + 3, outSize - 1)] = '\0';
    } else {
        // Keep the dots and the end of the suffix that fits, from a character's start.
        int32 from = int32(result.size()) - (outSize - 4);
        // Skips the dots already at the front of result, which are added again below. A result of
        // 12 bytes and a buffer of 8 start at byte 8: 4 bytes of text, 3 dots and the terminator.
        from = std::max(from, 3);
        // Moves forward, not back, so dropping a split character can only make the text shorter.
        while (from < int32(result.size()) && IsContinuation(result[size_t(from)]))
            ++from;
        std::string shortened = std::string(kDots) + result.substr(size_t(from));
        CopyWhole(out, outSize, shortened.c_str(), int32(shortened.size()));
    }
    return 1;
}
