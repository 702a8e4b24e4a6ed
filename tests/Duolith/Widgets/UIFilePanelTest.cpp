// The least file panel: its kinds and filter, answers from the script, and its real window driven by
// typing a path and pressing its buttons.
#include "Duolith/Widgets/UIFilePanel.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/BuiltinFaces.h"
#include "support/ModalScriptScope.h"
#include "support/OnXDisplay.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/TextInput.h"
#include "support/UIDriver.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using textinput::kEscape;
using textinput::kReturn;

TEST(UIFilePanel, KindFilterAndPatterns) {
    struct KindCase {
        uint32 flags;
        UIFilePanel::Kind kind;
    };
    for (const KindCase c :
         {KindCase{0, UIFilePanel::Kind::kOpenFile}, KindCase{0x04, UIFilePanel::Kind::kFolder},
          KindCase{0x06, UIFilePanel::Kind::kOpenFile}, KindCase{0x07, UIFilePanel::Kind::kSave},
          KindCase{0x0E, UIFilePanel::Kind::kOpenSeveral}, KindCase{0x09, UIFilePanel::Kind::kSave}}) {
        UIFilePanel panel(c.flags, "/tmp", nullptr, "T", nullptr);
        EXPECT_EQ(c.kind, panel.PanelKind()) << c.flags;
    }

    struct FilterCase {
        const char* filter;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const FilterCase filters[] = {
        {"Track Idea Files (*.qvIDEA):*.qvIDEA:All Files:*.*",
         {{"Track Idea Files (*.qvIDEA)", "*.qvIDEA"}, {"All Files", "*.*"}}},
        {"no colon", {}},
        {"", {}},
        {"A:*.a:Trailing", {{"A", "*.a"}}},
        {"1:a:2:b:3:c:4:d:5:e:6:f:7:g:8:h:9:i",
         {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}, {"6", "f"}, {"7", "g"}, {"8", "h"}}},
    };
    for (const FilterCase& c : filters) {
        UIFilePanel panel(0, nullptr, nullptr, nullptr, nullptr);
        panel.SetFilter(c.filter);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& [name, pattern] : panel.FilterEntries())
            got.emplace_back(name.Text(), pattern.Text());
        EXPECT_EQ(c.entries, got) << c.filter;
    }

    EXPECT_TRUE(UIFilePanel::MatchesPatterns("Song.QVcomp", "*.qvCOMP"));
    EXPECT_TRUE(UIFilePanel::MatchesPatterns("a.mid", "*.qvCOMP; *.mid"));
    EXPECT_FALSE(UIFilePanel::MatchesPatterns("a.midi", "*.mid"));
    EXPECT_TRUE(UIFilePanel::MatchesPatterns("x", "*.*") == false);
    EXPECT_TRUE(UIFilePanel::MatchesPatterns("a.b", "?.*"));
}

TEST(UIFilePanel, ScriptedAnswersAndTheirRecords) {
    ModalScriptScope script;
    UIFilePanel panel(UIFilePanel::kFlagSave, "/home/u/Documents", "Untitled.qvCOMP", "Save Composition",
                      nullptr);
    panel.SetFilter("Compositions:*.qvCOMP");
    int calls = 0;
    panel.SetFunction([&](UIFilePanel* p) {
        EXPECT_EQ(&panel, p);
        ++calls;
    });
    script.Path("/tmp/a/Song.qvCOMP").Cancel();
    EXPECT_EQ(UIFilePanel::kChosen, panel.RunModal(nullptr));
    EXPECT_STREQ("/tmp/a/Song.qvCOMP", panel.ResultPath());
    EXPECT_TRUE(panel.CallFunction());
    // Cancelled: the earlier path stays, and the function is not for this run.
    EXPECT_EQ(UIFilePanel::kCancelled, panel.RunModal(nullptr));
    EXPECT_STREQ("/tmp/a/Song.qvCOMP", panel.ResultPath());
    EXPECT_FALSE(panel.CallFunction());
    EXPECT_EQ(1, calls);
    const std::vector<ModalRecord> records = script.Records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(ModalKind::kFilePanel, records[0].kind);
    EXPECT_EQ("Save Composition", records[0].title);
    EXPECT_EQ((std::vector<std::string>{"/home/u/Documents", "Untitled.qvCOMP", "Compositions:*.qvCOMP"}),
              records[0].texts);
    EXPECT_EQ(0, records[0].answer);
    EXPECT_EQ("/tmp/a/Song.qvCOMP", records[0].path);
    EXPECT_EQ(-1, records[1].answer);
}

TEST(UIFilePanel, UnscriptedOrWrongAnswersCancelAtOnceAndFailTheScript) {
    ModalScriptScope script;
    script.ExpectFailure();
    UIFilePanel panel(0, "/tmp", nullptr, "Open Composition", nullptr);
    EXPECT_EQ(UIFilePanel::kCancelled, panel.RunModal(nullptr));
    EXPECT_TRUE(script.Failed());
    ModalScript::Reset();
    script.Button(0);
    EXPECT_EQ(UIFilePanel::kCancelled, panel.RunModal(nullptr));
    EXPECT_TRUE(script.Failed());
    EXPECT_STREQ("", panel.ResultPath());
}

// The panel's window: typing a path and OK (a relative one lands in the folder), Enter, Cancel,
// Escape and the close request; the owner drops its input while the panel is up.
TEST(UIFilePanel, TheRealWindowTakesATypedPathOrCancels) {
    struct Case {
        const char* typed; // null: nothing typed
        int32 end;         // 0 OK, 1 Enter, 2 Cancel, 3 Escape, 4 the close request
        int32 result;
        const char* path;
    };
    const Case cases[] = {
        {"/tmp/x/Song.qvCOMP", 0, UIFilePanel::kChosen, "/tmp/x/Song.qvCOMP"},
        {"Other.qvCOMP", 1, UIFilePanel::kChosen, "/tmp/docs/Other.qvCOMP"},
        {nullptr, 0, UIFilePanel::kChosen, "/tmp/docs/Untitled.qvCOMP"},
        {"/tmp/y.qvCOMP", 2, UIFilePanel::kCancelled, ""},
        {nullptr, 3, UIFilePanel::kCancelled, ""},
        {nullptr, 4, UIFilePanel::kCancelled, ""},
    };
    for (const Case& c : cases) {
        TestWindow owner(200, 100, "owner");
        ModalScriptScope script;
        script.Window();
        UIFilePanel panel(UIFilePanel::kFlagSave, "/tmp/docs", "Untitled.qvCOMP", "Save As", nullptr);
        std::future<int32> result =
            std::async(std::launch::async, [&] { return panel.RunModal(owner.window); });
        UIWindow* window = UIDriver::FindWindow("filepanel");
        // A failed step below still ends the run, so the test fails instead of hanging.
        struct Ending {
            UIFilePanel& panel;
            ~Ending() {
                if (UIWindow* open = panel.Window())
                    UIDriver::Headless(open)->InjectCloseRequest();
            }
        } ending{panel};
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_STREQ("Save As", window->Title());
        EXPECT_TRUE(owner.window->InputBlocked());
        auto center = [&](const char* name) {
            UIView* view = window->RootView()->FindChild(name);
            EXPECT_NE(nullptr, view) << name;
            const CxRect frame = view != nullptr ? view->Frame() : CxRect(); // in window coordinates
            return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
        };
        auto* field = static_cast<UITextControlWin32*>(window->RootView()->FindChild("path"));
        ASSERT_NE(nullptr, field);
        EXPECT_STREQ("/tmp/docs/Untitled.qvCOMP", field->TextString().Text());
        if (c.typed != nullptr) {
            // The edit opens with its whole text selected: typing replaces it.
            ASSERT_TRUE(UIDriver::Click(window, center("path")));
            ASSERT_EQ(UIWindow::kTextEditOpen, window->TextEditState());
            ASSERT_TRUE(UIDriver::TypeText(window, c.typed));
        }
        switch (c.end) {
        case 0:
            UIDriver::ClickToClose(window, center("ok"));
            break;
        case 1:
            // The first Enter commits the edit, the second is the panel's.
            UIDriver::Key(window, kReturn, 0, "\r");
            UIDriver::Headless(window)->InjectKey(kReturn, 0, true, "\r");
            break;
        case 2:
            UIDriver::ClickToClose(window, center("cancel"));
            break;
        case 3:
            UIDriver::Headless(window)->InjectKey(kEscape, 0, true, "\x1B");
            break;
        default:
            UIDriver::Headless(window)->InjectCloseRequest();
            break;
        }
        ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10))) << c.end;
        EXPECT_EQ(c.result, result.get()) << c.end;
        EXPECT_STREQ(c.path, panel.ResultPath()) << c.end;
        EXPECT_FALSE(owner.window->InputBlocked());
        EXPECT_EQ(nullptr, panel.Window());
        const std::vector<ModalRecord> records = script.Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_TRUE(records[0].windowShown);
        EXPECT_EQ(c.result, records[0].answer);
    }
}

using FilePanelScreen = BuiltinFacesTest;

TEST_F(FilePanelScreen, ScreenshotUnderXvfbAndTheCloseRequestCancels) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    ASSERT_GT(faces, 0);
    OnXDisplay x(server);
    TempFolder folder;
    UIFilePanel panel(UIFilePanel::kFlagSave, "/home/user/Documents", "Untitled.qvCOMP", "Save Composition",
                      nullptr);
    std::future<int32> result = std::async(std::launch::async, [&] { return panel.RunModal(nullptr); });
    ASSERT_TRUE(WaitFor([&] { return panel.Window() != nullptr && panel.Window()->Native() != nullptr; }));
    UIWindow* window = panel.Window();
    ASSERT_TRUE(WaitFor([&] { return !window->IsHidden() && window->UpdateNow(); }));
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(nullptr, native);
    Screenshot shot;
    const std::string file = folder.Path() + "/panel.xwd";
    EXPECT_TRUE(WaitFor([&] { return TakeScreenshot(server.Display(), native->WindowId(), file, shot); }));
    EXPECT_EQ("", CompareWithGolden("file-panel", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(UIFilePanel::kCancelled, result.get());
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

} // namespace
