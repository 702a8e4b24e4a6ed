// Starts a program on the X display and measures it as a person would see it: the time from the start
// to its first mapped top-level window, the processor time it uses while it sits idle afterwards, its
// resident memory then, and the time from a window manager's close request to its end.
//     vellatone-window-probe <settle ms> <idle ms> -- <command> [arguments...]
// Prints "map_ms=<n> idle_cpu_percent=<n> resident_mib=<n> quit_ms=<n>" (quit_ms=-1 when it had to be
// killed after 10 s).
#include <X11/Xlib.h>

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
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = NowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    Window mapped = 0;
    int status = 0;
    const int fd = ConnectionNumber(display);
    while (mapped == 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect)
                mapped = event.xmap.window;
        }
        if (mapped != 0)
            break;
        if (Exited(pid, &status) || NowMs() - start > 60000) {
            std::fprintf(stderr, "%s: the program mapped no window\n", argv[0]);
            kill(pid, SIGKILL);
            return 1;
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait{0, 2000};
        select(fd + 1, &set, nullptr, nullptr, &wait);
    }
    const double mapMs = NowMs() - start;

    usleep(useconds_t(settleMs) * 1000);
    const long long before = CpuTicks(pid);
    const double idleStart = NowMs();
    usleep(useconds_t(idleMs) * 1000);
    const long long after = CpuTicks(pid);
    const double idleSpan = NowMs() - idleStart;
    const double residentMiB = ResidentMiB(pid);
    const double cpuPercent = idleMs > 0 && before >= 0 ? 100.0 * double(after - before) * 1000.0 /
                                                              double(sysconf(_SC_CLK_TCK)) / idleSpan
                                                        : 0;

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = mapped;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    const double quitStart = NowMs();
    XSendEvent(display, mapped, False, NoEventMask, &close);
    XFlush(display);
    double quitMs = -1;
    while (NowMs() - quitStart < 10000) {
        if (Exited(pid, &status)) {
            quitMs = NowMs() - quitStart;
            break;
        }
        usleep(1000);
    }
    if (quitMs < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::printf("map_ms=%.1f idle_cpu_percent=%.2f resident_mib=%.1f quit_ms=%.1f\n", mapMs, cpuPercent,
                residentMiB, quitMs);
    XCloseDisplay(display);
    return 0;
}
