/*
 * Implements a native window with no display behind it: presented pixels land in memory, and input
 * comes from Inject calls. An injected event is queued as a closure and the window's wake
 * descriptor is signalled; WaitAndDispatch then runs the queue on the window thread, where the
 * events built here look up their receiver and call it. A window's state is guarded by its mMutex,
 * which is released before the receiver is called. The list of open windows, the focus and the
 * virtual keyboard are shared by the whole process.
 */
#include "Platform/NativeWindowHeadless.h"

#include "Platform/PngImage.h"

#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Guards gOpenWindows and gFocused. Activate and WithOpenWindow lock a window's mMutex while
// holding it, so it must never be requested with an mMutex held: the opposite order could
// deadlock.
std::mutex gRegistryMutex;
// The pointers are not owned. Open adds a window and Close, which the destructor also calls,
// removes it, so no entry outlives its window.
std::vector<NativeWindowHeadless*> gOpenWindows;

// The virtual screen, as RootWindowFrame reports it.
constexpr int32_t kScreenWidth = 1920;
constexpr int32_t kScreenHeight = 1080;

// Headless ids start high, so that a made-up id is never mistaken for a small count or index.
std::atomic<uint64_t> gNextNativeId{0x100000};
// The window that has the focus; guarded by gRegistryMutex.
NativeWindowHeadless* gFocused = nullptr;

// The virtual keyboard, shared by every headless window as a real keyboard is.
std::atomic<uint32_t> gVirtualModifiers{0};
// Affects nothing but the answer of ButtonsSwapped: injected button events and the bits of
// QueryPointer are not exchanged.
std::atomic<bool> gButtonsSwapped{false};

// The bits an event's modifiers may replace. Lock and left/right bits lie outside the mask, so an
// event cannot set them.
constexpr uint32_t kGeneralModifiers = kNativeShift | kNativeControl | kNativeAlt | kNativeCommand;

// The modifiers a button, motion or wheel event says are down; a general bit that went up takes its
// left and right bits with it.
void NoteEventModifiers(uint32_t modifiers) {
    struct Sides {
        uint32_t either, sides;
    };
    static const Sides kSides[] = {{kNativeShift, kNativeShiftLeft | kNativeShiftRight},
                                   {kNativeControl, kNativeControlLeft | kNativeControlRight},
                                   {kNativeAlt, kNativeAltLeft | kNativeAltRight},
                                   {kNativeCommand, kNativeCommandLeft | kNativeCommandRight}};
    uint32_t state = gVirtualModifiers.load();
    // The general bits are replaced and the lock bits survive. With Caps Lock and left Shift down
    // (0x91), an event carrying only Control (0x2) gives 0x92 here; the loop then finds Shift up
    // and drops its left bit, leaving 0x12.
    state = (state & ~kGeneralModifiers) | (modifiers & kGeneralModifiers);
    for (const Sides& s : kSides) {
        if (!(state & s.either))
            state &= ~s.sides;
    }
    gVirtualModifiers.store(state);
}

// Tracks one key going down or up. Symbols that are neither in the table nor one of the three
// locks, such as XK_Menu, leave the state as it was.
void NoteKey(uint32_t keySym, bool down) {
    struct Key {
        uint32_t sym, side, either;
    };
    static const Key kKeys[] = {
        {XK_Shift_L, kNativeShiftLeft, kNativeShift},
        {XK_Shift_R, kNativeShiftRight, kNativeShift},
        {XK_Control_L, kNativeControlLeft, kNativeControl},
        {XK_Control_R, kNativeControlRight, kNativeControl},
        {XK_Alt_L, kNativeAltLeft, kNativeAlt},
        {XK_Alt_R, kNativeAltRight, kNativeAlt},
        {XK_Super_L, kNativeCommandLeft, kNativeCommand},
        {XK_Super_R, kNativeCommandRight, kNativeCommand},
    };
    uint32_t state = gVirtualModifiers.load();
    for (const Key& key : kKeys) {
        if (key.sym != keySym)
            continue;
        state = down ? (state | key.side) : (state & ~key.side);
        const uint32_t both = key.either == kNativeShift     ? kNativeShiftLeft | kNativeShiftRight
                              : key.either == kNativeControl ? kNativeControlLeft | kNativeControlRight
                              : key.either == kNativeAlt     ? kNativeAltLeft | kNativeAltRight
                                                             : kNativeCommandLeft | kNativeCommandRight;
        // The general bit stays while either side is held. With both Shifts down (0x181),
        // releasing the left leaves 0x101 and Shift still set; releasing the right as well clears
        // both bits.
        state = (state & both) ? (state | key.either) : (state & ~key.either);
    }
    // Locks toggle on the press alone; their release must not toggle them back.
    if (down && keySym == XK_Caps_Lock)
        state ^= kNativeCapsLock;
    if (down && keySym == XK_Num_Lock)
        state ^= kNativeNumLock;
    if (down && keySym == XK_Scroll_Lock)
        state ^= kNativeScrollLock;
    gVirtualModifiers.store(state);
}

// Safe to repeat: adding twice leaves one entry, and removing an absent window does nothing, which
// the destructor relies on after an explicit Close. Removing the focused window leaves no window
// focused, and no other window is told.
void Register(NativeWindowHeadless* window, bool add) {
    std::lock_guard guard(gRegistryMutex);
    if (!add && gFocused == window)
        gFocused = nullptr;
    auto found = std::find(gOpenWindows.begin(), gOpenWindows.end(), window);
    if (add && found == gOpenWindows.end())
        gOpenWindows.push_back(window);
    if (!add && found != gOpenWindows.end())
        gOpenWindows.erase(found);
}

} // namespace

NativeWindowHeadless::NativeWindowHeadless() {
    // Non-blocking, because WaitAndDispatch reads it even when nothing was signalled and would
    // otherwise hang there. Close-on-exec keeps it out of programs this process starts.
    mWakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

NativeWindowHeadless::~NativeWindowHeadless() {
    Close();
    if (mWakeDescriptor >= 0)
        close(mWakeDescriptor);
}

bool NativeWindowHeadless::Open(const NativeWindowSpec& spec, NativeWindowEvents* events) {
    {
        std::lock_guard guard(mMutex);
        // An open window refuses a second Open and keeps its first spec and receiver.
        if (mOpen)
            return false;
        mSpec = spec;
        // The size is settled before the popup is placed, since KeptOnScreen works from the final
        // width and height. The spec must not give a minimum above its maximum: std::clamp
        // requires them in order.
        mSpec.frame.width = std::clamp(spec.frame.width, spec.minWidth, spec.maxWidth);
        mSpec.frame.height = std::clamp(spec.frame.height, spec.minHeight, spec.maxHeight);
        if (spec.popup)
            mSpec.frame = KeptOnScreen(mSpec.frame, kScreenWidth, kScreenHeight);
        mEvents = events;
        mOpen = true;
        // Each Open takes a new id, so an id remembered from before a Close does not match the
        // reopened window. The first one handed out is 0x100001.
        mNativeId = ++gNextNativeId;
        ResizeFront(mSpec.frame.width, mSpec.frame.height);
    }
    // Registered last and outside mMutex: whoever finds the window in the list finds it fully set
    // up, and the lock order holds.
    Register(this, true);
    return true;
}

void NativeWindowHeadless::Close() {
    // Waits here while a WithOpenWindow callback is running, since that holds the registry lock
    // throughout. Once this returns, no new callback can reach the window.
    Register(this, false);
    std::lock_guard guard(mMutex);
    mOpen = false;
    mVisible = false;
    // An event already taken from the queue finds no receiver now and does nothing; those still
    // queued are dropped below. The front picture is kept, so it can still be read after closing.
    mEvents = nullptr;
    mInjected.clear();
}

uint32_t* NativeWindowHeadless::AllocateBackBuffer(int32_t width, int32_t height) {
    // A refused size leaves the existing back-buffer untouched. The largest accepted one, 16384 x
    // 16384, takes 1 GiB.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    std::lock_guard guard(mMutex);
    // May move the storage, so pointers obtained from an earlier allocation must not be used
    // afterwards. The new content is all zero.
    mBack.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    mBackWidth = width;
    mBackHeight = height;
    return mBack.data();
}

// Call with mMutex held. It blanks the front picture, whose rows are packed at exactly the frame's
// width; Present and PresentedPixel index by that width, so the frame and the front must change
// together.
void NativeWindowHeadless::ResizeFront(int32_t width, int32_t height) {
    mFront.assign(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), 0);
}

void NativeWindowHeadless::Present(const NativeRect& area) {
    std::lock_guard guard(mMutex);
    const int32_t width = mSpec.frame.width;
    const int32_t height = mSpec.frame.height;
    const int32_t left = std::max(area.x, 0);
    const int32_t top = std::max(area.y, 0);
    // Clipped to the window and to the back-buffer, since either may be the smaller. An area at x
    // -10 with width 50 in a window 100 wide copies columns 0 to 39.
    const int32_t right = std::min({area.x + area.width, width, mBackWidth});
    const int32_t bottom = std::min({area.y + area.height, height, mBackHeight});
    for (int32_t y = top; y < bottom; ++y) {
        // With nothing to copy, a negative width would turn into a huge byte count in the memcpy.
        if (right <= left)
            break;
        // The two pictures have different row lengths: the front uses the window's width, the back
        // its own, which may be larger.
        std::memcpy(&mFront[static_cast<size_t>(y) * width + left],
                    &mBack[static_cast<size_t>(y) * mBackWidth + left],
                    static_cast<size_t>(right - left) * sizeof(uint32_t));
    }
    // Counts calls, including those clipped to nothing.
    ++mPresents;
}

void NativeWindowHeadless::SetTitle(const std::string& title) {
    std::lock_guard guard(mMutex);
    mSpec.title = title;
}

void NativeWindowHeadless::SetCursor(NativeCursor cursor) {
    std::lock_guard guard(mMutex);
    mCursor = cursor;
}

void NativeWindowHeadless::SetImageCursor(const CursorImage* image) {
    std::lock_guard guard(mMutex);
    // The picture is copied, so the caller may free its own. Null stores an empty one and leaves
    // mCursor, the window's own cursor, as it was.
    mImageCursor = image != nullptr ? *image : CursorImage();
}

// All four pointers are written without a test, so none may be null, unlike those of Icon and
// PresentedImage.
std::vector<uint32_t> NativeWindowHeadless::ImageCursor(int32_t* width, int32_t* height, int32_t* hotX,
                                                        int32_t* hotY) const {
    std::lock_guard guard(mMutex);
    *width = mImageCursor.width;
    *height = mImageCursor.height;
    *hotX = mImageCursor.hotX;
    *hotY = mImageCursor.hotY;
    return mImageCursor.pixels;
}

void NativeWindowHeadless::DragOutMove(int32_t screenX, int32_t screenY,
                                       const std::vector<std::string>& paths) {
    std::lock_guard guard(mMutex);
    // The first move after a leave or a drop belongs to a new drag, so the record starts over and
    // the old move count and end flags do not carry into it.
    if (mDragOut.moves == 0 || mDragOut.left || mDragOut.dropped)
        mDragOut = DragOut();
    mDragOut.paths = paths;
    mDragOut.x = screenX;
    mDragOut.y = screenY;
    ++mDragOut.moves;
}

void NativeWindowHeadless::DragOutLeave() {
    std::lock_guard guard(mMutex);
    // Only marks the end; paths and position stay readable through LastDragOut until the next drag
    // begins.
    mDragOut.left = true;
}

void NativeWindowHeadless::DragOutDrop() {
    std::lock_guard guard(mMutex);
    mDragOut.dropped = true;
}

NativeWindowHeadless::DragOut NativeWindowHeadless::LastDragOut() const {
    std::lock_guard guard(mMutex);
    return mDragOut;
}

NativeCursor NativeWindowHeadless::Cursor() const {
    std::lock_guard guard(mMutex);
    return mCursor;
}

void NativeWindowHeadless::Show(bool visible) {
    std::lock_guard guard(mMutex);
    // No event follows: a window that becomes visible is not asked to paint.
    mVisible = visible;
}

void NativeWindowHeadless::Move(int32_t x, int32_t y) {
    NativeWindowEvents* events = nullptr;
    {
        std::lock_guard guard(mMutex);
        // While geometry is refused the request vanishes: the frame stays and no event tells the
        // caller.
        if (mRefuseGeometry)
            return;
        mSpec.frame.x = x;
        mSpec.frame.y = y;
        events = mEvents;
    }
    // Called with the lock released, so the handler can call back into the window, for instance
    // ClientFrame. It is told even when the position did not change, unlike ApplySize, which stays
    // silent for an equal size.
    if (events != nullptr)
        events->NativeMoved(x, y);
}

void NativeWindowHeadless::Resize(int32_t width, int32_t height) {
    {
        std::lock_guard guard(mMutex);
        // Tested here and not in ApplySize, so that only the program's own requests are refused.
        if (mRefuseGeometry)
            return;
    }
    ApplySize(width, height);
}

void NativeWindowHeadless::ApplySize(int32_t width, int32_t height) {
    NativeWindowEvents* events = nullptr;
    {
        std::lock_guard guard(mMutex);
        width = std::clamp(width, mSpec.minWidth, mSpec.maxWidth);
        height = std::clamp(height, mSpec.minHeight, mSpec.maxHeight);
        // Compared after clamping: asking for 150 in a window at its minimum width of 200, with
        // the height unchanged, changes nothing, keeps the front picture and sends no event.
        if (width == mSpec.frame.width && height == mSpec.frame.height)
            return;
        mSpec.frame.width = width;
        mSpec.frame.height = height;
        ResizeFront(width, height);
        events = mEvents;
    }
    if (events != nullptr) {
        // The size goes first so that the receiver can adapt before it paints. The paint covers
        // the whole window because ResizeFront has blanked it.
        events->NativeSizeChanged(width, height);
        events->NativePaint(NativeRect{0, 0, width, height});
    }
}

void NativeWindowHeadless::SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                                         int32_t maxHeight) {
    std::lock_guard guard(mMutex);
    // Minimums are settled before maximums, which are raised to them: a minimum of 300 with a
    // maximum of 200 gives 300 for both. The std::clamp in ApplySize depends on this order. The
    // present size is not adjusted.
    mSpec.minWidth = std::max(minWidth, 1);
    mSpec.minHeight = std::max(minHeight, 1);
    mSpec.maxWidth = std::max(maxWidth, mSpec.minWidth);
    mSpec.maxHeight = std::max(maxHeight, mSpec.minHeight);
}

void NativeWindowHeadless::SetTopmost(bool topmost) {
    std::lock_guard guard(mMutex);
    mSpec.topmost = topmost;
}

void NativeWindowHeadless::Activate() {
    {
        // The window that loses the focus hears it on its own thread, as it would from the display.
        std::lock_guard guard(gRegistryMutex);
        // The registry lock is held across the call, so the other window cannot finish closing
        // meanwhile. Activating the window that already has the focus sends no loss.
        if (gFocused != nullptr && gFocused != this)
            gFocused->InjectActivation(false);
        gFocused = this;
    }
    NativeWindowEvents* events = nullptr;
    {
        std::lock_guard guard(mMutex);
        events = mEvents;
    }
    // The gain is delivered directly on the calling thread, while the loser's event waits in its
    // queue. A thread that owns both windows therefore handles the gain before the loss.
    if (events != nullptr)
        events->NativeActivated(true);
}

void NativeWindowHeadless::RefuseGeometry(bool refuse) {
    std::lock_guard guard(mMutex);
    mRefuseGeometry = refuse;
}

// Tells the window about an activation without touching gFocused, so FocusedWindow keeps its
// answer.
void NativeWindowHeadless::InjectActivation(bool active) {
    Inject([this, active] {
        NativeWindowEvents* events;
        {
            std::lock_guard guard(mMutex);
            events = mEvents;
        }
        if (events != nullptr)
            events->NativeActivated(active);
    });
}

NativeWindowHeadless* NativeWindowHeadless::FocusedWindow() {
    std::lock_guard guard(gRegistryMutex);
    // The lock covers only the read; the caller has to make sure the window stays alive while the
    // pointer is in use.
    return gFocused;
}

NativeRect NativeWindowHeadless::ClientFrame() const {
    std::lock_guard guard(mMutex);
    return mSpec.frame;
}

NativeRect NativeWindowHeadless::ScreenFrame() const {
    return NativeRect{0, 0, kScreenWidth, kScreenHeight};
}

bool NativeWindowHeadless::QueryPointer(int32_t* x, int32_t* y, uint32_t* buttons) {
    std::lock_guard guard(mMutex);
    // Every call counts, also on a closed window. The outputs are filled in even when the result
    // is false, and each pointer may be null.
    ++mPointerPolls;
    if (x != nullptr)
        *x = mPointerX;
    if (y != nullptr)
        *y = mPointerY;
    if (buttons != nullptr)
        *buttons = mPointerButtons;
    return mOpen;
}

int32_t NativeWindowHeadless::PendingEvents() const {
    std::lock_guard guard(mMutex);
    // The event being handled counts as pending, so 0 means that the last handler has returned,
    // not merely that the queue is empty.
    return static_cast<int32_t>(mInjected.size()) + mDelivering;
}

int32_t NativeWindowHeadless::PointerPolls() const {
    std::lock_guard guard(mMutex);
    return mPointerPolls;
}

bool NativeWindowHeadless::WaitAndDispatch(int extraDescriptor, int64_t timeoutMicroseconds) {
    pollfd descriptors[2] = {{mWakeDescriptor, POLLIN, 0}, {extraDescriptor, POLLIN, 0}};
    // A negative descriptor means there is no extra queue, and only the wake descriptor is polled.
    const int count = extraDescriptor >= 0 ? 2 : 1;
    bool pending = false;
    {
        std::lock_guard guard(mMutex);
        pending = !mInjected.empty();
    }
    // With events already queued, poll only samples the descriptors. Otherwise microseconds are
    // rounded up to milliseconds: 1500 waits 2 and 1 waits 1, where rounding down would turn a
    // short wait into a busy loop. 0 stays 0.
    const int timeout = pending                   ? 0
                        : timeoutMicroseconds < 0 ? -1
                                                  : static_cast<int>((timeoutMicroseconds + 999) / 1000);
    poll(descriptors, count, timeout);
    uint64_t drained = 0;
    // One read resets the counter however many wakes were written. It comes before the queue is
    // emptied: an event injected later is either taken by the loop or leaves the descriptor
    // signalled for the next call.
    if (read(mWakeDescriptor, &drained, sizeof drained) < 0) {
        // Nothing was signalled: the injected list is read anyway.
    }
    for (;;) {
        std::function<void()> event;
        {
            std::lock_guard guard(mMutex);
            // Tested before each event, so a handler that closes the window ends the loop, and
            // events that a handler injects still run in this call.
            if (mInjected.empty() || !mOpen)
                break;
            event = std::move(mInjected.front());
            mInjected.pop_front();
            ++mDelivering;
        }
        // Runs without the lock, because the events built here lock mMutex themselves.
        event();
        // The window is still used after the event returns, so a handler must not destroy the
        // window it is called for.
        std::lock_guard guard(mMutex);
        --mDelivering;
    }
    return count == 2 && (descriptors[1].revents & POLLIN) != 0;
}

void NativeWindowHeadless::Inject(std::function<void()> event) {
    std::vector<std::function<void()>> events;
    events.push_back(std::move(event));
    InjectAll(std::move(events));
}

void NativeWindowHeadless::InjectAll(std::vector<std::function<void()>> events) {
    // The wake is written under the lock too: the injected close may end the window on its thread at once,
    // and its Close, under this lock, comes before the descriptor is closed and the window freed.
    std::lock_guard guard(mMutex);
    // Events for a window that is not open are dropped without notice to the caller.
    if (!mOpen)
        return;
    // The batch goes in under a single lock, so no other thread's event can land inside it;
    // InjectClicks and InjectKeyStroke rely on that. One wake is enough for the batch, since the
    // dispatch loop empties the queue.
    for (auto& event : events)
        mInjected.push_back(std::move(event));
    const uint64_t one = 1;
    if (write(mWakeDescriptor, &one, sizeof one) < 0) {
        // The counter is full: the window thread is already due to wake.
    }
}

// Injected events (the lambdas below) read mEvents when they run, on the window thread, so a closed window
// drops them. The keyboard state changes as the event is delivered, so what a window reads with it is its
// state.
#define VELLATONE_HEADLESS_EVENT_NOTING(note, call)                                                          \
    ([this, args] {                                                                                          \
        note;                                                                                                \
        NativeWindowEvents* events;                                                                          \
        {                                                                                                    \
            std::lock_guard guard(mMutex);                                                                   \
            events = mEvents;                                                                                \
        }                                                                                                    \
        if (events != nullptr)                                                                               \
            events->call;                                                                                    \
    })

// For events that carry no modifiers, so the keyboard state is left alone. Like the macro above,
// it captures a local that must be named args, by value.
#define VELLATONE_HEADLESS_EVENT(call)                                                                       \
    ([this, args] {                                                                                          \
        NativeWindowEvents* events;                                                                          \
        {                                                                                                    \
            std::lock_guard guard(mMutex);                                                                   \
            events = mEvents;                                                                                \
        }                                                                                                    \
        if (events != nullptr)                                                                               \
            events->call;                                                                                    \
    })

// Call with mMutex held. A button number other than 1, 2 or 3 has no bit and only moves the
// pointer. With the left button down (0x1), pressing button 3 gives 0x3, and releasing button 1
// then leaves 0x2.
void NativeWindowHeadless::NotePointer(int32_t x, int32_t y, int32_t button, bool down) {
    const uint32_t bit = button == 1   ? kNativePrimaryButton
                         : button == 3 ? kNativeSecondaryButton
                         : button == 2 ? kNativeMiddleButton
                                       : 0;
    mPointerButtons = down ? (mPointerButtons | bit) : (mPointerButtons & ~bit);
    mPointerX = x;
    mPointerY = y;
}

// Only builds the closure; the caller queues it, alone or as part of a batch.
std::function<void()> NativeWindowHeadless::ButtonEvent(int32_t x, int32_t y, int32_t button, bool down,
                                                        uint32_t modifiers) {
    struct {
        int32_t x, y, button;
        bool down;
        uint32_t modifiers;
    } args{x, y, button, down, modifiers};
    return VELLATONE_HEADLESS_EVENT_NOTING(
        NoteEventModifiers(args.modifiers),
        NativeButton(args.x, args.y, args.button, args.down, args.modifiers));
}

std::function<void()> NativeWindowHeadless::MotionEvent(int32_t x, int32_t y, uint32_t modifiers) {
    struct {
        int32_t x, y;
        uint32_t modifiers;
    } args{x, y, modifiers};
    return VELLATONE_HEADLESS_EVENT_NOTING(NoteEventModifiers(args.modifiers),
                                           NativeMotion(args.x, args.y, args.modifiers));
}

void NativeWindowHeadless::InjectButton(int32_t x, int32_t y, int32_t button, bool down, uint32_t modifiers) {
    {
        // The pointer state changes at injection, not at delivery as the keyboard's does, so
        // QueryPointer can report a press before its event is handled. The lock ends before
        // Inject, which takes it again.
        std::lock_guard guard(mMutex);
        NotePointer(x, y, button, down);
    }
    Inject(ButtonEvent(x, y, button, down, modifiers));
}

void NativeWindowHeadless::InjectMotion(int32_t x, int32_t y, uint32_t modifiers) {
    {
        // Held buttons stay held, so a press, some motions and a release make up a drag.
        std::lock_guard guard(mMutex);
        mPointerX = x;
        mPointerY = y;
    }
    Inject(MotionEvent(x, y, modifiers));
}

void NativeWindowHeadless::InjectClicks(int32_t x, int32_t y, int32_t button, int32_t clicks,
                                        uint32_t modifiers) {
    // A motion to the place comes first, then a press and a release per click: 2 clicks queue 5
    // events, and a count of 0 or less queues the motion alone.
    std::vector<std::function<void()>> events{MotionEvent(x, y, modifiers)};
    for (int32_t click = 0; click < clicks; ++click) {
        events.push_back(ButtonEvent(x, y, button, true, modifiers));
        events.push_back(ButtonEvent(x, y, button, false, modifiers));
    }
    {
        std::lock_guard guard(mMutex);
        // Only the end state is recorded, with the button up, so a thread polling QueryPointer
        // does not see these presses.
        NotePointer(x, y, button, false);
    }
    InjectAll(std::move(events));
}

std::function<void()> NativeWindowHeadless::KeyEvent(uint32_t keySym, uint32_t modifiers, bool down,
                                                     const std::string& text) {
    struct {
        uint32_t keySym, modifiers;
        bool down;
        std::string text;
    } args{keySym, modifiers, down, text};
    // A modifier key changes the keyboard through its own press or release, which also tells left
    // from right; its modifiers argument is only passed on to the receiver. For other keys the
    // argument replaces the general bits.
    return VELLATONE_HEADLESS_EVENT_NOTING(IsModifierKeySym(args.keySym) ? NoteKey(args.keySym, args.down)
                                                                         : NoteEventModifiers(args.modifiers),
                                           NativeKey(args.keySym, args.modifiers, args.down, args.text));
}

void NativeWindowHeadless::InjectKey(uint32_t keySym, uint32_t modifiers, bool down,
                                     const std::string& text) {
    Inject(KeyEvent(keySym, modifiers, down, text));
}

void NativeWindowHeadless::InjectKeyStroke(uint32_t keySym, uint32_t modifiers, const std::string& pressText,
                                           const std::string& releaseText) {
    // Queued as one batch, so nothing injected elsewhere comes between press and release.
    InjectAll(
        {KeyEvent(keySym, modifiers, true, pressText), KeyEvent(keySym, modifiers, false, releaseText)});
}

void NativeWindowHeadless::InjectWheel(int32_t x, int32_t y, int32_t delta, uint32_t modifiers) {
    // The position is only reported with the event; what QueryPointer returns does not move.
    struct {
        int32_t x, y, delta;
        uint32_t modifiers;
    } args{x, y, delta, modifiers};
    Inject(VELLATONE_HEADLESS_EVENT_NOTING(NoteEventModifiers(args.modifiers),
                                           NativeWheel(args.x, args.y, args.delta, args.modifiers)));
}

void NativeWindowHeadless::InjectCloseRequest() {
    // Only a request: the window stays open until its receiver, or someone else, calls Close.
    Inject([this] {
        NativeWindowEvents* events;
        {
            std::lock_guard guard(mMutex);
            events = mEvents;
        }
        if (events != nullptr)
            events->NativeCloseRequested();
    });
}

void NativeWindowHeadless::InjectExpose(const NativeRect& area) {
    // The copy is named for the macro, which captures args. The area is passed on without clipping
    // it to the window.
    NativeRect args = area;
    Inject(VELLATONE_HEADLESS_EVENT(NativePaint(args)));
}

void NativeWindowHeadless::InjectDrop(int32_t x, int32_t y, const std::vector<std::string>& paths) {
    // Holds its own copy of the paths, because the event runs after this call has returned and the
    // caller's list may be gone.
    struct {
        int32_t x, y;
        std::vector<std::string> paths;
    } args{x, y, paths};
    Inject(VELLATONE_HEADLESS_EVENT(NativeFilesDropped(args.x, args.y, args.paths)));
}

void NativeWindowHeadless::InjectDragOver(int32_t x, int32_t y, const std::vector<std::string>& paths) {
    struct {
        int32_t x, y;
        std::vector<std::string> paths;
    } args{x, y, paths};
    Inject(VELLATONE_HEADLESS_EVENT(NativeDragOver(args.x, args.y, args.paths)));
}

void NativeWindowHeadless::InjectDragLeave() {
    // Written out because the macro captures args, and this event has none.
    Inject([this] {
        NativeWindowEvents* events;
        {
            std::lock_guard guard(mMutex);
            events = mEvents;
        }
        if (events != nullptr)
            events->NativeDragLeft();
    });
}

#undef VELLATONE_HEADLESS_EVENT
#undef VELLATONE_HEADLESS_EVENT_NOTING

void NativeWindowHeadless::InjectResize(int32_t width, int32_t height) {
    // Stands for a resize from outside the program: it runs on the window thread and obeys the
    // size limits, but RefuseGeometry does not stop it.
    Inject([this, width, height] { ApplySize(width, height); });
}

std::vector<uint32_t> NativeWindowHeadless::PresentedImage(int32_t* width, int32_t* height) const {
    // Size and pixels are read under the same lock, so the returned list holds exactly width x
    // height words even if another thread resizes the window.
    std::lock_guard guard(mMutex);
    if (width != nullptr)
        *width = mSpec.frame.width;
    if (height != nullptr)
        *height = mSpec.frame.height;
    return mFront;
}

uint32_t NativeWindowHeadless::PresentedPixel(int32_t x, int32_t y) const {
    std::lock_guard guard(mMutex);
    // Outside the window the answer is 0, which is also what a pixel reads before anything is
    // presented there. Inside, (3, 2) in a window 100 wide is word 203.
    if (x < 0 || y < 0 || x >= mSpec.frame.width || y >= mSpec.frame.height)
        return 0;
    return mFront[static_cast<size_t>(y) * mSpec.frame.width + x];
}

int32_t NativeWindowHeadless::PresentCount() const {
    std::lock_guard guard(mMutex);
    return mPresents;
}

std::vector<uint8_t> NativeWindowHeadless::Snapshot() const {
    std::lock_guard guard(mMutex);
    // Encoded under the lock, so neither a resize nor a Present can change the picture midway;
    // both wait until it is done.
    return EncodePng(mFront.data(), mSpec.frame.width, mSpec.frame.height);
}

std::string NativeWindowHeadless::Title() const {
    std::lock_guard guard(mMutex);
    return mSpec.title;
}

void NativeWindowHeadless::SetIcon(const uint32_t* argb, int32_t width, int32_t height) {
    std::lock_guard guard(mMutex);
    if (argb == nullptr || width <= 0 || height <= 0) {
        mIcon.clear();
        mIconWidth = mIconHeight = 0;
        return;
    }
    // Widened before multiplying so that large sizes do not overflow 32 bits. The source must hold
    // width x height words.
    mIcon.assign(argb, argb + size_t(width) * size_t(height));
    mIconWidth = width;
    mIconHeight = height;
}

std::vector<uint32_t> NativeWindowHeadless::Icon(int32_t* width, int32_t* height) const {
    std::lock_guard guard(mMutex);
    if (width != nullptr)
        *width = mIconWidth;
    if (height != nullptr)
        *height = mIconHeight;
    return mIcon;
}

bool NativeWindowHeadless::IsTopmost() const {
    std::lock_guard guard(mMutex);
    return mSpec.topmost;
}

bool NativeWindowHeadless::IsVisible() const {
    std::lock_guard guard(mMutex);
    return mVisible;
}

bool NativeWindowHeadless::WithOpenWindow(uint64_t nativeId,
                                          const std::function<void(NativeWindowHeadless&)>& use) {
    // A window leaves the list before it closes, and it closes before it is freed.
    std::lock_guard guard(gRegistryMutex);
    for (NativeWindowHeadless* window : gOpenWindows) {
        // Listed windows are open and have a nonzero id, so an id of 0 finds nothing.
        if (window->NativeId() == nativeId) {
            // Runs with the registry lock held, which keeps the window from closing. The callback
            // must therefore not open, close or activate a window, nor call FocusedWindow,
            // OpenWindows or WithOpenWindow: each takes that lock again. Injecting events is fine.
            use(*window);
            return true;
        }
    }
    return false;
}

std::vector<NativeWindowHeadless*> NativeWindowHeadless::OpenWindows() {
    std::lock_guard guard(gRegistryMutex);
    // A copy of the list, whose pointers hold only while the windows exist. When another thread
    // may close one, WithOpenWindow is the way to reach it.
    return gOpenWindows;
}

uint64_t NativeWindowHeadless::NativeId() const {
    std::lock_guard guard(mMutex);
    return mOpen ? mNativeId : 0;
}

// ---- Menu windows ----

void NativeWindowHeadless::GrabInput(bool grab) {
    std::lock_guard guard(mMutex);
    // Just a flag of this window: it is granted at once, a closed window gets none, and other
    // windows' grabs are not consulted.
    mGrab = grab && mOpen;
}

bool NativeWindowHeadless::HoldsInputGrab() const {
    std::lock_guard guard(mMutex);
    return mGrab && mOpen;
}

bool NativeWindowHeadless::IsPopup() const {
    std::lock_guard guard(mMutex);
    return mSpec.popup;
}

uint32_t NativeWindowHeadless::VirtualModifierKeys() {
    return gVirtualModifiers.load();
}

void NativeWindowHeadless::ResetVirtualKeys() {
    // Clears the lock keys too, for all headless windows at once, and sends no event about it.
    gVirtualModifiers.store(0);
    gButtonsSwapped.store(false);
}

void NativeWindowHeadless::SetVirtualModifierKeys(uint32_t keys) {
    // Replaces the whole state as given, without matching general and side bits: a held left Shift
    // needs both kNativeShift and kNativeShiftLeft. Later key, button, motion and wheel events
    // change it again as they are delivered.
    gVirtualModifiers.store(keys);
}

void NativeWindowHeadless::SetButtonsSwapped(bool swapped) {
    gButtonsSwapped.store(swapped);
}

bool NativeWindowHeadless::ButtonsSwapped() const {
    return gButtonsSwapped.load();
}
