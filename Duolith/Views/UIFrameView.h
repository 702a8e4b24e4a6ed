#pragma once
// A one-pixel bevel frame around the area of its parent: four edges, each a colour code (a colour, or a
// colour-role reference resolved at each draw); the transparent value draws no edge.

#include "Duolith/Views/UIView.h"

class UIFrameView : public UIView {
public:
    static constexpr uint32 kTransparentEdge = 0x00FFFFFF;
    // The frame view is drawn over its siblings but never hit.
    static constexpr uint32 kFlagNotHit = 0x4000;

    UIFrameView(const CxRect& frame, const char* name, uint32 left, uint32 top, uint32 right, uint32 bottom);

    float Thickness() const { return 1.0f; }
    uint32 EdgeColor(int32 edge) const { return mEdges[edge]; }
    void Draw(CxBufferWindow& target, CxRect area) override;
    // Never hit: the scroll view's parts under it take the mouse.
    bool Contains(CxPoint point) const override;

private:
    uint32 mEdges[4];
};
