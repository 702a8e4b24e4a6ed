// The track template browser in the running program: a track kept as a template shows in the browser,
// and its row dragged below the tracks adds a track made from it, which the saved file holds. The drag
// starts without reading the template as a phrase for its image.
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/RecordListView.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "support/BrowserDriving.h"
#include "support/HistorySteps.h"
#include "support/ListDriving.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

TEST(TrackTemplateProgramTest, ATemplateDraggedBelowTheTracksAddsATrackMadeFromIt) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(gTrackTemplateDB, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const std::string path = program.Documents() + "/templated.qvCOMP";
    int32 tracksBefore = 0;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        ASSERT_GE(song->CountTracks(), 1);
        song->TrackAt(0)->SetName("Warm Strings");
        song->SetFilePath(path.c_str());
        // The browser is closed: the library is not read elsewhere yet.
        ASSERT_EQ(gTrackTemplateDB->StoreTrack(song->TrackAt(0), "Warm Strings", "Mine"), 0);
        tracksBefore = song->CountTracks();
        VARNEditor::UnlockSong(song);
    }

    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("TrackTemplateDB"));
    ASSERT_NE(browser, nullptr);
    CxMessage open(BrowserPanel::kOpen);
    open.AddPointer("window", window);
    open.AddInt32("buttons", 1);
    browser->PostMessage(&open, true, 0);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser) && browser->Looper()->IsIdle(); }));
    UIListItem* row = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UIListView* list = browser->View()->List();
        for (int32 i = 0; i < list->CountItems() && row == nullptr; ++i) {
            Record2* record = RecordListView::RecordOfRow(list->ItemAt(i));
            if (record != nullptr && std::string(record->name) == "Warm Strings")
                row = list->ItemAt(i);
        }
        window->UnlockViews();
        return row != nullptr;
    }));
    ASSERT_TRUE(RevealRow(window, row));

    // Below the last row, right of the browser: no track is there, so the template adds one.
    CxPoint from;
    CxPoint to;
    ASSERT_TRUE(window->LockViews());
    from = viewsearch::Centre(row);
    const CxRect panel = browser->Root()->Frame();
    const CxRect frame = view->Frame();
    const CxRect last = view->RowWindowRect(view->RowAt(view->CountRows() - 1));
    to = CxPoint(std::max(panel.right, frame.left + float(view->HeaderWidth())) + 40, last.bottom + 20);
    const bool inside = frame.Contains(to);
    window->UnlockViews();
    ASSERT_TRUE(inside) << "no room below the tracks at " << to.x << "," << to.y;

    ASSERT_TRUE(UIDriver::DragFromRow(window, from, to, 6));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return NewestHistoryStep() == "Track template 'Warm Strings' added";
    })) << NewestHistoryStep();
    Track* added = nullptr;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song->CountTracks(), tracksBefore + 1);
        added = song->TrackAt(tracksBefore);
        EXPECT_STREQ(added->GetDisplayName().Text(), "Warm Strings");
        VARNEditor::UnlockSong(song);
    }
    // The track page shows the new track, with its properties, once everything the addition raised has
    // been handled.
    auto* page = dynamic_cast<TrackInspector*>(Context::Find("Track"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->Looper() == nullptr || page->Looper()->IsIdle(); }));
    // Its properties come with the track's last change, which may still be on its way.
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return viewsearch::UnderViewLock(window, [&] { return page->PropertiesView()->CountChildren() > 0; });
    })) << "the track page is blank";
    ASSERT_TRUE(window->LockViews());
    EXPECT_EQ(page->CurrentTrack(), added);
    EXPECT_GT(page->ActionsView()->CountChildren(), 0) << "the track page is blank";
    window->UnlockViews();

    ASSERT_TRUE(UIDriver::Key(window, 's', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(path); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Song saved;
    ASSERT_EQ(saved.Load(path.c_str()), 0);
    ASSERT_EQ(saved.CountTracks(), tracksBefore + 1);
    EXPECT_STREQ(saved.TrackAt(tracksBefore)->GetDisplayName().Text(), "Warm Strings");
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}
