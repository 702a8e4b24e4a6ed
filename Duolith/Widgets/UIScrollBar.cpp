/*
 * Draws a scroll bar and turns presses, drags and wheel turns into scroll offsets of its target
 * view. Draw lays out the bar, arrows and knob and stores their rectangles; MouseDown tests the
 * press against them under the view lock and hands over to a loop that polls the pointer until the
 * buttons are up. The offset lives in the target, so the scrolling loops read it afresh through
 * ReadRange and write it through SetTargetOffset. In frameMode the roles swap: the target's Bounds
 * are the content and its DataRect the viewport, so offsets run from 0 to page minus length.
 */
#include "Duolith/Widgets/UIScrollBar.h"

#include "CORVEX/RenderingKit/Circles.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// With the secondary button a drag follows a tenth of the pointer's travel: 50 pixels count as 5.
constexpr float kFineFactor = 0.1f;
constexpr uint32 kSecondaryButton = 0x2;
constexpr int32 kZoomIconSize = 14;

enum Zone { kZoneNone = 0, kZoneLeftEnd = 1, kZoneRightEnd = 2 };

// The magnifying glass of the zoom handles: a black ring with a handle towards the top-right, drawn once.
const CxBufferWindow* ZoomIcon() {
    static CxBufferWindow* icon = nullptr;
    static std::once_flag made;
    // The icon is shared by the scroll bars and kept for the life of the program; call_once lets
    // several threads ask for it while one builds it.
    std::call_once(made, [] {
        icon = new CxBufferWindow(CxRect(0, 0, kZoomIconSize, kZoomIconSize), 4);
        icon->clip = icon->Bounds();
        FillRect(*icon, icon->Bounds(), kFillCopy, 0x00000000);
        DrawCircle(*icon, true, 5.5f, 8.5f, 4.5f, 1.5f, 0xFF000000, kFillBlend, kCircleGradientNone, 0, 0, 0,
                   0, false);
        // The handle climbs one pixel per round, from (9, 4) to (12, 1); the half-transparent
        // pixel above each one softens the diagonal.
        for (int32 i = 0; i < 4; ++i) {
            FillRect(*icon, CxRect(9 + i, 4 - i, 10 + i, 5 - i), kFillCopy, 0xFF000000);
            FillRect(*icon, CxRect(9 + i, 3 - i, 10 + i, 4 - i), kFillCopy, 0x80000000);
        }
    });
    return icon;
}

CxColor Resolve(uint32 role) {
    return ColorManager::Resolve(role);
}

} // namespace

UIScrollBar::UIScrollBar(const CxRect& frame, const char* name, int32 orientation, UIView* target,
                         float minimumKnobLength)
    : UIView(frame, name, kScrollBarViewFlags, 1, 6000, 1, 6000, 0, 0), mTarget(target),
      mOrientation(orientation), mMinimumKnobLength(minimumKnobLength) {
    // The thickness is a plain number stored under a colour role; a value outside 2 to 20 gives
    // the default.
    const float width = static_cast<float>(ColorManager::Resolve(kRoleWidth));
    mThickness = (width < 2.0f || width > 20.0f) ? kDefaultThickness : width;
}

UIScrollBar* UIScrollBar::SetSteps(float lineStep, float stepIncrease, float stepLimit) {
    // These apply while an arrow is held: with a step of 10, an increase of 5 and a limit of 20
    // the moves are 10, 15, 20, 20. An increase or limit of 0 or less has no effect.
    mLineStep = lineStep;
    mStepIncrease = stepIncrease;
    mStepLimit = stepLimit;
    return this;
}

UIScrollBar* UIScrollBar::SetStyle(uint32 style) {
    mStyle = style;
    // Builds the icon now, so that the first Draw finds it ready.
    if (style & kStyleZoomHandles)
        ZoomIcon();
    return this;
}

UIScrollBar::Range UIScrollBar::ReadRange() const {
    const CxRect data = mTarget->DataRect();
    const CxRect frame = mTarget->Bounds();
    Range r;
    r.offset = Along(mTarget->ScrollOffset());
    r.start = StartOf(data);
    r.end = EndOf(data);
    r.length = LengthOf(data);
    // Only a horizontal bar can count its own width as the page; otherwise the page is the
    // target's visible length.
    r.page = (!IsVertical() && (mStyle & kStyleOwnPageLength)) ? mFrame.Width() : LengthOf(frame);
    return r;
}

float UIScrollBar::Track() const {
    // Depends on the arrow rectangles that Draw stores, so it holds for the layout last drawn.
    return LengthOf(mFrame) - LengthOf(mFirstArrow) - LengthOf(mSecondArrow);
}

bool UIScrollBar::ShowsAll() {
    const CxRect viewport = frameMode ? mTarget->DataRect() : mTarget->VisibleDataRect();
    const CxRect content = frameMode ? mTarget->Bounds() : mTarget->DataRect();
    const float contentLength = LengthOf(content);
    // Nothing to scroll through: everything is visible.
    if (contentLength <= 0)
        return true;
    return LengthOf(viewport) / contentLength >= 1.0f;
}

float UIScrollBar::EffectiveThickness() {
    return ((mStyle & kStyleAutoHide) && ShowsAll()) ? 1.0f : mThickness;
}

CxRect UIScrollBar::KnobRect() {
    const CxRect viewport = frameMode ? mTarget->DataRect() : mTarget->VisibleDataRect();
    const CxRect content = frameMode ? mTarget->Bounds() : mTarget->DataRect();
    const float viewLength = LengthOf(viewport);
    const float contentLength = LengthOf(content);
    const float proportion = contentLength > 0 ? viewLength / contentLength : 1.0f;
    const float track = Track();
    // The knob is never shorter than the bar is thick. With content 1000, viewport 200, track 300
    // and thickness 16 it is 60 long.
    const float k = std::max(mThickness, std::min(proportion, 1.0f) * track);
    float f = 0;
    // Gives the scrolled share of the hidden length: viewport 200 in content 1000, scrolled by
    // 400, gives 400 / 800 = 0.5. When everything fits, the share stays 0 and nothing is divided.
    if (contentLength > viewLength)
        f = (StartOf(viewport) - StartOf(content)) / (contentLength - viewLength);
    if (frameMode && !IsVertical() && f < 0)
        f = 0;
    // Only the track left beside the knob is available for travel: 0.5 of 300 - 60 puts the knob
    // 120 past the first arrow. Adding 0.499 rounds to whole pixels, with exact halves going down.
    const float o = std::floor(f * (track - k) + 0.499f);
    const float kl = std::floor(k + 0.499f);
    if (IsVertical()) {
        const float top = mFrame.top + LengthOf(mFirstArrow) + o;
        return CxRect(mFrame.right - mThickness, top, mFrame.right, top + kl);
    }
    const float left = mFrame.left + LengthOf(mFirstArrow) + o;
    return CxRect(left, mFrame.bottom - mThickness, left + kl, mFrame.bottom);
}

void UIScrollBar::Draw(CxBufferWindow& target, CxRect) {
    if (mStyle & kStyleAutoHide) {
        // A hidden bar keeps a one-pixel strip, so thickness 16 hands 15 pixels to the target and
        // takes them back later. mAutoHidden makes each shift happen once per change and not at
        // every draw.
        const float shift = mThickness - 1;
        if (ShowsAll()) {
            if (!mAutoHidden) {
                if (IsVertical()) {
                    mFrame.left += shift;
                    mTarget->ResizeTo(mTarget->Bounds().Width() + shift, mTarget->Bounds().Height(), true);
                }
                mAutoHidden = true;
            }
            return;
        }
        if (mAutoHidden) {
            if (IsVertical()) {
                mFrame.left -= shift;
                mTarget->ResizeTo(mTarget->Bounds().Width() - shift, mTarget->Bounds().Height(), true);
            }
            mAutoHidden = false;
        }
    }
    const CxColor background = Resolve(kRoleBackground);
    // A strength of 4 gives alpha 100, and 10 gives 250, the highest whole step that fits the
    // byte. The same alpha lays black over the background for the shadow and white for the
    // highlight.
    const uint32 alpha = (Resolve(kRoleBevelStrength) * 25) & 0xFF;
    const CxColor shadow = BlendColor(background, alpha << 24);
    const CxColor highlight = BlendColor(background, (alpha << 24) | 0xFFFFFF);
    const CxColor arrow = Resolve(kRoleArrow);

    // The bar sits against the right or bottom edge of the frame, even where the frame is wider
    // than the thickness; mBar keeps this rectangle for the hit test.
    CxRect r = mFrame;
    if (IsVertical())
        r.left = r.right - mThickness;
    else
        r.top = r.bottom - mThickness;
    mBar = r;
    FillRect(target, r, kFillCopy, background);
    FillRect(target, CxRect(r.left, r.top, r.right, r.top + 1), kFillCopy, shadow);
    FillRect(target, CxRect(r.left, r.bottom - 1, r.right, r.bottom), kFillCopy, shadow);
    FillRect(target, CxRect(r.left, r.top, r.left + 1, r.bottom), kFillCopy, shadow);
    FillRect(target, CxRect(r.right - 1, r.top, r.right, r.bottom), kFillCopy, shadow);

    // The arrow rectangles must be stored before KnobRect runs below, because the track and the
    // knob's start are measured from them.
    const float t = mThickness;
    if (IsVertical()) {
        mFirstArrow = CxRect(r.left + 1, r.top + 1, r.right - 1, r.top + t);
        mSecondArrow = CxRect(r.left + 1, r.bottom - t, r.right - 1, r.bottom - 1);
        DrawArrow(target, mFirstArrow, 2, shadow, highlight, arrow);
        DrawArrow(target, mSecondArrow, 3, shadow, highlight, arrow);
    } else {
        mFirstArrow = CxRect(r.left + 1, r.top + 1, r.left + t, r.bottom - 1);
        mSecondArrow = CxRect(r.right - t, r.top + 1, r.right - 1, r.bottom - 1);
        DrawArrow(target, mFirstArrow, 0, shadow, highlight, arrow);
        DrawArrow(target, mSecondArrow, 1, shadow, highlight, arrow);
    }

    if (!IsEnabled())
        return;
    CxRect knob;
    // During a resize the knob comes from the edges ResizeKnob sets, not from the target's range.
    // The extra pixel at each end stays in the local copy; stored in mKnob, it would add up with
    // every draw.
    if (mResizing) {
        knob = mKnob;
        if (IsVertical()) {
            knob.top -= 1;
            knob.bottom += 1;
        } else {
            knob.left -= 1;
            knob.right += 1;
        }
    } else {
        knob = KnobRect();
        // One pixel is taken off each long side so that the bar's border stays visible; the
        // reduced rectangle is also the one presses are tested against.
        if (IsVertical()) {
            knob.left += 1;
            knob.right -= 1;
        } else {
            knob.top += 1;
            knob.bottom -= 1;
        }
        mKnob = knob;
    }
    const CxColor fill = mPressed   ? Resolve(kRoleKnobDrag)
                         : mHovered ? Resolve(kRoleKnobHover)
                                    : Resolve(kRoleKnob);
    FillRect(target, knob, kFillCopy, fill);
    if (mStyle & kStyleZoomHandles) {
        const CxBufferWindow& icon = *ZoomIcon();
        DrawBitmap(target, icon, CxRect(knob.left + 1, knob.top + 1, knob.left + 15, knob.top + 15),
                   kBitmapBlend);
        const CxRect far = IsVertical()
                               ? CxRect(knob.left + 1, knob.bottom - 15, knob.left + 15, knob.bottom - 1)
                               : CxRect(knob.right - 15, knob.top + 1, knob.right - 1, knob.top + 15);
        DrawBitmap(target, icon, far, kBitmapBlend);
    }
}

// Three shadow rectangles, two highlight rectangles and a four-rectangle glyph, relative to the arrow's
// rectangle; which: 0 left, 1 right, 2 up, 3 down.
void UIScrollBar::DrawArrow(CxBufferWindow& target, const CxRect& a, int32 which, CxColor shadow,
                            CxColor highlight, CxColor arrow) {
    const float l = a.left, t = a.top, r = a.right, b = a.bottom;
    struct Parts {
        CxRect shadow[3];
        CxRect highlight[2];
        CxRect glyph[4];
    };
    // Offsets are in pixels and do not scale with the thickness. The left glyph, for example, is
    // four columns, 1, 3, 5 and 7 pixels high, that widen away from the tip.
    const Parts parts[4] = {
        {{{r - 1, t, r, b + 1}, {r - 2, t, r - 1, b}, {l, b - 1, r, b}},
         {{l, t, r - 1, t + 1}, {l, t, l + 1, b}},
         {{l + 5, t + 6, l + 6, t + 7},
          {l + 6, t + 5, l + 7, t + 8},
          {l + 7, t + 4, l + 8, t + 9},
          {l + 8, t + 3, l + 9, t + 10}}},
        {{{l, t, l + 1, b}, {r - 1, t, r, b}, {l + 1, b - 1, r, b}},
         {{l + 1, t, r - 1, t + 1}, {l + 1, t, l + 2, b}},
         {{l + 9, t + 6, l + 10, t + 7},
          {l + 8, t + 5, l + 9, t + 8},
          {l + 7, t + 4, l + 8, t + 9},
          {l + 6, t + 3, l + 7, t + 10}}},
        {{{l, b - 1, r, b}, {r - 1, t, r, b - 1}, {l, b - 2, r, b - 1}},
         {{l, t, r - 1, t + 1}, {l, t, l + 1, b - 1}},
         {{l + 7, t + 5, l + 8, t + 6},
          {l + 6, t + 6, l + 9, t + 7},
          {l + 5, t + 7, l + 10, t + 8},
          {l + 4, t + 8, l + 11, t + 9}}},
        {{{l, t, r, t + 1}, {r - 1, t + 1, r, b}, {l, b - 1, r, b}},
         {{l, t + 1, r - 1, t + 2}, {l, t + 1, l + 1, b}},
         {{l + 4, t + 6, l + 11, t + 7},
          {l + 5, t + 7, l + 10, t + 8},
          {l + 6, t + 8, l + 9, t + 9},
          {l + 7, t + 9, l + 8, t + 10}}},
    };
    const Parts& p = parts[which];
    // The order matters where parts overlap: highlights cover shadows, and the glyph goes on top.
    for (const CxRect& s : p.shadow)
        FillRect(target, s, kFillCopy, shadow);
    for (const CxRect& h : p.highlight)
        FillRect(target, h, kFillCopy, highlight);
    for (const CxRect& g : p.glyph)
        FillRect(target, g, kFillCopy, arrow);
}

void UIScrollBar::SetTargetOffset(float offset) {
    // The other axis keeps the value in mOffsetAtPress, so a caller must record the target's
    // offset there first, as MouseDown and MouseWheel do; a stale value would move the view
    // sideways to the bar.
    const CxPoint point =
        IsVertical() ? CxPoint(mOffsetAtPress.x, offset) : CxPoint(offset, mOffsetAtPress.y);
    if (frameMode)
        mTarget->SetScrollOffset(point);
    else
        mTarget->ScrollTo(point);
}

void UIScrollBar::ScrollStep(float offset, bool holdDrawing, int64 delay) {
    UIWindow* window = Window();
    // Drawing is held while the offset changes and both views are marked, so that bar and target
    // are not drawn at different offsets.
    if (holdDrawing && window != nullptr)
        window->EnableDrawing(false);
    SetTargetOffset(offset);
    Invalidate(0);
    mTarget->Invalidate(0);
    if (window == nullptr)
        return;
    if (holdDrawing)
        window->EnableDrawingQuietly();
    window->Invalidate(mFrame, 1);
    window->Invalidate(mTarget->Bounds(), 1);
    // Queued messages are handled between steps, and the pause sets the pace at which a held
    // button repeats.
    window->PumpPendingMessages();
    UIWindow::SnoozeTracking(delay);
}

int32 UIScrollBar::ZoneAt(CxPoint point) const {
    if (!(mStyle & kStyleZoomHandles) || !mKnob.Contains(point))
        return kZoneNone;
    const float along = Along(point);
    // The far end is tested first, so on a knob shorter than two zones the shared part counts as
    // the right end. On a vertical bar the two ends are bottom and top.
    if (along >= EndOf(mKnob) - kZoomZone)
        return kZoneRightEnd;
    if (along < StartOf(mKnob) + kZoomZone)
        return kZoneLeftEnd;
    return kZoneNone;
}

// The parts as last drawn, read under the view lock they are written under.
bool UIScrollBar::IsPressedKnob() const {
    UIViewLock guard(Window());
    return mPressed;
}

CxRect UIScrollBar::FirstArrowRect() const {
    UIViewLock guard(Window());
    return mFirstArrow;
}

CxRect UIScrollBar::SecondArrowRect() const {
    UIViewLock guard(Window());
    return mSecondArrow;
}

CxRect UIScrollBar::RecordedKnobRect() const {
    UIViewLock guard(Window());
    return mKnob;
}

void UIScrollBar::MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32) {
    // A press that arrives while a loop is still tracking is dropped, so two loops do not move the
    // target at once.
    if (mTracking || Window() == nullptr)
        return;
    mTracking = true;
    // An exact comparison: the secondary button pressed together with another one is not fine.
    const bool fine = buttons == kSecondaryButton;
    // The press comes on the mouse worker; the window thread records the parts' places as it draws them,
    // under the view lock, and the presses read them under it.
    enum { kNothing, kFirstArrow, kSecondArrow, kKnob, kBar } part = kNothing;
    int32 zone = kZoneNone;
    {
        // The lock ends with this block, because the loops take it themselves for short spans and
        // sleep between them.
        UIViewLock guard(Window());
        mOffsetAtPress = mTarget->ScrollOffset();
        zone = ZoneAt(point);
        part = mFirstArrow.Contains(point)    ? kFirstArrow
               : mSecondArrow.Contains(point) ? kSecondArrow
               : mKnob.Contains(point)        ? kKnob
               : mBar.Contains(point)         ? kBar
                                              : kNothing;
    }
    // The loops below poll the pointer themselves: the moves they read are theirs, not the window's to
    // hand to the views under the pointer.
    Window()->AddTracking(1);
    // Zones lie inside the knob, so they are tested before it. On a vertical bar a press in a zone
    // does nothing, since ResizeKnob works on left and right edges only.
    if (zone != kZoneNone) {
        if (!IsVertical())
            ResizeKnob(point, zone == kZoneLeftEnd, fine);
    } else if (part == kFirstArrow) {
        Arrow(false, buttons, clicks);
    } else if (part == kSecondArrow) {
        Arrow(true, buttons, clicks);
    } else if (part == kKnob) {
        DragKnob(point, fine);
    } else if (part == kBar) {
        Page(point, fine);
    }
    // Pairs with the AddTracking(1) above; the loops leave by returning to here, so an early
    // return in one of them still reaches it.
    Window()->AddTracking(-1);
    mTracking = false;
}

void UIScrollBar::Arrow(bool towardsEnd, uint32 buttons, int32 clicks) {
    UIWindow* window = Window();
    const bool fine = buttons == kSecondaryButton;
    mCurrentStep = fine ? 1.0f : mLineStep;
    Range r = ReadRange();
    // Jumps straight to the end of the range: data from 0 to 1000 with a page of 200 goes to 800,
    // or to 0 with the first arrow. A target already there is left alone.
    if ((mStyle & kStyleDoubleClickJumps) && clicks == 2) {
        float to;
        if (!towardsEnd) {
            if (frameMode ? r.offset <= 0 : r.offset == r.start)
                return;
            to = frameMode ? 0 : r.start;
        } else {
            to = frameMode ? std::max(0.0f, r.page - r.length) : std::max(r.start, r.end - r.page);
            if (r.offset == to)
                return;
            if (!frameMode)
                to = r.end - r.page;
        }
        SetTargetOffset(to);
        Invalidate(0);
        window->UpdateNow();
        return;
    }
    CxPoint mouse;
    uint32 down = 0;
    window->GetMouse(&mouse, &down);
    bool first = true;
    while (down != 0 && window->IsValid()) {
        // Read again each round, because the target's data or offset may change while the button
        // is held.
        r = ReadRange();
        if (!towardsEnd && (frameMode ? r.offset <= 0 : r.offset <= r.start))
            break;
        if (towardsEnd &&
            (frameMode ? r.offset >= std::max(0.0f, r.page - r.length) : r.offset >= r.end - r.page))
            break;
        // This round moves by the current step; the growth worked out below counts from the next
        // round on.
        const float s = fine ? 1.0f : mCurrentStep;
        float o = towardsEnd ? r.offset + s : r.offset - s;
        if (!fine) {
            if (mStepIncrease > 0)
                mCurrentStep = s + mStepIncrease;
            if (mStepLimit > 0)
                mCurrentStep = std::min(mCurrentStep, mStepLimit);
        }
        // Stops the last step at the end of the range: from 795 a step of 10 towards an end of 800
        // moves only 5.
        if (!towardsEnd)
            o = std::max(o, frameMode ? 0.0f : r.start);
        else if (frameMode)
            o = std::max(0.0f, std::min(o, r.page - r.length));
        else
            o = std::min(o, r.end - r.page);
        // The first wait has its own length, so a button released within it has moved the target
        // by a single step.
        ScrollStep(o, true, first ? firstRepeatDelay : repeatDelay);
        first = false;
        window->GetMouse(&mouse, &down);
    }
}

void UIScrollBar::Page(CxPoint, bool fine) {
    UIWindow* window = Window();
    CxPoint mouse;
    uint32 down = 0;
    window->GetMouse(&mouse, &down);
    bool first = true;
    while (down != 0 && window->IsValid()) {
        float o = 0;
        {
            UIViewLock guard(window);
            Range r = ReadRange();
            // Worked out anew from the target's offset, since mKnob changes only when the bar is
            // next drawn.
            const CxRect knob = KnobRect();
            o = r.offset;
            const float pointer = Along(mouse);
            // Paging goes on until the knob lies under the pointer; from then on the offset stays
            // put while the button is held. With a page of 200 an offset of 400 goes to 600, or to
            // 500 with the secondary button.
            if (!(pointer >= StartOf(knob) && pointer < EndOf(knob))) {
                const float step = fine ? r.page * 0.5f : r.page;
                o += StartOf(knob) > pointer ? -step : step;
            }
            if (frameMode)
                o = std::max(0.0f, std::min(o, r.page - r.length));
            else
                o = std::min(std::max(o, r.start), r.end - r.page);
        }
        ScrollStep(o, false, first ? firstRepeatDelay : pageRepeatDelay);
        first = false;
        window->GetMouse(&mouse, &down);
    }
}

void UIScrollBar::DragKnob(CxPoint press, bool fine) {
    UIWindow* window = Window();
    float knobLength = 0;
    float grab = 0;
    {
        UIViewLock guard(window);
        mPressed = true;
        knobLength = LengthOf(mKnob);
        // A knob that fills the track has nowhere to go, and the free length is the divisor in the
        // loop below.
        if (Track() - knobLength < 0.5f) {
            mPressed = false;
            return;
        }
        // Keeps the point that was grabbed under the pointer, so the knob does not jump at the
        // press.
        grab = Along(press) - StartOf(mKnob);
    }
    Invalidate(0);
    CxPoint mouse;
    uint32 down = 0;
    window->GetMouse(&mouse, &down);
    float last = Along(press);
    while (down != 0 && window->IsValid()) {
        // Scaled from the press point on a freshly read position, so the reduction does not build
        // up from round to round.
        if (fine)
            mouse = CxPoint(press.x + (mouse.x - press.x) * kFineFactor,
                            press.y + (mouse.y - press.y) * kFineFactor);
        const float pointer = Along(mouse);
        bool moved = false;
        {
            UIViewLock guard(window);
            if (pointer != last && StartOf(mKnob) != pointer - grab) {
                const Range r = ReadRange();
                // With the frame starting at 0 and 330 long, arrows of 15, a knob of 60 and a grab
                // of 10, pointer 145 gives (145 - 10 - 15) / 240 = 0.5. Data from 0 to 1000 with a
                // page of 200 then scrolls to 400.
                const float f =
                    (pointer - StartOf(mFrame) - grab - LengthOf(mFirstArrow)) /
                    (LengthOf(mFrame) - LengthOf(mFirstArrow) - LengthOf(mSecondArrow) - knobLength);
                float o;
                if (frameMode)
                    o = std::max(0.0f, std::min(f * (r.page - r.length), r.page - r.length));
                else
                    o = std::max(r.start, std::min(f * (r.length - r.page) + r.start, r.end - r.page));
                // Once the offset is held at an end, further pointer travel causes no more
                // redraws.
                if (o != r.offset) {
                    window->EnableDrawing(false);
                    SetTargetOffset(o);
                    Invalidate(0);
                    mTarget->Invalidate(0);
                    window->EnableDrawingQuietly();
                    moved = true;
                }
            }
        }
        if (moved) {
            window->Invalidate(mFrame, 1);
            window->Invalidate(mTarget->Bounds(), 1);
        }
        last = pointer;
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(repeatDelay);
        window->GetMouse(&mouse, &down);
    }
    {
        UIViewLock guard(window);
        mPressed = false;
    }
    Invalidate(0);
}

void UIScrollBar::ResizeKnob(CxPoint press, bool leftEnd, bool fine) {
    UIWindow* window = Window();
    float leftAtPress = 0, rightAtPress = 0;
    {
        UIViewLock guard(window);
        // From here Draw takes the knob from mKnob, so the edges set below are not overwritten by
        // the target's range.
        mResizing = true;
        leftAtPress = mKnob.left;
        rightAtPress = mKnob.right;
    }
    CxPoint mouse;
    uint32 down = 0;
    window->GetMouse(&mouse, &down);
    float last = press.x;
    while (down != 0 && window->IsValid()) {
        if (fine)
            mouse.x = press.x + (mouse.x - press.x) * kFineFactor;
        if (mouse.x != last) {
            float proportion = 0;
            {
                UIViewLock guard(window);
                if (leftEnd) {
                    // Counted from the edge at the press, not from the last round, so the edge
                    // returns to the pointer after being held back by a limit.
                    float left = leftAtPress + (mouse.x - press.x);
                    if (mKnob.right - left < mMinimumKnobLength)
                        left = mKnob.right - mMinimumKnobLength;
                    // The arrow limit comes after the minimum length, so it wins where the two
                    // conflict.
                    mKnob.left = std::max(left, mFirstArrow.right);
                } else {
                    float right = rightAtPress + (mouse.x - press.x);
                    if (right - mKnob.left < mMinimumKnobLength)
                        right = mKnob.left + mMinimumKnobLength;
                    mKnob.right = std::min(right, mSecondArrow.left);
                }
                const CxRect viewport = frameMode ? mTarget->DataRect() : mTarget->VisibleDataRect();
                // Despite its name this is a content length, the one for which the knob would have
                // its present size: viewport 200, knob 75 and track 300 give 200 / 0.25 = 800.
                proportion = LengthOf(viewport) / (mKnob.Width() / Track());
            }
            // Runs after the lock is released. The bar does not change the target's content
            // itself; that is left to the callback, which learns from the last argument which end
            // moved, 0 for left and 1 for right.
            if (resizeCallback != nullptr)
                resizeCallback(proportion, -1.0f, resizeCookie, leftEnd ? 0 : 1);
            window->Invalidate(mFrame, 1);
            window->Invalidate(mTarget->Bounds(), 1);
        }
        last = mouse.x;
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(repeatDelay);
        window->GetMouse(&mouse, &down);
    }
    UIViewLock guard(window);
    // The next Draw works the knob out from the target again.
    mResizing = false;
}

void UIScrollBar::MouseMoved(CxPoint point, int32, const CxMessage*) {
    if (mStyle & kStyleZoomHandles) {
        const bool inZone = ZoneAt(point) != kZoneNone;
        SetCursorShape(!inZone ? kCursorArrow : IsVertical() ? kCursorNorthSouth : kCursorWestEast);
    }
    const bool over = mKnob.Contains(point);
    // Redraws only when the pointer enters or leaves the knob, not at every move.
    if (over != mHovered) {
        mHovered = over;
        Invalidate(0);
    }
}

void UIScrollBar::MouseWheel(CxPoint, float delta, uint32) {
    const Range r = ReadRange();
    const float frameLength = LengthOf(mTarget->Bounds());
    // A positive delta scrolls towards the start. Flooring gives whole pixels: 2.5 moves by -3,
    // and -2.5 moves by 2.
    float o = r.offset + std::floor(-delta);
    if (delta > 0)
        o = std::max(o, frameMode ? 0.0f : r.start);
    else if (frameMode)
        o = std::max(0.0f, std::min(o, frameLength - r.length));
    else
        o = std::min(o, r.end - frameLength);
    // No press came before a wheel turn, so the offset for the other axis is recorded here.
    mOffsetAtPress = mTarget->ScrollOffset();
    SetTargetOffset(o);
    Invalidate(0);
    mTarget->Invalidate(0);
    if (Window() != nullptr)
        Window()->UpdateNow();
}

void UIScrollBar::UpdatePreferredSize() {
    const float t = EffectiveThickness();
    const CxRect target = mTarget->Bounds();
    const uint32 f = Flags();
    if (IsVertical()) {
        preferredWidth = t;
        preferredHeight = target.Height();
        // Each of the four flag bits lets the bar set one limit; without it the present value
        // stays.
        if (f & 0x40000)
            minWidth = t;
        if (f & 0x80000)
            minHeight = 3 * t;
        if (f & 0x100000)
            maxWidth = t;
        if (f & 0x200000)
            maxHeight = mTarget->maxHeight;
    } else {
        preferredWidth = target.Width();
        preferredHeight = t;
        if (f & 0x40000)
            minWidth = 3 * t;
        if (f & 0x80000)
            minHeight = t;
        if (f & 0x100000)
            maxWidth = mTarget->maxWidth;
        if (f & 0x200000)
            maxHeight = t;
    }
    ApplySizeRules();
}
