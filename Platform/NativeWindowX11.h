#pragma once
// A window on an X display. Each window opens its own display connection on its window thread (the
// library is made thread-safe once per process), presents through a shared-memory image when the
// server offers it, VELLATONE_X11_NO_SHM is not set and the window is no pop-up, else through a plain
// image put, and turns the window manager's delete request into a close request.

#include "Platform/NativeWindow.h"

#include <atomic>
#include <memory>

class NativeWindowX11 : public NativeWindow {
public:
    NativeWindowX11();
    ~NativeWindowX11() override;

    bool Open(const NativeWindowSpec& spec, NativeWindowEvents* events) override;
    void Close() override;
    uint32_t* AllocateBackBuffer(int32_t width, int32_t height) override;
    uint32_t* BackBuffer() const override;
    int32_t BackBufferWidth() const override;
    int32_t BackBufferHeight() const override;
    void Present(const NativeRect& area) override;
    void SetTitle(const std::string& title) override;
    void SetCursor(NativeCursor cursor) override;
    void SetImageCursor(const CursorImage* image) override;
    void DragOutMove(int32_t screenX, int32_t screenY, const std::vector<std::string>& paths) override;
    void DragOutLeave() override;
    void DragOutDrop() override;
    // The other program's window a drag out is over and whether it accepted it (for tests).
    unsigned long DragOutTarget() const;
    bool DragOutAccepted() const;
    void Show(bool visible) override;
    void Move(int32_t x, int32_t y) override;
    void Resize(int32_t width, int32_t height) override;
    void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) override;
    void SetTopmost(bool topmost) override;
    void Activate() override;
    // _NET_WM_ICON; pictures above 1024 pixels a side are refused (the icon is removed).
    void SetIcon(const uint32_t* argb, int32_t width, int32_t height) override;
    NativeRect ClientFrame() const override;
    NativeRect ScreenFrame() const override;
    uint64_t NativeId() const override { return WindowId(); }
    // Through a process-wide query connection, so polling never touches the window thread's connection.
    bool QueryPointer(int32_t* x, int32_t* y, uint32_t* buttons) override;
    bool WaitAndDispatch(int extraDescriptor, int64_t timeoutMicroseconds) override;

    // True when presenting goes through shared memory.
    bool UsesSharedMemory() const;
    // True when the cursor shown is one of the program's own pictures (not a font cursor).
    bool ShowsArtworkCursor() const;
    // True while a drag's picture is the pointer.
    bool ShowsImageCursor() const;
    // The X window id (0 before Open), for tests that look at the window with the server's tools.
    unsigned long WindowId() const;

    // Sends the window the delete request a window manager sends when the user closes it (for tests under a
    // server without a window manager). False when the display cannot be reached.
    static bool SendCloseRequest(unsigned long windowId);
    // Sends the window a pointer move to the point in its own coordinates, as the server reports one to a
    // window that holds the grab (for tests: nothing else can move a private server's pointer). False when
    // the display cannot be reached.
    static bool SendPointerMotion(unsigned long windowId, int32_t x, int32_t y);
    // Whether an X display can be reached (DISPLAY set and the server answers).
    static bool DisplayReachable();
    // The work area of the default screen, from the desktop's hint when it gives one.
    static NativeRect WorkArea();
    // The root window's size.
    static NativeRect RootFrame();
    // The keyboard's modifier and lock keys through the query connection (0 when it cannot be read).
    static uint32_t ModifierKeys();
    // Closes the query connection; the next query opens one to the display set then (tests switch servers).
    static void CloseQueryConnection();

    // ---- Menu windows ----
    void GrabInput(bool grab) override;
    bool HoldsInputGrab() const override;
    // For tests, through a connection of their own: whether the window is override-redirect, and whether
    // some client holds the pointer or the keyboard grab (a grab of their own is refused).
    static bool IsOverrideRedirect(unsigned long windowId);
    // Where the server has the window on the screen (all 0 when it has none of that id).
    static NativeRect ServerFrame(unsigned long windowId);
    static bool PointerGrabbedElsewhere();
    static bool KeyboardGrabbedElsewhere();

    // A menu window holds the pointer and keyboard grab (both taken, or neither).
    bool GrabHeld() const { return mGrabHeld.load(); }

private:
    struct State;
    // Menu windows: never focused and typed as a pop-up menu (the atoms Open interned); the grab tried now.
    void MakePopup(unsigned long typeAtom, unsigned long popupMenuAtom);
    // Drops from other programs: XdndAware on the window, the protocol's messages, the list's arrival.
    void BecomeDropTarget();
    void HandleDropMessage(void* event);
    void SendDropReply(unsigned long type, long first, long second);
    void ReceiveDroppedList();
    void FinishDrop(bool accepted);
    // The drag's state dropped (it left, was dropped or another began).
    void ForgetDrag();
    // The drop of the list already read, at the drag's last point.
    void DeliverDrop();
    // The source gave no list for the files it offered.
    void ListRefused();
    void SendToDragTarget(unsigned long type, long second, long third, long fourth);
    void AnswerSelectionRequest(void* event);
    void EndDragOut();
    // The size limits and the placed position as WM_NORMAL_HINTS.
    void WriteSizeHints();
    void TryGrab();
    void FreeImage();
    void DispatchEvent(void* event);
    std::unique_ptr<State> mState;
    // Menu windows: whether the grab is held, for any thread that asks.
    std::atomic<bool> mGrabHeld{false};
};
