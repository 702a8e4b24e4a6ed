/*
 * Builds a background panel holding one text view, sizes it to its content and hands it to the
 * window as a layer. Later changes first check that the layer is still there, then take the
 * window's view lock, change the panel and repaint its old and new areas together. The panel's
 * frame is what Aligned works from, so it must have its size before a position is worked out.
 */
#include "Duolith/Windows/UIFloatingLabel.h"

#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>

namespace {

// kFlagTopBand (0x800), kFlagPressGoesOn (0x10) and kFlagMouseTransparent (0x8) of UILayer.
constexpr uint32 kLabelLayerFlags = 0x818;
constexpr float kMoveRepaintMargin = 10;

} // namespace

UIFloatingLabel::UIFloatingLabel(UIWindow* window, CxPoint point, const char* text, uint32 backgroundColor,
                                 CxFont* font, uint32 textColor, int32 alignment, int32 cornerRadius,
                                 uint32 borderColor, int32 borderStyle, int32 inset)
    : mWindow(window), mAlignment(alignment) {
    // The 170 by 200 size is provisional; the preferred size replaces it below.
    auto* panel = new UIBackgroundView(CxRect(0, 0, 170, 200), "root", backgroundColor, 0);
    panel->cornerRadius = cornerRadius;
    panel->borderColor = borderColor;
    panel->borderStyle = borderStyle;
    panel->SetKind(UIView::kKindColumn);
    const float m = float(inset);
    panel->SetInsets(m, m, m + 2, m);
    mText = new UITextView(text, font, textColor != 0 ? textColor : 0xFF000000, true);
    panel->AddChild(mText);
    // Set before AddLayer, since Aligned returns the point unchanged while mPanel is null.
    mPanel = panel;
    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    panel->ResizeTo(width, height, false);
    panel->Layout(width, height);
    mLayer =
        window->AddLayer(panel, Aligned(point), 1.0f, kLabelLayerFlags, 0, false, window->LayerMask(), 0);
    // Without a layer the panel still belongs to this object and is deleted here. mLayer stays
    // null, so IsOpen is false and the later calls do nothing.
    if (mLayer == nullptr) {
        delete panel;
        mPanel = nullptr;
        mText = nullptr;
    }
}

CxPoint UIFloatingLabel::Aligned(CxPoint point) const {
    if (mPanel == nullptr)
        return point;
    const CxRect frame = mPanel->Frame();
    // A frame 61 by 20 at point (100, 50) goes to (70, 30), so its bottom edge rests on the point.
    if (mAlignment == kAlignBottomMiddle)
        return CxPoint(point.x - std::floor(frame.Width() / 2), point.y - frame.Height());
    if (mAlignment == kAlignTopMiddle)
        return CxPoint(point.x - std::floor(frame.Width() / 2), point.y);
    return point;
}

bool UIFloatingLabel::IsOpen() const {
    // The window can close the layer without this object being told, so a non-null mLayer alone
    // proves nothing.
    return mLayer != nullptr && mWindow->HasLayer(mLayer);
}

// A label whose layer has closed has lost its views with it: nothing is touched then.
void UIFloatingLabel::SetText(const char* text, uint32 backgroundColor, uint32 textColor) {
    if (!IsOpen() || !mWindow->LockViews())
        return;
    auto* panel = static_cast<UIBackgroundView*>(mPanel);
    const CxRect before = panel->Frame();
    mText->SetText(text, false);
    mText->RequestRelayout();
    if (backgroundColor != 0 && backgroundColor != panel->color1) {
        panel->color1 = backgroundColor;
        panel->Invalidate();
    }
    if (textColor != 0)
        mText->SetTextColor(textColor);
    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    panel->ResizeTo(width, height, false);
    panel->Layout(width, height);
    panel->LayoutTo(width, height);
    // Covers the old frame too, so a shorter text leaves no remains of the longer one.
    mWindow->Invalidate(before | panel->Frame(), 1);
    mWindow->UnlockViews();
}

void UIFloatingLabel::MoveTo(CxPoint point) {
    if (!IsOpen() || !mWindow->LockViews())
        return;
    const CxRect before = mPanel->Frame();
    mPanel->MoveTo(Aligned(point), false);
    CxRect area = before | mPanel->Frame();
    // A negative inset grows the area, by 10 on each side.
    area.InsetBy(-kMoveRepaintMargin, -kMoveRepaintMargin);
    mWindow->Invalidate(area, 1);
    mWindow->UnlockViews();
}

void UIFloatingLabel::Close() {
    if (!IsOpen())
        return;
    // Passing true has the views deleted with the layer, so the pointers to them are cleared right
    // after.
    mWindow->RemoveLayer(mLayer, true);
    mLayer = nullptr;
    mPanel = nullptr;
    mText = nullptr;
}
