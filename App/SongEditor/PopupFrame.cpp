/*
 * Creates the callout panels, texts and links of small pop-ups in the theme's colours and places
 * finished panels as window layers. A caller makes a frame with Make, adds its views and passes it
 * to one of the two Open functions. The longer Open measures, shifts and lays out the panel under
 * the view lock, then adds the layer and leaves a failed panel to the caller. The shorter one
 * calls it with the modal flags and deletes the frame on failure.
 */
#include "App/SongEditor/PopupFrame.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr uint32 kRoleText = 0xF30000;
constexpr uint32 kRoleBackground = 0xF00000;
constexpr uint32 kRoleEdgeColor = 0x3B0000;
constexpr uint32 kRoleEdgeWidth = 0x3C0000;
constexpr uint32 kRoleCornerRounding = 0x3D0000;
constexpr float kPointerLength = 12;
constexpr uint32 kLinkColor = 0xFF5AA0F0;
constexpr uint32 kLinkHoverColor = 0xFF9CC8FF;
// Modal, closed by a press outside, raised on a press, upper band.
constexpr uint32 kPopupLayerFlags = 0x584;

// A theme entry that holds a number (small values) or a colour (with alpha).
uint32 ThemeValue(uint32 role, uint32 fallback, bool colour) {
    ColorManager* manager = ColorManager::Instance();
    if (manager == nullptr)
        return fallback;
    const uint32 value = manager->ResolveColor(role);
    // A colour counts only with a non-zero alpha byte and a number only up to 0xFFFF, so an entry
    // such as 0x112233 fits neither kind and yields the fallback.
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
    // The reference from GetFont is given back once the view has been built; plain text passes a
    // null font and has nothing to release.
    if (font != nullptr)
        font->Release();
    return view;
}

UIControl* Link(const char* text, std::function<void(UIControl*)> action) {
    auto* link = new UIControl(text, std::move(action));
    link->SetFaceStyle(UIControl::kFaceNoFace | UIControl::kFaceDrawsLabel);
    link->SetTextColors(kLinkColor, kLinkHoverColor);
    link->SetHoverColor(kLinkHoverColor);
    link->SetPadding(0, 0);
    return link;
}

void FittedSize(UIWindow* window, UIView* panel, float* width, float* height) {
    panel->GetPreferredSize(width, height);
    const float room = window->Bounds().Height();
    if (*height <= room)
        return;
    // Only direct children are searched, and the first fitted scroll view decides. A panel of 200
    // by 900 in a window 600 high becomes 600 high and wider by the bar's thickness; without such
    // a child it keeps its preferred size.
    for (int32 i = 0; i < panel->CountChildren(); ++i) {
        auto* scroller = dynamic_cast<UIScrollView*>(panel->ChildAt(i));
        if (scroller == nullptr || !(scroller->FrameFlags() & UIScrollView::kFittedTarget))
            continue;
        *height = room;
        *width += scroller->ScrollBar(1)->EffectiveThickness();
        return;
    }
}

UILayer* Open(UIWindow* window, UICalloutView* panel, CxPoint anchor, uint32 layerFlags, bool* noRoom) {
    if (noRoom != nullptr)
        *noRoom = false;
    if (window == nullptr || panel == nullptr)
        return nullptr;
    CxPoint at = anchor;
    if (window->LockViews()) {
        panel->CalcSizes();
        panel->SetTarget(nullptr);
        float width = 0, height = 0;
        FittedSize(window, panel, &width, &height);
        const CxRect client = window->Bounds();
        const CxPoint tip = panel->PointerTip();
        const int32 side = panel->PointerSide();
        float y = std::max(0.0f, anchor.y);
        float shift = std::max(0.0f, -anchor.x);
        // With anchor.x 290, tip.x 10, width 200 and a window 400 wide, the right edge would be at
        // 480, so shift becomes -80. The pointer then slides 80 to the right, its tip is read
        // again as 90, and the layer starts at 290 - 90 = 200, ending at the window's edge.
        if (anchor.x - tip.x + width > client.Width())
            shift -= anchor.x - tip.x + width - client.Width();
        if (y + height > client.Height())
            y = client.Height() - height;
        // A pointer on the left edge cannot slide sideways, so the overflow is reported before the
        // panel is moved or resized.
        if (side == UICalloutView::kSideLeft && shift < 0) {
            window->UnlockViews();
            if (noRoom != nullptr)
                *noRoom = true;
            return nullptr;
        }
        panel->MoveTo(CxPoint(anchor.x, y), false);
        panel->ResizeTo(width, height, false);
        if (side == UICalloutView::kSideTop || side == UICalloutView::kSideBottom)
            panel->MovePointerX(-shift);
        panel->Layout(width, height);
        // Read again after the layout, because the pointer may have slid and the layer's origin is
        // the anchor minus the tip.
        const CxPoint moved = panel->PointerTip();
        at = CxPoint(anchor.x - moved.x, y - moved.y);
        window->UnlockViews();
    }
    return window->AddLayer(panel, at, 1.0f, layerFlags, 0, false, window->LayerMask(), 0);
}

UILayer* Open(UIWindow* window, UICalloutView* frame, CxPoint anchor) {
    UILayer* layer = Open(window, frame, anchor, kPopupLayerFlags);
    // A null window and a refused layer both end here, so callers of this form do not delete the
    // frame themselves.
    if (layer == nullptr) {
        delete frame;
        return nullptr;
    }
    window->InvalidateAll();
    return layer;
}

} // namespace PopupFrame

namespace PopupFrame {

UIView* ValueContent(const char* title, const char* path) {
    auto* content = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    auto* spacer = new UIView(UIView::kKindNone, nullptr, 0, 0);
    spacer->SetSizeLimits(1, 1, 2, 2, UIView::kWeightFixed, 0);
    auto* header = new UIView(UIView::kKindRow, nullptr, 0, 0);
    const std::string defined = std::string(" (as defined in ") + (path != nullptr ? path : "") + ")";
    header->AddChildren(Text(title, true), Text(defined.c_str(), false));
    content->AddChildren(spacer, header);
    return content;
}

} // namespace PopupFrame
