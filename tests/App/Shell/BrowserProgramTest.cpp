// The phrase browser in the running program, as a musician uses it: "PHR" in the top bar opens it, typing
// narrows the list, a generator's panel inserts it at the playback position on the first track, and the
// browser's options and frame come back at the next start.
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "App/Shell/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindowX11.h"
#include "support/BrowserDriving.h"
#include "support/ListDriving.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

CxPoint Centre(const UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

PhraseBrowser* Browser() {
    return dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
}

// The phrases of the track that start at the tick.
int32 PhrasesAt(Track* track, int32 tick) {
    int32 found = 0;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        found += track->TrackPhraseAt(i)->Start() == tick ? 1 : 0;
    return found;
}

TEST(BrowserProgramTest, OpenFromTheTopBarSearchInsertAndFindItAgainNextTime) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    UIView* button = window->FindView("PHR");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(button)));
    PhraseBrowser* browser = Browser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));
    // The first browser on the left opens below the top bar at the left edge.
    EXPECT_EQ(browser->Root()->Frame().left, 0);
    EXPECT_EQ(browser->Root()->Frame().top, 64);

    ASSERT_TRUE(UIDriver::Click(window, Centre(browser->SearchField())));
    ASSERT_TRUE(UIDriver::TypeText(window, "bass"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const std::vector<std::string> rows = RecordRows(window, browser);
        return !rows.empty() && rows.front() == "Bass Generator";
    }));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    // Enter searches once more and rebuilds the rows: the browser's looper has done so when idle.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Looper()->IsIdle(); }));

    // The record's panel opens on a right click; its "Insert" puts the generator at the playhead.
    PlaybackControl::Get()->SetPlayhead(2048, false, false);
    UIListItem* row = nullptr;
    ASSERT_TRUE(window->LockViews());
    UIListView* list = browser->View()->List();
    for (int32 i = 0; i < list->CountItems() && row == nullptr; ++i) {
        if (RecordListView::RecordOfRow(list->ItemAt(i)) != nullptr)
            row = list->ItemAt(i);
    }
    window->UnlockViews();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(RevealRow(window, row));
    // The right click selects the row and opens its panel.
    ASSERT_TRUE(UIDriver::Click(window, Centre(row), UIDriver::kSecondary));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->SelectionLayer() != nullptr; }));
    UIView* insert = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return (insert = window->FindView("insertphrase")) != nullptr; }));
    ASSERT_TRUE(UIDriver::Click(window, Centre(insert)));

    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        Song* song = editor->LockCurrentSong();
        Track* track = song != nullptr
                           ? (song->MidiInputTrackAt(0) ? song->MidiInputTrackAt(0) : song->TrackAt(0))
                           : nullptr;
        const int32 count = track != nullptr ? PhrasesAt(track, 2048) : 0;
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
        return count == 1;
    }));
    EXPECT_GT(PlaybackControl::Get()->Playhead(), 2048);

    // Options the user leaves: sorted by name, then the browser closed where it was.
    browser->View()->SetSortPattern("{name}", true);
    CxMessage close(BrowserPanel::kOpenClose);
    browser->PostMessage(&close, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Layer() == nullptr; }));
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);

    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    browser = Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_STREQ(browser->View()->sort_pattern, "{name}");
    EXPECT_FLOAT_EQ(browser->EnsurePreferences()->GetFloat("posy"), 64.0f);
    EXPECT_GT(browser->EnsurePreferences()->GetFloat("posh"), 0.0f);
    ASSERT_TRUE(program.Quit());
}

// On a real X server the open browser, narrowed to the bass generators, looks as its golden.
TEST(BrowserProgramTest, TheOpenPhraseBrowserLooksAsItsGolden) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    OnXDisplay x(server);
    ProgramHarness program(
        [](CxSettings& store) {
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            store.ReplaceRect("win", CxRect(100, 100, 900, 540));
        },
        false);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    PhraseBrowser* browser = Browser();
    ASSERT_NE(browser, nullptr);
    // The server's window takes no injected input: the messages the button and the field send do the same.
    CxMessage open(BrowserPanel::kOpenClose);
    open.AddPointer("window", window);
    open.AddInt32("buttons", 1);
    browser->PostMessage(&open, true, 0);
    ASSERT_TRUE(WaitFor([&] { return BrowserFadedIn(window, browser); }));
    ASSERT_TRUE(window->LockViews());
    browser->SearchField()->SetText("bass");
    window->UnlockViews();
    CxMessage search(BrowserPanel::kSearch);
    search.AddPointer("element", browser->SearchField());
    search.AddBool("enterpressed", true);
    browser->PostMessage(&search, true, 0);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> rows = RecordRows(window, browser);
        return !rows.empty() && rows.front() == "Bass Generator" && browser->Looper()->IsIdle();
    }));
    // The generators' group opened, as its arrow opens it.
    ASSERT_TRUE(window->LockViews());
    UIListView* list = browser->View()->List();
    for (int32 i = 0; i < list->CountItems(); ++i) {
        if (RecordListView::RecordOfRow(list->ItemAt(i)) == nullptr) {
            list->Expand(i);
            break;
        }
    }
    window->UnlockViews();
    // The longer list is laid out again inside the panel, whose search row stays at its foot.
    ASSERT_TRUE(WaitFor([&] {
        if (!window->LockViews())
            return false;
        const UIView* search = window->FindView("searchrow");
        const bool settled = !window->RelayoutPending() && search != nullptr &&
                             search->Frame().bottom <= browser->Root()->Frame().bottom;
        window->UnlockViews();
        return settled;
    }));
    ASSERT_TRUE(window->UpdateNow());
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    EXPECT_EQ("", CompareWithGolden("phrase-browser", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

} // namespace
