/*
 * Sizes and paints a list row with a main text, an optional second text and an optional accessory
 * view. The sign of the second text's offset picks the arrangement: positive puts it to the right
 * of the main text's start, zero puts it underneath, and negative puts it first with the main text
 * shifted right. UpdatePreferredSize works out the height and the vertical text positions that
 * Draw later uses, so it has to run before painting after a change of text or font. Horizontal
 * positions start from TextLeft, and colours are resolved at each painting.
 */
#include "Duolith/Widgets/UITextListItem.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/ListRowDrawing.h"
#include "Duolith/Widgets/UIListView.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32 kTextItemFlags = 0xC0040 | UIView::kFlagHasHelp;
constexpr uint32 kSizeToWidth = 0x1000;
constexpr uint32 kSizeToHeight = 0x2000;

void Measure(CxTextLayout* text, float* width, float* height) {
    int32 w = 0, h = 0;
    if (CxFontEngine::Instance()->CountFaces() > 0) {
        text->GetSize(&w, &h);
        *width = float(w);
        *height = float(h);
    } else {
        *width = TextMeasure::Width(text->Text());
        *height = TextMeasure::Height(text->Text());
    }
}

// Uses the line height that GetHeight returns and skips its three parts. A missing text, a missing
// font or an engine without faces gives the fixed height.
float FontLineHeight(CxTextLayout* text) {
    if (text != nullptr && text->Font() != nullptr && CxFontEngine::Instance()->CountFaces() > 0)
        return float(text->Font()->GetHeight(nullptr, nullptr, nullptr));
    return TextMeasure::kLineHeight;
}

// Rounds down to whole units: for a line height of 16, a share of 0.2 gives 3 and 0.4 gives 6.
float Padding(float lineHeight, float share) {
    return std::floor(share * lineHeight);
}

} // namespace

UITextListItem::UITextListItem(const char* text, CxFont* font)
    : UIListItem(nullptr), mText(std::make_unique<CxTextLayout>(text, font, 0xF90000)) {
    SetFlags(Flags() | kTextItemFlags);
}

UITextListItem::~UITextListItem() = default;

const char* UITextListItem::Text() const {
    return mText->Text();
}

// Distance from the row's left edge to the text. At outline level 2 with step 10, base 4 and no
// indent it is 24; outside a list just the indent remains.
float UITextListItem::TextLeft() const {
    float base = 0, step = 0;
    if (ListView() != nullptr)
        ListView()->GetMetrics(&base, &step, nullptr);
    return float(OutlineLevel()) * step + base + mTextIndent;
}

// Includes the space left of the text. With w1 at 50, an offset of -30 gives 80 beyond TextLeft,
// an offset of 0 gives the wider of the two texts, and an offset of 60 with w2 at 20 gives max(50,
// 80) = 80.
float UITextListItem::TextWidth() const {
    float w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    Measure(mText.get(), &w1, &h1);
    if (mSecondText != nullptr)
        Measure(mSecondText.get(), &w2, &h2);
    float width = w1;
    if (mSecondText != nullptr && mSecondOffset < 0)
        width = w1 - mSecondOffset;
    else if (mSecondText != nullptr && mSecondOffset == 0)
        width = std::max(w1, w2);
    else if (mSecondText != nullptr)
        width = std::max(w1, w2 + mSecondOffset);
    return TextLeft() + width;
}

void UITextListItem::SetFont(CxFont* font) {
    mText->SetFont(font);
    ResizeToText();
}

CxFont* UITextListItem::SecondaryFont() const {
    return mSecondText != nullptr ? mSecondText->Font() : nullptr;
}

void UITextListItem::SetSecondaryText(float offset, const char* text, CxFont* font) {
    if (mSecondText == nullptr)
        mSecondText = std::make_unique<CxTextLayout>(text, font, 0xFF000000);
    else
        mSecondText->SetText(text);
    mSecondOffset = offset;
    ResizeToText();
}

// Sets the second text's colours as well, so SetSecondaryTextColors has to be called after it. The
// colour setters request no repaint; new values show at the next Draw.
void UITextListItem::SetTextColors(uint32 normal, uint32 selected) {
    mTextColor = mSecondColor = normal;
    mSelectedTextColor = mSelectedSecondColor = selected;
}

// A zero keeps the colour already set.
void UITextListItem::SetSecondaryTextColors(uint32 normal, uint32 selected) {
    if (normal != 0)
        mSecondColor = normal;
    if (selected != 0)
        mSelectedSecondColor = selected;
}

void UITextListItem::SetBackgroundColors(uint32 normal, uint32 selected) {
    mBackground = normal;
    mSelectedBackground = selected;
}

// Without a size-to flag the row just repaints. With one, the row is resized first and the list
// laid out afterwards, so that the list works from the new size.
void UITextListItem::ResizeToText() {
    if (Flags() & (kSizeToWidth | kSizeToHeight)) {
        UpdatePreferredSize();
        float w = 0, h = 0;
        Measure(mText.get(), &w, &h);
        ResizeTo((Flags() & kSizeToWidth) ? w : Frame().Width(),
                 (Flags() & kSizeToHeight) ? h : Frame().Height(), true);
        if (UIListView* list = ListView()) {
            list->CalcSizes();
            list->Layout(list->preferredWidth, list->preferredHeight);
        }
    }
    Invalidate(0);
}

void UITextListItem::PlaceContent(bool computeSize) {
    UIView* content = Accessory();
    if (content == nullptr)
        return;
    // A negative preferred width marks content not measured yet, so the repeated calls from Draw
    // normally skip this step.
    if (computeSize && content->preferredWidth < 0) {
        if (content->Kind() == kKindNone) {
            content->UpdatePreferredSize();
        } else {
            content->CalcSizes();
            content->Layout(content->preferredWidth, content->preferredHeight);
        }
        content->ResizeTo(content->preferredWidth, content->preferredHeight, false);
    }
    // Horizontally the content is placed from the list's left edge, vertically from the row's top.
    // A list at 10, an accessory offset of 5 and a text left of 24 put it at x 39.
    const float rowLeft = ListView() != nullptr ? ListView()->Frame().left : Frame().left;
    content->MoveTo(CxPoint(rowLeft + AccessoryOffset().x + TextLeft(), Frame().top + AccessoryOffset().y),
                    false);
}

void UITextListItem::UpdatePreferredSize() {
    float w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    Measure(mText.get(), &w1, &h1);
    const float f1 = FontLineHeight(mText.get());
    float f2 = 0;
    if (mSecondText != nullptr) {
        Measure(mSecondText.get(), &w2, &h2);
        f2 = FontLineHeight(mSecondText.get());
    }

    // In a list the row asks for the width of the list's data area, whatever its texts measure.
    if (ListView() != nullptr)
        preferredWidth = ListView()->DataRect().Width();
    else if (mSecondText == nullptr)
        preferredWidth = w1;
    else if (mSecondOffset < 0)
        preferredWidth = w1 - mSecondOffset;
    else if (mSecondOffset == 0)
        preferredWidth = std::max(w1, w2);
    else
        preferredWidth = w2 + mSecondOffset;

    // A fifth of the line height goes above the text and the same below, plus one unit at the top.
    // A single text with height and line height 16 starts at 4 in a row of 16 + 1 + 6 = 23.
    mTextTop = Padding(f1, 0.2f) + 1;
    if (mSecondText == nullptr) {
        preferredHeight = h1 + 1 + Padding(f1, 0.4f);
    } else if (mSecondOffset != 0) {
        // Side by side, each text is measured with its own padding and the taller one sets the row
        // height.
        preferredHeight = std::max(h1 + 1 + Padding(f1, 0.4f), h2 + 1 + Padding(f2, 0.4f));
        mSecondTextTop = Padding(f2, 0.2f) + 1;
    } else {
        // Stacked, the second text is pulled up by 4 units. With text and line heights all at 16
        // the row is 16 - 4 + 16 + 6 + 6 = 40 high; the main text covers 4 to 20 and the second
        // starts at 12 + 6 + 3 = 21.
        preferredHeight = h1 - 4 + h2 + Padding(f1, 0.4f) + Padding(f2, 0.4f);
        mSecondTextTop = h1 - 4 + Padding(f1, 0.4f) + Padding(f2, 0.2f);
    }

    if (UIView* content = Accessory()) {
        // Has to come before the content's preferred size is read below, since it may be what
        // computes it.
        PlaceContent(true);
        const float x = TextLeft() + AccessoryOffset().x, y = AccessoryOffset().y;
        preferredWidth = std::max(preferredWidth, x + content->preferredWidth);
        preferredHeight = std::max(preferredHeight, y + content->preferredHeight);
    }
    ListRowDrawing::FollowPreferredSize(*this);
}

void UITextListItem::Draw(CxBufferWindow& target, CxRect) {
    CxRect saved;
    if (!ListRowDrawing::ClipToVisible(*this, target, &saved))
        return;
    // Placed again at each painting, so that the content follows the row when its frame or indent
    // has changed.
    PlaceContent(true);
    const CxRect list = ListView() != nullptr ? ListView()->Frame() : Frame();
    // The background spans the list's full width, even where the item's own frame is narrower.
    CxRect row(list.left, Frame().top, list.right, Frame().bottom);
    const bool selected = IsSelected();
    FillRect(target, row, kFillCopy, ColorManager::Resolve(selected ? mSelectedBackground : mBackground));
    mText->SetColor(ColorManager::Resolve(selected ? mSelectedTextColor : mTextColor));
    if (mSecondText != nullptr)
        mSecondText->SetColor(ColorManager::Resolve(selected ? mSelectedSecondColor : mSecondColor));

    const float x = TextLeft();
    const CxPoint origin = Frame().LeftTop();
    if (mSecondText == nullptr) {
        mText->Draw(target, CxPoint(origin.x + x, origin.y + mTextTop));
    } else if (mSecondOffset >= 0) {
        mText->Draw(target, CxPoint(origin.x + x, origin.y + mTextTop));
        mSecondText->Draw(target, CxPoint(origin.x + x + mSecondOffset, origin.y + mSecondTextTop));
    } else {
        // The offset is negative here, so subtracting it moves the main text right: -30 puts it 30
        // units after the second text's start.
        mSecondText->Draw(target, CxPoint(origin.x + x, origin.y + mSecondTextTop));
        mText->Draw(target, CxPoint(origin.x + x - mSecondOffset, origin.y + mTextTop));
    }
    DrawDecorations(target, &row);
    // Restored last, so that the texts and decorations are all cut to the visible part and later
    // drawing gets the earlier clip back.
    target.clip = saved;
}

void UITextListItem::HelpRequested(CxPoint) {
    float w = 0, h = 0;
    Measure(mText.get(), &w, &h);
    const CxRect list = ListView() != nullptr ? ListView()->Frame() : Frame();
    // The full text is offered as help when it runs past the list's right edge. A text 180 wide at
    // text left 24 in a list from 10 to 200 ends at 214, so it gets help; one 160 wide ends at 194
    // and clears it.
    if (w + list.left + TextLeft() > list.right)
        SetHelpText(mText->Text());
    else
        SetHelpText(nullptr);
}
