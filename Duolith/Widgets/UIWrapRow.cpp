/*
 * Breaks its children into lines for a given width and places them line by line. Lines does the
 * breaking for CalcSizes, HeightAt and Layout alike, so they agree on the height at a width.
 * Layout stores its width in mLayoutWidth, from which the next CalcSizes derives the height. When
 * the height at the new width is not the preferred one, Layout returns true to ask for that second
 * round.
 */
#include "Duolith/Widgets/UIWrapRow.h"

#include <algorithm>
#include <cmath>

namespace {

float WidthOf(const UIView* child) {
    return std::max(child->minWidth, child->preferredWidth);
}

float HeightOf(const UIView* child) {
    return child->weight == UIView::kWeightFixed ? child->preferredHeight
                                                 : std::max(child->minHeight, child->preferredHeight);
}

} // namespace

UIWrapRow::UIWrapRow(const char* name) : UIView(CxRect(0, 0, 1, 1), name, 0, 1, 6000, 1, 6000, 0, 0) {
    // Measured and placed as a container: the base computes the one-line sizes of a row.
    SetKind(kKindRow);
}

UIWrapRow* UIWrapRow::SetLineSpacing(float gap) {
    mLineSpacing = gap;
    return this;
}

std::vector<UIWrapRow::Line> UIWrapRow::Lines(float width) {
    const float avail = std::max(0.0f, width - insetLeft - insetRight);
    // Starts with one line even without children, so lines.size() - 1 in TotalHeight cannot wrap
    // around.
    std::vector<Line> lines(1);
    float x = 0;
    for (int32 i = 0; i < CountChildren(); ++i) {
        UIView* child = ChildAt(i);
        if (((child->Flags() & kFlagHiddenTakesNoRoom) && child->IsHiddenSelf(this)) ||
            (child->Flags() & kFlagNotInLayout))
            continue;
        const float w = WidthOf(child);
        // An empty line accepts any child, so one wider than the row still gets a line to itself.
        // With 100 available, spacing 5 and widths 40, 50 and 30, the first two take 95 and the
        // third would reach 130, so it wraps.
        if (!lines.back().empty() && x + Spacing() + w > avail) {
            lines.emplace_back();
            x = 0;
        }
        x += (lines.back().empty() ? 0 : Spacing()) + w;
        lines.back().push_back(child);
    }
    return lines;
}

float UIWrapRow::LineHeight(const Line& line) {
    float height = 0;
    for (const UIView* child : line)
        height = std::max(height, HeightOf(child));
    return height;
}

float UIWrapRow::TotalHeight(const std::vector<Line>& lines) const {
    float height = insetTop + insetBottom + float(lines.size() - 1) * mLineSpacing;
    for (const Line& line : lines)
        height += LineHeight(line);
    return height;
}

float UIWrapRow::HeightAt(float width) {
    return TotalHeight(Lines(width));
}

void UIWrapRow::CalcSizes() {
    UIView::CalcSizes();
    float widest = 0;
    for (int32 i = 0; i < CountChildren(); ++i) {
        const UIView* child = ChildAt(i);
        if (!(child->Flags() & kFlagNotInLayout) &&
            !((child->Flags() & kFlagHiddenTakesNoRoom) && child->IsHiddenSelf(this)))
            widest =
                std::max(widest, child->weight == kWeightFixed ? child->preferredWidth : child->minWidth);
    }
    // The base class's minimum is for one line; since children can wrap, the widest child and the
    // insets suffice.
    minWidth = std::min(minWidth, widest + insetLeft + insetRight);
    // Before the first Layout mLayoutWidth is -1, and the one-line preferred width serves instead.
    const float height = HeightAt(mLayoutWidth > 0 ? mLayoutWidth : preferredWidth);
    minHeight = maxHeight = preferredHeight = height;
    ApplySizeRules();
}

bool UIWrapRow::Layout(float width, float height) {
    mLayoutWidth = width;
    const std::vector<Line> lines = Lines(width);
    mLines = int32(lines.size());
    const float avail = std::max(0.0f, width - insetLeft - insetRight);
    bool changed = false;
    float y = insetTop;
    for (const Line& line : lines) {
        const float lineHeight = LineHeight(line);
        std::vector<float> lengths;
        float used = float(line.size() - 1) * Spacing(), weights = 0, give = 0;
        for (const UIView* child : line) {
            lengths.push_back(child->weight == kWeightFixed ? child->preferredWidth : WidthOf(child));
            used += lengths.back();
            if (child->weight > 0)
                weights += child->weight;
            else if (child->weight != kWeightFixed)
                give += lengths.back() - child->minWidth;
        }
        // What is left goes to the weighted children up to their maxima; a lone child wider than the
        // line gives back down to its minimum.
        float free = avail - used;
        for (size_t i = 0; i < line.size() && free > 0 && weights > 0; ++i) {
            const UIView* child = line[i];
            if (child->weight <= 0)
                continue;
            // Rounding down loses nothing, as free and weights shrink with each child: 10 pixels
            // over three weights of 1 give 3, then 7 / 2 gives 3, then 4. Room refused by a child
            // at its maximum passes to later children only.
            const float extra =
                std::min(std::floor(free * child->weight / weights), child->maxWidth - lengths[i]);
            lengths[i] += std::max(0.0f, extra);
            free -= std::max(0.0f, extra);
            weights -= child->weight;
        }
        for (size_t i = 0; i < line.size() && free < 0 && give > 0; ++i) {
            const UIView* child = line[i];
            if (child->weight > 0 || child->weight == kWeightFixed)
                continue;
            const float room = lengths[i] - child->minWidth;
            // A child preferring 150 with minimum 80 on a line of 100 has free at -50 and gives
            // back 50; with minimum 120 it gives 30 and sticks out by 20.
            const float back = std::min(room, std::ceil(-free * room / give));
            lengths[i] -= back;
            free += back;
            give -= room;
        }
        float x = insetLeft;
        for (size_t i = 0; i < line.size(); ++i) {
            UIView* child = line[i];
            const float h = child->weight == kWeightFixed
                                ? child->preferredHeight
                                : std::max(child->minHeight, std::min(child->maxHeight, lineHeight));
            const float left = std::floor(mFrame.left + x);
            const float top = std::floor(mFrame.top + y + (lineHeight - h) * child->alignment);
            child->MoveTo(CxPoint(left, top), false);
            child->ResizeTo(std::floor(lengths[i]), std::floor(h), false);
            // The child is moved first because a nested wrap row places its own children from its
            // mFrame. The |= runs each container's Layout even once changed is true.
            if (child->Kind() != kKindNone)
                changed |= child->Layout(std::floor(lengths[i]), std::floor(h));
            x += lengths[i] + Spacing();
        }
        y += lineHeight + mLineSpacing;
    }
    (void)height;
    // If CalcSizes assumed one line of 20, two such lines with a gap of 2 need 42, and the sizes
    // must be computed again.
    return changed || TotalHeight(lines) != preferredHeight;
}
