/*
 * Shows a help text as a small panel in a window layer and takes it away again. The constructor
 * measures the panel, wraps the text again if the panel is wider than the window, moves it inside
 * the window's bounds, adds the layer and starts the opening animation. Close plays that animation
 * backwards or removes the layer at once. A null mLayer means there is nothing to close, either
 * because adding the layer failed or because Close has already run.
 */
#include "Duolith/Windows/HelpPopup.h"

#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/CxAlert.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <string>

namespace {

constexpr float kGrowFrom = 8;
// The room left of and right of the text.
constexpr float kTextMargin = 4;

uint32 HelpColor(uint32 role, uint32 fallback) {
    ColorManager* manager = ColorManager::Instance();
    return manager != nullptr ? manager->ResolveColor(role) : fallback;
}

UIView* Spacer(float width, float height, float weight) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, weight, 0);
}

} // namespace

HelpPopup::HelpPopup(UIWindow* window, CxPoint point, const char* text) : mWindow(window) {
    const uint32 background = HelpColor(kRoleBackground, kFallbackBackground);
    // The panel is painted with full alpha; the role's own alpha becomes the end value of the
    // layer's fade instead. A background of 0x8091CCEA paints as 0xFF91CCEA and fades to 128 /
    // 255, about 0.5.
    const uint32 opaque = background | 0xFF000000;
    const uint32 textColor = HelpColor(kRoleText, kFallbackText);

    // Builds a complete new panel on each call and reports its preferred size, so a new wrapping
    // means a new panel. The caller owns the result until a layer takes it.
    const auto build = [&](const char* shown, float* width, float* height) {
        auto* panel = new UIBackgroundView(CxRect(0, 0, 170, 200), "root", BlendColor(opaque, 0x20FFFFFF),
                                           opaque, true);
        panel->cornerRadius = 6;
        panel->borderColor = 0x80FFFFFF;
        panel->borderStyle = PanelLook::kBorderBevel;
        panel->SetKind(UIView::kKindColumn);
        UIView* row = ViewConstruct(UIView::kKindRow, nullptr, 0, 0);
        row->AddChildren(Spacer(kTextMargin, 1, 0), new UITextView(shown, nullptr, textColor, true),
                         Spacer(kTextMargin, 1, 0));
        panel->AddChildren(Spacer(1, 2, UIView::kWeightFixed), row, Spacer(1, 2, UIView::kWeightFixed));
        panel->CalcSizes();
        panel->GetPreferredSize(width, height);
        return panel;
    };
    const CxRect client = window->Bounds();
    float width = 0, height = 0;
    UIBackgroundView* panel = build(text, &width, &height);
    // Wider than its window (a browser in a window of its own), the text is wrapped to the window's width:
    // kept inside it, the pop-up would otherwise be cut at the window's left edge.
    // First to the window's width less the text's margins, then narrower by what the panel's border still
    // takes beyond the window.
    float room = client.Width() - 2 * kTextMargin;
    // With a window 200 wide, the first wrap uses 192; if that panel measures 206, the next uses
    // 186. Taking off at least 1 makes each retry narrower even when the excess is a fraction, and
    // the lower limit on room keeps the wrap width positive.
    for (int32 tries = 0; tries < 3 && width > client.Width() && room > 2 * kTextMargin; ++tries) {
        delete panel;
        const std::string wrapped = CxAlert::WrapText(text, room);
        panel = build(wrapped.c_str(), &width, &height);
        room -= std::max(1.0f, width - client.Width());
    }
    panel->ResizeTo(width, height, true);
    panel->Layout(width, height);
    mPanel = panel;

    float x = std::max(point.x, 0.0f), y = std::max(point.y, 0.0f);
    // In a window 200 wide, a panel of 60 asked for at 180 moves to 140. One wider than the window
    // starts at 0, so its left edge stays visible.
    if (x + width > client.Width())
        x = std::max(0.0f, client.Width() - width);
    if (y + height > client.Height())
        y = std::max(0.0f, client.Height() - height);
    mPosition = CxPoint(x, y);

    mLayer = window->AddLayer(panel, mPosition, 0, kLayerFlags, 0, false, window->LayerMask(), 0);
    // Without a layer the panel still belongs to this object, so it is deleted here.
    if (mLayer == nullptr) {
        delete panel;
        mPanel = nullptr;
        return;
    }
    // The layer may have been kept inside the root's frame: grow from where it is.
    mPosition = panel->Frame().LeftTop();
    const CxRect full(mPosition.x, mPosition.y, mPosition.x + width, mPosition.y + height);
    const CxRect small(mPosition.x, mPosition.y, mPosition.x + kGrowFrom, mPosition.y + kGrowFrom);
    window->AnimateView(mLayer, uint64(SystemTime()), kFadeDuration, true, 0,
                        float(background >> 24) / 255.0f, true, true, small, full, false, false, true);
}

void HelpPopup::Close(bool immediately) {
    // The window can drop the layer by itself, so the kept pointer is looked up before it is used.
    if (mLayer == nullptr || !mWindow->HasLayer(mLayer))
        return;
    UILayer* layer = mLayer;
    // Forgotten before the animation starts, so a second Close during the fade does nothing.
    mLayer = nullptr;
    if (immediately) {
        mWindow->RemoveLayer(layer, true);
        return;
    }
    // Starting from the layer's present alpha and frame keeps a close during the opening animation
    // from jumping to full size first.
    float alpha = 0;
    UIView* view = mWindow->GetLayerInfo(layer, nullptr, &alpha, nullptr, nullptr);
    if (view == nullptr)
        return;
    const CxRect full = view->Frame();
    const CxRect small(full.left, full.top, full.left + kGrowFrom, full.top + kGrowFrom);
    // If no animation could be started, nothing else would remove the layer, as mLayer is already
    // cleared.
    if (mWindow->AnimateLayer(layer, kFadeDuration, true, alpha, 0, true, true, full, small, true, true,
                              true) == nullptr)
        mWindow->RemoveLayer(layer, true);
}
