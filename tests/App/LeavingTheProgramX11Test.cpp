// Every way out of the real program keeps the musician's edit. The program is started from its executable
// on a private X server, as a musician starts it, with a composition on its command line or none; the edit
// is typed (F11, set up as the shortcut of "Add 1 Bar At Playback Position"), and F10 then opens the chord
// selector, whose window shows that the keys before it were handled. Then the program is left: by the
// window's close request, Ctrl+Q, SIGTERM or the X server's end. The composition file holds the edit
// afterwards, or the history kept for the next start does.
#include "BaseClasses/Song/Song.h"
#include "support/KeptWork.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"
#include "support/Unprivileged.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// X's headers last: their macros would clash with the program's names.
#include "support/RealProgram.h"
#include "support/XTestInput.h"

namespace {

using keptwork::FileLength;
using keptwork::KeptLengths;
using keptwork::LastSession;
using realprogram::MappedWindowsTitled;
using realprogram::PointInto;

constexpr int kSeconds = 120;
const char* const kProductTitle = "Vellatone Music Prototyping v3.64 (x64)";

bool WriteNewComposition(const std::string& path) {
    Song song;
    return song.Save(path.c_str()) == 0;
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

// A way out tried with one "auto_save" setting.
struct WayOut {
    Way way;
    int32 autoSave;
};

std::string NameOf(const WayOut& c) {
    return std::string(NameOf(c.way)) + ", auto_save " + std::to_string(c.autoSave);
}

// The program ended by itself with status 0 (-1: it did not end).
testing::AssertionResult EndedCleanly(int status) {
    if (status == -1)
        return testing::AssertionFailure() << "the program did not end";
    if (!WIFEXITED(status))
        return testing::AssertionFailure()
               << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WEXITSTATUS(status) != 0)
        return testing::AssertionFailure() << "ended with status " << WEXITSTATUS(status);
    return testing::AssertionSuccess();
}

// One run of the program: a private X server with input through XTEST, a documents folder seeded with
// the given "auto_save", and the program on that server. skip says why a machine has no such server; then
// nothing else is made.
struct Session {
    explicit Session(int32 autoSave) {
        if (server.Display().empty()) {
            skip = "Xvfb is not available";
            return;
        }
        input = std::make_unique<XTestInput>(server.Display());
        if (!input->Available()) {
            skip = "XTEST is not available";
            return;
        }
        seed = keptwork::TypedEditSeed(autoSave);
        program = std::make_unique<RealProgram>(server.Display(), *seed);
    }

    // Puts the pointer near the main window's foot, over the lanes, where the keys typed go.
    bool PointIntoTheLanes(::Window main) {
        Display* display = input->Connection();
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, main, &attributes))
            return false;
        PointInto(display, main, attributes.width / 2, attributes.height - 40);
        return true;
    }

    // Adds a bar on the master track with the keyboard and waits until the chord selector opened after it
    // shows that the keys were handled.
    bool TypeTheEdit(::Window main) {
        Display* display = input->Connection();
        if (!PointIntoTheLanes(main) || !input->Key(XK_F11) || !input->Key(XK_F10))
            return false;
        return UIDriver::WaitUntil([&] { return !MappedWindowsTitled(display, "Chord Selector").empty(); },
                                   kSeconds);
    }

    // Answers the quit's question with the key once its box shows.
    testing::AssertionResult Answer(KeySym key) {
        Display* display = input->Connection();
        const ::Window question = program->WaitForWindow(display, "Composition Changed");
        if (question == 0)
            return testing::AssertionFailure() << "no \"Composition Changed\" box";
        PointInto(display, question);
        if (!input->Key(key))
            return testing::AssertionFailure() << "the key could not be sent";
        return testing::AssertionSuccess();
    }

    // Leaves the program the given way and returns its exit status (-1 when it did not end).
    // The X server's end takes the test's own connection along: it is closed first.
    int Leave(Way way, ::Window main) {
        switch (way) {
        case Way::kCloseRequest:
            input->SendCloseRequest(main);
            break;
        case Way::kCtrlQ:
            input->Key(XK_q, ControlMask);
            break;
        case Way::kTerminate:
            program->Signal(SIGTERM);
            break;
        case Way::kServerEnds:
            input.reset();
            server.End();
            break;
        }
        return program->WaitForEnd();
    }

    XvfbServer server;
    std::unique_ptr<XTestInput> input;
    std::string skip;
    std::unique_ptr<ProgramHarness> seed;
    std::unique_ptr<RealProgram> program;
};

// "LastSession.txt" names the kept composition for the next start, and its kept history holds the edit.
void ExpectKeptForTheNextStart(RealProgram& program, const std::string& kept) {
    EXPECT_EQ(LastSession(program.Data() + "/Settings"), kept);
    const std::pair<int32, int32> lengths = KeptLengths(program.Data() + "/Settings", kept);
    EXPECT_GT(lengths.first, 0);
    EXPECT_GT(lengths.second, lengths.first);
}

// With "auto_save" 1 (the default) each way out saves the composition that has a file; with 0 the two
// that cannot ask (a signal, the display's end) save it without a question.
TEST(LeavingTheProgramX11Test, EveryWayOutSavesAnEditedCompositionThatHasAFile) {
    for (const WayOut& c :
         {WayOut{Way::kCloseRequest, 1}, WayOut{Way::kCtrlQ, 1}, WayOut{Way::kTerminate, 1},
          WayOut{Way::kServerEnds, 1}, WayOut{Way::kTerminate, 0}, WayOut{Way::kServerEnds, 0}}) {
        SCOPED_TRACE(NameOf(c));
        Session session(c.autoSave);
        if (!session.skip.empty())
            GTEST_SKIP() << session.skip;
        RealProgram& program = *session.program;
        const std::string composition = program.Data() + "/Song.qvCOMP";
        ASSERT_TRUE(WriteNewComposition(composition));
        const int32 before = FileLength(composition);
        ASSERT_GT(before, 0);
        ASSERT_TRUE(program.Start({composition}));
        Display* display = session.input->Connection();
        const ::Window main = program.WaitForWindow(display, "Song.qvCOMP - ");
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(session.TypeTheEdit(main));
        const int status = session.Leave(c.way, main);
        ASSERT_TRUE(EndedCleanly(status));
        EXPECT_GT(FileLength(composition), before);
    }
}

// An untitled composition cannot be saved unasked: each way out keeps it in the untitled history beside the
// settings, and "LastSession.txt" names it for the next start.
TEST(LeavingTheProgramX11Test, AnEditedUntitledCompositionIsKeptForTheNextStart) {
    for (const WayOut& c :
         {WayOut{Way::kCloseRequest, 1}, WayOut{Way::kTerminate, 0}, WayOut{Way::kServerEnds, 1}}) {
        SCOPED_TRACE(NameOf(c));
        Session session(c.autoSave);
        if (!session.skip.empty())
            GTEST_SKIP() << session.skip;
        RealProgram& program = *session.program;
        ASSERT_TRUE(program.Start());
        Display* display = session.input->Connection();
        const ::Window main = program.WaitForWindow(display, "(Unsaved) - ");
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(session.TypeTheEdit(main));
        const int status = session.Leave(c.way, main);
        ASSERT_TRUE(EndedCleanly(status));
        ExpectKeptForTheNextStart(program, program.Data() + "/Untitled.qvCOMP");
    }
}

// With "auto_save" 0 the quit asks; Escape (Cancel) keeps the program running with the edit, and the next
// quit asks again, where Return (Yes) saves.
TEST(LeavingTheProgramX11Test, WithoutAutoSaveTheQuitAsksAndCancelKeepsTheProgram) {
    Session session(0);
    if (!session.skip.empty())
        GTEST_SKIP() << session.skip;
    RealProgram& program = *session.program;
    const std::string composition = program.Data() + "/Song.qvCOMP";
    ASSERT_TRUE(WriteNewComposition(composition));
    const int32 before = FileLength(composition);
    ASSERT_TRUE(program.Start({composition}));
    Display* display = session.input->Connection();
    const ::Window main = program.WaitForWindow(display, "Song.qvCOMP - ");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(session.TypeTheEdit(main));
    session.input->SendCloseRequest(main);
    ASSERT_TRUE(session.Answer(XK_Escape));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return MappedWindowsTitled(display, "Composition Changed").empty(); }, kSeconds));
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(FileLength(composition), before);

    // The window drops keys until the box has quite gone; its close request comes through.
    session.input->SendCloseRequest(main);
    ASSERT_TRUE(session.Answer(XK_Return));
    const int status = program.WaitForEnd();
    ASSERT_TRUE(EndedCleanly(status));
    EXPECT_GT(FileLength(composition), before);
}

// A signal or the display's end while a box waits for an answer (the quit's question, the file panel that
// its Yes opens for an untitled composition) ends the box as a cancel would, and the clean-up keeps the
// work at once: saved into its file, or kept for the next start.
TEST(LeavingTheProgramX11Test, ASignalOrTheDisplaysEndWhileABoxIsOpenStillKeepsTheWork) {
    struct Case {
        Way way;
        bool untitled;
        const char* box;
    };
    for (const Case& c : {Case{Way::kTerminate, false, "Composition Changed"},
                          Case{Way::kServerEnds, false, "Composition Changed"},
                          Case{Way::kTerminate, true, "Save Composition"}}) {
        SCOPED_TRACE(std::string(NameOf(c.way)) + " over \"" + c.box + "\"");
        Session session(0);
        if (!session.skip.empty())
            GTEST_SKIP() << session.skip;
        RealProgram& program = *session.program;
        const std::string composition = program.Data() + "/Song.qvCOMP";
        int32 before = 0;
        if (!c.untitled) {
            ASSERT_TRUE(WriteNewComposition(composition));
            before = FileLength(composition);
        }
        ASSERT_TRUE(c.untitled ? program.Start() : program.Start({composition}));
        Display* display = session.input->Connection();
        const ::Window main = program.WaitForWindow(display, c.untitled ? "(Unsaved) - " : "Song.qvCOMP - ");
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(session.TypeTheEdit(main));
        ASSERT_TRUE(session.input->Key(XK_q, ControlMask));
        const ::Window question = program.WaitForWindow(display, "Composition Changed");
        ASSERT_NE(question, 0u);
        if (c.untitled) {
            PointInto(display, question);
            ASSERT_TRUE(session.input->Key(XK_Return));
        }
        ASSERT_NE(program.WaitForWindow(display, c.box), 0u);
        const int status = session.Leave(c.way, main);
        ASSERT_TRUE(EndedCleanly(status));
        if (c.untitled) {
            ExpectKeptForTheNextStart(program, program.Data() + "/Untitled.qvCOMP");
        } else {
            EXPECT_GT(FileLength(composition), before);
        }
    }
}

// Starts the program (unprivileged when the test runs as root) on a new composition in the folder
// "Locked", which stops taking new files once the composition's history is made; with historyToo its
// history folder stops as well, as on a file system that turned read-only. The main window, or 0.
::Window StartInALockedFolder(RealProgram& program, ProgramHarness& seed, Display* display,
                              const std::string& locked, const std::string& composition,
                              bool historyToo = false, const char* name = nullptr, mode_t mode = 0644) {
    if (!std::filesystem::create_directory(locked))
        return 0;
    Song song;
    if (name != nullptr)
        song.SetName(name);
    if (song.Save(composition.c_str()) != 0 || ::chmod(composition.c_str(), mode) != 0 ||
        !Unprivileged::HandOver(seed.Documents()) || !program.Start({composition}, "", true))
        return 0;
    const ::Window main = program.WaitForWindow(display, "Song.qvCOMP - ");
    if (main == 0 || !UIDriver::WaitUntil(
                         [&] { return std::filesystem::exists(composition + ".history/index"); }, kSeconds))
        return 0;
    if (historyToo && ::chmod((composition + ".history").c_str(), 0555) != 0)
        return 0;
    return ::chmod(locked.c_str(), 0555) == 0 ? main : 0;
}

// The "Save Error" box of a failed save goes once a later save of the same composition succeeds: no box
// says the work is not saved while it is.
TEST(LeavingTheProgramX11Test, ASaveThatSucceedsEndsTheBoxOfTheFailedOne) {
    Session session(1);
    if (!session.skip.empty())
        GTEST_SKIP() << session.skip;
    RealProgram& program = *session.program;
    const std::string locked = program.Data() + "/Locked";
    const std::string composition = locked + "/Song.qvCOMP";
    Display* display = session.input->Connection();
    const ::Window main = StartInALockedFolder(program, *session.seed, display, locked, composition);
    ASSERT_NE(main, 0u);
    const int32 before = FileLength(composition);
    ASSERT_TRUE(session.TypeTheEdit(main));
    ASSERT_TRUE(session.input->Key(XK_s, ControlMask));
    ASSERT_NE(program.WaitForWindow(display, "Save Error"), 0u);
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    ASSERT_TRUE(session.PointIntoTheLanes(main));
    ASSERT_TRUE(session.input->Key(XK_s, ControlMask));
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return MappedWindowsTitled(display, "Save Error").empty(); }, kSeconds));
    EXPECT_GT(FileLength(composition), before);
    EXPECT_TRUE(program.Running());
    const int status = session.Leave(Way::kCloseRequest, main);
    ASSERT_TRUE(EndedCleanly(status));
}

// A save into a folder that cannot be written: with "auto_save" 1 the quit keeps the edit in the history
// for the next start and the old file stays whole; with 0 the answer Yes reports the failure in a box and
// the program stays, and a signal then keeps the edit the same way.
TEST(LeavingTheProgramX11Test, ASaveThatFailsKeepsTheEditForTheNextStart) {
    for (const int32 autoSave : {1, 0}) {
        SCOPED_TRACE("auto_save " + std::to_string(autoSave));
        Session session(autoSave);
        if (!session.skip.empty())
            GTEST_SKIP() << session.skip;
        RealProgram& program = *session.program;
        const std::string locked = program.Data() + "/Locked";
        const std::string composition = locked + "/Song.qvCOMP";
        Display* display = session.input->Connection();
        const ::Window main = StartInALockedFolder(program, *session.seed, display, locked, composition);
        ASSERT_NE(main, 0u);
        const int32 before = FileLength(composition);
        ASSERT_TRUE(session.TypeTheEdit(main));
        session.input->SendCloseRequest(main);
        if (autoSave == 0) {
            ASSERT_TRUE(session.Answer(XK_Return));
            const ::Window failure = program.WaitForWindow(display, "Save Error");
            ASSERT_NE(failure, 0u);
            EXPECT_TRUE(program.Running());
            session.input->SendCloseRequest(failure);
            ASSERT_TRUE(UIDriver::WaitUntil(
                [&] { return MappedWindowsTitled(display, "Save Error").empty(); }, kSeconds));
            program.Signal(SIGTERM);
        }
        const int status = program.WaitForEnd();
        ::chmod(locked.c_str(), 0755);
        ASSERT_TRUE(EndedCleanly(status));
        EXPECT_EQ(FileLength(composition), before);
        EXPECT_EQ(LastSession(program.Data() + "/Settings"), composition);
        const std::pair<int32, int32> lengths = KeptLengths(program.Data() + "/Settings", composition);
        EXPECT_GT(lengths.second, before);
    }
}

// Neither the composition's folder nor its history folder takes a file (a file system turned read-only):
// Ctrl+S reports the failure, and the quit that follows keeps the edit in the data folder, as private as
// the composition was, whose history the next start recovers, the edit in it.
TEST(LeavingTheProgramX11Test, AFailedSaveWhereNothingCanBeWrittenKeepsTheEditInTheDataFolder) {
    for (const WayOut& c : {WayOut{Way::kCloseRequest, 1}, WayOut{Way::kTerminate, 0}}) {
        SCOPED_TRACE(NameOf(c));
        Session session(c.autoSave);
        if (!session.skip.empty())
            GTEST_SKIP() << session.skip;
        RealProgram& program = *session.program;
        const std::string locked = program.Data() + "/Locked";
        const std::string composition = locked + "/Song.qvCOMP";
        Display* display = session.input->Connection();
        const ::Window main =
            StartInALockedFolder(program, *session.seed, display, locked, composition, true, "Kept", 0600);
        ASSERT_NE(main, 0u);
        const int32 before = FileLength(composition);
        ASSERT_TRUE(session.TypeTheEdit(main));
        ASSERT_TRUE(session.PointIntoTheLanes(main));
        ASSERT_TRUE(session.input->Key(XK_s, ControlMask));
        const ::Window failure = program.WaitForWindow(display, "Save Error");
        ASSERT_NE(failure, 0u);
        session.input->SendCloseRequest(failure);
        ASSERT_TRUE(program.WaitForNoWindow(display, "Save Error"));
        const int status = session.Leave(c.way, main);
        ASSERT_TRUE(EndedCleanly(status));
        EXPECT_EQ(FileLength(composition), before);
        const std::string kept = program.Data() + "/Untitled.qvCOMP";
        ASSERT_EQ(LastSession(program.Data() + "/Settings"), kept);
        struct stat info {};
        ASSERT_EQ(::stat((kept + ".history").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        for (const auto& entry : std::filesystem::directory_iterator(kept + ".history")) {
            ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u) << entry.path();
        }
        // Read as another program would, leaving "LastSession.txt" to the next start; what this test
        // rewrote there goes back to the program's user.
        EXPECT_GT(KeptLengths(program.Documents() + "/Reader", kept).second, before);
        ASSERT_TRUE(Unprivileged::HandOver(session.seed->Documents()));

        // The next start shows it (under no file: its own cannot take it), and leaving keeps it again.
        ASSERT_TRUE(program.Start({}, "", true));
        const ::Window again =
            program.WaitForWindow(display, std::string("(Unsaved) - ") + kProductTitle + " - Kept");
        ASSERT_NE(again, 0u);
        const int next = session.Leave(c.way, again);
        ::chmod(locked.c_str(), 0755);
        ::chmod((composition + ".history").c_str(), 0755);
        ASSERT_NE(next, -1);
        EXPECT_TRUE(EndedCleanly(next));
        ASSERT_EQ(LastSession(program.Data() + "/Settings"), kept);
        EXPECT_GT(KeptLengths(program.Data() + "/Settings", kept).second, before);
    }
}

// Nothing can be kept at the first quit (the composition's folder, its history and the data folder all
// refuse files): the box says so and Cancel keeps the program. Once the data folder takes files again, the
// next quit keeps the edit there for the next start.
TEST(LeavingTheProgramX11Test, AQuitThatCouldKeepNothingKeepsTheEditOnceTheDataFolderTakesFiles) {
    Session session(1);
    if (!session.skip.empty())
        GTEST_SKIP() << session.skip;
    RealProgram& program = *session.program;
    const std::string locked = program.Data() + "/Locked";
    const std::string composition = locked + "/Song.qvCOMP";
    Display* display = session.input->Connection();
    const ::Window main = StartInALockedFolder(program, *session.seed, display, locked, composition, true);
    ASSERT_NE(main, 0u);
    const int32 before = FileLength(composition);
    ASSERT_TRUE(session.TypeTheEdit(main));
    ASSERT_EQ(::chmod(program.Data().c_str(), 0555), 0);
    session.input->SendCloseRequest(main);
    const ::Window question = program.WaitForWindow(display, "Composition Changed");
    ::chmod(program.Data().c_str(), 0755);
    ASSERT_NE(question, 0u);
    PointInto(display, question);
    ASSERT_TRUE(session.input->Key(XK_Escape));
    ASSERT_TRUE(program.WaitForNoWindow(display, "Composition Changed"));
    EXPECT_TRUE(program.Running());

    session.input->SendCloseRequest(main);
    const int status = program.WaitForEnd(20);
    ::chmod(locked.c_str(), 0755);
    ::chmod((composition + ".history").c_str(), 0755);
    ASSERT_TRUE(EndedCleanly(status));
    const std::string kept = program.Data() + "/Untitled.qvCOMP";
    EXPECT_EQ(LastSession(program.Data() + "/Settings"), kept);
    EXPECT_GT(KeptLengths(program.Documents() + "/Reader", kept).second, before);
}

// Work kept for the next start is offered whatever the command line names: it comes back first, and the
// file replaces it only through the question Open asks. Cancel keeps it, and the start after that offers
// it again: a kept history is never emptied unseen.
TEST(LeavingTheProgramX11Test, KeptWorkIsOfferedWhenTheNextStartOpensAFile) {
    Session session(1);
    if (!session.skip.empty())
        GTEST_SKIP() << session.skip;
    RealProgram& program = *session.program;
    const std::string composition = program.Data() + "/Song.qvCOMP";
    const std::string kept = program.Data() + "/Untitled.qvCOMP";
    ASSERT_TRUE(WriteNewComposition(composition));
    Display* display = session.input->Connection();
    ASSERT_TRUE(program.Start());
    const ::Window main = program.WaitForWindow(display, "(Unsaved) - ");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(session.TypeTheEdit(main));
    // Read as another program would, leaving "LastSession.txt" to the next start.
    const auto keptForTheNextStart = [&] {
        EXPECT_EQ(LastSession(program.Data() + "/Settings"), kept);
        const std::pair<int32, int32> lengths = KeptLengths(program.Documents() + "/Reader", kept);
        EXPECT_GT(lengths.first, 0);
        EXPECT_GT(lengths.second, lengths.first);
    };
    const int first = session.Leave(Way::kTerminate, main);
    ASSERT_TRUE(EndedCleanly(first));
    keptForTheNextStart();

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start) + " with the file");
        ASSERT_TRUE(program.Start({composition}));
        std::vector<::Window> question;
        ASSERT_TRUE(UIDriver::WaitUntil(
            [&] {
                question = MappedWindowsTitled(display, "Composition Changed");
                return !question.empty() || !MappedWindowsTitled(display, "Song.qvCOMP - ").empty();
            },
            kSeconds));
        ASSERT_FALSE(question.empty()) << "the file opened over the kept work unasked";
        PointInto(display, question.front());
        ASSERT_TRUE(session.input->Key(XK_Escape));
        ASSERT_TRUE(program.WaitForNoWindow(display, "Composition Changed"));
        const ::Window shown = program.WaitForWindow(display, "(Unsaved) - ");
        ASSERT_NE(shown, 0u);
        EXPECT_TRUE(MappedWindowsTitled(display, "Song.qvCOMP - ").empty());
        const int status = session.Leave(Way::kTerminate, shown);
        ASSERT_TRUE(EndedCleanly(status));
        keptForTheNextStart();
    }
}

// A start with Ctrl held loads no composition, the kept work included: that work stays for the start after
// it, which brings it back. The Ctrl start leaves the kept history and the note naming it exactly as it
// found them; untitled work of its own that it keeps at its end goes beside them under a name of its own,
// named by a note of its own, for a start after the kept work is settled.
TEST(LeavingTheProgramX11Test, KeptWorkOutlastsAStartWithCtrlHeld) {
    for (const bool ownWork : {false, true}) {
        SCOPED_TRACE(ownWork ? "the Ctrl start keeps work of its own" : "the Ctrl start changes nothing");
        Session session(1);
        if (!session.skip.empty())
            GTEST_SKIP() << session.skip;
        RealProgram& program = *session.program;
        const std::string kept = program.Data() + "/Untitled.qvCOMP";
        const std::string settings = program.Data() + "/Settings";
        Display* display = session.input->Connection();
        ASSERT_TRUE(program.Start());
        const ::Window main = program.WaitForWindow(display, "(Unsaved) - ");
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(session.TypeTheEdit(main));
        const auto keptForTheNextStart = [&](const char* after) {
            SCOPED_TRACE(after);
            EXPECT_EQ(LastSession(settings), kept);
            const std::pair<int32, int32> lengths = KeptLengths(program.Documents() + "/Reader", kept);
            EXPECT_GT(lengths.first, 0);
            EXPECT_GT(lengths.second, lengths.first);
        };
        ASSERT_TRUE(EndedCleanly(session.Leave(Way::kTerminate, main)));
        keptForTheNextStart("after the first start");
        // The note and every file of the kept history, byte for byte.
        const auto bytesOf = [](const std::filesystem::path& path) {
            std::ifstream stream(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        };
        const auto snapshot = [&] {
            std::vector<std::pair<std::string, std::string>> files{
                {"LastSession.txt", bytesOf(settings + "/LastSession.txt")}};
            for (const auto& entry : std::filesystem::directory_iterator(kept + ".history"))
                files.emplace_back(entry.path().filename().string(), bytesOf(entry.path()));
            return files;
        };
        const std::vector<std::pair<std::string, std::string>> found = snapshot();

        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XSync(display, False);
        const bool started = program.Start();
        const ::Window skipping = started ? program.WaitForWindow(display, "(Unsaved) - ") : 0;
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        XSync(display, False);
        ASSERT_NE(skipping, 0u);
        if (ownWork) {
            ASSERT_TRUE(session.TypeTheEdit(skipping));
            ASSERT_TRUE(EndedCleanly(session.Leave(Way::kTerminate, skipping)));
        } else {
            ASSERT_TRUE(EndedCleanly(session.Leave(Way::kCloseRequest, skipping)));
        }
        keptForTheNextStart("after the start with Ctrl held");
        const std::vector<std::pair<std::string, std::string>> left = snapshot();
        ASSERT_EQ(left.size(), found.size());
        for (const auto& [name, bytes] : found) {
            const std::string path =
                name == "LastSession.txt" ? settings + "/" + name : kept + ".history/" + name;
            EXPECT_EQ(bytesOf(path), bytes) << name;
        }
        // The Ctrl start's own work, where a note of its own names it.
        const auto ownNotes = [&] {
            std::vector<std::string> named;
            for (const auto& entry : std::filesystem::directory_iterator(settings))
                if (entry.path().filename().string().rfind("KeptSession-", 0) == 0) {
                    const std::string text = bytesOf(entry.path());
                    named.push_back(text.substr(0, text.find('\0')));
                }
            return named;
        };
        const std::vector<std::string> ownKept = ownNotes();
        ASSERT_EQ(ownKept.size(), ownWork ? 1u : 0u);
        if (ownWork) {
            EXPECT_NE(ownKept[0], kept);
            EXPECT_EQ(ownKept[0].rfind(program.Data() + "/Untitled-", 0), 0u) << ownKept[0];
            const std::pair<int32, int32> lengths = KeptLengths(program.Documents() + "/Reader", ownKept[0]);
            EXPECT_GT(lengths.first, 0);
            EXPECT_GT(lengths.second, lengths.first);
        }

        ASSERT_TRUE(program.Start());
        const ::Window back = program.WaitForWindow(display, "(Unsaved) - ");
        ASSERT_NE(back, 0u);
        // Brought back, the kept history is open: the program holds its folder's lock.
        const auto heldOpen = [&] {
            struct stat info {};
            if (::stat((kept + ".history").c_str(), &info) != 0)
                return false;
            std::ifstream locks("/proc/locks");
            const std::string inode = ":" + std::to_string(info.st_ino) + " ";
            for (std::string line; std::getline(locks, line);)
                if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
                    return true;
            return false;
        };
        ASSERT_TRUE(UIDriver::WaitUntil(heldOpen, kSeconds));
        ASSERT_TRUE(EndedCleanly(session.Leave(Way::kTerminate, back)));
        keptForTheNextStart("after the start that brought it back");
        // The kept work came back first; the Ctrl start's waits its turn.
        EXPECT_EQ(ownNotes(), ownKept);
    }
}

// A main window destroyed from outside (a tool, a window manager that kills it) counts as a close request
// that can ask nothing: the program keeps the edit as a signal does, saved into its file or kept for the
// next start, and ends by itself, every thread with it.
TEST(LeavingTheProgramX11Test, AMainWindowDestroyedFromOutsideKeepsTheEditAndEndsTheProgram) {
    for (const bool untitled : {false, true}) {
        SCOPED_TRACE(untitled ? "untitled" : "with a file");
        Session session(0);
        if (!session.skip.empty())
            GTEST_SKIP() << session.skip;
        RealProgram& program = *session.program;
        const std::string composition = program.Data() + "/Song.qvCOMP";
        ASSERT_TRUE(WriteNewComposition(composition));
        const int32 before = FileLength(composition);
        ASSERT_TRUE(untitled ? program.Start() : program.Start({composition}));
        Display* display = session.input->Connection();
        const ::Window main = program.WaitForWindow(display, untitled ? "(Unsaved) - " : "Song.qvCOMP - ");
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(session.TypeTheEdit(main));
        XDestroyWindow(display, main);
        XSync(display, False);
        const int status = program.WaitForEnd(20);
        ASSERT_TRUE(EndedCleanly(status));
        if (untitled) {
            ExpectKeptForTheNextStart(program, program.Data() + "/Untitled.qvCOMP");
        } else {
            EXPECT_GT(FileLength(composition), before);
        }
    }
}

// An edit made just after opening comes within the write interval of the opening's own write; with no
// edit after it, it reaches the history all the same once the interval has passed: killed with SIGKILL
// 15 s after the edit, the program leaves it in the composition's history.
TEST(LeavingTheProgramX11Test, AnEditHeldBackByTheWriteIntervalSurvivesAKill) {
    Session session(1);
    if (!session.skip.empty())
        GTEST_SKIP() << session.skip;
    RealProgram& program = *session.program;
    const std::string composition = program.Data() + "/Song.qvCOMP";
    ASSERT_TRUE(WriteNewComposition(composition));
    const int32 before = FileLength(composition);
    ASSERT_TRUE(program.Start({composition}));
    Display* display = session.input->Connection();
    const ::Window main = program.WaitForWindow(display, "Song.qvCOMP - ");
    ASSERT_NE(main, 0u);
    const std::string reader = program.Documents() + "/Reader";
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return KeptLengths(reader, composition).first == before; }, kSeconds));
    ASSERT_TRUE(session.TypeTheEdit(main));
    UIDriver::WaitUntil([&] { return KeptLengths(reader, composition).second > before; }, 15);
    program.Signal(SIGKILL);
    const int status = program.WaitForEnd();
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::pair<int32, int32> lengths = KeptLengths(reader, composition);
    EXPECT_EQ(lengths.first, before);
    EXPECT_GT(lengths.second, before);
    EXPECT_EQ(FileLength(composition), before);
}

// Starts that change nothing leave the composition's history as the first left it: one version.
TEST(LeavingTheProgramX11Test, StartsThatChangeNothingAddNoVersion) {
    Session session(1);
    if (!session.skip.empty())
        GTEST_SKIP() << session.skip;
    RealProgram& program = *session.program;
    const std::string composition = program.Data() + "/Song.qvCOMP";
    ASSERT_TRUE(WriteNewComposition(composition));
    Display* display = session.input->Connection();
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_TRUE(program.Start({composition}));
        const ::Window main = program.WaitForWindow(display, "Song.qvCOMP - ");
        ASSERT_NE(main, 0u);
        const int status = session.Leave(Way::kCloseRequest, main);
        ASSERT_TRUE(EndedCleanly(status));
    }
    History history;
    history.SetSettingsFolder((program.Documents() + "/Reader").c_str());
    history.Open(composition.c_str());
    EXPECT_EQ(history.CountVersions(), 1);
    history.Close();
}

// A second copy of the program, started while the first runs, is ended by a signal after an edit of its
// untitled composition; the first then quits. The next start brings back the second one's edit.
TEST(LeavingTheProgramX11Test, ASecondProgramsKeptEditIsRecoveredByTheNextStart) {
    Session session(1);
    if (!session.skip.empty())
        GTEST_SKIP() << session.skip;
    RealProgram& first = *session.program;
    RealProgram second(session.server.Display(), *session.seed);
    const std::string composition = first.Data() + "/Song.qvCOMP";
    ASSERT_TRUE(WriteNewComposition(composition));
    Display* display = session.input->Connection();
    ASSERT_TRUE(first.Start({composition}));
    const ::Window firstMain = first.WaitForWindow(display, "Song.qvCOMP - ");
    ASSERT_NE(firstMain, 0u);
    ASSERT_TRUE(second.Start());
    const ::Window secondMain = second.WaitForWindow(display, "(Unsaved) - ");
    ASSERT_NE(secondMain, 0u);
    ASSERT_TRUE(session.TypeTheEdit(secondMain));
    second.Signal(SIGTERM);
    const int ended = second.WaitForEnd();
    ASSERT_NE(ended, -1);
    EXPECT_TRUE(EndedCleanly(ended));
    ASSERT_TRUE(first.WaitForNoWindow(display, "Chord Selector"));
    ASSERT_TRUE(session.input->SendCloseRequest(firstMain));
    const int firstEnded = first.WaitForEnd();
    ASSERT_NE(firstEnded, -1);
    EXPECT_TRUE(EndedCleanly(firstEnded));

    // Recovered, it counts as changed: leaving it ("auto_save" 1, no file) keeps it again, edit and all.
    ASSERT_TRUE(first.Start());
    const ::Window again = first.WaitForWindow(display, "(Unsaved) - ");
    ASSERT_NE(again, 0u);
    ASSERT_TRUE(session.input->SendCloseRequest(again));
    const int status = first.WaitForEnd();
    ASSERT_TRUE(EndedCleanly(status));
    const std::string kept = LastSession(first.Data() + "/Settings");
    ASSERT_FALSE(kept.empty());
    const std::pair<int32, int32> lengths = KeptLengths(first.Documents() + "/Reader", kept);
    EXPECT_GT(lengths.second, lengths.first);
    EXPECT_GT(lengths.first, 0);
}

// Names the command line gives: one beginning with '-' (alone, or after "--") and one holding a
// backslash open, the title shows them whole, the edit saves back into the same file and the history
// beside it holds the edit.
TEST(LeavingTheProgramX11Test, CommandLineNamesOpenAndSaveBack) {
    struct Case {
        std::vector<std::string> arguments;
        std::string file;
        std::string title;
    };
    const std::vector<Case> cases = {
        {{"-Dash.qvCOMP"}, "-Dash.qvCOMP", "-Dash.qvCOMP - "},
        {{"--", "-Other.qvCOMP"}, "-Other.qvCOMP", "-Other.qvCOMP - "},
        {{"Verse\\Chorus.qvCOMP"}, "Verse\\Chorus.qvCOMP", "Verse\\Chorus.qvCOMP - "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Session session(1);
        if (!session.skip.empty())
            GTEST_SKIP() << session.skip;
        RealProgram& program = *session.program;
        const std::string composition = program.Data() + "/" + c.file;
        ASSERT_TRUE(WriteNewComposition(composition));
        const int32 before = FileLength(composition);
        ASSERT_TRUE(program.Start(c.arguments, program.Data()));
        Display* display = session.input->Connection();
        const ::Window main = program.WaitForWindow(display, c.title);
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(session.TypeTheEdit(main));
        const int status = session.Leave(Way::kCloseRequest, main);
        ASSERT_TRUE(EndedCleanly(status));
        EXPECT_GT(FileLength(composition), before);
        const std::pair<int32, int32> lengths = KeptLengths(program.Documents() + "/Reader", composition);
        EXPECT_EQ(lengths.first, before);
        EXPECT_GT(lengths.second, before);
        // The backslash is a byte of the name: no folder "Verse" was made for it.
        EXPECT_FALSE(std::filesystem::exists(program.Data() + "/Verse"));
    }
}

} // namespace
