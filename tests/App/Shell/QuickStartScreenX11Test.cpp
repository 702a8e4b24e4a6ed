// What a person sees of the guided tour on a real X server: its second page, the transport cut out of the
// dimmed window, the heading and all nine lines faded in, matched with its golden.
#include "App/Shell/Hosting/QuickStartTour.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

// Every text of the page is in and fully opaque.
bool PageSettled(UIWindow* window, QuickStartTour* tour, size_t texts) {
    if (!window->LockViews())
        return false;
    bool settled = tour->PageTexts().size() == texts;
    const UIView* overlay = tour->Overlay();
    for (int32 i = 0; settled && overlay != nullptr && i < overlay->CountChildren(); ++i)
        if (auto* text = dynamic_cast<const UITextView*>(overlay->ChildAt(i)))
            settled = (text->TextColor() >> 24) == 0xFF;
    window->UnlockViews();
    return settled;
}

} // namespace

TEST(QuickStartScreenTest, TheTransportPage) {
    ScreenProgram screen(CxRect(100, 100, 1300, 860));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    ProgramHarness& program = *screen.program;
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);

    window->PostWhat(FourCC("QStT"));
    ASSERT_TRUE(WaitFor([&] { return editor->Tour() != nullptr && editor->Tour()->IsOpen(); }));
    QuickStartTour* tour = editor->Tour();
    tour->ShowPage(2);
    // The heading and nine lines, five of them with a second part.
    ASSERT_TRUE(WaitFor([&] { return PageSettled(window, tour, 15); }))
        << tour->PageTexts().size() << " texts on page " << tour->Page();

    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(screen.server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd",
                              shot);
    }));
    EXPECT_EQ("", CompareWithGolden("quick-start", shot));
    editor->CloseTutorialPanel();
    EXPECT_FALSE(tour->IsOpen());
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}
