#pragma once
// The view that fills a menu window: one row per entry of the menu, the row under the pointer (or chosen
// by the arrow keys) highlighted, check marks left of the labels, shortcuts right-aligned, an arrow at
// items that open a submenu, separators as thin lines, disabled items greyed.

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
    // The index of the row under a point in view coordinates, -1 for none.
    int32 RowAt(CxPoint point) const;

    void Draw(CxBufferWindow& target, CxRect area) override;
    // Always the menu window's size.
    void UpdatePreferredSize() override;
    void CalcSizes() override;

private:
    UIMenu* mMenu;
    std::atomic<int32> mHighlighted{-1};
};
