#pragma once
// The text label of the widget set: one text (several lines at line breaks, inline markup where the
// layout finds it) in a colour code, with an optional contrast effect (shadow or outline), left or right
// alignment, a pixel offset, a background fill, a hover colour and a click callback. By default it sizes
// itself to its text and keeps that size in its parent's layout (weight -2).

#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/UIView.h"

#include <functional>
#include <memory>

class CxFont;
class CxTextLayout;

class UITextView : public UIView {
public:
    static constexpr uint32 kDefaultTextFlags = 0xC3040;
    static constexpr uint32 kWidthFollowsText = 0x1000;
    static constexpr uint32 kHeightFollowsText = 0x2000;
    static constexpr uint32 kSizeToTextFlags = kWidthFollowsText | kHeightFollowsText;
    static constexpr uint32 kNormalText = 0xF30000;
    static constexpr uint32 kDefaultHoverColor = 0xFF9BC0FF;
    // Effect styles.
    static constexpr uint32 kEffectNone = 0;
    static constexpr uint32 kEffectContrastShadow = 1;
    static constexpr uint32 kEffectOutline = 2;
    static constexpr uint32 kEffectDropShadow = 3;
    static constexpr uint32 kEffectWideOutline = 4;
    static constexpr uint32 kAlignRight = 2;

    using ClickFunction = std::function<void(UITextView*)>;

    // A null font is the font engine's default font.
    UITextView(const CxRect& frame, const char* name, const char* text, CxFont* font, uint32 color,
               bool lineBox);
    UITextView(const char* text, CxFont* font, uint32 color, bool lineBox);
    UITextView(const CxString& text, CxFont* font, uint32 color, bool lineBox);
    // The effect form: the flags as given, plus "draws itself"; the unused value is kept for callers.
    UITextView(const char* text, uint32 color, uint32 effectStyle, uint32 effectColor, CxFont* font,
               int32 unused, uint32 viewFlags);
    UITextView(const char* text, bool lineBox);
    UITextView(const CxString& text, bool lineBox);
    ~UITextView() override;

    const char* Text() const;
    // The font the text is laid out in (the default font when none was given).
    CxFont* Font() const;
    // Replaces the text when it differs; with resize a label that follows its text is resized and its
    // window laid out again at once.
    void SetText(const char* text, bool resize);
    // The same; the relayout waits for the window's next pass.
    void SetTextString(const CxString& text, bool resize);
    UITextView* SetTextColor(uint32 color);
    uint32 TextColor() const { return mTextColor; }
    uint32 EffectColor() const { return mEffectColor; }
    void SetAlignment(uint32 alignment);
    UITextView* SetTextOffset(float dx, float dy);
    bool IsHovered() const { return mHovered; }

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    void UpdatePreferredSize() override;

    // Set by the owner.
    uint32 backgroundColor = 0;
    bool alphaOverride = false;
    uint32 overrideAlpha = 255;
    int32 fixedWidth = 0;
    int32 fixedHeight = 0;
    uint32 hoverColor = kDefaultHoverColor;
    ClickFunction clickFunction;

protected:
    void SetHovered(bool hovered) { mHovered = hovered; }

private:
    void Construct(const char* text, CxFont* font);
    void MeasureText(float* width, float* height);
    // The new text is in place; relayout (at once or later) and repaint as SetText does.
    void AfterTextChange(bool resize, bool now);

    std::unique_ptr<CxTextLayout> mLayout;
    uint32 mTextColor;
    uint32 mEffectColor = 0;
    uint32 mEffectStyle = kEffectNone;
    uint32 mAlignment = 0;
    float mOffsetX = 0;
    float mOffsetY = 0;
    bool mLineBox;
    bool mHovered = false;
};
