/*
 * Gives a row of buttons a common look and flows them into lines. CalcSizes styles the children,
 * measures them and derives the group's preferred and minimum sizes; Layout then places them by
 * those preferred widths. Both break a line by comparing the running x with the room the next
 * button needs. The height CalcSizes stores is what Layout checks its own result against.
 */
#include "App/MusicControls/UIButtonList2.h"

#include "Duolith/Views/UIControl.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32 kRadioMemberFlag = 0x4;
constexpr uint32 kRadioExtraFlags = 0x500;
constexpr uint32 kFlatFaceStyle = 161;
constexpr uint32 kRadioStyle = 0x20;
constexpr uint32 kRadioStyleWithBit = 0x100020;

} // namespace

UIButtonList2::UIButtonList2(uint32 rowMode, bool radio, bool radioFlags, int32 horizontalGap,
                             int32 verticalGap, float width, bool radioStyleBit, bool keepPadding)
    : UIView(kKindTag, "buttongrp", 0, 0), mRowMode(rowMode), mRadio(radio), mRadioFlags(radioFlags),
      mHorizontalGap(horizontalGap), mVerticalGap(verticalGap), mInitialWidth(width),
      mRadioStyleBit(radioStyleBit), mKeepPadding(keepPadding) {
    SetKind(kKindTag);
    ResizeTo(width, 40, true);
}

// Works in two passes: the first styles each button and updates its preferred size, the second
// adds those sizes up, so the order matters. The children are cast to UIControl unchecked, so
// nothing else may be added to the group.
void UIButtonList2::CalcSizes() {
    const int32 count = CountChildren();
    const bool flat = (mRowMode & kFlatFace) != 0;
    for (int32 i = 0; i < count; ++i) {
        auto* button = static_cast<UIControl*>(ChildAt(i));
        uint32 style = UIControl::kToggle;
        if (mRadio) {
            button->SetFlags(button->Flags() | kRadioMemberFlag | (mRadioFlags ? kRadioExtraFlags : 0));
            style = mRadioStyleBit ? kRadioStyleWithBit : kRadioStyle;
        }
        if (flat) {
            button->SetFaceStyle(kFlatFaceStyle);
            button->SetTextColors(0xF30000, 0xF10000);
            mKeepPadding = true;
        } else {
            button->SetSelectedColor(UIControl::kRoleSelectedButtonBackground);
            button->SetTextColors(2, 0xF40000);
        }
        // A lone button is both first and last and gets both marks. Of three buttons, 0 is first,
        // 1 is middle and 2 is last.
        if (i == 0)
            style |= kFirstSegment;
        if (i == count - 1)
            style |= kLastSegment;
        if (i > 0 && i < count - 1)
            style |= kMiddleSegment;
        button->SetStyle(style);
        button->SetEdge(0, -1, 0);
        button->SetFaceParams(0, -1, 0);
        // The flat face sets mKeepPadding itself, so it has to be tested here as well to get its
        // padding.
        if (!mKeepPadding || flat)
            button->SetPadding(-1, 0);
        button->ClearSizeRules();
        button->FixSizeToPreferred();
        button->UpdatePreferredSize();
    }
    const float flowWidth = preferredWidth >= 0 ? mFrame.Width() : kDefaultFlowWidth;
    float x = 0, rowWidth = 0, widest = 0, rowsHeight = 0, minimumSum = 0, minimumLargest = 0;
    for (int32 i = 0; i < count; ++i) {
        UIView* button = ChildAt(i);
        // The gap is counted for each button, the last in a row included. With gap 4, three
        // buttons of 50 and a flow width of 120, x reaches 54, then 108; as 108 is more than 120 -
        // 50, the third starts a new row and the widest row is 108.
        x += static_cast<float>(mHorizontalGap) + button->preferredWidth;
        rowWidth = x;
        widest = std::max(widest, rowWidth);
        minimumSum += button->minWidth;
        minimumLargest = std::max(minimumLargest, button->minWidth);
        if (mRowMode != kOneRow && i < count - 1 && x > flowWidth - ChildAt(i + 1)->preferredWidth) {
            x = rowWidth = 0;
            rowsHeight += static_cast<float>(mVerticalGap) + button->preferredHeight;
        }
    }
    preferredWidth = widest;
    // Finished rows were added at each break together with their vertical gap, so only the last
    // row's height is still to be added.
    mHeight = (count > 0 ? ChildAt(count - 1)->preferredHeight : 0) + rowsHeight;
    preferredHeight = minHeight = maxHeight = mHeight;
    // For minimum widths of 40, 40 and 41, one row needs 121, half width 61 (60.5 rounded) and
    // widest 41. With the flat face, minWidth stays as it was.
    if (!(mRowMode & kFlatFace)) {
        if (mRowMode == kOneRow)
            minWidth = minimumSum;
        else if (mRowMode == kWrapHalfWidth)
            minWidth = std::round(minimumSum / 2);
        else if (mRowMode == kWrapWidest)
            minWidth = minimumLargest;
    }
    ApplySizeRules();
}

bool UIButtonList2::Layout(float width, float) {
    const int32 count = CountChildren();
    float x = mFrame.left, y = mFrame.top;
    for (int32 i = 0; i < count; ++i) {
        UIView* button = ChildAt(i);
        button->Invalidate(0);
        button->MoveTo(CxPoint(x, y), true);
        button->ResizeTo(button->preferredWidth, button->preferredHeight, true);
        x += static_cast<float>(mHorizontalGap) + button->Frame().Width();
        // The next button is placed at its preferred width: its frame may still be that of an older
        // layout (or none yet), which let a first layout run the line past the row's end.
        if (i < count - 1 && x > mFrame.left + width - ChildAt(i + 1)->preferredWidth) {
            x = mFrame.left;
            y += static_cast<float>(mVerticalGap) + button->Frame().Height();
        }
    }
    // y is the top of the last row, so this is the distance from the group's top to the last
    // button's bottom; an empty group reaches 0.
    const float reached = count > 0 ? ChildAt(count - 1)->Frame().Height() + y - mFrame.top : 0;
    return reached != mHeight;
}

void UIButtonList2::SetEnabled(bool enabled) {
    for (int32 i = 0; i < CountChildren(); ++i)
        ChildAt(i)->SetEnabled(enabled);
    UIView::SetEnabled(enabled);
}
