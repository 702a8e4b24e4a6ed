#pragma once
// A text label in front of one control, which is the label view's only child. The label takes a column
// of the requested width, or of its text's width plus 8 pixels when that is wider.

#include "Duolith/Views/UIView.h"

class CxFont;

class UILabelView : public UIView {
public:
    static constexpr int32 kLabelViewKind = 104;
    static constexpr float kLabelGap = 8.0f;
    static constexpr float kExtraTextHeight = 4.0f;

    // A null font is the default font; the colour is 0xAARRGGBB or a colour-role code.
    UILabelView(const char* text, float labelWidth, UIView* control, int32 style, CxFont* font, int32 color);

    void CalcSizes() override;

    const char* Text() const { return mText.Text(); }
    UIView* Control() const { return ChildAt(0); }
    // The width of the label column from the last size computation.
    float LabelWidth() const { return mLabelWidth; }
    float RequestedLabelWidth() const { return mRequestedLabelWidth; }
    int32 Style() const { return mStyle; }
    uint32 Color() const { return mColor; }

private:
    CxString mText;
    float mRequestedLabelWidth;
    float mLabelWidth = -1.0f;
    int32 mStyle;
    CxFont* mFont;
    uint32 mColor;
};
