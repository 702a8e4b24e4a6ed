#pragma once
// One showing of a menu: the stack of open menu windows (the menu, then each open submenu), the row
// highlighted in each, and a thread of its own that takes the windows' input in order and decides:
// hover highlights and opens submenus, arrows move and open and close, Enter chooses, Escape closes a
// level (the last one dismisses), a press outside every menu window dismisses. The first window holds
// the pointer and keyboard grab, so on a display every event comes to it.
//
// Run is called by UIMenu::Go on the caller's thread: it opens the first window, waits on a completion
// until the thread has decided, then closes the windows. No window thread waits for anything.

#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class UIMenu;
class UIMenuView;
class UIMenuWindow;
class UIWindow;

// Key codes the menu windows react to.
constexpr uint32 kEscapeKey = 27;

class UIMenuSession {
public:
    UIMenuSession(UIMenu* menu, CxPoint point);
    ~UIMenuSession();
    UIMenuSession(const UIMenuSession&) = delete;
    UIMenuSession& operator=(const UIMenuSession&) = delete;

    // Shows the menu and waits for the choice: the chosen item's command id, 0 when dismissed.
    int32 Run();

    // From the menu windows' threads, in screen coordinates.
    void PostMotion(CxPoint point);
    void PostButton(CxPoint point, bool down);
    void PostKey(uint32 keyCode);
    // Delta in 1/120 of a notch, positive away from the user.
    void PostWheel(CxPoint point, int32 delta);

    // Where a menu of that size opens for a point: moved left and up as needed to stay on the screen.
    static CxPoint KeepOnScreen(CxPoint point, float width, float height, const CxRect& screen);

    // Menu windows open in the process now.
    static int32 OpenWindows();
    // Ends the hidden menu windows kept for the next showings (a reset of the window system does too).
    static void ReleaseKeptWindows();
    // Calls the function with the open menu windows, the first opened first; none of them closes while
    // it runs.
    static void WithOpenWindows(const std::function<void(const std::vector<UIWindow*>&)>& function);

private:
    enum class EventKind { kMotion, kButtonDown, kButtonUp, kKey, kWheel };
    struct Event {
        EventKind kind;
        CxPoint point;
        uint32 key = 0;
        int32 delta = 0;
    };
    struct Level {
        UIMenu* menu;
        UIMenuWindow* window;
    };

    void Post(const Event& event);
    void Loop();
    // False once decided.
    bool Handle(const Event& event);
    bool HandleKey(uint32 key);
    // The pointer resting in a scroll band scrolls that level a row at a time, one step each kEdgeStep.
    void FollowEdge(int32 level, CxPoint point);
    void StepEdge();
    // The deepest level whose window holds the point, -1 for none.
    int32 LevelAt(CxPoint point) const;
    int32 RowAt(int32 level, CxPoint point) const;
    void Highlight(int32 level, int32 row);
    int32 Highlighted(int32 level) const;
    // Opens the submenu of the row of the level (closing deeper levels first); false when it opens none.
    bool OpenSubmenu(int32 level, int32 row);
    void CloseAbove(int32 level);
    UIMenuWindow* OpenWindow(UIMenuView* view, CxPoint point);
    static void CloseWindow(UIMenuWindow* window);
    // The next enabled row from the row in the direction (wrapping), -1 for none.
    static int32 NextRow(UIMenu* menu, int32 row, int32 direction);
    static bool Choosable(UIMenu* menu, int32 row);
    void Decide(int32 commandId);

    UIMenu* mMenu;
    CxPoint mPoint;
    // Touched by the session's thread only once Run has opened the first level.
    std::vector<Level> mLevels;
    bool mPressSeen = false;
    int32 mEdgeLevel = -1;
    int32 mEdgeDirection = 0;
    int64 mEdgeDue = 0;
    int32 mChosen = 0;
    CallCompletion mDecided;

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Event> mEvents;
    bool mStopping = false;
    std::thread mThread;
    // Wakes the loop when a manual clock moves, so edge scrolling follows it.
    int32 mClockHook = -1;
};
