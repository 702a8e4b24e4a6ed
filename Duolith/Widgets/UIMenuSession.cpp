/*
 * Runs one showing of a menu as an event loop: window threads queue pointer, key and wheel events,
 * and one session thread takes them in order and turns them into highlights, scrolling, submenus
 * or a decision. The caller's thread opens the first window, starts that thread and sleeps until a
 * command id has been stored and signalled. The stack of levels belongs to the session thread
 * while it runs; mMutex guards the queue and the stop flag. The destructor stops the thread before
 * it closes the windows still open. Closed windows go to a small process-wide store, from which
 * later showings take them first.
 */
#include "Duolith/Widgets/UIMenuSession.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Widgets/ScreenFrame.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuView.h"
#include "Duolith/Widgets/UIMenuWindow.h"
#include "Platform/NativeWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace {

constexpr uint32 kReturnKey = 13;
constexpr uint32 kSpaceKey = 32;
constexpr uint32 kLeftKey = 28;
constexpr uint32 kRightKey = 29;
constexpr uint32 kUpKey = 30;
constexpr uint32 kDownKey = 31;
// A wheel notch scrolls three rows; a pointer resting in a scroll band, a row every 40 ms.
constexpr float kWheelRows = 3;
constexpr int64 kEdgeStep = 40000;

// Counts a window from just before it is shown until CloseWindow has kept or quit it, so it can
// run ahead of gWindows, which lists a window only once it is ready.
std::atomic<int32> gOpenWindows{0};
std::mutex gWindowsMutex;
std::vector<UIWindow*> gWindows;

// Hidden menu windows kept for the next showings: making a window and its threads costs more than the
// menu's drawing. They go when the window system is reset (its server may be about to end).
constexpr size_t kKeptWindows = 4;
std::mutex gKeptMutex;
std::vector<UIMenuWindow*> gKept; // guarded by gKeptMutex
bool gResetHookAdded = false;     // guarded by gKeptMutex

void QuitKeptWindows() {
    std::vector<UIMenuWindow*> kept;
    {
        // The list is swapped out under the lock and the windows quit after its release, so
        // gKeptMutex is not held while they end their threads.
        std::lock_guard guard(gKeptMutex);
        kept.swap(gKept);
    }
    for (UIMenuWindow* window : kept)
        window->Quit();
}

UIMenuWindow* TakeKeptWindow() {
    std::lock_guard guard(gKeptMutex);
    if (gKept.empty())
        return nullptr;
    // The window leaves the list under the lock, so two showings at once cannot get the same one.
    UIMenuWindow* window = gKept.back();
    gKept.pop_back();
    return window;
}

// False when the window is not kept (enough are, or it has no native window).
bool KeepWindow(UIMenuWindow* window) {
    if (window->Native() == nullptr)
        return false;
    std::lock_guard guard(gKeptMutex);
    if (gKept.size() >= kKeptWindows)
        return false;
    // Added with the first window kept; the flag, under the same lock, keeps the hook from being
    // added twice.
    if (!gResetHookAdded) {
        AddWindowSystemResetHook(&QuitKeptWindows);
        gResetHookAdded = true;
    }
    gKept.push_back(window);
    return true;
}

} // namespace

UIMenuSession::UIMenuSession(UIMenu* menu, CxPoint point) : mMenu(menu), mPoint(point) {}

UIMenuSession::~UIMenuSession() {
    // The hook's function uses this session, so it goes before the members do. When Run returned
    // early for want of a native window, the id is still -1 and no thread was started.
    if (mClockHook >= 0)
        CxClock::RemoveChangeHook(mClockHook);
    {
        // Set under the mutex, so the loop cannot find the flag false and then sleep through the
        // notification.
        std::lock_guard guard(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    // The windows go after the thread, so no event reaches a session that is being torn down.
    for (auto level = mLevels.rbegin(); level != mLevels.rend(); ++level)
        CloseWindow(level->window);
    mLevels.clear();
}

void UIMenuSession::ReleaseKeptWindows() {
    QuitKeptWindows();
}

int32 UIMenuSession::OpenWindows() {
    return gOpenWindows.load();
}

CxPoint UIMenuSession::KeepOnScreen(CxPoint point, float width, float height, const CxRect& screen) {
    // The left and top limits come last and so win when the menu is larger than the screen. On a
    // screen from 0 to 1000, a menu 200 wide asked for at 950 opens at 800; one 1200 wide gets
    // -200 first, then 0.
    float x = std::min(point.x, screen.right - width);
    float y = std::min(point.y, screen.bottom - height);
    x = std::max(x, screen.left);
    y = std::max(y, screen.top);
    return CxPoint(std::trunc(x), std::trunc(y));
}

UIMenuWindow* UIMenuSession::OpenWindow(UIMenuView* view, CxPoint point) {
    UIMenuWindow* window = TakeKeptWindow();
    const bool reused = window != nullptr;
    if (reused)
        window->Reuse(view, point, this);
    else
        window = new UIMenuWindow(view, point, this);
    gOpenWindows.fetch_add(1);
    window->Show();
    // A new window is placed and painted when it opens; a kept one has its move, size and new rows put on
    // the display before it counts as open, so no one sees it where or as it was.
    if (reused)
        window->UpdateNow();
    // Listed only now, so WithOpenWindows hands out no window that is still being set up.
    std::lock_guard guard(gWindowsMutex);
    gWindows.push_back(window);
    return window;
}

void UIMenuSession::WithOpenWindows(const std::function<void(const std::vector<UIWindow*>&)>& function) {
    // Held for the whole call, which makes CloseWindow wait. The function must therefore not open
    // or close a menu window itself: the mutex is not recursive.
    std::lock_guard guard(gWindowsMutex);
    function(gWindows);
}

void UIMenuSession::CloseWindow(UIMenuWindow* window) {
    {
        // Off the list before anything is taken apart, so no WithOpenWindows call sees a window
        // half closed.
        std::lock_guard guard(gWindowsMutex);
        gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), window), gWindows.end());
    }
    window->GrabInput(false);
    window->Detach();
    window->Hide();
    // The menu it showed may go once the showing ends.
    window->SetRootView(nullptr);
    // Quit ends the window's threads and deletes it.
    if (!KeepWindow(window))
        window->Quit();
    gOpenWindows.fetch_sub(1);
}

int32 UIMenuSession::Run() {
    auto* view = new UIMenuView(mMenu);
    CxRect screen;
    GetScreenFrame(screen);
    view->FitToHeight(screen.Height());
    // The menu window keeps itself on the screen, which its own connection measures.
    UIMenuWindow* root = OpenWindow(view, CxPoint(std::trunc(mPoint.x), std::trunc(mPoint.y)));
    // On the stack before the thread starts, as Loop reads the levels without a lock. Events
    // posted before that wait in the queue.
    mLevels.push_back(Level{mMenu, root});
    // Without a native window nothing would ever answer.
    if (root->Native() == nullptr)
        return 0;
    root->GrabInput(true);
    mClockHook = CxClock::AddChangeHook([this] {
        // Nothing changes under this lock, but taking it keeps a clock move from falling unnoticed
        // between the loop's look at the clock and its wait.
        std::lock_guard guard(mMutex);
        mWake.notify_all();
    });
    mThread = std::thread([this] { Loop(); });
    // The windows are still open when this returns; the destructor closes them.
    mDecided.Wait();
    return mChosen;
}

void UIMenuSession::Post(const Event& event) {
    {
        std::lock_guard guard(mMutex);
        // Once the choice is made, late events are dropped, as no thread is left to empty the
        // queue.
        if (mStopping)
            return;
        mEvents.push_back(event);
    }
    mWake.notify_one();
}

void UIMenuSession::PostMotion(CxPoint point) {
    Post(Event{EventKind::kMotion, point});
}

void UIMenuSession::PostButton(CxPoint point, bool down) {
    Post(Event{down ? EventKind::kButtonDown : EventKind::kButtonUp, point});
}

void UIMenuSession::PostKey(uint32 keyCode) {
    Post(Event{EventKind::kKey, CxPoint(), keyCode});
}

void UIMenuSession::PostWheel(CxPoint point, int32 delta) {
    Post(Event{EventKind::kWheel, point, 0, delta});
}

void UIMenuSession::Loop() {
    for (;;) {
        Event event;
        {
            std::unique_lock guard(mMutex);
            const auto woken = [this] { return mStopping || !mEvents.empty(); };
            // Only the session thread touches the edge state; the clock says how long to block.
            while (!woken()) {
                // With no band scrolling there is nothing to time, so the wait has no limit.
                if (mEdgeLevel < 0) {
                    mWake.wait(guard);
                    continue;
                }
                // Zero means the step is due and leaves the wait with an empty queue. A negative
                // result waits until notified, by an event, a stop or the clock hook. A positive
                // one sleeps at most that many microseconds, and the clock is then asked again.
                const int64 wait = CxClock::Current().RealWaitUntil(mEdgeDue);
                if (wait == 0)
                    break;
                if (wait < 0)
                    mWake.wait(guard);
                else
                    mWake.wait_for(guard, std::chrono::microseconds(wait));
            }
            if (mStopping)
                return;
            // Reached with an empty queue only when an edge step is due, so waiting events go
            // before scrolling. The lock is released first to let window threads post during the
            // step.
            if (mEvents.empty()) {
                guard.unlock();
                StepEdge();
                continue;
            }
            event = mEvents.front();
            mEvents.pop_front();
        }
        // Handled without the lock, so posting threads need not wait while windows open or close.
        if (!Handle(event)) {
            std::lock_guard guard(mMutex);
            mStopping = true;
            mEvents.clear();
            return;
        }
    }
}

void UIMenuSession::Decide(int32 commandId) {
    // Stored before the signal, because Run reads it as soon as it wakes.
    mChosen = commandId;
    mDecided.Signal();
}

bool UIMenuSession::Choosable(UIMenu* menu, int32 row) {
    // Highlighting, arrow movement and both ways of choosing share this test, so a separator or a
    // disabled item can be neither highlighted nor chosen.
    const UIMenuItem* item = menu->ItemAt(row);
    return item != nullptr && !item->IsSeparator() && item->IsEnabled();
}

int32 UIMenuSession::NextRow(UIMenu* menu, int32 row, int32 direction) {
    const int32 count = menu->CountItems();
    if (count == 0)
        return -1;
    int32 next = row;
    for (int32 step = 0; step < count; ++step) {
        // Adding count keeps the remainder from going negative: of 5 rows, up from row 0 gives (0
        // - 1 + 5) % 5 = 4, and down from row 4 gives 0. From -1 the search starts at the first or
        // last row. The last of the count steps returns to the starting row, so a lone choosable
        // row finds itself.
        next = next < 0 ? (direction > 0 ? 0 : count - 1) : (next + direction + count) % count;
        if (Choosable(menu, next))
            return next;
    }
    return -1;
}

int32 UIMenuSession::LevelAt(CxPoint point) const {
    // Deepest first, because a submenu pushed back onto the screen may cover part of its parent.
    for (int32 level = static_cast<int32>(mLevels.size()) - 1; level >= 0; --level) {
        const CxRect frame = mLevels[static_cast<size_t>(level)].window->Placed();
        if (frame.Contains(point))
            return level;
    }
    return -1;
}

int32 UIMenuSession::RowAt(int32 level, CxPoint point) const {
    const UIMenuWindow* window = mLevels[static_cast<size_t>(level)].window;
    const CxRect frame = window->Placed();
    return window->MenuView()->RowAt(CxPoint(point.x - frame.left, point.y - frame.top));
}

void UIMenuSession::Highlight(int32 level, int32 row) {
    Level& entry = mLevels[static_cast<size_t>(level)];
    // A row that cannot be chosen clears the highlight instead of leaving the old one.
    entry.window->MenuView()->SetHighlighted(Choosable(entry.menu, row) ? row : -1);
}

int32 UIMenuSession::Highlighted(int32 level) const {
    return mLevels[static_cast<size_t>(level)].window->MenuView()->Highlighted();
}

void UIMenuSession::FollowEdge(int32 level, CxPoint point) {
    int32 direction = 0;
    if (level >= 0) {
        const CxRect frame = mLevels[static_cast<size_t>(level)].window->Placed();
        direction = mLevels[static_cast<size_t>(level)].window->MenuView()->ScrollBandAt(
            CxPoint(point.x - frame.left, point.y - frame.top));
    }
    if (direction == 0) {
        mEdgeLevel = -1;
        return;
    }
    // Further motion inside the same band leaves the due time alone, so a moving pointer does not
    // speed up the scrolling.
    const bool entered = mEdgeLevel != level || mEdgeDirection != direction;
    mEdgeLevel = level;
    mEdgeDirection = direction;
    // Entering a band scrolls at once; resting in it goes on by the clock.
    if (entered) {
        mEdgeDue = CxClock::Current().SystemTime();
        StepEdge();
    }
}

void UIMenuSession::StepEdge() {
    if (mEdgeLevel < 0 || mEdgeLevel >= static_cast<int32>(mLevels.size())) {
        mEdgeLevel = -1;
        return;
    }
    UIMenuView* view = mLevels[static_cast<size_t>(mEdgeLevel)].window->MenuView();
    // No movement means the end is reached; dropping the level lets Loop wait without a time limit
    // again.
    if (!view->ScrollBy(static_cast<float>(mEdgeDirection) * UIMenu::kItemHeight)) {
        mEdgeLevel = -1;
        return;
    }
    // Counted from the last due time, not from now, so late wakings do not slow the pace: steps
    // due at 0, 40000 and 80000 stay there.
    mEdgeDue += kEdgeStep;
}

void UIMenuSession::CloseAbove(int32 level) {
    // Edge scrolling is tied to a level's number, and another submenu may soon open under that
    // number.
    if (mEdgeLevel > level)
        mEdgeLevel = -1;
    // Callers pass 0 or more, so the first level stays. HandleKey and the wheel rely on the stack
    // not being empty.
    while (static_cast<int32>(mLevels.size()) > level + 1) {
        CloseWindow(mLevels.back().window);
        mLevels.pop_back();
    }
}

bool UIMenuSession::OpenSubmenu(int32 level, int32 row) {
    Level parent = mLevels[static_cast<size_t>(level)];
    UIMenuItem* item = parent.menu->ItemAt(row);
    if (item == nullptr || item->Submenu() == nullptr || !item->IsEnabled())
        return false;
    // Already open: left as it is, so motion along the parent row neither reopens it nor closes
    // deeper levels.
    if (static_cast<int32>(mLevels.size()) > level + 1 &&
        mLevels[static_cast<size_t>(level) + 1].menu == item->Submenu())
        return true;
    CloseAbove(level);
    UIMenu* submenu = item->Submenu();
    const CxRect frame = parent.window->Placed();
    CxRect screen;
    GetScreenFrame(screen);
    auto* view = new UIMenuView(submenu);
    view->FitToHeight(screen.Height());
    const float width = view->Frame().Width();
    // The row's place on the screen includes the parent's scrolling. One border is taken off so
    // that the inside of the submenu starts level with the row.
    CxPoint point(frame.right, frame.top + parent.menu->RowTop(row) + parent.window->MenuView()->RowOffset() -
                                   UIMenu::kBorder);
    // Opens to the left of its parent when the right has no room.
    if (point.x + width > screen.right)
        point.x = frame.left - width;
    // With the parent at 700 to 900, the screen ending at 1000 and a submenu 150 wide, 1050 is too
    // far, so it opens at 550. If the left has no room either, this moves it over the parent.
    point = KeepOnScreen(point, width, view->Frame().Height(), screen);
    mLevels.push_back(Level{submenu, OpenWindow(view, point)});
    return true;
}

bool UIMenuSession::Handle(const Event& event) {
    if (event.kind == EventKind::kKey)
        return HandleKey(event.key);
    const int32 level = LevelAt(event.point);
    if (event.kind == EventKind::kWheel) {
        // Over no menu, the wheel scrolls the deepest one.
        const int32 scrolled = level >= 0 ? level : static_cast<int32>(mLevels.size()) - 1;
        UIMenuView* view = mLevels[static_cast<size_t>(scrolled)].window->MenuView();
        // A positive delta scrolls towards the start: half a notch gives one and a half rows,
        // rounded to whole pixels by the view.
        if (view->ScrollBy(-static_cast<float>(event.delta) / static_cast<float>(kNativeWheelNotch) *
                           kWheelRows * UIMenu::kItemHeight)) {
            // The rows have moved, so an open submenu no longer lies beside its row and another
            // row may be under the pointer.
            CloseAbove(scrolled);
            if (level == scrolled)
                Highlight(level, RowAt(level, event.point));
        }
        return true;
    }
    const int32 row = level >= 0 ? RowAt(level, event.point) : -1;
    switch (event.kind) {
    case EventKind::kMotion:
        FollowEdge(level, event.point);
        // Outside the menus the highlight and the open submenus stay, so the pointer may cross a
        // gap.
        if (level < 0)
            return true;
        Highlight(level, row);
        if (!OpenSubmenu(level, row))
            CloseAbove(level);
        return true;
    case EventKind::kButtonDown:
        if (level < 0) {
            Decide(0);
            return false;
        }
        mPressSeen = true;
        return true;
    case EventKind::kButtonUp: {
        // Only the release of a press the menu saw chooses: not the one of the click that opened it.
        if (!mPressSeen || level < 0)
            return true;
        mPressSeen = false;
        // The row under the release counts, not the one pressed, so a press can be dragged to
        // another item.
        UIMenu* menu = mLevels[static_cast<size_t>(level)].menu;
        if (!Choosable(menu, row))
            return true;
        if (menu->ItemAt(row)->Submenu() != nullptr) {
            OpenSubmenu(level, row);
            return true;
        }
        Decide(menu->ItemAt(row)->CommandId());
        return false;
    }
    case EventKind::kKey:
    case EventKind::kWheel:
        break;
    }
    return true;
}

bool UIMenuSession::HandleKey(uint32 key) {
    // Keys act on the deepest level, wherever the pointer is.
    const int32 level = static_cast<int32>(mLevels.size()) - 1;
    UIMenu* menu = mLevels.back().menu;
    const int32 row = Highlighted(level);
    switch (key) {
    case kUpKey:
    case kDownKey: {
        // With nothing choosable this is -1, which clears the highlight and which ScrollToRow
        // ignores.
        const int32 next = NextRow(menu, row, key == kDownKey ? 1 : -1);
        Highlight(level, next);
        mLevels.back().window->MenuView()->ScrollToRow(next);
        return true;
    }
    case kRightKey:
        if (OpenSubmenu(level, row))
            Highlight(level + 1, NextRow(mLevels.back().menu, -1, 1));
        return true;
    case kLeftKey:
        if (level > 0)
            CloseAbove(level - 1);
        return true;
    case kReturnKey:
    case kSpaceKey:
        // With nothing highlighted the key is ignored and the menu stays open.
        if (!Choosable(menu, row))
            return true;
        if (menu->ItemAt(row)->Submenu() != nullptr) {
            if (OpenSubmenu(level, row))
                Highlight(level + 1, NextRow(mLevels.back().menu, -1, 1));
            return true;
        }
        Decide(menu->ItemAt(row)->CommandId());
        return false;
    case kEscapeKey:
        if (level > 0) {
            CloseAbove(level - 1);
            return true;
        }
        Decide(0);
        return false;
    default:
        return true;
    }
}
