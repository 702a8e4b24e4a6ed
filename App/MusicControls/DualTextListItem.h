#pragma once
// A list row of two texts, drawn by the row itself: a main text and a second text on a line under it or,
// with a column of 1 or more, that far right of it on the same line (the settings pages' lists of
// SoundFonts and plug-ins: a name and its detail). It fills its row in its own colours, selected or not,
// and sizes itself to its texts.

#include "Duolith/Widgets/UIListItem.h"

#include <memory>

class CxTextLayout;

class DualTextListItem : public UIListItem {
public:
    DualTextListItem(const char* main, const char* second, float column);
    ~DualTextListItem() override;

    // The colours of the main and the second text when not selected, and of both when selected.
    void SetColors(uint32 main, uint32 second, uint32 selected);
    // Row backgrounds; 0 leaves the row unfilled.
    void SetBackgrounds(uint32 normal, uint32 selected);

    const char* MainText() const;
    const char* SecondText() const;
    float FirstLineOffset() const { return mFirstLine; }
    float SecondLineOffset() const { return mSecondLine; }
    // Where the texts start inside the row (the outline level's indent).
    float TextLeft() const;

    void UpdatePreferredSize() override;
    void Draw(CxBufferWindow& target, CxRect area) override;

private:
    std::unique_ptr<CxTextLayout> mMain;
    std::unique_ptr<CxTextLayout> mSecond;
    uint32 mMainColor = 0xF90000;
    uint32 mSecondColor = 0xF90000;
    uint32 mSelectedColor = 0xFA0000;
    uint32 mBackground = 0xF60000;
    uint32 mSelectedBackground = 0xF70000;
    float mFirstLine = 0;
    float mSecondLine = 0;
    float mColumn = 0;
};
