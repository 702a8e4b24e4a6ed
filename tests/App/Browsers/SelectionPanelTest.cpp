// Each browser's selection panel in a headless window, in the kind's own words: the title for no record
// and for several, and the button removing several with its name and help; in a window of its own the
// panel closes by its "X".
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/InstrumentBrowser.h"
#include "App/Browsers/NoteSetBrowser.h"
#include "App/Browsers/RhythmBrowser.h"
#include "App/Browsers/TrackTemplateBrowser.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserHost.h"
#include "support/LooperState.h"
#include "support/ModalScriptScope.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One note at 0 is enough here, since these tests check titles, buttons and tags and not the
// notes. The length is 4 * 256 = 1024, four beats at 256 units each.
PhraseDefinition* Pattern(const char* name) {
    auto* definition = new PhraseDefinition();
    definition->name = name;
    definition->length = 4 * 256;
    definition->AddNote(PhraseNote(0, 100, 60, -1));
    return definition;
}

// A library of at least two records and its browser.
struct Kind {
    // Names the kind in failure messages, as the kinds share one test loop.
    const char* name;
    // Fills a library in the panel's temporary folder. The song is used by the track templates,
    // whose records are made from real tracks.
    std::function<std::unique_ptr<Database2>(const std::string& folder, Song& song)> library;
    // Returns a raw pointer that Panel takes over and deletes.
    std::function<BrowserPanel*(Context* app, Database2* library)> browser;
    const char* none;
    // The count is part of the expected text, so this matches a panel opened with exactly two
    // records selected.
    const char* two;
    // The name the button is looked up by in the window; the label and help below are what it must
    // then show.
    const char* removeName;
    const char* removeLabel;
    const char* removeHelp;
};

// Scales must stay first: the window test and the tag test take kKinds[0], and the window test
// expects its first record to be titled "Dorian".
const Kind kKinds[] = {
    {"scales",
     [](const std::string& folder, Song&) {
         auto library = std::make_unique<ScaleDB>(folder.c_str());
         // Semitone steps above the root. The 7 passed to Scale must match the number of entries.
         const int16 dorian[] = {0, 2, 3, 5, 7, 9, 10};
         const int16 lydian[] = {0, 2, 4, 6, 7, 9, 11};
         library->AddScale(new Scale("Dorian", 7, dorian), "Modes", false);
         library->AddScale(new Scale("Lydian", 7, lydian), "Modes", false);
         return std::unique_ptr<Database2>(std::move(library));
     },
     [](Context* app, Database2* library) -> BrowserPanel* {
         return new ScaleBrowser(app, "ScaleDB", library);
     },
     "No scales selected", "2 scales selected", "removescl", "Remove 2 Scales",
     "Remove scales from the library."},
    {"instruments",
     [](const std::string& folder, Song&) {
         // The stream is a temporary that closes at the end of this statement, so the presets are
         // on disk before InstrumentDB is given the folder. Binary mode keeps each "\r\n" as
         // written.
         std::ofstream(folder + "/CustomPads.qvINST", std::ios::binary)
             << "name=\"Warm Pad\"; kind=SF2; _file=\"Pads.sf2\"; _program=1; function=2; \r\n"
                "name=\"Glass Pad\"; kind=SF2; _file=\"Pads.sf2\"; _program=2; function=2; \r\n";
         return std::unique_ptr<Database2>(std::make_unique<InstrumentDB>(folder.c_str()));
     },
     [](Context* app, Database2* library) -> BrowserPanel* {
         return new InstrumentBrowser(app, "InstrumentDB", library);
     },
     "No instrument selected", "2 instruments selected", "removeinstr", "Remove 2 instruments",
     "Remove instrument presets from the library."},
    {"rhythms",
     [](const std::string& folder, Song&) {
         // The folder is made and loaded before the rhythms are added, because a user's rhythm is
         // saved in it when added.
         const std::string custom = folder + "/Custom";
         ::mkdir(custom.c_str(), 0755);
         auto library = std::make_unique<RhythmDB>(folder.c_str(), "Rhythms.qvRHYT");
         library->LoadCustomFolder(custom.c_str());
         library->AddRhythm(false, Pattern("Straight Eights"), "Mine");
         library->AddRhythm(false, Pattern("Offbeat"), "Mine");
         return std::unique_ptr<Database2>(std::move(library));
     },
     [](Context* app, Database2* library) -> BrowserPanel* {
         return new RhythmBrowser(app, "RhythmDB", library);
     },
     "No patterns selected", "2 patterns selected", "removephrase", "Remove 2 patterns",
     "Remove rhythm patterns from the library.\nDeleting is non-destructive, a dot\nis placed in front of "
     "the "
     "filename. "},
    {"track templates",
     [](const std::string& folder, Song& song) {
         auto library = std::make_unique<TrackTemplateDB>(folder.c_str(), "Tracks.qvTRAK");
         for (const char* name : {"Strings", "Bass"}) {
             // The track belongs to the panel's song, which is declared before the library there
             // and so is destroyed after it.
             Track* track = song.CreateTrack(nullptr, 0);
             track->SetName(name);
             library->StoreTrack(track, name, "Band");
         }
         return std::unique_ptr<Database2>(std::move(library));
     },
     [](Context* app, Database2* library) -> BrowserPanel* {
         return new TrackTemplateBrowser(app, "TrackTemplateDB", library);
     },
     "No items selected", "2 items selected", "removeitems", "Remove 2 items",
     "Remove items from the library."},
};

// One browser of a given kind in a host window. Call Make once and then Open as often as needed;
// until Make has run, library and browser are null.
struct Panel : BrowserHost {
    Panel() : BrowserHost(900, 640, "panels") {}
    // The browser goes first because it was given a pointer to the library, which is destroyed
    // with the members after this body.
    ~Panel() { delete browser; }
    void Make(const Kind& kind) {
        library = kind.library(folder.Path(), song);
        browser = kind.browser(&app, library.get());
        Show(browser);
    }
    // Selects the first records and asks for their panel, as a right click on a row does.
    bool Open(int32 selected) {
        // The panel shown before goes first, so that the one waited for is the new one.
        browser->PostWhat(BrowserPanel::kCloseSelection, true, 0);
        if (!WaitUntil([&] { return !Showing(); }))
            return false;
        // Set as a click on the browser's looper sets it: the looper may still be handling the close.
        if (!looperstate::Under(browser->Looper(), [&] {
                // Every record is written, so a selection left by an earlier Open is cleared:
                // Open(0) leaves none selected, Open(2) just records 0 and 1.
                for (int32 i = 0; i < library->CountRecords(); ++i)
                    library->RecordAt(i)->is_selected = i < selected ? 1 : 0;
                return true;
            }))
            return false;
        // Posted after the flags are set, so the browser finds the new selection when it handles
        // the request.
        CxMessage open(BrowserPanel::kProperties);
        open.AddPoint("pos", CxPoint(300, 120));
        browser->PostMessage(&open, true, 0);
        // PanelWindow is asked once something shows, since the choice of window depends on what
        // the browser has opened. Waiting for idle then lets the window settle before a test reads
        // or clicks it.
        return WaitUntil([&] { return Showing() && UIDriver::Headless(PanelWindow()) != nullptr; }) &&
               UIDriver::WaitIdle(PanelWindow());
    }
    // A docked panel counts by its layer. A window of its own outlives closing and is merely
    // hidden, so its existence alone does not mean that a panel shows.
    bool Showing() {
        UIWindow* own = browser->SelectionWindow();
        return browser->SelectionLayer() != nullptr || (own != nullptr && !own->IsHidden());
    }
    // The browser's own window wins once it exists, even while hidden; otherwise the panel is
    // docked in the main window.
    UIWindow* PanelWindow() {
        return browser->SelectionWindow() != nullptr ? browser->SelectionWindow() : window.window;
    }
    // The text is copied while the views are locked. A failed lock, a missing row or a row without
    // a second child gives an empty string, which matches none of the expected titles.
    std::string Title() {
        UIWindow* shown = PanelWindow();
        std::string text;
        if (!shown->LockViews())
            return text;
        UIView* row = shown->FindView("recordtitle");
        if (row != nullptr && row->CountChildren() > 1)
            if (auto* title = dynamic_cast<UITextView*>(row->ChildAt(1)))
                text = title->Text();
        shown->UnlockViews();
        return text;
    }

    TempFolder folder;
    Song song;
    std::unique_ptr<Database2> library;
    BrowserPanel* browser = nullptr;
};

TEST(SelectionPanelTest, EachKindCountsAndRemovesInItsOwnWords) {
    for (const Kind& kind : kKinds) {
        // A new panel for each kind, so no folder, library or selection carries over to the next.
        Panel p;
        p.Make(kind);
        ASSERT_GE(p.library->CountRecords(), 2) << kind.name;
        ASSERT_TRUE(p.Open(0)) << kind.name;
        EXPECT_EQ(p.Title(), kind.none) << kind.name;
        ASSERT_TRUE(p.Open(2)) << kind.name;
        EXPECT_EQ(p.Title(), kind.two) << kind.name;
        ASSERT_TRUE(p.window.window->LockViews());
        auto* remove = dynamic_cast<UIControl*>(p.window.window->FindView(kind.removeName));
        // A missing button gives empty strings, so the comparisons after the unlock fail with the
        // kind's name instead of reading through null.
        const std::string label = remove != nullptr ? remove->Label() : "";
        const std::string help = remove != nullptr ? remove->HelpText() : "";
        p.window.window->UnlockViews();
        EXPECT_EQ(label, kind.removeLabel) << kind.name;
        EXPECT_EQ(help, kind.removeHelp) << kind.name;
    }
}

// Docked the panel closes by a press beside it; in the "inspector" window its "X" hides the window.
TEST(SelectionPanelTest, InAWindowOfItsOwnThePanelClosesByItsX) {
    Panel p;
    // Atomic because the browser may ask for the setting on its looper's thread while the test
    // changes it. 0 keeps the panel docked, 1 gives it a window.
    std::atomic<int32> separate{0};
    BrowserServices::Get().setting = [&p, &separate](const char* key, int32 value) {
        return std::string(key) == "open_browsers_in_separate_window" ? separate.load()
                                                                      : p.app.GetPreferenceInt(key, value);
    };
    p.Make(kKinds[0]);
    ASSERT_TRUE(p.Open(1));
    ASSERT_TRUE(p.window.window->LockViews());
    // EXPECT rather than ASSERT while the views are locked: a failing ASSERT would leave the test
    // without unlocking them.
    EXPECT_EQ(p.window.window->FindView("closepanel"), nullptr) << "docked: no X";
    p.window.window->UnlockViews();

    // Changed between two Opens: the second closes the docked panel and then opens the next one
    // under the new setting.
    separate = 1;
    ASSERT_TRUE(p.Open(1));
    UIWindow* own = p.browser->SelectionWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(p.Title(), "Dorian");
    ASSERT_TRUE(own->LockViews());
    auto* close = dynamic_cast<UIControl*>(own->FindView("closepanel"));
    const std::string label = close != nullptr ? close->Label() : "";
    const std::string help = close != nullptr ? close->HelpText() : "";
    // The point (-1, -1) is never clicked, as the null check after the unlock ends the test first.
    const CxPoint centre = close != nullptr ? viewsearch::Centre(close) : CxPoint(-1, -1);
    own->UnlockViews();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(label, "X");
    EXPECT_EQ(help, "Close preview panel");
    ASSERT_TRUE(UIDriver::Click(own, centre));
    ASSERT_TRUE(WaitUntil([&] { return own->IsHidden(); }));
    EXPECT_EQ(p.browser->SelectionWindow(), own) << "hidden, kept for the next panel";
}

// "Remove All Tags From Selection", confirmed, takes every user tag ("@...") from each selected record,
// also one a record lists twice, and keeps the other entries.
TEST(SelectionPanelTest, RemovingAllTagsTakesTheUserTagsOfEverySelectedRecord) {
    Panel p;
    p.Make(kKinds[0]);
    ASSERT_TRUE(looperstate::Under(p.browser->Looper(), [&] {
        for (int32 i = 0; i < 2; ++i) {
            Record2* record = p.library->RecordAt(i);
            if (record->taglist == nullptr)
                record->taglist = new TagSet();
            // Record 0 mixes a repeated user tag with a plain one, so removing just the first
            // "@live" would show. Record 1 has a user tag alone and must end up empty.
            record->taglist->SetText(i == 0 ? "@live; bright; @live; " : "@calm; ");
        }
        return true;
    }));
    ASSERT_TRUE(p.Open(2));
    ModalScriptScope modals;
    // The answer to the confirmation is set up before the click that raises it.
    modals.Button(0);
    UIWindow* shown = p.PanelWindow();
    ASSERT_TRUE(shown->LockViews());
    UIView* remove = shown->FindView("removetags");
    const CxPoint centre = remove != nullptr ? viewsearch::Centre(remove) : CxPoint(-1, -1);
    shown->UnlockViews();
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(UIDriver::Click(shown, centre));
    // Joins the names with ";", so one remaining entry reads "bright;". A null tag list and an
    // empty one both give "". The looper's lock keeps the list from changing during the walk.
    auto tags = [&](int32 i) {
        std::string text;
        looperstate::Under(p.browser->Looper(), [&] {
            const TagSet* set = p.library->RecordAt(i)->taglist;
            for (int32 t = 0; set != nullptr && t < set->CountEntries(); ++t)
                text += std::string(set->EntryAt(t)->name.Text()) + ";";
            return true;
        });
        return text;
    };
    // Record 1 starts as "@calm;", so an empty result cannot come before the removal.
    EXPECT_TRUE(WaitUntil([&] { return tags(1).empty(); }));
    EXPECT_EQ(tags(0), "bright;");
    // One confirmation covers the whole selection, not one for each record.
    EXPECT_EQ(ModalScript::Records().size(), 1u);
}

} // namespace
