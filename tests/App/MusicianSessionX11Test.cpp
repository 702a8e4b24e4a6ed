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
#include "App/Inspectors/NoteInspector.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/MidiImport/MidiImportPanel.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIItemSelector.h"
#include "App/Shell/Hosting/LaneNoteInspector.h"
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Playback/AudioExport.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Widgets/UIMenuView.h"
#include "Duolith/Widgets/UIMenuWindow.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "Platform/UriList.h"
#include "support/BrowserDriving.h"
#include "support/ChordSelectorDriving.h"
#include "support/ExportSupport.h"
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

#include <algorithm>
#include <cmath>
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

// The named view inside the window's layers, once it is there. A layer fading out on its way to closing
// (the pop-up of the last action, still there when the press that opens the next one is on its way) is
// passed over: its views go when its fade ends.
UIView* InLayers(UIWindow* window, const char* name, const char* child = nullptr) {
    UIView* found = nullptr;
    UIDriver::WaitUntil(
        [&] {
            if (!viewsearch::LockWithin(window))
                return false;
            found = nullptr;
            for (int32 i = window->CountLayers() - 1; i >= 0 && found == nullptr; --i) {
                UILayer* layer = window->LayerAt(i);
                if (layer == nullptr || layer->view == nullptr || layer->alphaChange < 0)
                    continue;
                UIView* named = std::string(layer->view->Name()) == name
                                    ? layer->view
                                    : window->FindView(name, layer->view);
                found = named != nullptr && child != nullptr ? named->FindChild(child) : named;
            }
            window->UnlockViews();
            return found != nullptr;
        },
        kSeconds);
    return found;
}

// Whether the view is still in the window's tree or one of its layers: read under the view lock, before
// the view itself is.
bool InWindow(UIWindow* window, const UIView* view) {
    UIView* root = window->RootView();
    if (root != nullptr && root->IsInSubtree(view))
        return true;
    for (int32 i = 0; i < window->CountLayers(); ++i) {
        UILayer* layer = window->LayerAt(i);
        if (layer != nullptr && layer->view != nullptr && layer->view->IsInSubtree(view))
            return true;
    }
    return false;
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

// The view's centre (or the point the function reads under the view lock) once the window's hit test
// finds the view there, inside the window: a panel still coming in or being laid out holds it elsewhere,
// and a click given then lands on what lies below. (-1, -1) after the time-out.
CxPoint WhereHit(UIWindow* window, UIView* view, const std::function<CxPoint()>& where = nullptr) {
    CxPoint at(-1, -1);
    bool gone = false;
    const bool hit =
        view != nullptr &&
        UIDriver::WaitUntil(
            [&] {
                return viewsearch::UnderViewLock(window, [&] {
                    // A view that has left the window is not coming back there.
                    if (!InWindow(window, view))
                        return gone = true;
                    at = where ? where() : Centre(view);
                    // The X server keeps its pointer on the window's part of the screen.
                    if (!window->Bounds().Contains(at))
                        return false;
                    int32 layer = -1, depth = -1;
                    UIView* found = window->ViewAtInLayers(at, false, false, &layer, nullptr);
                    // No layer there: the window's own tree.
                    UIView* root = window->RootView();
                    if (layer < 0 && root != nullptr)
                        found = window->ViewAt(at, root->Frame().LeftTop(), root, 0, &depth, false, false, 0);
                    while (found != nullptr && found != view)
                        found = found->Parent();
                    return found == view;
                });
            },
            kSeconds);
    return hit && !gone ? at : CxPoint(-1, -1);
}

// The point, as WhereHit finds it, once it has stayed where it was while the window settled: a panel
// that has taken a new page is placed again after it has laid the page out, so a point read before then
// finds the place the panel is about to leave. (-1, -1) after the time-out.
CxPoint SteadyHit(UIWindow* window, UIView* view, const std::function<CxPoint()>& where = nullptr) {
    CxPoint at = WhereHit(window, view, where);
    const bool steady = at.x >= 0 && UIDriver::WaitUntil(
                                         [&] {
                                             if (!Settled(window))
                                                 return false;
                                             const CxPoint again = WhereHit(window, view, where);
                                             const bool same = again.x == at.x && again.y == at.y;
                                             at = again;
                                             return same && at.x >= 0;
                                         },
                                         kSeconds);
    return steady ? at : CxPoint(-1, -1);
}

bool ClickWhereHit(XTestInput& input, UIWindow* window, UIView* view, int button = 1) {
    const CxPoint at = SteadyHit(window, view);
    if (at.x < 0)
        return false;
    input.Click(window, at, button);
    return true;
}

// A click on the view, given again where the view then is while the click did not do what it does: a panel
// just opened may still be placed anew after the window has settled (a page laid out that does not fit
// where it opened), and a click given before then lands where the view no longer is. Only for clicks that
// do nothing when they miss, and whose effect the condition reads.
bool ClickUntil(XTestInput& input, UIWindow* window, UIView* view, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!ClickWhereHit(input, window, view))
            return false;
        // Read under the view lock: the click's effect is made under it, a page placed or a form shown.
        if (viewsearch::WaitUnderViewLock(window, done, kSeconds / 3))
            return Settled(window);
    }
    return false;
}

// A click on the control of that label inside the view, and the window settled after it.
bool ClickLabelled(XTestInput& input, UIWindow* window, UIView* root, const char* label) {
    return ClickWhereHit(input, window, viewsearch::Labelled(window, root, label)) && Settled(window);
}

// A click on the inspector's tab of that label, once its page shows and the panel has reached the page's
// own frame (it moves and resizes there over a few animation steps).
bool ShowTab(XTestInput& input, UIWindow* window, UIInspector* inspector, const char* label) {
    const int32 tab = inspector->FindTabByLabel(label);
    return tab >= 0 && ClickUntil(input, window, inspector->TabAt(tab), [&] {
               return inspector->CurrentPage() == tab &&
                      (inspector->Looper() == nullptr || inspector->Looper()->IsIdle()) &&
                      viewsearch::UnderViewLock(
                          window, [&] { return !window->IsLayerAnimating(inspector->Link().layer); });
           });
}

// The panel's close box clicked, once the panel has gone.
bool ClosePanel(XTestInput& input, UIWindow* window, UIInspector::PanelLink& link) {
    UIView* closeBox = viewsearch::FindIn(window, link.panelView,
                                          [](UIView* each) { return std::string(each->Name()) == "close"; });
    return ClickWhereHit(input, window, closeBox) &&
           UIDriver::WaitUntil(
               [&] { return viewsearch::UnderViewLock(window, [&] { return !PanelLinkIsShown(link); }); },
               kSeconds) &&
           Settled(window);
}

// The song editor's editing mode button clicked and the mode of that label chosen in its pop-up.
bool ChooseEditingMode(XTestInput& input, UIWindow* window, const char* label) {
    if (!ClickWhereHit(input, window, window->FindView("emodebutton")))
        return false;
    UIView* item = InLayers(window, "editing modes", label);
    if (item == nullptr || !Settled(window))
        return false;
    const int32 layers = window->CountLayers();
    return ClickWhereHit(input, window, item) &&
           UIDriver::WaitUntil([&] { return window->CountLayers() < layers; }, kSeconds) && Settled(window);
}

// The window's attributes as the X server has them; false for a window it does not know (gone already).
bool AttributesOf(Display* display, unsigned long id, XWindowAttributes* attributes) {
    XSync(display, False);
    int (*old)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool known = id != 0 && XGetWindowAttributes(display, ::Window(id), attributes) != 0;
    XSync(display, False);
    XSetErrorHandler(old);
    return known;
}

// Whether the X server shows the window, with its top-left corner at the point.
bool ShownAt(Display* display, unsigned long id, CxPoint corner) {
    XWindowAttributes attributes{};
    return AttributesOf(display, id, &attributes) && attributes.map_state == IsViewable &&
           attributes.x == int(corner.x) && attributes.y == int(corner.y);
}

// Whether the X server still shows the window anywhere: a window the program has hidden is unmapped by
// its own thread a moment later, and a click given before then lands on it.
bool Viewable(Display* display, unsigned long id) {
    XWindowAttributes attributes{};
    return AttributesOf(display, id, &attributes) && attributes.map_state == IsViewable;
}

// The menu window of that level once a press on it reaches its menu: the X server shows it where the
// program placed it, and the first menu window holds the pointer grab. A click given before lands on the
// window below, or outside the menu, which closes it. Null after the time-out.
UIMenuWindow* ShownMenu(Display* display, size_t level) {
    UIMenuWindow* shown = nullptr;
    UIDriver::WaitUntil(
        [&] {
            UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
                if (windows.size() <= level)
                    return;
                auto* first = dynamic_cast<NativeWindowX11*>(windows.front()->Native());
                auto* native = dynamic_cast<NativeWindowX11*>(windows[level]->Native());
                const CxRect frame = windows[level]->Frame();
                if (first != nullptr && first->GrabHeld() && native != nullptr &&
                    ShownAt(display, native->WindowId(), CxPoint(frame.left, frame.top)))
                    shown = static_cast<UIMenuWindow*>(windows[level]);
            });
            return shown != nullptr;
        },
        kSeconds);
    return shown;
}

// The entry of the path ("Sub>Item") chosen in the open menu: the pointer moved onto each submenu's row,
// which opens it, and the last entry clicked once its window takes presses.
::testing::AssertionResult ChooseFromMenu(XTestInput& input, const std::string& path) {
    // The levels' X windows: a menu window kept for the next showing is hidden, and lets the pointer go,
    // by its own thread a moment after the menu has closed; a click given before lands on it.
    std::vector<unsigned long> ids;
    for (size_t level = 0, start = 0;; ++level) {
        const size_t end = path.find('>', start);
        const std::string label = path.substr(start, end == std::string::npos ? end : end - start);
        UIMenuWindow* shown = ShownMenu(input.Connection(), level);
        if (shown == nullptr)
            return ::testing::AssertionFailure()
                   << "no menu window of level " << level << " shown with the grab ("
                   << UIMenu::OpenMenuWindows() << " open)";
        if (auto* native = dynamic_cast<NativeWindowX11*>(shown->Native()))
            ids.push_back(native->WindowId());
        UIMenu* menu = shown->MenuView()->Menu();
        UIMenuItem* item = menu->FindItem(label.c_str());
        if (item == nullptr)
            return ::testing::AssertionFailure() << "no entry \"" << label << "\"";
        const int32 row = menu->IndexOf(item);
        const CxPoint at(UIMenu::kLabelLeft, menu->RowTop(row) + menu->RowHeight(row) / 2);
        if (end == std::string::npos) {
            input.Click(shown, at);
            if (!UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 0; }, kSeconds))
                return ::testing::AssertionFailure() << "the menu stayed open after \"" << label << "\"";
            if (!UIDriver::WaitUntil(
                    [&] {
                        return std::none_of(ids.begin(), ids.end(), [&](unsigned long id) {
                            return Viewable(input.Connection(), id);
                        });
                    },
                    kSeconds))
                return ::testing::AssertionFailure()
                       << "the X server still shows the menu after \"" << label << "\"";
            return ::testing::AssertionSuccess();
        }
        input.MoveTo(shown, at);
        start = end + 1;
    }
}

// The field's face clicked and the entry of the path chosen from the menu it opens. The button goes up
// before the menu comes: held, it keeps the pointer to this window, and the menu's grab is refused.
template <typename Field>
::testing::AssertionResult ChooseFromPopup(XTestInput& input, UIWindow* window, Field* field,
                                           const std::string& path) {
    const CxPoint face = SteadyHit(window, field, [&] { return FaceMiddle(field); });
    if (face.x < 0)
        return ::testing::AssertionFailure() << "the field's face is not where the window finds it";
    input.Click(window, face);
    ::testing::AssertionResult chosen = ChooseFromMenu(input, path);
    if (chosen && !Settled(window))
        return ::testing::AssertionFailure() << "the window did not settle";
    return chosen;
}

// A press at the point, the pointer carried to the target in steps with the button held, each step waited
// for until the condition reads the distance covered, and the release. The program follows a drag by
// asking the server for the pointer while the button is down: a release before it has read a step
// loses that step.
::testing::AssertionResult Drag(XTestInput& input, UIWindow* window, CxPoint from, CxPoint to, int steps,
                                const std::function<bool(float share)>& followed) {
    input.MoveTo(window, from);
    input.Button(1, true);
    const bool tracking = UIDriver::WaitUntil([&] { return window->TrackingCount() > 0; }, kSeconds);
    int step = 1;
    for (; tracking && step <= steps; ++step) {
        const float share = float(step) / float(steps);
        input.MoveTo(window, CxPoint(from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share));
        if (!UIDriver::WaitUntil(
                [&] { return viewsearch::UnderViewLock(window, [&] { return followed(share); }); }, kSeconds))
            break;
    }
    input.Button(1, false);
    const bool ended = UIDriver::WaitUntil([&] { return window->TrackingCount() == 0; }, kSeconds);
    if (!tracking)
        return ::testing::AssertionFailure()
               << "the press at " << from.x << "," << from.y << " began no drag";
    if (step <= steps)
        return ::testing::AssertionFailure() << "step " << step << " of " << steps << " was not followed";
    if (!ended || !Settled(window))
        return ::testing::AssertionFailure() << "the drag did not end";
    return ::testing::AssertionSuccess();
}

// The entry of that label in the top bar's file button's list of file actions, clicked where the window
// finds it.
bool ClickFileAction(XTestInput& input, UIWindow* window, const char* label) {
    // The file actions an earlier action closes go first: the button toggles them, so a click while they
    // are still there would close them instead of opening them.
    if (!UIDriver::WaitUntil([&] { return window->FindViewInLayers("fileactions") == nullptr; }, kSeconds))
        return false;
    if (!ClickWhereHit(input, window, window->FindView("filebutton")))
        return false;
    UIView* actions = InLayers(window, "fileactions");
    return actions != nullptr && Settled(window) &&
           ClickWhereHit(input, window, viewsearch::Labelled(window, actions, label));
}

// The program's own file panel window, once the X server shows it, answered as a person does: the path
// typed into its field, Enter to end the edit and Enter again to choose; true once the panel has gone.
::testing::AssertionResult AnswerFilePanel(XTestInput& input, const std::string& path) {
    UIWindow* panel = nullptr;
    if (!UIDriver::WaitUntil(
            [&] {
                panel = UIWindow::FindByName("filepanel");
                return panel != nullptr && !panel->IsHidden() && panel->RootView() != nullptr &&
                       panel->RootView()->FindChild("path") != nullptr &&
                       input.ScreenPoint(panel, CxPoint(0, 0)).x >= 0;
            },
            kSeconds))
        return ::testing::AssertionFailure() << "no file panel for " << path;
    if (!Settled(panel))
        return ::testing::AssertionFailure() << "the file panel did not settle";
    input.Click(panel, CentreOf(panel, panel->RootView()->FindChild("path")));
    if (!UIDriver::WaitUntil([&] { return panel->TextEditState() == UIWindow::kTextEditOpen; }, kSeconds))
        return ::testing::AssertionFailure() << "the panel's path field took no edit";
    if (!input.Type(path) || !input.Key(XK_Return))
        return ::testing::AssertionFailure() << "the path could not be typed: " << path;
    if (!UIDriver::WaitUntil([&] { return panel->TextEditState() == UIWindow::kTextEditNone; }, kSeconds))
        return ::testing::AssertionFailure() << "the path's edit stayed open";
    input.Key(XK_Return);
    // Gone, so the next panel is not taken for this one.
    if (!UIDriver::WaitUntil(
            // The panel is deleted once answered: only the list of windows may be asked about it.
            [] { return !UIWindow::ShownByName("filepanel"); }, kSeconds))
        return ::testing::AssertionFailure() << "the file panel stayed after " << path;
    return ::testing::AssertionSuccess();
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

    // The part's key set from the scale label of the composition: A, then "Minor", in the pop-up the
    // label opens; a click on the empty space beside the lanes dismisses it.
    const int32 layersBefore = window->CountLayers();
    input->Click(window, ScaleLabelPoint(window, view, 0));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->CountLayers() > layersBefore; }, kSeconds));
    for (const char* name : {"note9", "Minor"}) {
        UIView* button = nullptr;
        ASSERT_TRUE(UIDriver::WaitUntil(
            [&] {
                return viewsearch::UnderViewLock(window, [&] {
                    UILayer* top =
                        window->CountLayers() > 0 ? window->LayerAt(window->CountLayers() - 1) : nullptr;
                    button = top != nullptr && top->view != nullptr ? top->view->FindChild(name) : nullptr;
                    return button != nullptr;
                });
            },
            kSeconds))
            << name;
        ASSERT_TRUE(ClickWhereHit(*input, window, button)) << name;
        ASSERT_TRUE(Settled(window));
    }
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            HeldSong held;
            return std::string(held.song->GetRoot()->scale.name) == "Minor" &&
                   held.song->GetRoot()->scale.Base() == 9;
        },
        kSeconds));
    const int32 layersWithPopup = window->CountLayers();
    input->Click(window, CxPoint(1000, 650));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->CountLayers() < layersWithPopup; }, kSeconds));
    ASSERT_TRUE(Settled(window));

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

    // A bass phrase dragged from the browser onto the first track: the drag grabs the X pointer. The
    // custom folders' loading, during which the chords above were typed, has ended first: its end
    // regroups the browser's list, and a row looked up before then may be built anew.
    ASSERT_TRUE(UIDriver::WaitUntil(
        [] {
            return !CustomLibraryLoader::Phrases().IsRunning() && !CustomLibraryLoader::Rhythms().IsRunning();
        },
        kSeconds));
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
        UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditNone; }, kSeconds));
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
    // Previewed before it is dragged: with the header's one-click preview on, a click on the row plays
    // that phrase; the toggle turned off again stops it.
    ASSERT_TRUE(ClickUntil(*input, window, browser->PreviewToggle(),
                           [&] { return browser->PreviewToggle()->Value() > 0; }));
    ASSERT_TRUE(rowPoint(&from, &closedGroup));
    input->Click(window, from);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->PreviewPlaying(); }, kSeconds));
    EXPECT_EQ(PlayedPhraseName(browser->PreviewKey()), std::string(record->name));
    ASSERT_TRUE(ClickUntil(*input, window, browser->PreviewToggle(), [&] {
        return browser->PreviewToggle()->Value() == 0 && !browser->PreviewPlaying();
    }));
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

    // A track from a track template: the first track kept as the template "Bass Line" from its track
    // page, opened by a secondary press on its header, then "Add New Track From Template" with the
    // template chosen from the submenu of the pop-up below it.
    TrackInspector* trackPage = TrackInspectorLink::Get()->Page();
    input->Click(window, TrackHeaderPoint(window, view, first), 3);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return viewsearch::UnderViewLock(window, [&] {
                return PanelLinkIsShown(trackPage->Link()) && trackPage->CurrentTrack() == first;
            });
        },
        kSeconds));
    ASSERT_TRUE(Settled(window));
    ASSERT_TRUE(ShowTab(*input, window, trackPage, "Actions"));
    ASSERT_TRUE(ClickUntil(
        *input, window, viewsearch::Labelled(window, trackPage->ActionsView(), "Save As Track Template..."),
        [&] { return trackPage->TemplateForm() != nullptr; }));
    ASSERT_TRUE(Settled(window));
    // The name field holds the track's name, all of it selected once the edit opens: typing replaces it.
    ASSERT_TRUE(ClickWhereHit(*input, window, trackPage->TemplateForm()->FindChild("templatename")));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }, kSeconds));
    ASSERT_TRUE(input->Type("Bass Line"));
    ASSERT_TRUE(input->Key(XK_Return));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditNone; }, kSeconds));
    ASSERT_TRUE(Settled(window));
    const int32 versionsBeforeTemplate = TheHistory().CountVersions();
    ASSERT_TRUE(ClickLabelled(*input, window, trackPage->TemplateForm(), "OK"));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(
        window, [&] { return trackPage->TemplateForm() == nullptr; }, kSeconds));
    ASSERT_TRUE(Settled(window));
    ASSERT_NE(TemplateNamed("Bass Line"), nullptr);
    EXPECT_EQ(TheHistory().CountVersions(), versionsBeforeTemplate);
    ASSERT_TRUE(ChooseFromPopup(*input, window, trackPage->TemplatePopup(true), "Templates>Bass Line"));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return trackPage->ChosenTemplate(true) == TemplateNamed("Bass Line"); }, kSeconds));
    ASSERT_TRUE(ClickLabelled(*input, window, trackPage->ActionsView(), "Add New Track From Template"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return NewestHistoryStep() == "Track template 'Bass Line' added"; },
                                    kSeconds))
        << NewestHistoryStep();
    ASSERT_TRUE(Settled(window));
    Track* templated = nullptr;
    {
        HeldSong held;
        ASSERT_GE(held.song->CountTracks(), 2);
        templated = held.song->TrackAt(held.song->CountTracks() - 1);
        ASSERT_EQ(templated->TrackPhraseCount(), 1);
        EXPECT_EQ(templated->TrackPhraseAt(0)->Start(), 2048);
    }
    ASSERT_TRUE(ClosePanel(*input, window, trackPage->Link()));

    // The new track's phrase clicked: the phrase inspector. On its Actions tab the phrase is given the
    // generator chosen from the menu of "Convert To Phrase Generator:".
    UIPhraseInspector* page = PhraseInspectorLink::Get()->Page();
    CxRect block;
    ASSERT_TRUE(PhraseBlock(window, view, templated, 0, &block));
    ASSERT_GT(block.Width(), 30.0f);
    const CxPoint phraseClick(block.left + 20, (block.top + block.bottom) / 2);
    ASSERT_EQ(WaitUntilPointReaches(window, view, phraseClick), "");
    input->Click(window, phraseClick);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return viewsearch::UnderViewLock(window, [&] {
                return PanelLinkIsShown(page->Link()) && page->EditedSource() == templated->TrackPhraseAt(0);
            });
        },
        kSeconds))
        << LaneStateAt(window, view, templated, phraseClick) << ", page shown "
        << viewsearch::UnderViewLock(window, [&] { return PanelLinkIsShown(page->Link()); });
    ASSERT_TRUE(Settled(window));
    ASSERT_TRUE(ShowTab(*input, window, page, "Actions"));
    auto* generators = dynamic_cast<UIItemSelector*>(viewsearch::FindIn(
        window, page->ActionsPage(), [](UIView* each) { return std::string(each->Name()) == "convertto"; }));
    ASSERT_NE(generators, nullptr);
    ASSERT_TRUE(ChooseFromPopup(*input, window, generators, "Arpeggiator"));
    ASSERT_TRUE(ClickLabelled(*input, window, page->ActionsPage(), "Convert To Phrase Generator:"));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return NewestHistoryStep() == "Phrases converted to phrase generators"; }, kSeconds))
        << NewestHistoryStep();
    ASSERT_TRUE(Settled(window));
    {
        HeldSong held;
        const GeneratorDescriptor* generator = templated->TrackPhraseAt(0)->definition.generator.get();
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ(std::string(generator->GetName()), "Arpeggiator");
    }

    // On the Generator tab its "Key Range" slider dragged, then "Apply To Selection": the phrase plays
    // other notes, as one step.
    ASSERT_TRUE(ShowTab(*input, window, page, "Generator"));
    const std::string notesBefore = FirstPhraseNotes(templated);
    SliderControl* keyRange = NamedSlider(window, page->GeneratorPage(), "Key Range");
    // Read where the page has come to rest.
    ASSERT_GE(SteadyHit(window, keyRange).x, 0);
    CxPoint knob, far;
    ASSERT_TRUE(KnobAndFar(window, keyRange, &knob, &far));
    const uint64 asked = page->RegenerationsRequested();
    // The knob follows the pointer along the bar: each step moves it on by a few of its values.
    float knobAt = 0;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] { return (knobAt = keyRange->Position1()) < 0.5f; }));
    ASSERT_TRUE(Drag(*input, window, knob, far, 4, [&](float) {
        if (keyRange->Position1() < knobAt + 0.05f)
            return false;
        knobAt = keyRange->Position1();
        return true;
    }));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return page->RegenerationsRequested() > asked &&
                   page->RegenerationsApplied() == page->RegenerationsRequested();
        },
        kSeconds));
    ASSERT_TRUE(Settled(window));
    UIControl* apply = viewsearch::Labelled(window, page->GeneratorPage(), "Apply To Selection");
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(ClickWhereHit(*input, window, apply));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return NewestHistoryStep() == "Generator copied to phrase @8.00"; },
                                    kSeconds))
        << NewestHistoryStep();
    ASSERT_TRUE(Settled(window));
    EXPECT_NE(FirstPhraseNotes(templated), notesBefore);
    KeepPicture(server, window, "session-x11-4");
    ASSERT_TRUE(ClosePanel(*input, window, page->Link()));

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
    const unsigned long selectorId = selector->Native()->NativeId();
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return selector->IsHidden() && !Viewable(input->Connection(), selectorId); }, kSeconds));
    const std::string afterSelector = CurrentImage();

    // Back in the main window: Escape closes the section's menu; Space plays and stops.
    input->MoveTo(window, CxPoint(20, 20));
    ASSERT_TRUE(input->Key(XK_Escape));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return window->FindViewInLayers("chordentrymenu") == nullptr; }, kSeconds));
    ASSERT_TRUE(Settled(window));

    // In the piano roll of the lanes ("Note Editing" from the editing mode button) a note of the bass
    // phrase is dragged a beat on and another a beat longer by its right edge, each one step. The one
    // clicked, the other added with Ctrl and a secondary press on it: the Note inspector shows the two.
    const int32 beforeNoteEditing = TheHistory().CountVersions();
    ASSERT_TRUE(ChooseEditingMode(*input, window, "Note Editing"));
    PhraseEditorElement* lane = LaneOf(window, view, first);
    ASSERT_NE(lane, nullptr);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return lane->Mode() == PhraseEditorElement::kModeLaneNotes; }, kSeconds));
    ASSERT_TRUE(Settled(window));
    Phrase* bass = first->TrackPhraseAt(0);
    NoteEdits plan;
    std::string bassNotes;
    UIDriver::WaitUntil(
        [&] {
            HeldSong held;
            plan = PlanNoteEdits(*bass);
            bassNotes.clear();
            for (int32 i = 0; i < bass->flattened.CountNotes(); ++i)
                bassNotes += std::to_string(bass->flattened.NoteAt(i).startbeat) + "/" +
                             std::to_string(bass->flattened.NoteAt(i).notelength) + "/" +
                             std::to_string(bass->flattened.NoteAt(i).pitch) + " ";
            bassNotes += std::string(bass->definition.name.Text()) + " at " + std::to_string(bass->Start());
            return plan.found;
        },
        kSeconds);
    ASSERT_TRUE(plan.found) << bassNotes;
    // Whether the bass track holds a note of the pitch starting there in the composition's ticks, and of that
    // length (any when negative); read under the view lock, which the lane's drags write under.
    auto laneHolds = [&](int32 at, int32 pitch, int32 length) {
        for (int32 p = 0; p < first->TrackPhraseCount(); ++p) {
            Phrase* phrase = first->TrackPhraseAt(p);
            const int32 found = phrase != nullptr ? NoteLength(*phrase, at - phrase->Start(), pitch) : -1;
            if (found >= 0 && (length < 0 || found == length))
                return true;
        }
        return false;
    };
    const float beat = float(lane->Zoom());
    const CxRect noteBefore = NoteBox(window, lane, bass, plan.moved.startbeat, plan.moved.pitch);
    ASSERT_GT(noteBefore.Width(), 3.0f);
    const CxPoint grip(noteBefore.left + 1, (noteBefore.top + noteBefore.bottom) / 2);
    int32 steps = TheHistory().CountVersions();
    // Up a row and a half when the bar has no free beat: the row it lands in is whichever pitch shows there.
    const float up = plan.direction == 0 ? noteBefore.Height() * 1.5f : 0.0f;
    auto moved = [&] {
        return plan.direction != 0 ? laneHolds(plan.movedTo, plan.moved.pitch, -1)
                                   : !laneHolds(plan.movedFrom, plan.moved.pitch, -1);
    };
    ASSERT_TRUE(Drag(*input, window, grip, CxPoint(grip.x + float(plan.direction) * beat, grip.y - up), 4,
                     [&](float share) { return share < 1 || moved(); }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == steps + 1; }, kSeconds))
        << NewestHistoryStep();
    EXPECT_EQ(NewestHistoryStep(), "Notes moved");
    int32 movedPitch = plan.moved.pitch;
    if (plan.direction == 0) {
        HeldSong held;
        for (int32 p = 0; p < first->TrackPhraseCount(); ++p) {
            const Phrase* phrase = first->TrackPhraseAt(p);
            for (int32 i = 0; phrase != nullptr && i < phrase->flattened.CountNotes(); ++i) {
                const PhraseNote& note = phrase->flattened.NoteAt(i);
                if (phrase->Start() + note.startbeat == plan.movedFrom && note.pitch != plan.moved.pitch)
                    movedPitch = note.pitch;
            }
        }
        ASSERT_NE(movedPitch, plan.moved.pitch) << "the note did not change its pitch";
    }
    ASSERT_TRUE(Settled(window));
    const std::string afterMoved = CurrentImage();
    bass = first->TrackPhraseAt(0);
    const CxRect shorter =
        NoteBox(window, lane, bass, plan.lengthenedStart - bass->Start(), plan.lengthened.pitch);
    ASSERT_GT(shorter.Width(), 3.0f);
    const CxPoint edge(shorter.right - 1, (shorter.top + shorter.bottom) / 2);
    steps = TheHistory().CountVersions();
    ASSERT_TRUE(Drag(*input, window, edge, CxPoint(edge.x + beat, edge.y), 4, [&](float share) {
        return share < 1 || laneHolds(plan.lengthenedStart, plan.lengthened.pitch, plan.longerLength);
    }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == steps + 1; }, kSeconds))
        << NewestHistoryStep();
    EXPECT_EQ(NewestHistoryStep(), "Notes resized");
    ASSERT_TRUE(Settled(window));
    {
        HeldSong held;
        bass = first->TrackPhraseAt(0);
        EXPECT_EQ(NoteLength(*bass, plan.movedTo - bass->Start(), movedPitch), plan.moved.notelength);
        EXPECT_EQ(NoteLength(*bass, plan.movedFrom - bass->Start(), plan.moved.pitch), -1);
        EXPECT_EQ(NoteLength(*bass, plan.lengthenedStart - bass->Start(), plan.lengthened.pitch),
                  plan.longerLength);
    }
    NoteInspector* notes = VARNEditor::Instance()->LaneNotes()->Inspector();
    // The notes the inspector shows, as their starts in the composition's ticks and their lengths.
    auto shown = [&] {
        std::vector<std::pair<int32, int32>> starts;
        for (const NoteInspector::NoteRef& ref : notes->Notes())
            if (ref.phrase != nullptr && ref.index < ref.phrase->flattened.CountNotes())
                starts.emplace_back(ref.phrase->Start() + ref.phrase->flattened.NoteAt(ref.index).startbeat,
                                    ref.phrase->flattened.NoteAt(ref.index).notelength);
        std::sort(starts.begin(), starts.end());
        return starts;
    };
    std::vector<std::pair<int32, int32>> both = {{plan.movedTo, plan.moved.notelength},
                                                 {plan.lengthenedStart, plan.longerLength}};
    std::sort(both.begin(), both.end());
    bass = first->TrackPhraseAt(0);
    const CxRect movedBox = NoteBox(window, lane, bass, plan.movedTo - bass->Start(), movedPitch);
    const CxRect longerBox =
        NoteBox(window, lane, bass, plan.lengthenedStart - bass->Start(), plan.lengthened.pitch);
    ASSERT_GT(movedBox.Width(), 4.0f);
    ASSERT_GT(longerBox.Width(), 4.0f);
    // A point on the note's box that no other note of the row covers, so the click finds that note.
    auto ownPoint = [&](const CxRect& box) {
        std::vector<CxRect> others;
        if (viewsearch::LockWithin(window)) {
            for (int32 i = 0; i < bass->flattened.CountNotes(); ++i) {
                float l = 0, t = 0, r = 0, b = 0;
                lane->NoteRect(bass, bass->flattened.NoteAt(i), &l, &t, &r, &b);
                if (t < box.bottom && box.top < b && !(l == box.left && r == box.right))
                    others.emplace_back(l, t, r, b);
            }
            window->UnlockViews();
        }
        const float y = (box.top + box.bottom) / 2;
        for (float x = box.left + 2; x < box.right - 1; x += 1) {
            if (std::none_of(others.begin(), others.end(), [&](const CxRect& other) {
                    return other.left - 1 <= x && x <= other.right + 1;
                }))
                return CxPoint(x, y);
        }
        return CxPoint(box.left + 2, y);
    };
    input->Click(window, ownPoint(movedBox));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return viewsearch::UnderViewLock(window, [&] {
                return shown() == std::vector<std::pair<int32, int32>>{{plan.movedTo, plan.moved.notelength}};
            });
        },
        kSeconds));
    ASSERT_TRUE(Settled(window));
    const CxPoint onLonger = ownPoint(longerBox);
    input->Click(window, onLonger, 1, ControlMask);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return viewsearch::UnderViewLock(window, [&] { return shown() == both; }); }, kSeconds));
    ASSERT_TRUE(Settled(window));
    input->Click(window, onLonger, 3);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return viewsearch::UnderViewLock(window, [&] { return PanelLinkIsShown(notes->Link()); }); },
        kSeconds));
    ASSERT_TRUE(Settled(window));
    EXPECT_TRUE(viewsearch::UnderViewLock(window, [&] { return shown() == both; }));
    KeepPicture(server, window, "session-x11-6");
    ASSERT_TRUE(ClosePanel(*input, window, notes->Link()));
    const std::string afterNoteEdits = CurrentImage();
    EXPECT_NE(afterNoteEdits, afterMoved);
    // Back in phrase editing the note edits end as a step of their own.
    steps = TheHistory().CountVersions();
    ASSERT_TRUE(ChooseEditingMode(*input, window, "Phrase Editing"));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            PhraseEditorElement* now = LaneOf(window, view, first);
            return now != nullptr && now->Mode() == PhraseEditorElement::kModeTrackLane;
        },
        kSeconds));
    ASSERT_TRUE(Settled(window));
    // The note edits fold into that one step.
    EXPECT_GT(steps, beforeNoteEditing);
    EXPECT_EQ(TheHistory().CountVersions(), beforeNoteEditing + 1);
    EXPECT_EQ(NewestHistoryStep(), "Note editing finished");
    const std::string afterNoteEditing = CurrentImage();

    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    const int32 playFrom = control->Playhead();
    ASSERT_TRUE(input->Key(XK_space));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return control->IsPlaying() && control->Playhead() > playFrom + 256; }, kSeconds));
    ASSERT_TRUE(input->Key(XK_space));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, kSeconds));

    // Ctrl+Z takes back the note editing, the longer note and the moved one together: the composition as
    // the chord selector left it; Ctrl+Y brings both edits again.
    for (int undo = 0; undo < 1; ++undo) {
        const int32 version = TheHistory().CurrentVersionId();
        ASSERT_TRUE(input->Key(XK_z, ControlMask));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() != version; }, kSeconds))
            << undo;
        ASSERT_TRUE(Settled(window));
    }
    EXPECT_EQ(CurrentImage(), afterSelector);
    const int32 version = TheHistory().CurrentVersionId();
    ASSERT_TRUE(input->Key(XK_y, ControlMask));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() != version; }, kSeconds));
    ASSERT_TRUE(Settled(window));
    EXPECT_EQ(CurrentImage(), afterNoteEditing);

    // "Save Composition As..." from the top bar's file button: the program's own file panel window opens;
    // the path typed into its field, Enter to end the edit and Enter again to choose.
    const std::string songPath = program.Documents() + "/My Song.qvCOMP";
    ASSERT_TRUE(ClickFileAction(*input, window, "Save Composition As..."));
    ASSERT_TRUE(AnswerFilePanel(*input, songPath));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(songPath); }, kSeconds));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return std::string(window->Title()).find("My Song") != std::string::npos; }, kSeconds))
        << window->Title();
    ASSERT_TRUE(Settled(window));
    {
        Song saved;
        ASSERT_EQ(saved.Load(songPath.c_str()), 0);
        EXPECT_EQ(Image(saved), afterNoteEditing);
    }

    // The mix exported as a WAVE file through the file panel: its panel shows the progress over the window
    // while it runs (held there to look), then goes; the file is not silent.
    const std::string wave = program.Documents() + "/My Song.wav";
    const int32 exports = AudioExport::CompletedExports();
    {
        ExportProgressGate gate;
        ASSERT_TRUE(ClickFileAction(*input, window, "Export As WAV..."));
        ASSERT_TRUE(AnswerFilePanel(*input, wave));
        ASSERT_TRUE(gate.WaitHeld(60));
        ASSERT_TRUE(Settled(window));
        ExportPanelShown shown;
        ASSERT_TRUE(ReadExportPanel(window, &shown));
        EXPECT_TRUE(shown.titled);
        EXPECT_TRUE(shown.cancel);
        const std::vector<int32> seen = gate.Percentages();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(shown.progress, std::to_string(seen.back()) + " %");
        KeepPicture(server, window, "session-x11-9-export");
        gate.Release();
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return AudioExport::CompletedExports() == exports + 1; }, 60));
        ASSERT_TRUE(AudioExport::WaitEnded(60));
        const std::vector<int32> all = gate.Percentages();
        EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
        EXPECT_EQ(all.back(), 100);
    }
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return viewsearch::UnderViewLock(
                window, [&] { return window->FindViewInLayers("exportpanel") == nullptr; });
        },
        kSeconds));
    EXPECT_GT(WavePeakSample(wave), 100);
    EXPECT_GT(std::filesystem::file_size(wave), 44u + 4u * 44100u * 8u);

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
        ASSERT_TRUE(until([&] {
            return MessagePanelShows(
                "Error loading composition!\nBroken.qvCOMP: It is not a composition, or it is damaged.");
        }));
    }
    ASSERT_TRUE(Settled(window));
    EXPECT_EQ(CurrentImage(), afterNoteEditing);
    EXPECT_NE(std::string(window->Title()).find("My Song"), std::string::npos);

    // The window's close request from the X server ends the program; the next start opens the same
    // composition, with the window where it was.
    ASSERT_TRUE(input->SendCloseRequest(window->Native()->NativeId()));
    ASSERT_TRUE(program.WaitEnded());
    EXPECT_EQ(program.Status(), 0);
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    EXPECT_EQ(CurrentImage(), afterNoteEditing);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return input->ScreenPoint(window, CxPoint(0, 0)).x >= 0; }, kSeconds));
    const CxPoint again = input->ScreenPoint(window, CxPoint(0, 0));
    EXPECT_EQ(again.x, origin.x);
    EXPECT_EQ(again.y, origin.y);
    KeepPicture(server, window, "session-x11-10");
    {
        HeldSong held;
        EXPECT_STREQ(held.song->GetRoot()->scale.name, "Minor");
        EXPECT_EQ(held.song->GetRoot()->scale.Base(), 9);
    }
    view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    const std::string title = window->Title();

    // A chord name that does not parse: the notice, and the typed text as a step that changes nothing.
    const int32 versions = TheHistory().CountVersions();
    ASSERT_TRUE(TypeChords(*input, window, view, 1, "Xq9"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return MessagePanelShows("Chord name(s) not recognized: Xq9"); },
                                    kSeconds));
    ASSERT_TRUE(Settled(window));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 1; }));
    EXPECT_EQ(CurrentImage(), afterNoteEditing);

    // The file panel answered with a folder the program may not write in, not even as root (the kernel's
    // own folder takes no new files): the box naming the file and the reason, its own X window, whose "OK"
    // is clicked; the composition keeps its file and its title.
    const std::string denied = "/sys/My Song.qvCOMP";
    ASSERT_FALSE(std::ofstream(denied).is_open()) << "this system lets anyone write in /sys";
    ASSERT_TRUE(ClickFileAction(*input, window, "Save Composition As..."));
    ASSERT_TRUE(AnswerFilePanel(*input, denied));
    UIWindow* failure = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            failure = UIWindow::FindByName("alert");
            return failure != nullptr && !failure->IsHidden() && failure->RootView() != nullptr &&
                   failure->RootView()->FindChild("button1") != nullptr &&
                   input->ScreenPoint(failure, CxPoint(0, 0)).x >= 0;
        },
        kSeconds));
    EXPECT_EQ(std::string(failure->Title()), "Save Error");
    ASSERT_TRUE(Settled(failure));
    ASSERT_TRUE(ClickWhereHit(*input, failure, failure->RootView()->FindChild("button1")));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIWindow::FindByName("alert") == nullptr; }, kSeconds));
    ASSERT_TRUE(Settled(window));
    EXPECT_EQ(window->Title(), title);
    EXPECT_EQ(CurrentImage(), afterNoteEditing);
    {
        HeldSong held;
        EXPECT_EQ(std::string(held.song->GetFilePath()), songPath);
    }

    // The composition exported as a MIDI file through the file panel.
    const std::string midi = program.Documents() + "/My Song.mid";
    ASSERT_TRUE(ClickFileAction(*input, window, "Export MIDI File"));
    ASSERT_TRUE(AnswerFilePanel(*input, midi));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(midi); }, kSeconds));
    ASSERT_TRUE(Settled(window));
    ASSERT_FALSE(MidiNotes(midi).empty());

    // MIDI import: a text file under a MIDI name is refused with the warnings box, its own X window,
    // whose "OK" is clicked; nothing changes.
    auto* importPanel = dynamic_cast<MidiImportPanel*>(window->RootView()->FindChild("midiimportpage"));
    ASSERT_NE(importPanel, nullptr);
    const std::string text = program.Documents() + "/notes.mid";
    std::ofstream(text) << "these are words, not notes";
    ASSERT_TRUE(ClickFileAction(*input, window, "Import MIDI File"));
    ASSERT_TRUE(AnswerFilePanel(*input, text));
    UIWindow* warning = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            warning = UIWindow::FindByName("alert");
            return warning != nullptr && !warning->IsHidden() && warning->RootView() != nullptr &&
                   warning->RootView()->FindChild("button1") != nullptr &&
                   input->ScreenPoint(warning, CxPoint(0, 0)).x >= 0;
        },
        kSeconds));
    EXPECT_EQ(std::string(warning->Title()), "MIDI Import Warnings And Errors");
    ASSERT_TRUE(Settled(warning));
    ASSERT_TRUE(ClickWhereHit(*input, warning, warning->RootView()->FindChild("button1")));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIWindow::FindByName("alert") == nullptr; }, kSeconds));
    importPanel->WaitIdle();
    ASSERT_TRUE(Settled(window));
    EXPECT_FALSE(importPanel->ImportButton()->IsEnabled());
    EXPECT_EQ(CurrentImage(), afterNoteEditing);

    // Now on the import tab, whose "Open..." asks for the exported file: it comes in as a new composition
    // with the same notes.
    Song* before = editor->GetSong();
    UIControl* open = nullptr;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        if (UIView* row = importPanel->FindChild("midifilerow"))
            for (int32 i = 0; i < row->CountChildren() && open == nullptr; ++i)
                if (auto* button = dynamic_cast<UIControl*>(row->ChildAt(i));
                    button != nullptr && button->Label() != nullptr &&
                    std::string(button->Label()) == "Open...")
                    open = button;
        return open != nullptr;
    }));
    ASSERT_TRUE(ClickWhereHit(*input, window, open));
    ASSERT_TRUE(AnswerFilePanel(*input, midi));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return !importPanel->Busy() && importPanel->ImportButton()->IsEnabled(); }, kSeconds));
    importPanel->WaitIdle();
    ASSERT_TRUE(Settled(window));
    ASSERT_TRUE(ClickWhereHit(*input, window, importPanel->ImportButton()));
    // The composition changed since its save: the import asks first in a box of its own, whose "No" lets
    // the change go.
    UIWindow* question = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            question = UIWindow::FindByName("alert");
            return question != nullptr && !question->IsHidden() && question->RootView() != nullptr &&
                   question->RootView()->FindChild("button2") != nullptr &&
                   input->ScreenPoint(question, CxPoint(0, 0)).x >= 0;
        },
        kSeconds));
    EXPECT_EQ(std::string(question->Title()), "Composition Changed");
    ASSERT_TRUE(Settled(question));
    ASSERT_TRUE(ClickWhereHit(*input, question, question->RootView()->FindChild("button2")));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->GetSong() != before; }, kSeconds));
    importPanel->WaitIdle();
    ASSERT_TRUE(Settled(window));
    KeepPicture(server, window, "session-x11-11-imported");
    const std::string reexported = program.Documents() + "/Imported again.mid";
    {
        HeldSong held;
        ASSERT_NE(held.song, nullptr);
        ASSERT_EQ(held.song->ExportMidiFile(reexported.c_str(), 0, 0), 0);
    }
    EXPECT_EQ(MidiNotes(reexported), MidiNotes(midi));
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
