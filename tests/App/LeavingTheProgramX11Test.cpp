// Every way out of the real program keeps the musician's edit. The program is started from its executable
// on a private X server, as a musician starts it, with a composition on its command line or none; the edit
// is typed on the master track (Tab, Tab, "1": a bar added), and F10 then opens the chord selector, whose
// window shows that the keys before it were handled. Then the program is left: by the window's close
// request, Ctrl+Q, SIGTERM or the X server's end. The composition file holds the edit afterwards, or the
// history kept for the next start does.
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"
#include "support/XTestInput.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kSeconds = 120;
const char* const kProductTitle = "Vellatone Music Prototyping v3.64 (x64)";

int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

std::vector<::Window> MappedWindowsTitled(Display* display, const std::string& text) {
    std::vector<::Window> found;
    XSync(display, False);
    auto* old = XSetErrorHandler(&IgnoreXError);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            char* name = nullptr;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                XFetchName(display, children[i], &name) && name != nullptr) {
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

int32 LengthOf(Song& song) {
    return song.ComputeFragmentLength(song.GetRoot());
}

// The composition's length as the file holds it; -1 when it does not load.
int32 FileLength(const std::string& path) {
    Song song;
    return song.Load(path.c_str()) == 0 ? LengthOf(song) : -1;
}

// The program's executable with its own documents folder (seeded as the harness seeds it) on the server.
class RealProgram {
public:
    RealProgram(XvfbServer& server, int32 autoSave)
        : mServer(server),
          mSeed(
              [autoSave](CxSettings& store) {
                  store.SetInt32("auto_save", autoSave);
                  store.SetInt32("firsttimeV2", 0);
                  store.SetString("lastver", "3.64");
                  store.ReplaceRect("win", CxRect(0, 0, 1100, 760));
              },
              false) {}
    ~RealProgram() {
        if (mPid > 0 && ::waitpid(mPid, nullptr, WNOHANG) == 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }

    std::string Data() const { return mSeed.Data(); }

    bool Start(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> environment = {"DISPLAY=" + mServer.Display(),
                                                "VELLATONE_DOCUMENTS=" + mSeed.Documents(),
                                                "XDG_CONFIG_HOME=" + mSeed.Documents() + "/.config",
                                                "VELLATONE_AUDIO=null", "HOME=" + mSeed.Documents()};
        for (char** each = environ; *each != nullptr; ++each) {
            const std::string entry = *each;
            if (entry.rfind("PATH=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0 ||
                entry.rfind("UBSAN_OPTIONS=", 0) == 0 || entry.rfind("LSAN_OPTIONS=", 0) == 0)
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
        const std::string program = VELLATONE_PROGRAM;
        return ::posix_spawn(&mPid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0;
    }

    // The first mapped window whose title holds text; 0 when none came.
    ::Window WaitForWindow(Display* display, const std::string& text) {
        std::vector<::Window> found;
        UIDriver::WaitUntil([&] { return !(found = MappedWindowsTitled(display, text)).empty(); }, kSeconds);
        return found.empty() ? 0 : found.front();
    }

    // The exit status, or -1 when the program did not end in time.
    int WaitForEnd() {
        int status = 0;
        if (!UIDriver::WaitUntil([&] { return ::waitpid(mPid, &status, WNOHANG) == mPid; }, kSeconds))
            return -1;
        mPid = 0;
        return status;
    }
    bool Running() const { return mPid > 0 && ::waitpid(mPid, nullptr, WNOHANG) == 0; }
    void Signal(int number) const { ::kill(mPid, number); }

private:
    XvfbServer& mServer;
    ProgramHarness mSeed;
    pid_t mPid = 0;
};

// Adds a bar on the master track with the keyboard and waits until the chord selector opened after it
// shows that the keys were handled.
bool TypeTheEdit(XTestInput& input, Display* display, ::Window main) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, main, &attributes))
        return false;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, main, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height - 40, &x, &y, &child);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    if (!input.Key(XK_Tab) || !input.Key(XK_Tab) || !input.Key(XK_1) || !input.Key(XK_F10))
        return false;
    return UIDriver::WaitUntil([&] { return !MappedWindowsTitled(display, "Chord Selector").empty(); }, kSeconds);
}

enum class Way { kCloseRequest, kCtrlQ, kTerminate, kServerEnds };

const char* NameOf(Way way) {
    switch (way) {
    case Way::kCloseRequest:
        return "close request";
    case Way::kCtrlQ:
        return "Ctrl+Q";
    case Way::kTerminate:
        return "SIGTERM";
    case Way::kServerEnds:
        return "X server ends";
    }
    return "";
}

// Leaves the program the given way and returns its exit status (-1 when it did not end).
// The X server's end takes the test's own connection along: it is closed first.
int Leave(Way way, RealProgram& program, XvfbServer& server, std::unique_ptr<XTestInput>& input,
          ::Window main) {
    switch (way) {
    case Way::kCloseRequest:
        input->SendCloseRequest(main);
        break;
    case Way::kCtrlQ:
        input->Key(XK_q, ControlMask);
        break;
    case Way::kTerminate:
        program.Signal(SIGTERM);
        break;
    case Way::kServerEnds:
        input.reset();
        server.End();
        break;
    }
    return program.WaitForEnd();
}

// With "auto_save" 1 (the default) each way out saves the composition that has a file; with 0 the two
// that cannot ask (a signal, the display's end) save it without a question.
TEST(LeavingTheProgramX11Test, EveryWayOutSavesAnEditedCompositionThatHasAFile) {
    struct Case {
        Way way;
        int32 autoSave;
    };
    for (const Case& c : {Case{Way::kCloseRequest, 1}, Case{Way::kCtrlQ, 1}, Case{Way::kTerminate, 1},
                          Case{Way::kServerEnds, 1}, Case{Way::kTerminate, 0}, Case{Way::kServerEnds, 0}}) {
        SCOPED_TRACE(std::string(NameOf(c.way)) + ", auto_save " + std::to_string(c.autoSave));
        XvfbServer server;
        if (server.Display().empty())
            GTEST_SKIP() << "Xvfb is not available";
        auto input = std::make_unique<XTestInput>(server.Display());
        if (!input->Available())
            GTEST_SKIP() << "XTEST is not available";
        RealProgram program(server, c.autoSave);
        const std::string composition = program.Data() + "/Song.qvCOMP";
        {
            Song song;
            ASSERT_EQ(song.Save(composition.c_str()), 0);
        }
        const int32 before = FileLength(composition);
        ASSERT_GT(before, 0);
        ASSERT_TRUE(program.Start({composition}));
        Display* display = input->Connection();
        const ::Window main = program.WaitForWindow(display, "Song.qvCOMP - ");
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(TypeTheEdit(*input, display, main));
        const int status = Leave(c.way, program, server, input, main);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_GT(FileLength(composition), before);
    }
}

} // namespace
