/*
 * Measures and paints a list row made of a control and a text. UpdatePreferredSize stores the
 * text's vertical offset that Draw reads, so it has to run before the row is painted. Draw also
 * moves the control, which thereby follows the row's position and indentation. Without font faces,
 * both take their line measures from TextMeasure.
 */
#include "Duolith/Widgets/UIControlListItem.h"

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

constexpr uint32 kControlItemFlags = 0xC0040;

bool FontsAvailable() {
    return CxFontEngine::Instance()->CountFaces() > 0;
}

// Returns the line's height and, when asked, the text's offset from its top. Draw also uses the
// height as the width reserved for the control.
float LineBox(float* textOffset) {
    if (FontsAvailable())
        return CxFontEngine::Instance()->LineBoxHeight(textOffset, nullptr);
    if (textOffset != nullptr)
        *textOffset = 3;
    return TextMeasure::kLineHeight + 6;
}

} // namespace

UIControlListItem::UIControlListItem(const char* text, UIView* control)
    : UIListItem(nullptr), mText(std::make_unique<CxTextLayout>(text, nullptr, 0xFF000000)),
      mControl(control) {
    SetFlags(Flags() | kControlItemFlags);
    // A null control is allowed; the row then shows its text at the same place.
    if (control != nullptr)
        AddChild(control);
}

UIControlListItem::~UIControlListItem() = default;

void UIControlListItem::SetColors(uint32 text, uint32 selectedText, uint32 background,
                                  uint32 selectedBackground) {
    mTextColor = text;
    mSelectedTextColor = selectedText;
    mBackground = background;
    mSelectedBackground = selectedBackground;
}

void UIControlListItem::UpdatePreferredSize() {
    float w = 0, h = 0, f = TextMeasure::kLineHeight;
    if (FontsAvailable()) {
        int32 iw = 0, ih = 0;
        mText->GetSize(&iw, &ih);
        w = float(iw);
        h = float(ih);
        if (mText->Font() != nullptr)
            f = float(mText->Font()->GetHeight(nullptr, nullptr, nullptr));
    } else {
        w = TextMeasure::Width(mText->Text());
        h = TextMeasure::Height(mText->Text());
    }
    // Inside a list the row takes the list's data width; the text's own width counts only outside
    // one.
    preferredWidth = ListView() != nullptr ? ListView()->DataRect().Width() : w;
    // With f = 16 and h = 16 the text starts at 4 and the row is 16 + 1 + 6 = 23 high.
    mTextTop = std::floor(0.2f * f) + 1;
    preferredHeight = h + 1 + std::floor(0.4f * f);
    float offset = 0;
    const float box = LineBox(&offset);
    // When the line box is taller, its height and offset replace both values together, which keeps
    // the text placed for that box.
    if (box > preferredHeight) {
        preferredHeight = box;
        mTextTop = offset;
    }
    ListRowDrawing::FollowPreferredSize(*this);
}

void UIControlListItem::Draw(CxBufferWindow& target, CxRect) {
    CxRect saved;
    if (!ListRowDrawing::ClipToVisible(*this, target, &saved))
        return;
    float base = 0, step = 0;
    UIListView* list = ListView();
    if (list != nullptr)
        list->GetMetrics(&base, &step, nullptr);
    // Level 2 with step 18 and base 4 indents by 40.
    const float x = float(OutlineLevel()) * step + base;
    const CxRect listFrame = list != nullptr ? list->Frame() : Frame();
    // The row spans the list's width, so the background also fills the indentation.
    CxRect row(listFrame.left, Frame().top, listFrame.right, Frame().bottom);
    if (mControl != nullptr)
        mControl->MoveTo(CxPoint(row.left + x, row.top), false);
    const bool selected = IsSelected();
    const CxColor background = ColorManager::Resolve(selected ? mSelectedBackground : mBackground);
    if (background != 0)
        FillRect(target, row, kFillCopy, background);
    mText->SetColor(ColorManager::Resolve(selected ? mSelectedTextColor : mTextColor));
    const float box = LineBox(nullptr);
    mText->Draw(target, CxPoint(Frame().left + x + box, Frame().top + mTextTop));
    DrawDecorations(target, &row);
    // Later drawing needs the clip that ClipToVisible saved, so an exit added after that call must
    // restore it too.
    target.clip = saved;
}
