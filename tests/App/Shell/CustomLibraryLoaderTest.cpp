/*
 * Runs the custom library loader against a real rhythm library in a temporary folder and checks
 * what reaches the library and the settings store. In the tests that start the loader, its thread
 * waits out a pause on a manual clock, reads the custom folder into the library the global points
 * at, and is joined by a stop. Moving the clock is what lets a load begin, so a test decides
 * whether a stop comes before or after it. The loader is one shared object, so it has to be
 * stopped before the library it fills is destroyed. The last two tests call the folder load and
 * the folder rule directly, without a thread.
 */
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// One record in the library's text form: four notes 128 apart, each 64 long, in a length of 512.
// The name has to stay in the line, because a later test finds and replaces it, and
// std::string::replace throws when the search returns npos.
constexpr const char* kRhythmLine = "name=\"Straight Eighths\"; length=512; group2=\"Basic\"; "
                                    "_startbeat=0,128,256,384; _notelength=64,64,64,64; _level=-1,-3,-2,-3; ";

// A rhythm library over an empty factory folder as the program's, and a custom folder of one rhythm.
struct RhythmLibrary {
    RhythmLibrary() : store("settings", folder.Path().c_str(), false) {
        ::mkdir((folder / "DB").c_str(), 0755);
        ::mkdir((folder / "Custom").c_str(), 0755);
        folder.Write("Custom/Mine.qvRHYT", std::string("#Rhythm Description\r\n") + kRhythmLine + "\r\n");
        library = std::make_unique<RhythmDB>((folder / "DB").c_str(), RhythmDB::kFactoryFile);
        gRhythmDB = library.get();
    }
    // Runs before the members are destroyed, also when a failed ASSERT leaves a test early, so the
    // loader thread has ended before the library goes away. The global is cleared after the stop,
    // since the thread may use it until then.
    ~RhythmLibrary() {
        CustomLibraryLoader::Rhythms().Stop(nullptr);
        gRhythmDB = nullptr;
    }
    std::string Custom() const { return folder / "Custom"; }
    // Declared first: members are built in this order and destroyed in reverse, so the folder
    // exists before the store and the library take their paths from it and outlives both.
    TempFolder folder;
    CxSettings store;
    std::unique_ptr<RhythmDB> library;
};

TEST(CustomLibraryLoaderTest, LoadsTheFolderAfterItsPauseAndKeepsTheCountOfACompleteLoad) {
    RhythmLibrary rhythms;
    CxManualClock clock;
    CustomLibraryLoader& loader = CustomLibraryLoader::Rhythms();
    const int32 before = rhythms.library->CountRecords();
    loader.Start(rhythms.Custom(), &rhythms.store);
    // The count of the last run is created as 0 for the progress display.
    EXPECT_EQ(rhythms.store.GetInt32("lastrhreccnt", -1), 0);
    // The thread starts on its own time, so its start is waited for. The clock has not moved yet,
    // which makes the lookup on the next line certain to fall within the pause.
    ASSERT_TRUE(WaitFor([&] { return loader.IsRunning(); }));
    EXPECT_EQ(rhythms.library->FindByName("Straight Eighths", "Basic"), nullptr) << "read before its pause";
    // Moving the clock by the whole pause is what releases the loader; the end of the load is then
    // waited for in real time.
    clock.Advance(CustomLibraryLoader::kPauseMicros);
    ASSERT_TRUE(WaitFor([&] { return !loader.IsRunning(); }));
    EXPECT_NE(rhythms.library->FindByName("Straight Eighths", "Basic"), nullptr);
    EXPECT_EQ(loader.StartCount(), before);
    loader.Stop(&rhythms.store);
    EXPECT_FALSE(loader.HasThread());
    // The 0 created at the start has given way to the full count, factory and custom records
    // together.
    EXPECT_EQ(rhythms.store.GetInt32("lastrhreccnt", -1), rhythms.library->CountRecords());
    EXPECT_GT(rhythms.library->CountRecords(), before);
}

TEST(CustomLibraryLoaderTest, StoppingDuringThePauseEndsTheThreadAtOnceAndKeepsTheOldCount) {
    RhythmLibrary rhythms;
    rhythms.store.SetInt32("lastrhreccnt", 7);
    // The time never moves: only the stop can end the pause.
    CxManualClock clock;
    CustomLibraryLoader& loader = CustomLibraryLoader::Rhythms();
    loader.Start(rhythms.Custom(), &rhythms.store);
    ASSERT_TRUE(WaitFor([&] { return loader.IsRunning(); }));
    EXPECT_EQ(loader.LastCount(), 7);
    loader.Stop(&rhythms.store);
    EXPECT_FALSE(loader.IsRunning());
    EXPECT_EQ(rhythms.library->FindByName("Straight Eighths", "Basic"), nullptr);
    // A load cut short must not replace the count of the last complete one, so the 7 survives.
    EXPECT_EQ(rhythms.store.GetInt32("lastrhreccnt", -1), 7);
    // The library loads again for whoever reads it next.
    EXPECT_NE(rhythms.library->loading_enabled.load(), 0);
}

// The end after a lost display waits a moment for each loader: one that ends is joined, one that hangs
// (here, held at its start by whoever holds its lock) is left for a later stop.
TEST(CustomLibraryLoaderTest, TheBoundedStopJoinsAnEndedLoaderAndLeavesOneThatHangs) {
    RhythmLibrary rhythms;
    CxManualClock clock;
    CustomLibraryLoader& loader = CustomLibraryLoader::Rhythms();
    loader.Start(rhythms.Custom(), &rhythms.store);
    ASSERT_TRUE(WaitFor([&] { return loader.IsRunning(); }));
    EXPECT_TRUE(loader.StopWithin(&rhythms.store, CustomLibraryLoader::kDisplayLostStopMicros));
    EXPECT_FALSE(loader.HasThread());
    EXPECT_NE(rhythms.library->loading_enabled.load(), 0);

    {
        // While this thread holds the lock, the newly started loader cannot get past its start, so
        // the bounded stop runs out of time, returns false and keeps the thread.
        std::unique_lock held(loader.LoaderLock());
        loader.Start(rhythms.Custom(), &rhythms.store);
        EXPECT_FALSE(loader.StopWithin(&rhythms.store, CustomLibraryLoader::kDisplayLostStopMicros));
        EXPECT_TRUE(loader.HasThread());
    }
    // The lock has to be released first, by the end of the block above: an unbounded stop would
    // otherwise wait for a thread that is itself waiting for this one.
    loader.Stop(&rhythms.store);
    EXPECT_FALSE(loader.HasThread());
}

// Quitting clears the library's loading flag while the loader reads a file: the load ends before the
// next file.
TEST(CustomLibraryLoaderTest, AStopWhileAFileIsReadEndsTheLoadBeforeTheNextFile) {
    struct Interrupted : RhythmDB {
        using RhythmDB::RhythmDB;
        // Clears the flag only after the base class has read the record, so the record in hand is
        // still returned and added.
        int32 ReadRecord(Record2* record, PropertyList* line) override {
            const int32 read = RhythmDB::ReadRecord(record, line);
            loading_enabled = 0;
            return read;
        }
    };
    TempFolder folder;
    ::mkdir((folder / "DB").c_str(), 0755);
    ::mkdir((folder / "Custom").c_str(), 0755);
    // Three files with three names: whichever is read first adds its record, and the count must
    // rise by one, not three.
    for (const char* name : {"A", "B", "C"}) {
        std::string line = kRhythmLine;
        line.replace(line.find("Straight Eighths"), std::strlen("Straight Eighths"), name);
        folder.Write(std::string("Custom/") + name + ".qvRHYT", "#Rhythm Description\r\n" + line + "\r\n");
    }
    Interrupted library((folder / "DB").c_str(), RhythmDB::kFactoryFile);
    const int32 before = library.CountRecords();
    library.LoadCustomFolder((folder / "Custom").c_str());
    EXPECT_EQ(library.CountRecords(), before + 1);
}

// Beside a library folder named DB, with or without a closing slash, the default is its sibling. A
// preference inside the configuration folder is moved to the data folder with its tail, here
// CustomRhythms/Latin, kept; one elsewhere stays as it is. A library folder with another name is
// used itself.
TEST(CustomLibraryLoaderTest, TheFolderDefaultsBesideTheLibraryAndFollowsAMovedDataFolder) {
    struct Case {
        const char* preference;
        const char* libraryFolder;
        const char* expected;
    };
    const Case cases[] = {
        {"", "/home/u/Documents/VellatoneV3/DB", "/home/u/Documents/VellatoneV3/CustomRhythms"},
        {"", "/home/u/Documents/VellatoneV3/DB/", "/home/u/Documents/VellatoneV3/CustomRhythms"},
        {"/music/mine", "/home/u/Documents/VellatoneV3/DB", "/music/mine"},
        {"/home/u/.config/VellatoneV3/CustomRhythms/Latin", "/x/DB",
         "/home/u/Documents/VellatoneV3/CustomRhythms/Latin"},
        {"", "/x/Library", "/x/Library"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CustomLibraryLoader::ResolveFolder(c.preference, c.libraryFolder, "CustomRhythms",
                                                     "/home/u/Documents/VellatoneV3", "/home/u/.config"),
                  c.expected)
            << c.preference << " " << c.libraryFolder;
}

} // namespace
