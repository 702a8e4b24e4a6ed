// The progression browser in a headless window: a first start converts the plain display once, a dropped
// progression is kept as the browser's own copy and saved under the answered name as often as the user
// saves it, and "Preview&Edit" opens the record's progression in the chord selector.
#include "App/Browsers/ProgressionBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserDriving.h"
#include "support/BrowserHost.h"
#include "support/LooperState.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Returns a raw object from new, so each caller settles who holds it: the drop test wraps it in a
// unique_ptr, the edit test passes it to AddRecord. Each chord is parsed from its text and given
// the same length before it is added.
ChordProgression* Progression(const char* name, std::initializer_list<const char*> chords) {
    auto* progression = new ChordProgression();
    progression->SetName(name);
    for (const char* text : chords) {
        Chord chord = Chord::ChordFromText(text);
        chord.length = 1024;
        progression->AddChord(chord);
    }
    return progression;
}

// The constructor body runs after the members exist, so the library can be created in the
// temporary folder there. The two service hooks run when the browser calls them, so they take the
// lock before writing to asked and opened, and the tests take it to read them.
struct Fixture : BrowserHost {
    Fixture() : BrowserHost(800, 560, "progressions") {
        library = std::make_unique<ChordProgressionDB>(folder.Path().c_str());
        BrowserServices& services = BrowserServices::Get();
        // The user answers "OK" to the name proposed.
        services.askGroupAndName = [this](const char* title, const char* name,
                                          std::function<void(const std::string&, const std::string&)> ok) {
            {
                std::lock_guard guard(lock);
                asked.push_back(std::string(title) + "|" + name);
            }
            // Runs after the guard's block has ended, so the callback does not execute with the
            // lock held. The group is empty and the proposed name comes back unchanged.
            ok("", name);
        };
        services.openProgression = [this](const ChordProgression* progression, const char* group) {
            std::lock_guard guard(lock);
            opened.push_back(std::string(progression->GetName()) + "|" + group);
        };
    }
    // The browser holds a bare pointer to the library, so it goes first, before the members are
    // destroyed. Without a call to Make the pointer is null and the delete does nothing.
    ~Fixture() { delete browser; }
    // Separate from the constructor so that a test can first store preferences or add records for
    // the browser to start with.
    void Make() {
        browser = new ProgressionBrowser(&app, "ProgressionDB", library.get());
        Show(browser);
    }
    // Counts exact matches, each comparison adding 0 or 1. It takes no lock itself; the drop test
    // calls it under the browser's looper.
    int32 Named(const char* name) {
        int32 count = 0;
        for (int32 i = 0; i < library->CountRecords(); ++i)
            count += std::strcmp(library->RecordAt(i)->name, name) == 0;
        return count;
    }

    StandardHarmonyLibraries harmony;
    TempFolder folder;
    // Declared after folder, so it is destroyed while the folder still exists.
    std::unique_ptr<ChordProgressionDB> library;
    ProgressionBrowser* browser = nullptr;
    std::vector<std::string> asked;
    std::vector<std::string> opened;
};

} // namespace

TEST(ProgressionBrowserTest, AFirstStartShowsLengthsAndConvertsAPlainDisplayOnce) {
    // The cases in turn: nothing stored gives names with lengths; a stored plain display without
    // the mark is converted to that; a stored plain display with the mark stays as the user left
    // it.
    const struct {
        bool stored;
        int32 converted;
        const char* shown;
    } cases[] = {{false, 0, "{namewithlength}"}, {true, 0, "{namewithlength}"}, {true, 1, "{name}"}};
    for (const auto& each : cases) {
        Fixture f;
        CxMessage prefs;
        if (each.stored)
            prefs.AddString("prp_display", "{name}");
        if (each.converted != 0)
            prefs.AddInt32("resetdisplaynameonce", 1);
        // Must come before Make, under the same name that Make gives the browser, or the browser
        // would start without these values.
        f.app.EnsurePreferences()->AddMessage("ProgressionDB", prefs);
        f.Make();
        EXPECT_STREQ(f.browser->View()->row_pattern, each.shown);
        EXPECT_STREQ(f.browser->View()->filter_expression, "{progkind}&7");
        EXPECT_EQ(f.browser->KindMask(), 7);
        // The fallback is 0, so a 1 proves the mark is stored. It holds after all three cases,
        // which makes the next start behave like the third.
        EXPECT_EQ(f.browser->GetPreferenceInt("resetdisplaynameonce", 0), 1);
    }
}

// "Reset All Browser Options" displays the names alone, whatever the first start showed.
TEST(ProgressionBrowserTest, AResetDisplaysTheNamesAlone) {
    Fixture f;
    f.Make();
    // The starting pattern differs from the one awaited below, so the wait cannot succeed before
    // the reset has been handled.
    ASSERT_STREQ(f.browser->View()->row_pattern, "{namewithlength}");
    f.browser->PostWhat(BrowserPanel::kReset, true, 0);
    ASSERT_TRUE(looperstate::WaitUntil(
        f.browser->Looper(), [&] { return std::string(f.browser->View()->row_pattern) == "{name}"; }));
    EXPECT_STREQ(f.browser->View()->filter_expression, "{progkind}&7");
    EXPECT_EQ(f.browser->KindMask(), 7);
}

TEST(ProgressionBrowserTest, ADroppedProgressionSavedTwiceGivesTwoRecordsOfItsChordList) {
    Fixture f;
    f.Make();
    std::unique_ptr<ChordProgression> strip(Progression("", {"C", "F", "G"}));
    for (int32 round = 1; round <= 2; ++round) {
        CxMessage drop(ProgressionBrowser::kSaveDropped);
        // The message carries just the address, so strip must outlive its handling. Waiting for
        // the record count in each round (1, then 2) ensures that before the name is changed.
        drop.AddPointer("chordprogression", strip.get());
        f.browser->PostMessage(&drop, true, 0);
        ASSERT_TRUE(
            looperstate::WaitUntil(f.browser->Looper(), [&] { return f.library->CountRecords() == round; }));
    }
    // The source changed after the drops: the saved records keep what was dropped.
    strip->SetName("changed");
    // Read under the browser's looper, which regroups (sorts) the records when they change.
    int32 count = 0, named = 0;
    std::string name;
    ASSERT_TRUE(looperstate::Under(f.browser->Looper(), [&] {
        count = f.library->CountRecords();
        name = count > 0 ? f.library->RecordAt(0)->name : "";
        // Looks for the first record's name among all records, so a result of 2 means both were
        // saved under the same name.
        named = f.Named(name.c_str());
        return true;
    }));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(named, 2);
    // The dropped progression had an empty name, so a name with this separator was made up for the
    // record.
    EXPECT_NE(name.find(" - "), std::string::npos) << name;
    std::lock_guard guard(f.lock);
    // The hook notes each question before it answers, so both entries are in place once both
    // records exist.
    ASSERT_EQ(f.asked.size(), 2u);
    EXPECT_EQ(f.asked[0], "Save Chord Progression To Library|" + name);
}

TEST(ProgressionBrowserTest, PreviewAndEditOpensTheSelectedProgressionInTheChordSelector) {
    Fixture f;
    f.library->AddRecord(Progression("Four", {"I", "V", "VIm", "IV"}), "Pop");
    f.Make();
    // Selected as the looper selects, under its lock: its thread regroups the shown records there.
    ASSERT_TRUE(looperstate::Under(f.browser->Looper(), [&] {
        f.browser->View()->SelectRecord(f.library->RecordAt(0), true);
        return true;
    }));
    f.browser->PostWhat(ProgressionBrowser::kEdit, true, 0);
    ASSERT_TRUE(WaitUntil([&] {
        // Locked afresh for each poll and released in between, which lets the hook add its entry.
        std::lock_guard guard(f.lock);
        return !f.opened.empty();
    }));
    std::lock_guard guard(f.lock);
    EXPECT_EQ(f.opened[0], "Four|Pop");
}
