#include "Platform/NativeWindowX11.h"

#include "Platform/CursorArtwork.h"
#include "Platform/ShutdownRequests.h"
#include "Platform/UriList.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

std::once_flag gThreadsInitialised;

// The X server went away (a logout, the server ending): Xlib ends the process when this returns, and
// exit(3) from a window thread would run the program's destructors under its feet. The loss is reported
// to the program, which keeps the work and ends itself; this thread never returns into Xlib. Without a
// watcher nobody could keep anything, and the process ends at once.
int OnConnectionLost(Display*) {
    if (!ShutdownWatchRunning()) {
        static const char text[] = "The connection to the X display was lost.\n";
        [[maybe_unused]] ssize_t written = ::write(2, text, sizeof text - 1);
        ::_exit(1);
    }
    ReportDisplayLost();
    for (;;)
        ::pause();
    return 0;
}

// Windows destroyed by another client (a window manager, a tool), each with its own connection: the requests
// still on their way to one fail, and those failures must not end the process as Xlib's default handler
// would, since the program is about to keep the work and end itself.
std::mutex gGoneMutex;
std::vector<std::pair<Display*, XID>> gGoneWindows; // guarded by gGoneMutex
XErrorHandler gDefaultErrorHandler = nullptr;

void NoteGone(Display* display, XID window, bool gone) {
    std::lock_guard guard(gGoneMutex);
    const std::pair<Display*, XID> key{display, window};
    const auto found = std::find(gGoneWindows.begin(), gGoneWindows.end(), key);
    if (gone && found == gGoneWindows.end())
        gGoneWindows.push_back(key);
    else if (!gone && found != gGoneWindows.end())
        gGoneWindows.erase(found);
}

int OnError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) {
        std::lock_guard guard(gGoneMutex);
        const std::pair<Display*, XID> key{display, error->resourceid};
        if (std::find(gGoneWindows.begin(), gGoneWindows.end(), key) != gGoneWindows.end())
            return 0;
    }
    return gDefaultErrorHandler != nullptr ? gDefaultErrorHandler(display, error) : 0;
}

void InitialiseThreads() {
    std::call_once(gThreadsInitialised, [] {
        XInitThreads();
        XSetIOErrorHandler(OnConnectionLost);
        gDefaultErrorHandler = XSetErrorHandler(OnError);
    });
}

// Set while a request of ours may fail with an X error that must not end the process.
thread_local bool tErrorSeen = false;

int CatchError(Display*, XErrorEvent*) {
    tErrorSeen = true;
    return 0;
}

// A desktop that manages windows names a window of its own on the root, which names itself too; a name
// left behind by a desktop that has gone points at no such window.
bool DesktopRuns(Display* display) {
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto named = [&](Window on, Window* out) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format,
                                              &count, &after, &data);
        const bool found =
            status == Success && data != nullptr && type == XA_WINDOW && format == 32 && count == 1;
        if (found)
            *out = Window(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr)
            XFree(data);
        return found;
    };
    Window desktop = 0, itself = 0;
    if (!named(root, &desktop) || desktop == 0)
        return false;
    XErrorHandler previous = XSetErrorHandler(CatchError);
    tErrorSeen = false;
    const bool confirmed = named(desktop, &itself);
    XSync(display, False);
    XSetErrorHandler(previous);
    return confirmed && !tErrorSeen && itself == desktop;
}

uint32_t Modifiers(unsigned int state) {
    uint32_t bits = 0;
    if (state & ShiftMask)
        bits |= kNativeShift;
    if (state & ControlMask)
        bits |= kNativeControl;
    if (state & Mod1Mask)
        bits |= kNativeAlt;
    if (state & Mod4Mask)
        bits |= kNativeCommand;
    return bits;
}

// Typed text comes through an input method, so dead keys and compose sequences give their characters.
// The input method works in the user's character set: a program still in the "C" locale takes the
// user's, else a UTF-8 one.
std::once_flag gInputMethodPrepared;

void PrepareInputMethod() {
    std::call_once(gInputMethodPrepared, [] {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        if (current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0) {
            if (std::setlocale(LC_CTYPE, "") == nullptr || !XSupportsLocale())
                std::setlocale(LC_CTYPE, "C.UTF-8");
        }
        if (XSupportsLocale())
            XSetLocaleModifiers("");
    });
}

// Held around every input method and input context call that opens or closes one.
std::mutex& InputMethodMutex() {
    static std::mutex mutex;
    return mutex;
}

// The text a key press typed, in UTF-8, through the window's input context when it has one.
std::string TypedText(XKeyEvent* key, XIC context, KeySym* sym) {
    char buffer[64];
    if (context != nullptr && key->type == KeyPress) {
        Status status = 0;
        int length = Xutf8LookupString(context, key, buffer, sizeof buffer, sym, &status);
        if (status == XBufferOverflow && length > 0) {
            std::string text(size_t(length), '\0');
            length = Xutf8LookupString(context, key, text.data(), length, sym, &status);
            text.resize(size_t(std::max(length, 0)));
            return status == XLookupChars || status == XLookupBoth ? text : std::string();
        }
        if (status != XLookupChars && status != XLookupBoth)
            length = 0;
        if (status != XLookupKeySym && status != XLookupBoth)
            *sym = NoSymbol;
        return std::string(buffer, size_t(std::max(length, 0)));
    }
    // Without an input method: Latin-1 from the key, widened to UTF-8.
    const int length = XLookupString(key, buffer, sizeof buffer - 1, sym, nullptr);
    std::string text;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(buffer[i]);
        if (c < 0x80) {
            text.push_back(char(c));
        } else {
            text.push_back(char(0xC0 | (c >> 6)));
            text.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

// Serves pointer queries from any thread; opened on first use and kept for the process.
std::mutex gQueryMutex;
Display* gQueryDisplay = nullptr;

// A refused grab is tried again this often, this many times (about three seconds).
constexpr int kGrabRetryMilliseconds = 20;
constexpr int kGrabTries = 150;
// The drag-and-drop protocol version offered, and the most types read from a source's list.
constexpr unsigned long kDropVersion = 5;
constexpr long kMaxDropTypes = 64;

} // namespace

struct NativeWindowX11::State {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Atom deleteAtom = 0;
    Atom protocolsAtom = 0;
    Atom utf8Atom = 0;
    Atom nameAtom = 0;
    NativeWindowEvents* events = nullptr;
    NativeWindowSpec spec;
    // Guards spec.frame, which the window's thread changes and ClientFrame reads on any thread; a state
    // cleared by assignment keeps its mutex.
    struct FrameMutex {
        FrameMutex() = default;
        FrameMutex(FrameMutex&&) noexcept {}
        FrameMutex& operator=(FrameMutex&&) noexcept { return *this; }
        std::mutex mutex;
    };
    mutable FrameMutex frameMutex;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool shared = false;
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    Cursor cursor = 0;
    // The artwork cursors, made on first use and kept while the window is open (0 = not made).
    Cursor pencil = 0;
    Cursor openHand = 0;
    bool artworkShown = false;
    // A drag's picture while it is the pointer (0 otherwise).
    Cursor imageCursor = 0;
    // The cursor SetCursor last defined, given back when a drag's picture goes.
    Cursor defined = 0;
    Visual* visual = nullptr;
    int depth = 0;
    // A colormap of the window's own (0 when it uses the screen's), kept while the window lives: freed,
    // it would leave the window without one.
    Colormap colormap = 0;
    // Where the program last placed the window: the size hints carry it, so a window manager puts the
    // window there rather than where it likes.
    int32_t placedX = 0;
    int32_t placedY = 0;
    // The size last asked for or reported: a dimension the user may not size has its limits there.
    int32_t sizedWidth = 0;
    int32_t sizedHeight = 0;
    // Another client destroyed the window: nothing is drawn or sent to it any more.
    bool gone = false;

    // Input method and the window's input context (null when the display offers none).
    XIM inputMethod = nullptr;
    XIC inputContext = nullptr;
    // Menu windows: the grab asked for, whether it is held, and the tries left.
    bool grabWanted = false;
    bool grabHeld = false;
    int grabTriesLeft = 0;

    // Drops from other programs (XDND version 5): the drag over the window now, if any.
    struct DropAtoms {
        Atom aware = 0, enter = 0, position = 0, status = 0, leave = 0, drop = 0, finished = 0;
        Atom selection = 0, typeList = 0, actionCopy = 0, uriList = 0, property = 0;
    } dnd;
    Window dragSource = 0;
    bool dragOffersUris = false;
    // The drag's file list: asked for at its first position, here once it arrived; a drop that came
    // before it waits for it.
    bool dragListAsked = false;
    bool dragListArrived = false;
    bool dropPending = false;
    std::vector<std::string> dragPaths;
    // A drag of files out to another program: what it offers, the window it is over (0: none that takes
    // drops) with its protocol version, whether that window accepted it, and whether it was dropped.
    std::vector<std::string> outPaths;
    Window outTarget = 0;
    long outVersion = 0;
    bool outAccepted = false;
    bool outDropped = false;
    int32_t dragX = 0;
    int32_t dragY = 0;
};

NativeWindowX11::NativeWindowX11() : mState(std::make_unique<State>()) {}

NativeWindowX11::~NativeWindowX11() {
    Close();
}

bool NativeWindowX11::DisplayReachable() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;
    InitialiseThreads();
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

bool NativeWindowX11::SendCloseRequest(unsigned long windowId) {
    InitialiseThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowId;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, windowId, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool NativeWindowX11::SendPointerMotion(unsigned long windowId, int32_t x, int32_t y) {
    InitialiseThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.display = display;
    event.xmotion.window = windowId;
    event.xmotion.root = DefaultRootWindow(display);
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.same_screen = True;
    XSendEvent(display, windowId, False, PointerMotionMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

NativeRect NativeWindowX11::WorkArea() {
    NativeRect area{0, 0, 1920, 1080};
    InitialiseThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return area;
    const int screen = DefaultScreen(display);
    area.width = DisplayWidth(display, screen);
    area.height = DisplayHeight(display, screen);
    Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
    if (workArea != None) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, RootWindow(display, screen), workArea, 0, 4, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32 && count >= 4) {
            const long* values = reinterpret_cast<const long*>(data);
            if (values[2] > 0 && values[3] > 0)
                area = NativeRect{static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                                  static_cast<int32_t>(values[2]), static_cast<int32_t>(values[3])};
        }
        if (data != nullptr)
            XFree(data);
    }
    XCloseDisplay(display);
    return area;
}

NativeRect NativeWindowX11::RootFrame() {
    NativeRect frame{0, 0, 1920, 1080};
    InitialiseThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return frame;
    const int screen = DefaultScreen(display);
    frame.width = DisplayWidth(display, screen);
    frame.height = DisplayHeight(display, screen);
    XCloseDisplay(display);
    return frame;
}

bool NativeWindowX11::Open(const NativeWindowSpec& spec, NativeWindowEvents* events) {
    State& s = *mState;
    if (s.display != nullptr)
        return false;
    InitialiseThreads();
    s.display = XOpenDisplay(nullptr);
    if (s.display == nullptr)
        return false;
    s.spec = spec;
    s.events = events;
    const int screen = DefaultScreen(s.display);
    // The connection's own report of the screen's size: no further connection or request is needed.
    if (spec.popup)
        s.spec.frame =
            KeptOnScreen(spec.frame, DisplayWidth(s.display, screen), DisplayHeight(s.display, screen));
    XVisualInfo info{};
    if (!XMatchVisualInfo(s.display, screen, 24, TrueColor, &info)) {
        XCloseDisplay(s.display);
        s.display = nullptr;
        return false;
    }
    s.visual = info.visual;
    s.depth = info.depth;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    // The screen's own colormap serves its own visual; windows whose colormaps differ from the screen's
    // make tools that read the screen back treat each of them apart.
    if (s.visual != DefaultVisual(s.display, screen))
        s.colormap = XCreateColormap(s.display, RootWindow(s.display, screen), s.visual, AllocNone);
    attributes.colormap = s.colormap != 0 ? s.colormap : DefaultColormap(s.display, screen);
    attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | FocusChangeMask;
    // A pop-up is placed by the program alone: no window manager redirects its map or moves it.
    attributes.override_redirect = spec.popup ? True : False;
    const unsigned int width = static_cast<unsigned int>(std::max(spec.frame.width, 1));
    const unsigned int height = static_cast<unsigned int>(std::max(spec.frame.height, 1));
    s.window = XCreateWindow(s.display, RootWindow(s.display, screen), s.spec.frame.x, s.spec.frame.y, width,
                             height, 0, s.depth, InputOutput, s.visual,
                             CWBackPixel | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect,
                             &attributes);
    s.spec.frame.width = static_cast<int32_t>(width);
    s.spec.frame.height = static_cast<int32_t>(height);
    s.gc = XCreateGC(s.display, s.window, 0, nullptr);
    // Every atom in one round trip.
    enum { kProtocols, kDelete, kUtf8, kName, kPid, kWindowType, kPopupMenuType, kAtomCount };
    char* names[kAtomCount] = {const_cast<char*>("WM_PROTOCOLS"),
                               const_cast<char*>("WM_DELETE_WINDOW"),
                               const_cast<char*>("UTF8_STRING"),
                               const_cast<char*>("_NET_WM_NAME"),
                               const_cast<char*>("_NET_WM_PID"),
                               const_cast<char*>("_NET_WM_WINDOW_TYPE"),
                               const_cast<char*>("_NET_WM_WINDOW_TYPE_POPUP_MENU")};
    Atom atoms[kAtomCount] = {};
    XInternAtoms(s.display, names, spec.popup ? kAtomCount : kWindowType, False, atoms);
    s.protocolsAtom = atoms[kProtocols];
    s.deleteAtom = atoms[kDelete];
    s.utf8Atom = atoms[kUtf8];
    s.nameAtom = atoms[kName];
    if (spec.popup)
        MakePopup(atoms[kWindowType], atoms[kPopupMenuType]);
    // Before the first map the window's own property is the request: a window manager reads it then, and
    // only a mapped window's state changes go through the root's client messages.
    if (spec.topmost) {
        const Atom above = XInternAtom(s.display, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty(s.display, s.window, XInternAtom(s.display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&above), 1);
    }
    XSetWMProtocols(s.display, s.window, &s.deleteAtom, 1);
    // The desktop groups the program's windows by their class and finds the process behind them.
    XClassHint classHint{};
    classHint.res_name = const_cast<char*>("vellatone");
    classHint.res_class = const_cast<char*>("Vellatone");
    XSetClassHint(s.display, s.window, &classHint);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(s.display, s.window, atoms[kPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    s.placedX = s.spec.frame.x;
    s.placedY = s.spec.frame.y;
    s.sizedWidth = s.spec.frame.width;
    s.sizedHeight = s.spec.frame.height;
    WriteSizeHints();
    if (!spec.popup)
        BecomeDropTarget();
    SetTitle(spec.title);
    SetSizeLimits(spec.minWidth, spec.minHeight, spec.maxWidth, spec.maxHeight);
    // Menus take no text: opening an input method would cost them more than everything else.
    if (spec.popup) {
        XFlush(s.display);
        return true;
    }
    PrepareInputMethod();
    // Xlib keeps its open input methods in one list for the whole process and guards it with no lock:
    // windows opening on two threads at once (the main window and a start-up box) lose or free entries.
    std::lock_guard inputMethodGuard(InputMethodMutex());
    s.inputMethod = XOpenIM(s.display, nullptr, nullptr, nullptr);
    if (s.inputMethod == nullptr && XSupportsLocale()) {
        // The input method the environment names is not running: the built-in one still composes.
        XSetLocaleModifiers("@im=none");
        s.inputMethod = XOpenIM(s.display, nullptr, nullptr, nullptr);
    }
    if (s.inputMethod != nullptr) {
        s.inputContext = XCreateIC(s.inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                   XNClientWindow, s.window, XNFocusWindow, s.window, nullptr);
        if (s.inputContext != nullptr) {
            // The input method may need events of its own on the window.
            long filtered = 0;
            if (XGetICValues(s.inputContext, XNFilterEvents, &filtered, nullptr) == nullptr && filtered != 0)
                XSelectInput(s.display, s.window, attributes.event_mask | filtered);
        }
    }
    XFlush(s.display);
    return true;
}

void NativeWindowX11::FreeImage() {
    State& s = *mState;
    if (s.image == nullptr)
        return;
    if (s.shared) {
        XShmDetach(s.display, &s.shm);
        XSync(s.display, False);
        shmdt(s.shm.shmaddr);
        s.image->data = nullptr;
        XDestroyImage(s.image);
    } else {
        // The pixels are ours: the image must not free them.
        s.image->data = nullptr;
        XDestroyImage(s.image);
        std::free(s.pixels);
    }
    s.image = nullptr;
    s.pixels = nullptr;
    s.shared = false;
    s.width = s.height = 0;
}

void NativeWindowX11::Close() {
    State& s = *mState;
    if (s.display == nullptr)
        return;
    mGrabHeld.store(false);
    FreeImage();
    {
        std::lock_guard inputMethodGuard(InputMethodMutex());
        if (s.inputContext != nullptr)
            XDestroyIC(s.inputContext);
        if (s.inputMethod != nullptr)
            XCloseIM(s.inputMethod);
    }
    if (s.cursor != 0)
        XFreeCursor(s.display, s.cursor);
    if (s.pencil != 0)
        XFreeCursor(s.display, s.pencil);
    if (s.openHand != 0)
        XFreeCursor(s.display, s.openHand);
    if (s.imageCursor != 0)
        XFreeCursor(s.display, s.imageCursor);
    if (s.gc != nullptr)
        XFreeGC(s.display, s.gc);
    if (s.window != 0 && !s.gone)
        XDestroyWindow(s.display, s.window);
    if (s.colormap != 0)
        XFreeColormap(s.display, s.colormap);
    XSync(s.display, False);
    Display* display = s.display;
    const Window window = s.window;
    XCloseDisplay(s.display);
    NoteGone(display, window, false);
    s = State{};
}

uint32_t* NativeWindowX11::AllocateBackBuffer(int32_t width, int32_t height) {
    State& s = *mState;
    if (s.display == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    FreeImage();
    const char* noShm = std::getenv("VELLATONE_X11_NO_SHM");
    // A pop-up's image is small and lives briefly: making and attaching a segment (two round trips)
    // costs more than sending its pixels.
    const bool tryShared =
        !s.spec.popup && (noShm == nullptr || *noShm == 0) && XShmQueryExtension(s.display);
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (tryShared) {
        XImage* image =
            XShmCreateImage(s.display, s.visual, static_cast<unsigned int>(s.depth), ZPixmap, nullptr, &s.shm,
                            static_cast<unsigned int>(width), static_cast<unsigned int>(height));
        if (image != nullptr && image->bits_per_pixel == 32 && image->bytes_per_line == width * 4) {
            s.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            if (s.shm.shmid >= 0) {
                void* address = shmat(s.shm.shmid, nullptr, 0);
                if (address != reinterpret_cast<void*>(-1)) {
                    s.shm.shmaddr = image->data = static_cast<char*>(address);
                    s.shm.readOnly = False;
                    auto previous = XSetErrorHandler(CatchError);
                    tErrorSeen = false;
                    XShmAttach(s.display, &s.shm);
                    XSync(s.display, False);
                    XSetErrorHandler(previous);
                    // Marked for removal now, so the segment goes with the last detach even after a crash.
                    shmctl(s.shm.shmid, IPC_RMID, nullptr);
                    if (!tErrorSeen) {
                        s.image = image;
                        s.shared = true;
                        s.pixels = reinterpret_cast<uint32_t*>(address);
                        s.width = width;
                        s.height = height;
                        // A new segment reads as zeros already; clearing it would make every page of the
                        // buffer resident, where only the rows and columns drawn on need to be.
                        return s.pixels;
                    }
                    shmdt(address);
                } else {
                    shmctl(s.shm.shmid, IPC_RMID, nullptr);
                }
            }
        }
        if (image != nullptr) {
            image->data = nullptr;
            XDestroyImage(image);
        }
    }
    // The plain form: the server gets the pixels through the connection.
    auto* pixels = static_cast<uint32_t*>(std::calloc(bytes, 1));
    if (pixels == nullptr)
        return nullptr;
    // A whole picture fits the connection's send buffer (as far as the system allows), so presenting
    // hands it over without waiting for a busy server to read the first part.
    const int wanted = static_cast<int>(std::min<size_t>(bytes + 65536, 1u << 30));
    int current = 0;
    socklen_t length = sizeof current;
    const int descriptor = ConnectionNumber(s.display);
    if (getsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &current, &length) == 0 && current < wanted)
        setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    XImage* image = XCreateImage(s.display, s.visual, static_cast<unsigned int>(s.depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels), static_cast<unsigned int>(width),
                                 static_cast<unsigned int>(height), 32, width * 4);
    if (image == nullptr) {
        std::free(pixels);
        return nullptr;
    }
    image->byte_order = LSBFirst;
    s.image = image;
    s.pixels = pixels;
    s.width = width;
    s.height = height;
    return pixels;
}

uint32_t* NativeWindowX11::BackBuffer() const {
    return mState->pixels;
}

int32_t NativeWindowX11::BackBufferWidth() const {
    return mState->width;
}

int32_t NativeWindowX11::BackBufferHeight() const {
    return mState->height;
}

void NativeWindowX11::Present(const NativeRect& area) {
    State& s = *mState;
    if (s.display == nullptr || s.image == nullptr || s.gone)
        return;
    const int32_t left = std::max(area.x, 0);
    const int32_t top = std::max(area.y, 0);
    const int32_t right = std::min({area.x + area.width, s.width, s.spec.frame.width});
    const int32_t bottom = std::min({area.y + area.height, s.height, s.spec.frame.height});
    if (right <= left || bottom <= top)
        return;
    const auto w = static_cast<unsigned int>(right - left);
    const auto h = static_cast<unsigned int>(bottom - top);
    if (s.shared) {
        XShmPutImage(s.display, s.window, s.gc, s.image, left, top, left, top, w, h, False);
        // The framework draws into the segment next: the server must have read it first.
        XSync(s.display, False);
    } else {
        XPutImage(s.display, s.window, s.gc, s.image, left, top, left, top, w, h);
        XFlush(s.display);
    }
}

void NativeWindowX11::SetTitle(const std::string& title) {
    State& s = *mState;
    s.spec.title = title;
    if (s.display == nullptr)
        return;
    XStoreName(s.display, s.window, title.c_str());
    XChangeProperty(s.display, s.window, s.nameAtom, s.utf8Atom, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XFlush(s.display);
}

namespace {

// An ARGB cursor of the program's artwork; 0 when the server cannot show one.
Cursor ArtworkCursor(Display* display, const CursorArtwork& art) {
    if (!XcursorSupportsARGB(display))
        return 0;
    XcursorImage* image = XcursorImageCreate(CursorArtwork::kSize, CursorArtwork::kSize);
    if (image == nullptr)
        return 0;
    image->xhot = static_cast<XcursorDim>(art.hotX);
    image->yhot = static_cast<XcursorDim>(art.hotY);
    for (size_t i = 0; i < art.pixels.size(); ++i)
        image->pixels[i] = art.pixels[i];
    const Cursor cursor = XcursorImageLoadCursor(display, image);
    XcursorImageDestroy(image);
    return cursor;
}

unsigned int FontShape(NativeCursor cursor) {
    switch (cursor) {
    case NativeCursor::kArrow:
        return XC_left_ptr;
    case NativeCursor::kIBeam:
        return XC_xterm;
    case NativeCursor::kCrosshair:
        return XC_crosshair;
    case NativeCursor::kHand:
        return XC_hand2;
    case NativeCursor::kResizeHorizontal:
        return XC_sb_h_double_arrow;
    case NativeCursor::kResizeVertical:
        return XC_sb_v_double_arrow;
    case NativeCursor::kWait:
        return XC_watch;
    case NativeCursor::kMove:
        return XC_fleur;
    case NativeCursor::kPencil:
        return XC_pencil;
    case NativeCursor::kOpenHand:
        return XC_hand2;
    }
    return XC_left_ptr;
}

} // namespace

void NativeWindowX11::SetCursor(NativeCursor cursor) {
    State& s = *mState;
    if (s.display == nullptr)
        return;
    // The pencil and the open hand are our own pictures, the font's pencil and hand where the server
    // cannot show them.
    Cursor artwork = 0;
    if (cursor == NativeCursor::kPencil) {
        if (s.pencil == 0)
            s.pencil = ArtworkCursor(s.display, CursorArtwork::Pencil());
        artwork = s.pencil;
    } else if (cursor == NativeCursor::kOpenHand) {
        if (s.openHand == 0)
            s.openHand = ArtworkCursor(s.display, CursorArtwork::OpenHand());
        artwork = s.openHand;
    }
    s.artworkShown = artwork != 0;
    if (artwork != 0) {
        // A drag's picture stays the pointer until the drag ends.
        if (s.imageCursor == 0)
            XDefineCursor(s.display, s.window, artwork);
        s.defined = artwork;
        if (s.cursor != 0)
            XFreeCursor(s.display, s.cursor);
        s.cursor = 0;
        XFlush(s.display);
        return;
    }
    Cursor next = XCreateFontCursor(s.display, FontShape(cursor));
    if (s.imageCursor == 0)
        XDefineCursor(s.display, s.window, next);
    s.defined = next;
    if (s.cursor != 0)
        XFreeCursor(s.display, s.cursor);
    s.cursor = next;
    XFlush(s.display);
}

void NativeWindowX11::SetImageCursor(const CursorImage* image) {
    State& s = *mState;
    if (s.display == nullptr || s.window == 0)
        return;
    Cursor next = 0;
    // Servers limit a cursor's size; a picture beyond what they take stays the ordinary pointer.
    if (image != nullptr && image->width > 0 && image->height > 0 && image->width <= 256 &&
        image->height <= 256 && XcursorSupportsARGB(s.display)) {
        if (XcursorImage* picture = XcursorImageCreate(image->width, image->height)) {
            picture->xhot = static_cast<XcursorDim>(image->hotX);
            picture->yhot = static_cast<XcursorDim>(image->hotY);
            // The server takes premultiplied alpha.
            for (size_t i = 0; i < image->pixels.size(); ++i) {
                const uint32_t p = image->pixels[i];
                const uint32_t a = p >> 24;
                auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
                picture->pixels[i] = (a << 24) | (scale((p >> 16) & 0xFF) << 16) |
                                     (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
            }
            next = XcursorImageLoadCursor(s.display, picture);
            XcursorImageDestroy(picture);
        }
    }
    if (next != 0) {
        XDefineCursor(s.display, s.window, next);
    } else {
        if (s.defined != 0)
            XDefineCursor(s.display, s.window, s.defined);
        else
            XUndefineCursor(s.display, s.window);
    }
    if (s.imageCursor != 0)
        XFreeCursor(s.display, s.imageCursor);
    s.imageCursor = next;
    XFlush(s.display);
}

bool NativeWindowX11::ShowsImageCursor() const {
    return mState->imageCursor != 0;
}

bool NativeWindowX11::ShowsArtworkCursor() const {
    return mState->artworkShown;
}

void NativeWindowX11::Show(bool visible) {
    State& s = *mState;
    if (s.display == nullptr)
        return;
    if (visible)
        XMapRaised(s.display, s.window);
    else
        XUnmapWindow(s.display, s.window);
    XFlush(s.display);
}

void NativeWindowX11::Move(int32_t x, int32_t y) {
    State& s = *mState;
    if (s.display == nullptr)
        return;
    // The configure report sets the frame: a window manager may refuse or change the move.
    s.placedX = x;
    s.placedY = y;
    WriteSizeHints();
    XMoveWindow(s.display, s.window, x, y);
    XFlush(s.display);
}

void NativeWindowX11::Resize(int32_t width, int32_t height) {
    State& s = *mState;
    if (s.display == nullptr)
        return;
    width = std::clamp(width, s.spec.minWidth, s.spec.maxWidth);
    height = std::clamp(height, s.spec.minHeight, s.spec.maxHeight);
    s.sizedWidth = width;
    s.sizedHeight = height;
    // A desktop holds the program's own request to the limits too, so fixed limits move first.
    if (!s.spec.userSizesWidth || !s.spec.userSizesHeight)
        WriteSizeHints();
    XResizeWindow(s.display, s.window, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    XFlush(s.display);
}

void NativeWindowX11::SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                                    int32_t maxHeight) {
    State& s = *mState;
    s.spec.minWidth = std::max(minWidth, 1);
    s.spec.minHeight = std::max(minHeight, 1);
    s.spec.maxWidth = std::max(maxWidth, s.spec.minWidth);
    s.spec.maxHeight = std::max(maxHeight, s.spec.minHeight);
    if (s.display == nullptr)
        return;
    WriteSizeHints();
    XFlush(s.display);
}

void NativeWindowX11::WriteSizeHints() {
    State& s = *mState;
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    // The position is the program's own choice (restored or centred), so it counts as the user's. It is
    // the window's own place, not its title's: static gravity, or the desktop would put the window a
    // title's height lower than asked, and lower again at each start that restores the stored frame.
    hints->flags = PMinSize | PMaxSize | PPosition | USPosition | PSize | PWinGravity;
    hints->win_gravity = StaticGravity;
    hints->x = s.placedX;
    hints->y = s.placedY;
    hints->width = s.spec.frame.width;
    hints->height = s.spec.frame.height;
    hints->min_width = s.spec.userSizesWidth ? s.spec.minWidth : s.sizedWidth;
    hints->min_height = s.spec.userSizesHeight ? s.spec.minHeight : s.sizedHeight;
    hints->max_width = s.spec.userSizesWidth ? s.spec.maxWidth : s.sizedWidth;
    hints->max_height = s.spec.userSizesHeight ? s.spec.maxHeight : s.sizedHeight;
    XSetWMNormalHints(s.display, s.window, hints);
    XFree(hints);
}

void NativeWindowX11::SetIcon(const uint32_t* argb, int32_t width, int32_t height) {
    State& s = *mState;
    if (s.display == nullptr)
        return;
    const Atom icon = XInternAtom(s.display, "_NET_WM_ICON", False);
    // The desktop's largest icons are 256 pixels a side; a bigger picture is refused rather than sent.
    if (argb == nullptr || width <= 0 || height <= 0 || width > 1024 || height > 1024) {
        XDeleteProperty(s.display, s.window, icon);
        XFlush(s.display);
        return;
    }
    // Format 32 properties travel as longs: width, height, then the pixels.
    std::vector<long> data;
    data.reserve(2 + size_t(width) * size_t(height));
    data.push_back(width);
    data.push_back(height);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
        data.push_back(static_cast<long>(argb[i]));
    XChangeProperty(s.display, s.window, icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XFlush(s.display);
}

void NativeWindowX11::SetTopmost(bool topmost) {
    State& s = *mState;
    s.spec.topmost = topmost;
    if (s.display == nullptr)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = s.window;
    event.xclient.message_type = XInternAtom(s.display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = topmost ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(s.display, "_NET_WM_STATE_ABOVE", False));
    XSendEvent(s.display, DefaultRootWindow(s.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(s.display);
}

void NativeWindowX11::Activate() {
    State& s = *mState;
    if (s.display == nullptr)
        return;
    if (DesktopRuns(s.display)) {
        // The desktop decides: it raises the window, restores it when it is minimised and gives it the keys.
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = s.window;
        request.xclient.message_type = XInternAtom(s.display, "_NET_ACTIVE_WINDOW", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 1;
        request.xclient.data.l[1] = CurrentTime;
        XSendEvent(s.display, DefaultRootWindow(s.display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
    } else {
        XRaiseWindow(s.display, s.window);
    }
    XFlush(s.display);
}

NativeRect NativeWindowX11::ClientFrame() const {
    std::lock_guard guard(mState->frameMutex.mutex);
    return mState->spec.frame;
}

NativeRect NativeWindowX11::ScreenFrame() const {
    const State& s = *mState;
    if (s.display == nullptr)
        return RootWindowFrame();
    const int screen = DefaultScreen(s.display);
    return NativeRect{0, 0, DisplayWidth(s.display, screen), DisplayHeight(s.display, screen)};
}

bool NativeWindowX11::QueryPointer(int32_t* x, int32_t* y, uint32_t* buttons) {
    const Window window = mState->window;
    if (window == 0)
        return false;
    std::lock_guard guard(gQueryMutex);
    if (gQueryDisplay == nullptr) {
        InitialiseThreads();
        gQueryDisplay = XOpenDisplay(nullptr);
        if (gQueryDisplay == nullptr)
            return false;
    }
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int state = 0;
    XErrorHandler previous = XSetErrorHandler(CatchError);
    tErrorSeen = false;
    const Bool same =
        XQueryPointer(gQueryDisplay, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &state);
    XSync(gQueryDisplay, False);
    XSetErrorHandler(previous);
    if (tErrorSeen || !same)
        return false;
    if (x != nullptr)
        *x = windowX;
    if (y != nullptr)
        *y = windowY;
    if (buttons != nullptr)
        *buttons = ((state & Button1Mask) ? kNativePrimaryButton : 0) |
                   ((state & Button3Mask) ? kNativeSecondaryButton : 0) |
                   ((state & Button2Mask) ? kNativeMiddleButton : 0);
    return true;
}

void NativeWindowX11::CloseQueryConnection() {
    std::lock_guard guard(gQueryMutex);
    if (gQueryDisplay != nullptr)
        XCloseDisplay(gQueryDisplay);
    gQueryDisplay = nullptr;
}

uint32_t NativeWindowX11::ModifierKeys() {
    std::lock_guard guard(gQueryMutex);
    if (gQueryDisplay == nullptr) {
        InitialiseThreads();
        gQueryDisplay = XOpenDisplay(nullptr);
        if (gQueryDisplay == nullptr)
            return 0;
    }
    char keys[32] = {};
    XQueryKeymap(gQueryDisplay, keys);
    auto down = [&](KeySym sym) {
        const KeyCode code = XKeysymToKeycode(gQueryDisplay, sym);
        return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
    };
    struct Side {
        KeySym sym;
        uint32_t side, either;
    };
    static const Side kSides[] = {
        {XK_Shift_L, kNativeShiftLeft, kNativeShift},
        {XK_Shift_R, kNativeShiftRight, kNativeShift},
        {XK_Control_L, kNativeControlLeft, kNativeControl},
        {XK_Control_R, kNativeControlRight, kNativeControl},
        {XK_Alt_L, kNativeAltLeft, kNativeAlt},
        {XK_Alt_R, kNativeAltRight, kNativeAlt},
        {XK_Super_L, kNativeCommandLeft, kNativeCommand},
        {XK_Super_R, kNativeCommandRight, kNativeCommand},
    };
    uint32_t bits = 0;
    for (const Side& side : kSides) {
        if (down(side.sym))
            bits |= side.side | side.either;
    }
    unsigned int indicators = 0;
    if (XkbGetIndicatorState(gQueryDisplay, XkbUseCoreKbd, &indicators) == Success) {
        struct Lock {
            const char* name;
            uint32_t bit;
        };
        static const Lock kLocks[] = {
            {"Caps Lock", kNativeCapsLock}, {"Scroll Lock", kNativeScrollLock}, {"Num Lock", kNativeNumLock}};
        for (const Lock& lock : kLocks) {
            int index = -1;
            const Atom atom = XInternAtom(gQueryDisplay, lock.name, True);
            if (atom != None &&
                XkbGetNamedIndicator(gQueryDisplay, atom, &index, nullptr, nullptr, nullptr) && index >= 0 &&
                index < 32 && (indicators & (1u << index)))
                bits |= lock.bit;
        }
    }
    return bits;
}

bool NativeWindowX11::UsesSharedMemory() const {
    return mState->shared;
}

unsigned long NativeWindowX11::WindowId() const {
    return mState->window;
}

bool NativeWindowX11::WaitAndDispatch(int extraDescriptor, int64_t timeoutMicroseconds) {
    State& s = *mState;
    if (s.display == nullptr)
        return false;
    if (s.grabWanted && !s.grabHeld)
        TryGrab();
    if (XPending(s.display) == 0) {
        pollfd descriptors[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {extraDescriptor, POLLIN, 0}};
        const int count = extraDescriptor >= 0 ? 2 : 1;
        int timeout = timeoutMicroseconds < 0 ? -1 : static_cast<int>((timeoutMicroseconds + 999) / 1000);
        // A grab still refused is tried again shortly.
        if (s.grabWanted && !s.grabHeld && (timeout < 0 || timeout > kGrabRetryMilliseconds))
            timeout = kGrabRetryMilliseconds;
        poll(descriptors, count, timeout);
    }
    while (s.display != nullptr && XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
        // Keys that start or continue a compose sequence belong to the input method.
        if (XFilterEvent(&event, None))
            continue;
        DispatchEvent(&event);
    }
    if (extraDescriptor < 0)
        return false;
    pollfd queue{extraDescriptor, POLLIN, 0};
    return poll(&queue, 1, 0) > 0 && (queue.revents & POLLIN) != 0;
}

void NativeWindowX11::DispatchEvent(void* raw) {
    State& s = *mState;
    XEvent& event = *static_cast<XEvent*>(raw);
    NativeWindowEvents* events = s.events;
    if (events == nullptr)
        return;
    switch (event.type) {
    case Expose:
        events->NativePaint(
            NativeRect{event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
        break;
    case ConfigureNotify: {
        XConfigureEvent c = event.xconfigure;
        // A report from the server itself is relative to the parent, which a desktop's frame may be; the
        // desktop's own (synthetic) report is on the screen already.
        if (!c.send_event) {
            Window child = 0;
            int rootX = c.x, rootY = c.y;
            if (XTranslateCoordinates(s.display, s.window, RootWindow(s.display, DefaultScreen(s.display)), 0,
                                      0, &rootX, &rootY, &child)) {
                c.x = rootX;
                c.y = rootY;
            }
        }
        if (c.width != s.spec.frame.width || c.height != s.spec.frame.height) {
            {
                std::lock_guard guard(s.frameMutex.mutex);
                s.spec.frame.width = c.width;
                s.spec.frame.height = c.height;
            }
            s.sizedWidth = c.width;
            s.sizedHeight = c.height;
            events->NativeSizeChanged(c.width, c.height);
        }
        if (c.x != s.spec.frame.x || c.y != s.spec.frame.y) {
            {
                std::lock_guard guard(s.frameMutex.mutex);
                s.spec.frame.x = c.x;
                s.spec.frame.y = c.y;
            }
            events->NativeMoved(c.x, c.y);
        }
        break;
    }
    case FocusIn:
    case FocusOut:
        if (s.inputContext != nullptr) {
            if (event.type == FocusIn)
                XSetICFocus(s.inputContext);
            else
                XUnsetICFocus(s.inputContext);
        }
        events->NativeActivated(event.type == FocusIn);
        break;
    case DestroyNotify:
        // Destroyed from outside (its own Close closes the connection before any report could come).
        if (event.xdestroywindow.window == s.window && !s.gone) {
            s.gone = true;
            NoteGone(s.display, s.window, true);
            events->NativeDestroyed();
        }
        break;
    case ClientMessage:
        if (event.xclient.message_type == s.protocolsAtom &&
            static_cast<Atom>(event.xclient.data.l[0]) == s.deleteAtom)
            events->NativeCloseRequested();
        else
            HandleDropMessage(&event);
        break;
    case SelectionRequest:
        AnswerSelectionRequest(&event);
        break;
    case SelectionNotify:
        if (event.xselection.property == s.dnd.property && s.dnd.property != 0)
            ReceiveDroppedList();
        else if (event.xselection.property == None && event.xselection.selection == s.dnd.selection)
            ListRefused();
        break;
    case KeyPress:
    case KeyRelease: {
        KeySym sym = 0;
        const std::string text = TypedText(&event.xkey, s.inputContext, &sym);
        // The key itself, as it is without Shift; the text says what it typed.
        const KeySym plain = XLookupKeysym(&event.xkey, 0);
        if (plain != NoSymbol)
            sym = plain;
        events->NativeKey(static_cast<uint32_t>(sym), Modifiers(event.xkey.state), event.type == KeyPress,
                          text);
        break;
    }
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        if (b.button == Button4 || b.button == Button5) {
            if (event.type == ButtonPress)
                events->NativeWheel(b.x, b.y, b.button == Button4 ? kNativeWheelNotch : -kNativeWheelNotch,
                                    Modifiers(b.state));
            break;
        }
        events->NativeButton(b.x, b.y, static_cast<int32_t>(b.button), event.type == ButtonPress,
                             Modifiers(b.state));
        break;
    }
    case MotionNotify:
        events->NativeMotion(event.xmotion.x, event.xmotion.y, Modifiers(event.xmotion.state));
        break;
    default:
        break;
    }
}

// ---- Menu windows ----

// ---- Drops from other programs ----

void NativeWindowX11::BecomeDropTarget() {
    State& s = *mState;
    char* names[] = {const_cast<char*>("XdndAware"),     const_cast<char*>("XdndEnter"),
                     const_cast<char*>("XdndPosition"),  const_cast<char*>("XdndStatus"),
                     const_cast<char*>("XdndLeave"),     const_cast<char*>("XdndDrop"),
                     const_cast<char*>("XdndFinished"),  const_cast<char*>("XdndSelection"),
                     const_cast<char*>("XdndTypeList"),  const_cast<char*>("XdndActionCopy"),
                     const_cast<char*>("text/uri-list"), const_cast<char*>("VELLATONE_DROP")};
    Atom atoms[12] = {};
    XInternAtoms(s.display, names, 12, False, atoms);
    State::DropAtoms& d = s.dnd;
    d.aware = atoms[0];
    d.enter = atoms[1];
    d.position = atoms[2];
    d.status = atoms[3];
    d.leave = atoms[4];
    d.drop = atoms[5];
    d.finished = atoms[6];
    d.selection = atoms[7];
    d.typeList = atoms[8];
    d.actionCopy = atoms[9];
    d.uriList = atoms[10];
    d.property = atoms[11];
    const Atom version = kDropVersion;
    XChangeProperty(s.display, s.window, d.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
}

namespace {

// A drag-and-drop message from this window to another one: the sender first, then four values.
void SendDropMessage(Display* display, Window from, Window to, unsigned long type, const long (&values)[4]) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.display = display;
    message.xclient.window = to;
    message.xclient.message_type = type;
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(from);
    for (int i = 0; i < 4; ++i)
        message.xclient.data.l[i + 1] = values[i];
    XSendEvent(display, to, False, NoEventMask, &message);
    XFlush(display);
}

} // namespace

void NativeWindowX11::SendDropReply(unsigned long type, long first, long second) {
    State& s = *mState;
    if (s.dragSource == 0)
        return;
    // The finished message carries the action third, the status message fifth.
    if (type == s.dnd.finished)
        SendDropMessage(s.display, s.window, s.dragSource, type, {first, second, 0, 0});
    else
        SendDropMessage(s.display, s.window, s.dragSource, type, {first, 0, 0, second});
}

void NativeWindowX11::HandleDropMessage(void* raw) {
    State& s = *mState;
    const XClientMessageEvent& m = static_cast<XEvent*>(raw)->xclient;
    const State::DropAtoms& d = s.dnd;
    if (d.aware == 0 || m.format != 32)
        return;
    const auto source = static_cast<Window>(m.data.l[0]);
    // Replies of the other program's window to a drag out of this one.
    if (m.message_type == d.status) {
        if (source == s.outTarget && s.outTarget != 0)
            s.outAccepted = (m.data.l[1] & 1) != 0;
        return;
    }
    if (m.message_type == d.finished) {
        if (source == s.outTarget && s.outDropped)
            EndDragOut();
        return;
    }
    if (m.message_type == d.enter) {
        ForgetDrag();
        s.dragSource = source;
        std::vector<Atom> types;
        if (m.data.l[1] & 1) {
            // More than three types: the source's list property, read within bounds.
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(s.display, source, d.typeList, 0, kMaxDropTypes, False, XA_ATOM, &type,
                                   &format, &count, &after, &data) == Success &&
                data != nullptr && format == 32) {
                const auto* list = reinterpret_cast<const unsigned long*>(data);
                types.assign(list, list + count);
            }
            if (data != nullptr)
                XFree(data);
        } else {
            for (int i = 2; i <= 4; ++i)
                types.push_back(static_cast<Atom>(m.data.l[i]));
        }
        s.dragOffersUris = std::find(types.begin(), types.end(), d.uriList) != types.end();
    } else if (m.message_type == d.position && source == s.dragSource) {
        const int rootX = static_cast<int>((m.data.l[2] >> 16) & 0xFFFF);
        const int rootY = static_cast<int>(m.data.l[2] & 0xFFFF);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(s.display, RootWindow(s.display, DefaultScreen(s.display)), s.window, rootX,
                              rootY, &x, &y, &child);
        s.dragX = x;
        s.dragY = y;
        // Accepted, with positions wanted everywhere in the window.
        SendDropReply(d.status, s.dragOffersUris ? 3 : 2,
                      s.dragOffersUris ? static_cast<long>(d.actionCopy) : 0);
        // The views under the pointer show what the drag carries: its files once they are read.
        if (!s.dragOffersUris) {
            if (s.events != nullptr)
                s.events->NativeDragOver(x, y, {});
        } else if (s.dragListArrived) {
            if (s.events != nullptr)
                s.events->NativeDragOver(x, y, s.dragPaths);
        } else if (!s.dragListAsked) {
            s.dragListAsked = true;
            XConvertSelection(s.display, d.selection, d.uriList, d.property, s.window,
                              static_cast<Time>(m.data.l[3]));
            XFlush(s.display);
        }
    } else if (m.message_type == d.leave && source == s.dragSource) {
        ForgetDrag();
        if (s.events != nullptr)
            s.events->NativeDragLeft();
    } else if (m.message_type == d.drop && source == s.dragSource) {
        if (!s.dragOffersUris) {
            // Not files (another program's data, or another running copy's private drags, whose
            // pointers mean nothing here): reported as a drop of no files.
            const int32_t x = s.dragX;
            const int32_t y = s.dragY;
            FinishDrop(false);
            if (s.events != nullptr)
                s.events->NativeFilesDropped(x, y, {});
            return;
        }
        if (s.dragListArrived) {
            DeliverDrop();
            return;
        }
        s.dropPending = true;
        if (!s.dragListAsked) {
            s.dragListAsked = true;
            XConvertSelection(s.display, d.selection, d.uriList, d.property, s.window,
                              static_cast<Time>(m.data.l[2]));
            XFlush(s.display);
        }
    }
}

void NativeWindowX11::ForgetDrag() {
    State& s = *mState;
    s.dragSource = 0;
    s.dragOffersUris = false;
    s.dragListAsked = false;
    s.dragListArrived = false;
    s.dropPending = false;
    s.dragPaths.clear();
}

void NativeWindowX11::DeliverDrop() {
    State& s = *mState;
    const int32_t x = s.dragX;
    const int32_t y = s.dragY;
    std::vector<std::string> paths = std::move(s.dragPaths);
    FinishDrop(!paths.empty());
    if (s.events != nullptr)
        s.events->NativeFilesDropped(x, y, paths);
}

void NativeWindowX11::ListRefused() {
    State& s = *mState;
    if (s.dropPending || s.dragSource == 0) {
        FinishDrop(false);
        return;
    }
    // Files offered but not given: shown as something that is no file, and dropped as such.
    s.dragListArrived = true;
    s.dragPaths.clear();
    if (s.events != nullptr)
        s.events->NativeDragOver(s.dragX, s.dragY, {});
}

void NativeWindowX11::ReceiveDroppedList() {
    State& s = *mState;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> paths;
    if (XGetWindowProperty(s.display, s.window, s.dnd.property, 0, long(kMaxUriListBytes / 4), True,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8)
        paths = DecodeUriList(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    // An answer for a drag that has left since is not wanted any more.
    if (s.dragSource == 0 || !s.dragListAsked)
        return;
    s.dragPaths = std::move(paths);
    s.dragListArrived = true;
    if (s.dropPending) {
        DeliverDrop();
        return;
    }
    if (s.events != nullptr)
        s.events->NativeDragOver(s.dragX, s.dragY, s.dragPaths);
}

void NativeWindowX11::FinishDrop(bool accepted) {
    State& s = *mState;
    SendDropReply(s.dnd.finished, accepted ? 1 : 0, accepted ? static_cast<long>(s.dnd.actionCopy) : 0);
    ForgetDrag();
}

// ---- Drags out to other programs ----

namespace {

// The XDND version of the window when it takes drops (0 when it does not).
long DropVersion(Display* display, Window window, Atom aware) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(display, window, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        version = static_cast<long>(*reinterpret_cast<const unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return version;
}

} // namespace

void NativeWindowX11::SendToDragTarget(unsigned long type, long second, long third, long fourth) {
    State& s = *mState;
    const long action = type == s.dnd.position ? static_cast<long>(s.dnd.actionCopy) : 0;
    SendDropMessage(s.display, s.window, s.outTarget, type, {second, third, fourth, action});
}

void NativeWindowX11::DragOutMove(int32_t screenX, int32_t screenY, const std::vector<std::string>& paths) {
    State& s = *mState;
    if (s.display == nullptr || s.window == 0 || s.dnd.aware == 0 || paths.empty())
        return;
    if (s.outDropped)
        EndDragOut();
    if (s.outPaths.empty())
        XSetSelectionOwner(s.display, s.dnd.selection, s.window, CurrentTime);
    s.outPaths = paths;
    // The deepest window under the point that takes drops (a window manager's frame may hold the
    // program's window, which carries the property).
    const Window root = RootWindow(s.display, DefaultScreen(s.display));
    Window at = root, found = 0;
    long version = 0;
    for (int depth = 0; depth < 16; ++depth) {
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(s.display, root, at, screenX, screenY, &x, &y, &child) || child == 0)
            break;
        at = child;
        if (at == s.window)
            break;
        if (const long v = DropVersion(s.display, at, s.dnd.aware); v >= 3) {
            found = at;
            version = std::min<long>(v, long(kDropVersion));
        }
    }
    if (found != s.outTarget) {
        if (s.outTarget != 0)
            SendToDragTarget(s.dnd.leave, 0, 0, 0);
        s.outTarget = found;
        s.outVersion = version;
        s.outAccepted = false;
        if (found != 0)
            SendToDragTarget(s.dnd.enter, version << 24, static_cast<long>(s.dnd.uriList), 0);
    }
    if (s.outTarget != 0)
        SendToDragTarget(s.dnd.position, 0, (long(screenX) << 16) | (long(screenY) & 0xFFFF), CurrentTime);
}

void NativeWindowX11::DragOutLeave() {
    State& s = *mState;
    if (s.display == nullptr)
        return;
    if (s.outTarget != 0 && !s.outDropped)
        SendToDragTarget(s.dnd.leave, 0, 0, 0);
    EndDragOut();
}

void NativeWindowX11::DragOutDrop() {
    State& s = *mState;
    if (s.display == nullptr)
        return;
    // Only a window that said it takes the files gets the drop; the others are left.
    if (s.outTarget == 0 || !s.outAccepted) {
        DragOutLeave();
        return;
    }
    s.outDropped = true;
    SendToDragTarget(s.dnd.drop, 0, CurrentTime, 0);
}

void NativeWindowX11::EndDragOut() {
    State& s = *mState;
    s.outTarget = 0;
    s.outVersion = 0;
    s.outAccepted = false;
    s.outDropped = false;
    s.outPaths.clear();
}

void NativeWindowX11::AnswerSelectionRequest(void* raw) {
    State& s = *mState;
    const XSelectionRequestEvent& r = static_cast<XEvent*>(raw)->xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = s.display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    // Only the files of the drag now under way, only as a URI list.
    if (r.selection == s.dnd.selection && r.target == s.dnd.uriList && !s.outPaths.empty() &&
        r.property != None) {
        const std::string list = EncodeUriList(s.outPaths);
        XChangeProperty(s.display, r.requestor, r.property, s.dnd.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
        reply.xselection.property = r.property;
    }
    XSendEvent(s.display, r.requestor, False, NoEventMask, &reply);
    XFlush(s.display);
}

unsigned long NativeWindowX11::DragOutTarget() const {
    return mState->outTarget;
}

bool NativeWindowX11::DragOutAccepted() const {
    return mState->outAccepted;
}

void NativeWindowX11::MakePopup(unsigned long typeAtom, unsigned long popupMenuAtom) {
    State& s = *mState;
    XWMHints* hints = XAllocWMHints();
    if (hints != nullptr) {
        hints->flags = InputHint;
        hints->input = False;
        XSetWMHints(s.display, s.window, hints);
        XFree(hints);
    }
    const Atom menu = popupMenuAtom;
    XChangeProperty(s.display, s.window, typeAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&menu), 1);
}

void NativeWindowX11::TryGrab() {
    State& s = *mState;
    if (s.display == nullptr || s.grabHeld)
        return;
    if (s.grabTriesLeft <= 0) {
        s.grabWanted = false;
        return;
    }
    --s.grabTriesLeft;
    // Events outside the window come to it too, relative to it: a click there dismisses a menu.
    const int pointer =
        XGrabPointer(s.display, s.window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (pointer != GrabSuccess) {
        XFlush(s.display);
        return;
    }
    const int keyboard = XGrabKeyboard(s.display, s.window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard != GrabSuccess) {
        XUngrabPointer(s.display, CurrentTime);
        XFlush(s.display);
        return;
    }
    XFlush(s.display);
    s.grabHeld = true;
    mGrabHeld.store(true);
}

void NativeWindowX11::GrabInput(bool grab) {
    State& s = *mState;
    if (s.display == nullptr)
        return;
    if (grab) {
        // Tried at the window thread's next wait, after what is pending has been presented: the grab's
        // round trips never hold up the picture. The map went out before it on this connection, so the
        // server sees the window viewable.
        s.grabWanted = true;
        s.grabTriesLeft = kGrabTries;
        return;
    }
    s.grabWanted = false;
    if (s.grabHeld) {
        XUngrabKeyboard(s.display, CurrentTime);
        XUngrabPointer(s.display, CurrentTime);
        XFlush(s.display);
    }
    s.grabHeld = false;
    mGrabHeld.store(false);
}

bool NativeWindowX11::HoldsInputGrab() const {
    return mGrabHeld.load();
}

bool NativeWindowX11::IsOverrideRedirect(unsigned long windowId) {
    InitialiseThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XWindowAttributes attributes{};
    XErrorHandler previous = XSetErrorHandler(CatchError);
    tErrorSeen = false;
    const Status status = XGetWindowAttributes(display, windowId, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return status != 0 && !tErrorSeen && attributes.override_redirect == True;
}

NativeRect NativeWindowX11::ServerFrame(unsigned long windowId) {
    InitialiseThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return NativeRect{};
    XWindowAttributes attributes{};
    XErrorHandler previous = XSetErrorHandler(CatchError);
    tErrorSeen = false;
    const Status status = XGetWindowAttributes(display, windowId, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    if (status == 0 || tErrorSeen)
        return NativeRect{};
    return NativeRect{attributes.x, attributes.y, attributes.width, attributes.height};
}

bool NativeWindowX11::PointerGrabbedElsewhere() {
    InitialiseThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const int result = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (result == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    XCloseDisplay(display);
    return result == AlreadyGrabbed;
}

bool NativeWindowX11::KeyboardGrabbedElsewhere() {
    InitialiseThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const int result =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return result == AlreadyGrabbed;
}
