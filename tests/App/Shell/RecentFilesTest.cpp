// The recent-files list: one entry per path, newest last, bounded, with its texts.
#include "App/Shell/Services/RecentFiles.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Paths(Context* context) {
    std::vector<std::string> paths;
    for (const RecentEntry& entry : RecentEntries(context, 100))
        paths.push_back(entry.path);
    return paths;
}

TEST(RecentFiles, AddMovesAPathToTheFrontAndKeepsTheLimit) {
    Context context("recents-test");
    AddRecent(&context, "/a/One.qvCOMP", 1, 10, 100);
    AddRecent(&context, "/a/Two.qvCOMP", 0, 10, 200);
    AddRecent(&context, "/a/one.qvCOMP", 5, 10, 250);
    AddRecent(&context, "/a/One.qvCOMP", 3, 10, 300);
    // Newest first; compared byte for byte, so the lower-case name is its own entry.
    EXPECT_EQ((std::vector<std::string>{"/a/One.qvCOMP", "/a/one.qvCOMP", "/a/Two.qvCOMP"}), Paths(&context));
    const std::vector<RecentEntry> entries = RecentEntries(&context, 8);
    EXPECT_EQ("One.qvCOMP", entries[0].name);
    EXPECT_EQ("3 tracks", entries[0].tracks);
    EXPECT_EQ("in /a", entries[0].folder);
    EXPECT_EQ(300, entries[0].date);
    EXPECT_EQ("5 tracks", entries[1].tracks);
    EXPECT_EQ("0 track", entries[2].tracks);
    EXPECT_EQ("1 track", RecentTrackText(1));
    EXPECT_EQ("plain", RecentFileName("plain"));
    EXPECT_EQ("in ", RecentFolderText("plain"));
    EXPECT_EQ("in C:\\x", RecentFolderText("C:\\x\\y.qvCOMP"));

    // A lowered limit drops the oldest until the new entry fits; a limit below 1 keeps one.
    AddRecent(&context, "/b/Four.qvCOMP", 1, 2, 400);
    EXPECT_EQ((std::vector<std::string>{"/b/Four.qvCOMP", "/a/One.qvCOMP"}), Paths(&context));
    AddRecent(&context, "/b/Five.qvCOMP", 1, 0, 500);
    EXPECT_EQ((std::vector<std::string>{"/b/Five.qvCOMP"}), Paths(&context));
    EXPECT_EQ(1u, RecentEntries(&context, 1).size());

    RemoveRecent(&context, "/nowhere");
    RemoveRecent(&context, "/b/Five.qvCOMP");
    EXPECT_TRUE(Paths(&context).empty());
}

} // namespace

// Stored lists may come in any order with dates past 32 bits: whole dates decide, the newest stay.
TEST(RecentFiles, WholeDatesOrderTheEntriesAndTheTrimKeepsTheNewest) {
    Context context("recents-dates");
    const int64 late = (int64(1) << 32) + 5; // low 32 bits 5: older than 100 if only they counted
    AddRecent(&context, "/late.qvCOMP", 1, 10, late);
    AddRecent(&context, "/early.qvCOMP", 1, 10, 100);
    AddRecent(&context, "/middle.qvCOMP", 1, 10, int64(1) << 31);
    EXPECT_EQ((std::vector<std::string>{"/late.qvCOMP", "/middle.qvCOMP", "/early.qvCOMP"}), Paths(&context));
    EXPECT_EQ(1u, RecentEntries(&context, 1).size());
    EXPECT_TRUE(RecentEntries(&context, -3).empty());
    // The limit makes room by dropping the entry with the oldest date, not the first one stored.
    AddRecent(&context, "/new.qvCOMP", 1, 3, late + 1);
    EXPECT_EQ((std::vector<std::string>{"/new.qvCOMP", "/late.qvCOMP", "/middle.qvCOMP"}), Paths(&context));
}

// A stored list whose fields do not run side by side (a value of another type among them, or one missing)
// gives whole entries: a field set aside is made from the path again or left empty, never taken from
// another entry, and the list written back is whole again.
TEST(RecentFiles, DamagedFieldsNeverPairOneEntrysPathWithAnothersTexts) {
    CxMessage stored;
    for (const char* path : {"/a/One.qvCOMP", "/x/X.qvCOMP", "/b/Two.qvCOMP"})
        stored.AddString("path", path);
    // The name field holds a number for the second entry, so its third text is the third entry's.
    stored.AddString("info", "One.qvCOMP").AddInt32("info", 7).AddString("info", "Two.qvCOMP");
    for (const char* tracks : {"1 track", "2 tracks", "3 tracks"})
        stored.AddString("info2", tracks);
    // The folder of the third entry is missing.
    stored.AddString("info3", "in /a").AddString("info3", "in /x");
    // The second date is a 32-bit number, so the second 64-bit one is the third entry's.
    stored.AddInt64("date", 100).AddInt32("date", 5).AddInt64("date", 300);
    Context context("recents-damaged");
    context.EnsurePreferences()->AddMessage("Recents", stored);

    const std::vector<RecentEntry> entries = RecentEntries(&context, 8);
    ASSERT_EQ(entries.size(), 3u);
    // Without whole dates every entry counts as oldest: the order they were added in, newest first.
    const char* const paths[] = {"/b/Two.qvCOMP", "/x/X.qvCOMP", "/a/One.qvCOMP"};
    const char* const names[] = {"Two.qvCOMP", "X.qvCOMP", "One.qvCOMP"};
    const char* const tracks[] = {"3 tracks", "2 tracks", "1 track"};
    const char* const folders[] = {"in /b", "in /x", "in /a"};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].path, paths[i]);
        EXPECT_EQ(entries[i].name, names[i]) << paths[i];
        EXPECT_EQ(entries[i].tracks, tracks[i]) << paths[i];
        EXPECT_EQ(entries[i].folder, folders[i]) << paths[i];
        EXPECT_EQ(entries[i].date, 0) << paths[i];
    }
    // Adding and removing an entry keeps the others as they were read.
    AddRecent(&context, "/c/New.qvCOMP", 1, 10, 50);
    RemoveRecent(&context, "/x/X.qvCOMP");
    const std::vector<RecentEntry> after = RecentEntries(&context, 8);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].path, "/c/New.qvCOMP");
    EXPECT_EQ(after[1].name, "Two.qvCOMP");
    EXPECT_EQ(after[1].folder, "in /b");
    EXPECT_EQ(after[2].name, "One.qvCOMP");
    EXPECT_EQ(after[2].tracks, "1 track");
}
