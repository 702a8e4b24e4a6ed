#pragma once
// A panel whose body leaves room on one side for a pointer: a filled triangle whose tip lies on the
// view's edge. The owner places the tip along that side as a fraction and moves it by pixel deltas; the
// pop-up panels are built on it.

#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/PanelLook.h"

class UICalloutView : public UIView, public PanelLook {
public:
    static constexpr int32 kSideLeft = 0;
    static constexpr int32 kSideTop = 1;
    static constexpr int32 kSideRight = 2;
    static constexpr int32 kSideBottom = 3;

    UICalloutView(uint32 color, int32 fillMode);
    // A gradient from colour 1 to colour 2, top to bottom when vertical, else left to right.
    UICalloutView(uint32 color1, uint32 color2, bool vertical, int32 fillMode);

    void SetPointer(int32 side, float fraction, float length);
    int32 PointerSide() const { return mSide; }
    float PointerFraction() const { return mFraction; }
    float PointerLength() const { return mLength; }
    // The tip relative to the view's top-left corner.
    CxPoint PointerTip() const;
    // Along a top or bottom side (MovePointerX) or a left or right one (MovePointerY); the fraction is
    // clamped to 0 ... 1. Neither repaints.
    void MovePointerX(float dx);
    void MovePointerY(float dy);
    // The frame less the pointer's strip.
    CxRect Body() const;

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;

    // Set by the owner.
    int32 borderWidth = 1;

private:
    void MovePointer(float delta, bool alongX);

    int32 mSide = kSideLeft;
    float mFraction = 0;
    float mLength = 0;
};
