#include "Duolith/Views/UIDisclosureToggle.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Windows/UIViewLock.h"

#include <algorithm>
#include <cmath>

UIDisclosureToggle::UIDisclosureToggle(UIView* target, bool expanded, int32* mirror)
    : UIView(CxRect(0, 0, 1, 1), nullptr, kToggleViewFlags, 1, 6000, 1, 6000, 0, 0), mTarget(target),
      mExpanded(expanded), mMirror(mirror) {
    if (mTarget != nullptr)
        mTarget->SetFlags(mTarget->Flags() | kFlagHiddenTakesNoRoom);
    const float n = TextMeasure::FontsAvailable()
                        ? CxFontEngine::Instance()->FontHeight(CxFontEngine::Instance()->DefaultFont())
                        : TextMeasure::kLineHeight;
    SetFixedHeight(n);
    SetFixedWidth(n);
}

void UIDisclosureToggle::DrawTriangle(CxBufferWindow& target, CxRect rect, bool down, CxColor color) {
    const float side = std::floor(std::min(rect.Width(), rect.Height()));
    if (side <= 0)
        return;
    // Rows (or columns) shrinking by one pixel at each end: a triangle half as deep as it is wide.
    const float half = std::floor(side / 2);
    const float left = std::floor(rect.left + (rect.Width() - side) / 2);
    const float top = std::floor(rect.top + (rect.Height() - side) / 2);
    for (float i = 0; i <= half; ++i) {
        if (down) {
            const float y = top + std::floor(side / 4) + i;
            FillRect(target, CxRect(left + i, y, left + side - i, y + 1), kFillBlend, color);
        } else {
            const float x = left + std::floor(side / 4) + i;
            FillRect(target, CxRect(x, top + i, x + 1, top + side - i), kFillBlend, color);
        }
    }
}

void UIDisclosureToggle::Draw(CxBufferWindow& target, CxRect) {
    CxRect r = mFrame;
    r.InsetBy(3, 3);
    // The lists' expander, so a folding section looks like a folding list row.
    DrawDisclosureTriangle(target, r, mExpanded);
}

void UIDisclosureToggle::MouseDown(CxPoint point, uint32, int32, uint32) {
    CxRect inner = mFrame;
    inner.InsetBy(2, 2);
    if (!(point.x >= inner.left && point.x < inner.right && point.y >= inner.top && point.y < inner.bottom))
        return;
    // The press comes on the mouse worker; the triangle and the section are drawn by the window thread.
    UIViewLock guard(Window());
    mExpanded = !mExpanded;
    if (mMirror != nullptr)
        *mMirror = mExpanded ? 1 : 0;
    if (mTarget != nullptr) {
        if (mExpanded)
            mTarget->Show();
        else
            mTarget->Hide();
    }
    Invalidate(0);
    if (mTarget != nullptr)
        mTarget->RequestRelayout(0, CxPoint(0, 0));
}
