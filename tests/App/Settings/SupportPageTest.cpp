/*
 * Runs the support page alone in a headless window and checks its interval popup, update checks,
 * feedback buttons and release history. The fixture installs colours and fonts, and Open builds
 * the page with callbacks that record addresses and found versions instead of acting on them.
 * Update checks go to scripted loopback servers, so each test decides what is answered and when.
 * Results arrive while the test thread is running, so the tests poll for them, read labels under
 * the window's view lock and read the records under a mutex. One test needs no window and covers
 * how the release text is split into rows.
 */
#include "App/Settings/SupportPage.h"

#include "App/Settings/ReleaseNotes.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "net/LoopbackServer.h"
#include "net/UpdateChecker.h"
#include "support/UIDriver.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The four addresses all differ, so a recorded one tells which button asked for it.
constexpr const char* kDownloadUrl = "https://downloads.example/vellatone";
constexpr const char* kForumUrl = "https://forum.example/vellatone";
constexpr const char* kWikiUrl = "http://wiki.example/vellatone";
constexpr const char* kSupportEmail = "help@example.org";

// The addresses the page asked to open, in order, as the platform's recorder keeps them.
struct OpenedUrls {
    // Guards both lists: the page's callbacks add to them while the test thread reads.
    std::mutex mutex;
    std::vector<std::string> urls;
    std::vector<std::string> versionsFound;

    // Returns a copy, so a test can compare the list without holding the mutex while further
    // presses are recorded.
    std::vector<std::string> Urls() {
        std::lock_guard guard(mutex);
        return urls;
    }
    size_t Count() {
        std::lock_guard guard(mutex);
        return urls.size();
    }
};

// The script for one connection: read up to the blank line that ends the request's headers, wait
// if asked to, answer and close. The length is counted from the body, so "atest version: 3.64\r"
// is sent with "Content-Length: 20".
LoopbackScript Answer(const std::string& body, int delayMilliseconds = 0) {
    LoopbackScript script = LoopbackScript().ReadUntil("\r\n\r\n");
    if (delayMilliseconds > 0)
        script.Delay(delayMilliseconds);
    return script
        .Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)
        .Close();
}

UpdateSettings SettingsFor(int port) {
    UpdateSettings settings;
    // Port 0 stands for no update server and leaves the host empty as well; the other addresses
    // stay set.
    settings.host = port > 0 ? "127.0.0.1" : "";
    settings.port = port;
    settings.downloadUrl = kDownloadUrl;
    settings.forumUrl = kForumUrl;
    settings.wikiUrl = kWikiUrl;
    settings.supportEmail = kSupportEmail;
    return settings;
}

// Keeps what the page borrows, the colours, the interval and the records, as members that live
// longer than the window. A test calls Open before it uses the helpers. One that quits the window
// itself must set window back to null, or TearDown would quit it a second time.
struct SupportPageWindow : ::testing::Test {
    void SetUp() override {
        // Colours and fonts have to be in place before Open, which lays out and draws the page at
        // once.
        colors.BuildScheme();
        ColorManager::Install(&colors);
        // Starts from a new engine, so no faces or settings of an earlier test remain, and then
        // maps "system" to a built-in face to keep the layout independent of the machine's fonts.
        CxFontEngine::ResetInstance();
        CxFontEngine* engine = CxFontEngine::Instance();
        engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }
    void TearDown() override {
        // The window goes first, as its page still uses the fonts and colours released below.
        if (window != nullptr)
            window->Quit();
        CxFontEngine::ResetInstance();
        // The installed manager is a member of this fixture and is about to be destroyed, so the
        // global pointer must not keep it.
        ColorManager::Install(nullptr);
    }

    // A headless window holding only the page, laid out at a size that shows every row.
    void Open(UpdateSettings settings, bool withMailProgram = false) {
        SupportPageHost host;
        // The page reads the stored choice from here and writes a new one back, which is how the
        // popup test sees it.
        host.interval = &interval;
        // Answers true, as if the address had been opened, so the page has no failure to deal
        // with.
        host.openUrl = [this](const std::string& url) {
            std::lock_guard guard(opened.mutex);
            opened.urls.push_back(url);
            return true;
        };
        // Without this callback the page hands its mailto: addresses to openUrl. The added prefix
        // shows which of the two ways a mail took.
        if (withMailProgram)
            host.openMailTo = [this](const std::string& url) {
                std::lock_guard guard(opened.mutex);
                opened.urls.push_back("mail program: " + url);
                return true;
            };
        host.startupUpdateFound = [this](const std::string& version) {
            std::lock_guard guard(opened.mutex);
            opened.versionsFound.push_back(version);
        };
        page = new SupportPage(std::move(settings), std::move(host));
        window = new UIWindow(CxRect(100, 100, 700, 820), "support", "Support", 1,
                              UIWindow::kFlagSmallBackBuffer, 0);
        window->SetRootView(page);
        window->Show();
        window->ResizeTo(600, 720);
        window->UpdateNow();
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }

    // The middle of the view's frame, taken straight as a point in the window. The lock is given
    // back before the caller sends a press there.
    CxPoint Middle(UIView* view) {
        window->LockViews();
        const CxRect frame = view->Frame();
        window->UnlockViews();
        return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
    }
    bool Click(UIView* view) { return UIDriver::Click(window, Middle(view)); }
    // The cast is not checked, so the name must be that of a control on the page, such as "forum"
    // or "wiki".
    UIControl* Button(const char* name) { return static_cast<UIControl*>(page->FindChild(name)); }

    // Copies the text while the lock is held, since a finishing check replaces it.
    std::string Status() {
        window->LockViews();
        std::string text = page->StatusLabel()->Text();
        window->UnlockViews();
        return text;
    }
    std::string ButtonLabel() {
        window->LockViews();
        std::string text = page->CheckButton()->Label();
        window->UnlockViews();
        return text;
    }

    ColorManager colors;
    // In seconds, with 0 for never.
    int32 interval = 0;
    OpenedUrls opened;
    // Set anew by each Open, and of use only as long as that window is open.
    SupportPage* page = nullptr;
    UIWindow* window = nullptr;
};

TEST(ReleaseNotes, HeadingsNotesAndContinuationsUpToAnEmptyLineOrTheLineLimit) {
    using Kind = ReleaseNotes::RowKind;
    // '=' starts a heading, '\r' ends a line and a tab splits a note in two. The five lines here
    // give four rows: the heading, "First" with its continuation, and "Second". The empty line
    // then ends the text, so "Hidden" is dropped.
    const std::vector<ReleaseNotes::Row> rows =
        ReleaseNotes::Rows("=v2 (today)\rFirst\tmore of it\rSecond\r\rHidden");
    ASSERT_EQ(4u, rows.size());
    const std::vector<std::pair<Kind, std::string>> expected = {{Kind::kHeading, "v2 (today)"},
                                                                {Kind::kNote, "First"},
                                                                {Kind::kContinuation, "more of it"},
                                                                {Kind::kNote, "Second"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(expected[i].first, rows[i].kind) << i;
        EXPECT_EQ(expected[i].second, rows[i].text) << i;
    }

    // 200 notes are more than the limit. Counting from 0, the last one kept is number 127, the
    // 128th line.
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "note " + std::to_string(i) + "\r";
    const std::vector<ReleaseNotes::Row> limited = ReleaseNotes::Rows(many);
    ASSERT_EQ(size_t(ReleaseNotes::kMaxLines), limited.size());
    EXPECT_EQ("note 127", limited.back().text);

    // The program's own text must open with a heading, and the two spaces at its end show that
    // rows are not trimmed.
    const std::vector<ReleaseNotes::Row> own = ReleaseNotes::Rows(ReleaseNotes::Text());
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(Kind::kHeading, own.front().kind);
    EXPECT_EQ("v3.64 (24 January 2019)  ", own.front().text);
}

TEST_F(SupportPageWindow, TheIntervalPopupChecksTheStoredChoiceAndStoresANewOne) {
    struct Case {
        int32 stored;
        const char* shown;
    };
    // Seconds again: 86400 is one day and 2592000 is 30 days. The marked item and the popup's own
    // label must both follow the stored value.
    for (const Case c : {Case{0, "Never"}, Case{86400, "Once a day"}, Case{2592000, "Once a month"}}) {
        interval = c.stored;
        Open(SettingsFor(0));
        UIMenuItem* marked = page->IntervalPopup()->Menu()->FindMarkedItem();
        ASSERT_NE(nullptr, marked) << c.stored;
        EXPECT_STREQ(c.shown, marked->Label());
        EXPECT_STREQ(c.shown, page->IntervalPopup()->Label());
        window->Quit();
        window = nullptr;
    }

    interval = 0;
    Open(SettingsFor(0));
    // The middle gives only the height of the press. Its x is taken 10 in from the right edge,
    // because the middle of the whole field could fall on the caption.
    const CxPoint face = Middle(page->IntervalPopup());
    const CxRect frame = page->IntervalPopup()->Frame();
    // The face is right of the caption.
    const int32 x = int32(frame.right) - 10, y = int32(face.y);
    // The button goes down and stays down while the item is chosen, and comes up only afterwards,
    // so the press that opens the menu is completed after the choice.
    UIDriver::Headless(window)->InjectButton(x, y, UIDriver::kPrimary, true, 0);
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Once a week"));
    UIDriver::Headless(window)->InjectButton(x, y, UIDriver::kPrimary, false, 0);
    // The page may write the value while the test polls it, so it is read atomically. A week is 7
    // * 86400 = 604800.
    ASSERT_TRUE(WaitFor([&] { return std::atomic_ref<int32>(interval).load() == 604800; }));
    EXPECT_STREQ("Once a week", page->IntervalPopup()->Menu()->FindMarkedItem()->Label());
    EXPECT_EQ(0u, opened.Count());
}

TEST_F(SupportPageWindow, CheckForUpdatesShowsEachAnswerOfTheServer) {
    struct Case {
        const char* name;
        std::string reply;
        const char* status;
        const char* button;
    };
    // The error page carries a readable newer version on purpose: a check that ignored the 404
    // would offer 3.65. Its body is exactly the 30 bytes announced.
    const std::string notFound =
        "HTTP/1.1 404 Not Found\r\nContent-Length: 30\r\n\r\natest version: 3.65 not here!!";
    for (const Case& c :
         {Case{"current", "atest version: 3.64\r", "Vellatone is up to date.", "Check For Updates"},
          Case{"newer", "atest version: 3.65<", "There is a newer version: 3.65", "Download Update"},
          Case{"error page", "", "Error connecting to server.", "Check For Updates"}}) {
        // An empty reply in the table selects the error page.
        LoopbackScript script =
            c.reply.empty() ? LoopbackScript().ReadUntil("\r\n\r\n").Send(notFound).Close() : Answer(c.reply);
        LoopbackServer server({script});
        Open(SettingsFor(server.Port()));
        // Before any check the status is a single space and the state is 2. Later tests see 0 once
        // the page is up to date and -1 after a failure.
        EXPECT_EQ(" ", Status());
        EXPECT_EQ(2, page->UpdateState());
        ASSERT_TRUE(Click(page->CheckButton())) << c.name;
        ASSERT_TRUE(WaitFor([&] { return Status() == c.status; })) << c.name << ": " << Status();
        EXPECT_EQ(c.button, ButtonLabel()) << c.name;
        EXPECT_EQ(1, server.Accepted()) << c.name;
        // Finding a newer version only relabels the button; nothing is opened until it is pressed
        // again.
        EXPECT_EQ(0u, opened.Count()) << c.name;
        window->Quit();
        window = nullptr;
    }
}

TEST_F(SupportPageWindow, TwoPressesWhenUpToDateRunTwoChecks) {
    // One script for each connection, so the second press gets an answer of its own.
    LoopbackServer server({Answer("atest version: 3.64\r"), Answer("atest version: 3.64\r")});
    Open(SettingsFor(server.Port()));
    ASSERT_TRUE(Click(page->CheckButton()));
    ASSERT_TRUE(WaitFor([&] { return Status() == "Vellatone is up to date."; })) << Status();
    ASSERT_TRUE(Click(page->CheckButton()));
    // The second answer leaves the same text as the first, so waiting for the text would prove
    // nothing. The test waits for the second connection, the end of the server's scripts and the
    // end of the check, and then for the window to settle.
    ASSERT_TRUE(WaitFor([&] { return server.Accepted() == 2; }));
    ASSERT_TRUE(server.WaitDone());
    page->WaitForCheck();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ("Vellatone is up to date.", Status());
    EXPECT_EQ(0, page->UpdateState());
}

TEST_F(SupportPageWindow, WithoutAnUpdateServerACheckReportsAnError) {
    Open(SettingsFor(0));
    ASSERT_TRUE(Click(page->CheckButton()));
    // A missing server is reported in the same words as one that fails.
    ASSERT_TRUE(WaitFor([&] { return Status() == "Error connecting to server."; })) << Status();
    EXPECT_EQ(-1, page->UpdateState());
}

TEST_F(SupportPageWindow, TheWindowKeepsAnsweringWhileACheckWaitsForADelayedReply) {
    // A second connection would be served too: a press during the check must not make one.
    LoopbackServer server({Answer("atest version: 3.65<", 3000), Answer("atest version: 3.66<")});
    Open(SettingsFor(server.Port()));
    ASSERT_TRUE(Click(page->CheckButton()));
    // Once the whole request has arrived, the server is in its delay of 3000 milliseconds, and the
    // presses below fall inside it.
    ASSERT_TRUE(WaitFor([&] { return server.Received(0).find("\r\n\r\n") != std::string::npos; }));

    // While the server holds its answer, the page answers presses: the forum opens, and a second
    // check press does nothing more.
    ASSERT_TRUE(Click(Button("forum")));
    ASSERT_TRUE(Click(page->CheckButton()));
    // Read at once, without polling, so it counts on both presses having been handled when Click
    // returns. One address shows that the check button opened nothing.
    EXPECT_EQ(std::vector<std::string>{kForumUrl}, opened.Urls());
    EXPECT_EQ(" ", Status()) << "the reply is not there yet";

    ASSERT_TRUE(WaitFor([&] { return Status() == "There is a newer version: 3.65"; })) << Status();
    EXPECT_EQ("Download Update", ButtonLabel());
    // The script with 3.66 was never used, so the press made during the check did not start
    // another.
    EXPECT_EQ(1, server.Accepted());
    // Now the button opens the configured download page, and checks no more.
    ASSERT_TRUE(Click(page->CheckButton()));
    // The second address, after the forum's; that is why the last one is compared.
    ASSERT_TRUE(WaitFor([&] { return opened.Count() == 2; }));
    EXPECT_EQ(kDownloadUrl, opened.Urls().back());
    EXPECT_EQ(1, server.Accepted());
}

TEST_F(SupportPageWindow, AStallingServerEndsAtTheDeadlineWhileClicksAreAnswered) {
    // Accepts the connection and holds it without an answer. The check's limit of 1500 runs out
    // well before the 8000, so the error comes from the deadline and not from the server letting
    // go.
    LoopbackServer server({LoopbackScript().Hold(8000)});
    UpdateSettings settings = SettingsFor(server.Port());
    settings.checkTimeout = 1500;
    Open(settings);
    ASSERT_TRUE(Click(page->CheckButton()));
    // Makes sure the check is already waiting on the silent server when the wiki button is
    // pressed.
    ASSERT_TRUE(WaitFor([&] { return server.Accepted() == 1; }));
    ASSERT_TRUE(Click(Button("wiki")));
    EXPECT_EQ(std::vector<std::string>{kWikiUrl}, opened.Urls());
    ASSERT_TRUE(WaitFor([&] { return Status() == "Error connecting to server."; })) << Status();
    EXPECT_EQ("Check For Updates", ButtonLabel());
}

TEST_F(SupportPageWindow, TheStartupCheckLeavesTheButtonReadyToDownload) {
    LoopbackServer server({Answer("atest version: 3.65")});
    Open(SettingsFor(server.Port()));
    // Not due: a check ten seconds ago with a day's interval, or never checking.
    int32 recent = int32(UpdateChecker::Now() - 10);
    EXPECT_FALSE(page->StartStartupCheck(&recent, 86400));
    int32 never = 0;
    EXPECT_FALSE(page->StartStartupCheck(&never, 0));
    // A check that is not started must leave the stored time alone.
    EXPECT_EQ(0, never);

    int32 lastCheck = 0;
    ASSERT_TRUE(page->StartStartupCheck(&lastCheck, 86400));
    // The stored time is signed and the clock is not, so it is converted before comparing. Five
    // seconds are allowed between the call and this line.
    EXPECT_GE(uint32(lastCheck), UpdateChecker::Now() - 5) << "the time is recorded before the query";
    ASSERT_TRUE(WaitFor([&] { return Status() == "Newer version available: 3.65"; })) << Status();
    EXPECT_EQ("Download Update", ButtonLabel());
    // The start-up notice is told after the views are changed.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(opened.mutex);
        return !opened.versionsFound.empty();
    }));
    {
        // Told exactly once, and with the bare version number, not the status text.
        std::lock_guard guard(opened.mutex);
        EXPECT_EQ(std::vector<std::string>{"3.65"}, opened.versionsFound);
    }
    ASSERT_TRUE(Click(page->CheckButton()));
    ASSERT_TRUE(WaitFor([&] { return opened.Count() == 1; }));
    EXPECT_EQ(std::vector<std::string>{kDownloadUrl}, opened.Urls());
    EXPECT_EQ(1, server.Accepted());
}

TEST_F(SupportPageWindow, FeedbackButtonsComposeMailAndOpenOnlyWebAddresses) {
    UpdateSettings settings = SettingsFor(0);
    // Not a web address, so three presses must give only two records.
    settings.wikiUrl = "file:///etc/passwd";
    Open(settings);
    ASSERT_TRUE(Click(Button("bugreport")));
    ASSERT_TRUE(Click(Button("featurerequest")));
    ASSERT_TRUE(Click(Button("wiki")));
    ASSERT_TRUE(WaitFor([&] { return opened.Count() == 2; }));
    const std::vector<std::string> urls = opened.Urls();
    // The body goes on with details of the machine, so only this fixed beginning is compared.
    // Spaces in the subject and the body must arrive as %20.
    const std::string bugReport =
        "mailto:help@example.org?subject=Vellatone%203.64%20Bug%20Report&body=Linux%20";
    EXPECT_EQ(bugReport, urls[0].substr(0, bugReport.size()));
    EXPECT_EQ(
        "mailto:help@example.org?subject=Vellatone%203.64%20Feature%20Request&body=Features%20requested%3A",
        urls[1]);
    window->Quit();
    window = nullptr;

    // A mail program, when there is one, gets the mail.
    opened.urls.clear();
    Open(SettingsFor(0), true);
    ASSERT_TRUE(Click(Button("featurerequest")));
    ASSERT_TRUE(WaitFor([&] { return opened.Count() == 1; }));
    // rfind from position 0 can match only at the start, so a result of 0 means that the address
    // begins with this text.
    EXPECT_EQ(0u, opened.Urls()[0].rfind("mail program: mailto:help@example.org?", 0));
}

TEST_F(SupportPageWindow, ANoteWithATabGivesTwoRowsTheSecondIndentedBy22) {
    Open(SettingsFor(0));
    UIListView* list = page->HistoryList();
    const std::vector<ReleaseNotes::Row> rows = ReleaseNotes::Rows(ReleaseNotes::Text());
    window->LockViews();
    // Item i of the list stands for row i. The equal counts make it valid to index rows with the
    // list's positions below.
    ASSERT_EQ(int32(rows.size()), list->CountItems());
    bool sawContinuation = false;
    // Starts at 1 because each continuation is compared with the row before it, which must be the
    // note it belongs to.
    for (int32 i = 1; i < list->CountItems(); ++i) {
        if (rows[size_t(i)].kind != ReleaseNotes::RowKind::kContinuation)
            continue;
        ASSERT_EQ(ReleaseNotes::RowKind::kNote, rows[size_t(i - 1)].kind);
        UIView* note = list->ItemAt(i - 1)->ContentView();
        UIView* continuation = list->ItemAt(i)->ContentView();
        ASSERT_EQ(2, continuation->CountChildren());
        // Child 1 is the row's text. Its distance from the row's own left edge is measured, so the
        // list's position does not matter: 22 for a continuation, 8 for a note.
        const float indent = continuation->ChildAt(1)->Frame().left - continuation->Frame().left;
        EXPECT_EQ(SupportPage::kContinuationIndent, indent) << rows[size_t(i)].text;
        EXPECT_EQ(8.0f, note->ChildAt(1)->Frame().left - note->Frame().left) << "after the bullet";
        EXPECT_EQ(rows[size_t(i)].text, static_cast<UITextView*>(continuation->ChildAt(1))->Text());
        sawContinuation = true;
    }
    window->UnlockViews();
    // Without a single continuation in the release text the loop would check nothing and still
    // pass.
    EXPECT_TRUE(sawContinuation);
}

} // namespace
