// The musician's sitting on a real X server, with input a person gives: the server's own pointer and keys
// through the XTEST extension at screen coordinates, so the X window's event translation, the focus
// taken on a press without a window manager, the input method for typed text, the pointer grab of a drag
// between lists, the second window of the chord selector, the program's own file panel window and a drop
// from another program's drag source are all on the path. The model is read to check each step, never
// called to make one happen. Also the program itself, started from its executable as a user starts it,
// on an empty documents folder.
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/Shell/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "Platform/UriList.h"
#include "support/BrowserDriving.h"
#include "support/ChordSelectorDriving.h"
#include "support/HistorySteps.h"
#include "support/MusicianSession.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/SongEditorDriving.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// X's headers last: their macros (None, Status, True ...) would clash with the program's names.
#include "support/XTestInput.h"
#include "support/XdndSource.h"
// The harness names its exit code Status, as Xlib names a type by a macro.
#undef Status

extern char** environ;

namespace {

using namespace session;
using viewsearch::Centre;

constexpr int kSeconds = 30;

// The named view inside the window's layers, once it is there.
UIView* InLayers(UIWindow* window, const char* name, const char* child = nullptr) {
    UIView* found = nullptr;
    UIDriver::WaitUntil(
        [&] {
            if (!viewsearch::LockWithin(window))
                return false;
            UIView* layer = window->FindViewInLayers(name);
            found = layer != nullptr && child != nullptr ? layer->FindChild(child) : layer;
            window->UnlockViews();
            return found != nullptr;
        },
        kSeconds);
    return found;
}

bool Settled(UIWindow* window) {
    auto idle = [&] { return window->MouseWorkerIdle() && window->IsIdle() && !window->HasPendingPaint(); };
    return UIDriver::WaitUntil([&] { return idle() && idle(); }, kSeconds);
}

// The window's picture as the X server has it, kept with the session's pictures.
void KeepPicture(const XvfbServer& server, UIWindow* window, const std::string& name) {
    ASSERT_TRUE(Settled(window));
    ASSERT_TRUE(window->UpdateNow());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
        },
        kSeconds));
    EXPECT_TRUE(SaveScreenshot(name, shot));
}

bool MessagePanelShows(const char* text) {
    UITextView* shown = VARNEditor::Instance()->MessagePanelText();
    return shown != nullptr && std::string(shown->Text()) == text;
}

// A click on the nth chord section, "Keyboard" in the menu it opens, the chords typed and Enter.
bool TypeChords(XTestInput& input, UIWindow* window, SongEditor* view, size_t nth, const char* text) {
    input.Click(window, SectionPoint(window, view, nth));
    UIView* keyboard = InLayers(window, "chordentrymenu", "Keyboard");
    if (keyboard == nullptr || !Settled(window))
        return false;
    input.Click(window, CentreOf(window, keyboard));
    if (!UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }, kSeconds))
        return false;
    return input.Type(text) && input.Key(XK_Return);
}

// The view's centre once the window's hit test finds the view there: a panel still coming in or being laid
// out holds it elsewhere, and a click given then lands on what lies below. (-1, -1) after the time-out.
CxPoint WhereHit(UIWindow* window, UIView* view) {
    CxPoint centre(-1, -1);
    const bool hit = view != nullptr && UIDriver::WaitUntil(
                                            [&] {
                                                return viewsearch::UnderViewLock(window, [&] {
                                                    centre = Centre(view);
                                                    UIView* found = window->ViewAtInLayers(
                                                        centre, false, false, nullptr, nullptr);
                                                    while (found != nullptr && found != view)
                                                        found = found->Parent();
                                                    return found == view;
                                                });
                                            },
                                            kSeconds);
    return hit ? centre : CxPoint(-1, -1);
}

class MusicianSessionX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (server.Display().empty())
            GTEST_SKIP() << "Xvfb is not available";
        if (access("/usr/bin/xwd", X_OK) != 0)
            GTEST_SKIP() << "xwd is not installed (x11-apps)";
        input = std::make_unique<XTestInput>(server.Display());
        if (!input->Available())
            GTEST_SKIP() << "the X server has no XTEST extension";
    }

    XvfbServer server;
    std::unique_ptr<XTestInput> input;
};

TEST_F(MusicianSessionX11Test, ASketchMadeThroughTheXServerIsFoundAgainAtTheNextStart) {
    OnXDisplay onX(server);
    // Quiet: no welcome, no notice of a new version; panels shown at once. The window opens where the
    // program places it by itself.
    ProgramHarness program(
        [](CxSettings& store) {
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            ProgramHarness::WithoutPanelAnimation(store);
        },
        false);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return input->ScreenPoint(window, CxPoint(0, 0)).x >= 0; }, kSeconds));
    const CxPoint origin = input->ScreenPoint(window, CxPoint(0, 0));
    KeepPicture(server, window, "session-x11-1");

    // Chords typed through the X keyboard into the first section's entry field.
    ASSERT_TRUE(TypeChords(*input, window, view, 0, "Dm7 G7 Cmaj7 A7"));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            HeldSong held;
            return held.song != nullptr &&
                   ChordNames(*held.song, 4) == std::vector<std::string>{"Dm7", "G7", "Cmaj7", "A7"};
        },
        kSeconds));
    ASSERT_TRUE(Settled(window));

    // A bass phrase dragged from the browser onto the first track: the drag grabs the X pointer.
    auto* browser = dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
    ASSERT_NE(browser, nullptr);
    input->Click(window, CentreOf(window, window->FindView("PHR")));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }, kSeconds));
    ASSERT_TRUE(Settled(window));
    input->Click(window, CentreOf(window, browser->SearchField()));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }, kSeconds));
    ASSERT_TRUE(input->Type("bass"));
    ASSERT_TRUE(input->Key(XK_Return));
    // Enter ends the edit and applies the search on the browser's looper, which rebuilds the rows.
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return window->TextEditState() != UIWindow::kTextEditOpen; }, kSeconds));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return browser->Looper()->IsIdle() && Settled(window); }, kSeconds));
    // The first phrase inside a group; rows are looked up again by their record, since opening a group
    // may build them anew.
    Record2* record = nullptr;
    ASSERT_TRUE(viewsearch::LockWithin(window));
    {
        UIListView* list = browser->View()->List();
        for (int32 i = 0; i < list->CountItems() && record == nullptr; ++i)
            if (list->ItemAt(i)->Parent() != nullptr)
                record = RecordListView::RecordOfRow(list->ItemAt(i));
    }
    window->UnlockViews();
    ASSERT_NE(record, nullptr);
    // The row's centre, or the expander of its outermost closed group; false when the row is gone.
    auto rowPoint = [&](CxPoint* at, bool* closedGroup) {
        if (!viewsearch::LockWithin(window))
            return false;
        UIListView* list = browser->View()->List();
        UIListItem* row = nullptr;
        for (int32 i = 0; i < list->CountItems() && row == nullptr; ++i)
            if (RecordListView::RecordOfRow(list->ItemAt(i)) == record)
                row = list->ItemAt(i);
        UIListItem* closed = nullptr;
        for (UIListItem* parent = row != nullptr ? row->Parent() : nullptr; parent != nullptr;
             parent = parent->Parent())
            if (!parent->IsExpanded())
                closed = parent;
        if (closed != nullptr) {
            float step = 0;
            list->GetMetrics(nullptr, &step, nullptr);
            CxRect expander = closed->ExpanderRect();
            expander.OffsetBy(list->Frame().left + float(closed->OutlineLevel()) * step, closed->Frame().top);
            *at = CxPoint(expander.left + expander.Width() / 2, expander.top + expander.Height() / 2);
        } else if (row != nullptr) {
            *at = Centre(row);
        }
        *closedGroup = closed != nullptr;
        window->UnlockViews();
        return row != nullptr;
    };
    CxPoint from;
    bool closedGroup = true;
    for (int round = 0; round < 4 && closedGroup; ++round) {
        ASSERT_TRUE(rowPoint(&from, &closedGroup));
        if (!closedGroup)
            break;
        const CxPoint expander = from;
        input->Click(window, expander);
        ASSERT_TRUE(UIDriver::WaitUntil(
            [&] {
                CxPoint now;
                bool closed = true;
                return rowPoint(&now, &closed) && (!closed || now.y != expander.y || now.x != expander.x);
            },
            kSeconds));
        ASSERT_TRUE(Settled(window));
    }
    ASSERT_FALSE(closedGroup);
    Track* first = nullptr;
    {
        HeldSong held;
        ASSERT_GE(held.song->CountTracks(), 1);
        first = held.song->TrackAt(0);
    }
    CxPoint to;
    ASSERT_TRUE(rowPoint(&from, &closedGroup));
    ASSERT_TRUE(viewsearch::LockWithin(window));
    const bool onScreen = TrackDropPoint(view, first, 2048, &to);
    const bool covered = browser->Root()->Frame().Contains(to);
    window->UnlockViews();
    ASSERT_TRUE(onScreen);
    ASSERT_FALSE(covered);
    const int32 versionsBeforeDrop = TheHistory().CountVersions();
    input->MoveTo(window, from);
    input->Button(1, true);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !window->MouseWorkerIdle(); }, kSeconds));
    input->MoveTo(window, CxPoint(from.x + 6, from.y));
    const bool dragging = UIDriver::WaitUntil([&] { return window->IsDragging(); }, kSeconds);
    for (int step = 1; dragging && step <= 8; ++step)
        input->MoveTo(window, CxPoint(from.x + (to.x - from.x) * float(step) / 8,
                                      from.y + (to.y - from.y) * float(step) / 8));
    // The drag loop has read the pointer where the button goes up.
    ASSERT_TRUE(dragging);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            ::Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(input->Connection(), DefaultRootWindow(input->Connection()), &root, &child, &rx,
                          &ry, &wx, &wy, &mask);
            const CxPoint target = input->ScreenPoint(window, to);
            return rx == int(std::floor(target.x)) && ry == int(std::floor(target.y));
        },
        kSeconds));
    input->Button(1, false);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return TheHistory().CountVersions() > versionsBeforeDrop; }, kSeconds))
        << NewestHistoryStep();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !window->IsDragging(); }, kSeconds));
    ASSERT_TRUE(Settled(window));
    {
        HeldSong held;
        ASSERT_EQ(first->TrackPhraseCount(), 1);
        EXPECT_EQ(first->TrackPhraseAt(0)->Start(), 2048);
    }
    input->Click(window, CentreOf(window, window->FindView("PHR")));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserClosed(window, browser); }, kSeconds));
    KeepPicture(server, window, "session-x11-3");

    // The third section clicked, F10 typed: the chord selector's own X window follows it; "6" clicked on
    // its Chord List; its close request from the X server hides it.
    input->Click(window, SectionPoint(window, view, 2));
    ASSERT_NE(InLayers(window, "chordentrymenu"), nullptr);
    ASSERT_TRUE(Settled(window));
    const int32 versionsBeforeSelector = TheHistory().CountVersions();
    ASSERT_TRUE(input->Key(XK_F10));
    ChordPalette* palette = nullptr;
    UIWindow* selector = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            selector = UIWindow::FindByName("chordpalette");
            palette = VARNEditor::Instance()->GetChordSelector();
            return selector != nullptr && !selector->IsHidden() && palette != nullptr &&
                   palette->EditedFragment() != nullptr && input->ScreenPoint(selector, CxPoint(0, 0)).x >= 0;
        },
        kSeconds));
    ASSERT_TRUE(Settled(selector));
    UIChordButton* six = FindButton(selector, "listchord", "6");
    ASSERT_NE(six, nullptr);
    ASSERT_TRUE(viewsearch::LockWithin(selector));
    const CxRect label = six->Label()->Frame();
    selector->UnlockViews();
    input->Click(selector, CxPoint((label.left + label.right) / 2, (label.top + label.bottom) / 2));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            HeldSong held;
            return held.song != nullptr &&
                   ChordNames(*held.song, 4) == std::vector<std::string>{"Dm7", "G7", "C6", "A7"};
        },
        kSeconds));
    ASSERT_TRUE(Settled(selector));
    EXPECT_EQ(TheHistory().CountVersions(), versionsBeforeSelector + 1);
    KeepPicture(server, selector, "session-x11-5");
    ASSERT_TRUE(input->SendCloseRequest(selector->Native()->NativeId()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return selector->IsHidden(); }, kSeconds));
    const std::string afterSelector = CurrentImage();

    // Back in the main window: Escape closes the section's menu; Space plays and stops.
    input->MoveTo(window, CxPoint(20, 20));
    ASSERT_TRUE(input->Key(XK_Escape));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return window->FindViewInLayers("chordentrymenu") == nullptr; }, kSeconds));
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    const int32 playFrom = control->Playhead();
    ASSERT_TRUE(input->Key(XK_space));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return control->IsPlaying() && control->Playhead() > playFrom + 256; }, kSeconds));
    ASSERT_TRUE(input->Key(XK_space));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, kSeconds));

    // Ctrl+Z takes the chord back; Ctrl+Y brings it again.
    int32 version = TheHistory().CurrentVersionId();
    ASSERT_TRUE(input->Key(XK_z, ControlMask));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() != version; }, kSeconds));
    ASSERT_TRUE(Settled(window));
    {
        HeldSong held;
        EXPECT_EQ(ChordNames(*held.song, 4), (std::vector<std::string>{"Dm7", "G7", "Cmaj7", "A7"}));
    }
    version = TheHistory().CurrentVersionId();
    ASSERT_TRUE(input->Key(XK_y, ControlMask));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() != version; }, kSeconds));
    ASSERT_TRUE(Settled(window));
    EXPECT_EQ(CurrentImage(), afterSelector);

    // "Save Composition As..." from the top bar's file button: the program's own file panel window opens;
    // the path typed into its field, Enter to end the edit and Enter again to choose.
    const std::string songPath = program.Documents() + "/My Song.qvCOMP";
    input->Click(window, CentreOf(window, window->FindView("filebutton")));
    UIView* actions = InLayers(window, "fileactions");
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(Settled(window));
    UIControl* saveAs = viewsearch::Labelled(window, actions, "Save Composition As...");
    ASSERT_NE(saveAs, nullptr);
    const CxPoint saveAsAt = WhereHit(window, saveAs);
    ASSERT_GE(saveAsAt.x, 0) << "\"Save Composition As...\" was not where the window finds it";
    input->Click(window, saveAsAt);
    UIWindow* panel = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            panel = UIWindow::FindByName("filepanel");
            return panel != nullptr && !panel->IsHidden() && panel->RootView() != nullptr &&
                   panel->RootView()->FindChild("path") != nullptr &&
                   input->ScreenPoint(panel, CxPoint(0, 0)).x >= 0;
        },
        kSeconds));
    ASSERT_TRUE(Settled(panel));
    input->Click(panel, CentreOf(panel, panel->RootView()->FindChild("path")));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return panel->TextEditState() == UIWindow::kTextEditOpen; }, kSeconds));
    ASSERT_TRUE(input->Type(songPath));
    ASSERT_TRUE(input->Key(XK_Return));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return panel->TextEditState() != UIWindow::kTextEditOpen; }, kSeconds));
    ASSERT_TRUE(input->Key(XK_Return));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(songPath); }, kSeconds));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return std::string(window->Title()).find("My Song") != std::string::npos; }, kSeconds))
        << window->Title();
    ASSERT_TRUE(Settled(window));
    {
        Song saved;
        ASSERT_EQ(saved.Load(songPath.c_str()), 0);
        EXPECT_EQ(Image(saved), afterSelector);
    }

    // A corrupt composition dragged in from another program's drag source: the notice, nothing changed.
    const std::string corrupt = program.Documents() + "/Broken.qvCOMP";
    std::ofstream(corrupt) << "not a composition at all";
    {
        XdndSource source(server.Display());
        ASSERT_NE(source.display, nullptr);
        const ::Window target = ::Window(window->Native()->NativeId());
        XSetSelectionOwner(source.display, source.A(5), source.window, CurrentTime);
        const std::string list = EncodeUriList({corrupt});
        std::vector<XClientMessageEvent> replies;
        auto until = [&](const std::function<bool()>& done) {
            return UIDriver::WaitUntil(
                [&] {
                    for (const XClientMessageEvent& m : source.Pump(list))
                        replies.push_back(m);
                    return done();
                },
                kSeconds);
        };
        const CxPoint at = input->ScreenPoint(window, CxPoint(600, 400));
        source.Send(target, source.A(0), 5L << 24, long(source.A(6)), 0, 0);
        source.Send(target, source.A(1), 0, (long(at.x) << 16) | long(at.y), CurrentTime, long(source.A(7)));
        ASSERT_TRUE(until([&] { return !replies.empty(); }));
        source.Send(target, source.A(3), 0, CurrentTime, 0, 0);
        ASSERT_TRUE(until([&] { return MessagePanelShows("Error loading composition!"); }));
    }
    ASSERT_TRUE(Settled(window));
    EXPECT_EQ(CurrentImage(), afterSelector);
    EXPECT_NE(std::string(window->Title()).find("My Song"), std::string::npos);

    // The window's close request from the X server ends the program; the next start opens the same
    // composition, with the window where it was.
    ASSERT_TRUE(input->SendCloseRequest(window->Native()->NativeId()));
    ASSERT_TRUE(program.WaitEnded());
    EXPECT_EQ(program.Status(), 0);
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    EXPECT_EQ(CurrentImage(), afterSelector);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return input->ScreenPoint(window, CxPoint(0, 0)).x >= 0; }, kSeconds));
    const CxPoint again = input->ScreenPoint(window, CxPoint(0, 0));
    EXPECT_EQ(again.x, origin.x);
    EXPECT_EQ(again.y, origin.y);
    KeepPicture(server, window, "session-x11-10");
    ASSERT_TRUE(input->SendCloseRequest(window->Native()->NativeId()));
    ASSERT_TRUE(program.WaitEnded());
}

// The top-level windows of the display whose title holds the text, mapped.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

std::vector<::Window> MappedWindowsTitled(Display* display, const std::string& text) {
    std::vector<::Window> found;
    // A window may go between the listing and the questions about it; the default handler would end the
    // test's process on that error. Only this test's connection talks to the server meanwhile.
    XSync(display, False);
    struct Handler {
        int (*old)(Display*, XErrorEvent*) = XSetErrorHandler(&IgnoreXError);
        Display* display;
        ~Handler() {
            XSync(display, False);
            XSetErrorHandler(old);
        }
    } handler{.display = display};
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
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
    if (children != nullptr)
        XFree(children);
    return found;
}

TEST_F(MusicianSessionX11Test, TheProgramStartedFromItsExecutableMakesItsDataFolderOffersTheTourAndQuits) {
    TempFolder documents;
    TempFolder config;
    const std::string program = VELLATONE_PROGRAM;
    std::vector<std::string> environment = {
        "DISPLAY=" + server.Display(), "VELLATONE_DOCUMENTS=" + documents.Path(),
        "XDG_CONFIG_HOME=" + config.Path(), "VELLATONE_AUDIO=null", "HOME=" + documents.Path()};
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
    std::string name = "vellatone";
    char* argv[] = {name.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0) << program;
    struct Reap {
        pid_t pid;
        ~Reap() {
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reap{child};

    Display* display = input->Connection();
    std::vector<::Window> main;
    // The main window with the default composition (a start-up window may come and go before it).
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return !(main =
                         MappedWindowsTitled(display, "Vellatone Music Prototyping v3.64 (x64) - Untitled"))
                        .empty();
        },
        120));
    // The data folder is made on the first start, and the quick start tour is offered in a question box
    // beside the window; the box's close request declines it.
    EXPECT_TRUE(std::filesystem::is_directory(documents.Path() + "/VellatoneV3"));
    std::vector<::Window> question;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return !(question = MappedWindowsTitled(display, "Quick Start Tutorial")).empty(); }, 60));
    ASSERT_TRUE(input->SendCloseRequest(question.front()));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return MappedWindowsTitled(display, "Quick Start Tutorial").empty(); }, 60));

    // The close request ends it with status 0, its settings written.
    ASSERT_TRUE(input->SendCloseRequest(main.front()));
    int status = -1;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 120));
    reap.pid = 0;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(documents.Path() + "/VellatoneV3/Settings"));
}

} // namespace
