// The song editor's top bar in the running program: the browser menu counts the phrase library, opens the
// phrase browser and hides a browser's button; every browser's button is on while it is open; the
// structure button opens the structure page.
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/PhraseBrowser.h"
#include "App/Inspectors/StructureInspector.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "support/BrowserDriving.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CxPoint Centre(const UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

// The program started, and the song editor's context that holds the top bar.
SongEditorContext* StartedTopBar(ProgramHarness& program, UIWindow** window) {
    *window = program.Start();
    if (*window == nullptr || !program.WaitStarted())
        return nullptr;
    return dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
}

TEST(SongEditorTopBarProgramTest, TheBrowserMenuCountsOpensAndHidesBrowsers) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    SongEditorContext* context = StartedTopBar(program, &window);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->browsersMenuButton, nullptr);

    ASSERT_TRUE(UIDriver::Click(window, Centre(context->browsersMenuButton)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return context->browserMenuPopup != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    UIView* menu = context->browserMenuPopup->view;
    auto* phrases = dynamic_cast<UIControl*>(menu->FindChild("Phrases"));
    auto* scales = dynamic_cast<UIControl*>(menu->FindChild("Scales"));
    ASSERT_NE(phrases, nullptr);
    ASSERT_NE(scales, nullptr);
    EXPECT_EQ(std::string(phrases->Label()), std::to_string(gPhraseDB->CountRecords()) + " Phrases");
    EXPECT_TRUE(scales->IsEnabled());

    // Unticking the rhythm row hides "RHY" with its caption in the top bar and keeps the choice.
    UIView* rhythms = window->FindView("RHY");
    ASSERT_NE(rhythms, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(menu->FindChild("icon Rhythm Patterns"))));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return rhythms->IsHidden(); }));
    EXPECT_EQ(VARNEditor::Instance()->settings.db_display, 1);
    EXPECT_NE(context->browserMenuPopup, nullptr);

    ASSERT_TRUE(UIDriver::Click(window, Centre(phrases)));
    auto* browser = dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));
    EXPECT_EQ(context->browserMenuPopup, nullptr);
    ASSERT_TRUE(program.Quit());
}

// Each library browser has its captioned switch in the top bar, on while the browser is open however it
// was opened, off once it closes.
TEST(SongEditorTopBarProgramTest, EveryBrowserHasAButtonThatIsOnWhileItsBrowserIsOpen) {
    const char* const captions[] = {"Phrases",      "Rhythms",    "Scales",      "Chords",
                                    "Progressions", "Variations", "Instruments", "Track Templates"};
    ProgramHarness program([](CxSettings& store) { store.SetInt32("db_display", 255); });
    UIWindow* window = nullptr;
    SongEditorContext* context = StartedTopBar(program, &window);
    ASSERT_NE(context, nullptr);
    for (int32 i = 0; i < SongEditorContext::kBrowserCount; ++i) {
        SCOPED_TRACE(captions[i]);
        auto* button = dynamic_cast<UIControl*>(window->FindView(SongEditorContext::BrowserButtonName(i)));
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button, context->browserButtons[i]);
        EXPECT_TRUE(button->IsShownThroughParents());
        ASSERT_NE(button->Parent(), nullptr);
        auto* caption = dynamic_cast<UITextView*>(button->Parent()->ChildAt(1));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(std::string(caption->Text()), captions[i]);
        auto* browser = dynamic_cast<BrowserPanel*>(Context::Find(SongEditorContext::BrowserContextName(i)));
        if (browser == nullptr)
            continue;
        EXPECT_EQ(button->Value(), 0);
        // The last buttons lie past the edge of the program's window beside the transport: their browsers
        // are opened another way.
        const bool reached = button->Frame().right < window->Bounds().right;
        if (reached)
            ASSERT_TRUE(UIDriver::Click(window, Centre(button)));
        else
            ASSERT_TRUE(OpenOver(window, browser));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return button->Value() == 1; }));
        if (reached) {
            ASSERT_TRUE(UIDriver::Click(window, Centre(button)));
        } else {
            CxMessage close(BrowserPanel::kClose);
            browser->PostMessage(&close, true, 0);
        }
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserClosed(window, browser); }));
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return button->Value() == 0; }));
    }
    ASSERT_TRUE(program.Quit());
}

TEST(SongEditorTopBarProgramTest, TheStructureButtonOpensTheStructurePage) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    SongEditorContext* context = StartedTopBar(program, &window);
    ASSERT_NE(context, nullptr);
    auto* structure = static_cast<StructureInspector*>(Context::Find(StructureInspector::kContextName));
    ASSERT_NE(structure, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(context->structureButton)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(structure->Link()); }));
    ASSERT_TRUE(program.Quit());
}

} // namespace
