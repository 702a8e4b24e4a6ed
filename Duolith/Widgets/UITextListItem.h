#pragma once
// The row of ordinary lists: a text, optionally a second text beside or below it, in the list's colour
// roles for the normal and the selected state, across the list's full width and indented by the outline
// level. A text cut off at the list's right edge becomes the row's tooltip.

#include "Duolith/Widgets/UIListItem.h"

#include <memory>

class CxFont;
class CxTextLayout;

class UITextListItem : public UIListItem {
public:
    // Font null: the default font.
    UITextListItem(const char* text, CxFont* font);
    ~UITextListItem() override;

    const char* Text() const;
    void SetFont(CxFont* font);
    // The first call makes the second text in the font; later ones only replace its text. A positive
    // offset places it that far right of the main text, a negative one puts it first and moves the main
    // text right by the magnitude, 0 stacks it below.
    void SetSecondaryText(float offset, const char* text, CxFont* font);
    // Colour codes of the main and the second text.
    void SetTextColors(uint32 normal, uint32 selected);
    // A 0 leaves that colour as it is.
    void SetSecondaryTextColors(uint32 normal, uint32 selected);
    void SetBackgroundColors(uint32 normal, uint32 selected);

    void UpdatePreferredSize() override;
    void Draw(CxBufferWindow& target, CxRect area) override;
    // Sets the help text to the whole text when it is cut off at the row's right edge, else clears it.
    void HelpRequested(CxPoint point) override;

    // The width the row's texts take from its left edge, indent included: what a list must give it for no
    // text to be cut off.
    float TextWidth() const;

    float TextTop() const { return mTextTop; }
    float SecondTextTop() const { return mSecondTextTop; }
    // The second text's font; null without a second text or in the default font.
    CxFont* SecondaryFont() const;
    // The texts' left edge in the row: the outline's indent and the row's own room before the texts.
    float TextStart() const { return TextLeft(); }

protected:
    // A row of its own spacing moves the stacked second text after the base class placed it.
    void SetSecondTextTop(float top) { mSecondTextTop = top; }
    bool HasStackedSecondText() const { return mSecondText != nullptr && mSecondOffset == 0; }
    // Room left of the texts after the row's indent, for a view of the row's own drawn there.
    void SetTextIndent(float indent) { mTextIndent = indent; }

private:
    // The text's left edge in the row: level x indent step + indent base.
    float TextLeft() const;
    void PlaceContent(bool computeSize);
    void ResizeToText();

    std::unique_ptr<CxTextLayout> mText;
    uint32 mTextColor = 0xF90000;
    uint32 mSelectedTextColor = 0xFA0000;
    uint32 mSecondColor = 0xF90000;
    uint32 mSelectedSecondColor = 0xFA0000;
    uint32 mBackground = 0xF60000;
    uint32 mSelectedBackground = 0xF70000;
    float mTextTop = 0;
    float mSecondOffset = 0;
    std::unique_ptr<CxTextLayout> mSecondText;
    float mSecondTextTop = 0;
    float mTextIndent = 0;
};
