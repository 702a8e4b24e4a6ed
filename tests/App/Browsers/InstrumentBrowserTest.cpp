// The instrument browser in a headless window: the kinds a stored filter shows, the slash group form of
// earlier versions replaced, a role chosen from the panel's menu set on every selected record and saved,
// and the notice in bridge mode.
#include "App/Browsers/InstrumentBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/Core/VstBridgeMode.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserDriving.h"
#include "support/BrowserHost.h"
#include "support/LooperState.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Fixture : BrowserHost {
    Fixture() : BrowserHost(900, 640, "instruments") {
        std::ofstream(folder.Path() + "/CustomPads.qvINST", std::ios::binary)
            << "name=\"Warm Pad\"; kind=SF2; _file=\"Pads.sf2\"; _program=1; function=2; \r\n"
               "name=\"Glass Pad\"; kind=SF2; _file=\"Pads.sf2\"; _program=2; function=2; \r\n"
               "name=\"Organ\"; kind=MIDI; _program=19; function=2; \r\n";
        library = std::make_unique<InstrumentDB>(folder.Path().c_str());
    }
    ~Fixture() {
        delete browser;
        gVSTBridgeMode = 0;
    }
    void Make() {
        browser = new InstrumentBrowser(&app, "InstrumentDB", library.get());
        Show(browser);
    }
    // Selection changed as the browser's looper changes it: under the looper's lock, so that a regroup of
    // the shown records on its thread never runs beside it.
    template <typename Work> void AsLooper(Work work) {
        ASSERT_TRUE(looperstate::Under(browser->Looper(), [&] {
            work();
            return true;
        }));
    }
    void OpenPanel() {
        CxMessage open(BrowserPanel::kProperties);
        open.AddPoint("pos", CxPoint(260, 120));
        browser->PostMessage(&open, true, 0);
    }
    Record2* Named(const char* name) { return library->FindByName(name, nullptr); }

    TempFolder folder;
    std::unique_ptr<InstrumentDB> library;
    InstrumentBrowser* browser = nullptr;
};

} // namespace

TEST(InstrumentBrowserTest, AStoredFilterStartsWithItsKindsAndTheSlashGroupFormIsReplaced) {
    Fixture f;
    CxMessage prefs;
    prefs.AddString("inst_filter", "{instkind}&2");
    prefs.AddString("inst_group", "{filenamenoext}/{group}");
    f.app.EnsurePreferences()->AddMessage("InstrumentDB", prefs);
    f.Make();
    std::vector<std::string> on;
    for (UIControl* button : f.browser->KindButtons())
        if (button->Value() != 0)
            on.push_back(button->Label());
    EXPECT_EQ(on, (std::vector<std::string>{"SF2"}));
    EXPECT_STREQ(f.browser->View()->group_pattern, "{filenamenoext}\\{group}");
    // Only the SoundFont presets are listed.
    EXPECT_EQ(RecordRows(f.window.window, f.browser), (std::vector<std::string>{"Warm Pad", "Glass Pad"}));

    // SF2 off and MIDI on leave {instkind}&1.
    ASSERT_TRUE(UIDriver::Click(f.window.window, viewsearch::Centre(f.browser->KindButtons()[1])));
    ASSERT_TRUE(UIDriver::Click(f.window.window, viewsearch::Centre(f.browser->KindButtons()[0])));
    ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] {
        return std::string(f.browser->View()->filter_expression) == "{instkind}&1";
    }));
    // The reset takes the backslash default.
    f.browser->PostWhat(BrowserPanel::kReset, true, 0);
    ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] { return f.browser->KindMask() == 7; }));
    EXPECT_STREQ(f.browser->View()->group_pattern, "{filenamenoext}\\{group}");
}

TEST(InstrumentBrowserTest, BassChosenWithTwoRecordsSelectedSetsItInBothAndAgainClearsIt) {
    Fixture f;
    f.Make();
    Record2* warm = f.Named("Warm Pad");
    Record2* glass = f.Named("Glass Pad");
    ASSERT_NE(warm, nullptr);
    ASSERT_NE(glass, nullptr);
    f.AsLooper([&] { f.browser->View()->SelectRecord(warm, true); });
    f.OpenPanel();
    ASSERT_TRUE(WaitUntil([&] { return f.window.window->FindView("function_menu") != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(f.window.window));
    EXPECT_EQ(f.browser->FunctionState(1), 1) << "Harmony is set";
    EXPECT_EQ(f.browser->FunctionState(2), 0);
    f.AsLooper([&] { glass->is_selected = 1; });

    UIView* field = f.window.window->FindView("function_menu");
    const CxRect face = field->Frame();
    for (const int32 expected : {6, 2}) {
        ASSERT_TRUE(
            UIDriver::ClickToClose(f.window.window, CxPoint(face.left + 85, face.top + face.Height() / 2)));
        ASSERT_TRUE(UIDriver::ChooseMenuItem("Bass"));
        ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] {
            // The change first, then the thread idle: the handler has finished with it.
            return InstrumentDB::InstrumentOf(warm)->function == expected &&
                   InstrumentDB::InstrumentOf(glass)->function == expected && f.browser->Looper()->IsIdle();
        })) << expected;
        // Saved at once.
        EXPECT_EQ(warm->is_dirty, 0);
        EXPECT_EQ(glass->is_dirty, 0);
    }
    // The file read again has the roles and the chord type.
    f.browser->PostWhat(InstrumentBrowser::kGuitarChords, true, 0);
    ASSERT_TRUE(looperstate::WaitUntil(f.browser->Looper(), [&] {
        return InstrumentDB::InstrumentOf(glass)->chord == 1 && f.browser->Looper()->IsIdle();
    }));
    InstrumentDB again(f.folder.Path().c_str());
    const Instrument* read = again.FindInstrument("CustomPads", "Glass Pad");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->function, 2);
    EXPECT_EQ(read->chord, 1);
}

TEST(InstrumentBrowserTest, InBridgeModeThePanelOnlyShowsItsNotice) {
    Fixture f;
    f.Make();
    f.AsLooper([&] { f.browser->View()->SelectRecord(f.Named("Organ"), true); });
    gVSTBridgeMode = 1;
    f.OpenPanel();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(f.lock);
        return !f.alerts.empty();
    }));
    EXPECT_EQ(f.Alerts()[0], InstrumentBrowser::kBridgeNotice);
    EXPECT_EQ(f.browser->SelectionLayer(), nullptr);
}
