#pragma once
// A one-line label kept in a layer near a point, over everything else and transparent to the mouse:
// the phrase editor shows what a drag would do in one. The caller owns the object; the label's panel and
// text view go with the layer when it closes.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxFont;
class UILayer;
class UITextView;
class UIView;
class UIWindow;

class UIFloatingLabel {
public:
    // Alignments: the point is the middle of the label's top edge, the middle of its bottom edge, or
    // (any other value) its top-left corner.
    static constexpr int32 kAlignTopMiddle = 1;
    static constexpr int32 kAlignBottomMiddle = 2;

    UIFloatingLabel(UIWindow* window, CxPoint point, const char* text, uint32 backgroundColor, CxFont* font,
                    uint32 textColor, int32 alignment, int32 cornerRadius, uint32 borderColor,
                    int32 borderStyle, int32 inset);
    UIFloatingLabel(const UIFloatingLabel&) = delete;
    UIFloatingLabel& operator=(const UIFloatingLabel&) = delete;

    // Colours of 0 stay as they are. Repaints at once while the label is open.
    void SetText(const char* text, uint32 backgroundColor, uint32 textColor);
    void MoveTo(CxPoint point);
    // Closes the layer with its views; nothing once it has gone.
    void Close();

    UILayer* Layer() const { return mLayer; }
    UIView* Panel() const { return mPanel; }
    bool IsOpen() const;

private:
    CxPoint Aligned(CxPoint point) const;

    UIWindow* mWindow;
    UIView* mPanel = nullptr;
    UILayer* mLayer = nullptr;
    UITextView* mText = nullptr;
    int32 mAlignment;
};
