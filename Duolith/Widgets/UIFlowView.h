#pragma once
// A container that places its children left to right in rows, starting a new row when the next child
// would cross its right edge, like words in a paragraph. Its height follows from its width. With the
// pair flag, children 0 and 1, 2 and 3 ... (a label and its control) always share a row.

#include "Duolith/Views/UIView.h"

class UIFlowView : public UIView {
public:
    static constexpr int32 kFlowViewKind = 107;
    // Flow flags.
    static constexpr uint32 kPairs = 0x1;
    // Narrower frames are not laid out yet: the rows are computed for the initial width.
    static constexpr float kNarrowestFrame = 10.0f;

    UIFlowView(float initialWidth, uint32 flowFlags);

    float InitialWidth() const { return mInitialWidth; }
    uint32 FlowFlags() const { return mFlowFlags; }

    // The height for the current width (the initial width before a layout).
    void CalcSizes() override;
    // Places the children; true when the rows no longer fit the height given, so the sizes are computed
    // again.
    bool Layout(float width, float height) override;

private:
    // Hidden by its own Hide with flag 0x4000000: takes no room and is not placed.
    bool LeftOut(const UIView* child) const;
    void MeasureChild(UIView* child, bool fresh, bool partner);

    float mInitialWidth;
    uint32 mFlowFlags;
};

// The same class under the name its callers also use.
using UISpacerView = UIFlowView;
