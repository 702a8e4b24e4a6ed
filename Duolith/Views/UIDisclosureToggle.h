#pragma once
// A square view one text line high showing a disclosure triangle: a click flips it between collapsed
// (pointing right) and expanded (pointing down), mirrors the state into an integer the owner watches,
// shows or hides a target view (a folding section) and asks for a new layout.

#include "CORVEX/UtilityKit/CxColor.h"
#include "Duolith/Views/UIView.h"

class UIDisclosureToggle : public UIView {
public:
    static constexpr uint32 kToggleViewFlags = 0x48;

    // The target and the mirror may be null and are not owned; the target's visibility is left as it is.
    UIDisclosureToggle(UIView* target, bool expanded, int32* mirror);

    bool IsExpanded() const { return mExpanded; }
    UIView* Target() const { return mTarget; }

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;

    // The triangle inside the rectangle, pointing down or right.
    static void DrawTriangle(CxBufferWindow& target, CxRect rect, bool down, CxColor color);

private:
    UIView* mTarget;
    bool mExpanded;
    int32* mMirror;
};
