/*
 * Paints a hatched drop field, tracks whether the message dragged over it is acceptable, and runs
 * a two-state switch on zones without a label. Entering and leaving drags set the feedback that
 * picks the hatch colour in Draw, and a drop resets it before the base class handles the message.
 * Clicks on the switch go through SetState, which stores the state, calls the owner's function and
 * asks for a repaint. UpdatePreferredSize must have measured the label before Draw can centre it,
 * because Draw only reads the stored width and height.
 */
#include "Duolith/Views/UIDropZone.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/FramesAndRamps.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Total for both sides: a label 70 wide gives a preferred width of 100, leaving 15 at each end
// when centred.
constexpr float kLabelPadding = 30.0f;
constexpr float kExtraHeight = 6.0f;
// Matches the width of the switch picture, so the clickable strip is the strip the picture covers.
constexpr float kSwitchZone = 20.0f;

// An arrow pointing left into an upright bar, in the colour given, with black outlines.
CxBufferWindow* MakeSwitch(CxColor color) {
    const int32 n = UIDropZone::kSwitchSize;
    auto* image = new CxBufferWindow(CxRect(0, 0, float(n), float(n)), 4);
    image->clip = image->Bounds();
    // Copying zero makes the whole picture transparent first; the hatching then shows around the
    // arrow when Draw blends it.
    FillRect(*image, image->Bounds(), kFillCopy, 0x00000000);
    // The bar at the left.
    FillRect(*image, CxRect(2, 3, 6, 17), kFillCopy, 0xFF000000);
    FillRect(*image, CxRect(3, 4, 5, 16), kFillCopy, color);
    // The arrow: a head of rows narrowing to the right, then the shaft.
    for (int32 i = 0; i <= 6; ++i) {
        // Each pass paints one column, from 2 pixels tall at x 7 to 14 tall at x 13, so the tip
        // points at the bar. The colour goes one pixel inside the black at both ends.
        const float x = float(7 + i);
        FillRect(*image, CxRect(x, float(10 - i - 1), x + 1, float(10 + i + 1)), kFillCopy, 0xFF000000);
        // At i = 0 the coloured part would be empty, so the tip stays black.
        if (i > 0)
            FillRect(*image, CxRect(x, float(10 - i), x + 1, float(10 + i)), kFillCopy, color);
    }
    FillRect(*image, CxRect(14, 7, 19, 13), kFillCopy, 0xFF000000);
    // Starts at the same x as the black shaft, so the colour runs on from the head without a
    // dividing line.
    FillRect(*image, CxRect(14, 8, 18, 12), kFillCopy, color);
    return image;
}

// Both pictures are made once, on first use, and shared by every zone; they are not freed.
// call_once keeps two threads from building them at the same time.
const CxBufferWindow* SwitchImage(bool on) {
    static CxBufferWindow* images[2] = {nullptr, nullptr};
    static std::once_flag made;
    std::call_once(made, [] {
        images[0] = MakeSwitch(0xFFA9A9A9);
        images[1] = MakeSwitch(0xFF329BDC);
    });
    return images[on ? 1 : 0];
}

// A null font means the engine's default font; without fonts the fixed line height stands in, so
// sizes can still be computed.
float DefaultLineHeight(CxFont* font) {
    if (!TextMeasure::FontsAvailable())
        return TextMeasure::kLineHeight;
    CxFontEngine* engine = CxFontEngine::Instance();
    CxFont* f = font != nullptr ? font : engine->DefaultFont();
    // The whole line: GetHeight hands the descent out negative, its result counts it below the baseline.
    return f != nullptr ? float(f->GetHeight(nullptr, nullptr, nullptr)) : TextMeasure::kLineHeight;
}

} // namespace

UIDropZone::UIDropZone(const char* label, uint32 code1, uint32 code2, uint32 code3, uint32 code4)
    : UIView(CxRect(0, 0, 32, 32), nullptr, kDropZoneViewFlags, 1, 6000, 1, 6000, 0, 0) {
    Initialise(code1, code2, code3, code4);
    // A null label still creates an empty layout, so the zone counts as labelled and gets no
    // switch. The black given here is replaced at each Draw.
    mLabel = std::make_unique<CxTextLayout>(label != nullptr ? label : "", nullptr, 0xFF000000);
    mHasSwitch = false;
}

UIDropZone::UIDropZone(uint32 code1, uint32 code2, uint32 code3, uint32 code4)
    : UIView(CxRect(0, 0, 32, 32), nullptr, kDropZoneViewFlags, 1, 6000, 1, 6000, 0, 0) {
    Initialise(code1, code2, code3, code4);
}

void UIDropZone::Initialise(uint32 code1, uint32 code2, uint32 code3, uint32 code4) {
    for (uint32 code : {code1, code2, code3, code4})
        AddAcceptedCode(code);
    SetHelpText("Drop Target");
}

// The function runs while the zone's members still exist, but whatever it captured must also have
// outlived the zone. The state itself is left on.
UIDropZone::~UIDropZone() {
    if (mState != 0 && switchedOff)
        switchedOff(this, false);
}

// The new text is measured in UpdatePreferredSize, not here, hence the request for a layout.
void UIDropZone::SetLabel(const char* text) {
    if (!mLabel)
        return;
    mLabel->SetText(text != nullptr ? text : "");
    RequestRelayout(0, CxPoint(0, 0));
}

void UIDropZone::SetState(int32 state) {
    if (state == mState)
        return;
    // Stored before the owner's function runs, so State() called from there gives the new value,
    // and setting that same value again returns early. Going from one non-zero state to another
    // calls switchedOn again.
    mState = state;
    if (state == 0) {
        if (switchedOff)
            switchedOff(this, true);
    } else if (switchedOn) {
        switchedOn(this);
    }
    Invalidate(0);
}

CxColor UIDropZone::CurrentHatchColor() const {
    return mFeedback == kFeedbackNone     ? kHatchColor
           : mFeedback == kFeedbackAccept ? kAcceptColor
                                          : kRejectColor;
}

void UIDropZone::Draw(CxBufferWindow& target, CxRect) {
    const CxRect b = mFrame;
    FillRect(target, b, kFillCopy, ColorManager::Resolve(backgroundColor));
    FrameRect(target, b, kFillCopy, ColorManager::Resolve(edgeColor));
    CxRect inner = b;
    inner.InsetBy(1, 1);
    FillHatch(target, inner, kFillBlend, CurrentHatchColor());
    if (mLabel) {
        const float xo = std::max(0.0f, std::floor((b.Width() - mLabelWidth) * 0.5f));
        // A label taller than the zone may start at most 2 pixels above it: heights 18 and 24 give
        // -3, which is raised to -2.
        const float yo = std::max(-2.0f, std::floor((b.Height() - mLabelHeight) * 0.5f));
        mLabel->SetColor(ColorManager::Resolve(textColor));
        const CxRect saved = target.clip;
        // Keeps an oversized label and its backing off the one-pixel edge; the old clip is
        // restored below for later painting.
        target.clip = saved & inner;
        // Covers the hatching behind the text so that it stays readable.
        FillRect(target,
                 CxRect(b.left + xo, b.top + yo, b.left + mLabelWidth + xo, b.top + mLabelHeight + yo),
                 kFillCopy, ColorManager::Resolve(backgroundColor));
        if (TextMeasure::FontsAvailable())
            mLabel->Draw(target, CxPoint(b.left + xo, b.top + yo), 1);
        target.clip = saved;
    }
    if (mHasSwitch) {
        const CxBufferWindow& image = *SwitchImage(mState != 0);
        const float w = float(image.Width()), h = float(image.Height());
        const float yo = std::floor((b.Height() - h) * 0.5f);
        DrawBitmap(target, image, CxRect(b.right - w, b.top + yo, b.right, b.top + yo + h), kBitmapBlend);
    }
}

void UIDropZone::MouseDown(CxPoint point, uint32, int32, uint32) {
    // With the right edge at 200, x = 181 toggles the switch and x = 180 does not.
    if (mHasSwitch && point.x > mFrame.right - kSwitchZone) {
        SetState(mState == 0 ? 1 : 0);
        Invalidate(0);
    }
    // A press always tells what the zone takes; the window hid any help before handing the press on.
    const char* help = HelpText();
    if (UIWindow* window = Window(); window != nullptr && help != nullptr && help[0] != 0)
        window->ShowHelp(help, point);
}

void UIDropZone::MouseMoved(CxPoint, int32 transit, const CxMessage* drag) {
    // Movement without a drag carries no message and leaves the feedback alone.
    if (drag == nullptr)
        return;
    if (transit == kTransitEntered) {
        // Decided once on entry and kept until the drag leaves or drops.
        mFeedback = AcceptsCode(drag->what) ? kFeedbackAccept : kFeedbackReject;
        Invalidate(0);
    } else if (transit == kTransitExited) {
        mFeedback = kFeedbackNone;
        Invalidate(0);
    }
}

void UIDropZone::MessageDropped(CxPoint point, CxMessage* message) {
    // Drops arrive on the drag's thread; what the zone's owner changes for them is painted meanwhile.
    UIWindow* window = Window();
    const bool locked = window != nullptr && window->LockViews();
    mFeedback = kFeedbackNone;
    Invalidate(0);
    // The base handling runs under the view lock when it was obtained; the window is remembered
    // from before, so the unlock reaches the one that was locked.
    UIView::MessageDropped(point, message);
    if (locked)
        window->UnlockViews();
}

void UIDropZone::UpdatePreferredSize() {
    if (mLabel) {
        TextMeasure::Measure(*mLabel, &mLabelWidth, &mLabelHeight);
        preferredWidth = mLabelWidth + kLabelPadding;
        // Uses the font's line height, not the measured label height.
        preferredHeight = DefaultLineHeight(mLabel->Font()) + kExtraHeight;
    } else if (mHasSwitch) {
        mLabelWidth = mLabelHeight = 0;
        const float h = DefaultLineHeight(nullptr) + kExtraHeight;
        // A switch zone is a fixed square: a line height of 16 makes every limit 22, once the
        // minimums below follow. A labelled zone keeps its maximums and may grow.
        preferredWidth = preferredHeight = maxWidth = maxHeight = h;
    } else {
        mLabelWidth = mLabelHeight = 0;
    }
    minWidth = preferredWidth;
    minHeight = preferredHeight;
}
