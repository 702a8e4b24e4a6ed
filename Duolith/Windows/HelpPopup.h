#pragma once
// The small panel that shows a view's help text next to the pointer: a rounded, bevelled panel in the
// pop-up help colours, opened as an upper-band layer that the mouse passes through, fading and growing in
// from its top-left corner. The window owns one at a time (UIWindow::ShowHelp).

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class UILayer;
class UIView;
class UIWindow;

class HelpPopup {
public:
    static constexpr uint32 kRoleBackground = 0xFD0000;
    static constexpr uint32 kRoleText = 0xFE0000;
    static constexpr uint32 kFallbackBackground = 0xFF91CCEA;
    static constexpr uint32 kFallbackText = 0xFF000000;
    static constexpr uint32 kLayerFlags = 0x418;
    static constexpr uint64 kFadeDuration = 300000;

    // Builds the panel for the text and opens it with its top-left at the point, kept inside the window.
    HelpPopup(UIWindow* window, CxPoint point, const char* text);
    HelpPopup(const HelpPopup&) = delete;
    HelpPopup& operator=(const HelpPopup&) = delete;

    // Closes the layer at once, or fades and shrinks it out and closes it at the end; nothing once the
    // layer has gone.
    void Close(bool immediately);

    UILayer* Layer() const { return mLayer; }
    UIView* Panel() const { return mPanel; }
    CxPoint Position() const { return mPosition; }

private:
    UIWindow* mWindow;
    UILayer* mLayer = nullptr;
    CxPoint mPosition;
    UIView* mPanel = nullptr;
};
