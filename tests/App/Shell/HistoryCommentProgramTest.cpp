// "Add To History With Comments" in the running program: the shortcut's command opens the comment page
// over the main window, Enter in its field leaves it open, and "OK" adds a version described by the
// comment as typed.
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/HistorySteps.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

TEST(HistoryCommentProgramTest, TheCommentTypedIsTheNewVersionsDescriptionOnlyWithOk) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    const size_t before = HistoryDescriptions().size();

    // The command as its shortcut posts it.
    window->PostWhat(FourCC("A2HI"));
    UITextControlWin32* field = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        field = dynamic_cast<UITextControlWin32*>(window->FindView("labl"));
        return field != nullptr && field->IsEditOpen() && window->TextEditState() == UIWindow::kTextEditOpen;
    }));
    EXPECT_STREQ(field->TextString().Text(), "Comment");
    ASSERT_TRUE(UIDriver::Key(window, 0xFF08));
    ASSERT_TRUE(UIDriver::TypeText(window, "Bridge at 50%"));
    // Enter ends the edit and nothing else.
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    EXPECT_NE(Context::Find("userinput"), nullptr);
    EXPECT_EQ(HistoryDescriptions().size(), before);
    EXPECT_STREQ(field->TextString().Text(), "Bridge at 50%");

    UIView* ok = window->FindView("OK");
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, viewsearch::Centre(ok)));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return Context::Find("userinput") == nullptr; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return HistoryDescriptions().size() == before + 1; }));
    EXPECT_EQ(NewestHistoryStep(), "Bridge at 50%");
    ASSERT_TRUE(program.Quit());
}
