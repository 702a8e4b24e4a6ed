// The track template browser over a small template library in a headless window: the patterns it keeps,
// the row drag it makes, and that choosing a template does nothing by itself.
#include "App/Browsers/TrackTemplateBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "support/BrowserDriving.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct TemplateBrowser {
    TemplateBrowser() {
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        library = std::make_unique<TrackTemplateDB>(folder.Path().c_str(), "Tracks.qvTRAK");
        Track* strings = song.CreateTrack(nullptr, 0);
        strings->SetName("Strings");
        Track* bass = song.CreateTrack(nullptr, 0);
        bass->SetName("Bass");
        library->StoreTrack(strings, "Strings", "Orchestra");
        library->StoreTrack(bass, "Bass", "Band");
        Database2::SetViewFactory(&MakeRecordListView);
        window.window->SetLayerMask(1);
        BrowserServices& services = BrowserServices::Get();
        services = BrowserServices();
        services.mainWindow = [this] { return window.window; };
        browser = new TrackTemplateBrowser(&app, "TrackTemplateDB", library.get());
    }
    ~TemplateBrowser() {
        delete browser;
        BrowserServices::Get() = BrowserServices();
    }

    TempFolder folder;
    Context app{"app"};
    TestWindow window{400, 600, "editorwindow"};
    Song song;
    std::unique_ptr<TrackTemplateDB> library;
    TrackTemplateBrowser* browser = nullptr;
};

} // namespace

TEST(TrackTemplateBrowserTest, TemplatesAreSortedByGroupAndNameAndDragOutAsTemplates) {
    ::setenv("VELLATONE_PLATFORM", "headless", 1);
    TemplateBrowser b;
    b.browser->Open(b.window.window, true);
    ASSERT_TRUE(b.window.Settle());
    // The rows drag out as a template drop carrying the record, nothing else.
    RecordListView* view = b.browser->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(b.window.window->LockViews());
    UIListView* list = view->List();
    UIListItem* row = nullptr;
    Record2* record = nullptr;
    for (int32 i = 0; i < list->CountItems() && record == nullptr; ++i)
        if ((record = RecordListView::RecordOfRow(list->ItemAt(i))) != nullptr)
            row = list->ItemAt(i);
    ASSERT_NE(row, nullptr);
    CxMessage drag(FourCC("xxxx"));
    drag.AddInt32("left", 1);
    ASSERT_NE(list->GetDragMessageHook(), nullptr);
    list->GetDragMessageHook()(list, row, &drag);
    b.window.window->UnlockViews();
    EXPECT_EQ(drag.what, TrackTemplateBrowser::kDropTemplate);
    void* carried = nullptr;
    EXPECT_EQ(drag.FindPointer("record", &carried), kCxOk);
    EXPECT_EQ(carried, record);
    int32 left = 0;
    EXPECT_NE(drag.FindInt32("left", &left), kCxOk);
    // Choosing a template is taken and does nothing.
    CxMessage chosen(TrackTemplateBrowser::kSelected);
    chosen.AddPointer("record", record);
    EXPECT_EQ(b.browser->MessageReceived(&chosen), 0);

    // The patterns are stored under the template keys.
    b.browser->Close();
    delete b.browser;
    b.browser = nullptr;
    CxMessage stored;
    b.app.SavePreferences(&stored);
    CxMessage prefs;
    ASSERT_EQ(stored.FindMessage("TrackTemplateDB", &prefs), 0);
    EXPECT_STREQ(prefs.GetString("trk_sort"), "{group}/{name}");
    EXPECT_STREQ(prefs.GetString("trk_group"), "{group}");
    EXPECT_STREQ(prefs.GetString("trk_name"), "{name}");
    EXPECT_STREQ(prefs.GetString("trk_filter"), "1");
}

// A name typed into the search row narrows the templates; the filter stays the template's own, which
// every template passes, and the header offers no reload.
TEST(TrackTemplateBrowserTest, ATypedNameNarrowsTheTemplatesAndTheHeaderHasNoReload) {
    ::setenv("VELLATONE_PLATFORM", "headless", 1);
    TemplateBrowser b;
    ASSERT_TRUE(OpenOver(b.window.window, b.browser));
    const auto rows = [&] {
        std::vector<std::string> names;
        if (!b.window.window->LockViews())
            return names;
        UIListView* list = b.browser->View()->List();
        for (int32 i = 0; i < list->CountItems(); ++i)
            if (Record2* record = RecordListView::RecordOfRow(list->ItemAt(i)))
                names.emplace_back(record->name);
        b.window.window->UnlockViews();
        return names;
    };
    ASSERT_TRUE(b.window.window->LockViews());
    bool reload = false;
    UIView* header = b.browser->Header();
    for (int32 i = 0; i < header->CountChildren(); ++i)
        if (auto* button = dynamic_cast<UIControl*>(header->ChildAt(i)))
            reload = reload || std::string(button->Label()) == ">";
    const CxRect field = b.browser->SearchField()->Frame();
    b.window.window->UnlockViews();
    EXPECT_FALSE(reload);
    EXPECT_EQ(rows().size(), 2u);

    ASSERT_TRUE(UIDriver::Click(b.window.window,
                                CxPoint(field.left + field.Width() / 2, field.top + field.Height() / 2)));
    ASSERT_TRUE(UIDriver::TypeText(b.window.window, "BAS"));
    ASSERT_TRUE(WaitFor([&] { return rows() == std::vector<std::string>{"Bass"}; }));
    ASSERT_TRUE(WaitFor([&] { return b.browser->Looper()->IsIdle(); }));
    CxAutoLock guard(b.library->lock.get());
    EXPECT_STREQ(b.browser->View()->search_text, "BAS");
    // The stored "1" is its own prefix with no kind bits after it: "1" and a mask of 0, true for all.
    EXPECT_STREQ(b.browser->View()->filter_expression, "(10)");
}
