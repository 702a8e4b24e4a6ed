#pragma once
// The appearance shared by background and callout views: a flat colour or a two-colour gradient, corners
// cut to arcs, and a solid or bevelled border. Colours are 0xAARRGGBB, or colour-role references when the
// alpha byte is 0, resolved at each paint.

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxColor.h"

struct PanelLook {
    static constexpr int32 kFillFlat = 0;
    static constexpr int32 kFillVertical = 1;
    static constexpr int32 kFillHorizontal = 2;
    static constexpr int32 kBorderNone = 0;
    static constexpr int32 kBorderSolid = 1;
    static constexpr int32 kBorderBevel = 2;
    static constexpr CxColor kBevelLight = 0xA0FFFFFF;
    static constexpr CxColor kBevelDark = 0xA0000000;

    // The colour as drawn: a colour with alpha 0 is looked up as a role.
    static CxColor ResolvePanelColor(uint32 color);
    // Paints the panel into the rectangle; false when colour 1 is fully transparent in blend mode, which
    // draws nothing at all. The bevel is bevelWidth thick.
    bool PaintPanel(CxBufferWindow& target, const CxRect& q, float width, float bevelWidth) const;

    int32 fillMode = 0;
    int32 fillKind = kFillFlat;
    uint32 color1 = 0;
    uint32 color2 = 0;
    int32 cornerRadius = 6;
    uint32 borderColor = 0xFF444444;
    int32 borderStyle = kBorderNone;
    // When not 0, a press posts a message with this code to the window.
    uint32 clickCode = 0;
};
