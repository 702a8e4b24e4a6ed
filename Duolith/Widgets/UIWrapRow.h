#pragma once
// A row that continues on further lines when its width runs out: its children keep their order and
// their preferred widths, a child that would cross the right edge starts the next line, and on each line
// the weighted children share what is left, as in a row. Its height follows from the width of its last
// layout, so a layout at a new width that needs more or fewer lines reports a change and the sizes are
// computed again. A wide enough row is one line, laid out as a plain row would be.

#include "Duolith/Views/UIView.h"

#include <vector>

class UIWrapRow : public UIView {
public:
    explicit UIWrapRow(const char* name);

    // The gap between two lines (the spacing stays the gap between neighbours on a line).
    UIWrapRow* SetLineSpacing(float gap);
    // The lines of the last layout.
    int32 CountLines() const { return mLines; }
    // The height the row takes at a width.
    float HeightAt(float width);

    // One line's sizes for the width; the narrowest is its widest child, the height the lines' sum.
    void CalcSizes() override;
    bool Layout(float width, float height) override;

private:
    using Line = std::vector<UIView*>;
    std::vector<Line> Lines(float width);
    static float LineHeight(const Line& line);
    float TotalHeight(const std::vector<Line>& lines) const;

    float mLineSpacing = 2.0f;
    float mLayoutWidth = -1.0f;
    int32 mLines = 1;
};
