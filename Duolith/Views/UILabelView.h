#pragma once
// A text label in front of one control, which is the label view's only child: "Length:" before a
// slider. The label takes a column of the requested width, or of its text's width plus 8 pixels. When
// the row is too narrow the style lets the column shrink (0x1), hides the label (0x2) or puts it above
// the control (0x4); the layout reports such a switch so that the sizes are computed again.

#include "Duolith/Views/UIView.h"

#include <memory>

class CxFont;
class CxTextLayout;

class UILabelView : public UIView {
public:
    static constexpr int32 kLabelViewKind = 104;
    static constexpr float kLabelGap = 8.0f;
    static constexpr float kExtraTextHeight = 4.0f;
    // Style bits.
    static constexpr int32 kStyleShrinks = 0x1;
    static constexpr int32 kStyleHides = 0x2;
    static constexpr int32 kStyleAbove = 0x4;
    static constexpr int32 kStyleNoExtraHeight = 0x100;

    // A null font is the default font; the colour is 0xAARRGGBB or a colour-role code.
    UILabelView(const char* text, float labelWidth, UIView* control, int32 style, CxFont* font, int32 color);
    ~UILabelView() override;

    void Draw(CxBufferWindow& target, CxRect area) override;
    void CalcSizes() override;
    bool Layout(float width, float height) override;

    const char* Text() const;
    UIView* Control() const { return ChildAt(0); }
    // The width of the label column, which is the control's x offset.
    float LabelWidth() const { return mLabelWidth; }
    float RequestedLabelWidth() const { return mRequestedLabelWidth; }
    int32 Style() const { return mStyle; }
    uint32 Color() const { return mColor; }
    bool LabelShown() const { return mShown; }
    bool LabelAbove() const { return mAbove; }

private:
    void BesideHeightLimits(const UIView* control);

    uint32 mColor;
    std::unique_ptr<CxTextLayout> mText;
    float mRequestedLabelWidth = -1;
    float mLabelWidth = -1;
    int32 mStyle = 0;
    bool mShown = true;
    bool mAbove = false;
    float mTextWidth = 0;
    float mTextHeight = 0;
};
