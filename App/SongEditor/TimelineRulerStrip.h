#pragma once
// The bar-and-beat ruler above a piano-roll phrase editor: TimelineRuler holds the element and lays a
// TimelineRulerStrip across its top. The ruler is the element's scrolling view: it scrolls by moving the
// element (and the strip with it) left and sizes the element to the whole visible range. The strip shows
// the playback position as a marker, moves it with a click (snapped) or a drag of the marker (sounding the
// notes it passes), zooms the element with a Ctrl drag or a click held still, scrolls it with an Alt drag
// or, eased on the window's "anim" thread, with the wheel, and, while a phrase plays, follows the position
// on a thread of its own.
//
// The follower sleeps until following is switched on, then polls the position callback on 25 ms
// deadlines of the current clock. It moves the marker only under the window's view lock and only when
// that lock is free at once; the strip owns the thread and joins it when it goes.

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Views/UIView.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CxTextLayout;
class PhraseEditorElement;
class TimelineRuler;
struct TimelineScaleSpec;
struct UIAnimation;
class UIWindow;

class TimelineRulerStrip : public UIView {
public:
    static constexpr int64 kFollowInterval = 25000;
    static constexpr uint32 kDrawMarker = 0x1;
    static constexpr uint32 kNoModifierDrags = 0x2;
    // Half the marker's width on either side of its tip, and its height.
    static constexpr float kMarkerHalf = 6.0f;
    static constexpr float kMarkerHeight = 12.0f;
    // A click held this many 4 ms polls without moving starts a zoom drag; zoom drags stop at this zoom.
    static constexpr int32 kHoldPolls = 150;
    static constexpr int32 kLeastDragZoom = 16;
    // A wheel step scrolls this far, eased over 25 stages of 10 ms.
    static constexpr float kWheelStep = 128.0f;
    static constexpr uint64 kWheelDuration = 250000;

    TimelineRulerStrip(uint32 stripFlags, int32 position);
    ~TimelineRulerStrip() override;
    TimelineRulerStrip(const TimelineRulerStrip&) = delete;
    TimelineRulerStrip& operator=(const TimelineRulerStrip&) = delete;

    void SetElement(PhraseEditorElement* attached) { element = attached; }
    PhraseEditorElement* Element() const { return element; }
    int32 Position() const { return position.load(); }
    // Clamped into the element's range; repaints the old and the new marker (now, or with the next paint);
    // unless keepElement, the element's marker follows and its position callback hears the tick.
    void SetPosition(int32 tick, bool paintNow, bool keepElement);
    // Replaces the callback; never while the follower is calling the old one. A negative answer moves
    // nothing.
    void SetPositionCallback(std::function<int32()> callback);
    // On starts the follower the first time and wakes it afterwards; off pauses it (the thread stays).
    void Follow(bool on);
    bool FollowerStarted() const { return mFollower != nullptr; }
    bool FollowerActive() const;
    // Rounds the follower has polled its callback.
    int64 FollowRounds() const { return mRounds.load(); }

    // The window x of a tick and the pixels the marker covers at a tick.
    float TickX(int32 tick) const;
    int32 TickAtX(float x) const;
    CxRect MarkerArea(int32 tick) const;

    // What the scale is drawn from now: the element's range and zoom, the composition's signature at the
    // range's start, the Timeline page's primary format and bars-only setting.
    TimelineScaleSpec ScaleSpec() const;
    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    // Where the eased wheel is heading, or -1 when no wheel scroll runs.
    float WheelTarget() const { return mWheel != nullptr ? mWheelTarget : -1.0f; }

    uint32 flags;
    PhraseEditorElement* element = nullptr;
    float xOffset = 33.0f;
    float headerClip = 33.0f;
    bool autoScroll = true;
    // Silences the notes the preview still holds, when a marker drag begins.
    std::function<void()> silencePreview;

private:
    struct Follower;
    void FollowLoop();
    void DragMarker(CxPoint point);
    void ZoomDrag(CxPoint start);
    void ScrollDrag(CxPoint start);
    // The click held still for the hold time: true when it became a zoom drag.
    bool HeldStill(CxPoint point);
    TimelineRuler* Ruler() const;
    float ScrollX() const;
    float Pad() const;

    std::atomic<int32> position;
    std::unique_ptr<CxTextLayout> mLabel;
    std::mutex mCallbackMutex;
    std::function<int32()> mCallback;
    std::unique_ptr<Follower> mFollower;
    std::atomic<int64> mRounds{0};
    // The running wheel animation (the window's animator owns it) and its target scroll.
    UIAnimation* mWheel = nullptr;
    UIWindow* mWheelWindow = nullptr;
    float mWheelTarget = 0.0f;
};

class TimelineRuler : public UIView {
public:
    static constexpr uint32 kFitWidth = 0x1;
    static constexpr const char* kHelpText =
        "Ctrl-drag or click-and-hold: Zoom Timeline\nAlt-drag: Move Timeline Horizontally";

    TimelineRuler(uint32 rulerFlags, int32 initialPosition);
    ~TimelineRuler() override;

    // Stores the element; its marker takes the ruler's position and its position callback hears it.
    void AttachElement(PhraseEditorElement* attached);
    void SetHeaderWidth(float width) { headerWidth = width; }
    // 100 for an element with the wide header, else the stored width.
    float HeaderWidth() const;
    int32 Position() const { return mStrip != nullptr ? mStrip->Position() : 0; }
    void SetPosition(int32 tick, bool immediate);
    void SetPositionCallback(std::function<int32()> callback);
    // On: follows from the start tick, timed from startTime (negative: now). Off: pauses following.
    void FollowPlayback(bool on, int32 startTick = 0, int64 startTime = -1);
    TimelineRulerStrip* Strip() const { return mStrip; }
    int32 FollowStartTick() const { return followStartTick; }
    int64 FollowStartTime() const { return followStartTime; }
    // Places the element and the strip for the ruler's width and scroll: the data rectangle covers the
    // whole range, the element is moved left by the scroll and sized to the range (with fit width, its
    // zoom is fitted to the ruler first), the strip spans the band above it.
    void Arrange(float width);
    // The scroll most to the right: the data width less the ruler's width, at least 0.
    float ScrollLimit() const;
    // Scrolls horizontally (kept in the data rectangle) and places the element for it.
    void ScrollToX(float x);

    bool Layout(float width, float height) override;
    void ResizeTo(float width, float height, bool redraw) override;
    void ScrollTo(CxPoint point) override;

    PhraseEditorElement* element = nullptr;
    int32 followStartTick = 0;
    int64 followStartTime = 0;
    float headerWidth = 32.0f;
    uint32 flags;

private:
    TimelineRulerStrip* mStrip = nullptr;
};
