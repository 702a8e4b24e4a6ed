#include "Duolith/Views/UIPanelView.h"

UIPanelView::UIPanelView(const CxRect& frame, const char* name, uint32 color, uint32 fillMode)
    : UIView(frame, name, kFlagDrawsItself, 1, 6000, 1, 6000, 0, 0), mColor(color), mFillMode(fillMode) {}
