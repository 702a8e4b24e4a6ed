// The update check through the real program: settings that point at a loopback server, a daily check
// never made, a server that answers late.
#include "App/Browsers/PanelLink.h"
#include "App/Settings/SupportPage.h"
#include "App/Shell/Hosting/VersionHistoryPanels.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextView.h"
#include "net/LoopbackServer.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checked against the first text of the recorded URL request, so the tests need nothing to answer
// at this address.
constexpr const char* kDownloadUrl = "https://downloads.example/vellatone";

// The "Support" tab of the main tab group brought to the front, and drawn.
bool ShowSupportTab(UIWindow* window, VARNEditor* editor) {
    // The views are shared with the window's own thread, so the tabs are searched and selected
    // under the lock. It is released before WaitIdle, which needs that thread to go on working.
    if (!window->LockViews())
        return false;
    UITabView* tabs = editor->MainTabs();
    for (int32 i = 0; i < tabs->CountTabs(); ++i)
        if (std::string(tabs->TabName(i)) == "Support")
            tabs->Select(i, true);
    window->UnlockViews();
    return UIDriver::WaitIdle(window);
}

// No update check at the start, panels shown at once, and no welcome or update notice over the window to
// take a press.
void WithoutChecksOrNotices(CxSettings& store) {
    // An interval of 0 means never checking, so no connection is tried whatever the time of the
    // last check.
    store.SetInt32("updchkint", 0);
    ProgramHarness::WithoutPanelAnimation(store);
    // These two belong together: the first marks the first run as over, the second names 3.64, the
    // release these tests treat as current, as already seen. Leaving them out gives the first-run
    // case further down, where a notice is posted.
    store.SetInt32("firsttimeV2", 0);
    store.SetString("lastver", "3.64");
}

// The program started with those settings and its "Support" tab in front; its window, or null.
UIWindow* StartOnTheSupportTab(ProgramHarness& program) {
    UIWindow* window = program.Start();
    // The order matters: the editor instance is asked for only once the program has reported
    // itself started, and the && chain stops at the first step that fails.
    return window != nullptr && program.WaitStarted() && ShowSupportTab(window, VARNEditor::Instance())
               ? window
               : nullptr;
}

// *at: the centre of the "Support" page's view of that name.
::testing::AssertionResult SupportViewCentre(UIWindow* window, VARNEditor* editor, const char* name,
                                             CxPoint* at) {
    // The lookup and the copy of the frame share one lock. After the unlock the view pointer is
    // only compared with null, never followed. On failure *at keeps its old value.
    if (!window->LockViews())
        return ::testing::AssertionFailure() << "the views could not be locked";
    UIView* view = editor->GetSupportPage()->FindChild(name);
    const CxRect frame = view != nullptr ? view->Frame() : CxRect();
    window->UnlockViews();
    if (view == nullptr)
        return ::testing::AssertionFailure() << "the page has no " << name;
    *at = CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
    return ::testing::AssertionSuccess();
}

// One late answer is followed all the way: the window appears first, then the status and the
// button change, then a press on the button asks for the download page. The connection count is
// checked before and after the press, to show that the press makes no second query.
TEST(SupportPageProgram, TheStartupCheckAnswersAfterTheWindowIsUpAndItsButtonOpensTheDownloadPage) {
    ModalScriptScope modals;
    // The reply stops right after the number, without a closing character, so the version has to
    // be read up to the end of the body. These 19 characters give "Content-Length: 19".
    const std::string body = "atest version: 3.65";
    // Declared before the program because the settings need its port, and so destroyed after it:
    // the program never outlives the server it talks to. The delay of 3000 holds back the answer,
    // not the connection.
    LoopbackServer server(
        {LoopbackScript()
             .ReadUntil("\r\n\r\n", 60000)
             .Delay(3000)
             .Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)
             .Close()},
        60000);
    // A last check at 0 with an interval of 86400 seconds, one day, makes the check due at this
    // start.
    ProgramHarness program([&](CxSettings& store) {
        store.SetString("update_host", "127.0.0.1");
        store.SetInt32("update_port", server.Port());
        store.SetString("download_url", kDownloadUrl);
        store.SetInt32("updchkint", 86400);
        store.SetInt32("updlastchk", 0);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(nullptr, window);
    // WaitDone(0) asks without waiting. The script cannot be done while its delay runs, so a
    // finished server here would mean that the start had waited for the network.
    EXPECT_FALSE(server.WaitDone(0)) << "the window presented before the server answered";
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    SupportPage* page = editor->GetSupportPage();
    ASSERT_NE(nullptr, page);

    // Runs the given getter under the view lock and returns a copy of its text, since the label
    // may change once the lock is gone. If the lock cannot be had the result is empty, which a
    // polling caller takes as "not yet".
    auto read = [&](auto&& what) {
        std::string text;
        if (window->LockViews()) {
            text = what();
            window->UnlockViews();
        }
        return text;
    };
    auto status = [&] { return read([&] { return std::string(page->StatusLabel()->Text()); }); };
    // The start-up check has its own wording; a check made by pressing the button says "There is a
    // newer version:" instead.
    ASSERT_TRUE(WaitFor([&] { return status() == "Newer version available: 3.65"; }, 30)) << status();
    EXPECT_EQ("Download Update", read([&] { return std::string(page->CheckButton()->Label()); }));
    EXPECT_EQ(1, server.Accepted());
    // The store began with 0, so any other value shows that this start recorded its check.
    EXPECT_NE(0, editor->prefs.updlastchk) << "the check's time is kept for the next start";

    // On the "Support" tab, one press opens the configured download page.
    ASSERT_TRUE(ShowSupportTab(window, editor));
    // Only the frame is copied under the lock. The click comes after the unlock, because the
    // window has to handle it.
    ASSERT_TRUE(window->LockViews());
    const CxRect button = page->CheckButton()->Frame();
    window->UnlockViews();
    ASSERT_TRUE(
        UIDriver::Click(window, CxPoint(button.left + button.Width() / 2, button.top + button.Height() / 2)));
    // The request to open the page is recorded some time after the press, so the records are
    // polled before their content is looked at.
    ASSERT_TRUE(WaitFor([] {
        for (const ModalRecord& record : ModalScriptScope::Records())
            if (record.kind == ModalKind::kUrl)
                return true;
        return false;
    }));
    bool opened = false;
    // Goes through all the records without stopping at the first match, so every URL request made
    // in this scope must be for the configured page.
    for (const ModalRecord& record : ModalScriptScope::Records())
        if (record.kind == ModalKind::kUrl) {
            ASSERT_FALSE(record.texts.empty());
            EXPECT_EQ(kDownloadUrl, record.texts[0]);
            opened = true;
        }
    EXPECT_TRUE(opened);
    // Still the one connection of the start: with a newer version known, the button opens the page
    // and does not check again.
    EXPECT_EQ(1, server.Accepted());
    EXPECT_TRUE(program.Quit());
}

// The start shows one notice: on a first run the welcome stays the only one, though the check finds a newer
// version (the support page still offers it); with no other notice the update's is shown.
TEST(SupportPageProgram, ANewerVersionFoundIsTheStartsNoticeOnlyWhenNoOtherWasShown) {
    // posted is the notice number expected right after the start; updateNotice tells whether
    // notice 6, the one about the newer version, must then appear in the message panel.
    struct Case {
        bool firstRun;
        int32 posted;
        bool updateNotice;
    };
    // Each case starts a fresh program with its own server, and quits it before the next one
    // starts.
    for (const Case& c : {Case{true, 1, false}, Case{false, 0, true}}) {
        SCOPED_TRACE(c.firstRun ? "first run" : "no other notice");
        ModalScriptScope modals;
        const std::string body = "atest version: 3.65";
        LoopbackServer server({LoopbackScript()
                                   .ReadUntil("\r\n\r\n", 60000)
                                   .Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                         "\r\n\r\n" + body)
                                   .Close()},
                              60000);
        ProgramHarness program([&](CxSettings& store) {
            store.SetString("update_host", "127.0.0.1");
            store.SetInt32("update_port", server.Port());
            store.SetInt32("updchkint", 86400);
            store.SetInt32("updlastchk", 0);
            // The first-run case leaves both settings unset, which is what brings up the welcome.
            // The other case marks them as seen, so nothing competes with the update's notice.
            if (!c.firstRun) {
                store.SetInt32("firsttimeV2", 0);
                store.SetString("lastver", "3.64");
            }
        });
        UIWindow* window = program.Start();
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(program.WaitStarted());
        VARNEditor* editor = VARNEditor::Instance();
        EXPECT_EQ(c.posted, editor->PostedNotice());
        SupportPage* page = editor->GetSupportPage();
        ASSERT_NE(nullptr, page);
        auto read = [&](auto&& what) {
            std::string text;
            if (window->LockViews()) {
                text = what();
                window->UnlockViews();
            }
            return text;
        };
        auto status = [&] { return read([&] { return std::string(page->StatusLabel()->Text()); }); };
        // There may be no message panel, or one without text. Both read as an empty string, since
        // a std::string must not be built from a null pointer.
        auto notice = [&] {
            return read([&] {
                UITextView* shown = editor->MessagePanelText();
                return std::string(shown != nullptr && shown->Text() != nullptr ? shown->Text() : "");
            });
        };
        // Both cases must reach this status: the welcome holds back the notice, not the check or
        // its result on the page.
        ASSERT_TRUE(WaitFor([&] { return status() == "Newer version available: 3.65"; }, 30)) << status();
        if (c.updateNotice) {
            EXPECT_TRUE(WaitFor([&] { return notice() == VARNEditor::StartupNotice(6); }, 30)) << notice();
        } else {
            // The status changes before the notice is told, so the window is left to settle first.
            // Comparing at once could pass merely because the notice had not come up yet.
            ASSERT_TRUE(UIDriver::WaitIdle(window));
            EXPECT_NE(notice(), VARNEditor::StartupNotice(6));
        }
        EXPECT_TRUE(program.Quit());
    }
}

// The whole version history opens from the "Support" tab's button and closes with a second press.
TEST(SupportPageProgram, TheFullHistoryButtonTogglesTheVersionHistoryPanel) {
    ModalScriptScope modals;
    ProgramHarness program(&WithoutChecksOrNotices);
    UIWindow* window = StartOnTheSupportTab(program);
    ASSERT_NE(nullptr, window);
    VARNEditor* editor = VARNEditor::Instance();
    Context* app = editor->ApplicationContext();
    CxPoint button;
    ASSERT_TRUE(SupportViewCentre(window, editor, "fullhistorybutton", &button));
    ASSERT_TRUE(UIDriver::Click(window, button));
    // Opening is not finished when the click returns, so the count is polled. Exactly 1 also rules
    // out a second panel of the same name.
    ASSERT_TRUE(WaitFor([&] { return PanelLink::CountOpen(app, "fullhistory") == 1; }));
    PanelLink* full = PanelLink::FindOpen(app, "fullhistory");
    ASSERT_NE(nullptr, full);
    // Everything needed from the panel is copied under one lock, so the frame and the window's
    // bounds belong to the same moment; the checks follow after the unlock.
    ASSERT_TRUE(window->LockViews());
    const bool scrolls = full->View()->FindChild(VersionHistoryPanels::kScrollerName) != nullptr;
    const bool hasLines = full->View()->FindChild("historyline") != nullptr;
    const CxRect panel = full->View()->Frame();
    const CxRect bounds = window->Bounds();
    window->UnlockViews();
    EXPECT_TRUE(scrolls);
    EXPECT_TRUE(hasLines);
    // The whole history is long, so the panel must stay within the window's height and leave the
    // rest to its scroller.
    EXPECT_GE(panel.top, bounds.top);
    EXPECT_LE(panel.bottom, bounds.bottom);
    // The panel now covers the page; its message again, as the button sends it, closes it.
    CxMessage again(SupportPage::kFullHistoryMessage);
    window->PostMessage(&again);
    ASSERT_TRUE(WaitFor([&] { return PanelLink::CountOpen(app, "fullhistory") == 0; }));
    EXPECT_TRUE(program.Quit());
}

// The credits open beside their "More ©" button, which stays free: a second press on it closes them.
TEST(SupportPageProgram, TheCreditsButtonOpensTheCreditsAndAPressAgainClosesThem) {
    ModalScriptScope modals;
    ProgramHarness program(&WithoutChecksOrNotices);
    UIWindow* window = StartOnTheSupportTab(program);
    ASSERT_NE(nullptr, window);
    VARNEditor* editor = VARNEditor::Instance();
    Context* app = editor->ApplicationContext();
    CxPoint centre;
    ASSERT_TRUE(SupportViewCentre(window, editor, "credits", &centre));
    ASSERT_TRUE(UIDriver::Click(window, centre));
    ASSERT_TRUE(WaitFor([&] { return PanelLink::CountOpen(app, "copyr") == 1; }));
    PanelLink* credits = PanelLink::FindOpen(app, "copyr");
    ASSERT_NE(nullptr, credits);
    CxRect panel;
    // A panel counts as open before it has its layer. Its frame is taken only once the layer
    // exists, in the same lock, so that an unplaced frame is not compared with the button.
    ASSERT_TRUE(WaitFor([&] {
        if (!window->LockViews())
            return false;
        const bool placed = credits->Layer() != nullptr;
        if (placed)
            panel = credits->View()->Frame();
        window->UnlockViews();
        return placed;
    }));
    // This is what lets the second press work: the panel must not cover the point that is pressed
    // again.
    EXPECT_FALSE(panel.Contains(centre))
        << panel.left << "," << panel.top << " " << panel.Width() << "x" << panel.Height();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::Click(window, centre));
    EXPECT_TRUE(WaitFor([&] { return PanelLink::CountOpen(app, "copyr") == 0; }));
    EXPECT_TRUE(program.Quit());
}

} // namespace
