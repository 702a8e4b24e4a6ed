#pragma once
// A background view that fills itself with one colour (a literal 0xAARRGGBB colour, or a colour-role
// reference when the alpha byte is 0, resolved each time it is drawn), or with a two-colour gradient.
// With the window-frame flag it draws the light and dark edges of a borderless window and a resize grip.

#include "Duolith/Views/UIView.h"

class UIPanelView : public UIView {
public:
    static constexpr int32 kStyleFlat = 0;
    static constexpr int32 kStyleVerticalGradient = 1;
    static constexpr int32 kStyleHorizontalGradient = 2;
    static constexpr int32 kStyleBottomLine = 3;
    // A second colour of 1 in the bottom-line style: the line's colour is derived from the fill colour.
    static constexpr uint32 kDerivedLineColor = 1;
    // Drawn when a role must be resolved and no colour manager is installed.
    static constexpr uint32 kFallbackColor = 0xFF303030;

    UIPanelView(const CxRect& frame, const char* name, uint32 color, uint32 fillMode);
    UIPanelView(uint32 color, uint32 fillMode);

    uint32 Color() const { return mColor; }
    UIPanelView* SetColor(uint32 color);
    uint32 FillMode() const { return mFillMode; }

    void Draw(CxBufferWindow& target, CxRect area) override;
    // With the grip or the window-frame flag a press moves or resizes the whole window until button 1
    // is released (on the mouse worker, polling every 5 ms). Like every view, the panel is handed
    // presses only with kFlagMouseHook set.
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;

    int32 style = kStyleFlat;
    uint32 secondColor = 0;
    bool windowFrame = false;
    bool grip = false;

private:
    void DrawGrip(CxBufferWindow& target);

    uint32 mColor;
    uint32 mFillMode;
};
