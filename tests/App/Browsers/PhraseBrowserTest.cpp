// The phrase browser in a headless window, driven by injected input: the list narrows at each key typed
// into the search field, a right click on a group row selects its records, the Generators row carries the
// default length selector, the kind filters and the stored options come back in the next browser, and one
// token help is open at a time.
#include "App/Browsers/PhraseBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/RecordListView.h"
#include "App/Browsers/UITagList.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RecordSelection.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIImageView.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIEditBox.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Platform/NativeWindow.h"
#include "support/BrowserDriving.h"
#include "support/BuiltinFaces.h"
#include "support/ListDriving.h"
#include "support/LooperState.h"
#include "support/OnXDisplay.h"
#include "support/PaintingThread.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/ToolOutput.h"
#include "support/UIDriver.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

PhraseDefinition* Sample(const char* name, int32 beats) {
    auto* definition = new PhraseDefinition();
    definition->name = name;
    definition->length = beats * 256;
    for (int32 i = 0; i < beats; ++i)
        definition->AddNote(PhraseNote(i * 256, 200, 60 + i, -1));
    return definition;
}

CxPoint Centre(const UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

struct Browser {
    Browser() {
        BuildGeneratorRegistry(registry);
        ModelSettings::ResetAll();
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        const std::string custom = folder.Path() + "/Custom";
        ::mkdir(custom.c_str(), 0755);
        library = std::make_unique<PhraseDB>(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
        library->LoadCustomFolder(custom.c_str());
        library->StorePhrase(0, Sample("Piano", 2), "Pop");
        library->StorePhrase(0, Sample("Ballad Bass", 4), "Pop\\Ballads");
        library->StorePhrase(0, Sample("Popular Riff", 1), "Popular");
        Database2::SetViewFactory(&MakeRecordListView);
        // The main window shows the phrase browser's layers while its first tab is shown.
        window.window->SetLayerMask(1);
        BrowserServices& services = BrowserServices::Get();
        services = BrowserServices();
        services.mainWindow = [this] { return window.window; };
        services.setting = [this](const char* key, int32 value) { return app.GetPreferenceInt(key, value); };
        Make();
    }
    ~Browser() {
        delete browser;
        PanelLink::DeleteFinished();
        BrowserServices::Get() = BrowserServices();
        Database2::SetViewFactory(nullptr);
        ModelSettings::ResetAll();
    }
    void Make() {
        browser = new PhraseBrowser(&app, "PhraseDB", library.get());
        OpenDocked(browser);
        // The panel fades in (over one microsecond here) before it takes the mouse.
        WaitUntil([this] { return BrowserFadedIn(window.window, browser); });
        window.window->UpdateNow();
    }
    // Work on what the window paints, done under its views.
    template <typename Work> void UnderViews(Work work) {
        UIViewLock views(window.window);
        work();
    }
    // Work done as the browser's looper does its own: under the looper's lock, which its thread holds while
    // it regroups the shown records and handles a message, so neither runs beside the test's.
    template <typename Work> void AsLooper(Work work) {
        ASSERT_TRUE(looperstate::Under(browser->Looper(), [&] {
            work();
            return true;
        }));
    }
    // Nothing left for the browser's looper: what it wrote may be read on the test's thread.
    bool Idle() const { return browser->Looper()->IsIdle(); }
    // The view's filter and grouping as the looper last set them (under the library's lock).
    std::string Filter() const {
        CxAutoLock guard(library->lock.get());
        return browser->View()->filter_expression;
    }
    std::string GroupPattern() const {
        CxAutoLock guard(library->lock.get());
        return browser->View()->group_pattern;
    }
    // A store on the test's thread has the browser's looper regroup the list: waited for before the test
    // drives the view on its own thread.
    void Store(PhraseDefinition* definition, const char* group) {
        library->StorePhrase(0, definition, group);
        ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
    }
    // The names of the record rows and the paths of the group rows, in list order.
    std::vector<std::string> Rows(bool groups = false) {
        std::vector<std::string> rows;
        if (!window.window->LockViews())
            return rows;
        UIListView* list = browser->View()->List();
        for (int32 i = 0; i < list->CountItems(); ++i) {
            UIListItem* row = list->ItemAt(i);
            if (Record2* record = RecordListView::RecordOfRow(row))
                rows.push_back(record->name);
            else if (groups)
                rows.push_back(std::string("[") + RecordListView::GroupPathOfRow(row) + "]");
        }
        window.window->UnlockViews();
        return rows;
    }
    std::vector<std::string> Custom() {
        std::vector<std::string> rows = Rows();
        rows.erase(std::remove_if(
                       rows.begin(), rows.end(),
                       [](const std::string& name) { return name.find("Generator") != std::string::npos; }),
                   rows.end());
        return rows;
    }
    // Read under the view lock: the browser's looper rebuilds the rows while a test polls for one.
    UIListItem* GroupRow(const char* path) {
        if (!window.window->LockViews())
            return nullptr;
        UIListItem* found = nullptr;
        UIListView* list = browser->View()->List();
        for (int32 i = 0; i < list->CountItems() && found == nullptr; ++i) {
            UIListItem* row = list->ItemAt(i);
            if (row != nullptr && row->Data() == nullptr &&
                std::string(RecordListView::GroupPathOfRow(row)) == path)
                found = row;
        }
        window.window->UnlockViews();
        return found;
    }
    // The record's panel, opened as a right click on its row opens it.
    void OpenPanelFor(const char* name) {
        AsLooper([&] {
            browser->View()->ClearSelection();
            library->FindByName(name, nullptr)->is_selected = 1;
            CxMessage open(BrowserPanel::kProperties);
            open.AddPoint("pos", CxPoint(200, 100));
            browser->MessageReceived(&open);
        });
    }
    bool Type(const std::string& text) {
        return UIDriver::Click(window.window, Centre(browser->SearchField())) &&
               UIDriver::TypeText(window.window, text);
    }

    // The library's chord generator, and a generator of the name stored in "Pop" with its descriptor (named
    // as given, or as the chord generator's) and three notes of its own.
    const PhraseDefinition* ChordGenerator() const {
        return PhraseDB::DefinitionOf(library->FindByName("Chord Generator", "Generators"));
    }
    void StoreGenerator(const char* name, const char* generatorName = nullptr) {
        const PhraseDefinition* chord = ChordGenerator();
        ASSERT_NE(chord, nullptr);
        ASSERT_NE(chord->generator, nullptr);
        PhraseDefinition* stored = Sample(name, 3);
        stored->flags |= PhraseDefinition::kGenerated;
        stored->generator = std::make_unique<GeneratorDescriptor>(*chord->generator);
        if (generatorName != nullptr)
            stored->generator->name = generatorName;
        Store(stored, "Pop");
    }

    TempFolder folder;
    GeneratorRegistry registry;
    std::unique_ptr<PhraseDB> library;
    Context app{"app"};
    TestWindow window{900, 640, "browsers"};
    PhraseBrowser* browser = nullptr;
};

TEST(PhraseBrowserTest, OpensDockedWithItsGroupedList) {
    Browser b;
    ASSERT_NE(b.browser->Layer(), nullptr);
    EXPECT_EQ(b.browser->Root()->Frame().left, 0);
    EXPECT_EQ(b.browser->Root()->Frame().top, 64);
    const std::vector<std::string> rows = b.Rows(true);
    // Generators come first, then the groups in order, Pop\Ballads under Pop.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "[Generators]");
    const auto at = [&](const char* name) {
        return std::find(rows.begin(), rows.end(), name) - rows.begin();
    };
    EXPECT_LT(at("[Pop]"), at("[Pop\\Ballads]"));
    EXPECT_LT(at("[Pop\\Ballads]"), at("Ballad Bass"));
    EXPECT_LT(at("Ballad Bass"), at("[Popular]"));
    UIListItem* ballads = b.GroupRow("Pop\\Ballads");
    ASSERT_NE(ballads, nullptr);
    EXPECT_EQ(ballads->Parent(), b.GroupRow("Pop"));
    EXPECT_STREQ(static_cast<UITextListItem*>(ballads)->Text(), "Ballads");
    // The display pattern's text: the name and the length.
    UIListItem* piano = b.browser->View()->RowOfRecord(b.library->FindByName("Piano", "Pop"));
    ASSERT_NE(piano, nullptr);
    EXPECT_STREQ(static_cast<UITextListItem*>(piano)->Text(), "Piano (2 beats)");
    EXPECT_EQ(b.browser->View()->SelectedRecordAt(0), b.library->FindByName("Chord Generator", "Generators"));
}

// The pixels of a row drawn on its own that differ from the row's right end, where no text reaches.
static int32 InkOfRow(UIListItem* row) {
    const CxRect frame = row->Frame();
    CxBufferWindow target(CxRect(0, 0, std::max(frame.right, 400.0f), frame.bottom + 1), 4);
    std::memset(target.Pixels(), 0, size_t(target.ByteSize()));
    target.clip = target.Bounds();
    row->Draw(target, target.Bounds());
    const CxColor paper = target.PixelAt(CxPoint(frame.right - 2, frame.top + 1));
    int32 ink = 0;
    for (float y = frame.top; y < frame.bottom; ++y)
        for (float x = frame.left; x < frame.left + 120; ++x)
            ink += target.PixelAt(CxPoint(x, y)) != paper ? 1 : 0;
    return ink;
}

TEST(PhraseBrowserTest, GroupRowsAreBoldInABrowserMadeAfterTheFontsChanged) {
    // The first browser of the run is made while the font engine has no faces yet.
    CxFontEngine::ResetInstance();
    { Browser first; }
    ColorManager colors;
    colors.BuildScheme();
    ColorManager::Install(&colors);
    {
        BuiltinFacesScope faces;
        if (faces.faces == 0) {
            ColorManager::Install(nullptr);
            GTEST_SKIP() << "no font faces installed";
        }
        Browser b;
        CxFontEngine* engine = CxFontEngine::Instance();
        // The same group row drawn in the regular and in the bold font, with a child each so that both
        // carry the expander the browser's group rows carry.
        UIListView reference(CxRect(0, 0, 300, 100), "reference", 0, nullptr);
        UIListItem* regular = reference.AddTextItem("Pop", -1, nullptr, engine->GetFont("system", 0, 0, 0));
        reference.AddTextItem("x", -1, regular, nullptr);
        UIListItem* bold = reference.AddTextItem("Pop", -1, nullptr, engine->GetFont("systembold", 1, 0, 0));
        reference.AddTextItem("x", -1, bold, nullptr);
        reference.RelayoutItems(true);
        const int32 regularInk = InkOfRow(regular);
        const int32 boldInk = InkOfRow(bold);
        ASSERT_GT(boldInk, regularInk);

        UIListItem* pop = b.GroupRow("Pop");
        ASSERT_NE(pop, nullptr);
        ASSERT_TRUE(b.window.window->LockViews());
        const int32 ink = InkOfRow(pop);
        b.window.window->UnlockViews();
        EXPECT_GT(ink, (regularInk + boldInk) / 2) << "regular " << regularInk << ", bold " << boldInk;
    }
    ColorManager::Install(nullptr);
}

TEST(PhraseBrowserTest, ARecordJustStoredIsShownAndSelectedAlone) {
    Browser b;
    b.Store(Sample("Take3", 1), "Mine");
    EXPECT_TRUE(b.browser->SelectStored("Take3", "Mine"));
    // Regrouped and selected on the browser's looper.
    ASSERT_TRUE(WaitUntil([&] { return b.browser->Looper()->IsIdle(); }));
    Record2* stored = b.library->FindByName("Take3", "Mine");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(b.browser->View()->SelectedRecordAt(0), stored);
    EXPECT_EQ(b.browser->View()->SelectedRecordAt(1), nullptr);
    ASSERT_TRUE(b.window.window->LockViews());
    UIListItem* row = b.browser->View()->RowOfRecord(stored);
    const bool selected = row != nullptr && row->IsSelected();
    b.window.window->UnlockViews();
    EXPECT_TRUE(selected);
    // Another group's record of the name is not it.
    EXPECT_FALSE(b.browser->SelectStored("Take3", "Pop"));
}

TEST(PhraseBrowserTest, ASortNotStartingWithTheGroupStillNestsEachRowUnderItsGroup) {
    Browser b;
    // By name the ballad comes before the piano, in a list whose groups are not in order.
    b.Store(Sample("Aria", 1), "Pop\\Ballads");
    b.browser->View()->SetSortPattern("{name}", true);
    const std::vector<std::string> rows = b.Rows();
    ASSERT_NE(std::find(rows.begin(), rows.end(), "Aria"), rows.end());
    UIListItem* pop = b.GroupRow("Pop");
    UIListItem* ballads = b.GroupRow("Pop\\Ballads");
    ASSERT_NE(pop, nullptr);
    ASSERT_NE(ballads, nullptr);
    EXPECT_EQ(ballads->Parent(), pop);
    std::lock_guard guard(b.window.window->ViewLock());
    // One row per group; each record under its own.
    int32 balladRows = 0;
    UIListView* list = b.browser->View()->List();
    for (int32 i = 0; i < list->CountItems(); ++i) {
        UIListItem* row = list->ItemAt(i);
        if (row->Data() == nullptr && std::string(RecordListView::GroupPathOfRow(row)) == "Pop\\Ballads")
            ++balladRows;
    }
    EXPECT_EQ(balladRows, 1);
    for (const char* name : {"Aria", "Ballad Bass"})
        EXPECT_EQ(b.browser->View()->RowOfRecord(b.library->FindByName(name, "Pop\\Ballads"))->Parent(),
                  ballads)
            << name;
    EXPECT_EQ(b.browser->View()->RowOfRecord(b.library->FindByName("Piano", "Pop"))->Parent(), pop);
}

TEST(PhraseBrowserTest, TheListNarrowsAtEachKeyTyped) {
    Browser b;
    ASSERT_TRUE(b.Type("no"));
    ASSERT_TRUE(WaitUntil([&] { return b.Custom() == std::vector<std::string>{"Piano"}; }))
        << b.Custom().size();
    // Case is ignored; a text longer than the name never matches.
    ASSERT_TRUE(UIDriver::Key(b.window.window, 0xFF08) && UIDriver::Key(b.window.window, 0xFF08));
    ASSERT_TRUE(UIDriver::TypeText(b.window.window, "PIA"));
    ASSERT_TRUE(WaitUntil([&] { return b.Custom() == std::vector<std::string>{"Piano"}; }));
    ASSERT_TRUE(UIDriver::TypeText(b.window.window, "nos"));
    ASSERT_TRUE(WaitUntil([&] { return b.Rows().empty() && b.Idle(); }));
    EXPECT_STREQ(b.browser->View()->search_text, "PIAnos");
    EXPECT_STREQ(b.browser->View()->filter_expression, "({phrasekind}&7)");
}

// The custom phrase loader's thread shows what it loaded by having the list regrouped, as the search
// field's keys refill it on the browser's looper and the window paints it: the rows are refilled and
// rebuilt on one thread only, and the list ends up with the loaded phrase and the search applied.
TEST(PhraseBrowserTest, ALoaderRegroupsTheListWhileASearchNarrowsItAndTheWindowPaints) {
    Browser b;
    TempFolder elsewhere;
    const std::string loaded = elsewhere.Path() + "/Custom";
    ::mkdir(loaded.c_str(), 0755);
    {
        PhraseDB writer(elsewhere.Path().c_str(), PhraseDB::kFactoryFile, &b.registry);
        writer.LoadCustomFolder(loaded.c_str());
        writer.StorePhrase(0, Sample("Loaded Riff", 2), "Loaded");
        ASSERT_NE(writer.FindByName("Loaded Riff", "Loaded"), nullptr);
    }
    std::mutex lock;
    std::condition_variable changed;
    bool filesRead = false;
    std::atomic<bool> typingDone{false};
    {
        PaintingThread painting(b.window.window, nullptr);
        std::thread loader([&] {
            b.library->LoadCustomFolder(loaded.c_str());
            {
                std::lock_guard guard(lock);
                filesRead = true;
            }
            changed.notify_all();
            // Regroups keep coming for as long as the keys are typed.
            for (int round = 0; round < 5000 && (round < 20 || !typingDone.load()); ++round)
                b.library->RefreshViewLater();
        });
        {
            std::unique_lock guard(lock);
            ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return filesRead; }));
        }
        const bool typed = b.Type("riff");
        typingDone.store(true);
        loader.join();
        ASSERT_TRUE(typed);
        ASSERT_TRUE(WaitUntil([&] {
            return b.Custom() == std::vector<std::string>{"Loaded Riff", "Popular Riff"};
        })) << b.Custom().size();
    }
    ASSERT_TRUE(WaitUntil([&] { return b.Idle(); }));
    EXPECT_STREQ(b.browser->View()->search_text, "riff");
    UIListItem* group = b.GroupRow("Loaded");
    ASSERT_NE(group, nullptr);
    Record2* record = b.library->FindByName("Loaded Riff", "Loaded");
    UIViewLock views(b.window.window);
    UIListItem* row = b.browser->View()->RowOfRecord(record);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Parent(), group);
}

// "Save As" stores phrases on the thread of the editor that saves them while the search field's keys
// refill the list on the browser's looper and the window paints it: the list is regrouped on the looper
// alone, and the last phrase stored ends up selected in it, under the search.
TEST(PhraseBrowserTest, PhrasesStoredOnAnotherThreadAreRegroupedOnTheLooperAndTheLastSelected) {
    Browser b;
    std::atomic<bool> typingDone{false};
    std::string last;
    bool selected = false;
    bool typed = false;
    {
        PaintingThread painting(b.window.window, nullptr);
        std::thread storing([&] {
            // Stores keep coming for as long as the keys are typed.
            for (int round = 0; round < 200 && (round < 10 || !typingDone.load()); ++round) {
                last = "Take " + std::to_string(round);
                b.library->StorePhrase(0, Sample(last.c_str(), 1), "Mine");
            }
            selected = b.browser->SelectStored(last.c_str(), "Mine");
        });
        typed = b.Type("take");
        typingDone.store(true);
        storing.join();
    }
    ASSERT_TRUE(typed);
    ASSERT_TRUE(selected);
    ASSERT_TRUE(WaitUntil([&] { return b.browser->Looper()->IsIdle(); }));
    Record2* stored = b.library->FindByName(last.c_str(), "Mine");
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(b.browser->View()->search_text, "take");
    EXPECT_EQ(b.browser->View()->SelectedRecordAt(0), stored);
    EXPECT_EQ(b.browser->View()->SelectedRecordAt(1), nullptr);
    const std::vector<std::string> rows = b.Custom();
    EXPECT_FALSE(rows.empty());
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(),
                            [](const std::string& name) { return name.rfind("Take ", 0) == 0; }));
    EXPECT_NE(std::find(rows.begin(), rows.end(), last), rows.end());
    UIListItem* group = b.GroupRow("Mine");
    ASSERT_NE(group, nullptr);
    UIViewLock views(b.window.window);
    UIListItem* row = b.browser->View()->RowOfRecord(stored);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->IsSelected());
    EXPECT_EQ(row->Parent(), group);
    EXPECT_TRUE(group->IsExpanded());
}

TEST(PhraseBrowserTest, RowsShownAgainAfterANarrowedSearchShowTheirRecordsAsTheyAreNow) {
    Browser b;
    Record2* generator = b.library->FindByName("Chord Generator", "Generators");
    Record2* ballad = b.library->FindByName("Ballad Bass", "Pop\\Ballads");
    ASSERT_NE(ballad, nullptr);
    const auto row = [&](Record2* record) {
        std::lock_guard guard(b.window.window->ViewLock());
        UIListItem* found = b.browser->View()->RowOfRecord(record);
        return std::make_pair(found != nullptr ? std::string(static_cast<UITextListItem*>(found)->Text())
                                               : "",
                              found != nullptr && found->IsSelected());
    };
    ASSERT_TRUE(row(generator).second);
    const size_t shown = b.Rows().size();
    ASSERT_TRUE(b.Type("no"));
    ASSERT_TRUE(WaitUntil([&] { return b.Custom() == std::vector<std::string>{"Piano"} && b.Idle(); }));
    // Hidden by the search, the generator lost its selection; the ballad is renamed meanwhile.
    EXPECT_EQ(generator->is_selected, 0);
    {
        CxAutoLock guard(b.library->lock.get());
        static_cast<PhraseDefinition*>(ballad->object)->name = "Ballad Tuba";
    }
    ASSERT_TRUE(UIDriver::Key(b.window.window, 0xFF08) && UIDriver::Key(b.window.window, 0xFF08));
    ASSERT_TRUE(WaitUntil([&] { return b.Rows().size() == shown; })) << b.Rows().size() << " of " << shown;
    EXPECT_EQ(row(ballad), std::make_pair(std::string("Ballad Tuba (4 beats)"), false));
    EXPECT_EQ(row(generator), std::make_pair(std::string("Chord Generator"), false));
    EXPECT_EQ(row(b.library->FindByName("Piano", "Pop")),
              std::make_pair(std::string("Piano (2 beats)"), false));
}

// Whether a layer of the window shows the text, read under its view lock.
bool ShowsText(UIWindow* window, const char* text) {
    const std::function<bool(UIView*)> holds = [&](UIView* view) {
        if (auto* shown = dynamic_cast<UITextView*>(view);
            shown != nullptr && std::string(shown->Text()) == text)
            return true;
        for (int32 i = 0; i < view->CountChildren(); ++i) {
            if (holds(view->ChildAt(i)))
                return true;
        }
        return false;
    };
    if (!window->LockViews())
        return false;
    bool found = false;
    for (int32 i = 0; i < window->CountLayers() && !found; ++i)
        found = window->LayerAt(i)->view != nullptr && holds(window->LayerAt(i)->view);
    window->UnlockViews();
    return found;
}

TEST(PhraseBrowserTest, AnExpressionInTheSearchFieldBecomesTheFilter) {
    Browser b;
    ASSERT_TRUE(b.Type("{name}$bass"));
    ASSERT_TRUE(WaitUntil([&] { return b.Filter().find("bass") != std::string::npos; }));
    ASSERT_TRUE(WaitUntil([&] { return b.Idle(); }));
    EXPECT_STREQ(b.browser->View()->search_text, "");
    EXPECT_STREQ(b.browser->View()->filter_expression, "({phrasekind}&7)&&({name}$bass)");
    ASSERT_TRUE(WaitUntil([&] { return b.Custom() == std::vector<std::string>{"Ballad Bass"}; }));
    // Typed on past what an expression may hold: refused with a notice, the filter kept within bounds.
    // The notice's few seconds stand still, however slowly the characters arrive.
    CxManualClock clock(SystemTime());
    ASSERT_TRUE(UIDriver::TypeText(b.window.window, std::string(120, 'x')));
    ASSERT_TRUE(WaitUntil(
        [&] { return ShowsText(b.window.window, "The expression is too long (at most 127 characters)."); }));
    ASSERT_TRUE(WaitUntil([&] { return b.browser->Looper()->IsIdle(); }));
    EXPECT_LE(std::strlen(b.browser->View()->filter_expression), size_t(BrowserPanel::kMaxExpression));
}

TEST(PhraseBrowserTest, KindButtonsNarrowByKind) {
    Browser b;
    ASSERT_EQ(b.browser->KindButtons().size(), 3u);
    UIControl* generators = b.browser->KindButtons()[0];
    EXPECT_STREQ(generators->Label(), "Generators");
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(generators)));
    // The looper sets the mask, then the filter, while the test polls.
    ASSERT_TRUE(looperstate::WaitUntil(b.browser->Looper(), [&] { return b.browser->KindMask() == 6; }));
    EXPECT_EQ(b.Filter(), "{phrasekind}&6");
    ASSERT_TRUE(WaitUntil([&] { return b.Rows() == b.Custom(); }));
    EXPECT_EQ(b.Custom().size(), 3u);
}

// A group's triangle pressed in the window opens or closes the library's group on the browser's looper,
// the thread that regroups it, so the state holds through the next regroup.
TEST(PhraseBrowserTest, AGroupsTriangleSetsItsOpenStateThroughTheNextRegroup) {
    Browser b;
    ASSERT_TRUE(WaitUntil([&] { return b.Idle(); }));
    UIListItem* pop = b.GroupRow("Pop");
    ASSERT_NE(pop, nullptr);
    // The window may still paint the looper's last rebuild: the list is scrolled under its views.
    b.UnderViews([&] { b.browser->View()->List()->ScrollToItem(pop); });
    b.window.window->UpdateNow();
    CxPoint at;
    bool wasOpen = false;
    {
        UIViewLock views(b.window.window);
        UIListView* list = b.browser->View()->List();
        float step = 0;
        list->GetMetrics(nullptr, &step, nullptr);
        CxRect expander = pop->ExpanderRect();
        expander.OffsetBy(list->Frame().left + float(pop->OutlineLevel()) * step, pop->Frame().top);
        at = CxPoint(expander.left + expander.Width() / 2, expander.top + expander.Height() / 2);
        wasOpen = pop->IsExpanded();
    }
    const auto libraryOpen = [&] {
        CxAutoLock guard(b.library->lock.get());
        uint8 open = 0;
        b.library->FindViewGroup("Pop", &open);
        return open != 0;
    };
    ASSERT_EQ(libraryOpen(), wasOpen);
    ASSERT_TRUE(UIDriver::Click(b.window.window, at));
    ASSERT_TRUE(WaitUntil([&] { return libraryOpen() != wasOpen && b.Idle(); }));
    b.browser->View()->RegroupOnOwnThread();
    ASSERT_TRUE(WaitUntil([&] { return b.Idle(); }));
    EXPECT_EQ(libraryOpen(), !wasOpen);
    UIListItem* after = b.GroupRow("Pop");
    ASSERT_NE(after, nullptr);
    UIViewLock views(b.window.window);
    EXPECT_EQ(after->IsExpanded(), !wasOpen);
}

TEST(PhraseBrowserTest, ARightClickOnAGroupSelectsItAndItsSubgroups) {
    Browser b;
    UIListItem* pop = b.GroupRow("Pop");
    ASSERT_NE(pop, nullptr);
    Record2* piano = b.library->FindByName("Piano", "Pop");
    Record2* ballad = b.library->FindByName("Ballad Bass", "Pop\\Ballads");
    Record2* popular = b.library->FindByName("Popular Riff", "Popular");
    // The window may still paint the looper's last rebuild: the list is scrolled under its views.
    b.UnderViews([&] { b.browser->View()->List()->ScrollToItem(pop); });
    b.window.window->UpdateNow();
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(pop), UIDriver::kSecondary));
    EXPECT_EQ(piano->is_selected, 1);
    EXPECT_EQ(ballad->is_selected, 1);
    EXPECT_EQ(popular->is_selected, 0);
    EXPECT_TRUE(b.browser->View()->RowOfRecord(ballad)->IsSelected());
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(pop), UIDriver::kSecondary));
    EXPECT_EQ(piano->is_selected, 0);
    EXPECT_EQ(ballad->is_selected, 0);
}

// A right click on the record's row, waited for until its panel is open; the row (null when not found).
UIListItem* OpenRecordPanel(Browser& b, Record2* record) {
    UIListItem* row = b.browser->View()->RowOfRecord(record);
    if (row == nullptr || !RevealRow(b.window.window, row))
        return nullptr;
    b.window.window->UpdateNow();
    if (!UIDriver::Click(b.window.window, Centre(row->RowView()), UIDriver::kSecondary) ||
        !WaitUntil([&] { return b.Idle() && b.browser->SelectionLayer() != nullptr; }))
        return nullptr;
    return row;
}

TEST(PhraseBrowserTest, ARightClickOnARecordOpensItsPanelWithItsTags) {
    Browser b;
    Record2* piano = b.library->FindByName("Piano", "Pop");
    UIListItem* row = OpenRecordPanel(b, piano);
    ASSERT_NE(row, nullptr);
    // The panel opens beside the row, to its right (the browser is on the left).
    UIView* panel = b.window.window->FindView("recordpanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->Frame().left, row->RowView()->Frame().right - 1);
    EXPECT_NE(b.window.window->FindView("insertphrase"), nullptr);
    EXPECT_NE(b.window.window->FindView("removephrase"), nullptr);
    // A tag with a comma is refused with its reason; a good one is stored and saved.
    auto* tags = dynamic_cast<UITagList*>(b.window.window->FindView("taglist"));
    ASSERT_NE(tags, nullptr);
    tags->Field()->SetText("a,b");
    EXPECT_EQ(tags->ButtonMessage(FourCC("AddT")), 0);
    EXPECT_STREQ(tags->LastRefusal().Text(), "Invalid tag: character ',' not allowed.");
    tags->Field()->SetText("mood=dark");
    EXPECT_EQ(tags->ButtonMessage(FourCC("AddT")), 1);
    EXPECT_TRUE(piano->taglist->ValueEquals("mood", "dark"));
    EXPECT_EQ(piano->is_dirty, 0) << "saved at once";
}

// A double click on a tag edits it in place, opening on "name=value" at least 120 pixels wide; the
// accepted text replaces the tag and an emptied one leaves it.
TEST(PhraseBrowserTest, ADoubleClickOnATagEditsItInPlace) {
    Browser b;
    Record2* piano = b.library->FindByName("Piano", "Pop");
    ASSERT_NE(piano->taglist, nullptr);
    piano->taglist->Set("tempo", "120");
    ASSERT_NE(OpenRecordPanel(b, piano), nullptr);
    UIWindow* window = b.window.window;
    // A change to the tags regroups the library and may rebuild the record's panel: its tag list is
    // looked up afresh once that has settled.
    auto editTag = [&](const char* label) {
        ASSERT_TRUE(WaitUntil([&] { return b.Idle() && window->MouseWorkerIdle(); }));
        window->UpdateNow();
        ASSERT_TRUE(window->LockViews());
        UIControl* button = nullptr;
        if (auto* list = dynamic_cast<UITagList*>(window->FindView("taglist")))
            for (UIControl* each : list->TagButtons())
                if (std::string(each->Label()) == label)
                    button = each;
        const CxPoint at = button != nullptr ? Centre(button) : CxPoint();
        window->UnlockViews();
        ASSERT_NE(button, nullptr) << label;
        ASSERT_TRUE(UIDriver::DoubleClick(window, at));
        ASSERT_TRUE(WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }));
    };
    editTag("tempo=120");
    EXPECT_STREQ(window->GetEditText().Text(), "tempo=120");
    std::shared_ptr<UIEditBox> box = window->TextEditBox();
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->Rect().Width(), 120);
    box.reset();
    ASSERT_TRUE(UIDriver::Key(window, 0xFF57));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(UIDriver::Key(window, 0xFF08));
    ASSERT_TRUE(UIDriver::TypeText(window, "100"));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(WaitUntil([&] { return piano->taglist->ValueEquals("tempo", "100"); }));

    editTag("tempo=100");
    ASSERT_TRUE(UIDriver::Key(window, 0xFF57));
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(UIDriver::Key(window, 0xFF08));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditNone; }));
    EXPECT_TRUE(piano->taglist->ValueEquals("tempo", "100"));
}

// A click selects one tag at a time and shows "Delete tag", which removes the selected tag alone.
TEST(PhraseBrowserTest, AClickSelectsOneTagAndDeleteTagRemovesIt) {
    Browser b;
    Record2* piano = b.library->FindByName("Piano", "Pop");
    ASSERT_NE(piano->taglist, nullptr);
    piano->taglist->Set("rock", "");
    piano->taglist->Set("calm", "");
    ASSERT_NE(OpenRecordPanel(b, piano), nullptr);
    UIWindow* window = b.window.window;
    // Where the labelled tag button (or, for null, "Delete tag") is, and which tags are on.
    struct Seen {
        CxPoint at;
        bool deleteShown = false;
        std::vector<std::string> on;
    };
    auto look = [&](const char* label) {
        Seen seen;
        EXPECT_TRUE(WaitUntil([&] { return b.Idle() && window->MouseWorkerIdle(); }));
        window->UpdateNow();
        if (!window->LockViews())
            return seen;
        if (auto* list = dynamic_cast<UITagList*>(window->FindView("taglist"))) {
            for (UIControl* each : list->TagButtons()) {
                if (label != nullptr && std::string(each->Label()) == label)
                    seen.at = Centre(each);
                if (each->Value() != 0)
                    seen.on.push_back(each->Label());
            }
            UIView* remove = window->FindView("deletetag");
            seen.deleteShown = remove != nullptr && !remove->IsHidden();
            if (label == nullptr && remove != nullptr)
                seen.at = Centre(remove);
        }
        window->UnlockViews();
        return seen;
    };
    const Seen before = look("rock");
    EXPECT_FALSE(before.deleteShown);
    ASSERT_TRUE(UIDriver::Click(window, before.at));
    const Seen rock = look("calm");
    EXPECT_EQ(rock.on, std::vector<std::string>{"rock"});
    EXPECT_TRUE(rock.deleteShown);
    ASSERT_TRUE(UIDriver::Click(window, rock.at));
    const Seen calm = look(nullptr);
    EXPECT_EQ(calm.on, std::vector<std::string>{"calm"}) << "one tag at a time";
    ASSERT_TRUE(calm.deleteShown);
    ASSERT_TRUE(UIDriver::Click(window, calm.at));
    // The tags change on the window's mouse worker, under the view lock.
    auto has = [&](const char* name) {
        if (!window->LockViews())
            return true;
        const bool found = piano->taglist->Has(name);
        window->UnlockViews();
        return found;
    };
    ASSERT_TRUE(WaitUntil([&] { return !has("calm"); }));
    EXPECT_TRUE(has("rock"));
    EXPECT_FALSE(look(nullptr).deleteShown);
}

// The panel of a selection of several records: its count in the title, the tags they share and one
// button removing them all.
TEST(PhraseBrowserTest, APanelForSeveralRecordsCountsThemAndOffersToRemoveThemAll) {
    Browser b;
    b.AsLooper([&] {
        b.browser->View()->ClearSelection();
        for (const char* name : {"Piano", "Ballad Bass", "Popular Riff"})
            b.library->FindByName(name, nullptr)->is_selected = 1;
        CxMessage open(BrowserPanel::kProperties);
        open.AddPoint("pos", CxPoint(200, 100));
        b.browser->MessageReceived(&open);
    });
    ASSERT_TRUE(WaitUntil([&] { return b.Idle() && b.browser->SelectionLayer() != nullptr; }));
    ASSERT_TRUE(b.window.window->LockViews());
    UIView* title = b.window.window->FindView("recordtitle");
    auto* text = title != nullptr && title->CountChildren() > 1 ? dynamic_cast<UITextView*>(title->ChildAt(1))
                                                                : nullptr;
    auto* remove = dynamic_cast<UIControl*>(b.window.window->FindView("removephrase"));
    const bool tags =
        b.window.window->FindView("taglist") != nullptr || b.window.window->FindView("removetags") != nullptr;
    const std::string shown = text != nullptr ? text->Text() : "";
    const std::string label = remove != nullptr ? remove->Label() : "";
    b.window.window->UnlockViews();
    EXPECT_EQ(shown, "3 phrases selected");
    EXPECT_EQ(label, "Remove 3 phrases");
    EXPECT_TRUE(tags);
}

// With "open_browsers_in_separate_window" on, the record panel is the root of one "inspector" window: the
// next record's panel replaces it there, closing the window only hides it, and with the setting off again
// the panel is a callout over the main window once more.
TEST(PhraseBrowserTest, RecordPanelsShareOneWindowWhileTheSettingIsOn) {
    Browser b;
    std::atomic<int32> separate{1};
    BrowserServices::Get().setting = [&b, &separate](const char* key, int32 value) {
        return std::string(key) == "open_browsers_in_separate_window" ? separate.load()
                                                                      : b.app.GetPreferenceInt(key, value);
    };
    // The title the window's panel shows, read under its view lock.
    const auto title = [](UIWindow* window) {
        std::string text;
        if (window == nullptr || !window->LockViews())
            return text;
        UIView* root = window->RootView();
        UIView* row = window->FindView("recordtitle");
        if (root != nullptr && std::string(root->Name()) == "recordpanel" && row != nullptr &&
            row->CountChildren() > 1)
            if (auto* shown = dynamic_cast<UITextView*>(row->ChildAt(1)))
                text = shown->Text();
        window->UnlockViews();
        return text;
    };
    b.OpenPanelFor("Piano");
    UIWindow* window = b.browser->SelectionWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->Name(), "inspector");
    EXPECT_FALSE(window->IsHidden());
    EXPECT_EQ(b.browser->SelectionLayer(), nullptr) << "no callout as well";
    EXPECT_EQ(title(window), "Piano");
    EXPECT_EQ(b.window.window->FindViewInLayers("recordpanel"), nullptr);
    // The next record reuses the window; its old panel is freed there (a second free shows under ASan).
    b.OpenPanelFor("Ballad Bass");
    EXPECT_EQ(b.browser->SelectionWindow(), window);
    EXPECT_EQ(title(window), "Ballad Bass");
    // What the window manager's close box arrives as: the window hides and is kept.
    window->PostWhat(FourCC("_QRQ"));
    ASSERT_TRUE(WaitUntil([&] { return window->IsHidden(); }));
    EXPECT_EQ(b.browser->SelectionWindow(), window);
    b.OpenPanelFor("Piano");
    EXPECT_EQ(b.browser->SelectionWindow(), window);
    EXPECT_FALSE(window->IsHidden()) << "shown again";
    EXPECT_EQ(title(window), "Piano");
    // The setting off: the callout again, and the window out of the way.
    separate = 0;
    b.OpenPanelFor("Ballad Bass");
    EXPECT_NE(b.browser->SelectionLayer(), nullptr);
    EXPECT_TRUE(window->IsHidden());
    EXPECT_EQ(title(window), "Piano") << "the hidden window keeps its panel until the browser goes";
}

// A composition of one track for the insert commands: the playhead at a tick, the song under its lock.
struct InsertTarget {
    explicit InsertTarget(int32 tick) {
        songtest::Build(song, {songtest::Node("Part 1", {songtest::LineOf("Verse", {"C", "F", "G"})})});
        song.CreateTrack(nullptr, 0);
        BrowserServices& services = BrowserServices::Get();
        services.playhead = [tick] { return tick; };
        services.lockSong = [this]() -> Song* {
            song.GetLock().Lock();
            return &song;
        };
        services.unlockSong = [](Song* locked) { locked->GetLock().Unlock(); };
    }
    Song song;
};

// A generator's Insert hands the composition a phrase of its own: the next record's panel frees the
// preview it was copied from (a link to it shows under ASan), and the notes stay as they were inserted.
TEST(PhraseBrowserTest, AnInsertedPreviewOutlivesTheNextRecordsPanel) {
    Browser b;
    const PhraseDefinition* chord = b.ChordGenerator();
    ASSERT_NE(chord, nullptr);
    // A stored generator with notes of its own, so that the copy's notes can be told from freed ones.
    b.StoreGenerator("Riff Generator");
    InsertTarget target(512);
    Song& song = target.song;
    b.OpenPanelFor("Riff Generator");
    ASSERT_NE(b.window.window->FindViewInLayers("insertphrase"), nullptr);
    CxMessage insert(PhraseBrowser::kInsertPreview);
    b.AsLooper([&] { b.browser->MessageReceived(&insert); });
    Track* track = song.TrackAt(0);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    Phrase* inserted = track->TrackPhraseAt(0);
    // Each later panel replaces the preview: a generator's, then a plain phrase's.
    b.OpenPanelFor("Chord Generator");
    b.OpenPanelFor("Piano");
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    ASSERT_EQ(track->TrackPhraseAt(0), inserted);
    for (const PhraseDefinition* held : {&inserted->definition, &inserted->flattened}) {
        EXPECT_STREQ(held->name.Text(), "Riff Generator");
        EXPECT_NE(held->flags & PhraseDefinition::kGenerated, 0u);
        ASSERT_EQ(held->CountNotes(), 3);
        for (int32 i = 0; i < 3; ++i) {
            EXPECT_EQ(held->NoteAt(i).startbeat, i * 256) << i;
            EXPECT_EQ(held->NoteAt(i).notelength, 200) << i;
            EXPECT_EQ(held->NoteAt(i).noteindex, 60 + i) << i;
        }
    }
    ASSERT_NE(inserted->definition.generator, nullptr);
    EXPECT_NE(inserted->definition.generator.get(), chord->generator.get()) << "a copy, not the library's";
}

// An inserted generator takes its length from "genlength": bars of the bar at the playhead, or beats from
// 100 on; 0 keeps the generator's own. The step names the position in beats.
TEST(PhraseBrowserTest, AnInsertedGeneratorsLengthFollowsTheSettingAndTheBar) {
    const struct {
        int32 setting;
        int32 beatsPerBar;
        int32 ticks;
    } cases[] = {{2, 3, 1536}, {2, 4, 2048}, {104, 3, 1024}, {100, 4, 0}, {0, 4, 0}, {-3, 4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PhraseBrowser::GeneratedLength(c.setting, c.beatsPerBar), c.ticks)
            << c.setting << " in " << c.beatsPerBar;
    EXPECT_STREQ(PhraseBrowser::InsertionText("Riff", 2048).Text(), "Phrase 'Riff' added at 8.00");
}

// Clicks the button of that name in the record panel and waits for the browser to handle it.
bool ClickInPanel(Browser& b, const char* name) {
    b.window.window->UpdateNow();
    if (!b.window.window->LockViews())
        return false;
    UIView* button = b.window.window->FindViewInLayers(name);
    const CxPoint at = button != nullptr ? Centre(button) : CxPoint();
    b.window.window->UnlockViews();
    return button != nullptr && UIDriver::Click(b.window.window, at) && WaitUntil([&] { return b.Idle(); });
}

// A generator's panel: "Regenerate" draws its preview anew with new seeds, and "Insert" puts that preview
// in at the length "genlength" gives (two bars of 4/4 here), with the melody hint sent to the phrase page.
TEST(PhraseBrowserTest, AGeneratorsRegenerateAndInsertGiveNewSeedsAtTheGeneratedLength) {
    Browser b;
    const PhraseDefinition* chord = b.ChordGenerator();
    ASSERT_NE(chord, nullptr);
    ASSERT_NE(chord->generator, nullptr);
    ASSERT_GT(chord->generator->parameterCount, 0);
    b.StoreGenerator("Tune Generator", "Melody Generator");
    const uint32 librarySeed = chord->generator->definitions[0].random.seed;
    InsertTarget target(0);
    struct Inspector : Context {
        Inspector() : Context("Phrase") {}
        int32 MessageReceived(CxMessage* message) override {
            if (message->what == FourCC("msg0"))
                ++hints;
            return 0;
        }
        std::atomic<int32> hints{0};
    } inspector;
    BrowserServices::Get().phraseInspector = [&inspector]() -> Context* { return &inspector; };
    ScopedModelSetting bars(ModelSetting::kGenLength, 2);

    b.OpenPanelFor("Chord Generator");
    ASSERT_TRUE(WaitUntil([&] { return b.browser->SelectionLayer() != nullptr; }));
    ASSERT_TRUE(ClickInPanel(b, "regenerate"));
    ASSERT_TRUE(ClickInPanel(b, "insertphrase"));
    Track* track = target.song.TrackAt(0);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    Phrase* inserted = track->TrackPhraseAt(0);
    EXPECT_EQ(inserted->Length(), 2 * 4 * 256);
    ASSERT_NE(inserted->definition.generator, nullptr);
    EXPECT_NE(inserted->definition.generator->definitions[0].random.seed, librarySeed) << "not regenerated";
    EXPECT_EQ(inspector.hints.load(), 0);

    b.OpenPanelFor("Tune Generator");
    ASSERT_TRUE(WaitUntil([&] { return b.browser->SelectionLayer() != nullptr; }));
    ASSERT_TRUE(ClickInPanel(b, "insertphrase"));
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_TRUE(WaitUntil([&] { return inspector.hints.load() == 1; }));
}

// With one-click replace on, the library follows the composition's phrase selection; off, it stays.
// A sample's panel offers the chord selector's preview mode.
TEST(PhraseBrowserTest, OneClickReplaceFollowsTheCompositionsSelectionAndASampleOffersTheSelector) {
    Browser b;
    InsertTarget target(0);
    auto* piano = new Phrase(PhraseDB::DefinitionOf(b.library->FindByName("Piano", "Pop")));
    piano->selected = true;
    ASSERT_TRUE(target.song.TrackAt(0)->AddPhrase(piano, 0));
    const auto selectedName = [&b]() -> std::string {
        CxAutoLock guard(b.library->lock.get());
        Record2* record = b.browser->View()->SelectedRecordAt(0);
        return record != nullptr ? record->name : "";
    };
    ASSERT_EQ(selectedName(), "Chord Generator");
    for (const int32 replace : {0, 1}) {
        ASSERT_TRUE(b.window.window->LockViews());
        b.browser->ReplaceToggle()->SetValue(replace);
        b.window.window->UnlockViews();
        b.app.RaiseEvent("PhraseSelectionChanged", nullptr, piano, 0, nullptr, false);
        ASSERT_TRUE(WaitUntil([&] { return b.Idle(); }));
        EXPECT_EQ(selectedName(), replace != 0 ? "Piano" : "Chord Generator") << replace;
    }

    std::atomic<int32> opened{0};
    BrowserServices::Get().openChordSelectorPreview = [&opened] { ++opened; };
    b.OpenPanelFor("Piano");
    ASSERT_TRUE(WaitUntil([&] { return b.browser->SelectionLayer() != nullptr; }));
    Screenshot shot;
    b.window.window->UpdateNow();
    shot.pixels = b.window.native->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("phrase-browser-sample-panel", shot));
    ASSERT_TRUE(ClickInPanel(b, "chordselectorpreview"));
    EXPECT_EQ(opened.load(), 1);
}

// The search field is labelled by a magnifier just before it in the search row.
TEST(PhraseBrowserTest, TheSearchFieldIsLabelledByTheMagnifierBeforeIt) {
    Browser b;
    UIWindow* window = b.window.window;
    window->UpdateNow();
    ASSERT_TRUE(window->LockViews());
    UIView* row = window->FindView("searchrow");
    UIImageView* icon = nullptr;
    for (int32 i = 0; row != nullptr && i < row->CountChildren() && icon == nullptr; ++i)
        if (std::string(row->ChildAt(i)->Name()) == "search")
            icon = dynamic_cast<UIImageView*>(row->ChildAt(i));
    const CxRect iconFrame = icon != nullptr ? icon->Frame() : CxRect();
    const CxRect field = b.browser->SearchField()->Frame();
    int32 drawn = 0;
    for (const uint32 pixel : icon != nullptr ? icon->Pixels() : std::vector<uint32>())
        drawn += (pixel >> 24) != 0 ? 1 : 0;
    window->UnlockViews();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(iconFrame.Width(), 16.0f);
    EXPECT_LE(iconFrame.right, field.left);
    EXPECT_NEAR((iconFrame.top + iconFrame.bottom) / 2, (field.top + field.bottom) / 2, 2.0f);
    EXPECT_GT(drawn, 40) << "a ring and a handle";
    Screenshot shot;
    shot.pixels = b.window.native->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(
        SaveScreenshot("phrase-browser-search-row",
                       CropScreenshot(shot, CxRect(0, field.top - 20, field.right + 20, field.bottom + 20))));
}

TEST(PhraseBrowserTest, TheGeneratorsRowSetsTheDefaultGeneratorLength) {
    Browser b;
    UIMenuSelector2* selector = b.browser->View()->LengthSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->CountEntries(), 16);
    UIListItem* generators = b.GroupRow("Generators");
    b.UnderViews([&] { b.browser->View()->List()->ScrollToItem(generators); });
    b.window.window->UpdateNow();
    // The face, away from the stepper at its right end.
    const CxRect face = selector->Frame();
    ASSERT_GT(face.Width(), 40) << face.left << " " << face.right;
    // The menu holds the mouse worker until a choice: nothing is waited for after the click.
    ASSERT_TRUE(
        UIDriver::ClickToClose(b.window.window, CxPoint(face.left + 10, face.top + face.Height() / 2)));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("3 Beats"));
    ASSERT_TRUE(WaitUntil([] { return ModelSettings::Get(ModelSetting::kGenLength) == 103; }));
}

TEST(PhraseBrowserTest, OptionsAreStoredAndComeBackInTheNextBrowser) {
    Browser b;
    // Options as a user leaves them: a filter typed into the search field, an open group, sorted by name.
    b.browser->View()->SetSortPattern("{name}", true);
    ASSERT_TRUE(b.Type("{length}==4"));
    ASSERT_TRUE(WaitUntil([&] { return b.Filter() == "({phrasekind}&7)&&({length}==4)"; }));
    ASSERT_TRUE(WaitUntil([&] { return b.Idle(); }));
    b.library->ViewGroupById(b.library->FindViewGroup("Pop", nullptr))->expanded = 1;
    delete b.browser;
    b.browser = nullptr;
    CxMessage stored;
    b.app.SavePreferences(&stored);
    CxMessage prefs;
    ASSERT_EQ(stored.FindMessage("PhraseDB", &prefs), 0);
    EXPECT_STREQ(prefs.GetString("phr_sort"), "{name}");
    EXPECT_STREQ(prefs.GetString("phr_filter"), "({phrasekind}&7)&&({length}==4)");
    CxMessage expanded;
    ASSERT_EQ(prefs.FindMessage("expanded", &expanded), 0);
    EXPECT_STREQ(expanded.GetString("grp", 0), "Pop");

    // A stored kind filter gives the mask; the next browser starts with it and an empty search field.
    prefs.ReplaceString("phr_filter", "{phrasekind}&5");
    b.app.Preferences()->ReplaceMessage("PhraseDB", prefs);
    b.Make();
    EXPECT_EQ(b.browser->KindMask(), 5);
    EXPECT_STREQ(b.browser->View()->sort_pattern, "{name}");
    EXPECT_STREQ(b.browser->SearchField()->Text(), "");
    EXPECT_EQ(b.browser->KindButtons()[1]->Value(), 0);
    // Turning bit 4 off leaves {phrasekind}&1.
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(b.browser->KindButtons()[2])));
    ASSERT_TRUE(WaitUntil([&] { return b.Filter() == "{phrasekind}&1"; }));
}

TEST(PhraseBrowserTest, OptionsPanelAppliesOnEnterAndOneTokenHelpIsOpen) {
    Browser b;
    UIView* options = b.window.window->FindView("options");
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(options)));
    ASSERT_TRUE(WaitUntil([&] { return b.Idle() && b.browser->OptionsLayer() != nullptr; }));
    UITextControlWin32* group = b.browser->OptionField(0);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->Text(), "{group}");
    EXPECT_STREQ(b.browser->OptionField(2)->Text(), "{namewithlength}");
    EXPECT_STREQ(b.browser->OptionField(3)->Text(), "");
    // Enter in "Group By:" applies the text: grouped by the first letter of the name.
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(group)));
    ASSERT_TRUE(UIDriver::Key(b.window.window, 'a', kNativeControl));
    ASSERT_TRUE(UIDriver::TypeText(b.window.window, "G\\{name}"));
    ASSERT_TRUE(UIDriver::Key(b.window.window, 0xFF0D));
    ASSERT_TRUE(WaitUntil([&] { return b.GroupPattern() == "G\\{name}"; }));
    ASSERT_TRUE(WaitUntil([&] { return b.GroupRow("G\\Piano") != nullptr; }));

    UIView* info = b.window.window->FindView("tokeninfo");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(info)));
    ASSERT_TRUE(WaitUntil([&] { return PanelLink::FindOpen(&b.app, "tokenhelp") != nullptr; }));
    PanelLink* first = PanelLink::FindOpen(&b.app, "tokenhelp");
    // The panel's top-left corner stands at the "?" button's top-right corner.
    EXPECT_NEAR(first->View()->Frame().left, info->Frame().right, 1.0f);
    // The options layer closes on a press outside it (the token help): open it again for the second "?".
    ASSERT_TRUE(WaitUntil([&] { return b.Idle(); }));
    if (b.browser->OptionsLayer() == nullptr) {
        ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(options)));
        ASSERT_TRUE(WaitUntil([&] { return b.Idle() && b.browser->OptionsLayer() != nullptr; }));
        info = b.window.window->FindView("tokeninfo");
    }
    ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(info)));
    // The help over the options closes on a press outside it, that press included, and the options may
    // close with it: they open again, and the next "?" opens the help anew.
    for (int32 press = 0; press < 2; ++press) {
        ASSERT_TRUE(WaitUntil([&] { return b.Idle() && UIDriver::WaitIdle(b.window.window); }));
        PanelLink* open = PanelLink::FindOpen(&b.app, "tokenhelp");
        if (open != nullptr && open != first)
            break;
        ASSERT_TRUE(WaitUntil([&] { return PanelLink::FindOpen(&b.app, "tokenhelp") == nullptr; }));
        if (b.browser->OptionsLayer() == nullptr) {
            ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(options)));
            ASSERT_TRUE(WaitUntil([&] { return b.Idle() && b.browser->OptionsLayer() != nullptr; }));
        }
        info = b.window.window->FindView("tokeninfo");
        ASSERT_NE(info, nullptr);
        ASSERT_TRUE(UIDriver::Click(b.window.window, Centre(info)));
    }
    ASSERT_TRUE(WaitUntil([&] {
        PanelLink* open = PanelLink::FindOpen(&b.app, "tokenhelp");
        return open != nullptr && open != first && PanelLink::CountOpen(&b.app, "tokenhelp") == 1;
    }));
    // The help opened from the options lies over them: under them, their panel would hide its tokens.
    PanelLink* help = PanelLink::FindOpen(&b.app, "tokenhelp");
    ASSERT_TRUE(WaitUntil([&] { return help->Layer() != nullptr; }));
    auto order = [&](const UILayer* layer) {
        for (int32 i = 0; i < b.window.window->CountLayers(); ++i)
            if (b.window.window->LayerAt(i) == layer)
                return i;
        return -1;
    };
    ASSERT_NE(b.browser->OptionsLayer(), nullptr);
    EXPECT_GT(order(help->Layer()), order(b.browser->OptionsLayer()));
    // The rows: the phrase section, then the generic one after an empty row.
    const std::vector<TokenHelpRow> rows = b.browser->TokenHelpRows();
    ASSERT_GT(rows.size(), 7u);
    EXPECT_STREQ(rows[0].token, "Phrase specific tokens");
    EXPECT_STREQ(rows[5].token, "");
    EXPECT_STREQ(rows[6].token, "Generic tokens");
}

// The token help is taller than the window (440 pixels high here): it keeps to the window, and its last row
// is reached by the wheel over its rows or its bar and by dragging the bar's knob to the end.
TEST(PhraseBrowserTest, TheTokenHelpKeepsToAShortWindowAndItsLastRowsScrollIntoView) {
    Browser b;
    UIWindow* window = b.window.window;
    b.window.native->InjectResize(900, 440);
    ASSERT_TRUE(WaitUntil([&] { return UIDriver::WaitIdle(window) && window->Bounds().Height() == 440; }));
    UIView* options = window->FindView("options");
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(options)));
    ASSERT_TRUE(WaitUntil([&] { return b.Idle() && b.browser->OptionsLayer() != nullptr; }));
    UIView* info = window->FindView("tokeninfo");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(info)));
    // Faded in: a press or the wheel on a pop-up still fading in is taken by nothing.
    ASSERT_TRUE(WaitUntil([&] {
        PanelLink* open = PanelLink::FindOpen(&b.app, "tokenhelp");
        if (open == nullptr || !UIDriver::WaitIdle(window))
            return false;
        UIViewLock views(window);
        float alpha = 0;
        return open->Layer() != nullptr &&
               window->GetLayerInfo(open->Layer(), nullptr, &alpha, nullptr, nullptr) != nullptr &&
               alpha >= 1.0f && !window->IsLayerAnimating(open->Layer());
    }));
    PanelLink* help = PanelLink::FindOpen(&b.app, "tokenhelp");
    UIView* panel = help->View();
    UIView* descriptions = window->FindViewInLayers("descriptions");
    ASSERT_NE(descriptions, nullptr);
    // The last row's bottom and the bottom of the area the rows are seen in.
    const auto lastRow = [&] {
        UIViewLock views(window);
        const UIView* row = descriptions->ChildAt(descriptions->CountChildren() - 1);
        return row->Frame().bottom;
    };
    CxRect bar, knob;
    float seen = 0;
    {
        UIViewLock views(window);
        EXPECT_GE(panel->Frame().top, 0);
        EXPECT_LE(panel->Frame().bottom, window->Bounds().bottom);
        auto* scroller = dynamic_cast<UIScrollView*>(window->FindViewInLayers("tokenscroller"));
        ASSERT_NE(scroller, nullptr);
        ASSERT_FALSE(scroller->ScrollBar(1)->IsHidden());
        EXPECT_TRUE(scroller->ScrollBar(0)->IsHidden()) << "the rows are not cut at the right";
        bar = scroller->ScrollBar(1)->Frame();
        seen = scroller->ContentRect().bottom;
    }
    const float before = lastRow();
    ASSERT_GT(before, seen) << "the window is lower than the rows";
    // The rows take no presses: the wheel over one goes to the scroll view they lie in.
    CxPoint overRow;
    {
        UIViewLock views(window);
        const CxRect row = descriptions->ChildAt(2)->Frame();
        ASSERT_LT(row.bottom, seen);
        overRow = CxPoint(row.left + 10, (row.top + row.bottom) / 2);
    }
    ASSERT_TRUE(UIDriver::Wheel(window, overRow, -kNativeWheelNotch));
    const float wheeled = lastRow();
    EXPECT_LT(wheeled, before) << "the wheel over the rows";
    EXPECT_EQ(PanelLink::FindOpen(&b.app, "tokenhelp"), help);
    ASSERT_TRUE(UIDriver::Wheel(window, CxPoint(bar.left + bar.Width() / 2, bar.top + bar.Height() / 2),
                                -kNativeWheelNotch));
    EXPECT_LT(lastRow(), wheeled) << "the wheel over the bar";
    {
        UIViewLock views(window);
        auto* scroller = dynamic_cast<UIScrollView*>(window->FindViewInLayers("tokenscroller"));
        knob = scroller->ScrollBar(1)->RecordedKnobRect();
    }
    const CxPoint grab(knob.left + knob.Width() / 2, knob.top + knob.Height() / 2);
    ASSERT_TRUE(UIDriver::Drag(window, grab, CxPoint(grab.x, bar.bottom + 40)));
    EXPECT_LE(lastRow(), seen) << "the knob dragged to the end";
    EXPECT_EQ(PanelLink::FindOpen(&b.app, "tokenhelp"), help);
}

} // namespace

namespace {

// An invoked (double-clicked) group row edits its name in place; Enter renames the group in the library and
// the list follows. The generators' group keeps its name.
TEST(PhraseBrowserTest, AnInvokedGroupRowIsRenamedInPlace) {
    Browser b;
    UIWindow* window = b.window.window;
    // Each row is invoked as the list invokes a double-clicked row.
    UIListItem* generators = b.GroupRow("Generators");
    ASSERT_NE(generators, nullptr);
    ASSERT_TRUE(window->LockViews());
    UIListView* list = b.browser->View()->List();
    list->InvokeItem(generators);
    window->UnlockViews();
    EXPECT_EQ(window->TextEditState(), UIWindow::kTextEditNone);

    UIListItem* ballads = b.GroupRow("Pop\\Ballads");
    ASSERT_NE(ballads, nullptr);
    ASSERT_TRUE(window->LockViews());
    list->ScrollToItem(ballads);
    // Invoked as the list invokes a double-clicked row.
    list->InvokeItem(ballads);
    window->UnlockViews();
    ASSERT_TRUE(WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }));
    EXPECT_STREQ(window->GetEditText().Text(), "Ballads");
    ASSERT_TRUE(UIDriver::Key(window, 0xFF57));
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(UIDriver::Key(window, 0xFF08));
    ASSERT_TRUE(UIDriver::TypeText(window, "Slow"));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(
        WaitUntil([&] { return b.GroupRow("Pop\\Slow") != nullptr && b.browser->Looper()->IsIdle(); }));
    EXPECT_STREQ(b.library->GroupOfRecord(b.library->FindByName("Ballad Bass", "Pop\\Slow")), "Pop\\Slow");
    EXPECT_EQ(b.GroupRow("Pop\\Ballads"), nullptr);
    // The neighbour whose name begins the same stays as it was.
    EXPECT_NE(b.library->FindByName("Popular Riff", "Popular"), nullptr);
}

} // namespace

namespace {

// A reload asked for while the loader still reads the custom folder waits for nothing: it says so in a
// notice that closes by itself, and the custom records stay as they are.
TEST(PhraseBrowserTest, AReloadDuringTheLoadShowsTheWaitingNotice) {
    Browser b;
    std::mutex loading;
    std::vector<std::pair<std::string, bool>> notices;
    std::mutex noticesLock;
    BrowserServices& services = BrowserServices::Get();
    services.loaderLock = [&](bool rhythms) { return rhythms ? nullptr : &loading; };
    services.showWaiting = [&](const char* text, const char*, bool autoClose) {
        std::lock_guard guard(noticesLock);
        notices.emplace_back(text, autoClose);
    };
    const int32 before = b.library->CountRecords();
    std::lock_guard held(loading);
    b.browser->PostWhat(BrowserPanel::kReload, true, 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(noticesLock);
        return notices.size() == 2 && b.browser->Looper()->IsIdle();
    }));
    EXPECT_EQ(notices[0].first, "Reloading Custom Phrases...");
    EXPECT_EQ(notices[1].first, "Waiting for custom phrases to finish loading...");
    EXPECT_TRUE(notices[1].second) << "the notice closes by itself";
    EXPECT_EQ(b.library->CountRecords(), before);
}

// In a window of its own the browser closes by the window's close request as by its own close button:
// closed, "BrowserClosed" raised once, and the window hidden until the next opening.
// The one-click toggles say what they turned on or off in a notice the window owns: it closes at its own
// deadline, even when the browser that showed it has gone meanwhile.
TEST(PhraseBrowserTest, AOneClickToggleSaysItsStateInANoticeThatClosesItself) {
    Browser b;
    UIWindow* window = b.window.window;
    UIView* toggle = window->FindView("oneclickpreview");
    ASSERT_NE(toggle, nullptr);
    // The notice's time is the test's: while it stands still the notice's fade keeps the window busy, so
    // nothing waits for the window after the click.
    CxManualClock clock(SystemTime());
    ASSERT_TRUE(UIDriver::ClickToClose(window, Centre(toggle)));
    ASSERT_TRUE(WaitUntil([&] { return ShowsText(window, "One-click preview is active"); }));
    delete b.browser;
    b.browser = nullptr;
    EXPECT_TRUE(ShowsText(window, "One-click preview is active"));
    // Held three seconds, then faded: the time goes on a tenth of a second at each look.
    int64 passed = 0;
    ASSERT_TRUE(WaitUntil([&] {
        clock.Advance(100000);
        passed += 100000;
        return !ShowsText(window, "One-click preview is active");
    }));
    EXPECT_GE(passed, 3000000) << "closed before its time";
}

TEST(PhraseBrowserTest, ItsOwnWindowsCloseRequestClosesTheBrowserOnce) {
    Browser b;
    OpenDocked(b.browser);
    ASSERT_TRUE(WaitUntil([&] { return !b.browser->IsOpen(); }));
    std::atomic<int32> closed{0};
    Context listener("listener", &b.app);
    listener.Subscribe(
        "BrowserClosed",
        [](void* cookie, Context*, void*, int32, CxMessage*) {
            static_cast<std::atomic<int32>*>(cookie)->fetch_add(1);
        },
        &closed);
    // The main window answers this setting from its own settings (the key is longer than a preference
    // field name keeps).
    BrowserServices::Get().setting = [&b](const char* key, int32 value) {
        return std::string(key) == "open_browsers_in_separate_window" ? 1
                                                                      : b.app.GetPreferenceInt(key, value);
    };
    // With the main window's pop-up help on, the browser's own window pops up help too.
    b.app.SetPreferenceInt("enable_help", 1);
    ASSERT_FALSE(b.browser->IsOpen());
    OpenDocked(b.browser);
    UIWindow* own = b.browser->OwnWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(b.browser->Layer(), nullptr) << "not docked";
    EXPECT_EQ(own->HelpMode(), 2u);
    // The setting switched off reaches the open browser's window as well.
    BrowserPanel::SetPopupHelpUnder(&b.app, false);
    EXPECT_TRUE(WaitUntil([&] { return own->HelpMode() == 0u; }));
    ASSERT_TRUE(WaitUntil([&] { return b.browser->IsOpen(); }));
    // What the window manager's close box arrives as.
    own->PostWhat(FourCC("_QRQ"));
    ASSERT_TRUE(WaitUntil([&] { return !b.browser->IsOpen() && closed.load() == 1; }));
    EXPECT_TRUE(own->IsHidden());
    EXPECT_EQ(closed.load(), 1);
    // The window is kept for the next opening.
    OpenDocked(b.browser);
    EXPECT_EQ(b.browser->OwnWindow(), own);
    EXPECT_TRUE(b.browser->IsOpen());
}

// A browser window moved, then closed by its close box, comes back at that place after the next start:
// the browser goes at quitting with its window hidden, and still stores where the window was.
TEST(PhraseBrowserTest, AClosedBrowserWindowsPlaceIsStoredWhenTheBrowserGoes) {
    Browser b;
    OpenDocked(b.browser);
    ASSERT_TRUE(WaitUntil([&] { return !b.browser->IsOpen(); }));
    BrowserServices::Get().setting = [&b](const char* key, int32 value) {
        return std::string(key) == "open_browsers_in_separate_window" ? 1
                                                                      : b.app.GetPreferenceInt(key, value);
    };
    OpenDocked(b.browser);
    UIWindow* own = b.browser->OwnWindow();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return b.browser->IsOpen(); }));
    own->MoveTo(CxPoint(137, 91));
    ASSERT_TRUE(WaitUntil([&] { return own->Frame().left == 137 && own->Frame().top == 91; }));
    const CxRect frame = own->Frame();
    own->PostWhat(FourCC("_QRQ"));
    ASSERT_TRUE(WaitUntil([&] { return !b.browser->IsOpen() && b.Idle(); }));
    ASSERT_TRUE(own->IsHidden());
    delete b.browser;
    b.browser = nullptr;
    CxMessage stored;
    b.app.SavePreferences(&stored);
    CxMessage prefs;
    ASSERT_EQ(stored.FindMessage("PhraseDB", &prefs), 0);
    float value = -1;
    ASSERT_EQ(prefs.FindFloat("posx", &value), 0) << "no place stored";
    EXPECT_FLOAT_EQ(value, frame.left);
    EXPECT_FLOAT_EQ(prefs.GetFloat("posy"), frame.top);
    EXPECT_FLOAT_EQ(prefs.GetFloat("posw"), frame.Width());
    EXPECT_FLOAT_EQ(prefs.GetFloat("posh"), frame.Height());
}

} // namespace

namespace {

// The options panel is narrower in a browser's own window than docked in the main window, and its reset
// opens the three kinds of phrases.
TEST(PhraseBrowserTest, OptionFieldsFitTheirHostAndResetOpensEveryKind) {
    struct Case {
        bool ownWindow;
        float labelWidth;
    };
    for (const Case& c : {Case{false, 90}, Case{true, 70}}) {
        SCOPED_TRACE(c.ownWindow);
        Browser b;
        if (c.ownWindow) {
            OpenDocked(b.browser);
            ASSERT_TRUE(WaitUntil([&] { return !b.browser->IsOpen(); }));
            BrowserServices::Get().setting = [&b](const char* key, int32 value) {
                return std::string(key) == "open_browsers_in_separate_window"
                           ? 1
                           : b.app.GetPreferenceInt(key, value);
            };
            OpenDocked(b.browser);
            ASSERT_NE(b.browser->OwnWindow(), nullptr);
        }
        b.browser->PostWhat(BrowserPanel::kOptions, true, 0);
        // The looper builds the options: read once it is idle.
        ASSERT_TRUE(WaitUntil([&] { return b.Idle() && b.browser->OptionsLayer() != nullptr; }));
        for (int32 i = 0; i < 4; ++i) {
            ASSERT_NE(b.browser->OptionField(i), nullptr) << i;
            EXPECT_EQ(b.browser->OptionField(i)->LabelWidth(), c.labelWidth) << i;
        }
        b.browser->OptionField(1)->SetText("{name}");
        b.browser->PostWhat(BrowserPanel::kReset, true, 0);
        ASSERT_TRUE(WaitUntil(
            [&] { return b.Idle() && std::string(b.browser->OptionField(1)->Text()) == "{group}/{name}"; }));
        EXPECT_EQ(b.browser->KindMask(), 7);
        EXPECT_STREQ(b.browser->View()->filter_expression, "{phrasekind}&7");
    }
}

} // namespace

namespace {

// Whether the window asks to be kept above the others, as a window manager reads its state.
bool KeptAbove(const std::string& display, uint64 window) {
    return ToolOutput("xprop -display " + display + " -id " + std::to_string(window) +
                      " _NET_WM_STATE 2>/dev/null")
               .find("_NET_WM_STATE_ABOVE") != std::string::npos;
}

// The browser's own window and the record panel's "inspector" window ask the window manager to keep them
// above the program's other windows when their setting says so, and only then; the main window never.
TEST(PhraseBrowserX11Test, OwnWindowsAreKeptAboveOnlyWhenTheirSettingSaysSo) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xprop", X_OK) != 0)
        GTEST_SKIP() << "xprop is not installed (x11-utils)";
    OnXDisplay x(server);
    ASSERT_EQ(CurrentWindowSystem(), WindowSystemKind::kX11);
    for (const int32 onTop : {1, 0}) {
        SCOPED_TRACE(onTop);
        Browser b;
        BrowserServices::Get().setting = [&b, onTop](const char* key, int32 value) {
            const std::string name(key);
            if (name == "open_browsers_in_separate_window")
                return 1;
            if (name == "open_browsers_window_on_top" || name == "open_inspector_windows_on_top")
                return onTop;
            return b.app.GetPreferenceInt(key, value);
        };
        // The docked browser closes, then opens in its own window.
        OpenDocked(b.browser);
        ASSERT_TRUE(WaitUntil([&] { return !b.browser->IsOpen(); }));
        OpenDocked(b.browser);
        b.OpenPanelFor("Piano");
        for (UIWindow* window : {b.browser->OwnWindow(), b.browser->SelectionWindow()}) {
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(WaitUntil([window] { return window->Native() != nullptr; })) << window->Name();
            EXPECT_EQ(KeptAbove(server.Display(), window->Native()->NativeId()), onTop == 1)
                << window->Name();
        }
        EXPECT_FALSE(KeptAbove(server.Display(), b.window.window->Native()->NativeId()));
    }
}

} // namespace
