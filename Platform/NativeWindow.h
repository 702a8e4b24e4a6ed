#pragma once
// A top-level window of the display system, owned and driven by one window thread. The framework draws
// into the back-buffer the window hands out (32 bits per pixel, rows top down, 0xAARRGGBB words, which
// is what an X TrueColor image holds on a little-endian machine) and presents rectangles of it. What the
// display reports comes back up through NativeWindowEvents, always on the window thread.
//
// Every call is made on the thread that opened the window, except Wake and (for the headless backend)
// the injection calls, which any thread may make, and Present, which the framework also makes from the
// thread that paints at once (holding its view lock, so never two at a time).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct NativeRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Modifier bits reported with keys, buttons and motion.
constexpr uint32_t kNativeShift = 0x1;
constexpr uint32_t kNativeControl = 0x2;
constexpr uint32_t kNativeAlt = 0x4;
constexpr uint32_t kNativeCommand = 0x8;

// Further bits of QueryModifierKeys: the lock keys, then the left and right variants.
constexpr uint32_t kNativeCapsLock = 0x10;
constexpr uint32_t kNativeScrollLock = 0x20;
constexpr uint32_t kNativeNumLock = 0x40;
constexpr uint32_t kNativeShiftLeft = 0x80;
constexpr uint32_t kNativeShiftRight = 0x100;
constexpr uint32_t kNativeControlLeft = 0x200;
constexpr uint32_t kNativeControlRight = 0x400;
constexpr uint32_t kNativeAltLeft = 0x800;
constexpr uint32_t kNativeAltRight = 0x1000;
constexpr uint32_t kNativeCommandLeft = 0x2000;
constexpr uint32_t kNativeCommandRight = 0x4000;

// One wheel notch in the units of NativeWheel; high-resolution wheels report parts of it.
constexpr int32_t kNativeWheelNotch = 120;

// Button bits of QueryPointer.
constexpr uint32_t kNativePrimaryButton = 0x1;
constexpr uint32_t kNativeSecondaryButton = 0x2;
constexpr uint32_t kNativeMiddleButton = 0x4;

struct CursorImage;

class NativeWindowEvents {
public:
    virtual ~NativeWindowEvents() = default;
    // The area became visible again and must be presented.
    virtual void NativePaint(const NativeRect&) {}
    virtual void NativeSizeChanged(int32_t, int32_t) {}
    virtual void NativeMoved(int32_t, int32_t) {}
    virtual void NativeActivated(bool) {}
    // The window manager (or the user through it) asks the window to close.
    virtual void NativeCloseRequested() {}
    // Another program destroyed the window: it shows nothing more and takes no input. A close request
    // unless the window says otherwise.
    virtual void NativeDestroyed() { NativeCloseRequested(); }
    // keySym is the display system's key symbol; text the UTF-8 the key typed (may be empty).
    virtual void NativeKey(uint32_t, uint32_t, bool, const std::string&) {}
    virtual void NativeModifiersChanged(uint32_t) {}
    // button 1 left, 2 middle, 3 right.
    virtual void NativeButton(int32_t, int32_t, int32_t, bool, uint32_t) {}
    virtual void NativeMotion(int32_t, int32_t, uint32_t) {}
    // delta in 1/120 of a wheel notch (kNativeWheelNotch per notch): positive away from the user.
    virtual void NativeWheel(int32_t, int32_t, int32_t, uint32_t) {}
    // An empty list: something that is no file was dropped.
    virtual void NativeFilesDropped(int32_t, int32_t, const std::vector<std::string>&) {}
    // A drag from another program moves over the window: where it is and the files it carries (an empty
    // list: something that is no file). Its drop comes as NativeFilesDropped.
    virtual void NativeDragOver(int32_t, int32_t, const std::vector<std::string>&) {}
    // That drag left the window without a drop.
    virtual void NativeDragLeft() {}
};

struct NativeWindowSpec {
    std::string title;
    NativeRect frame; // client area in screen coordinates
    int32_t minWidth = 1;
    int32_t minHeight = 1;
    int32_t maxWidth = 16384;
    int32_t maxHeight = 16384;
    bool topmost = false;
    // Whether the user may size the window along each dimension; the program's own resizes always pass.
    bool userSizesWidth = true;
    bool userSizesHeight = true;

    // ---- Menu windows ----
    // Placed by the program alone (override-redirect), never given the focus, and so kept on the
    // screen by the window itself: moved left and up as needed when opened (ClientFrame tells where).
    bool popup = false;
};

// The frame moved left and up as needed to lie on a screen of that size (its top-left corner at 0, 0).
NativeRect KeptOnScreen(const NativeRect& frame, int32_t screenWidth, int32_t screenHeight);

enum class NativeCursor {
    kArrow,
    kIBeam,
    kCrosshair,
    kHand,
    kResizeHorizontal,
    kResizeVertical,
    kWait,
    // The four-way move arrow, the program's pencil (hot spot 1, 30) and open hand (15, 15).
    kMove,
    kPencil,
    kOpenHand,
};

class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    // Creates the window (hidden). False when the display refused it.
    virtual bool Open(const NativeWindowSpec& spec, NativeWindowEvents* events) = 0;
    virtual void Close() = 0;

    // The back-buffer: at least width x height pixels; its content is lost when it is reallocated.
    // Null when it could not be allocated.
    virtual uint32_t* AllocateBackBuffer(int32_t width, int32_t height) = 0;
    virtual uint32_t* BackBuffer() const = 0;
    virtual int32_t BackBufferWidth() const = 0;
    virtual int32_t BackBufferHeight() const = 0;
    // Copies the rectangle of the back-buffer to the window at the same place.
    virtual void Present(const NativeRect& area) = 0;

    // Requests.
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetCursor(NativeCursor cursor) = 0;
    // A picture as the pointer while a drag runs (a drag's cursor); null gives the window's own cursor
    // back. Backends that cannot show one keep the cursor they show.
    virtual void SetImageCursor(const CursorImage* image) { (void)image; }

    // Drags of files out to other programs, on the window thread. The pointer of a drag offering the
    // paths is at the screen point, over no window of this program: the window there, when it takes
    // drops, is told of the drag and where it is.
    virtual void DragOutMove(int32_t screenX, int32_t screenY, const std::vector<std::string>& paths) {
        (void)screenX;
        (void)screenY;
        (void)paths;
    }
    // The drag left for this program's windows, or was cancelled.
    virtual void DragOutLeave() {}
    // Released out there: a window that accepted the drag gets the files.
    virtual void DragOutDrop() {}
    virtual void Show(bool visible) = 0;
    virtual void Move(int32_t x, int32_t y) = 0;
    virtual void Resize(int32_t width, int32_t height) = 0;
    virtual void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) = 0;
    virtual void SetTopmost(bool topmost) = 0;
    virtual void Activate() = 0;
    // The window's icon for the desktop's task bar and switcher: width x height 0xAARRGGBB words, rows top
    // down. Copied; a null picture or a size of 0 removes it.
    virtual void SetIcon(const uint32_t* argb, int32_t width, int32_t height) {
        (void)argb;
        (void)width;
        (void)height;
    }
    virtual NativeRect ClientFrame() const = 0;
    // The size of the screen the window is on, as its own connection knows it (no new connection, no
    // request); the window thread's, like the rest of the native window.
    virtual NativeRect ScreenFrame() const;
    // The display system's id of the window, which foreign code (a plug-in's editor) is given to draw
    // into; 0 before Open.
    virtual uint64_t NativeId() const { return 0; }
    // The pointer in client coordinates and the buttons down now (kNative...Button bits). Any thread may
    // ask: the mouse worker polls it while a view tracks the mouse. False when it cannot be read.
    virtual bool QueryPointer(int32_t* x, int32_t* y, uint32_t* buttons) = 0;
    // True when QueryPointer reports the physical buttons and the user swapped primary and secondary
    // (the X server applies the swap itself, so its windows say false).
    virtual bool ButtonsSwapped() const { return false; }

    // Waits at most timeoutMicroseconds (-1 without limit) until the display has events or the extra
    // descriptor (the window thread's queue) is readable, then delivers the display's events. True when
    // the extra descriptor is readable.
    virtual bool WaitAndDispatch(int extraDescriptor, int64_t timeoutMicroseconds) = 0;

    // ---- Menu windows ----
    // Takes (or gives back) every pointer and keyboard event of the display for this window, which is
    // shown: pointer events then come with coordinates relative to it, also outside it. Another
    // program's grab (or this program's press still held elsewhere) may delay it; the backend keeps
    // trying for a while.
    virtual void GrabInput(bool grab) { (void)grab; }
    // True while the grab is held.
    virtual bool HoldsInputGrab() const { return false; }
};

// Which display system windows are opened on: "headless" when VELLATONE_PLATFORM says so, else the X
// display when one can be reached, else none.
enum class WindowSystemKind { kNone, kHeadless, kX11 };
WindowSystemKind CurrentWindowSystem();
// Forgets the choice so that the next call looks again, and the connection kept for pointer and key queries
// (tests that switch the setting or the server).
void ResetWindowSystem();
// Called by every later ResetWindowSystem, before the choice is forgotten: for windows kept hidden for
// reuse, whose connection must not outlive its server.
void AddWindowSystemResetHook(void (*hook)());
// A new, unopened window of the current system; null without one.
std::unique_ptr<NativeWindow> CreateNativeWindow();
// The screen's work area (without panels the desktop reserves); the headless screen is 1920 x 1080.
NativeRect ScreenWorkArea();
// The whole screen: the root window's size (the headless screen is 1920 x 1080).
NativeRect RootWindowFrame();
// The framework's key code of a key symbol: the letter or digit in upper case, Home 1, End 4, Insert 5,
// Backspace 8, Tab 9, Page Up 11, Page Down 12, Return 13, Escape 27, Left 28, Right 29, Up 30, Down 31,
// Space 32, Delete 127, F1 to F15 0x1001 to 0x100F, Print 0x200D, Scroll Lock 0x200E, Pause 0x200F, the
// numeric pad's operators their characters; other printable characters themselves; 0 for none.
uint32_t KeyCodeFromKeySym(uint32_t keySym);
// The character the key gives without Shift, in upper case (0 for none).
uint32_t KeyCharacterFromKeySym(uint32_t keySym);
// Shift, Control, Alt, the command keys and the lock keys: reported as modifier changes, not as keys.
bool IsModifierKeySym(uint32_t keySym);
// The keyboard's modifier and lock keys now, as kNative... bits (Shift, Control, Alt and the command
// keys with their left and right variants, the three locks); any thread may ask.
uint32_t QueryModifierKeys();
// The text shown when no display can be reached: it names the display tried ($DISPLAY) and says it could
// not be opened, or that DISPLAY is not set. The text stays valid on the calling thread until its next call.
const char* NoDisplayMessage();
