#include "Duolith/Widgets/UITextView.h"

#include "Duolith/Views/TextMeasure.h"

UITextView::UITextView(const CxRect& frame, const char* name, const char* text, int32, uint32 colorRole,
                       int32)
    : UIView(frame, name, kFlagDrawsItself | kSizeToTextFlags, 1, 6000, 1, 6000, kWeightFixed, 0),
      mText(text), mColor(colorRole), mSizeToText(!frame.IsValid()) {
    if (mSizeToText)
        this->mFrame = CxRect(0, 0, 1, 1);
}

void UITextView::UpdatePreferredSize() {
    if (mSizeToText) {
        preferredWidth = TextMeasure::Width(mText.Text());
        preferredHeight = TextMeasure::Height(mText.Text());
    } else {
        preferredWidth = mFrame.Width();
        preferredHeight = mFrame.Height();
    }
    ApplySizeRules();
}

void UITextView::SetText(const char* newText, bool resize) {
    mText.SetTo(newText);
    if (resize)
        RequestRelayout();
}
