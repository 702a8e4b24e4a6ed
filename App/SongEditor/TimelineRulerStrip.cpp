/*
 * Turns mouse input, the wheel and a polled callback into marker moves, zooms and scrolls of the
 * ruler. Clicks, marker drags and the follower thread meet in TimelineRulerStrip::SetPosition,
 * which stores the tick, tells the element and repaints. Scrolls and zooms lead to
 * TimelineRuler::Arrange, which places element and strip, and so shifts the frame that TickX and
 * TickAtX calculate from. The drags are loops that block their caller and poll the mouse until the
 * button is up. Follower state has its own mutex; where the view lock is needed too, the view lock
 * is taken first.
 */
#include "App/SongEditor/TimelineRulerStrip.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/TimelineRuler.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Windows/UIAnimation.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Microseconds between two looks at the mouse. HeldStill makes kHoldPolls of them, so a hold takes
// at least 150 * 4 ms = 600 ms.
constexpr int64 kDragPoll = 4000;
constexpr uint32 kPrimaryButton = 1;
constexpr uint32 kSecondaryButton = 2;
constexpr uint32 kModifierCtrl = 2;
constexpr uint32 kModifierAlt = 4;
constexpr uint32 kMarkerEdge = 0xFF000000;
constexpr float kWideHeader = 100.0f;
// Bit 32, which does not fit a 32-bit flag word, so it has to be tested on Flags64().
constexpr uint64 kWideHeaderFlag = 0x100000000ull;
// The room the ruler keeps right of the range, and the band at its right edge that scrolls on.
constexpr float kRangePad = 6.0f;
constexpr float kScrollEdge = 32.0f;

// Raises the window's tracking count for a drag loop, so that ordinary move handling stays off, and
// shows the west-east cursor; both are put back however the loop ends.
class SizingDrag {
public:
    // The window must not be null. Both drags that create one are reached through MouseDown, which
    // returns early without a window.
    explicit SizingDrag(UIWindow* window) : mWindow(window) {
        mWindow->AddTracking(1);
        mWindow->SetCursor(NativeCursor::kResizeHorizontal);
    }
    ~SizingDrag() {
        mWindow->SetCursor(NativeCursor::kArrow);
        mWindow->AddTracking(-1);
    }
    // A copy would lower the tracking count a second time for a single raise.
    SizingDrag(const SizingDrag&) = delete;
    SizingDrag& operator=(const SizingDrag&) = delete;

private:
    UIWindow* mWindow;
};

// Presses run on the window's mouse worker without the view lock; the drags change the layout under it.
} // namespace

// Shared by the strip and its thread under the mutex; the clock hook wakes a thread waiting for a manual
// clock's time.
struct TimelineRulerStrip::Follower {
    // Guards stop, active, due and lastShown. SetPosition locks it too and it is not recursive, so
    // it must not be held when SetPosition is called.
    std::mutex mutex;
    std::condition_variable signal;
    bool stop = false;
    bool active = false;
    // The next poll, set when following starts or resumes so that it counts from that moment.
    int64 due = 0;
    // The tick SetPosition stored last, whoever called it. The loop compares the polled tick with
    // it and skips the move when they are equal.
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

// The order matters: stop is set under the mutex, the thread is woken and joined, and only then
// may the members it uses be destroyed. The thread merely tries the view lock and never waits for
// it, so the join does not hang on that lock when the destructor runs with it held.
TimelineRulerStrip::~TimelineRulerStrip() {
    // The animation belongs to the window it was started in, which may no longer hold the strip.
    if (mWheel != nullptr && mWheelWindow != nullptr)
        mWheelWindow->RemoveAnimation(mWheel);
    mWheel = nullptr;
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
    // The hook holds a bare pointer to the follower, so it has to go before mFollower is freed.
    CxClock::RemoveChangeHook(mFollower->clockHook);
}

// Null while the strip has no parent or sits in some other kind of view, so callers test the
// result.
TimelineRuler* TimelineRulerStrip::Ruler() const {
    return dynamic_cast<TimelineRuler*>(Parent());
}

float TimelineRulerStrip::ScrollX() const {
    return Parent() != nullptr ? Parent()->ScrollOffset().x : 0.0f;
}

float TimelineRulerStrip::Pad() const {
    return element != nullptr && (element->Flags64() & PhraseEditorElement::kPadLeft) != 0 ? 6.0f : 0.0f;
}

// The strip moves left with the element as the ruler scrolls, so its own left edge is content x 0.
float TimelineRulerStrip::TickX(int32 tick) const {
    // Zoom is pixels per tick in 256ths. At zoom 32 a tick 960 past the start lies 960 * 32 >> 8 =
    // 120 pixels right of the scale's origin. The product is formed in 64 bits because a long
    // range at a high zoom overflows 32.
    const int32 start = element != nullptr ? element->VisibleStart() : 0;
    const int32 zoom = element != nullptr ? element->Zoom() : 1;
    return Frame().left + xOffset + Pad() + float((int64(tick) - start) * zoom >> 8);
}

// The inverse of TickX, to whole pixels: at zoom 32 one pixel is 8 ticks, so 120 pixels give 960.
// Anything left of the origin yields the start tick. The right end is not limited here;
// SetPosition and DragMarker clamp to the element's range. Zoom is raised to 1 to keep the
// division defined.
int32 TimelineRulerStrip::TickAtX(float x) const {
    const int32 start = element != nullptr ? element->VisibleStart() : 0;
    const int32 zoom = element != nullptr ? std::max(element->Zoom(), 1) : 1;
    const float pixels = std::max(0.0f, x - Frame().left - xOffset - Pad());
    return start + int32(std::trunc(std::trunc(pixels) * 256.0f / float(zoom)));
}

CxRect TimelineRulerStrip::MarkerArea(int32 tick) const {
    const float x = std::floor(TickX(tick));
    const float bottom = Frame().bottom;
    return CxRect(x - kMarkerHalf, bottom - kMarkerHeight, x + kMarkerHalf + 1, bottom);
}

void TimelineRulerStrip::SetPosition(int32 tick, bool paintNow, bool keepElement) {
    // The upper bound is never allowed below the lower one, because std::clamp is undefined for a
    // reversed range.
    if (element != nullptr)
        tick = std::clamp(tick, element->VisibleStart(),
                          std::max(element->VisibleStart(), element->VisibleEnd()));
    // Taken before the store, while the old tick is still known; otherwise the old marker would
    // stay on screen.
    CxRect dirty = MarkerArea(position.load());
    position.store(tick);
    if (mFollower != nullptr) {
        // Recording the tick here, also for clicks and drags, keeps the follower from moving the
        // marker again to where it already is.
        std::lock_guard<std::mutex> guard(mFollower->mutex);
        mFollower->lastShown = tick;
    }
    CxRect fresh = MarkerArea(tick);
    if (element != nullptr && !keepElement) {
        // Has to be read before markerTick changes, for the same reason as the strip's old area.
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
    TimelineRuler* ruler = Ruler();
    if (autoScroll && element != nullptr && ruler != nullptr) {
        // A marker outside the shown part brings the position to the ruler's left edge.
        const CxRect marker = MarkerArea(tick);
        const CxRect shown = ruler->Frame();
        // With the ruler's right edge at 800 the limit is 768: a marker whose left side is at 769
        // already scrolls, before it reaches the edge.
        const float edge = shown.right - kScrollEdge;
        const bool leftOfView = marker.left <= edge && marker.right < shown.left + xOffset + Pad();
        if (leftOfView || marker.left > edge) {
            // The scroll is the tick's pixel distance from the range start, which puts the tick
            // right beside the header unless the scroll limit stops it earlier.
            ruler->ScrollToX(float((int64(tick) - element->VisibleStart()) * element->Zoom() >> 8));
            dirty = dirty | shown;
            // Calculated again because the scroll has just moved the strip, and with it the window
            // x of the same tick.
            fresh = fresh | MarkerArea(tick);
        }
    }
    if (UIWindow* window = Window())
        window->Invalidate(dirty | fresh, paintNow ? 3 : 0);
}

void TimelineRulerStrip::SetPositionCallback(std::function<int32()> callback) {
    // FollowLoop holds this mutex for the whole call, so the callback must not replace itself, and
    // a caller must not hold anything here that the callback waits for.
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
        // The thread dereferences mFollower at once, so the state is complete before the thread
        // starts. That is also why these first writes need no lock.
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
        // Only a change from paused to active restarts the interval. Repeated calls with on leave
        // the deadline alone and so cannot keep pushing the next poll away.
        if (on && !mFollower->active)
            mFollower->due = SystemTime() + kFollowInterval;
        mFollower->active = on;
    }
    mFollower->signal.notify_all();
}

// Runs with the follower mutex held except while it sleeps and during the poll and marker move.
// Every wake goes back to the loop's top, so stop, active and the deadline are tested afresh,
// whatever caused the wake.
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
        // Zero means the deadline has come and a positive value is the real time left in
        // microseconds. A negative one gives no time to sleep for, so the thread waits until it is
        // signalled.
        const int64 wait = CxClock::Current().RealWaitUntil(due);
        if (wait != 0) {
            if (wait < 0)
                follower.signal.wait(lock);
            else
                follower.signal.wait_for(lock, std::chrono::microseconds(wait));
            continue;
        }
        // Missed rounds are dropped, not caught up. With due at 100000 and the clock at 180000,
        // the next deadline of 125000 is already past, so it becomes 205000 and there is one poll
        // instead of a burst.
        due += kFollowInterval;
        if (const int64 now = SystemTime(); due <= now)
            due = now + kFollowInterval;
        const int32 last = follower.lastShown;
        // The callback may take its time and SetPosition locks this mutex itself, so it is
        // released before either is called.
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
        // A negative answer is a player that has stopped: the marker stays where it stopped until the
        // page ends the following.
        if (have && polled >= 0 && polled != last) {
            // Never waits for the window: a busy view lock leaves the marker for the next round.
            UIWindow* window = Window();
            if (window != nullptr && window->IsValid() && window->ViewLock().try_lock()) {
                bool still = false;
                {
                    // Following may have been paused while the callback ran. Testing again under
                    // the view lock drops a tick polled before the pause.
                    std::lock_guard<std::mutex> guard(follower.mutex);
                    still = follower.active && !follower.stop;
                }
                if (still)
                    SetPosition(polled, false, false);
                window->ViewLock().unlock();
            }
        }
        // The loop condition and the waits at the top both need the mutex held.
        lock.lock();
    }
}

TimelineScaleSpec TimelineRulerStrip::ScaleSpec() const {
    // The region band, end wedge and focus colour are left at their defaults, so the strip's scale
    // shows none of them.
    TimelineScaleSpec spec;
    spec.area = Frame();
    spec.xOffset = xOffset + Pad();
    spec.startTick = element != nullptr ? element->VisibleStart() : 0;
    spec.lengthTicks = element != nullptr ? element->VisibleEnd() - element->VisibleStart() : 0;
    spec.zoom = element != nullptr ? element->Zoom() : 32;
    // Bars are counted in the signature of the composition the edited track belongs to, as it stands at
    // the range's start, and numbered as the Timeline page is set.
    const Track* track = element != nullptr ? element->TrackAt(0) : nullptr;
    // Without an element, track or song the spec keeps four beats to the bar, counted from tick 0.
    if (const Song* song = track != nullptr ? track->GetSong() : nullptr) {
        const int32 beats = song->BeatsPerBarAtTick(spec.startTick);
        spec.beatsPerBar = beats >= 1 ? beats : 4;
        spec.signatureStart = song->BarOriginAtTick(spec.startTick);
    }
    const SongEditorSettings& settings = SongEditorSettings::Get();
    spec.format = settings.primaryTime;
    spec.barsOnly = settings.barsOnly != 0;
    return spec;
}

void TimelineRulerStrip::Draw(CxBufferWindow& target, CxRect) {
    // Arrange shifts the strip left by the scroll, so adding ScrollX gives back the ruler's left
    // edge. With the ruler at 10 and a scroll of 200 the strip starts at -190, and with a
    // headerClip of 33 painting starts at -190 + 200 + 33 = 43.
    const CxRect saved = target.clip;
    // The header column stays where the ruler's left edge is, whatever the scroll.
    if (headerClip > 0)
        target.clip.left = std::max(saved.left, Frame().left + ScrollX() + headerClip);
    DrawTimelineScale(target, ScaleSpec(), *mLabel);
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
            // Row 1 is 3 pixels wide, row 2 is 5, and rows 6 to 11 are 13: the half width on both
            // sides plus the tip's own column.
            const float half = float(std::min(row, 6));
            const float y = bottom - float(row);
            FillRect(target, CxRect(x - half, y, x + half + 1, y + 1), kFillCopy, inside);
            FillRect(target, CxRect(x - half, y, x - half + 1, y + 1), kFillBlend, kMarkerEdge);
            FillRect(target, CxRect(x + half, y, x + half + 1, y + 1), kFillBlend, kMarkerEdge);
        }
        // 11 pixels against the 13 of the rows below, which leaves the two top corners open.
        FillRect(target, CxRect(x - 5, bottom - 12, x + 6, bottom - 11), kFillCopy, kMarkerEdge);
    }
    // The clip belongs to the target, so the narrowed one must not stay behind for the next
    // painter.
    target.clip = saved;
}

// The tests run in order of precedence: the secondary button, Ctrl, Alt, a grab of the marker, and
// last a plain click. With Ctrl and Alt both down the drag zooms.
void TimelineRulerStrip::MouseDown(CxPoint point, uint32 buttons, int32, uint32 modifiers) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    if ((buttons & kSecondaryButton) != 0) {
        // A ruler whose drags are off has no help to show.
        if (const char* help = HelpText(); help != nullptr && *help != 0)
            window->ShowHelp(help, point);
        return;
    }
    if ((flags & kNoModifierDrags) == 0 && (modifiers & kModifierCtrl) != 0) {
        ZoomDrag(point);
        return;
    }
    if ((flags & kNoModifierDrags) == 0 && (modifiers & kModifierAlt) != 0) {
        ScrollDrag(point);
        return;
    }
    const int32 tick = TickAtX(point.x);
    const int32 zoom = element != nullptr ? std::max(element->Zoom(), 1) : 1;
    // 3072 is 12 pixels in 256ths, so the marker is grabbed from less than about 12 pixels away at
    // any usual zoom: at zoom 32 that is under 96 ticks. The integer division gives 0 above zoom
    // 3072, and then no press grabs it.
    if (std::abs(tick - position.load()) < 3072 / zoom) {
        DragMarker(point);
        return;
    }
    // The marker moves before the hold is timed, so a short click takes effect at once. A snap
    // setting of 0 counts as 1, and SetPosition pulls a tick rounded past the range's end back in.
    SetPosition(SnapTimeRound(tick, std::max(PianoRollSettings::Get().phraseEditorSnap, 1)), true, false);
    // Held still long enough, the click zooms (also where the modifier drags are off).
    if (HeldStill(point))
        ZoomDrag(point);
}

bool TimelineRulerStrip::HeldStill(CxPoint point) {
    UIWindow* window = Window();
    for (int32 poll = 0; poll < kHoldPolls; ++poll) {
        UIWindow::SnoozeTracking(kDragPoll);
        // Tested after the sleep and before the mouse is read, since the window can go away in
        // between.
        if (!window->IsValid())
            return false;
        CxPoint now = point;
        uint32 buttons = 0;
        window->GetMouse(&now, &buttons);
        if ((buttons & kPrimaryButton) == 0 || now.x != point.x || now.y != point.y)
            return false;
    }
    return true;
}

void TimelineRulerStrip::ZoomDrag(CxPoint start) {
    UIWindow* window = Window();
    TimelineRuler* ruler = Ruler();
    // Zooming needs the element to scale and the ruler to place it; without either the press does
    // nothing.
    if (element == nullptr || ruler == nullptr)
        return;
    const int32 z0 = std::max(element->Zoom(), 1);
    SizingDrag drag(window);
    // The pointer's distance from the ruler's content origin, and the tick under it at the start: that
    // tick stays under the pointer at every zoom.
    const float anchor = std::trunc(start.x - ruler->Frame().left - xOffset - Pad());
    const float s0 = ruler->ScrollOffset().x;
    // With an anchor of 60, a scroll of 100 and zoom 32 the tick is 160 * 256 / 32 = 1280. Dragged
    // 50 pixels right, the zoom is 48, the tick's content x is 1280 * 48 >> 8 = 240 and the scroll
    // is 240 - 60 = 180, so the tick is still 60 pixels in.
    const int64 anchorTick = int64(std::trunc((anchor + s0) * 256.0f / float(z0)));
    float previousDx = 0;
    CxPoint now = start;
    uint32 buttons = kPrimaryButton;
    window->GetMouse(&now, &buttons);
    while ((buttons & kPrimaryButton) != 0 && window->IsValid()) {
        window->PumpPendingMessages();
        const float dx = now.x - start.x;
        if (dx != previousDx) {
            previousDx = dx;
            // Each pixel is one percent of the starting zoom, not of the current one, so 100
            // pixels right doubles it and moving back to the start restores it. From 100 pixels
            // left on the result would be zero or negative, hence the floor.
            const int32 z = std::max(kLeastDragZoom, int32(std::trunc((100.0f + dx) * float(z0) / 100.0f)));
            if (UIViewLock locked{window}; locked.Held() && z != element->Zoom()) {
                element->SetZoom(z);
                const float width = ruler->Frame().Width();
                // Comes before the scroll because the data rectangle must have the new zoom's
                // width; the old width would limit the scroll wrongly.
                ruler->Arrange(width);
                ruler->ScrollToX(std::max(0.0f, float((anchorTick * element->Zoom()) >> 8) - anchor));
                ruler->Invalidate(3);
            }
        }
        UIWindow::SnoozeTracking(kDragPoll);
        window->GetMouse(&now, &buttons);
    }
}

void TimelineRulerStrip::ScrollDrag(CxPoint start) {
    UIWindow* window = Window();
    TimelineRuler* ruler = Ruler();
    if (ruler == nullptr)
        return;
    SizingDrag drag(window);
    // Kept with its fraction and floored only for the ruler. One pixel from the start adds 0.25
    // per poll, which would be lost each time if the floored value were carried on.
    float scroll = ruler->ScrollOffset().x;
    CxPoint now = start;
    uint32 buttons = kPrimaryButton;
    window->GetMouse(&now, &buttons);
    while ((buttons & kPrimaryButton) != 0 && window->IsValid()) {
        window->PumpPendingMessages();
        // The farther from where the drag began, the faster it scrolls.
        const float step = (now.x - start.x) * 0.25f;
        if (step != 0) {
            if (UIViewLock locked{window}; locked.Held()) {
                // Clamping the running value keeps it from growing past an end, so turning back
                // takes effect at once.
                scroll = std::clamp(scroll + step, 0.0f, ruler->ScrollLimit());
                ruler->ScrollToX(std::floor(scroll));
                ruler->Invalidate(3);
            }
        }
        UIWindow::SnoozeTracking(kDragPoll);
        window->GetMouse(&now, &buttons);
    }
    ruler->Invalidate(0);
}

void TimelineRulerStrip::MouseWheel(CxPoint, float delta, uint32) {
    UIWindow* window = Window();
    TimelineRuler* ruler = Ruler();
    if (window == nullptr || ruler == nullptr || delta == 0)
        return;
    // A step during a running one heads on from that one's target.
    const float from = mWheel != nullptr ? mWheelTarget : ruler->ScrollOffset().x;
    // Only the sign of delta counts. Two quick steps from scroll 0 aim at 128 and then at 256,
    // however far the first has come.
    const float target =
        std::clamp(from + (delta < 0 ? -kWheelStep : kWheelStep), 0.0f, ruler->ScrollLimit());
    if (mWheel != nullptr) {
        mWheelWindow->RemoveAnimation(mWheel);
        mWheel = nullptr;
    }
    // Measured from where the view is now, not from the old target, so a renewed scroll goes on
    // without a jump. Zero means the view is already at its target, as at either end, and no
    // animation starts.
    const float distance = target - ruler->ScrollOffset().x;
    if (distance == 0)
        return;
    mWheelTarget = target;
    // The step function holds bare pointers to the strip and the ruler. Keeping the window lets
    // the next wheel step and the destructor remove the animation where it was started.
    mWheelWindow = window;
    // Steps run with the view lock held; the last one lands on the target exactly.
    mWheel = window->AddAnimation(uint32(kWheelDuration), [this, ruler, target, distance](uint64 elapsed) {
        if (elapsed >= kWheelDuration) {
            // Returning false ends the animation, so the pointer is cleared first; otherwise the
            // destructor would remove one that has already finished.
            mWheel = nullptr;
            ruler->ScrollToX(std::floor(target));
            ruler->Invalidate(0);
            return false;
        }
        // The integer division counts 10 ms stages, and each leaves 80 percent of the way. For 128
        // pixels, stage 1 leaves 102.4, so the view has moved 26; stage 24 leaves 0.6, floored to
        // 0. Going left, the floor gives -1 there, and the final step closes that last pixel.
        const float left = distance * std::pow(0.8f, float(elapsed / 10000));
        ruler->ScrollToX(target - std::floor(left));
        ruler->Invalidate(0);
        return true;
    });
}

void TimelineRulerStrip::DragMarker(CxPoint point) {
    UIWindow* window = Window();
    TimelineRuler* ruler = Ruler();
    int32 previous = TickAtX(point.x);
    SetPosition(previous, true, false);
    // From here the loop scrolls by itself. SetPosition would otherwise throw a marker near the
    // right edge over to the left while the pointer still holds it.
    autoScroll = false;
    // The scrub's own notes and whatever the owner previews stop before the drag sounds new ones.
    if (element != nullptr)
        element->SilencePreview();
    if (silencePreview)
        silencePreview();
    CxPoint now = point;
    uint32 buttons = kPrimaryButton;
    window->GetMouse(&now, &buttons);
    while ((buttons & kPrimaryButton) != 0 && window->IsValid()) {
        if (ruler != nullptr) {
            // Near or past either edge the ruler scrolls on, faster the farther out the pointer is.
            const CxRect shown = ruler->Frame();
            // The left edge for scrolling is where the scale begins, right of the header, not the
            // ruler's own edge. With the right edge at 800, a pointer at 778 scrolls (778 + 32 -
            // 800) * 0.5 = 5 pixels per poll.
            const float left = shown.left + xOffset + Pad();
            float by = 0;
            if (now.x < left)
                by = -std::floor((left - now.x) * 0.5f);
            else if (now.x > shown.right - kScrollEdge)
                by = std::floor((now.x + kScrollEdge - shown.right) * 0.5f);
            if (by != 0) {
                // The scale and the notes move with the scroll: the whole ruler is painted again now.
                if (UIViewLock locked{window}; locked.Held()) {
                    ruler->ScrollToX(ruler->ScrollOffset().x + by);
                    ruler->Invalidate(3);
                }
            }
        }
        // Read after the scroll, so a pointer resting at the edge meets a new tick each round and
        // the marker travels on with the content.
        int32 tick = TickAtX(now.x);
        // Clamped here as well as in SetPosition, so that a pointer beyond the range gives an
        // unchanging tick and sounds nothing more.
        if (element != nullptr)
            tick = std::clamp(tick, element->VisibleStart(),
                              std::max(element->VisibleStart(), element->VisibleEnd()));
        if (tick != previous) {
            SetPosition(tick, true, false);
            if (element != nullptr)
                element->AuditionNotesBetween(previous, tick);
            // Moves up only after the audition, so the next stretch begins where this one ended.
            previous = tick;
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kDragPoll);
        window->GetMouse(&now, &buttons);
    }
    // Done while autoScroll is still off, so that letting go near the edge does not make the view
    // jump.
    SetPosition(previous, false, false);
    autoScroll = true;
}

TimelineRuler::TimelineRuler(uint32 rulerFlags, int32 initialPosition)
    : UIView(kKindColumn, "timelineruler", 1.0f, 0.0f), flags(rulerFlags) {
    SetSpacing(0);
    // With fit width, Arrange sets the zoom from the width every time, so a zoom by Ctrl drag
    // would not last; the strip gets neither modifier drags nor their help text.
    mStrip = new TimelineRulerStrip((rulerFlags & kFitWidth) != 0 ? TimelineRulerStrip::kNoModifierDrags : 0,
                                    initialPosition);
    AddChild(mStrip);
}

TimelineRuler::~TimelineRuler() = default;

float TimelineRuler::ScrollLimit() const {
    const CxRect data = DataRect();
    if (!data.IsValid())
        return 0;
    return std::max(0.0f, data.Width() - Frame().Width());
}

void TimelineRuler::Arrange(float width) {
    if (element == nullptr)
        return;
    const float header = HeaderWidth();
    const int32 range = element->VisibleEnd() - element->VisibleStart();
    float elementWidth;
    if ((flags & kFitWidth) != 0) {
        const float margin = element->margin;
        // The zoom is fitted before anything below reads it, as every width here depends on it.
        // The fit leaves room for the pad, both margins and the header.
        element->FitZoomToWidth(width - kRangePad - 2 * margin - header);
        elementWidth = kRangePad + 2 * margin + float(int64(range) * element->Zoom() >> 8) + header;
    } else {
        elementWidth = kRangePad + float(int64(range) * element->Zoom() >> 8) + header;
    }
    const CxRect frame = Frame();
    const CxRect placed = element->Frame();
    // A range of 3840 ticks at zoom 32 with a 32 pixel header gives 6 + 32 + 480 = 518.
    // ScrollLimit works from this width.
    SetDataRect(
        CxRect(0, 0, kRangePad + header + float(int64(range) * element->Zoom() >> 8), placed.Height()), 1.0f,
        1.0f);
    element->MoveTo(CxPoint(frame.left - ScrollOffset().x, placed.top), false);
    element->ResizeTo(elementWidth, -1, false);
    mStrip->xOffset = mStrip->headerClip = header + 1;
    // Read again after the move and resize, because the strip copies the element's new left edge
    // and width.
    const CxRect band = element->Frame();
    mStrip->MoveTo(CxPoint(band.left, frame.top), false);
    // The strip fills the space above the element, but keeps one pixel of height when there is
    // none.
    mStrip->ResizeTo(band.Width(), std::max(1.0f, band.top - frame.top), false);
}

// Calls the base scroll and not the override below, so nothing is repainted here: callers
// invalidate as it suits them, at once during a drag or later for the wheel.
void TimelineRuler::ScrollToX(float x) {
    UIView::ScrollTo(CxPoint(x, ScrollOffset().y));
    Arrange(Frame().Width());
}

void TimelineRuler::ScrollTo(CxPoint point) {
    UIView::ScrollTo(point);
    Arrange(Frame().Width());
    Invalidate(0);
}

bool TimelineRuler::Layout(float width, float height) {
    const bool changed = UIView::Layout(width, height);
    Arrange(width);
    return changed;
}

void TimelineRuler::ResizeTo(float width, float height, bool redraw) {
    UIView::ResizeTo(width, height, redraw);
    // Uses the frame's width after the base call, which may differ from the one asked for.
    Arrange(Frame().Width());
}

void TimelineRuler::AttachElement(PhraseEditorElement* attached) {
    element = attached;
    mStrip->SetElement(attached);
    // Set here already, so that ticks map correctly before the first Arrange; Arrange later sets
    // the same values.
    mStrip->xOffset = mStrip->headerClip = HeaderWidth() + 1;
    if (attached == nullptr)
        return;
    // An element that already has a parent stays there and is only referred to.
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
    // An immediate move paints now and leaves the element's marker and callback alone. The other
    // kind waits for the next paint and tells the element.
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
        // Stored for the accessors only. The follower does not calculate from them; its ticks come
        // from the position callback.
        followStartTick = startTick;
        followStartTime = startTime < 0 ? SystemTime() : startTime;
    }
    if (!on && mStrip->FollowerStarted()) {
        // Paused under the view lock when it is free, so a round that holds it finishes first.
        UIWindow* window = Window();
        // When the lock is busy the pause goes ahead without it, since a round under way tests
        // active again before it moves the marker.
        const bool held = window != nullptr && window->IsValid() && window->ViewLock().try_lock();
        mStrip->Follow(false);
        if (held)
            window->ViewLock().unlock();
        return;
    }
    if (on)
        mStrip->Follow(true);
}
