#include "Duolith/Views/UIControl.h"

#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/FacePainter.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Windows/UIWindow.h"

UIControl::UIControl(const CxRect& frame, const char* name, const char* labelText,
                     const CxMessage* sourceMessage, ControlCallback callback)
    : UIView(frame, name, kControlViewFlags, 1, 6000, 1, 6000, kWeightFixed, 0), CxInvoker(sourceMessage),
      mCallback(callback) {
    // A fresh label always differs from the empty one, so the preferred size is computed here.
    mLabel.SetTo("");
    SetLabel(labelText, true);
}

UIControl::~UIControl() = default;

UIControl* UIControl::SetColor(uint32 color) {
    mFaceColor = color;
    return this;
}

void UIControl::SetLabel(const char* text, bool) {
    if (preferredWidth >= 0 && mLabel == text)
        return;
    mLabel.SetTo(text);
    // Only the preferred size: the effective limits stay until the next size computation.
    MeasureLabel();
}

UIControl* UIControl::SetCallback(Function newFunction) {
    mFunction = std::move(newFunction);
    return this;
}

UIControl* UIControl::SetValue(int32 newValue) {
    mValue = newValue;
    return this;
}

bool UIControl::Invoke(uint32 buttons) {
    if (mFunction) {
        mFunction(this);
        return true;
    }
    if (mCallback != nullptr && mCallback(this, CxPoint(0, 0), buttons, 1, 0))
        return true;
    if (Message() == nullptr)
        return false;
    if (Target() == nullptr) {
        if (Window() == nullptr)
            return false;
        SetTarget(Window(), TargetHandler());
    }
    CxMessage sent(*Message());
    sent.ReplaceInt32("state", mValue);
    return CxInvoker::Invoke(&sent) == kCxOk;
}

void UIControl::MeasureLabel() {
    preferredWidth = TextMeasure::Width(mLabel.Text()) + 2 * kHorizontalPadding;
    preferredHeight = TextMeasure::Height(mLabel.Text()) + 2 * kVerticalPadding;
}

void UIControl::UpdatePreferredSize() {
    MeasureLabel();
    if (Flags() & kMinWidthFollowsLabel)
        minWidth = preferredWidth;
    if (Flags() & kMinHeightFollowsLabel)
        minHeight = preferredHeight;
    ApplySizeRules();
}

void UIControl::Draw(CxBufferWindow& target, CxRect) {
    const bool pressed = mValue != 0;
    const uint32 background = mFaceColor != 0 ? mFaceColor
                              : pressed       ? kRoleSelectedButtonBackground
                                              : kRoleButtonBackground;
    const CxColor face = ColorManager::Resolve(background);
    const CxColor edge = ColorManager::Resolve(pressed ? kRoleSelectedButtonEdge : kRoleButtonEdge);
    // Numeric parameters come back as numbers; without a manager (or a role) they stay role codes, which
    // are far too large to be a width or radius: fall back to a plain square face.
    auto number = [](uint32 role, uint32 fallback) {
        const uint32 value = ColorManager::Resolve(role);
        return value <= 64 ? value : fallback;
    };
    DrawControlFace(target, mFrame, number(kRoleButtonEdgeWidth, 1),
                    ColorAlpha(edge) != 0 ? edge : 0xFF808080, number(kRoleButtonCornerRounding, 0),
                    ColorAlpha(face) != 0 ? face : 0xFF5F5F5F, 0,
                    static_cast<int32>(number(kRoleButtonShading, 0)), pressed, true);
}
