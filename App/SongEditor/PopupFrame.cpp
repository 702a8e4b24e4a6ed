#include "App/SongEditor/PopupFrame.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>

namespace {

constexpr uint32 kRoleText = 0xF30000;
constexpr uint32 kRoleBackground = 0xF00000;
constexpr uint32 kRoleEdgeColor = 0x3B0000;
constexpr uint32 kRoleEdgeWidth = 0x3C0000;
constexpr uint32 kRoleCornerRounding = 0x3D0000;
constexpr float kPointerLength = 12;
// Modal, closed by a press outside, raised on a press, upper band.
constexpr uint32 kPopupLayerFlags = 0x584;

// A theme entry that holds a number (small values) or a colour (with alpha).
uint32 ThemeValue(uint32 role, uint32 fallback, bool colour) {
    ColorManager* manager = ColorManager::Instance();
    if (manager == nullptr)
        return fallback;
    const uint32 value = manager->ResolveColor(role);
    return (colour ? value > 0xFFFFFF : value <= 0xFFFF) ? value : fallback;
}

} // namespace

namespace PopupFrame {

UICalloutView* Make(int32 side) {
    auto* frame = new UICalloutView(kRoleBackground, 0);
    frame->cornerRadius = float(ThemeValue(kRoleCornerRounding, 8, false));
    frame->borderColor = ThemeValue(kRoleEdgeColor, 0xFF808080, true);
    frame->borderWidth = int32(ThemeValue(kRoleEdgeWidth, 2, false));
    frame->borderStyle = PanelLook::kBorderSolid;
    frame->SetKind(UIView::kKindColumn);
    frame->SetPointer(side, 0, kPointerLength);
    return frame;
}

UITextView* Text(const char* text, bool bold) {
    CxFont* font = bold ? CxFontEngine::Instance()->GetFont("systembold", 1, -22, 0) : nullptr;
    auto* view = new UITextView(text, font, kRoleText, true);
    if (font != nullptr)
        font->Release();
    return view;
}

UILayer* Open(UIWindow* window, UICalloutView* frame, CxPoint anchor) {
    CxPoint at = anchor;
    if (window->LockViews()) {
        frame->CalcSizes();
        frame->SetTarget(nullptr);
        float width = 0, height = 0;
        frame->GetPreferredSize(&width, &height);
        at.y = std::max(at.y, 0.0f);
        float shift = at.x < 0 ? -at.x : 0.0f;
        const CxRect client = window->Bounds();
        const CxPoint tip = frame->PointerTip();
        if (at.x - tip.x + width > client.Width())
            shift -= at.x - tip.x + width - client.Width();
        if (at.y + height > client.Height())
            at.y = client.Height() - height;
        frame->MoveTo(at, false);
        frame->ResizeTo(width, height, false);
        frame->MovePointerX(-shift);
        frame->Layout(width, height);
        window->UnlockViews();
    }
    const CxPoint tip = frame->PointerTip();
    UILayer* layer = window->AddLayer(frame, CxPoint(at.x - tip.x, at.y - tip.y), 1.0f, kPopupLayerFlags, 0,
                                      false, window->LayerMask(), 0);
    if (layer == nullptr) {
        delete frame;
        return nullptr;
    }
    window->InvalidateAll();
    return layer;
}

} // namespace PopupFrame
