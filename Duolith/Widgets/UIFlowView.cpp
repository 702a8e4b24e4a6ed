/*
 * Flows the children into rows in two passes over their indexes. CalcSizes measures the children
 * through MeasureChild, breaks the rows against the width and turns their total into one fixed
 * height. Layout breaks the rows again and moves the children into place at their preferred sizes,
 * so it relies on CalcSizes having run first. Both passes skip what LeftOut reports.
 */
#include "Duolith/Widgets/UIFlowView.h"

#include <algorithm>

UIFlowView::UIFlowView(float initialWidth, uint32 flowFlags)
    : UIView(CxRect(0, 0, 1, 1), nullptr, 0, 1, 6000, 1, 6000, 0, 0), mInitialWidth(initialWidth),
      mFlowFlags(flowFlags) {
    SetKind(kFlowViewKind);
}

// A hidden child without the flag is not left out: it still takes its room in the row.
bool UIFlowView::LeftOut(const UIView* child) const {
    return (child->Flags() & kFlagHiddenTakesNoRoom) && child->IsHiddenSelf(this);
}

// A child with a kind of its own computes its sizes on every pass. Apart from partners, a plain
// view is asked on the fresh pass and later only while its preferred width is not positive.
void UIFlowView::MeasureChild(UIView* child, bool fresh, bool partner) {
    if (child->Kind() != kKindNone) {
        child->CalcSizes();
    } else if (fresh) {
        child->UpdatePreferredSize();
    } else if (partner) {
        // A settled partner keeps the size it was placed at.
        child->SetPreferredSize(child->Bounds().Width(), child->Bounds().Height());
    } else if (child->preferredWidth <= 0) {
        child->UpdatePreferredSize();
    }
}

void UIFlowView::CalcSizes() {
    const bool fresh = preferredWidth < 0;
    const float width = mFrame.Width() < kNarrowestFrame ? mInitialWidth : mFrame.Width();
    const float limit = std::max(0.0f, width - insetLeft - insetRight) + insetLeft;
    const float spacing = Spacing();
    float x = insetLeft, y = insetTop, rowHeight = 0;
    const bool pairs = (mFlowFlags & kPairs) != 0;
    const int32 n = CountChildren();
    for (int32 i = 0; i < n; ++i) {
        UIView* child = ChildAt(i);
        // Pairs go by index as the placement takes them: a left-out first member leaves its partner alone.
        UIView* partner = (pairs && i % 2 == 0 && i + 1 < n) ? ChildAt(i + 1) : nullptr;
        if (LeftOut(child)) {
            continue;
        }
        MeasureChild(child, fresh, false);
        const float w = child->preferredWidth, h = child->preferredHeight;
        if (partner != nullptr && !LeftOut(partner)) {
            MeasureChild(partner, fresh, true);
            const float pw = partner->preferredWidth, ph = partner->preferredHeight;
            // With limit 195, insetLeft 5 and spacing 4, a label of 60 and a control of 80 reach
            // 149 and share the row. x becomes 153, so a next pair of 30 and 40 would reach 227
            // and starts a new row.
            if (x + w + spacing + pw > limit) {
                x = insetLeft;
                y += rowHeight + spacing;
                rowHeight = 0;
            }
            x += pw + spacing + w + spacing;
            rowHeight = std::max({rowHeight, h, ph});
            ++i;
            continue;
        }
        if (x + w > limit) {
            x = insetLeft;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        x += w + spacing;
        rowHeight = std::max(rowHeight, h);
        if (partner != nullptr)
            ++i; // the left-out partner takes no room
    }
    y += rowHeight;
    minHeight = maxHeight = preferredHeight = y;
    // With a width of zero or more stored here, the next pass is no longer fresh.
    preferredWidth = fresh ? mInitialWidth : mFrame.Width();
    ApplySizeRules();
}

bool UIFlowView::Layout(float width, float height) {
    const float available = std::max(0.0f, height - insetBottom - insetTop);
    const float spacing = Spacing();
    const bool pairs = (mFlowFlags & kPairs) != 0;
    float x = insetLeft, y = insetTop, rowHeight = 0;
    const float right = mFrame.left + width;
    const int32 n = CountChildren();
    for (int32 i = 0; i < n; ++i) {
        UIView* child = ChildAt(i);
        if (LeftOut(child))
            continue;
        if (!pairs || i % 2 == 0) {
            float w = child->Bounds().Width();
            if (pairs)
                w += spacing + (i + 1 < n ? ChildAt(i + 1)->Bounds().Width() : 0.0f);
            if (mFrame.left + x + w > right) {
                y += rowHeight + spacing;
                rowHeight = 0;
                x = insetLeft;
                if (y >= available)
                    return true;
            }
        }
        // A child whose own layout asks for new sizes ends the placement at once: it and the
        // children after it are not moved.
        if (child->Kind() != kKindNone && child->Layout(child->preferredWidth, child->preferredHeight))
            return true;
        child->MoveTo(CxPoint(mFrame.left + x, mFrame.top + y), true);
        child->ResizeTo(child->preferredWidth, child->preferredHeight, true);
        x += child->Bounds().Width() + spacing;
        rowHeight = std::max(rowHeight, child->Bounds().Height());
    }
    return y + rowHeight < available;
}
