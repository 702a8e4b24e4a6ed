#pragma once
// A background view that fills itself with one colour: a literal 0xAARRGGBB colour, or a colour-role
// code resolved when it is drawn.

#include "Duolith/Views/UIView.h"

class UIPanelView : public UIView {
public:
    UIPanelView(const CxRect& frame, const char* name, uint32 color, uint32 fillMode);

    uint32 Color() const { return mColor; }
    uint32 FillMode() const { return mFillMode; }

private:
    uint32 mColor;
    uint32 mFillMode;
};
