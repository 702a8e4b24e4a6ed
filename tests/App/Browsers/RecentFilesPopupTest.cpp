// The recent files and templates pop-ups in a headless window, clicked with the injected mouse: what a
// row shows, a link's open message reaching the window with its path, "Remove" taking one row while the
// pop-up stays, and a Ctrl-click deleting a template before the user is told.
#include "App/Browsers/RecentFilesPopup.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// One code serves both sides: the fixture listens for it at the window, and the tests' openers
// send it.
constexpr uint32 kOpen = FourCC("OpRe");
// The button a pop-up was asked for by.
const CxRect kButton(40, 40, 100, 60);

// Collects the path of each open message that reaches the window. Handlers and callbacks may run
// on other threads than the test, so the lists they fill are written and read under the mutex.
struct Popup : ::testing::Test {
    Popup() { window.window->AddHandler(kOpen, &Popup::Opened, this); }
    // The window is declared first and so destroyed last, after the list and the mutex. Removing
    // the handler here keeps a late message from touching members that are gone.
    ~Popup() override { window.window->RemoveHandler(kOpen, &Popup::Opened, this); }
    // Static, with the fixture passed as the cookie, because the window calls it without an
    // object. The overload without parameters is the reader for tests.
    static bool Opened(void* cookie, CxMessage* message) {
        auto* self = static_cast<Popup*>(cookie);
        std::lock_guard guard(self->mutex);
        const char* path = nullptr;
        message->FindString("path", &path);
        // A message without a path is kept as an empty string, so it still counts as an opening
        // and fails the comparison of paths.
        self->opened.emplace_back(path != nullptr ? path : "");
        return true;
    }
    // Hands out a copy made under the mutex, so the test can compare it while further messages
    // arrive.
    std::vector<std::string> Opened() {
        std::lock_guard guard(mutex);
        return opened;
    }
    // The texts of one row, top to bottom (the link's label first).
    std::vector<std::string> Texts(UIView* row) {
        std::vector<std::string> texts;
        std::vector<UIView*> open{row};
        while (!open.empty()) {
            UIView* view = open.front();
            open.erase(open.begin());
            // Controls with another name fall through to the text check, so the label of the
            // "remove" button does not appear among the texts.
            if (auto* control = dynamic_cast<UIControl*>(view);
                control != nullptr && view->Name() == std::string("link"))
                texts.emplace_back(control->Label());
            else if (auto* text = dynamic_cast<UITextView*>(view))
                texts.emplace_back(text->Text());
            for (int32 i = 0; i < view->CountChildren(); ++i)
                open.insert(open.begin() + i, view->ChildAt(i));
        }
        return texts;
    }
    // Takes the view's centre at the time of the call, so a row that has moved up is hit at its
    // new place. The tests unlock the views before clicking.
    bool Click(UIView* view) { return UIDriver::Click(window.window, viewsearch::Centre(view)); }
    // What the pop-up's callbacks report from the window's threads, some once the pop-up has gone while
    // the test polls: kept and read under the mutex.
    template <typename T> void Keep(std::vector<T>& list, std::type_identity_t<T> value) {
        std::lock_guard guard(mutex);
        list.push_back(std::move(value));
    }
    template <typename T> std::vector<T> Kept(const std::vector<T>& list) {
        std::lock_guard guard(mutex);
        return list;
    }

    TestWindow window{800, 600, "popup"};
    std::mutex mutex;
    std::vector<std::string> opened;
};

TEST(FilesPopupTexts, LinkAndLastOpenedInLocalTime) {
    // An empty detail leaves the name alone; otherwise it follows in brackets after two spaces.
    EXPECT_EQ(FilesPopup::LinkText({0, "Song", "/a/Song.qvCOMP", "", ""}), "Song");
    EXPECT_EQ(FilesPopup::LinkText({0, "Song", "/a/Song.qvCOMP", "3 tracks", ""}), "Song  (3 tracks)");
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so 126 and 0 stand for January 2026.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving applies. Together with the
    // conversion from local time, this makes the expected text hold in any time zone.
    local.tm_isdst = -1;
    EXPECT_EQ(FilesPopup::LastOpenedText(int64(std::mktime(&local))), "Last opened 2026-01-05 07:08:09");
}

// Either pop-up without entries: its title, a blank line and "None", pointing at the right centre of the
// button that asked; its "Cancel" closes it.
TEST_F(Popup, AnEmptyListShowsItsTitleABlankLineAndNoneBesideTheButtonAndCancels) {
    for (const char* title : {"Recent MIDI Files", "Templates"}) {
        UILayer* layer = std::string(title) == "Templates"
                             ? FilesPopup::ShowTemplates(window.window, kButton, title, {},
                                                         {CxMessage(kOpen), nullptr}, {})
                             : FilesPopup::ShowRecentFiles(window.window, kButton, title, {},
                                                           {CxMessage(kOpen), nullptr}, nullptr);
        ASSERT_NE(layer, nullptr) << title;
        // Brings the window up to date before frames are read and places clicked.
        window.window->UpdateNow();
        ASSERT_TRUE(window.window->LockViews());
        UIView* content = layer->view->FindChild("filespopupcontent");
        ASSERT_NE(content, nullptr) << title;
        ASSERT_GE(content->CountChildren(), 3);
        auto* heading = dynamic_cast<UITextView*>(content->ChildAt(0));
        // A missing heading is compared as an empty string, so the test reports a failure instead
        // of reading through null.
        EXPECT_STREQ(heading != nullptr ? heading->Text() : "", title);
        EXPECT_STREQ(content->ChildAt(1)->Name(), "blankline");
        EXPECT_GE(content->ChildAt(1)->Frame().Height(), 8.0f);
        EXPECT_EQ(Texts(FilesPopup::RowsOf(layer)), std::vector<std::string>{"None"}) << title;
        auto* callout = dynamic_cast<UICalloutView*>(layer->view);
        ASSERT_NE(callout, nullptr);
        // The tip is relative to the callout, so the callout's own origin is added before
        // comparing it with the button's edges.
        const CxPoint tip = callout->PointerTip();
        EXPECT_EQ(callout->Frame().left + tip.x, kButton.right) << title;
        EXPECT_EQ(callout->Frame().top + tip.y, (kButton.top + kButton.bottom) / 2) << title;
        UIView* cancel = layer->view->FindChild("Cancel");
        window.window->UnlockViews();
        ASSERT_NE(cancel, nullptr) << title;
        ASSERT_TRUE(Click(cancel));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return !window.window->HasLayer(layer); })) << title;
    }
    // Covers both passes of the loop: cancelling sends no open message.
    EXPECT_TRUE(Opened().empty());
}

TEST_F(Popup, RowsShowTheirTextsALinkOpensAndClosesAndRemoveTakesOneRow) {
    std::vector<std::string> removed;
    // A named opener, whose message code leads to the fixture's handler; the link click below
    // relies on it.
    FilesPopup::Opener opener{CxMessage(kOpen), nullptr};
    UILayer* layer = FilesPopup::ShowRecentFiles(
        window.window, kButton, "Recent Compositions",
        {{1000, "First", "/m/First.qvCOMP", "", ""}, {2000, "Second", "/m/Second.qvCOMP", "4 tracks", "/m"}},
        opener, [&](const std::string& path) { Keep(removed, path); });
    ASSERT_NE(layer, nullptr);
    window.window->UpdateNow();
    ASSERT_TRUE(window.window->LockViews());
    UIView* rows = FilesPopup::RowsOf(layer);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->CountChildren(), 2);
    // Empty second and third texts: the link and the time alone.
    EXPECT_EQ(Texts(rows->ChildAt(0)), (std::vector<std::string>{"First", FilesPopup::LastOpenedText(1000)}));
    EXPECT_EQ(Texts(rows->ChildAt(1)),
              (std::vector<std::string>{"Second  (4 tracks)", "/m", FilesPopup::LastOpenedText(2000)}));
    // The pointers to the button and the second row are fetched while the views are locked and
    // used after unlocking. The second row's pointer stays in use after the first row has been
    // removed.
    UIView* firstRemove = rows->ChildAt(0)->FindChild("remove");
    UIView* secondRow = rows->ChildAt(1);
    // Remembered from before the removal, to show afterwards that the row moved up and did not
    // just remain.
    const float secondTop = secondRow->Frame().top;
    window.window->UnlockViews();
    ASSERT_NE(firstRemove, nullptr);

    // "Remove": the callback has the path, the row goes, the rest moves up, the pop-up stays.
    ASSERT_TRUE(Click(firstRemove));
    // The click is handled elsewhere, so the test waits for the callback before it locks the views
    // and looks at the rows.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Kept(removed).size() == 1; }));
    EXPECT_EQ(Kept(removed)[0], "/m/First.qvCOMP");
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_TRUE(window.window->HasLayer(layer));
    EXPECT_EQ(rows->CountChildren(), 1);
    EXPECT_LT(secondRow->Frame().top, secondTop);
    UIView* link = secondRow->FindChild("link");
    window.window->UnlockViews();

    // The link: the opener's message with the path at the window, and the pop-up gone.
    ASSERT_TRUE(Click(link));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Opened().size() == 1; }));
    EXPECT_EQ(Opened()[0], "/m/Second.qvCOMP");
    // Checked without waiting: the pop-up must already be gone when the message has arrived.
    EXPECT_FALSE(window.window->HasLayer(layer));
}

TEST_F(Popup, WithoutARemoveCallbackThereIsNoRemoveButton) {
    UILayer* layer =
        FilesPopup::ShowRecentFiles(window.window, kButton, "Recent Compositions",
                                    {{0, "Only", "/m/Only", "", ""}}, {CxMessage(kOpen), nullptr}, nullptr);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_EQ(FilesPopup::RowsOf(layer)->FindChild("remove"), nullptr);
    // Finding the link shows that the row exists, so the absent button above is not due to an
    // empty list.
    EXPECT_NE(FilesPopup::RowsOf(layer)->FindChild("link"), nullptr);
    window.window->UnlockViews();
}

TEST_F(Popup, APlainClickOpensATemplateACtrlClickDeletesItFirst) {
    for (const bool ctrl : {false, true}) {
        // Both passes share one window and one list of openings, so each compares against the
        // count at its own start: 0 for the plain click, then 1 for the Ctrl-click, which must
        // leave it at 1.
        const size_t before = Opened().size();
        std::vector<std::string> events;
        FilesPopup::TemplateDeletion deletion;
        // Answers for the keyboard, so the Ctrl-click is an ordinary injected click with this
        // returning true.
        deletion.ctrlHeld = [ctrl] { return ctrl; };
        deletion.remove = [&](const TemplateEntry& entry) { Keep(events, "remove " + entry.name); };
        // Declared before the callback that captures it by reference, because ShowTemplates
        // returns the layer after the callback has been handed over.
        UILayer* layer = nullptr;
        deletion.inform = [&](const char* text) {
            // Told only once the pop-up is gone.
            Keep(events, std::string(text) + (window.window->HasLayer(layer) ? " (open)" : ""));
        };
        layer = FilesPopup::ShowTemplates(window.window, kButton, "Templates", {{"Band", "/t/Band.qvCOMP"}},
                                          {CxMessage(kOpen), nullptr}, deletion);
        ASSERT_NE(layer, nullptr);
        window.window->UpdateNow();
        ASSERT_TRUE(window.window->LockViews());
        UIView* link = FilesPopup::RowsOf(layer)->FindChild("link");
        window.window->UnlockViews();
        ASSERT_TRUE(Click(link));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return !window.window->HasLayer(layer); })) << ctrl;
        if (ctrl) {
            // Waits for two events or more, so an additional one already recorded shows up as a
            // difference in the exact comparison that follows.
            ASSERT_TRUE(UIDriver::WaitUntil([&] { return Kept(events).size() >= 2; }));
            EXPECT_EQ(Kept(events), (std::vector<std::string>{"remove Band", "Template deleted"}));
            EXPECT_EQ(Opened().size(), before);
        } else {
            ASSERT_TRUE(UIDriver::WaitUntil([&] { return Opened().size() == before + 1; }));
            EXPECT_EQ(Opened().back(), "/t/Band.qvCOMP");
            // A plain click goes neither through the deletion nor the notice.
            EXPECT_TRUE(Kept(events).empty());
        }
    }
}

TEST_F(Popup, TheAddTemplateButtonIsThereOnlyWithItsActionAndActsOnceThePopupIsGone) {
    UILayer* plain = FilesPopup::ShowTemplates(window.window, kButton, "Templates",
                                               {{"Band", "/t/Band.qvCOMP"}}, {CxMessage(kOpen), nullptr}, {});
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_EQ(plain->view->FindChild("addtemplate"), nullptr);
    // Takes the first pop-up away, so the second one is tested alone.
    window.window->CloseTopLayer(true);
    window.window->UnlockViews();

    std::vector<bool> calls; // whether the pop-up was still open at each call
    // Captured by reference and assigned afterwards, so the action sees the real layer when the
    // button is clicked.
    UILayer* layer = nullptr;
    layer = FilesPopup::ShowTemplates(window.window, kButton, "Templates", {{"Band", "/t/Band.qvCOMP"}},
                                      {CxMessage(kOpen), nullptr}, {},
                                      [&] { Keep(calls, window.window->HasLayer(layer)); });
    ASSERT_NE(layer, nullptr);
    window.window->UpdateNow();
    ASSERT_TRUE(window.window->LockViews());
    auto* add = dynamic_cast<UIControl*>(layer->view->FindChild("addtemplate"));
    ASSERT_NE(add, nullptr);
    EXPECT_STREQ(add->Label(), FilesPopup::kAddTemplateLabel);
    // The rows stay one per template; the button is below them.
    EXPECT_EQ(FilesPopup::RowsOf(layer)->CountChildren(), 1);
    EXPECT_GT(add->Frame().top, FilesPopup::RowsOf(layer)->ChildAt(0)->Frame().bottom);
    window.window->UnlockViews();
    ASSERT_TRUE(Click(add));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !Kept(calls).empty(); }));
    // One entry, and it is false: the action ran once, with the pop-up already closed.
    EXPECT_EQ(Kept(calls), std::vector<bool>{false});
    EXPECT_TRUE(Opened().empty());
}

} // namespace
