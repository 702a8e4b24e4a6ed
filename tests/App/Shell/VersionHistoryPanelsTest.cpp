// The version history list and its lines' "More" panels, pressed with the real mouse in a headless
// window whose handler stands where the main window's does.
#include "App/Shell/Hosting/VersionHistoryPanels.h"

#include "App/Browsers/PanelLink.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

// A heading, two lines with more to them around one without.
constexpr const char* kNotes = "=v9 (today)\rFirst\tmore of the first\rSecond\rThird\tthe third's detail\r";

struct Panels : ::testing::Test {
    Panels() : Panels(kNotes, 800, 600) {}
    Panels(const char* notes, float width, float height)
        : lines(ReleaseNotes::Lines(notes)), window(width, height, "history") {
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        window.window->AddHandler(kCxAnyMessage, &Panels::Received, this);
    }
    ~Panels() override {
        window.window->RemoveHandler(kCxAnyMessage, &Panels::Received, this);
        for (const char* name : {"history", "fullhistory"})
            if (PanelLink* open = PanelLink::FindOpen(&app, name))
                open->Close();
        WaitUntil([&] {
            return PanelLink::CountOpen(&app, "history") + PanelLink::CountOpen(&app, "fullhistory") == 0;
        });
        PanelLink::DeleteFinished();
    }
    // The "More" presses reach the handler as they reach the main window's.
    static bool Received(void* cookie, CxMessage* message) {
        auto* self = static_cast<Panels*>(cookie);
        if (message->what != VersionHistoryPanels::kMoreMessage)
            return false;
        VersionHistoryPanels::ShowHistoryLineInfo(&self->app, self->window.window, self->lines, message);
        return true;
    }
    PanelLink* Full() { return PanelLink::FindOpen(&app, "fullhistory"); }
    // Shown and faded in: a fading layer takes no presses. The layer is added and closed under the
    // window's view lock: read under it.
    bool Shown(PanelLink* link) {
        return viewsearch::UnderViewLock(window.window, [&] {
            return link != nullptr && link->Layer() != nullptr &&
                   !window.window->IsLayerAnimating(link->Layer());
        });
    }
    void PressMore(int32 line) {
        UIView* button = window.window->FindView(("more" + std::to_string(line)).c_str());
        ASSERT_NE(button, nullptr) << line;
        window.window->UpdateNow();
        ASSERT_TRUE(UIDriver::Click(window.window, viewsearch::Centre(button))) << line;
    }
    // The list opened and the line's detail shown beside it.
    void OpenWithLineDetail(int32 line) {
        ASSERT_TRUE(VersionHistoryPanels::ToggleFullHistory(&app, window.window, lines));
        ASSERT_TRUE(WaitUntil([&] { return Shown(Full()); }));
        PressMore(line);
        ASSERT_TRUE(WaitUntil([&] { return Shown(PanelLink::FindOpen(&app, "history")); })) << line;
    }
    // The text the open line panel shows.
    std::string LineText() {
        PanelLink* open = PanelLink::FindOpen(&app, "history");
        std::string text;
        viewsearch::UnderViewLock(window.window, [&] {
            if (!Shown(open))
                return false;
            auto* label = dynamic_cast<UITextView*>(open->View()->FindChild("notetext")->ChildAt(0));
            text = label != nullptr ? label->Text() : std::string();
            return true;
        });
        return text;
    }

    Context app{"app"};
    std::vector<ReleaseNotes::Line> lines;
    TestWindow window;
};

TEST(VersionHistoryLines, TextDetailAndHeadingOfEachLineUpToTheEmptyOne) {
    const std::vector<ReleaseNotes::Line> lines =
        ReleaseNotes::Lines("=v2\rOne\tmore\tstill more\rTwo\r\rGone");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].heading);
    EXPECT_EQ(lines[0].text, "v2");
    EXPECT_EQ(lines[1].text, "One");
    EXPECT_TRUE(lines[1].hasDetail);
    // Only the first tab splits: the rest is the detail's own.
    EXPECT_EQ(lines[1].detail, "more\tstill more");
    EXPECT_FALSE(lines[2].hasDetail);
}

TEST_F(Panels, TheListHasARowPerLineAndMoreOnlyWhereThereIsMoreAndToggles) {
    ASSERT_TRUE(VersionHistoryPanels::ToggleFullHistory(&app, window.window, lines));
    ASSERT_TRUE(WaitUntil([&] { return Shown(Full()); }));
    UIView* root = Full()->View();
    ASSERT_TRUE(window.window->LockViews());
    EXPECT_EQ(root->Name(), std::string("root"));
    UIView* column = root->FindChild("historylines");
    ASSERT_NE(column, nullptr);
    int32 rows = 0;
    for (int32 i = 0; i < column->CountChildren(); ++i)
        rows += std::string(column->ChildAt(i)->Name()) == "historyline";
    EXPECT_EQ(rows, 4);
    for (const auto& [line, more] :
         std::vector<std::pair<int32, bool>>{{0, false}, {1, true}, {2, false}, {3, true}})
        EXPECT_EQ(root->FindChild(("more" + std::to_string(line)).c_str()) != nullptr, more) << line;
    // Centred over the window.
    const CxRect frame = root->Frame();
    window.window->UnlockViews();
    EXPECT_NEAR((frame.left + frame.right) / 2, 400, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, 300, 1);

    EXPECT_FALSE(VersionHistoryPanels::ToggleFullHistory(&app, window.window, lines));
    ASSERT_TRUE(WaitUntil([&] { return Full() == nullptr; }));
}

TEST_F(Panels, MoreOpensItsLinesDetailAnotherLineReplacesItAndTheSameOneCloses) {
    ASSERT_TRUE(VersionHistoryPanels::ToggleFullHistory(&app, window.window, lines));
    ASSERT_TRUE(WaitUntil([&] { return Shown(Full()); }));

    PressMore(1);
    ASSERT_TRUE(WaitUntil([&] { return LineText() == "more of the first"; }));
    EXPECT_EQ(VersionHistoryPanels::OpenLine(&app), 1);
    // Next to its button: the panel's top-left corner at the button's top-right, or its top-right at the
    // button's top-left when the window ends first.
    UIView* button = window.window->FindView("more1");
    const CxRect panel = PanelLink::FindOpen(&app, "history")->View()->Frame();
    EXPECT_EQ(panel.top, button->Frame().top);
    if (button->Frame().right + panel.Width() <= 800)
        EXPECT_EQ(panel.left, button->Frame().right);
    else
        EXPECT_EQ(panel.right, button->Frame().left);
    EXPECT_LE(panel.right, 800);

    // One press of another line's button shows that line instead.
    PressMore(3);
    ASSERT_TRUE(WaitUntil([&] { return LineText() == "the third's detail"; }));
    // The first closes as the second opens.
    EXPECT_TRUE(WaitUntil([&] { return PanelLink::CountOpen(&app, "history") == 1; }));
    EXPECT_EQ(VersionHistoryPanels::OpenLine(&app), 3);

    // The same button again only closes it.
    PressMore(3);
    ASSERT_TRUE(WaitUntil([&] { return PanelLink::FindOpen(&app, "history") == nullptr; }));
    EXPECT_TRUE(Shown(Full()));
}

TEST_F(Panels, ARequestWithoutDetailSaysSoAndOneWithoutAButtonDoesNothing) {
    ASSERT_TRUE(VersionHistoryPanels::ToggleFullHistory(&app, window.window, lines));
    ASSERT_TRUE(WaitUntil([&] { return Shown(Full()); }));
    UIView* button = window.window->FindView("more1");
    ASSERT_NE(button, nullptr);
    for (const int32 line : {2, 0, 99, -1}) {
        CxMessage request(VersionHistoryPanels::kMoreMessage);
        request.AddInt32("line", line);
        request.AddPointer("button", button);
        ASSERT_TRUE(VersionHistoryPanels::ShowHistoryLineInfo(&app, window.window, lines, &request)) << line;
        ASSERT_TRUE(WaitUntil([&] { return LineText() == "No additional info"; })) << line;
        // Pressed again: closed.
        EXPECT_FALSE(VersionHistoryPanels::ShowHistoryLineInfo(&app, window.window, lines, &request)) << line;
        ASSERT_TRUE(WaitUntil([&] { return PanelLink::FindOpen(&app, "history") == nullptr; })) << line;
    }
    CxMessage buttonless(VersionHistoryPanels::kMoreMessage);
    buttonless.AddInt32("line", 1);
    EXPECT_FALSE(VersionHistoryPanels::ShowHistoryLineInfo(&app, window.window, lines, &buttonless));
    EXPECT_EQ(PanelLink::FindOpen(&app, "history"), nullptr);
}

TEST_F(Panels, ClosingTheListTakesItsLinesPanelWithIt) {
    ASSERT_NO_FATAL_FAILURE(OpenWithLineDetail(1));
    EXPECT_FALSE(VersionHistoryPanels::ToggleFullHistory(&app, window.window, lines));
    ASSERT_TRUE(
        WaitUntil([&] { return Full() == nullptr && PanelLink::FindOpen(&app, "history") == nullptr; }));
}

TEST_F(Panels, ALinesPanelLeavesTheListInItsOwnColourAndAPressElsewhereClosesBoth) {
    ASSERT_NO_FATAL_FAILURE(OpenWithLineDetail(1));
    ASSERT_TRUE(window.window->LockViews());
    const CxRect list = Full()->View()->Frame();
    const CxRect note = PanelLink::FindOpen(&app, "history")->View()->Frame();
    window.window->UnlockViews();
    window.window->UpdateNow();
    // The list's left margin, clear of its rows and of the note.
    const CxPoint margin(list.left + 8, std::round((list.top + list.bottom) / 2));
    ASSERT_FALSE(note.Contains(margin));
    // Not greyed out: the panel's blue, give or take the blending's rounding.
    const uint32 shown = window.native->PresentedPixel(int32(margin.x), int32(margin.y));
    for (const int32 shift : {16, 8, 0})
        EXPECT_NEAR(int32((shown >> shift) & 0xFF),
                    int32((VersionHistoryPanels::kBackground >> shift) & 0xFF), 2)
            << std::hex << shown;
    // Outside both: both go.
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(4, 4)));
    EXPECT_TRUE(
        WaitUntil([&] { return PanelLink::FindOpen(&app, "history") == nullptr && Full() == nullptr; }));
}

// A line whose button stands near the window's right edge: its long detail is wrapped into the room
// right of the button rather than laid over the lines around it.
constexpr const char* kWideNotes = "=v9 (today)\rDownload Update opens the download page in your browser\r"
                                   "The update check runs in the background\tThe window keeps working while "
                                   "the server answers and the list stays in sight\rThe installer\r";
struct NearTheEdge : Panels {
    NearTheEdge() : Panels(kWideNotes, 700, 400) {}
};

TEST_F(NearTheEdge, ALongDetailIsWrappedBesideItsButtonOverNoOtherLine) {
    ASSERT_NO_FATAL_FAILURE(OpenWithLineDetail(2));
    ASSERT_TRUE(window.window->LockViews());
    const CxRect note = PanelLink::FindOpen(&app, "history")->View()->Frame();
    const CxRect button = window.window->FindView("more2")->Frame();
    std::vector<CxRect> others;
    UIView* column = Full()->View()->FindChild("historylines");
    for (int32 i = 0; column != nullptr && i < column->CountChildren(); ++i)
        if (i != 2)
            for (int32 j = 0; j < column->ChildAt(i)->CountChildren(); ++j)
                others.push_back(column->ChildAt(i)->ChildAt(j)->Frame());
    window.window->UnlockViews();
    // The case this is about: less room right of the button than the detail takes on one line.
    ASSERT_LE(button.right + 120, 700);
    EXPECT_EQ(note.left, button.right);
    EXPECT_EQ(note.top, button.top);
    EXPECT_LE(note.right, 700);
    EXPECT_GE(others.size(), 4u);
    for (const CxRect& other : others) {
        const CxRect shared = note & other;
        EXPECT_FALSE(shared.Width() > 0 && shared.Height() > 0) << other.left << "," << other.top;
    }
    EXPECT_NE(LineText().find('\n'), std::string::npos) << LineText();
}

} // namespace

// A full set of notes is far taller than the window: the list scrolls inside a view that fits it, and
// the wheel brings the last line into sight.
TEST(VersionHistoryScrolling, ManyLinesScrollInsideTheWindow) {
    Context app("app");
    app.SetPreferenceInt("panelinanimation", 0);
    app.SetPreferenceInt("paneloutanimation", 0);
    TestWindow window(640, 320, "longhistory");
    std::string notes = "=v9 (today)\r";
    for (int32 i = 1; i < ReleaseNotes::kMaxLines; ++i)
        notes += "Note number " + std::to_string(i) + (i % 10 == 0 ? "\tdetail\r" : "\r");
    const std::vector<ReleaseNotes::Line> lines = ReleaseNotes::Lines(notes);
    ASSERT_EQ(lines.size(), size_t(ReleaseNotes::kMaxLines));
    ASSERT_TRUE(VersionHistoryPanels::ToggleFullHistory(&app, window.window, lines));
    PanelLink* full = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        full = PanelLink::FindOpen(&app, "fullhistory");
        return viewsearch::UnderViewLock(window.window, [&] {
            return full != nullptr && full->Layer() != nullptr &&
                   !window.window->IsLayerAnimating(full->Layer());
        });
    }));
    window.window->UpdateNow();
    auto visibleBottom = [&](const char* name) {
        UIView* scroller = full->View()->FindChild(VersionHistoryPanels::kScrollerName);
        UIView* row = full->View()->FindChild(name);
        EXPECT_NE(scroller, nullptr);
        EXPECT_NE(row, nullptr);
        if (scroller == nullptr || row == nullptr)
            return std::pair<float, float>(0, 0);
        return std::pair<float, float>(row->Frame().bottom, scroller->Frame().bottom);
    };
    ASSERT_TRUE(window.window->LockViews());
    const CxRect panel = full->View()->Frame();
    UIView* scroller = full->View()->FindChild(VersionHistoryPanels::kScrollerName);
    ASSERT_NE(scroller, nullptr);
    const CxRect area = scroller->Frame();
    const auto [lastBefore, bottom] = visibleBottom("more120");
    window.window->UnlockViews();
    EXPECT_GE(panel.top, 0);
    EXPECT_LE(panel.bottom, 320);
    EXPECT_LE(area.Height(), 320 - 40);
    // Out of sight until scrolled.
    EXPECT_GT(lastBefore, bottom);
    // The wheel over the vertical bar.
    auto* bar = static_cast<UIScrollView*>(scroller)->ScrollBar(1);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(window.window->LockViews());
    const CxRect barFrame = bar->Frame();
    window.window->UnlockViews();
    EXPECT_GT(barFrame.Height(), 0);
    const CxPoint onBar((barFrame.left + barFrame.right) / 2, (barFrame.top + barFrame.bottom) / 2);
    ASSERT_TRUE(WaitUntil([&] {
        UIDriver::Wheel(window.window, onBar, -8 * kNativeWheelNotch);
        window.window->UpdateNow();
        if (!window.window->LockViews())
            return false;
        const auto [last, limit] = visibleBottom("more120");
        window.window->UnlockViews();
        return last <= limit;
    }));
    EXPECT_FALSE(VersionHistoryPanels::ToggleFullHistory(&app, window.window, lines));
    ASSERT_TRUE(WaitUntil([&] { return PanelLink::CountOpen(&app, "fullhistory") == 0; }));
    PanelLink::DeleteFinished();
}
