// The rhythm browser in a headless window: the user's rhythms are listed by group, the Custom toggle hides
// them and the Samples toggle leaves them, a right click opens a record's panel with its picture and no
// Insert, a pick raises the selection event with the rhythm, the panel previews the rhythm, and a reload
// waits for the loader.
#include "App/Browsers/RhythmBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/RecordListView.h"
#include "App/Browsers/UIRhythmSelector.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/PreviewSongs.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserDriving.h"
#include "support/ListDriving.h"
#include "support/LooperState.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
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
    // Work done as the browser's looper does its own: under the looper's lock, which its thread holds while
    // it regroups the shown records and handles a message, so neither runs beside the test's.
    template <typename Work> void AsLooper(Work work) {
        ASSERT_TRUE(looperstate::Under(browser->Looper(), [&] {
            work();
            return true;
        }));
    }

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
    ASSERT_TRUE(looperstate::WaitUntil(b.browser->Looper(), [&] { return b.browser->KindMask() == 2; }));
    EXPECT_EQ(b.Rows().size(), 2u);
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(custom)));
    ASSERT_TRUE(looperstate::WaitUntil(b.browser->Looper(), [&] { return b.browser->KindMask() == 0; }));
    EXPECT_STREQ(b.browser->View()->filter_expression, "{rhythmkind}&0");
    ASSERT_TRUE(WaitUntil([&] { return b.Rows().empty(); }));
    // "Reset All Browser Options" shows every kind again.
    b.browser->PostWhat(BrowserPanel::kReset, true, 0);
    ASSERT_TRUE(looperstate::WaitUntil(b.browser->Looper(), [&] { return b.browser->KindMask() == 7; }));
    EXPECT_STREQ(b.browser->View()->filter_expression, "{rhythmkind}&7");
    ASSERT_TRUE(WaitUntil([&] { return b.Rows().size() == 2; }));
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
    b.AsLooper([&] { b.browser->MessageReceived(&picked); });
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

// A rhythm's panel shows and edits its user tags (those with the at sign, shown without it), never the
// attributes its record keeps among them; a tag added there is a user tag.
TEST(RhythmBrowserTest, ARhythmsTagsAreItsUserTagsWithoutTheAtSign) {
    Browser b;
    Record2* eights = b.library->FindByName("Straight Eights", "Mine");
    ASSERT_NE(eights, nullptr);
    if (eights->taglist == nullptr)
        eights->taglist = new TagSet();
    eights->taglist->Set("creationdate", "2026-01-01");
    eights->taglist->Set("@fast", "");
    UIListItem* row = b.browser->View()->RowOfRecord(eights);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(RevealRow(b.window.window, row));
    b.window.window->UpdateNow();
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(row->RowView()), UIDriver::kSecondary));
    ASSERT_TRUE(WaitUntil([&] { return b.browser->SelectionLayer() != nullptr; }));
    const auto shownTags = [&] {
        std::vector<std::string> labels;
        if (!b.window.window->LockViews())
            return labels;
        // The tags are the buttons under the list's header row.
        UIView* list = b.window.window->FindView("taglist");
        for (int32 i = 0;
             list != nullptr && list->CountChildren() > 1 && i < list->ChildAt(1)->CountChildren(); ++i)
            if (auto* tag = dynamic_cast<UIControl*>(list->ChildAt(1)->ChildAt(i));
                tag != nullptr && tag->Label())
                labels.push_back(tag->Label());
        b.window.window->UnlockViews();
        return labels;
    };
    EXPECT_EQ(shownTags(), std::vector<std::string>{"fast"});
    auto* field = dynamic_cast<UITextControlWin32*>(b.window.window->FindView("newtag"));
    UIView* add = b.window.window->FindView("addtag");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(add, nullptr);
    field->SetText("slow");
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(add)));
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> now = shownTags();
        return now.size() == 2;
    }));
    bool userTag = false, plain = false;
    for (int32 i = 0; i < eights->taglist->CountEntries(); ++i) {
        userTag = userTag || std::string(eights->taglist->EntryAt(i)->name.Text()) == "@slow";
        plain = plain || std::string(eights->taglist->EntryAt(i)->name.Text()) == "slow";
    }
    EXPECT_TRUE(userTag);
    EXPECT_FALSE(plain);
    EXPECT_EQ(eights->taglist->CountEntries(), 3);
}

// In the record panel's own window the preview button still follows the preview: its end puts it off.
TEST(RhythmBrowserTest, ThePreviewButtonFollowsThePreviewInTheRecordWindow) {
    Browser b;
    BrowserServices::Get().setting = [&b](const char* key, int32 value) {
        return std::string(key) == "open_browsers_in_separate_window" ? 1
                                                                      : b.app.GetPreferenceInt(key, value);
    };
    b.AsLooper([&] {
        b.browser->View()->ClearSelection();
        b.library->FindByName("Straight Eights", "Mine")->is_selected = 1;
        CxMessage open(BrowserPanel::kProperties);
        open.AddPoint("pos", CxPoint(200, 100));
        b.browser->MessageReceived(&open);
    });
    UIWindow* window = b.browser->SelectionWindow();
    ASSERT_NE(window, nullptr);
    const auto toggleValue = [window](int32 set) {
        int32 value = -1;
        if (!window->LockViews())
            return value;
        if (auto* toggle = dynamic_cast<UIControl*>(window->FindView("previewphrase"))) {
            if (set >= 0)
                toggle->SetValue(set);
            value = toggle->Value();
        }
        window->UnlockViews();
        return value;
    };
    ASSERT_EQ(toggleValue(1), 1);
    CxMessage ended(RhythmBrowser::kPreviewEnded);
    b.AsLooper([&] { b.browser->MessageReceived(&ended); });
    EXPECT_EQ(toggleValue(-1), 0);
}

// A line whose instrument is not set is shown but chooses nothing, and a chosen track that offers none
// leaves the chord preview marked.
TEST(RhythmBrowserTest, ThePreviewMenuShowsUnsetInstrumentsDisabledAndFallsBackToTheChordPreview) {
    Browser b;
    BrowserServices::Get().previewInstruments = [] {
        return std::vector<BrowserServices::PreviewChoice>{
            {"Track 'Pads': [MIDI] <instrument not set>", 0, false},
            {"Chord Preview: [MIDI] Strings", -1},
            {"<No rhythm preview instrument selected>", -3, false}};
    };
    b.browser->previewInstrument = 0;
    UIListItem* row = b.browser->View()->RowOfRecord(b.library->FindByName("Offbeat", "Mine"));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(RevealRow(b.window.window, row));
    b.window.window->UpdateNow();
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(row->RowView()), UIDriver::kSecondary));
    ASSERT_TRUE(WaitUntil([&] {
        return b.browser->SelectionLayer() != nullptr && b.window.window->FindView("PPinst") != nullptr;
    }));
    auto* field = static_cast<UIPopupField*>(b.window.window->FindView("PPinst"));
    EXPECT_STREQ(field->Label(), "Chord Preview: [MIDI] Strings");
    ASSERT_TRUE(b.window.window->LockViews());
    UIMenu* menu = field->Menu();
    ASSERT_EQ(menu->CountItems(), 3);
    for (int32 i : {0, 2}) {
        EXPECT_FALSE(menu->ItemAt(i)->IsEnabled()) << i;
        EXPECT_EQ(menu->ItemAt(i)->Message(), nullptr) << i;
        EXPECT_FALSE(menu->ItemAt(i)->IsMarked()) << i;
    }
    EXPECT_TRUE(menu->ItemAt(1)->IsMarked());
    b.window.window->UnlockViews();
}

// "Preview" plays the selected rhythm through a player of the audio engine (rendered here block by block)
// with the instrument chosen beside it, says so when that instrument is missing, goes off at the end and
// stops the preview when pressed while it plays.
TEST(RhythmBrowserTest, PreviewPlaysTheRhythmWithTheChosenInstrumentUntilItEndsOrIsPressedAgain) {
    constexpr uint32 kBlock = 4800;
    RTAudioEngine engine;
    engine.SetFormat(48000, kBlock);
    engine.SetOffline(true);
    Instrument kit;
    kit.name = "Kit";
    std::mutex mutex;
    std::vector<std::string> alerts;
    std::vector<std::pair<int32, std::string>> built;
    Browser b;
    BrowserServices& services = BrowserServices::Get();
    services.previewInstruments = [] {
        return std::vector<BrowserServices::PreviewChoice>{{"Track 'Drums': Kit", 0},
                                                           {"Rhythm Preview Instrument", -3}};
    };
    services.previewSong = [&](const PhraseDefinition* definition, int32 index, bool* found) -> Song* {
        std::lock_guard guard(mutex);
        built.emplace_back(index, definition != nullptr ? definition->name.Text() : "");
        *found = index == 0;
        return *found && definition != nullptr
                   ? CreatePhrasePreviewSong(definition, 120, nullptr, nullptr, &kit, 1, false, 0)
                   : nullptr;
    };
    services.alert = [&](const char* text) {
        std::lock_guard guard(mutex);
        alerts.emplace_back(text);
    };
    const auto playing = [&] {
        std::lock_guard guard(engine.EngineLock());
        for (int32 i = 0; i < engine.CountPlayers(); ++i) {
            if (engine.PlayerAt(i)->key == b.browser->PreviewKey() && engine.PlayerAt(i)->running.load())
                return true;
        }
        return false;
    };
    const auto toggle = [&] { return static_cast<UIControl*>(b.window.window->FindView("previewphrase")); };
    int64 position = 0;
    const auto render = [&](int32 blocks) {
        for (int32 i = 0; i < blocks; ++i, position += kBlock)
            engine.RenderBlock(position, kBlock, true);
    };

    UIListItem* row = b.browser->View()->RowOfRecord(b.library->FindByName("Straight Eights", "Mine"));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(RevealRow(b.window.window, row));
    b.window.window->UpdateNow();
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(row->RowView()), UIDriver::kSecondary));
    ASSERT_TRUE(WaitUntil([&] { return b.browser->SelectionLayer() != nullptr && toggle() != nullptr; }));
    auto* field = static_cast<UIPopupField*>(b.window.window->FindView("PPinst"));
    ASSERT_NE(field, nullptr);
    // The rhythm preview instrument (-3) is the one marked at first; none is set up here.
    EXPECT_STREQ(field->Label(), "Rhythm Preview Instrument");
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(toggle())));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(mutex);
        return !alerts.empty();
    }));
    EXPECT_EQ(alerts, std::vector<std::string>{"Rhythm preview instrument not found."});
    ASSERT_TRUE(WaitUntil([&] { return toggle()->Value() == 0; }));
    EXPECT_FALSE(playing());

    // The track's instrument is chosen from the field's menu.
    ASSERT_NE(field->Menu()->ItemAt(0), nullptr);
    field->selectionFunctionObject(field, field->Menu()->ItemAt(0));
    ASSERT_TRUE(
        looperstate::WaitUntil(b.browser->Looper(), [&] { return b.browser->previewInstrument == 0; }));
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(toggle())));
    ASSERT_TRUE(WaitUntil(playing));
    EXPECT_EQ(toggle()->Value(), 1);
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(built.back(), std::make_pair(0, std::string("Straight Eights")));
    }
    // Four beats at 120 last two seconds: twenty blocks and the player's end.
    render(24);
    ASSERT_TRUE(WaitUntil([&] { return !playing() && toggle()->Value() == 0; }));

    // Pressed while it plays, the preview stops.
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(toggle())));
    ASSERT_TRUE(WaitUntil(playing));
    render(2);
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(toggle())));
    ASSERT_TRUE(WaitUntil([&] { return !playing() && toggle()->Value() == 0; }));
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(built.size(), 3u);
    }

    // A new composition ends a preview that plays, as it ends the composition the preview was heard over.
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(toggle())));
    ASSERT_TRUE(WaitUntil(playing));
    b.browser->PostWhat(RhythmBrowser::kStopPreview, true, 0);
    ASSERT_TRUE(WaitUntil([&] { return !playing() && toggle()->Value() == 0; }));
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
    b.AsLooper([&] { b.browser->MessageReceived(&reload); });
    EXPECT_EQ(notices, (std::vector<std::string>{"Reloading Custom Rhythms...",
                                                 "Waiting for custom rhythms to finish loading..."}));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(b.Rows().size(), 2u);
    loader.unlock();
    notices.clear();
    b.AsLooper([&] { b.browser->MessageReceived(&reload); });
    EXPECT_EQ(notices, (std::vector<std::string>{"Reloading Custom Rhythms..."}));
    EXPECT_EQ(closed, 1);
    // The user's rhythms, saved in their folder when added, are listed again after the reload.
    EXPECT_EQ(b.Rows(), (std::vector<std::string>{"Offbeat", "Straight Eights"}));
    EXPECT_TRUE(loader.try_lock()) << "the lock is given back";
    loader.unlock();
}

} // namespace

// A phrase dropped on the list goes to the phrase inspector, which asks for a group and a name and keeps
// a copy of the phrase as a rhythm; an empty name keeps nothing. The dropped copy handed over is freed.
TEST(RhythmBrowserTest, APhraseDroppedOnTheListIsSavedAsARhythmUnderTheNameTyped) {
    struct Case {
        const char* typed;
        bool stored;
    };
    for (const Case& c : {Case{"Dropped Beat", true}, Case{"", false}}) {
        SCOPED_TRACE(c.typed);
        Browser b;
        RhythmDB* previous = gRhythmDB;
        gRhythmDB = b.library.get();
        auto* inspector = new UIPhraseInspector(&b.app, nullptr);
        std::strcpy(inspector->lastRhythmGroup, "Mine");
        BrowserServices::Get().phraseInspector = [inspector]() -> Context* { return inspector; };

        CxMessage drop(UIRhythmSelector::kPhraseDrag);
        drop.AddPointer("phrase", Pattern("Dragged", 3));
        drop.AddBool("delete_phrase", true);
        ASSERT_TRUE(b.window.window->LockViews());
        const CxPoint at = Centre(b.browser->View()->Scroller());
        b.window.window->UnlockViews();
        b.window.window->DeliverDrop(at, drop);

        // The form is built under the window's view lock by the thread that opens it: it is read under it.
        UIInspector* form = nullptr;
        UITextControlWin32* name = nullptr;
        UITextControlWin32* group = nullptr;
        std::string groupText;
        ASSERT_TRUE(viewsearch::WaitUnderViewLock(b.window.window, [&] {
            form = dynamic_cast<UIInspector*>(Context::Find("userinput"));
            if (form == nullptr || form->Link().panelView == nullptr)
                return false;
            name = static_cast<UITextControlWin32*>(form->Link().panelView->FindChild("labl"));
            group = static_cast<UITextControlWin32*>(form->Link().panelView->FindChild("grp"));
            groupText = group != nullptr ? group->TextString().Text() : "";
            return true;
        }));
        EXPECT_STREQ(form->Title(), "Save Rhythm To Library");
        ASSERT_NE(name, nullptr);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(groupText, "Mine");
        ASSERT_TRUE(WaitUntil([&] {
            return name->IsEditOpen() && b.window.window->TextEditState() == UIWindow::kTextEditOpen;
        }));
        EXPECT_STREQ(name->TextString().Text(), "New Rhythm");
        ASSERT_TRUE(UIDriver::Key(b.window.window, 0xFF08));
        ASSERT_TRUE(UIDriver::TypeText(b.window.window, c.typed));
        ASSERT_TRUE(b.window.window->LockViews());
        const CxPoint ok = Centre(form->Link().panelView->FindChild("OK"));
        b.window.window->UnlockViews();
        ASSERT_TRUE(UIDriver::Click(b.window.window, ok));
        ASSERT_TRUE(WaitUntil([&] { return Context::Find("userinput") == nullptr; }));

        Record2* saved = b.library->FindByName("Dropped Beat", "Mine");
        EXPECT_EQ(saved != nullptr, c.stored);
        if (saved != nullptr) {
            const auto* rhythm = static_cast<const PhraseDefinition*>(saved->object);
            ASSERT_NE(rhythm, nullptr);
            EXPECT_EQ(rhythm->CountNotes(), 6);
            EXPECT_EQ(rhythm->length, 3 * 256);
        }
        BrowserServices::Get().phraseInspector = nullptr;
        delete inspector;
        gRhythmDB = previous;
    }
}
