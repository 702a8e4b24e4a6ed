#include "App/SongEditor/TimelineRulerStrip.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/TimelineRuler.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Windows/UIWindow.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int64 kDragPoll = 4000;
constexpr uint32 kPrimaryButton = 1;
constexpr uint32 kSecondaryButton = 2;
constexpr uint32 kModifierCtrl = 2;
constexpr uint32 kModifierAlt = 4;
constexpr uint32 kMarkerEdge = 0xFF000000;
constexpr float kWideHeader = 100.0f;
constexpr uint64 kWideHeaderFlag = 0x100000000ull;

} // namespace

// Shared by the strip and its thread under the mutex; the clock hook wakes a thread waiting for a manual
// clock's time.
struct TimelineRulerStrip::Follower {
    std::mutex mutex;
    std::condition_variable signal;
    bool stop = false;
    bool active = false;
    // The next poll, set when following starts or resumes so that it counts from that moment.
    int64 due = 0;
    int32 lastShown = 0;
    int32 clockHook = -1;
    std::thread thread;
};

TimelineRulerStrip::TimelineRulerStrip(uint32 stripFlags, int32 initialPosition)
    : UIView(kKindNone, "rulerstrip", 1.0f, 0.0f), flags(stripFlags | kDrawMarker), position(initialPosition),
      mLabel(std::make_unique<CxTextLayout>("1", nullptr, 0xFF000000)) {
    SetSizeLimits(1, 6000, 18, 18, 1.0f, 0.0f);
    // Takes presses and paints itself.
    SetFlags(Flags() | kFlagMouseHook | kFlagDrawsItself);
    if ((flags & kNoModifierDrags) == 0)
        SetHelpText(TimelineRuler::kHelpText);
}

TimelineRulerStrip::~TimelineRulerStrip() {
    if (mFollower == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(mFollower->mutex);
        mFollower->stop = true;
        mFollower->active = false;
    }
    mFollower->signal.notify_all();
    if (mFollower->thread.joinable())
        mFollower->thread.join();
    CxClock::RemoveChangeHook(mFollower->clockHook);
}

float TimelineRulerStrip::ScrollX() const {
    return Parent() != nullptr ? Parent()->ScrollOffset().x : 0.0f;
}

float TimelineRulerStrip::TickX(int32 tick) const {
    const float pad =
        element != nullptr && (element->Flags64() & PhraseEditorElement::kPadLeft) != 0 ? 6.0f : 0;
    const int32 start = element != nullptr ? element->VisibleStart() : 0;
    const int32 zoom = element != nullptr ? element->Zoom() : 1;
    return Frame().left - ScrollX() + xOffset + pad + float((int64(tick) - start) * zoom >> 8);
}

int32 TimelineRulerStrip::TickAtX(float x) const {
    const float pad =
        element != nullptr && (element->Flags64() & PhraseEditorElement::kPadLeft) != 0 ? 6.0f : 0;
    const int32 start = element != nullptr ? element->VisibleStart() : 0;
    const int32 zoom = element != nullptr ? std::max(element->Zoom(), 1) : 1;
    const float pixels = std::max(0.0f, x - (Frame().left - ScrollX()) - xOffset - pad);
    return start + int32(std::trunc(std::trunc(pixels) * 256.0f / float(zoom)));
}

CxRect TimelineRulerStrip::MarkerArea(int32 tick) const {
    const float x = std::floor(TickX(tick));
    const float bottom = Frame().bottom;
    return CxRect(x - kMarkerHalf, bottom - kMarkerHeight, x + kMarkerHalf + 1, bottom);
}

void TimelineRulerStrip::SetPosition(int32 tick, bool paintNow, bool keepElement) {
    if (element != nullptr)
        tick = std::clamp(tick, element->VisibleStart(),
                          std::max(element->VisibleStart(), element->VisibleEnd()));
    CxRect dirty = MarkerArea(position.load());
    position.store(tick);
    if (mFollower != nullptr) {
        std::lock_guard<std::mutex> guard(mFollower->mutex);
        mFollower->lastShown = tick;
    }
    CxRect fresh = MarkerArea(tick);
    if (element != nullptr && !keepElement) {
        const CxRect before = element->MarkerRect();
        element->markerTick = tick;
        if (element->positionCallback)
            element->positionCallback(tick);
        const CxRect after = element->MarkerRect();
        // The empty rectangle of a hidden marker adds nothing.
        if (before.right >= before.left)
            dirty = dirty | CxRect(before.left, before.top, before.right + 1, before.bottom + 1);
        if (after.right >= after.left)
            fresh = fresh | CxRect(after.left, after.top, after.right + 1, after.bottom + 1);
    }
    if (UIWindow* window = Window())
        window->Invalidate(dirty | fresh, paintNow ? 3 : 0);
}

void TimelineRulerStrip::SetPositionCallback(std::function<int32()> callback) {
    std::lock_guard<std::mutex> guard(mCallbackMutex);
    mCallback = std::move(callback);
}

bool TimelineRulerStrip::FollowerActive() const {
    if (mFollower == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(mFollower->mutex);
    return mFollower->active;
}

void TimelineRulerStrip::Follow(bool on) {
    if (mFollower == nullptr) {
        if (!on)
            return;
        mFollower = std::make_unique<Follower>();
        Follower* follower = mFollower.get();
        follower->clockHook = CxClock::AddChangeHook([follower] { follower->signal.notify_all(); });
        follower->active = true;
        follower->due = SystemTime() + kFollowInterval;
        follower->thread = std::thread([this] { FollowLoop(); });
        return;
    }
    {
        std::lock_guard<std::mutex> guard(mFollower->mutex);
        if (on && !mFollower->active)
            mFollower->due = SystemTime() + kFollowInterval;
        mFollower->active = on;
    }
    mFollower->signal.notify_all();
}

void TimelineRulerStrip::FollowLoop() {
    pthread_setname_np(pthread_self(), "rulerfollow");
    Follower& follower = *mFollower;
    std::unique_lock<std::mutex> lock(follower.mutex);
    int64& due = follower.due;
    while (!follower.stop) {
        if (!follower.active) {
            follower.signal.wait(lock, [&follower] { return follower.stop || follower.active; });
            continue;
        }
        const int64 wait = CxClock::Current().RealWaitUntil(due);
        if (wait != 0) {
            if (wait < 0)
                follower.signal.wait(lock);
            else
                follower.signal.wait_for(lock, std::chrono::microseconds(wait));
            continue;
        }
        due += kFollowInterval;
        if (const int64 now = SystemTime(); due <= now)
            due = now + kFollowInterval;
        const int32 last = follower.lastShown;
        lock.unlock();
        mRounds.fetch_add(1);
        int32 polled = last;
        bool have = false;
        {
            std::lock_guard<std::mutex> guard(mCallbackMutex);
            if (mCallback) {
                polled = mCallback();
                have = true;
            }
        }
        if (have && polled != last) {
            // Never waits for the window: a busy view lock leaves the marker for the next round.
            UIWindow* window = Window();
            if (window != nullptr && window->IsValid() && window->ViewLock().try_lock()) {
                bool still = false;
                {
                    std::lock_guard<std::mutex> guard(follower.mutex);
                    still = follower.active && !follower.stop;
                }
                if (still)
                    SetPosition(polled, false, false);
                window->ViewLock().unlock();
            }
        }
        lock.lock();
    }
}

void TimelineRulerStrip::Draw(CxBufferWindow& target, CxRect) {
    const CxRect saved = target.clip;
    if (headerClip > 0)
        target.clip.left = std::max(target.clip.left, Frame().left + headerClip);
    TimelineRulerSpec spec;
    spec.area = Frame();
    const float pad =
        element != nullptr && (element->Flags64() & PhraseEditorElement::kPadLeft) != 0 ? 6.0f : 0;
    spec.leftMargin = xOffset + pad;
    spec.scroll = -ScrollX();
    spec.firstTick = element != nullptr ? element->VisibleStart() : 0;
    spec.lengthTicks = element != nullptr ? element->VisibleEnd() - element->VisibleStart() : 0;
    spec.pixelsPerBeat = element != nullptr ? element->Zoom() : 32;
    spec.barsOnly = false;
    DrawTimelineRuler(target, spec, *mLabel);
    const int32 tick = position.load();
    const bool inRange =
        element == nullptr || (tick >= element->VisibleStart() && tick <= element->VisibleEnd());
    if ((flags & kDrawMarker) != 0 && inRange) {
        using PianoRollColors::Role;
        const float x = std::floor(TickX(tick));
        const float bottom = Frame().bottom - 1;
        const uint32 inside = Role(PianoRollColors::kTimelinePlayhead) | 0xFF000000u;
        FillRect(target, CxRect(x, bottom, x + 1, bottom + 1), kFillBlend,
                 Role(PianoRollColors::kVerticalBarUnselected));
        // Six rows widening from the tip, five of full width, then the black top edge.
        for (int32 row = 1; row <= 11; ++row) {
            const float half = float(std::min(row, 6));
            const float y = bottom - float(row);
            FillRect(target, CxRect(x - half, y, x + half + 1, y + 1), kFillCopy, inside);
            FillRect(target, CxRect(x - half, y, x - half + 1, y + 1), kFillBlend, kMarkerEdge);
            FillRect(target, CxRect(x + half, y, x + half + 1, y + 1), kFillBlend, kMarkerEdge);
        }
        FillRect(target, CxRect(x - 5, bottom - 12, x + 6, bottom - 11), kFillCopy, kMarkerEdge);
    }
    target.clip = saved;
}

void TimelineRulerStrip::MouseDown(CxPoint point, uint32 buttons, int32, uint32 modifiers) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    if ((buttons & kSecondaryButton) != 0) {
        window->ShowHelp(TimelineRuler::kHelpText, point);
        return;
    }
    // The zoom and scroll drags belong to the editor's own scroll view; the strip leaves them to it.
    if ((flags & kNoModifierDrags) == 0 && (modifiers & (kModifierCtrl | kModifierAlt)) != 0)
        return;
    const int32 tick = TickAtX(point.x);
    const int32 zoom = element != nullptr ? std::max(element->Zoom(), 1) : 1;
    if (std::abs(tick - position.load()) < 3072 / zoom) {
        DragMarker(point);
        return;
    }
    SetPosition(SnapTimeRound(tick, std::max(PianoRollSettings::Get().phraseEditorSnap, 1)), true, false);
}

void TimelineRulerStrip::DragMarker(CxPoint point) {
    UIWindow* window = Window();
    int32 previous = TickAtX(point.x);
    SetPosition(previous, true, false);
    autoScroll = false;
    CxPoint now = point;
    uint32 buttons = kPrimaryButton;
    window->GetMouse(&now, &buttons);
    while ((buttons & kPrimaryButton) != 0 && window->IsValid()) {
        int32 tick = TickAtX(now.x);
        if (element != nullptr)
            tick = std::clamp(tick, element->VisibleStart(),
                              std::max(element->VisibleStart(), element->VisibleEnd()));
        if (tick != previous) {
            SetPosition(tick, true, false);
            if (element != nullptr)
                element->AuditionNotesBetween(previous, tick);
            previous = tick;
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kDragPoll);
        window->GetMouse(&now, &buttons);
    }
    SetPosition(previous, false, false);
    autoScroll = true;
}

TimelineRuler::TimelineRuler(uint32 rulerFlags, int32 initialPosition)
    : UIView(kKindColumn, "timelineruler", 1.0f, 0.0f), flags(rulerFlags) {
    SetSpacing(0);
    mStrip = new TimelineRulerStrip((rulerFlags & kFitWidth) != 0 ? TimelineRulerStrip::kNoModifierDrags : 0,
                                    initialPosition);
    AddChild(mStrip);
}

TimelineRuler::~TimelineRuler() = default;

void TimelineRuler::AttachElement(PhraseEditorElement* attached) {
    element = attached;
    mStrip->SetElement(attached);
    mStrip->xOffset = mStrip->headerClip = HeaderWidth() + 1;
    if (attached == nullptr)
        return;
    if (attached->Parent() == nullptr)
        AddChild(attached);
    attached->markerTick = mStrip->Position();
    if (attached->positionCallback)
        attached->positionCallback(attached->markerTick);
}

float TimelineRuler::HeaderWidth() const {
    if (element != nullptr && (element->Flags64() & kWideHeaderFlag) != 0)
        return kWideHeader;
    return headerWidth;
}

void TimelineRuler::SetPosition(int32 tick, bool immediate) {
    mStrip->SetPosition(tick, immediate, immediate);
    if (!immediate && element != nullptr) {
        element->markerTick = mStrip->Position();
        if (element->positionCallback)
            element->positionCallback(element->markerTick);
    }
}

void TimelineRuler::SetPositionCallback(std::function<int32()> callback) {
    mStrip->SetPositionCallback(std::move(callback));
}

void TimelineRuler::FollowPlayback(bool on, int32 startTick, int64 startTime) {
    if (on) {
        followStartTick = startTick;
        followStartTime = startTime < 0 ? SystemTime() : startTime;
    }
    if (!on && mStrip->FollowerStarted()) {
        // Paused under the view lock when it is free, so a round that holds it finishes first.
        UIWindow* window = Window();
        const bool held = window != nullptr && window->IsValid() && window->ViewLock().try_lock();
        mStrip->Follow(false);
        if (held)
            window->ViewLock().unlock();
        return;
    }
    if (on)
        mStrip->Follow(true);
}
