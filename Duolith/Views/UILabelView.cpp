#include "Duolith/Views/UILabelView.h"

#include "Duolith/Views/TextMeasure.h"

#include <algorithm>

UILabelView::UILabelView(const char* text, float labelWidth, UIView* control, int32 style, CxFont* font,
                         int32 color)
    : UIView(CxRect(0, 0, 1, 1), nullptr, 0xC3040, 1, 6000, 1, 6000, 0, 0), mText(text),
      mRequestedLabelWidth(labelWidth), mStyle(style), mFont(font), mColor(uint32(color)) {
    SetKind(kLabelViewKind);
    SetSizeLimits(1, 6000, 1, 1024, 0, 0);
    if (control != nullptr)
        AddChild(control, -1);
}

void UILabelView::CalcSizes() {
    const float textWidth = TextMeasure::Width(mText.Text());
    const float textHeight = TextMeasure::Height(mText.Text()) + kExtraTextHeight;
    UIView* control = Control();
    if (control != nullptr)
        control->CalcSizes();

    // The label sits beside its control; narrowing or moving it is the layout's business.
    mLabelWidth = std::max(mRequestedLabelWidth, textWidth + kLabelGap);
    if (control == nullptr) {
        minWidth = maxWidth = preferredWidth = textWidth;
        minHeight = maxHeight = preferredHeight = textHeight;
    } else {
        preferredWidth = mLabelWidth + control->preferredWidth;
        minWidth = mLabelWidth + control->minWidth;
        maxWidth = mLabelWidth + control->maxWidth;
        preferredHeight = std::max(textHeight, control->preferredHeight);
        minHeight = std::max(textHeight, control->minHeight);
        maxHeight = std::max(textHeight, control->maxHeight);
    }
    ApplySizeRules();
}
