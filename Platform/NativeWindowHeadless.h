#pragma once
// Windows kept in memory: the back-buffer is copied into a front image when presented, input is
// injected by tests from any thread and delivered on the window thread like the display's events.

#include "Platform/CursorArtwork.h"
#include "Platform/NativeWindow.h"

#include <deque>
#include <functional>
#include <mutex>

class NativeWindowHeadless : public NativeWindow {
public:
    NativeWindowHeadless();
    ~NativeWindowHeadless() override;

    bool Open(const NativeWindowSpec& spec, NativeWindowEvents* events) override;
    void Close() override;
    uint32_t* AllocateBackBuffer(int32_t width, int32_t height) override;
    uint32_t* BackBuffer() const override {
        return mBack.empty() ? nullptr : const_cast<uint32_t*>(mBack.data());
    }
    int32_t BackBufferWidth() const override { return mBackWidth; }
    int32_t BackBufferHeight() const override { return mBackHeight; }
    void Present(const NativeRect& area) override;
    void SetTitle(const std::string& title) override;
    void SetCursor(NativeCursor cursor) override;
    void SetImageCursor(const CursorImage* image) override;
    void DragOutMove(int32_t screenX, int32_t screenY, const std::vector<std::string>& paths) override;
    void DragOutLeave() override;
    void DragOutDrop() override;
    void Show(bool visible) override;
    void Move(int32_t x, int32_t y) override;
    void Resize(int32_t width, int32_t height) override;
    void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) override;
    void SetTopmost(bool topmost) override;
    void Activate() override;
    void SetIcon(const uint32_t* argb, int32_t width, int32_t height) override;
    NativeRect ClientFrame() const override;
    NativeRect ScreenFrame() const override;
    // A made-up id, unique in the process, given while the window is open.
    uint64_t NativeId() const override;
    bool QueryPointer(int32_t* x, int32_t* y, uint32_t* buttons) override;
    bool WaitAndDispatch(int extraDescriptor, int64_t timeoutMicroseconds) override;

    // Injection (any thread): delivered on the window thread in order. Buttons and motion also set the
    // virtual pointer at once, which QueryPointer reads (button 1 primary, 2 middle, 3 secondary).
    void InjectButton(int32_t x, int32_t y, int32_t button, bool down, uint32_t modifiers);
    // A move to the point and then clicks presses and releases there, queued in one call: a press that
    // closes the window takes the rest with it, so nothing is given to a window that has gone.
    void InjectClicks(int32_t x, int32_t y, int32_t button, int32_t clicks, uint32_t modifiers);
    void InjectMotion(int32_t x, int32_t y, uint32_t modifiers);
    void InjectKey(uint32_t keySym, uint32_t modifiers, bool down, const std::string& text);
    // A key pressed and released, queued in one call (a key that closes the window takes its release).
    void InjectKeyStroke(uint32_t keySym, uint32_t modifiers, const std::string& pressText,
                         const std::string& releaseText);
    void InjectWheel(int32_t x, int32_t y, int32_t delta, uint32_t modifiers);
    void InjectCloseRequest();
    // A size change as the user's dragging would make it.
    void InjectResize(int32_t width, int32_t height);
    void InjectExpose(const NativeRect& area);
    void InjectDrop(int32_t x, int32_t y, const std::vector<std::string>& paths);
    // Another program's drag moving over the window, and leaving it without a drop.
    void InjectDragOver(int32_t x, int32_t y, const std::vector<std::string>& paths);
    void InjectDragLeave();

    // Read-back (any thread): the presented image of the client area, 0xAARRGGBB words row by row.
    std::vector<uint32_t> PresentedImage(int32_t* width, int32_t* height) const;
    uint32_t PresentedPixel(int32_t x, int32_t y) const;
    int32_t PresentCount() const;
    // How often the pointer was read, so tests can step a loop that polls it.
    int32_t PointerPolls() const;
    // Injected events not yet delivered or being delivered now.
    int32_t PendingEvents() const;
    // The presented image as a PNG file's bytes.
    std::vector<uint8_t> Snapshot() const;
    std::string Title() const;
    bool IsVisible() const;
    // Whether the window was last asked to stay above the others.
    bool IsTopmost() const;
    // What the last drag out to other programs did: the files it offered, its last point, whether it
    // left again and whether it was dropped.
    struct DragOut {
        std::vector<std::string> paths;
        int32_t x = 0, y = 0;
        int32_t moves = 0;
        bool left = false;
        bool dropped = false;
    };
    DragOut LastDragOut() const;
    // The picture the pointer shows for a drag (empty with sizes 0 when none).
    std::vector<uint32_t> ImageCursor(int32_t* width, int32_t* height, int32_t* hotX, int32_t* hotY) const;
    // The icon last set (empty with sizes 0 when none).
    std::vector<uint32_t> Icon(int32_t* width, int32_t* height) const;

    // The open headless windows, newest last (for tests that find a window the program opened).
    static std::vector<NativeWindowHeadless*> OpenWindows();
    // Runs use with the window of that id while it stays open, so it cannot go meanwhile (use must not
    // wait for its window thread); false when no open window has that id.
    static bool WithOpenWindow(uint64_t nativeId, const std::function<void(NativeWindowHeadless&)>& use);

    // ---- Menu windows ----
    // The grab is recorded: injected events still go where the test sends them.
    void GrabInput(bool grab) override;
    bool HoldsInputGrab() const override;
    // Opened as a pop-up (override-redirect, never focused).
    bool IsPopup() const;

    // ---- A window manager's say and the focus ----
    // While set, the program's moves and resizes are refused, as a window manager may refuse them.
    void RefuseGeometry(bool refuse);
    // The focus coming or going, as the user's clicking elsewhere would make it.
    void InjectActivation(bool active);
    // The headless window that has the focus (null for none).
    static NativeWindowHeadless* FocusedWindow();

    // ---- Virtual keyboard and buttons ----
    // The modifier and lock keys as the delivered keys, buttons, motion and wheel left them (kNative...
    // bits). Modifier keys set their left or right bit and the general one; the lock keys toggle.
    static uint32_t VirtualModifierKeys();
    // Forgets every key held and every lock (between tests).
    static void ResetVirtualKeys();
    // Keys held before any window opens (kNative... bits), as a user holding Ctrl while the program starts.
    static void SetVirtualModifierKeys(uint32_t keys);
    // The user's swap of primary and secondary: QueryPointer still reports the physical buttons.
    static void SetButtonsSwapped(bool swapped);
    bool ButtonsSwapped() const override;
    // The cursor last set.
    NativeCursor Cursor() const;

private:
    void Inject(std::function<void()> event);
    // Several events queued at once, so none is delivered between them and none after the window went.
    void InjectAll(std::vector<std::function<void()>> events);
    std::function<void()> ButtonEvent(int32_t x, int32_t y, int32_t button, bool down, uint32_t modifiers);
    std::function<void()> MotionEvent(int32_t x, int32_t y, uint32_t modifiers);
    std::function<void()> KeyEvent(uint32_t keySym, uint32_t modifiers, bool down, const std::string& text);
    // The virtual pointer as the server would hold it once the event happened (under mMutex).
    void NotePointer(int32_t x, int32_t y, int32_t button, bool down);
    void ResizeFront(int32_t width, int32_t height);
    // The size change itself, the user's or an accepted request.
    void ApplySize(int32_t width, int32_t height);

    mutable std::mutex mMutex;
    NativeWindowEvents* mEvents = nullptr;
    NativeWindowSpec mSpec;
    bool mOpen = false;
    bool mVisible = false;
    std::vector<uint32_t> mBack;
    int32_t mBackWidth = 0;
    int32_t mBackHeight = 0;
    std::vector<uint32_t> mFront;
    int32_t mPresents = 0;
    std::deque<std::function<void()>> mInjected;
    int mWakeDescriptor = -1;
    uint64_t mNativeId = 0;
    int32_t mPointerX = 0;
    int32_t mPointerY = 0;
    uint32_t mPointerButtons = 0;
    int32_t mPointerPolls = 0;
    int32_t mDelivering = 0;

    // A window manager's say.
    bool mRefuseGeometry = false;
    NativeCursor mCursor = NativeCursor::kArrow;
    CursorImage mImageCursor;
    DragOut mDragOut;
    std::vector<uint32_t> mIcon;
    int32_t mIconWidth = 0;
    int32_t mIconHeight = 0;

    // Menu windows.
    bool mGrab = false;
};
