/*
 * Measures and paints a list row of two texts, stacked or side by side. Measuring sets the
 * preferred size and the offsets of both lines; drawing reads those offsets, so the row has to be
 * measured before it is painted. Colours are stored unresolved and looked up through the colour
 * manager at each draw.
 */
#include "App/MusicControls/DualTextListItem.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/ListRowDrawing.h"
#include "Duolith/Widgets/UIListView.h"

#include <cmath>

namespace {

// Draws itself; the size limits follow the preferred size.
constexpr uint32 kItemFlags = 0x3C0040;

float LineHeight(CxTextLayout& text) {
    if (text.Font() != nullptr && TextMeasure::FontsAvailable())
        return float(text.Font()->GetHeight(nullptr, nullptr, nullptr));
    return TextMeasure::kLineHeight;
}

} // namespace

DualTextListItem::DualTextListItem(const char* main, const char* second, float column)
    : UIListItem(nullptr), mMain(std::make_unique<CxTextLayout>(main != nullptr ? main : "")),
      mSecond(std::make_unique<CxTextLayout>(second != nullptr ? second : "")), mColumn(column) {
    SetFlags(Flags() | kItemFlags);
}

DualTextListItem::~DualTextListItem() = default;

void DualTextListItem::SetColors(uint32 main, uint32 second, uint32 selected) {
    mMainColor = main;
    mSecondColor = second;
    mSelectedColor = selected;
}

void DualTextListItem::SetBackgrounds(uint32 normal, uint32 selected) {
    mBackground = normal;
    mSelectedBackground = selected;
}

const char* DualTextListItem::MainText() const {
    return mMain->Text();
}

const char* DualTextListItem::SecondText() const {
    return mSecond->Text();
}

// Outside a list, base and step stay 0 and so does the result. With a base of 4 and a step of 10,
// outline level 2 gives 24.
float DualTextListItem::TextLeft() const {
    float base = 0, step = 0;
    if (ListView() != nullptr)
        ListView()->GetMetrics(&base, &step, nullptr);
    return float(OutlineLevel()) * step + base;
}

// The main text alone is measured, and its height serves both lines. With line and text heights of
// 18, the first line starts at 4 and one line takes 1 + 18 + 7 = 26. A stacked row is then 44 high
// with its second text at 24; a row with a column is 26 high with both texts at 4.
void DualTextListItem::UpdatePreferredSize() {
    float width = 0, height = 0;
    TextMeasure::Measure(*mMain, &width, &height);
    preferredWidth = ListView() != nullptr ? ListView()->DataRect().Width() : width;
    const float line = LineHeight(*mMain);
    mFirstLine = std::floor(0.2f * line) + 1;
    const float oneLine = 1 + height + std::floor(0.4f * line);
    if (mColumn < 1) {
        preferredHeight = oneLine + height;
        mSecondLine = oneLine - 2;
    } else {
        preferredHeight = oneLine;
        mSecondLine = mFirstLine;
    }
    ListRowDrawing::FollowPreferredSize(*this);
}

void DualTextListItem::Draw(CxBufferWindow& target, CxRect) {
    CxRect saved;
    if (!ListRowDrawing::ClipToVisible(*this, target, &saved))
        return;
    // The background spans the width of the list's frame, while the texts start from the row's own
    // left edge plus the indent.
    const CxRect list = ListView() != nullptr ? ListView()->Frame() : Frame();
    CxRect row(list.left, Frame().top, list.right, Frame().bottom);
    const bool selected = IsSelected();
    if (const uint32 background = selected ? mSelectedBackground : mBackground; background != 0)
        FillRect(target, row, kFillCopy, ColorManager::Resolve(background));
    mMain->SetColor(ColorManager::Resolve(selected ? mSelectedColor : mMainColor));
    mSecond->SetColor(ColorManager::Resolve(selected ? mSelectedColor : mSecondColor));
    const float x = Frame().left + TextLeft();
    mMain->Draw(target, CxPoint(x, Frame().top + mFirstLine));
    if (mColumn >= 1)
        mSecond->Draw(target, CxPoint(x + mColumn, Frame().top + mFirstLine));
    else
        mSecond->Draw(target, CxPoint(x, Frame().top + mSecondLine));
    // Drawn after the texts and before the saved clip returns, so decorations stay inside the
    // row's clip as well.
    DrawDecorations(target, &row);
    target.clip = saved;
}
