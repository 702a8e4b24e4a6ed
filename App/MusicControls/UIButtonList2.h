#pragma once
// A group of push buttons ("buttongrp") that its owner creates and adds: the group gives them one look
// (toggle or exclusive radio behaviour, face, colours, and a mark for first, middle or last in the group)
// and flows them left to right into rows, wrapping when the next one would pass the right edge. What a
// button does is its own message or function.

#include "Duolith/Views/UIView.h"

class UIButtonList2 : public UIView {
public:
    static constexpr int32 kKindTag = 106;
    // Row modes.
    static constexpr uint32 kOneRow = 0;
    static constexpr uint32 kWrapHalfWidth = 1;
    static constexpr uint32 kWrapWidest = 2;
    static constexpr uint32 kFlatFace = 4;
    // Segment marks added to each button's style.
    static constexpr uint32 kFirstSegment = 0x20000;
    static constexpr uint32 kMiddleSegment = 0x40000;
    static constexpr uint32 kLastSegment = 0x80000;
    // Flowing width before the group has a size of its own.
    static constexpr float kDefaultFlowWidth = 300.0f;

    UIButtonList2(uint32 rowMode, bool radio, bool radioFlags, int32 horizontalGap, int32 verticalGap,
                  float width, bool radioStyleBit, bool keepPadding);

    uint32 RowMode() const { return mRowMode; }
    bool IsRadio() const { return mRadio; }
    float StoredHeight() const { return mHeight; }
    float InitialWidth() const { return mInitialWidth; }

    // Styles the buttons and works out the rows.
    void CalcSizes() override;
    // Places the buttons in rows; true when the height differs from the last size calculation.
    bool Layout(float width, float height) override;
    // Every button gets the state.
    void SetEnabled(bool enabled) override;

private:
    uint32 mRowMode;
    bool mRadio;
    bool mRadioFlags;
    int32 mHorizontalGap;
    int32 mVerticalGap;
    float mInitialWidth;
    float mHeight = 0;
    bool mRadioStyleBit;
    bool mKeepPadding;
};
