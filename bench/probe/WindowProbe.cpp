// Starts a program on the X display and measures it as a person would see it: the time from the start
// to its first mapped top-level window (a splash screen, if it shows one), to its main window mapped (the
// first top-level window whose title names a document: " - " in it, the program showing its composition),
// to that window first painted (its middle row and column no longer one colour), the processor time it
// uses while it sits idle afterwards, its resident memory then, and the time from a window manager's
// close request to its end.
//     vellatone-window-probe <settle ms> <idle ms> -- <command> [arguments...]
// Prints "map_ms=<n> main_map_ms=<n> painted_ms=<n> ready_ms=<n> idle_cpu_percent=<n> resident_mib=<n>
// quit_ms=<n>" (ready_ms is when the title named the document; main_map_ms, painted_ms and ready_ms are
// -1 when no title did so within 60 s, the largest mapped window then standing in for the main window
// and the settle counting from then; quit_ms=-1 when it had to be killed after 10 s).
// VELLATONE_PROBE_SMAPS=<file>: the program's memory map (/proc/<pid>/smaps) is copied there when the
// resident memory is read, to see what holds it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// User and system time of the process and its threads, in clock ticks.
long long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        if (i == 15)
            stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// The resident memory of the process, in MiB, from its status file; -1 when it cannot be read.
double ResidentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return double(std::atoll(line.c_str() + 6)) / 1024.0;
    return -1;
}

// A window may be gone by the time it is asked about: that error is not the probe's end.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

bool NamesDocument(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr)
        return false;
    const bool names = std::strstr(name, " - ") != nullptr;
    XFree(name);
    return names;
}

// Whether the window shows more than one colour along its middle row or column: drawn on, not a blank
// background. Reads two lines of pixels, nothing more.
bool ShowsDrawing(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable ||
        attributes.width < 2 || attributes.height < 2)
        return false;
    const int width = attributes.width, height = attributes.height;
    XImage* images[2] = {XGetImage(display, window, 0, height / 2, unsigned(width), 1, AllPlanes, ZPixmap),
                         XGetImage(display, window, width / 2, 0, 1, unsigned(height), AllPlanes, ZPixmap)};
    bool drawn = false;
    for (XImage* image : images) {
        if (image == nullptr)
            continue;
        const unsigned long first = XGetPixel(image, 0, 0);
        for (int y = 0; y < image->height && !drawn; ++y)
            for (int x = 0; x < image->width && !drawn; ++x)
                drawn = XGetPixel(image, x, y) != first;
        XDestroyImage(image);
    }
    return drawn;
}

// The largest of the windows still mapped, 0 for none.
Window LargestMapped(Display* display, const std::vector<Window>& windows) {
    Window largest = 0;
    long area = 0;
    for (const Window window : windows) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
            long(attributes.width) * attributes.height > area) {
            area = long(attributes.width) * attributes.height;
            largest = window;
        }
    }
    return largest;
}

bool Exited(pid_t pid, int* status) {
    return waitpid(pid, status, WNOHANG) == pid;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: %s <settle ms> <idle ms> -- <command> [arguments...]\n", argv[0]);
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    const int idleMs = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: no X display\n", argv[0]);
        return 2;
    }
    XSetErrorHandler(&IgnoreError);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = NowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    // Every top-level window the program maps, with its time; the main window is one of them.
    std::vector<Window> windows;
    std::vector<double> mapTimes;
    Window mapped = 0;
    double mapMs = -1, mainMapMs = -1, paintedMs = -1, readyMs = -1;
    int status = 0;
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
                if (mapMs < 0)
                    mapMs = NowMs() - start;
                windows.push_back(event.xmap.window);
                mapTimes.push_back(NowMs() - start);
            }
        }
        // Titles and pixels are read every 2 ms: round trips to the server, nothing asked of the program.
        for (size_t i = 0; mapped == 0 && i < windows.size(); ++i)
            if (NamesDocument(display, windows[i])) {
                mapped = windows[i];
                mainMapMs = mapTimes[i];
                readyMs = NowMs() - start;
            }
        if (mapped != 0 && paintedMs < 0 && ShowsDrawing(display, mapped))
            paintedMs = NowMs() - start;
        if (paintedMs >= 0)
            break;
        if (Exited(pid, &status) || (windows.empty() && NowMs() - start > 60000)) {
            std::fprintf(stderr, "%s: %s\n", argv[0],
                         windows.empty() ? "the program mapped no window"
                                         : "the program ended while starting");
            kill(pid, SIGKILL);
            return 1;
        }
        if (NowMs() - start > 60000) {
            if (mapped == 0)
                mapped = LargestMapped(display, windows);
            if (mapped == 0) {
                std::fprintf(stderr, "%s: the program's windows all closed\n", argv[0]);
                kill(pid, SIGKILL);
                return 1;
            }
            break;
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait{0, 2000};
        select(fd + 1, &set, nullptr, nullptr, &wait);
    }

    usleep(useconds_t(settleMs) * 1000);
    const long long before = CpuTicks(pid);
    const double idleStart = NowMs();
    usleep(useconds_t(idleMs) * 1000);
    const long long after = CpuTicks(pid);
    const double idleSpan = NowMs() - idleStart;
    const double residentMiB = ResidentMiB(pid);
    if (const char* smaps = std::getenv("VELLATONE_PROBE_SMAPS"); smaps != nullptr && *smaps != 0) {
        std::ifstream from("/proc/" + std::to_string(pid) + "/smaps");
        std::ofstream to(smaps);
        to << from.rdbuf();
    }
    const double cpuPercent = idleMs > 0 && before >= 0 ? 100.0 * double(after - before) * 1000.0 /
                                                              double(sysconf(_SC_CLK_TCK)) / idleSpan
                                                        : 0;

    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    auto requestClose = [&](Window window) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = protocols;
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(deleteWindow);
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &close);
        XFlush(display);
    };
    // VELLATONE_PROBE_CLOSE_ALL=1 (a first run that seeds the data): a question a first start asks keeps
    // the main window from closing, so every second each window still mapped is closed, newest first.
    const char* closeAll = std::getenv("VELLATONE_PROBE_CLOSE_ALL");
    const bool closeEveryWindow = closeAll != nullptr && std::strcmp(closeAll, "1") == 0;
    const double quitStart = NowMs();
    requestClose(mapped);
    double quitMs = -1, lastRound = quitStart;
    while (NowMs() - quitStart < 10000) {
        if (Exited(pid, &status)) {
            quitMs = NowMs() - quitStart;
            break;
        }
        if (closeEveryWindow && NowMs() - lastRound > 1000) {
            lastRound = NowMs();
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0) {
                // The tree lists children bottom to top: the newest mapped window is last.
                for (unsigned int i = count; i-- > 0;) {
                    XWindowAttributes attributes{};
                    if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                        attributes.map_state == IsViewable && !attributes.override_redirect) {
                        requestClose(children[i]);
                        break;
                    }
                }
                if (children != nullptr)
                    XFree(children);
            }
        }
        usleep(1000);
    }
    if (quitMs < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::printf("map_ms=%.1f main_map_ms=%.1f painted_ms=%.1f ready_ms=%.1f idle_cpu_percent=%.2f "
                "resident_mib=%.1f quit_ms=%.1f\n",
                mapMs, mainMapMs, paintedMs, readyMs, cpuPercent, residentMiB, quitMs);
    XCloseDisplay(display);
    return 0;
}
