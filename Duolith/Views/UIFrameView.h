#pragma once
// A one-pixel bevel frame around the area of its parent: four edges, each a colour code (a colour, or a
// colour-role reference resolved at each draw); the transparent value draws no edge.
// The bar form draws a strip of coloured lines instead (the etched separator between groups of
// controls), optionally with a linked view drawn over it, clipped to the bar.

#include "CORVEX/RenderingKit/Gradients.h"
#include "Duolith/Views/UIView.h"

#include <vector>

class UIFrameView : public UIView {
public:
    static constexpr uint32 kTransparentEdge = 0x00FFFFFF;
    // The frame view is drawn over its siblings but never hit.
    static constexpr uint32 kFlagNotHit = 0x4000;

    static constexpr int32 kSeparatorLines = 12;

    UIFrameView(const CxRect& frame, const char* name, uint32 left, uint32 top, uint32 right, uint32 bottom);
    // A bar of lineCount lines, one shade each (a colour, or a role reference in its low 24 bits):
    // orientation 0 lays the lines as rows, any other value as columns. The insets leave room before
    // and after each line; the linked view is not owned.
    UIFrameView(const CxRect& frame, const char* name, int32 lineCount, int32 orientation,
                const ColorComponents* shades, float startInset, float endInset, UIView* linked);
    // The separator: a dark line over a light one in the middle of a 12-pixel strip. Orientation 1
    // gives a horizontal strip, any other value a vertical one.
    UIFrameView(int32 orientation, float minLength, float maxLength);

    bool IsBar() const { return mBar; }
    bool HasRows() const { return mOrientation == 0; }

    float Thickness() const { return 1.0f; }
    uint32 EdgeColor(int32 edge) const { return mEdges[edge]; }
    void Draw(CxBufferWindow& target, CxRect area) override;
    void UpdatePreferredSize() override;
    // Never hit: the scroll view's parts under it take the mouse.
    bool Contains(CxPoint point) const override;

private:
    void DrawBar(CxBufferWindow& target);

    uint32 mEdges[4];
    bool mBar = false;
    int32 mOrientation = 0;
    float mStartInset = 0;
    float mEndInset = 0;
    std::vector<ColorComponents> mShades;
    UIView* mLinked = nullptr;
};
