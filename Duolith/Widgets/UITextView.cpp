#include "Duolith/Widgets/UITextView.h"

#include "Duolith/Views/TextMeasure.h"

UITextView::UITextView(const CxRect& frame, const char* name, const char* text, int32, uint32 colorRole,
                       int32)
    : UIView(frame, name, kFlagDrawsItself | kSizeToTextFlags, 1, 6000, 1, 6000, kWeightFixed, 0), text(text),
      color(colorRole), sizeToText(!frame.IsValid()) {
    if (sizeToText)
        this->frame = CxRect(0, 0, 1, 1);
}

void UITextView::UpdatePreferredSize() {
    if (sizeToText) {
        preferredWidth = TextMeasure::Width(text.Text());
        preferredHeight = TextMeasure::Height(text.Text());
    } else {
        preferredWidth = frame.Width();
        preferredHeight = frame.Height();
    }
    ApplySizeRules();
}

void UITextView::SetText(const char* newText, bool resize) {
    text.SetTo(newText);
    if (resize)
        RequestRelayout();
}
