#pragma once
// The view that fills a menu window: one row per entry of the menu, the row under the pointer (or chosen
// by the arrow keys) highlighted, check marks left of the labels, shortcuts right-aligned, an arrow at
// items that open a submenu, separators as thin lines, disabled items greyed. A menu taller than its
// screen shows what fits and scrolls; a band with an arrow at each end it can scroll towards says so.

#include "Duolith/Views/UIView.h"

#include <atomic>

class UIMenu;

class UIMenuView : public UIView {
public:
    static constexpr uint32 kBackgroundColor = 0xFFF4F4F4;
    static constexpr uint32 kBorderColor = 0xFF8A8A8A;
    static constexpr uint32 kHighlightColor = 0xFF3A74D0;
    static constexpr uint32 kTextColor = 0xFF1E1E1E;
    static constexpr uint32 kHighlightTextColor = 0xFFFFFFFF;
    static constexpr uint32 kDisabledTextColor = 0xFF9C9C9C;
    static constexpr uint32 kSeparatorColor = 0xFFC6C6C6;

    // The menu is not owned and must outlive the view.
    explicit UIMenuView(UIMenu* menu);

    UIMenu* Menu() const { return mMenu; }
    // -1 for none.
    void SetHighlighted(int32 index);
    int32 Highlighted() const { return mHighlighted.load(); }
    // The index of the row under a point in view coordinates, -1 for none (a scroll band holds none).
    int32 RowAt(CxPoint point) const;

    // Height of the bands at the ends of a scrolling menu.
    static constexpr float kScrollBand = 12.0f;
    // Limits the view (and so its window) to the height: a taller menu scrolls. Before the window is made.
    void FitToHeight(float height);
    bool Scrolls() const { return mVisibleHeight < mHeight; }
    // How far the rows are scrolled up, in pixels, from 0 to MaxScroll.
    float Scroll() const { return mScroll.load(); }
    float MaxScroll() const { return Scrolls() ? mHeight + 2 * kScrollBand - mVisibleHeight : 0.0f; }
    // Where the rows lie in the view: a row's view top is its menu RowTop plus this.
    float RowOffset() const { return Scrolls() ? kScrollBand - mScroll.load() : 0.0f; }
    // Moves the rows by the distance (positive: towards the end), kept within the menu; true when moved.
    bool ScrollBy(float distance);
    // Scrolls as little as brings the whole row clear of the bands.
    void ScrollToRow(int32 row);
    // -1 when the point (view coordinates) lies in the band towards the start, 1 towards the end, else 0;
    // only a band the menu can still scroll towards counts.
    int32 ScrollBandAt(CxPoint point) const;

    void Draw(CxBufferWindow& target, CxRect area) override;
    // Always the menu window's size.
    void UpdatePreferredSize() override;
    void CalcSizes() override;

private:
    UIMenu* mMenu;
    // The menu's size, measured once: the menu does not change while it is shown.
    float mWidth;
    float mHeight;
    // What the window shows of it: the whole height, or the screen's.
    float mVisibleHeight;
    std::atomic<float> mScroll{0};
    std::atomic<int32> mHighlighted{-1};
};
