/*
 * Draws a small plus sign and turns pointer events into two callbacks and a pop-up hint.
 * MouseMoved sets the hover flag and opens or closes the hint, while MouseDown flips the permanent
 * flag or reports a click. Draw only reads these flags through IsHighlighted, so a changed look
 * needs an Invalidate to appear. The hint layer belongs to the window, which can close it by
 * itself, so the stored pointer is checked with HasLayer before it is used to remove the layer.
 */
#include "App/ChordSelector/UIChordInsertButton.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <string>

namespace {

constexpr uint32 kRimLit = 0xFF00A000;
constexpr uint32 kRim = 0xFF000000;
constexpr uint32 kInnerLit = 0xFF00FF00;
constexpr uint32 kInner = 0xFFAAAAAA;
constexpr uint32 kHintColor = 0;

} // namespace

UIChordInsertButton::UIChordInsertButton(uint32 buttonStyle)
    : UIView(CxRect(0, 0, 1, 1), "ADDER", kFlagDrawsItself | kFlagTakesMoves | kFlagMouseHook, 1, 6000, 1,
             6000, 0, 0.5f),
      style(buttonStyle), hover((buttonStyle & kStartsHighlighted) != 0) {
    const float height = float(TextMeasure::kLineHeight);
    SetSizeLimits(kWidth, kWidth, height, height, kWeightFixed, 0.5f);
}

UIChordInsertButton::UIChordInsertButton(const UIChordInsertButton& other)
    : UIChordInsertButton(other.style) {
    // The delegated constructor may have set hover from the style bit, so it is cleared here. The
    // permanent flag and hint layer keep their defaults: with a shared layer pointer, one button
    // could close the other's hint.
    hover = false;
    ownerValue = other.ownerValue;
    onClick = other.onClick;
    onPermanent = other.onPermanent;
    hintShown = other.hintShown;
}

UIChordInsertButton::~UIChordInsertButton() {
    CloseHint();
}

void UIChordInsertButton::SetPermanent(bool on) {
    if (permanent == on)
        return;
    permanent = on;
    Invalidate(0);
}

void UIChordInsertButton::Draw(CxBufferWindow& target, CxRect) {
    const CxRect f = Frame();
    // The centre is rounded to whole pixels so the bars stay sharp: a frame from 0 to 25 has its
    // middle at 12.5, which becomes 13.
    const float cx = std::round((f.left + f.right) / 2), cy = std::round((f.top + f.bottom) / 2);
    const bool lit = IsHighlighted();
    const uint32 rim = lit ? kRimLit : kRim, inner = lit ? kInnerLit : kInner;
    // Edges included: each rectangle reaches one pixel further right and down.
    FillRect(target, CxRect(cx - 1, cy - 5, cx + 3, cy + 7), kFillCopy, rim);
    FillRect(target, CxRect(cx - 5, cy - 1, cx + 7, cy + 3), kFillCopy, rim);
    // Both inner bars come after both rim bars. Drawn in between, the second rim bar would cut
    // across the first inner bar at the crossing.
    FillRect(target, CxRect(cx, cy - 4, cx + 2, cy + 6), kFillCopy, inner);
    FillRect(target, CxRect(cx - 4, cy, cx + 6, cy + 2), kFillCopy, inner);
}

void UIChordInsertButton::ShowFirstHint() {
    if ((style & (kHintOnce | kHintOnceRight)) == 0 || hintShown)
        return;
    // This takes the same path as a real pointer entry, so the button lights up as well. hintShown
    // must still be false here, because OpenHint reads it to put the first hint at the right edge.
    MouseMoved(CxPoint(0, 0), kTransitEntered, nullptr);
    hintShown = true;
}

void UIChordInsertButton::OpenHint(const char* first, const char* second) {
    UIWindow* window = Window();
    if (window == nullptr || hintLayer != nullptr)
        return;
    const CxRect f = Frame();
    const bool right = (style & kHintOnceRight) != 0 && !hintShown;
    const CxPoint at = right ? CxPoint(f.right, std::round((f.top + f.bottom) / 2))
                             : CxPoint(std::round((f.left + f.right) / 2), f.bottom);
    std::string text = first;
    if (second != nullptr) {
        text += '\n';
        text += second;
    }
    hintLayer =
        window->OpenPopupPanel(at, right ? 0 : 1, CxString(text.c_str()), nullptr, kHintColor, nullptr);
    // Only a hint: the press that closes it still reaches the strip.
    if (hintLayer != nullptr)
        hintLayer->flags |= UILayer::kFlagPressGoesOn;
}

void UIChordInsertButton::CloseHint() {
    UIWindow* window = Window();
    // A press elsewhere may have closed it already.
    if (hintLayer != nullptr && window != nullptr && window->HasLayer(hintLayer))
        window->RemoveLayer(hintLayer, true);
    // The pointer is dropped even when nothing was removed, so a later OpenHint is not held back
    // by a layer that has gone.
    hintLayer = nullptr;
}

void UIChordInsertButton::MouseMoved(CxPoint, int32 transit, const CxMessage*) {
    if (transit == kTransitEntered || transit == kTransitInside) {
        if (hintLayer != nullptr && (Window() == nullptr || !Window()->HasLayer(hintLayer)))
            hintLayer = nullptr;
        if (hintLayer == nullptr) {
            if (permanent)
                OpenHint("Permanent selection is active.", "Click to deselect");
            else
                OpenHint("Click to insert chord", "Right-click to insert multiple chords");
        }
        // Moves inside the button arrive repeatedly; repainting only on a change avoids needless
        // work.
        if (!hover) {
            hover = true;
            Invalidate(0);
        }
    } else if (transit == kTransitExited) {
        CloseHint();
        if (hover && (style & kKeepsHighlight) == 0) {
            hover = false;
            Invalidate(0);
        }
    }
}

void UIChordInsertButton::MouseDown(CxPoint, uint32 buttons, int32, uint32) {
    // The open hint describes the state before the press, so it goes before the flags change.
    CloseHint();
    // The press runs on the mouse worker; the window thread paints the highlight from these flags.
    const auto setFlags = [this](bool hovered, bool kept) {
        UIViewLock views(Window());
        hover = hovered;
        permanent = kept;
    };
    setFlags(false, permanent);
    if ((buttons & 0x2) != 0) {
        setFlags(false, !permanent);
        // Only setting the point shows a hint at once. After clearing it, the next move over the
        // button brings up the ordinary text.
        if (permanent)
            OpenHint("Permanent selection is active", nullptr);
        Invalidate(0);
        if (onPermanent)
            onPermanent(permanent ? this : nullptr);
        return;
    }
    // A plain click on a permanent button only ends that state; it returns before onClick, so no
    // chord is inserted.
    if (permanent) {
        setFlags(false, false);
        Invalidate(0);
        // The strip must hear of it too, or chosen chords would go on lining up at a point no longer shown.
        if (onPermanent)
            onPermanent(nullptr);
        return;
    }
    if (onClick)
        onClick(this);
}
