#include "Duolith/Views/UIFrameView.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"

UIFrameView::UIFrameView(const CxRect& frame, const char* name, uint32 left, uint32 top, uint32 right,
                         uint32 bottom)
    : UIView(frame, name, kFlagDrawsItself | kFlagNotHit, 1, 6000, 1, 6000, 0, 0), mEdges{left, top, right,
                                                                                          bottom} {}

void UIFrameView::Draw(CxBufferWindow& target, CxRect) {
    const CxRect b = mFrame;
    const CxRect edges[4] = {
        CxRect(b.left, b.top, b.left + 1, b.bottom), CxRect(b.left, b.top, b.right, b.top + 1),
        CxRect(b.right - 1, b.top, b.right, b.bottom), CxRect(b.left, b.bottom - 1, b.right, b.bottom)};
    for (int32 i = 0; i < 4; ++i) {
        if (mEdges[i] == kTransparentEdge)
            continue;
        FillRect(target, edges[i], kFillBlend, ColorManager::Resolve(mEdges[i]));
    }
}

bool UIFrameView::Contains(CxPoint) const {
    return false;
}
