#pragma once
// The toolkit's scroll bar: two arrow buttons, a track and a knob, drawn in software, belonging to one
// target view whose scroll offset it moves. A press on an arrow, the track or the knob runs a tracking
// loop on the mouse worker that polls the mouse, scrolls the target, repaints and sleeps until every
// button is released. In frame mode the target moves its data rectangle inside its frame instead of
// scrolling its contents.

#include "CORVEX/UtilityKit/CxColor.h"
#include "Duolith/Views/UIView.h"

class UIScrollBar : public UIView {
public:
    static constexpr uint32 kScrollBarViewFlags = 0x800004A;
    // Style bits.
    static constexpr uint32 kStyleDoubleClickJumps = 0x1;
    static constexpr uint32 kStyleZoomHandles = 0x2;
    static constexpr uint32 kStyleOwnPageLength = 0x4;
    static constexpr uint32 kStyleAutoHide = 0x8;
    // Colour roles.
    static constexpr uint32 kRoleBackground = 0x800000;
    static constexpr uint32 kRoleKnob = 0x810000;
    static constexpr uint32 kRoleKnobHover = 0x820000;
    static constexpr uint32 kRoleKnobDrag = 0x830000;
    static constexpr uint32 kRoleWidth = 0x840000;
    static constexpr uint32 kRoleBevelStrength = 0x850000;
    static constexpr uint32 kRoleArrow = 0x860000;
    static constexpr float kDefaultThickness = 16.0f;
    // The end zones of a knob with zoom handles.
    static constexpr float kZoomZone = 12.0f;

    // (content length the knob now stands for, -1, cookie, end: 0 left, 1 right).
    using ResizeCallback = void (*)(float contentLength, float other, void* cookie, int32 end);

    // Orientation 0 is horizontal, any other value vertical. The target is required and not owned.
    UIScrollBar(const CxRect& frame, const char* name, int32 orientation, UIView* target,
                float minimumKnobLength);

    UIScrollBar* SetSteps(float lineStep, float stepIncrease, float stepLimit);
    UIScrollBar* SetStyle(uint32 style);
    uint32 Style() const { return mStyle; }
    bool IsVertical() const { return mOrientation != 0; }
    UIView* TargetView() const { return mTarget; }
    // The viewport is at least as long as the content (an empty content counts as all visible).
    bool ShowsAll();
    // 1 while auto-hidden bars show everything, else the thickness taken at construction.
    float EffectiveThickness();
    // The knob as the target's position gives it, from the arrows recorded by the last draw.
    CxRect KnobRect();
    bool IsTracking() const { return mTracking; }
    bool IsHovered() const { return mHovered; }
    // The knob is being dragged.
    bool IsPressedKnob() const;
    bool IsAutoHidden() const { return mAutoHidden; }
    CxRect FirstArrowRect() const;
    CxRect SecondArrowRect() const;
    CxRect RecordedKnobRect() const;

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    void UpdatePreferredSize() override;

    // Set by the owner: frame mode, and the knob resize callback with its cookie.
    bool frameMode = false;
    ResizeCallback resizeCallback = nullptr;
    void* resizeCookie = nullptr;
    // Delays of the tracking loops, in microseconds.
    int32 repeatDelay = 50000;
    int32 pageRepeatDelay = 100000;
    int32 firstRepeatDelay = 200000;

private:
    struct Range {
        float offset; // O
        float start;  // S
        float end;    // E
        float length; // D
        float page;   // F
    };
    Range ReadRange() const;
    float Along(CxPoint p) const { return IsVertical() ? p.y : p.x; }
    float StartOf(const CxRect& r) const { return IsVertical() ? r.top : r.left; }
    float EndOf(const CxRect& r) const { return IsVertical() ? r.bottom : r.right; }
    float LengthOf(const CxRect& r) const { return r.IsValid() ? EndOf(r) - StartOf(r) : 0.0f; }
    float Track() const;
    void ScrollStep(float offset, bool holdDrawing, int64 delay);
    void SetTargetOffset(float offset);
    void Arrow(bool towardsEnd, uint32 buttons, int32 clicks);
    void Page(CxPoint point, bool fine);
    void DragKnob(CxPoint point, bool fine);
    void ResizeKnob(CxPoint point, bool leftEnd, bool fine);
    int32 ZoneAt(CxPoint point) const;
    void DrawArrow(CxBufferWindow& target, const CxRect& r, int32 which, CxColor shadow, CxColor highlight,
                   CxColor arrow);

    UIView* mTarget;
    int32 mOrientation;
    float mThickness;
    float mLineStep = 0.1f;
    float mStepIncrease = 0.1f;
    float mStepLimit = 0.0f;
    float mCurrentStep = 0.0f;
    float mMinimumKnobLength;
    bool mTracking = false;
    uint32 mStyle = kStyleDoubleClickJumps;
    CxRect mFirstArrow = CxRect(0, 0, -1, -1);
    CxRect mSecondArrow = CxRect(0, 0, -1, -1);
    CxRect mKnob = CxRect(0, 0, -1, -1);
    CxRect mBar = CxRect(0, 0, -1, -1);
    bool mResizing = false;
    bool mHovered = false;
    bool mPressed = false;
    bool mAutoHidden = false;
    // The other coordinate of the offset as the target had it when the press began.
    CxPoint mOffsetAtPress;
};
