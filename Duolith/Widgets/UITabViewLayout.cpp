// The tab strip's geometry and painting: labels built, made uniform, wrapped into rows and cached as
// bitmaps; pages placed below the strip.
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxShapeList.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32 kUnselectedShading = 0xEE0000;
constexpr uint32 kSelectedShading = 0xEF0000;

// Drops the fraction, so 80.7 gives 80; bitmap sizes are whole pixels.
int32 Whole(float v) {
    return static_cast<int32>(v);
}

} // namespace

// Works in three passes: build missing labels at their natural size, rebuild those smaller than
// the common size, then place them and paint missing bitmaps. It leaves mRows and mRowHeight for
// LayoutTabs, CalcSizes and Draw to work out the strip's height.
void UITabView::PlaceLabels(const CxRect& rect) {
    mRows = 1;
    float tallest = 0, widest = 0;
    for (int32 i = 0; i < CountTabs(); ++i) {
        TabRecord* tab = TabAt(i);
        if (tab->label == nullptr) {
            tab->label = mRenderer(this, tab->name, &tab->advance, -1.0f, -1.0f, i == mSelected ? 1 : 0, tab);
            // The bitmap shows the old label and has to go, or the last pass would keep it.
            ReleaseBitmap(tab);
        }
        if (tab->label != nullptr) {
            tallest = std::max(tallest, tab->label->Frame().Height());
            widest = std::max(widest, tab->label->Frame().Width());
        }
    }
    mRowHeight = tallest;

    const bool uniform = (mStyle & kStyleUniformWidth) != 0;
    for (int32 i = 0; i < CountTabs(); ++i) {
        TabRecord* tab = TabAt(i);
        if (tab->label == nullptr)
            continue;
        const CxRect frame = tab->label->Frame();
        // With heights 20 and 24 the first label is built again at 24; with uniform widths, labels
        // of 60 and 90 both end at 90. The renderer does this rather than a stretch, so the text
        // can be set afresh in the larger box.
        if (frame.Height() < tallest || (uniform && frame.Width() < widest)) {
            DropLabel(tab);
            tab->label = mRenderer(this, tab->name, &tab->advance, uniform ? widest : -1.0f, tallest,
                                   i == mSelected ? 1 : 0, tab);
            ReleaseBitmap(tab);
        }
    }

    float x = 0, y = 0;
    const float width = rect.Width();
    for (int32 i = 0; i < CountTabs(); ++i) {
        TabRecord* tab = TabAt(i);
        if (tab->label != nullptr) {
            const float labelWidth = tab->label->Frame().Width();
            // In a width of 200, labels 90 wide with an advance of 85 start at 0 and 85; the third
            // would end at 260, so it opens a new row at 0.
            if ((mStyle & kStyleWrap) && x + labelWidth > width) {
                mRows += 1;
                x = 0;
                y += tallest;
            }
            const CxRect placed(x, y, x + labelWidth, y + tallest);
            tab->label->SetFrame(placed);
            if (tab->bitmap == nullptr && Whole(placed.Width()) > 0 && Whole(placed.Height()) > 0) {
                auto* bitmap = new CxBufferWindow(
                    CxRect(x, y, x + float(Whole(placed.Width())), y + float(Whole(placed.Height()))), 4);
                // Pixels the label does not paint must keep alpha 0: they show the strip beneath
                // and do not count as hits.
                std::memset(bitmap->Pixels(), 0, size_t(bitmap->ByteSize()));
                bitmap->clip = bitmap->Bounds();
                tab->label->Draw(*bitmap);
                tab->bitmap = bitmap;
                tab->ownsBitmap = true;
            }
        }
        // The pages follow the selection without callbacks.
        const bool wanted = i == mSelected;
        // Equal values mean a mismatch: the selected page is hidden, or another one is shown.
        if (tab->page != nullptr && wanted == tab->hidden) {
            if (wanted)
                tab->page->Show();
            else
                tab->page->Hide();
            tab->hidden = !wanted;
        }
        // The advance, not the label's width, sets the next left edge, so neighbours may overlap.
        x += tab->advance;
    }
}

// Select and MouseDown come here with the view lock already held, so the lock has to nest.
void UITabView::LayoutTabs(const CxRect& rect) {
    bool outer = false;
    if (!LockIfAttached(&outer))
        return;
    const float width = rect.Width(), height = rect.Height();
    if (cornerView != nullptr) {
        if (cornerView->Kind() != kKindNone)
            cornerView->Layout(cornerView->preferredWidth, cornerView->preferredHeight);
        cornerView->ResizeTo(cornerView->preferredWidth, cornerView->preferredHeight, true);
        cornerView->MoveTo(CxPoint(rect.right - cornerView->preferredWidth, rect.top), true);
    }
    bool inner = false;
    LockIfAttached(&inner);
    PlaceLabels(rect);
    UnlockIfLocked(inner);

    // Two rows of 24 make a strip of 48: in a height of 300 the pages start 48 down and are 252
    // high.
    const float strip = float(mRows) * mRowHeight;
    for (int32 i = 0; i < CountTabs(); ++i) {
        UIView* page = TabAt(i)->page;
        if (page == nullptr)
            continue;
        const CxPoint at(rect.left, rect.top + strip);
        // Moved before it is laid out, since a layout may start from the view's own top left, as
        // UITabView::Layout does for a nested tab view.
        page->MoveTo(at, false);
        // The loop below ends after six layouts at most, even if the page keeps asking for
        // another. A page of kind kKindNone is just moved and resized.
        if (page->Kind() != kKindNone) {
            // Measured again each time: a page's content changes (a list filled, a row shown) without
            // asking for a relayout, and laid out by stale limits its last rows fall off its bottom.
            page->CalcSizes();
            // A page whose rows wrap to a new number of lines is measured and laid out again.
            for (int32 round = 0; page->Layout(width, height - strip) && round < 5; ++round)
                page->CalcSizes();
        }
        page->MoveTo(at, false);
        page->ResizeTo(width, height - strip, false);
    }
    UnlockIfLocked(outer);
    Invalidate(0);
}

// Unlike LayoutTabs, it neither moves the pages nor invalidates the view, so Draw can call it
// while painting.
void UITabView::LayoutTabLabels(const CxRect& rect) {
    bool locked = false;
    if (!LockIfAttached(&locked))
        return;
    PlaceLabels(rect);
    UnlockIfLocked(locked);
}

void UITabView::Draw(CxBufferWindow& target, CxRect) {
    // A new colour scheme shows in the unselected colour or a shading level: every label is rebuilt.
    const uint32 now[3] = {ColorManager::Resolve(mLabelColors[0]), ColorManager::Resolve(kUnselectedShading),
                           ColorManager::Resolve(kSelectedShading)};
    if (!std::equal(std::begin(now), std::end(now), std::begin(mColorCache))) {
        for (int32 i = 0; i < CountTabs(); ++i)
            DropLabel(TabAt(i));
        LayoutTabLabels(mFrame);
        std::copy(std::begin(now), std::end(now), std::begin(mColorCache));
    }
    if (mStyle & (kStyleHiddenStrip | kStyleHiddenStrip2))
        return;
    const float strip = float(mRows) * mRowHeight;
    if (mStripColor != 0)
        FillRect(target, CxRect(mFrame.left, mFrame.top, mFrame.right, mFrame.top + strip), kFillBlend,
                 ColorManager::Resolve(mStripColor));
    auto drawLabel = [&](const TabRecord* tab) {
        if (tab == nullptr || tab->bitmap == nullptr || tab->label == nullptr)
            return;
        const CxRect label = tab->label->Frame();
        // Placed by the label's frame, not the bitmap's: a cached bitmap keeps the position it was
        // made at when its label later moves.
        const float left = mFrame.left + label.left, top = mFrame.top + label.top;
        DrawBitmap(target, *tab->bitmap,
                   CxRect(left, top, left + float(tab->bitmap->Width()), top + float(tab->bitmap->Height())),
                   kBitmapBlend);
    };
    for (int32 i = 0; i < CountTabs(); ++i) {
        if (i != mSelected)
            drawLabel(TabAt(i));
    }
    // Painted between the other labels and the selected one. With the strip from 100 to 148 the
    // line fills 147 to 148, and a selected label in the last row covers it, which joins that
    // label to its page.
    FillRect(target, CxRect(mFrame.left, mFrame.top + strip - 1, mFrame.right, mFrame.top + strip),
             kFillBlend, mSeparatorColor);
    drawLabel(TabAt(mSelected));
}
