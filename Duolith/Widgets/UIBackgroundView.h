#pragma once
// A decorated panel behind other views: a flat colour or a gradient, arcs for corners, an optional
// border, size-grip mark and transparent cut-out. A press can call a function, post a message code to
// the window, and drag the whole window: it moves it, or, within 16 pixels of the bottom-right corner,
// resizes it within the window's size limits.

#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/PanelLook.h"

#include <functional>

class UIBackgroundView : public UIView, public PanelLook {
public:
    static constexpr float kResizeZone = 16.0f;
    static constexpr int64 kDragPoll = 5000;

    using ClickFunction = std::function<void(CxPoint point, uint32 buttons)>;

    // A gradient from colour 1 to colour 2, top to bottom when vertical, else left to right.
    UIBackgroundView(const CxRect& frame, const char* name, uint32 color1, uint32 color2, bool vertical);
    UIBackgroundView(const CxRect& frame, const char* name, uint32 color, int32 fillMode);
    UIBackgroundView(const char* name, uint32 color, int32 fillMode);
    UIBackgroundView(uint32 color, int32 fillMode);

    // Also makes the view take presses when the code is not 0.
    UIBackgroundView* SetClickCode(uint32 code);
    // A press drags the window; the view then takes presses.
    UIBackgroundView* SetWindowDrag(bool on);

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;

    // Set by the owner.
    float borderWidth = 1.0f;
    bool sizeGrip = false;
    bool windowDrag = false;
    // Window coordinates; painted transparent last when valid.
    CxRect cutOut = CxRect(0, 0, -1, -1);
    ClickFunction clickFunction;

private:
    void DragWindow(CxPoint press);
};

// The panel roots of the application's windows are background views under this name too.
using UIDividerView = UIBackgroundView;
