#pragma once
// A window: a looper named after the window that holds a view tree, and, once shown, a window thread of
// its own that owns the native window (on the X display, or in memory for the headless system), its
// back-buffer and the drawing target over it. The view tree is drawn into the back-buffer and the dirty
// rectangles are presented. Without any window system the window keeps its frame, visibility and
// activation in memory only.
//
// The view tree is guarded by the view lock: the looper's handlers, the window thread's layout and
// painting take it. Drawing that cannot get the lock in time is skipped and counted; so is every other
// use of the lock that gives up (the window has quit, or the lock is kept to another thread).
//
// Input: moves and the wheel are handled on the window thread; button presses and releases are queued
// for the window's mouse worker, which hit-tests and calls the views' mouse-down code there, so a view may
// run a tracking loop (TrackMouse and the others) while the window thread goes on painting. Keys go to
// the window's looper as '_KYD', '_KYU' and '_MCH' messages: there is no keyboard focus inside a window.

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Windows/ViewMutex.h"
#include "Duolith/Windows/WindowAnimator.h"
#include "Duolith/Windows/WorkerThread.h"
#include "Platform/NativeWindow.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Context;
class CxBufferWindow;
class CxFont;
class CxMessage;
class HelpPopup;
class ThreadQueue;
class UIControl;
class UIEditBox;
class UILayer;
class UITextView;
class UIView;

// Messages the window posts to its looper.
constexpr uint32 kKeyDownMessage = FourCC("_KYD");
constexpr uint32 kKeyUpMessage = FourCC("_KYU");
constexpr uint32 kModifiersChangedMessage = FourCC("_MCH");
constexpr uint32 kWindowActivatedMessage = FourCC("_ACT");
constexpr uint32 kWindowMovedMessage = FourCC("_WMV");
constexpr uint32 kWindowResizedMessage = FourCC("_WRS");
// Another program destroyed the window; a close request follows it for whoever does not handle this.
constexpr uint32 kWindowDestroyedMessage = FourCC("_WDS");
// Sent to a layer view's target after the user dragged or resized the layer; "layer" is the record.
constexpr uint32 kLayerMovedMessage = FourCC("layM");

class UIWindow : public CxLooper, private NativeWindowEvents {
public:
    // Called on the showing thread each time a window is shown, before Show returns.
    using ShowHook = std::function<void(UIWindow*)>;
    // Sleeps the tracking loops; tests replace it to step the loops without waiting.
    using SnoozeFunction = void (*)(int64 microseconds);

    // The user may size the window's width, its height (the program's own resizes always pass).
    static constexpr uint32 kFlagUserSizesWidth = 0x10;
    static constexpr uint32 kFlagUserSizesHeight = 0x20;
    // Menus, dialogs and panels of our own: the back-buffer only covers the client area plus a margin.
    static constexpr uint32 kFlagSmallBackBuffer = 0x100000;
    // Unless small, a back-buffer covers at least this much, so that most resizes need no new one.
    static constexpr int32 kBackBufferMinimumWidth = 1920;
    static constexpr int32 kBackBufferMinimumHeight = 1408;
    static constexpr int32 kBackBufferMargin = 128;

    // The frame is the client area in screen coordinates. With window flags 0 a close request reaches the
    // window's '_QRQ' handlers unchanged.
    UIWindow(const CxRect& frame, const char* name, const char* title, uint32 windowKind, uint32 windowFlags,
             uint64 value);
    // Ends the window thread and deletes the view tree.
    ~UIWindow() override;

    // Hides the window, ends its window thread, then ends the looper, which deletes the window. Called
    // once per window. From then on the window is no longer valid: the view lock is refused. Called from
    // a view's mouse code (the mouse worker) the rest of the ending runs on a thread of its own.
    void Quit() override;
    // Runs the looper when it is not running yet, opens the native window on its own thread when a window
    // system exists, and shows the window.
    virtual void Show();
    virtual void Hide();

    // Replaces (and deletes) the root view, places the new one at (0, 0), attaches the tree, computes
    // its sizes and gives window and root the root's preferred size. The further arguments are kept for
    // callers that pass them (0, 1, 0).
    void SetRootView(UIView* root, int32 reserved1 = 0, int32 reserved2 = 1, int32 reserved3 = 0);
    // The same, but the window keeps its size and the root is laid out to it (within the root's limits):
    // for a window whose content is rebuilt while it is shown.
    void ReplaceRootView(UIView* root);
    UIView* RootView() const { return mRootView; }

    // Window operations; any thread may call them.
    // Moves the client area's top-left corner to the screen point. A shown window's frame follows what
    // the display reports, so a move the window manager refuses leaves it where it is.
    void MoveTo(const CxPoint& point);
    // Gives the client area that size (truncated); the root view is laid out again when the display
    // reports the new size, which a window manager may refuse.
    void ResizeTo(float width, float height);
    void SetTitle(const char* title);
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    // Brings the window to the foreground.
    void Activate();
    // The window's icon (width x height 0xAARRGGBB words, rows top down), copied; kept for a window
    // thread started later. A null picture removes it.
    void SetIcon(const uint32* argb, int32 width, int32 height);

    // ---- Questions ----
    // Modal boxes (CxAlert) with the question icon, owned by the window (or none), which drops its input
    // while the box is up. They block the calling thread only, which must not be a window thread; closing
    // the box or Escape declines. AskOkCancel and AskYesNo return false for OK or Yes and true otherwise
    // (true: the user declined); AskYesNoCancel returns 0 for Yes, 1 for No and 2 for anything else.
    static bool AskOkCancel(UIWindow* window, const char* caption, const char* text);
    static bool AskYesNo(UIWindow* window, const char* caption, const char* text);
    static int32 AskYesNoCancel(UIWindow* window, const char* caption, const char* text);
    // While blocked (counted: each true needs its false) presses, keys and the wheel are dropped; releases
    // and moves still come, so a press begun before ends.
    void BlockInput(bool block);
    bool InputBlocked() const { return mInputBlocks.load() > 0; }
    // A key-down another window hands on (a plug-in's editor): posted to the looper as the window's own
    // keys are, past any open edit box; dropped while input is blocked.
    void PostKeyDown(uint32_t keySym, uint32_t nativeModifiers);

    // Painting. Mode 0 or below collects the area for the next paint; above 0 paints it now when called
    // on the window thread (elsewhere it is collected like mode 0).
    void Invalidate(CxRect rect, int32 mode);
    void InvalidateAll();
    // Has the window thread paint what is pending and waits for it (at most a few seconds). False without
    // a window thread or when the paint did not happen in time.
    bool UpdateNow();
    // Runs the task on the window thread right after its next paint pass has presented what was pending
    // (a pass that found nothing to paint counts), for work the user should not wait for before seeing
    // the change that caused it. Each task runs once: at once on the calling thread without a window
    // thread, and when the window thread ends before its next pass.
    void AfterNextPresent(std::function<void()> task);
    // Drawing happens only while the drawing counter is 0 or more; false lowers it, true raises it and
    // repaints everything, EnableDrawingQuietly raises it without a repaint.
    void EnableDrawing(bool enable);
    void EnableDrawingQuietly();
    // Draws the pending area joined with rect into the back-buffer; the caller holds the view lock.
    void RenderArea(CxRect rect);
    // Shows what the back-buffer holds in rect without drawing into it (a drag's outline painted
    // straight into the pixels); the caller holds the view lock.
    void PresentArea(CxRect rect);

    CxRect Frame() const;
    // The client area in client coordinates: (0, 0, width, height).
    CxRect Bounds() const;
    // A copy: the title may be replaced by another thread at any time.
    std::string Title() const;
    uint32 WindowKind() const { return mWindowKind; }
    uint32 WindowFlags() const { return mWindowFlags; }
    bool IsHidden() const { return !mShown.load(); }
    // How often the window was brought to the foreground.
    int32 ActivationCount() const { return mActivations.load(); }

    // The back-buffer's allocated size (0 before the window thread made one).
    int32 AllocatedWidth() const { return mAllocatedWidth.load(); }
    int32 AllocatedHeight() const { return mAllocatedHeight.load(); }
    // The drawing target over the back-buffer; read it under the view lock or after UpdateNow.
    const CxBufferWindow* BackBuffer() const { return mBackBuffer.get(); }
    // The native window while the window thread runs (tests look at the headless one through it).
    NativeWindow* Native() const { return mNativeShown.load(std::memory_order_acquire); }
    // Drawing skipped because the view lock could not be had in time.
    int32 SkippedDrawings() const { return mSkippedDrawings.load(); }
    // The view lock, for code that changes the tree from outside the looper.
    ViewMutex& ViewLock() { return mViewLock; }
    // Takes the view lock; false at once (counted) when the window is no longer valid or the lock is kept
    // to another thread. A thread already holding it through this call gets it again in any case.
    bool LockViews();
    // As LockViews, but false at once while another thread holds the lock.
    bool TryLockViews();
    void UnlockViews();
    // Threads blocked in LockViews behind another holder at this moment (tests see a change wait).
    int32 ViewLockWaiters() const { return mViewLockWaiters.load(std::memory_order_acquire); }
    // Keeps the view lock to one thread (0: any).
    void SetLockThread(uint32 threadId);
    bool IsValid() const { return mValid.load(); }
    // Uses of the view lock that gave up instead of waiting.
    int32 SkippedLocks() const { return mSkippedLocks.load(); }
    // True when the view is the root or lies in the root's tree.
    bool ContainsView(const UIView* view);
    // A view taken out of the tree while the mouse worker is handing it a press or release is deleted
    // once that ends, and any view taken out while a text edit's completion runs once that ends (the
    // completion runs in the edited field, which another thread may take away meanwhile) (true: the window
    // keeps it until then).
    bool KeepsPressedView(UIView* removed);
    // Deletes a view its owner took out of the window's tree (RemoveChild, UIListView::DetachAllItems),
    // or keeps it as KeepsPressedView does; without a window at once. Owners delete removed views this way.
    static void DeleteRemoved(UIWindow* window, UIView* removed);

    // ---- Dragging from views ----
    // Runs a drag of the message, shown by the image (or none) held at the hot point, and returns when it
    // has ended; called from views' mouse-down code on the mouse worker. While the button is held the
    // program's window under the pointer (pop-ups aside) shows the drag to its views as moves carrying the
    // message (leaving one exits its view); the release drops a copy there with "drop_point", Escape ends
    // it without a drop. A handler, when set, takes the drag instead, on the calling thread.
    using DragHandler =
        std::function<void(const CxMessage& message, const CxBufferWindow* image, CxPoint hotPoint)>;
    void StartDrag(const CxMessage& message, const CxBufferWindow* image, CxPoint hotPoint);
    void SetDragHandler(DragHandler handler);
    int32 DragsStarted() const { return mDragsStarted.load(); }
    // Gets the copy of a dragged message that nothing received (cancelled, released over no window of
    // the program, or over a layer that blocks drops), so that what it owns can be freed; one for the
    // whole program. Returns the previous one.
    using UndeliveredDropFunction = void (*)(CxMessage& message);
    static UndeliveredDropFunction SetUndeliveredDropFunction(UndeliveredDropFunction function);

    // ---- Mouse ----
    // Queue a press (clicks 1 or 2; buttons all buttons down) or a release for the mouse worker.
    void PostMouseButton(int32 x, int32 y, uint32 modifiers, int32 clicks, uint32 buttons);
    void PostMouseRelease(int32 x, int32 y);
    // The worker's handling of one event; always true.
    bool HandleMouseDown(const PressEvent& event);
    // A move on the window thread: the move-watch views, then entered, inside and exited for the view under
    // the pointer; leaving the client area ends a press. Skipped while a tracking loop runs.
    void HandleMouseMoved(int32 x, int32 y);
    // The wheel goes to the enabled view under the pointer; delta 50 per wheel step.
    void HandleMouseWheel(int32 x, int32 y, float delta, uint32 modifiers);
    // The deepest visible view under the point (client coordinates), or null.
    UIView* HitTest(CxPoint point, bool forMoves, bool forPresses);
    // The pointer in client coordinates and the buttons down now (0x1 primary, 0x2 secondary, 0x4 middle).
    void GetMouse(CxPoint* point, uint32* buttons);
    // Tracking loops for views' mouse-down code (on the mouse worker). TrackMouse calls the function with
    // the position every 20 ms while a button is down (only after moves with onlyOnChange);
    // TrackMouseRepeat calls it at once and then after the delay it returns (in 10 ms steps). Both end at
    // the release or when the window quits.
    void TrackMouse(const std::function<void(CxPoint)>& function, bool onlyOnChange);
    void TrackMouseRepeat(const std::function<int64(CxPoint)>& function);
    // A button held without moving for 600 ms.
    bool IsLongPress();
    // Moved, or held for 280 ms; false for a quick click.
    bool IsHeldOrDragged();
    // Delivers the display's pending events on the window thread; elsewhere (the mouse worker's tracking
    // loops) nothing: the window thread keeps delivering and painting by itself.
    void PumpPendingMessages();
    int32 TrackingCount() const { return mTrackingCount.load(); }
    // Views told of every move or press in the window; a removed view is forgotten.
    void AddMoveWatcher(UIView* view);
    void AddPressWatcher(UIView* view);
    void ForgetView(UIView* view);
    // Forgets the pressed view and the view under the mouse when they lie in the subtree.
    void ForgetMouseViewsIn(UIView* subtree);
    UIView* CapturedView();
    UIView* ViewUnderMouse();
    // No press or release waits or runs on the mouse worker.
    bool MouseWorkerIdle() const { return !mWorker.IsBusy(); }
    // Runs the function on the mouse worker once the presses and releases posted before it are handled,
    // never during one (at once when the worker has stopped). Views taken out of the window are deleted
    // this way, so a press that found one before it left cannot reach it freed.
    void AfterPresses(std::function<void()> task) { mWorker.PostTask(std::move(task)); }
    static SnoozeFunction SetSnoozeFunction(SnoozeFunction function);

    // ---- In-place text edit ----
    // One edit at a time: an edit box over a rectangle of the client area that gets the window's keys
    // while it is open (the looper gets no '_KYD' meanwhile). Enter, the window losing the focus and a
    // press outside the box end it accepted, Escape not accepted; so do EndTextEdit and a new edit
    // starting (the open one is accepted first). Each edit completes once: the completion runs after the
    // edit is marked closing and with no edit lock held, so it may start the next edit. The change
    // callback follows every character (Tab 9, which inserts nothing; a paste 0). Both run on the
    // window thread, except a completion caused by a press (the mouse worker) or by another thread's
    // StartTextEdit or EndTextEdit.
    using TextEditCompletion = std::function<void(CxString text, bool accepted)>;
    using TextEditChange = std::function<void(CxString text, uint8 character)>;
    static constexpr int32 kTextEditNone = 0;
    static constexpr int32 kTextEditOpen = 1;
    static constexpr int32 kTextEditClosing = 2;
    // The rectangle in screen coordinates; a null font is the default one. Returns the edit's serial
    // (never 0), or 0 when the window refused the view lock.
    uint64 StartTextEdit(CxRect screenRect, const char* text, TextEditCompletion completion,
                         TextEditChange change, bool border, CxFont* font, bool centred);
    void EndTextEdit(bool accepted);
    // The open edit's text as it stands; empty without one.
    CxString GetEditText();
    // True while the completion of an edit that Enter ended runs (on the window thread): a field that
    // stands for a whole dialog's answer takes Enter as that answer, a press elsewhere not.
    bool TextEditEndedByEnter() const { return mEditEndedByEnter.load(); }
    int32 TextEditState();
    // The serial of the edit that is open (0 when none).
    uint64 OpenTextEditSerial();
    // Within an edit's change callback: that edit's serial, which its owner may not have been given yet
    // (the callback can run before StartTextEdit returns). 0 on a thread running no change callback.
    uint64 ChangingTextEditSerial();
    // For an owner that goes away: ends that edit without its completion, and waits for a completion or
    // change of it that another thread is running.
    void AbandonTextEdit(uint64 serial);
    // The open edit box (null when none); it stays alive while the caller holds it.
    std::shared_ptr<UIEditBox> TextEditBox();
    // ---- The active window and screen coordinates ----
    // The window the user works in: set when a window is activated ('_ACT' true), cleared when it loses
    // the activation, quits or goes away. Null when none of ours is active.
    static UIWindow* ActiveWindow();
    // Calls the function with the active window while that window cannot go away; false (nothing called)
    // without one. The function must not wait for another window's threads.
    static bool WithActiveWindow(const std::function<void(UIWindow*)>& function);
    // Client coordinates to screen coordinates (the point truncated); unchanged when the view lock cannot
    // be had.
    CxPoint ConvertToScreen(CxPoint point);
    CxRect ConvertRectToScreen(CxRect rect);

    // ---- Menu windows ----
    // Borderless, placed by the program alone (override-redirect) and never focused.
    static constexpr uint32 kFlagPopup = 0x8000000;
    // Windows that want to hear of their moves and size changes: '_WMV' ("position", the client area's
    // new screen position) with either move flag, '_WRS' ("width", "height") with either size flag. A
    // pop-up's own looper ignores the notices its flag asks for.
    static constexpr uint32 kFlagPostMoves = 0x4000000;
    static constexpr uint32 kFlagPostSizes = kFlagPopup;
    static constexpr uint32 kFlagPassMoves = 0x20000000;
    static constexpr uint32 kFlagPassSizes = 0x40000000;
    // Takes or gives back every pointer and keyboard event of the display (the window is shown);
    // asynchronous, on the window thread.
    void GrabInput(bool grab);
    bool HoldsInputGrab();

    // ---- Layers ----
    // Views shown over the root tree, in one list from the bottom to the top: ordinary layers below the
    // upper band (UILayer::kFlagUpperBand) below the top band (kFlagTopBand), the newest on top within
    // its band. The view is moved to the position after placement (UILayer::kPlace... bits); with layOut
    // it takes its preferred size first. Null when the view lock cannot be had or the view is null.
    UILayer* AddLayer(UIView* view, CxPoint position, float alpha, uint32 flags, uint32 placement,
                      bool layOut, uint32 mask = 0, uintptr_t data = 0);
    // Closes the layer: the view and its subtree get 'Hide', the close function and then the close
    // callback run (with the view lock held), the pressed view and the view under the mouse when it is
    // the layer's are forgotten, and the record is deleted (the view too with deleteView, as
    // DeleteRemoved deletes). Nothing for a layer not in the list.
    void RemoveLayer(UILayer* layer, bool deleteView);
    // How a closing animation ends its layer: as RemoveLayer, but an open in-place edit stays open and a
    // press held on a view outside the layer keeps its view, so a notice fading out on its own neither
    // ends what is being typed nor swallows the release of a click elsewhere.
    void CloseLayerOnItsOwn(UILayer* layer, bool deleteView);
    // The topmost layer that takes presses (one transparent to the mouse, a notice, stays).
    void CloseTopLayer(bool deleteView);
    // Called as a view without a parent is deleted: a layer still showing it goes, with its animations,
    // so that no step of the "anim" thread reaches the view once it is gone (its owner deleting a panel
    // still fading out). Neither close function nor callback runs: the view is no longer whole.
    void ForgetDeletedView(UIView* view);
    // Alpha 0 and 'Hide'; the layer stays in the list.
    void HideLayer(UILayer* layer);
    // The first layer from the bottom whose view is the view.
    UILayer* FindLayer(const UIView* view);
    // The topmost layer whose view is the view or contains it.
    UILayer* FindLayerOf(const UIView* view);
    bool HasLayer(const UILayer* layer);
    // 0 = bottom; null out of range.
    UILayer* LayerAt(int32 index);
    int32 CountLayers();
    // The layer's view (null for a null layer); null outputs are skipped.
    UIView* GetLayerInfo(UILayer* layer, CxPoint* position, float* alpha, CxBufferWindow** image,
                         bool* modal);
    uint32 LayerFlags(const UILayer* layer);
    void SetLayerFlags(UILayer* layer, uint32 flags);
    bool IsLayerAnimating(const UILayer* layer);
    uint32 LayerMask();
    // A changed mask repaints the whole window.
    void SetLayerMask(uint32 mask);
    // Moves the view's top-left there and paints the old and new frames, grown by 10, at once.
    void MoveLayerTo(UILayer* layer, CxPoint position);
    // A negative length keeps that one; the view is laid out to the size and painted at once.
    void ResizeLayer(UILayer* layer, float width, float height);
    // Renders the layer's view into the layer's image where it meets the area.
    void RenderLayerImage(int32 index, CxRect area);

    // Hit tests over the view tree and the layers. ViewAt searches one tree: with code 0 the deepest view
    // under the point (needFlag2: only views taking moves; forDrop: only enabled views taking presses);
    // with a code the first view accepting it. The depth out is the result's depth (10000 for a view
    // returned at once).
    UIView* ViewAt(CxPoint point, CxPoint origin, UIView* view, int32 depth, int32* depthOut, bool needFlag2,
                   bool forDrop, uint32 code);
    UIView* ViewAtInLayers(CxPoint point, bool needFlag2, bool forDrop, int32* layerOut, int32* modalOut);
    // The view taking a drop of that code: the layers from the top, where any layer under the point that is
    // not transparent to the mouse blocks (null, blocked true), then the root tree. Here and in every hit
    // test a layer the window's layer mask hides is passed over.
    UIView* FindDropTarget(CxPoint point, uint32 code, bool* blocked);
    // A drop at the point (client coordinates): "drop_point" is added, then the view that accepts the
    // code takes it, or, when no layer under the point blocks it, the looper gets a copy.
    void DeliverDrop(CxPoint point, CxMessage& message);
    // The program's window (not a pop-up) whose frame holds the screen point, topmost first.
    static UIWindow* DropWindowAt(CxPoint screen);
    // The modifiers a key message carries: the keyboard's state now (the left and right keys, the
    // locks) with every modifier the key's own event held, which a quick press may have let go since.
    static uint32 ModifiersOfKey(uint32 eventModifiers, uint32 keyboardNow);
    bool IsDragging() const { return mDragging.load(); }
    UIView* CodeTargetInLayers(CxPoint point, uint32 code, bool* inside);
    UIView* HelpViewInLayer(int32 index, CxPoint point, bool* inside);
    UIView* HelpViewInLayers(CxPoint point, bool* inside, int32* layerOut, int32* modalOut);
    bool IsInLayerTree(const UIView* view);
    UIView* FindViewInLayers(const char* name);
    // The first view of that name below start (the root for null; start itself never matches), then in
    // the layers from the top down.
    UIView* FindView(const char* name, UIView* start = nullptr);
    // Receives the messages of views that have no target of their own; not owned.
    void SetDefaultTarget(Context* target) { mDefaultTarget.store(target); }
    Context* DefaultTarget() const { return mDefaultTarget.load(); }

    // ---- Mouse: drags over the window and the cursor ----
    // The message of a drag over the window, handed to the views' mouse-moved transits; null when none
    // (not owned; the drag code keeps it alive while it is set).
    void SetDragMessage(const CxMessage* message) { mDragMessage.store(message); }
    const CxMessage* DragMessage() const { return mDragMessage.load(); }
    // System time (microseconds) of the last mouse move the window handled.
    int64 LastMoveTime() const { return mLastMoveTime.load(); }
    // Shows the cursor, remembering the one shown before in the process's one remembered-cursor slot;
    // RestoreCursor shows the remembered one again (the arrow when none was). Done on the window thread.
    void SetCursor(NativeCursor cursor);
    void RestoreCursor();
    // The cursor the window shows now.
    NativeCursor CurrentCursor() const { return mCursor.load(); }

    // ---- Finding windows and waiting for them (tests) ----
    // The windows of the process, oldest first (also how an owner outliving a window learns it is gone).
    static std::vector<UIWindow*> Windows();
    // The newest window whose name is that; null when none.
    static UIWindow* FindByName(const char* name);
    // Whether a window of that name is shown; asked under the list of windows, so a window deleted
    // meanwhile is never read.
    static bool ShownByName(const char* name);
    // Something was invalidated and not painted yet, or calls wait for the window thread. False when
    // the view lock is busy (so unknown): callers ask again.
    bool HasPendingPaint();

    // Keeps a window from being destroyed while its holder uses it: the window's destruction waits for
    // the hold to end. Empty when the window is gone or its destruction has begun. Held briefly, and
    // never by a thread the window's destruction waits for.
    class Hold {
    public:
        explicit Hold(UIWindow* window);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        UIWindow* Window() const { return mWindow; }

    private:
        UIWindow* mWindow = nullptr;
    };

    // Installs the hook (an empty function removes it); returns the previous one.
    static ShowHook SetShowHook(ShowHook hook);
    // Window threads running in the process.
    static int32 RunningWindowThreads();

    // ---- Animations ----
    // Steps run on the window's "anim" thread (created by the first animation) every 20 ms of the
    // current clock, with the view lock and then the animation lock held. Each add returns the entry, or
    // null when the animation lock is kept to another thread; a duration of 0 runs until the step returns
    // false. AddAnimation and AddAnimationCall start now, AddAnimationAt at a system time.
    UIAnimation* AddAnimation(uint32 duration, UIAnimation::Function function);
    UIAnimation* AddAnimationCall(UIAnimation::StepFunction step, uint32 duration, void* cookie);
    UIAnimation* AddAnimationAt(UIAnimation::StepFunction step, uint64 start, uint64 duration, void* cookie);
    // Removes and deletes an entry that is still queued.
    void RemoveAnimation(UIAnimation* entry);
    // One pass of the steps as the thread runs it, without taking the view lock: the caller holds it.
    void StepAnimations();
    // The thread ends at its next turn; the entries left are not run again.
    void StopAnimationThread();
    WindowAnimator& Animator() { return mAnimator; }
    // Layer animations: the layer's alpha fades from one value to another and its view moves (and with
    // layOut is laid out) from one frame to another over the duration, eased out when asked; with
    // closeAtEnd the layer closes at the end (its view deleted with deleteView). A request for a layer
    // whose running animation covers the new start is folded into it, continuing from the current alpha
    // and frame. AnimateView starts at a system time, AnimateLayer now. Null as for the other adds.
    UIAnimation* AnimateView(UILayer* layer, uint64 start, uint64 duration, bool fade, float alphaFrom,
                             float alphaTo, bool move, bool layOut, const CxRect& fromFrame,
                             const CxRect& toFrame, bool closeAtEnd, bool deleteView, bool easeOut);
    UIAnimation* AnimateLayer(UILayer* layer, uint64 duration, bool fade, float alphaFrom, float alphaTo,
                              bool move, bool layOut, const CxRect& fromFrame, const CxRect& toFrame,
                              bool closeAtEnd, bool deleteView, bool easeOut);
    // Removes the first animation of the layer.
    void StopLayerAnimation(UILayer* layer);
    // A rectangle of the colour (0: green) that fades from half opacity to nothing in two seconds.
    void FlashRect(const CxRect& rect, uint32 color);

    // ---- Relayout requests and size limits ----
    // Records a relayout of the root (mode 0 at its current size, 2 at the size the point gives) for the
    // next paint; any thread may call it.
    void RequestRootRelayout(int32 mode, CxPoint size);
    // Carries the recorded relayouts out under the view lock; the paint path calls it, and so may code
    // that needs the new sizes at once.
    void DoPendingLayout();
    // Marks the layer for a relayout at its view's current size in the next paint.
    void RequestLayerRelayout(UILayer* layer, UIView* view);
    bool RelayoutPending() const { return mRootRelayoutPending.load() || mLayerRelayoutPending.load(); }
    // Raised by loops that move or resize the window by hand (the moves they cause are not the user's),
    // lowered again at their end.
    void AddTracking(int32 delta) { mTrackingCount.fetch_add(delta); }
    // Sleeps through the snooze function, as the tracking loops do.
    static void SnoozeTracking(int64 microseconds);
    // The limits SetSizeLimits stored; -1 stands for none.
    void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;

    // ---- Pop-up help ----
    // Mode 0 shows no help, 1 puts the text into the label, 2 opens a pop-up next to the pointer. The
    // parameter is kept for callers and not used. The label is not owned.
    void SetHelpMode(uint32 mode, void* parameter, UITextView* label);
    uint32 HelpMode() const { return mHelpMode; }
    // Help shows only while the count is 0 or more; true raises it, false lowers it and, below 0, takes
    // a help that shows away.
    void EnableHelp(bool enable);
    int32 HelpEnableCount() const { return mHelpEnableCount.load(); }
    // In mode 2 only one pop-up is open at a time; every mode marks help as showing.
    void ShowHelp(const char* text, CxPoint point);
    // Closes the pop-up (faded out unless immediately); a label keeps its text.
    void HideHelp(bool immediately);
    bool IsHelpShowing() const { return mHelpShowing.load(); }
    // The help timer's request: the window thread shows the help of the view under the pointer when this
    // is the active window. Never runs on the caller's thread; nothing without a window thread.
    void RequestHelp();
    // The view whose help applies at the point: the layers first, then the view tree. Under the view lock.
    UIView* HelpViewAt(CxPoint point);
    // The view whose help was asked for last (read under the view lock); only compared, never read.
    const UIView* LastHelpView();
    // A view that shows other help at other points (painted buttons in one view) says the pointer has
    // reached another of them: the next rest asks that view again.
    void ForgetHelpView(const UIView* view);
    // The open help pop-up in mode 2, else null.
    HelpPopup* OpenHelpPopup() const { return mHelpPopup; }

    // ---- Pop-up panels and notices ----
    // The callback of OpenPopupWithCancel, called with the "OK" button.
    using PopupCallback = std::function<void(UIControl* button)>;
    // Button bits of OpenPopupWithCancel.
    static constexpr uint32 kPopupOk = 0x1;
    static constexpr uint32 kPopupCancel = 0x2;
    // A panel in the help colours (or the colour given) whose pointer touches the anchor point; mode 0 to
    // 3 puts the pointer on the panel's left, top, right or bottom side. It shows the text, or takes the
    // content view's children (the emptied content view is deleted). A press outside or inside closes it.
    // Null (nothing shown) when the window is no longer valid or its views are kept to another thread.
    UILayer* OpenPopupPanel(CxPoint anchor, int32 mode, const CxString& text, UIView* content, uint32 color,
                            CxFont* font);
    // A modal-looking panel beside the anchor rectangle (side 0 right, 1 below, 2 left, 3 above it, -1
    // centred over it; flipped to stay in the window) with an optional bold title, the content view and
    // the buttons asked for: "Cancel" closes it, "OK" calls the callback once and closes it.
    UILayer* OpenPopupWithCancel(const CxRect& anchor, int32 side, UIView* content, const char* title,
                                 uint32 buttons, uint32 borderColor, PopupCallback callback);
    // A message centred in the window that fades in, stays three seconds (six above 100 bytes), fades out
    // and closes itself.
    void ShowNotice(const char* text);
    void ShowWarningNotice(const char* text);
    // Where a notice of the size goes, under the view lock: centred, or below the notices still shown;
    // where the window has no room left below them, they give way to it. KeepNotice then counts its layer,
    // at the place it grows to, among them until it closes, so notices shown together never lie on each
    // other.
    CxPoint PlaceNotice(float width, float height);
    void KeepNotice(UILayer* layer, const CxRect& place);

protected:
    // Runs the call on the window thread (at once when there is none or this is it).
    void OnWindowThread(std::function<void()> call);

private:
    void CloseLayer(UILayer* layer, bool deleteView, bool forgetPress);
    // Starts the window thread unless it runs (true when it started it); WaitForWindowThread waits until
    // it has opened the native window or failed to.
    bool StartWindowThread();
    void WaitForWindowThread();
    void StopWindowThread();
    void WindowThreadMain();
    void GrowBackBuffer(int32 width, int32 height);
    void PaintPending();
    void RunAfterPresent(uint64 pass);
    bool OnWindowThreadNow() const;

    void NativePaint(const NativeRect& area) override;
    void NativeSizeChanged(int32_t width, int32_t height) override;
    void NativeMoved(int32_t x, int32_t y) override;
    void NativeActivated(bool active) override;
    void NativeCloseRequested() override;
    void NativeDestroyed() override;
    void NativeKey(uint32_t keySym, uint32_t modifiers, bool down, const std::string& text) override;
    void PostKey(uint32_t keySym, uint32_t nativeModifiers, uint32 keyboard, bool down);
    void NativeButton(int32_t x, int32_t y, int32_t button, bool down, uint32_t modifiers) override;
    void NativeMotion(int32_t x, int32_t y, uint32_t modifiers) override;
    void NotePolled(int32_t x, int32_t y);
    void NativeWheel(int32_t x, int32_t y, int32_t delta, uint32_t modifiers) override;
    // Files dropped from another program: one '_DRP' with a "file" per path and "drop_point".
    void NativeFilesDropped(int32_t x, int32_t y, const std::vector<std::string>& paths) override;
    // Another program's drag over the window: the views under it see it as '_DRP' (or 'UNKN') moves.
    void NativeDragOver(int32_t x, int32_t y, const std::vector<std::string>& paths) override;
    void NativeDragLeft() override;
    // The views under that drag are told it has left.
    void EndForeignDrag();
    void InstallRoot(UIView* root, bool sizeWindowToRoot);
    void RunDrag(const CxMessage& message);
    static bool IsOpenWindow(const UIWindow* window);
    void ForgetLastMouse() {
        mLastMouseX.store(-100000);
        mLastMouseY.store(-100000);
    }
    // False (counted) when the view lock may not be taken by this thread now.
    bool MayLockViews();

    // In-place text edit.
    bool RouteKeyToTextEdit(uint32 keySym, uint32 modifiers, bool down, const std::string& text);
    bool RoutePressToTextEdit(const PressEvent& event);
    void FinishTextEdit(uint64 serial, bool accepted);
    void ReportTextEditChange(uint64 serial, const std::shared_ptr<UIEditBox>& box, uint8 character);
    void DrawTextEdit(CxBufferWindow& target, CxRect area);
    // The caret's blinking for the edit of that serial, on the animation thread.
    void StartCaretBlink(uint64 serial);
    // The I-beam while the pointer is over the open box, the cursor shown before again elsewhere.
    void UpdateTextEditCursor(int32 x, int32 y);
    // Callers hold mEditMutex.
    bool RunsTextEditCallback(uint64 serial, bool onThisThread) const;
    void EndTextEditCallback(uint64 serial);

    mutable std::mutex mFrameMutex;
    CxRect mFrame;
    CxString mTitle;
    float mLimits[4] = {1, 16384, 1, 16384};
    uint32 mWindowKind;
    uint32 mWindowFlags;
    uint64 mValue;
    UIView* mRootView = nullptr;
    std::atomic<bool> mShown{false};
    std::atomic<int32> mActivations{0};
    std::atomic<int32> mInputBlocks{0};
    // The icon, guarded by mFrameMutex.
    std::vector<uint32> mIcon;
    int32 mIconWidth = 0;
    int32 mIconHeight = 0;

    ViewMutex mViewLock;
    std::unique_ptr<NativeWindow> mNative;
    // mNative as other threads may read it: set by the window thread once the native window is open,
    // cleared before it closes.
    std::atomic<NativeWindow*> mNativeShown{nullptr};
    std::unique_ptr<CxBufferWindow> mBackBuffer;
    std::atomic<int32> mAllocatedWidth{0};
    std::atomic<int32> mAllocatedHeight{0};
    CxRect mDirtyArea = CxRect(0, 0, -1, -1);
    bool mRepaintPending = false;
    std::atomic<int32> mDrawingCounter{0};
    std::atomic<int32> mSkippedDrawings{0};

    std::thread mWindowThread;
    std::atomic<uint32> mWindowThreadId{0};
    std::mutex mThreadMutex;
    std::condition_variable mThreadChanged;
    ThreadQueue* mWindowQueue = nullptr; // guarded by mThreadMutex
    bool mThreadReady = false;
    // Window threads from their start until the calls left at their end have run: calls go to them.
    int32 mAliveThreads = 0;                  // guarded by mThreadMutex
    int32 mHolds = 0;                         // guarded by the list of windows' mutex
    std::deque<std::function<void()>> mCalls; // guarded by mThreadMutex
    bool mCallsRunning = false;               // guarded by mThreadMutex
    // Tasks with the paint pass under way when they were asked for: they run after a later one.
    std::deque<std::pair<uint64, std::function<void()>>> mAfterPresent; // guarded by mThreadMutex
    uint64 mPaintPasses = 0;                                            // guarded by mThreadMutex
    uint64 mPaintRequests = 0;                                          // guarded by mThreadMutex
    uint64 mPaintsDone = 0;                                             // guarded by mThreadMutex

    // Layers, guarded by the view lock; the window deletes the records.
    std::vector<UILayer*> mLayers;
    // The notices among them, each below the one before.
    std::vector<std::pair<UILayer*, CxRect>> mNoticeLayers;
    uint32 mLayerMask = 0;
    std::atomic<Context*> mDefaultTarget{nullptr};
    // The view lock, taken even once the window has quit (closing layers must still work then); false
    // when the lock is kept to another thread.
    bool LockViewsForClosing();
    // Nothing under the pointer counts while the native window is hidden.
    bool NativeHidden() const;
    // The layers' part of the painting, under the view lock.
    void RenderLayers(CxRect rect);
    // The deepest view with help under the point in one tree; the view counts at the depth given.
    void DeepestHelpView(UIView* view, CxPoint point, int32 depth, UIView*& found, int32& foundDepth);
    void FreeLayers();

    // Mouse input over layers.
    // The view is the root, in the root's tree, a layer's view or in a layer's tree; the caller holds the
    // view lock.
    bool HoldsView(const UIView* view);
    // After a paint pass: a repaint is still pending (or the views are held), so the thread waits briefly.
    bool RepaintLeftPending();
    // Ends the hand-over of a press or release: the views kept for it are deleted.
    void ReleasePressedView();
    // Deletes the kept views once neither a press nor a completion is handed on any more.
    void DeleteKeptViewsLocked();
    // reached (asked for by the wheel): the layer's view (or the root) the point reached, when the press
    // was neither swallowed nor turned into a layer's closing; else null. With it no layer is dragged.
    UIView* HitTestLocked(CxPoint point, bool forMoves, bool forPresses, UIView** reached = nullptr);
    // Moves or resizes the layer while the primary button is down (on the mouse worker).
    void DragLayer(UILayer* layer);
    std::atomic<const CxMessage*> mDragMessage{nullptr};
    // The message of another program's drag over the window; the window thread's alone.
    std::unique_ptr<CxMessage> mForeignDrag;
    std::atomic<bool> mDragging{false};
    std::atomic<bool> mDragCancelled{false};
    std::atomic<int64> mLastMoveTime{0};
    // A release queued for a press that left the client area, so it is queued once.
    std::atomic<bool> mLeaveReleaseQueued{false};
    std::atomic<NativeCursor> mCursor{NativeCursor::kArrow};

    std::atomic<bool> mValid{true};
    std::atomic<uint32> mLockThread{0};
    std::atomic<int32> mSkippedLocks{0};
    // The thread holding the view lock through LockViews and how deeply; written only by that thread.
    std::atomic<uint32> mViewLockHolder{0};
    int32 mViewLockDepth = 0;
    std::atomic<int32> mViewLockWaiters{0};

    // Drags from views.
    std::mutex mDragMutex;
    DragHandler mDragHandler; // guarded by mDragMutex
    std::atomic<int32> mDragsStarted{0};

    // Mouse state; the views are guarded by the view lock.
    UIView* mCapturedView = nullptr;
    // The view a press or release is being handed to outside the view lock, and the views taken out of
    // the tree meanwhile that it is in.
    UIView* mPressedView = nullptr;
    std::vector<UIView*> mKeptViews;
    // Text edit completions running (counted under the edit mutex, as the completion is taken).
    std::atomic<int32> mCompletionsRunning{0};
    // Set while mKeptViews holds a view, so that a completion's end takes the view lock only then.
    std::atomic<bool> mViewsKept{false};
    UIView* mViewUnderMouse = nullptr;
    std::vector<UIView*> mMoveWatchers;
    std::vector<UIView*> mPressWatchers;
    CxPoint mLastPressPoint;
    std::atomic<int32> mLastMouseX{-100000};
    std::atomic<int32> mLastMouseY{-100000};
    // The pointer and buttons as the last poll that had the view lock (GetMouse) or the last event since
    // left them, for a poll that cannot have the lock.
    static constexpr int32 kNoPoll = -100000;
    std::atomic<int32> mPolledX{kNoPoll};
    std::atomic<int32> mPolledY{kNoPoll};
    std::atomic<uint32> mPolledButtons{0};
    std::atomic<int32> mTrackingCount{0};
    std::mutex mPressMutex;
    // Window thread only: the buttons down and the last press, for double clicks.
    uint32 mButtonsDown = 0;
    int32 mLastButton = 0;
    int32 mLastButtonX = 0;
    int32 mLastButtonY = 0;
    int64 mLastButtonTime = -1000000000;
    WorkerThread mWorker;

    // In-place text edit, guarded by mEditMutex; taken inside the view lock, never around it.
    std::mutex mEditMutex;
    std::condition_variable mEditSignal;
    int32 mEditState = kTextEditNone;
    uint64 mEditSerial = 0; // the open or closing edit
    uint64 mLastEditSerial = 0;
    std::shared_ptr<UIEditBox> mEditBox;
    TextEditCompletion mEditCompletion;
    TextEditChange mEditChange;
    // Completions and changes running now: the edit's serial and the thread running it.
    std::vector<std::pair<uint64, uint32>> mEditCallbacks;
    // The edit shows the I-beam now (set on the window thread, cleared by any ending).
    std::atomic<bool> mEditCursorShown{false};
    std::atomic<bool> mEditEndedByEnter{false};
    // Relayout requests, guarded by mFrameMutex (the flag is read without it).
    std::atomic<bool> mRootRelayoutPending{false};
    std::atomic<bool> mLayerRelayoutPending{false};
    int32 mRootRelayoutMode = 0;
    CxPoint mRootRelayoutSize;

    // A notice in the colour given.
    void ShowNoticeIn(const char* text, uint32 color);
    // Pop-up help, guarded by the view lock (the flag and count are read without it).
    void HandleHelpRequest();
    // A handled movement: the rest starts again, and a help shown elsewhere goes.
    void NoteMoveForHelp(int32 x, int32 y);
    // Deletes the pop-up object (its layer goes with the layers).
    void ForgetHelpPopup();
    // Read by tests and other windows' loopers while the window's own sets it.
    std::atomic<uint32> mHelpMode{0};
    void* mHelpParameter = nullptr;
    UITextView* mHelpLabel = nullptr;
    std::atomic<bool> mHelpShowing{false};
    HelpPopup* mHelpPopup = nullptr;
    CxPoint mHelpPoint;
    std::atomic<int32> mHelpEnableCount{0};
    const UIView* mLastHelpView = nullptr;

    // Animations and their "anim" thread; stopped before the view tree goes away.
    WindowAnimator mAnimator{*this};
};
