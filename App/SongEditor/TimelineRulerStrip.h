#pragma once
// The bar-and-beat ruler above a piano-roll phrase editor: TimelineRuler holds the element and lays a
// TimelineRulerStrip across its top. The strip shows the playback position as a marker, moves it with a
// click (snapped) or a drag of the marker (sounding the notes it passes), and, while a phrase plays,
// follows the position on a thread of its own.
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

class TimelineRulerStrip : public UIView {
public:
    static constexpr int64 kFollowInterval = 25000;
    static constexpr uint32 kDrawMarker = 0x1;
    static constexpr uint32 kNoModifierDrags = 0x2;
    // Half the marker's width on either side of its tip, and its height.
    static constexpr float kMarkerHalf = 6.0f;
    static constexpr float kMarkerHeight = 12.0f;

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
    // Replaces the callback; never while the follower is calling the old one.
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

    void Draw(CxBufferWindow& target, CxRect area) override;
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;

    uint32 flags;
    PhraseEditorElement* element = nullptr;
    float xOffset = 33.0f;
    float headerClip = 33.0f;
    bool autoScroll = true;

private:
    struct Follower;
    void FollowLoop();
    void DragMarker(CxPoint point);
    float ScrollX() const;

    std::atomic<int32> position;
    std::unique_ptr<CxTextLayout> mLabel;
    std::mutex mCallbackMutex;
    std::function<int32()> mCallback;
    std::unique_ptr<Follower> mFollower;
    std::atomic<int64> mRounds{0};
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

    PhraseEditorElement* element = nullptr;
    int32 followStartTick = 0;
    int64 followStartTime = 0;
    float headerWidth = 32.0f;
    uint32 flags;

private:
    TimelineRulerStrip* mStrip = nullptr;
};
