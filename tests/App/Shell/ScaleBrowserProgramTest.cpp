// The real program's scale browser: opened as the top bar opens it, "New Scale", its keys set on the
// panel's keyboard and a name typed; after a restart the library holds the scale with those notes.
#include "App/Browsers/NoteSetBrowser.h"
#include "App/MusicControls/UIKeyboard.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserDriving.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ScaleBrowser* Browser() {
    return dynamic_cast<ScaleBrowser*>(Context::Find("ScaleDB"));
}

UIKeyboard* PanelKeyboard(UIWindow* window) {
    if (!window->LockViews())
        return nullptr;
    auto* keyboard = dynamic_cast<UIKeyboard*>(window->FindView("scalekb"));
    window->UnlockViews();
    return keyboard;
}

// The name the open panel's field shows; "" without a panel.
std::string PanelName(UIWindow* window) {
    if (!window->LockViews())
        return std::string();
    auto* field = dynamic_cast<UITextControlWin32*>(window->FindView("sclname"));
    const char* text = field != nullptr ? field->Text() : nullptr;
    std::string name = text != nullptr ? text : "";
    window->UnlockViews();
    return name;
}

bool ClickKey(UIWindow* window, int32 key) {
    // The keyboard's frame and keys are laid out under the window's views: the point is found under them.
    CxPoint at(-1, -1);
    if (!viewsearch::UnderViewLock(window, [&] {
            auto* keyboard = dynamic_cast<UIKeyboard*>(window->FindView("scalekb"));
            if (keyboard == nullptr)
                return false;
            const CxRect frame = keyboard->Frame();
            for (float y : {frame.bottom - 4, frame.top + 6})
                for (float x = frame.left; x < frame.right && at.x < 0; x += 1)
                    if (keyboard->KeyAt(CxPoint(x, y)) == key)
                        at = CxPoint(x, y);
            return at.x >= 0;
        }))
        return false;
    return UIDriver::Click(window, at);
}

// Under the library's lock, which the panel's edits of the record take.
std::vector<int32> IntervalsOf(const Record2* record) {
    CxAutoLock library(gScaleDB->lock.get());
    const auto* scale = static_cast<const Scale*>(record->object);
    return std::vector<int32>(scale->intervals, scale->intervals + scale->UsedIntervalCount());
}

} // namespace

TEST(ScaleBrowserProgramTest, ANewScaleWithItsKeysAndNameIsInTheLibraryAfterARestart) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("auto_save", 0);
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ScaleBrowser* browser = Browser();
    ASSERT_NE(browser, nullptr);
    CxMessage open(BrowserPanel::kOpenClose);
    open.AddPointer("window", window);
    open.AddInt32("buttons", 1);
    browser->PostMessage(&open, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); }));

    // "New Scale" from the panel of a scale, as a musician reaches it: the panel of the first row.
    // Chosen on the browser's looper, which alone refills its rows, and under the views the marks are read
    // by.
    Record2* first = nullptr;
    {
        CxAutoLock library(gScaleDB->lock.get());
        first = gScaleDB->RecordAt(0);
    }
    ASSERT_TRUE(looperstate::Under(browser->Looper(), [&] {
        UIViewLock views(window);
        browser->View()->SelectRecord(first, true);
        return true;
    }));
    CxMessage panel(BrowserPanel::kProperties);
    panel.AddPoint("pos", CxPoint(300, 160));
    browser->PostMessage(&panel, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->FindView("addchd") != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // The panel closes and opens again on the new record: the keys are clicked on the new one. The new
    // panel is known by the name it shows, not by its layer's address, which the old one's may have been.
    ASSERT_NE(PanelName(window), "New Scale");
    ASSERT_TRUE(UIDriver::Click(window, viewsearch::Centre(window->FindView("addchd"))));
    Record2* record = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const SelectedRecord selected = SelectedUnderLibraryLock(browser->View());
        record = selected.record;
        return record != nullptr && selected.name == "New Scale" &&
               viewsearch::UnderViewLock(window, [&] { return browser->SelectionLayer() != nullptr; }) &&
               PanelName(window) == "New Scale" && PanelKeyboard(window) != nullptr;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // Major with its fourth and seventh taken off: a pentatonic scale, named.
    for (const int32 key : {5, 11})
        ASSERT_TRUE(ClickKey(window, key));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return IntervalsOf(record).size() == 5; }));
    UIView* name = window->FindView("sclname");
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, viewsearch::Centre(name)));
    ASSERT_TRUE(UIDriver::TypeText(window, "My Pentatonic"));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        CxAutoLock library(gScaleDB->lock.get());
        return std::string(record->name) == "My Pentatonic";
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(program.Quit());

    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(gScaleDB, nullptr);
    Record2* found = gScaleDB->FindByName("My Pentatonic", nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(IntervalsOf(found), (std::vector<int32>{0, 2, 4, 7, 9}));
    EXPECT_EQ(gScaleDB->FindByName("New Scale", nullptr), nullptr);
    ASSERT_TRUE(program.Quit());
}
