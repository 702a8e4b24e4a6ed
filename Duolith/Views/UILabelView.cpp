/*
 * Measures one line of text, reserves room for it beside or above a single child control, and
 * hands the rest of the area to that control. CalcSizes comes first: it measures the text and
 * reports the limits. Layout then picks an arrangement for the real width, and when it returns
 * true the sizes must be computed again, as UIView::LayoutTo does. mShown, mAbove and mLabelWidth
 * carry the choice from Layout to the next CalcSizes and to Draw. A negative preferredWidth means
 * that no sizes exist yet, and CalcSizes then starts from the plain side-by-side form.
 */
#include "Duolith/Views/UILabelView.h"

#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/FacePainter.h"
#include "Duolith/Views/TextMeasure.h"

#include <algorithm>
#include <cmath>

UILabelView::UILabelView(const char* text, float labelWidth, UIView* control, int32 style, CxFont* font,
                         int32 color)
    : UIView(CxRect(0, 0, 1, 1), nullptr, 0xC3040, 1, 6000, 1, 6000, 0, 0), mColor(uint32(color)),
      mRequestedLabelWidth(labelWidth), mStyle(style) {
    SetKind(kLabelViewKind);
    SetSizeLimits(1, 6000, 1, 1024, 0, 0);
    // A null text becomes an empty one, so the text layout exists for the whole life of the view
    // and Text() can use it unchecked.
    mText = std::make_unique<CxTextLayout>(text != nullptr ? text : "", font, mColor);
    // AddChild refuses a control that already has a parent; the label then stays without a
    // control.
    if (control != nullptr)
        AddChild(control, -1);
}

// Defined here because the unique_ptr member needs the complete CxTextLayout to delete it, and the
// header only declares that class.
UILabelView::~UILabelView() = default;

const char* UILabelView::Text() const {
    return mText->Text();
}

void UILabelView::Draw(CxBufferWindow& target, CxRect) {
    if (!mShown || !TextMeasure::FontsAvailable())
        return;
    const CxPoint offset = ScrollOffset();
    // The scroll offset is rounded to whole pixels so that the text does not land between two; an
    // exact half goes down: 2.5 gives 2, 2.6 gives 3.
    const float ox = std::floor(offset.x + 0.499f), oy = std::floor(offset.y + 0.499f);
    CxPoint origin(mFrame.left - ox, mFrame.top - oy);
    // The extra height lies above the text. CalcSizes adds the same amount under the same style
    // bit, and the two must stay in step.
    if (!(mStyle & kStyleNoExtraHeight))
        origin.y += kExtraTextHeight;
    uint32 color = ColorManager::Instance() != nullptr ? ColorManager::Resolve(mColor) : 0xFF000000;
    if (!IsEnabled())
        color = BlendColorAlpha(color, 0, 128);
    mText->SetColor(color);
    mText->Draw(target, origin, 1);
}

// Side by side, the row is as tall as the taller part: a text of 18 beside a control limited to
// 10..40 gives 18..40.
void UILabelView::BesideHeightLimits(const UIView* control) {
    minHeight = std::max(mTextHeight, control->minHeight);
    maxHeight = std::max(mTextHeight, control->maxHeight);
}

void UILabelView::CalcSizes() {
    TextMeasure::Measure(*mText, &mTextWidth, &mTextHeight);
    if (!(mStyle & kStyleNoExtraHeight))
        mTextHeight += kExtraTextHeight;
    UIView* control = Control();
    // The control's sizes are read below, so they have to be brought up to date first.
    if (control != nullptr)
        control->CalcSizes();

    if (preferredWidth >= 0) {
        // The arrangement the last layout chose stays.
        if (control == nullptr) {
            minWidth = maxWidth = preferredWidth = mTextWidth;
            minHeight = maxHeight = preferredHeight = mTextHeight;
        } else if (!mShown) {
            // A hidden label takes no room: the view passes on the control's sizes as if they were
            // its own.
            minWidth = control->minWidth;
            maxWidth = control->maxWidth;
            preferredWidth = control->preferredWidth;
            minHeight = control->minHeight;
            maxHeight = control->maxHeight;
            preferredHeight = control->preferredHeight;
        } else if (!mAbove) {
            minWidth = control->minWidth + mLabelWidth;
            maxWidth = control->maxWidth + mLabelWidth;
            preferredWidth = control->preferredWidth + mLabelWidth;
            minHeight = std::max(mTextHeight, control->minHeight);
            maxHeight = std::max(mTextHeight, control->maxHeight);
            preferredHeight = std::max(mTextHeight, control->preferredHeight);
        } else {
            minWidth = std::max(mTextWidth, control->minWidth);
            maxWidth = std::min(mTextWidth, control->maxWidth);
            preferredWidth = std::max(mTextWidth, control->preferredWidth);
            minHeight = control->minHeight + mTextHeight;
            maxHeight = control->maxHeight + mTextHeight;
            preferredHeight = control->preferredHeight + mTextHeight;
        }
    } else {
        // A fresh start: shown, beside.
        mShown = true;
        mAbove = false;
        // A request is a lower bound for the column. With a text of 60, a request of 100 gives 100
        // and a request of -1 gives 68.
        mLabelWidth = std::max(mRequestedLabelWidth, mTextWidth + kLabelGap);
        preferredWidth = mLabelWidth + (control != nullptr ? control->preferredWidth : 0.0f);
        preferredHeight = std::max(mTextHeight, control != nullptr ? control->preferredHeight : 0.0f);
        minHeight = std::max(mTextHeight, control != nullptr ? control->minHeight : 0.0f);
        maxHeight = std::max(mTextHeight, control != nullptr ? control->maxHeight : 0.0f);
        // The minimum offered is that of the narrowest form the style bits name. With a text of
        // 60, a control minimum of 50 and no request, it is 50 for hiding, 60 for stacking and 118
        // otherwise.
        const float controlMin = control != nullptr ? control->minWidth : 0.0f;
        if (mStyle & kStyleHides)
            minWidth = controlMin;
        else if (mStyle & kStyleAbove)
            minWidth = std::max(mTextWidth, controlMin);
        else
            minWidth = mLabelWidth + controlMin;
    }
    ApplySizeRules();
}

// Returns true when the label was shown, hidden or moved above, or when the control's own layout
// changed. A new column width alone is not reported.
bool UILabelView::Layout(float width, float height) {
    UIView* control = Control();
    if (control == nullptr)
        return false;
    const bool wasShown = mShown, wasAbove = mAbove;
    float yOffset = 0;
    float controlHeight = height;
    if (mStyle == 0) {
        mLabelWidth = mTextWidth + kLabelGap;
        if (mRequestedLabelWidth >= 0 && mRequestedLabelWidth > mLabelWidth)
            mLabelWidth = mRequestedLabelWidth;
        BesideHeightLimits(control);
    } else {
        const float need = std::max(mTextWidth + kLabelGap, mRequestedLabelWidth);
        const float room = width - control->minWidth;
        // Without the shrink bit this branch is taken at any width, so hiding and stacking also
        // need that bit. With a text of 60, a request of 100 and a width of 200, a control minimum
        // of 80 leaves 120 and the full column fits.
        if (need <= room || !(mStyle & kStyleShrinks)) {
            mShown = true;
            mAbove = false;
            mLabelWidth = need;
            BesideHeightLimits(control);
        } else if (mTextWidth <= room) {
            mShown = true;
            mAbove = false;
            // The column takes just what the control's minimum leaves, and may give up the gap: a
            // room of 62 still holds a text of 60.
            mLabelWidth = room;
            BesideHeightLimits(control);
        } else if (mStyle & kStyleHides) {
            mShown = false;
            mAbove = false;
            mLabelWidth = 0;
            minHeight = control->minHeight;
            maxHeight = control->maxHeight;
        } else if (mStyle & kStyleAbove) {
            mShown = true;
            mAbove = true;
            mLabelWidth = 0;
            yOffset = mTextHeight;
            controlHeight = height - mTextHeight;
            minHeight = control->minHeight + mTextHeight;
            maxHeight = control->maxHeight + mTextHeight;
        } else {
            // The style offers no way out, so the label keeps its full column and the control its
            // minimum, even if both together exceed the width.
            mShown = true;
            mAbove = false;
            mLabelWidth = mTextWidth + kLabelGap;
            BesideHeightLimits(control);
        }
    }
    // The position is built from mFrame, so the parent must have placed this view before it calls
    // Layout.
    control->MoveTo(CxPoint(mFrame.left + mLabelWidth, mFrame.top + yOffset), true);
    const float cw = std::min(control->maxWidth, std::max(control->minWidth, width - mLabelWidth));
    const float ch = std::min(control->maxHeight, std::max(control->minHeight, controlHeight));
    control->ResizeTo(cw, ch, false);
    const bool changed = control->Layout(cw, ch);
    return changed || wasShown != mShown || wasAbove != mAbove;
}
