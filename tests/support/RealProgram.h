#pragma once
// The program's executable on a private X server, as a musician starts it: a documents folder seeded as
// the harness seeds it (the shipped data, the "Null" output, the test SoundFont) and made the program's
// HOME, the window at a frame the seed sets. The test sees only what the X server shows: its top-level
// windows by their titles, and their pictures. The program is killed when the object goes while it runs.
// X's headers come in here: include this after the program's own headers.

#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"
#include "support/Unprivileged.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace realprogram {

inline int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The mapped top-level windows whose title holds the text. A window may go between the listing and the
// questions about it: the default handler would end the test's process on that error.
inline std::vector<::Window> MappedWindowsTitled(Display* display, const std::string& text) {
    std::vector<::Window> found;
    XSync(display, False);
    auto* old = XSetErrorHandler(&IgnoreXError);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            char* name = nullptr;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && XFetchName(display, children[i], &name) &&
                name != nullptr) {
                if (std::string(name).find(text) != std::string::npos)
                    found.push_back(children[i]);
                XFree(name);
            }
        }
    }
    if (children != nullptr)
        XFree(children);
    XSync(display, False);
    XSetErrorHandler(old);
    return found;
}

// The window's title as the X server has it; empty for a window it no longer knows.
inline std::string TitleOf(Display* display, ::Window window) {
    XSync(display, False);
    auto* old = XSetErrorHandler(&IgnoreXError);
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    XSync(display, False);
    XSetErrorHandler(old);
    return title;
}

// The window's picture as the X server holds it now; empty (width 0) for a window it cannot give.
inline Screenshot PictureOf(Display* display, ::Window window) {
    Screenshot shot;
    XSync(display, False);
    auto* old = XSetErrorHandler(&IgnoreXError);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
        if (XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                                      unsigned(attributes.height), AllPlanes, ZPixmap)) {
            shot.width = attributes.width;
            shot.height = attributes.height;
            shot.pixels.reserve(size_t(shot.width) * size_t(shot.height));
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x)
                    shot.pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu);
            XDestroyImage(image);
        }
    }
    XSync(display, False);
    XSetErrorHandler(old);
    return shot;
}

// The screen point of the window's point (x, y), or of its middle.
inline bool ScreenPointOf(Display* display, ::Window window, int x, int y, int* screenX, int* screenY) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    ::Window child = 0;
    return XTranslateCoordinates(display, window, DefaultRootWindow(display),
                                 x >= 0 ? x : attributes.width / 2, y >= 0 ? y : attributes.height / 2,
                                 screenX, screenY, &child);
}

// The pointer over the window's point (x, y), or its middle: keys go to the window under the pointer.
inline void PointInto(Display* display, ::Window window, int x = -1, int y = -1) {
    int screenX = 0, screenY = 0;
    if (!ScreenPointOf(display, window, x, y, &screenX, &screenY))
        return;
    XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
    XSync(display, False);
}

// Whether two pictures differ at most by an open field's blinking caret: a run as slow as the blink (under
// ThreadSanitizer) would otherwise never see the window settle while a field is open.
inline bool SameButTheCaret(const Screenshot& a, const Screenshot& b) {
    constexpr int kCaretPixels = 48;
    if (a.width == 0 || a.width != b.width || a.height != b.height)
        return false;
    int differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i] && ++differing > kCaretPixels)
            return false;
    return true;
}

// The window's picture as the X server shows it, steady over three grabs in a row: a panel fading in, a
// list unfolding or a repaint under way changes it between grabs. Empty after the time-out.
inline Screenshot Steady(Display* display, ::Window window, int seconds = 120) {
    Screenshot last;
    int same = 0;
    UIDriver::WaitUntil(
        [&] {
            Screenshot now = PictureOf(display, window);
            same = SameButTheCaret(now, last) ? same + 1 : 0;
            last = std::move(now);
            return same >= 2;
        },
        seconds);
    return same >= 2 ? last : Screenshot{};
}

// Whether two pictures differ inside the part (pictures of different sizes, or none, always do).
inline bool Differs(const Screenshot& a, const Screenshot& b, CxRect part) {
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return true;
    for (int y = int(part.top); y < int(part.bottom) && y < a.height; ++y)
        for (int x = int(part.left); x < int(part.right) && x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y))
                return true;
    return false;
}

} // namespace realprogram

class RealProgram {
public:
    static constexpr int kSeconds = 120;

    RealProgram(const std::string& display, ProgramHarness& seed) : mDisplay(display), mSeed(seed) {}
    ~RealProgram() {
        if (mPid > 0 && ::waitpid(mPid, nullptr, WNOHANG) == 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    std::string Documents() const { return mSeed.Documents(); }
    std::string Data() const { return mSeed.Data(); }

    // Starts the executable with the arguments after its name; optionally in another working folder, or as
    // an unprivileged user when the test runs as root (for folders it may not write).
    bool Start(const std::vector<std::string>& arguments = {}, const std::string& folder = "",
               bool unprivileged = false) {
        // The programs of one test share a bridge, as two copies of a user's program do; those of tests
        // running beside it have their own, so none of them is told that another instance runs.
        std::vector<std::string> environment = {"DISPLAY=" + mDisplay,
                                                "VELLATONE_DOCUMENTS=" + mSeed.Documents(),
                                                "XDG_CONFIG_HOME=" + mSeed.Documents() + "/.config",
                                                "VELLATONE_AUDIO=null",
                                                "HOME=" + mSeed.Documents(),
                                                "VELLATONE_BRIDGE_PREFIX=vtreal" +
                                                    std::to_string(::getpid()) + "_"};
        for (char** each = environ; *each != nullptr; ++each) {
            const std::string entry = *each;
            if (entry.rfind("PATH=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0 ||
                entry.rfind("UBSAN_OPTIONS=", 0) == 0 || entry.rfind("LSAN_OPTIONS=", 0) == 0 ||
                entry.rfind("VELLATONE_DEFAULT_SOUNDFONT=", 0) == 0)
                environment.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> words = {"vellatone"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The unprivileged user runs a copy it can reach, with the shipped data the program finds beside
        // itself: the build may lie in a folder only root may enter.
        if (unprivileged && !mReachable)
            mReachable = std::make_unique<Unprivileged::Reachable>(VELLATONE_PROGRAM,
                                                                   std::vector<std::string>{"share"});
        const std::string program = unprivileged ? mReachable->Path() : std::string(VELLATONE_PROGRAM);
        if (program.empty())
            return false;
        std::fflush(nullptr);
        mPid = ::fork();
        if (mPid < 0)
            return false;
        if (mPid == 0) {
            if (!folder.empty() && ::chdir(folder.c_str()) != 0)
                ::_exit(120);
            if (unprivileged && Unprivileged::RunningAsRoot() &&
                (::setgroups(0, nullptr) != 0 || ::setgid(Unprivileged::kGroup) != 0 ||
                 ::setuid(Unprivileged::kUser) != 0))
                ::_exit(121);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(122);
        }
        return true;
    }

    // The first mapped window whose title holds text; 0 when none came.
    ::Window WaitForWindow(Display* display, const std::string& text, int seconds = kSeconds) {
        std::vector<::Window> found;
        UIDriver::WaitUntil(
            [&] { return !(found = realprogram::MappedWindowsTitled(display, text)).empty(); }, seconds);
        return found.empty() ? 0 : found.front();
    }
    // True once no window whose title holds text is mapped.
    bool WaitForNoWindow(Display* display, const std::string& text, int seconds = kSeconds) {
        return UIDriver::WaitUntil([&] { return realprogram::MappedWindowsTitled(display, text).empty(); },
                                   seconds);
    }

    // The exit status, or -1 when the program did not end in time.
    int WaitForEnd(int seconds = kSeconds) {
        int status = 0;
        if (!UIDriver::WaitUntil([&] { return ::waitpid(mPid, &status, WNOHANG) == mPid; }, seconds))
            return -1;
        mPid = 0;
        return status;
    }
    bool Running() const { return mPid > 0 && ::waitpid(mPid, nullptr, WNOHANG) == 0; }
    void Signal(int number) const { ::kill(mPid, number); }

private:
    std::string mDisplay;
    ProgramHarness& mSeed;
    std::unique_ptr<Unprivileged::Reachable> mReachable;
    pid_t mPid = 0;
};
