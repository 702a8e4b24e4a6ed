// What a person sees of the History tab on a real X server: the version list with the current version
// marked, and its six buttons as the versions allow.
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/History.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/ViewSearch.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

TEST(HistoryPageScreenTest, TheListAndItsButtonsUnderXvfb) {
    ScreenProgram screen(CxRect(100, 100, 740, 580));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    XvfbServer& server = screen.server;
    ProgramHarness& program = *screen.program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    // Two steps at fixed times, the only versions left, so that the picture does not depend on the day.
    setenv("TZ", "UTC", 1);
    tzset();
    {
        CxManualClock clock;
        editor->AddHistoryStep("Chord changed");
        clock.Advance(int64(65) * 1000000);
        editor->AddHistoryStep("*Tempo changed");
    }
    History& history = TheHistory();
    int32 first = 0;
    ASSERT_EQ(0, history.GetVersionInfo(history.CountVersions() - 2, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, &first, nullptr));
    ASSERT_EQ(0, history.DeleteVersionsBefore(first));
    unsetenv("TZ");
    tzset();
    editor->SelectMainTab("History");
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        UIControl* undo = editor->HistoryButton(0);
        return undo != nullptr && undo->IsEnabled() && editor->HistoryList()->CountItems() == 2;
    }));
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->UpdateNow(); }));
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    EXPECT_EQ("", CompareWithGolden("history-page", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

} // namespace
