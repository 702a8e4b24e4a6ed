// What a person sees of each library browser on a real X server: opened over the main window as its
// top-bar button opens it, with its header buttons, search row, tags and records, matched with its golden.
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/RecordListView.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserDriving.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// Each test starts the program, finds a library's browser by its context name, opens it over the
// main window and compares a screenshot with a stored golden. The parameter pair carries the
// context name first and the golden's name second. The shot is taken after the window reports
// itself idle with no paint pending, so that a half-drawn browser is not compared. A separate test
// also expands a group in the list before its shot.
class BrowserScreenTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(BrowserScreenTest, TheBrowserOverTheWindowAsShown) {
    const auto [context, golden] = GetParam();
    ScreenProgram screen(CxRect(100, 100, 900, 640));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    // The cast gives null both for a name that finds nothing and for an object that is not a
    // BrowserPanel, so the next check covers both and prints the name.
    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find(context));
    ASSERT_NE(browser, nullptr) << context;
    ASSERT_TRUE(OpenOver(window, browser)) << context;
    ASSERT_TRUE(WaitFor([&] { return window->IsIdle() && !window->HasPendingPaint(); }));

    Screenshot shot;
    ASSERT_TRUE(screen.Shoot(window, shot));
    // A mismatch is recorded without ending the test, so the window is still closed and that
    // result checked too.
    EXPECT_EQ("", CompareWithGolden(golden, shot));
    ASSERT_TRUE(screen.Close(window));
}

INSTANTIATE_TEST_SUITE_P(Libraries, BrowserScreenTest,
                         ::testing::Values(std::make_pair("ScaleDB", "scale-browser"),
                                           std::make_pair("ChordDB", "chord-browser"),
                                           std::make_pair("ProgressionDB", "progression-browser"),
                                           std::make_pair("PhraseDB", "phrase-browser-over-window"),
                                           std::make_pair("VariationDB", "variation-browser"),
                                           std::make_pair("InstrumentDB", "instrument-browser"),
                                           std::make_pair("RhythmDB", "rhythm-browser"),
                                           std::make_pair("TrackTemplateDB", "track-template-browser")));

// The rhythms' "Syncopated" group opened as its arrow opens it: each row's whole name stands clear of the
// list's scroll bar.
TEST(BrowserScreenTest, TheRhythmsOfAnOpenedGroupShowTheirWholeNames) {
    ScreenProgram screen(CxRect(100, 100, 900, 640));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("RhythmDB"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(OpenOver(window, browser));
    // The list is searched and changed under the views lock, and no assertion stands before the
    // unlock, since a failing one would return with the lock held.
    ASSERT_TRUE(window->LockViews());
    UIListView* list = browser->View()->List();
    bool opened = false;
    for (int32 i = 0; i < list->CountItems() && !opened; ++i) {
        auto* row = dynamic_cast<UITextListItem*>(list->ItemAt(i));
        // A row that carries a record is passed over, so a rhythm with the same name as the group
        // cannot be expanded in its place.
        if (row != nullptr && RecordListView::RecordOfRow(row) == nullptr &&
            std::string(row->Text()) == "Syncopated") {
            list->Expand(i);
            opened = true;
        }
    }
    window->UnlockViews();
    ASSERT_TRUE(opened);
    // Expanding can leave a relayout outstanding, so this wait covers that as well as painting;
    // the second wait lets whatever the forced update sets off finish before the shot.
    ASSERT_TRUE(WaitFor(
        [&] { return window->IsIdle() && !window->HasPendingPaint() && !window->RelayoutPending(); }));
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(WaitFor([&] { return window->IsIdle() && !window->HasPendingPaint(); }));

    Screenshot shot;
    ASSERT_TRUE(screen.Shoot(window, shot));
    EXPECT_EQ("", CompareWithGolden("rhythm-browser-syncopated", shot));
    ASSERT_TRUE(screen.Close(window));
}
