#include "Duolith/Windows/HelpPopup.h"

#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>

namespace {

constexpr float kGrowFrom = 8;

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
    const uint32 opaque = background | 0xFF000000;
    const uint32 textColor = HelpColor(kRoleText, kFallbackText);

    auto* panel =
        new UIBackgroundView(CxRect(0, 0, 170, 200), "root", BlendColor(opaque, 0x20FFFFFF), opaque, true);
    panel->cornerRadius = 6;
    panel->borderColor = 0x80FFFFFF;
    panel->borderStyle = PanelLook::kBorderBevel;
    panel->SetKind(UIView::kKindColumn);
    UIView* row = ViewConstruct(UIView::kKindRow, nullptr, 0, 0);
    row->AddChildren(Spacer(4, 1, 0), new UITextView(text, nullptr, textColor, true), Spacer(4, 1, 0));
    panel->AddChildren(Spacer(1, 2, UIView::kWeightFixed), row, Spacer(1, 2, UIView::kWeightFixed));
    mPanel = panel;

    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    panel->ResizeTo(width, height, true);
    panel->Layout(width, height);

    const CxRect client = window->Bounds();
    float x = std::max(point.x, 0.0f), y = std::max(point.y, 0.0f);
    if (x + width > client.Width())
        x = client.Width() - width;
    if (y + height > client.Height())
        y = client.Height() - height;
    mPosition = CxPoint(x, y);

    mLayer = window->AddLayer(panel, mPosition, 0, kLayerFlags, 0, false, window->LayerMask(), 0);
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
    if (mLayer == nullptr || !mWindow->HasLayer(mLayer))
        return;
    UILayer* layer = mLayer;
    mLayer = nullptr;
    if (immediately) {
        mWindow->RemoveLayer(layer, true);
        return;
    }
    float alpha = 0;
    UIView* view = mWindow->GetLayerInfo(layer, nullptr, &alpha, nullptr, nullptr);
    if (view == nullptr)
        return;
    const CxRect full = view->Frame();
    const CxRect small(full.left, full.top, full.left + kGrowFrom, full.top + kGrowFrom);
    if (mWindow->AnimateLayer(layer, kFadeDuration, true, alpha, 0, true, true, full, small, true, true,
                              true) == nullptr)
        mWindow->RemoveLayer(layer, true);
}
