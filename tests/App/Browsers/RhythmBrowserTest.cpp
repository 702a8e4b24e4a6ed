// The rhythm browser in a headless window: the user's rhythms are listed by group, the Custom toggle hides
// them and the Samples toggle leaves them, a right click opens a record's panel with its picture and no
// Insert, a pick raises the selection event with the rhythm, and a reload waits for the loader.
#include "App/Browsers/RhythmBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListView.h"
#include "support/BrowserDriving.h"
#include "support/ListDriving.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

PhraseDefinition* Pattern(const char* name, int32 beats) {
    auto* definition = new PhraseDefinition();
    definition->name = name;
    definition->length = beats * 256;
    for (int32 i = 0; i < beats * 2; ++i)
        definition->AddNote(PhraseNote(i * 128, 100, 60, -1));
    return definition;
}

CxPoint Centre(const UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

// Counts the selection events and keeps the last rhythm they carried.
struct Listener {
    explicit Listener(Context* parent) : context("listener", parent) {
        context.Subscribe(
            "RhythmSelected",
            [](void* cookie, Context*, void* object, int32, CxMessage*) {
                auto* self = static_cast<Listener*>(cookie);
                self->picked.store(object);
                self->events.fetch_add(1);
            },
            this);
    }
    Context context;
    std::atomic<void*> picked{nullptr};
    std::atomic<int32> events{0};
};

struct Browser {
    Browser() {
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        const std::string custom = folder.Path() + "/Custom";
        ::mkdir(custom.c_str(), 0755);
        library = std::make_unique<RhythmDB>(folder.Path().c_str(), "Rhythms.qvRHYT");
        library->LoadCustomFolder(custom.c_str());
        library->AddRhythm(false, Pattern("Straight Eights", 4), "Mine");
        library->AddRhythm(false, Pattern("Offbeat", 2), "Mine");
        Database2::SetViewFactory(&MakeRecordListView);
        window.window->SetLayerMask(1);
        BrowserServices& services = BrowserServices::Get();
        services = BrowserServices();
        services.mainWindow = [this] { return window.window; };
        services.setting = [this](const char* key, int32 value) { return app.GetPreferenceInt(key, value); };
        browser = new RhythmBrowser(&app, "RhythmDB", library.get());
        OpenDocked(browser);
        // The panel fades in (over one microsecond here) before it takes the mouse.
        WaitUntil([this] { return BrowserFadedIn(window.window, browser); });
        window.window->UpdateNow();
    }
    ~Browser() {
        delete browser;
        PanelLink::DeleteFinished();
        BrowserServices::Get() = BrowserServices();
        Database2::SetViewFactory(nullptr);
    }
    std::vector<std::string> Rows() { return RecordRows(window.window, browser); }

    TempFolder folder;
    std::unique_ptr<RhythmDB> library;
    Context app{"app"};
    TestWindow window{900, 640, "rhythms"};
    RhythmBrowser* browser = nullptr;
};

TEST(RhythmBrowserTest, TheCustomToggleHidesTheUsersRhythmsAndSamplesLeavesThem) {
    Browser b;
    EXPECT_EQ(b.Rows(), (std::vector<std::string>{"Offbeat", "Straight Eights"}));
    EXPECT_STREQ(b.browser->View()->filter_expression, "{rhythmkind}&3");
    ASSERT_EQ(b.browser->KindButtons().size(), 2u);
    UIControl* samples = b.browser->KindButtons()[0];
    UIControl* custom = b.browser->KindButtons()[1];
    EXPECT_STREQ(samples->Label(), "Samples");
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(samples)));
    ASSERT_TRUE(WaitUntil([&] { return b.browser->KindMask() == 2; }));
    EXPECT_EQ(b.Rows().size(), 2u);
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(custom)));
    ASSERT_TRUE(WaitUntil([&] { return b.browser->KindMask() == 0; }));
    EXPECT_STREQ(b.browser->View()->filter_expression, "{rhythmkind}&0");
    ASSERT_TRUE(WaitUntil([&] { return b.Rows().empty(); }));
}

TEST(RhythmBrowserTest, ARecordsPanelShowsItsPatternAndPickingRaisesTheEvent) {
    Browser b;
    Listener listener(&b.app);
    Record2* eights = b.library->FindByName("Straight Eights", "Mine");
    ASSERT_NE(eights, nullptr);
    UIListItem* row = b.browser->View()->RowOfRecord(eights);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(RevealRow(b.window.window, row));
    b.window.window->UpdateNow();
    // The list's selection message, as a pick sends it (a left press waits in the list for a drag).
    CxMessage picked(RhythmBrowser::kNotify);
    picked.AddPointer("record", eights);
    picked.AddBool("invoked", false);
    b.browser->MessageReceived(&picked);
    ASSERT_TRUE(WaitUntil([&] { return listener.events > 0; }));
    EXPECT_EQ(listener.picked.load(), eights->object);

    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(row->RowView()), UIDriver::kSecondary));
    ASSERT_TRUE(WaitUntil([&] { return b.browser->SelectionLayer() != nullptr; }));
    UIView* preview = b.window.window->FindView("preview");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Frame().Width(), 200);
    EXPECT_EQ(preview->Frame().Height(), 64);
    EXPECT_NE(b.window.window->FindView("editphrase"), nullptr);
    EXPECT_NE(b.window.window->FindView("removephrase"), nullptr);
    EXPECT_EQ(b.window.window->FindView("insertphrase"), nullptr);
    EXPECT_NE(b.window.window->FindView("taglist"), nullptr);
}

// A reload while the start-up loader holds its lock says so and leaves the library; once the lock is free
// the reload reads the folder again and the notice is closed.
TEST(RhythmBrowserTest, AReloadWaitsForTheLoaderAndThenReadsTheFolderAgain) {
    Browser b;
    std::mutex loader;
    std::vector<std::string> notices;
    int32 closed = 0;
    BrowserServices& services = BrowserServices::Get();
    services.loaderLock = [&](bool rhythms) { return rhythms ? &loader : nullptr; };
    services.showWaiting = [&](const char* text, const char*, bool autoClose) {
        notices.push_back(text);
        EXPECT_TRUE(autoClose);
    };
    services.closeWaiting = [&] { ++closed; };
    loader.lock();
    CxMessage reload(BrowserPanel::kReload);
    b.browser->MessageReceived(&reload);
    EXPECT_EQ(notices, (std::vector<std::string>{"Reloading Custom Rhythms...",
                                                 "Waiting for custom rhythms to finish loading..."}));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(b.Rows().size(), 2u);
    loader.unlock();
    notices.clear();
    b.browser->MessageReceived(&reload);
    EXPECT_EQ(notices, (std::vector<std::string>{"Reloading Custom Rhythms..."}));
    EXPECT_EQ(closed, 1);
    // The user's rhythms, saved in their folder when added, are listed again after the reload.
    EXPECT_EQ(b.Rows(), (std::vector<std::string>{"Offbeat", "Straight Eights"}));
    EXPECT_TRUE(loader.try_lock()) << "the lock is given back";
    loader.unlock();
}

} // namespace
