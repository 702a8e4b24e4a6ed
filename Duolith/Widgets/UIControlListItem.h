#pragma once
// A list row that shows a control (a check box, say) at the item's indentation, followed by a text.

#include "Duolith/Widgets/UIListItem.h"

#include <memory>

class CxTextLayout;

class UIControlListItem : public UIListItem {
public:
    // The control becomes a child of the item and goes with it.
    UIControlListItem(const char* text, UIView* control);
    ~UIControlListItem() override;

    UIView* Control() const { return mControl; }
    // Colour codes; a background that resolves to 0 leaves the list's own background showing.
    void SetColors(uint32 text, uint32 selectedText, uint32 background, uint32 selectedBackground);

    void UpdatePreferredSize() override;
    void Draw(CxBufferWindow& target, CxRect area) override;

    float TextTop() const { return mTextTop; }

private:
    std::unique_ptr<CxTextLayout> mText;
    UIView* mControl;
    uint32 mTextColor = 0xF90000;
    uint32 mSelectedTextColor = 0xFA0000;
    uint32 mBackground = 0xF60000;
    uint32 mSelectedBackground = 0xF70000;
    float mTextTop = 0;
};
