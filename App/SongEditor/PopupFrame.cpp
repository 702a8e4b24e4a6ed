#include "App/SongEditor/PopupFrame.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextView.h"

namespace {

constexpr uint32 kRoleText = 0xF30000;
constexpr uint32 kRoleBackground = 0xF00000;
constexpr uint32 kRoleEdgeColor = 0x3B0000;
constexpr uint32 kRoleEdgeWidth = 0x3C0000;
constexpr uint32 kRoleCornerRounding = 0x3D0000;
constexpr float kPointerLength = 12;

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

} // namespace PopupFrame
