#pragma once
// A text label view. Built with the empty frame (0, 0, -1, -1) it sizes itself to its text; with any
// other frame it keeps the frame's size. Its weight is -2: layouts give it its preferred size.

#include "Duolith/Views/UIView.h"

class UITextView : public UIView {
public:
    static constexpr uint32 kSizeToTextFlags = 0x3000;

    // The two zero arguments are kept for callers that pass them; the colour is 0xAARRGGBB or a role code.
    UITextView(const CxRect& frame, const char* name, const char* text, int32 reserved, uint32 colorRole,
               int32 reserved2);

    void UpdatePreferredSize() override;

    const char* Text() const { return mText.Text(); }
    // Replaces the text; resize asks for the size to be recomputed.
    void SetText(const char* newText, bool resize);
    uint32 Color() const { return mColor; }

private:
    CxString mText;
    uint32 mColor;
    bool mSizeToText;
};
