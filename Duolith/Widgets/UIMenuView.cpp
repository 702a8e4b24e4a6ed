/*
 * Draws a menu's rows and answers which row or scroll band lies under a point. Sizes are taken
 * from the menu once; FitToHeight may then cut the visible height, which turns scrolling on.
 * Drawing, hit testing and ScrollToRow share RowOffset, so what is painted and what is found under
 * the pointer agree. Scroll position and highlight are atomics, since the menu session changes
 * them on its own thread while the window draws; each change asks for a repaint.
 */
#include "Duolith/Widgets/UIMenuView.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"

#include <algorithm>
#include <cmath>

namespace {

void DrawText(CxBufferWindow& target, const CxString& text, float x, float top, float height, uint32 color) {
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine->CountFaces() == 0 || text.Length() == 0)
        return;
    CxFont* font = engine->DefaultFont();
    int32 width = 0, lineHeight = 0;
    engine->MeasureText(text.Text(), text.Length(), font, &width, &lineHeight);
    const float y = std::floor(top + (height - static_cast<float>(lineHeight)) * 0.5f);
    engine->DrawString(text.Text(), text.Length(), font, width, lineHeight, color, &target,
                       static_cast<int32>(x), static_cast<int32>(y));
}

// A check mark of two strokes, six pixels wide, centred in a box at (x, y).
void DrawCheckMark(CxBufferWindow& target, float x, float y, uint32 color) {
    // Each entry is one column's distance below y: the short stroke falls from 3 to 5, the long
    // one climbs to 0.
    const int32 rise[] = {3, 4, 5, 4, 3, 2, 1, 0};
    for (int32 i = 0; i < 8; ++i) {
        const float px = x + static_cast<float>(i);
        const float py = y + static_cast<float>(rise[i]);
        FillRect(target, CxRect(px, py, px + 1, py + 2), 0, color);
    }
}

// A right-pointing triangle seven pixels high with its tip at (x, middle).
void DrawSubmenuArrow(CxBufferWindow& target, float x, float middle, uint32 color) {
    // Each column to the left of the tip is two pixels taller: 1, 3, 5, then 7.
    for (int32 i = 0; i < 4; ++i) {
        const float column = x - static_cast<float>(i);
        FillRect(
            target,
            CxRect(column, middle - static_cast<float>(i), column + 1, middle + static_cast<float>(i) + 1), 0,
            color);
    }
}

} // namespace

// The base gets a placeholder frame, replaced by the resize below. mVisibleHeight copies mHeight,
// so it must stay declared after it.
UIMenuView::UIMenuView(UIMenu* menu)
    : UIView(CxRect(0, 0, 1, 1), "menu", kFlagDrawsItself, 1, 6000, 1, 6000, kWeightFixed, 0), mMenu(menu),
      mWidth(menu->WindowWidth()), mHeight(menu->WindowHeight()), mVisibleHeight(mHeight) {
    ResizeTo(mWidth, mHeight, false);
    UpdatePreferredSize();
}

void UIMenuView::UpdatePreferredSize() {
    // Equal least, preferred and greatest sizes leave a layout no room to stretch the view.
    preferredWidth = minWidth = maxWidth = mWidth;
    preferredHeight = minHeight = maxHeight = mVisibleHeight;
}

void UIMenuView::FitToHeight(float height) {
    // Room for both bands and a row between them at the least.
    const float least = 2 * kScrollBand + UIMenu::kItemHeight + 2 * UIMenu::kBorder;
    // A menu that fits keeps its own height. One 500 high given 300.7 shows 300 and scrolls; a
    // very small height is raised to the least, but not beyond the menu itself.
    mVisibleHeight = std::min(mHeight, std::max(std::floor(height), least));
    mScroll.store(0);
    ResizeTo(mWidth, mVisibleHeight, false);
    UpdatePreferredSize();
}

bool UIMenuView::ScrollBy(float distance) {
    const float before = mScroll.load();
    // Whole pixels, held between the ends. With 500 of menu in 300 of view the limit is 500 + 24 -
    // 300 = 224: at 0 the content starts below the upper band, at 224 it ends at 288, where the
    // lower band begins. Without scrolling the limit is 0, so nothing moves.
    const float after = std::clamp(std::round(before + distance), 0.0f, MaxScroll());
    if (after == before)
        return false;
    mScroll.store(after);
    Invalidate(0);
    return true;
}

void UIMenuView::ScrollToRow(int32 row) {
    if (!Scrolls() || row < 0 || row >= mMenu->CountItems())
        return;
    // In view coordinates. In a view 300 high, a row ending at 310 scrolls by 310 - 288 = 22, and
    // one starting at 5 by -7.
    const float top = mMenu->RowTop(row) + RowOffset();
    const float bottom = top + mMenu->RowHeight(row);
    if (top < kScrollBand)
        ScrollBy(top - kScrollBand);
    else if (bottom > mVisibleHeight - kScrollBand)
        ScrollBy(bottom - (mVisibleHeight - kScrollBand));
}

int32 UIMenuView::ScrollBandAt(CxPoint point) const {
    if (!Scrolls())
        return 0;
    const float y = point.y - Frame().top;
    // At either end the band there gives 0, which stops edge scrolling, though RowAt still finds
    // no row in it.
    if (y < kScrollBand && mScroll.load() > 0)
        return -1;
    if (y >= mVisibleHeight - kScrollBand && mScroll.load() < MaxScroll())
        return 1;
    return 0;
}

void UIMenuView::CalcSizes() {
    UpdatePreferredSize();
}

void UIMenuView::SetHighlighted(int32 index) {
    // Exchanging shows whether the row changed, so motion within one row causes no repaint.
    const int32 previous = mHighlighted.exchange(index);
    if (previous != index)
        Invalidate(0);
}

int32 UIMenuView::RowAt(CxPoint point) const {
    const CxRect frame = Frame();
    const float x = point.x - frame.left;
    const float y = point.y - frame.top;
    if (x < UIMenu::kBorder || x >= frame.Width() - UIMenu::kBorder)
        return -1;
    // Rows pass under the bands, and a hidden row must not be picked.
    if (Scrolls() && (y < kScrollBand || y >= mVisibleHeight - kScrollBand))
        return -1;
    // Back to menu coordinates: scrolled by 20 the offset is -8, so y = 30 looks for the row at
    // 38.
    const float scrolled = y - RowOffset();
    for (int32 i = 0; i < mMenu->CountItems(); ++i) {
        const float top = mMenu->RowTop(i);
        // The lower edge belongs to the next row, so neighbours share no pixel. Separators and
        // disabled items are returned too; the session sorts them out.
        if (scrolled >= top && scrolled < top + mMenu->RowHeight(i))
            return i;
    }
    return -1;
}

void UIMenuView::Draw(CxBufferWindow& target, CxRect) {
    const CxRect frame = Frame();
    // The whole frame is filled first and the inside painted over it, which leaves the border.
    FillRect(target, frame, 0, kBorderColor);
    CxRect inside = frame;
    inside.InsetBy(UIMenu::kBorder, UIMenu::kBorder);
    FillRect(target, inside, 0, kBackgroundColor);
    // Read once, so that all rows of one painting use the same highlight and offset even if the
    // session changes them meanwhile.
    const int32 highlighted = mHighlighted.load();
    const float right = frame.right - UIMenu::kBorder;
    const float offset = RowOffset();
    const float scroll = mScroll.load();
    for (int32 i = 0; i < mMenu->CountItems(); ++i) {
        const UIMenuItem* item = mMenu->ItemAt(i);
        const float top = frame.top + mMenu->RowTop(i) + offset;
        const float height = mMenu->RowHeight(i);
        // Rows wholly outside are skipped; one partly outside is drawn in full and covered by the
        // bands later.
        if (top + height <= frame.top || top >= frame.bottom)
            continue;
        if (item->IsSeparator()) {
            const float line = top + std::floor(height * 0.5f);
            FillRect(target, CxRect(inside.left + 4, line, right - 4, line + 1), 0, kSeparatorColor);
            continue;
        }
        const bool lit = i == highlighted && item->IsEnabled();
        if (lit)
            FillRect(target, CxRect(inside.left, top, right, top + height), 0, kHighlightColor);
        const uint32 color = !item->IsEnabled() ? kDisabledTextColor : lit ? kHighlightTextColor : kTextColor;
        // An item with a submenu shows no check mark, even when marked.
        if (item->Submenu() == nullptr && item->IsMarked())
            DrawCheckMark(target, inside.left + 6, top + std::floor(height * 0.5f) - 4, color);
        // kLabelLeft counts from the menu's outer edge, and inside.left already lies one border
        // in.
        DrawText(target, item->ShownLabel(), inside.left + UIMenu::kLabelLeft - UIMenu::kBorder, top, height,
                 color);
        const CxString shortcut = item->ShownShortcut();
        if (shortcut.Length() > 0) {
            const float width = UIMenu::TextWidth(shortcut.Text());
            DrawText(target, shortcut, right - UIMenu::kRightMargin - width, top, height, color);
        }
        if (item->Submenu() != nullptr)
            DrawSubmenuArrow(target, right - 7, top + std::floor(height * 0.5f), color);
    }
    if (!Scrolls())
        return;
    // The bands cover the rows passing under them; each shows its arrow while there is more that way.
    const float middle = std::floor((inside.left + right) * 0.5f);
    // Painted after the rows, as they must cover them.
    const CxRect upper(inside.left, inside.top, right, frame.top + kScrollBand);
    const CxRect lower(inside.left, frame.bottom - kScrollBand, right, inside.bottom);
    FillRect(target, upper, 0, kBackgroundColor);
    FillRect(target, lower, 0, kBackgroundColor);
    // A partly scrolled row can have painted over the top or bottom border, so both are drawn
    // again.
    FillRect(target, CxRect(frame.left, frame.top, frame.right, inside.top), 0, kBorderColor);
    FillRect(target, CxRect(frame.left, inside.bottom, frame.right, frame.bottom), 0, kBorderColor);
    for (int32 i = 0; i < 4; ++i) {
        // Line i is 2i + 1 wide: the upper arrow widens downwards from its tip, the lower one
        // upwards.
        const float half = static_cast<float>(i);
        if (scroll > 0) {
            const float y = upper.top + 3 + half;
            FillRect(target, CxRect(middle - half, y, middle + half + 1, y + 1), 0, kTextColor);
        }
        if (scroll < MaxScroll()) {
            const float y = lower.bottom - 4 - half;
            FillRect(target, CxRect(middle - half, y, middle + half + 1, y + 1), 0, kTextColor);
        }
    }
}
