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
#include "support/SmallestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The button lies inside the window, so a click reaches it.
bool Reachable(UIWindow* window, const UIView* button) {
    bool inside = false;
    viewsearch::UnderViewLock(window, [&] {
        const CxRect frame = button->Frame(), bounds = window->Bounds();
        inside = button->IsShownThroughParents() && frame.left >= bounds.left &&
                 frame.right <= bounds.right && frame.top >= bounds.top && frame.bottom <= bounds.bottom;
        return true;
    });
    return inside;
}

// Each library browser has its captioned switch in the top bar, on while the browser is open, off once it
// closes; in the window at its smallest size every switch lies inside it, and both the click that opens the
// browser and the one that closes it reach the switch (the panel opens below the bar's lines).
TEST(SongEditorTopBarProgramTest, EveryBrowserHasAButtonThatIsOnWhileItsBrowserIsOpen) {
    const char* const captions[] = {"Phrases",      "Rhythms",    "Scales",      "Chords",
                                    "Progressions", "Variations", "Instruments", "Track Templates"};
    ProgramHarness program([](CxSettings& store) { store.SetInt32("db_display", 255); });
    UIWindow* window = nullptr;
    SongEditorContext* context = StartedTopBar(program, &window);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(ShrinkToSmallest(window));
    for (int32 i = 0; i < SongEditorContext::kBrowserCount; ++i) {
        SCOPED_TRACE(captions[i]);
        auto* button = dynamic_cast<UIControl*>(window->FindView(SongEditorContext::BrowserButtonName(i)));
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button, context->browserButtons[i]);
        ASSERT_NE(button->Parent(), nullptr);
        auto* caption = dynamic_cast<UITextView*>(button->Parent()->ChildAt(1));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(std::string(caption->Text()), captions[i]);
        ASSERT_TRUE(Reachable(window, button));
        auto* browser = dynamic_cast<BrowserPanel*>(Context::Find(SongEditorContext::BrowserContextName(i)));
        if (browser == nullptr)
            continue;
        EXPECT_EQ(button->Value(), 0);
        ASSERT_TRUE(UIDriver::Click(window, Centre(button)));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return button->Value() == 1; }));
        ASSERT_TRUE(UIDriver::Click(window, Centre(button)));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserClosed(window, browser); }));
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return button->Value() == 0; }));
    }
    ASSERT_TRUE(program.Quit());
}

// Showing every button through the browser menu lays the bar out again and measures the window's smallest
// size anew: shrunk to it, every button lies inside; hiding one closes its gap, the next button taking its
// place.
TEST(SongEditorTopBarProgramTest, ShowingAndHidingButtonsLaysTheBarOutAndRefitsTheWindow) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("db_display", 1); });
    UIWindow* window = nullptr;
    SongEditorContext* context = StartedTopBar(program, &window);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(context->browsersMenuButton)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return context->browserMenuPopup != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    UIView* menu = context->browserMenuPopup->view;
    for (const char* row : {"Rhythm Patterns", "Scales", "Chords", "Progressions", "Variations",
                            "Instruments", "Track Templates"}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(UIDriver::Click(window, Centre(menu->FindChild((std::string("icon ") + row).c_str()))));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    EXPECT_EQ(VARNEditor::Instance()->settings.db_display, 255);
    context->CloseBrowserMenu();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(ShrinkToSmallest(window));
    for (int32 i = 0; i < SongEditorContext::kBrowserCount; ++i)
        EXPECT_TRUE(Reachable(window, context->browserButtons[i])) << SongEditorContext::BrowserButtonName(i);

    // "SCALES" moves to where "RHY" stood once the rhythm button is hidden: in the bar, which the window's
    // lines may place elsewhere once it is narrower.
    const auto boxLeft = [&](int32 index) {
        float left = 0;
        viewsearch::UnderViewLock(window, [&] {
            left = context->browserButtons[index]->Parent()->Frame().left -
                   context->browserButtons[0]->Parent()->Frame().left;
            return true;
        });
        return left;
    };
    const float rhythmLeft = boxLeft(1);
    context->ToggleBrowserIcon(1, false);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return boxLeft(2) == rhythmLeft; }));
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
