/*
 * Exercises the library as a whole: lookups, saving, deleting, notification, grouping for a view,
 * and the key menu. Most tests build records by hand, hand them to a library and then look at the
 * list, the dirty marks and, where files matter, a temporary folder. Two settings reach beyond a
 * single library, the clock and the function that replaces files, so a test that changes the
 * latter puts it back. The threaded test holds a listener in its call to fix the moment at which
 * another thread removes one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "BaseClasses/Libraries/GeneratorMenus.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "TestLibrary.h"
#include "support/HeldListener.h"
#include "support/TempFolder.h"
#include "support/WaitSeconds.h"

namespace {

// A folder library in a fresh folder, as a kind's constructor sets it up.
struct FolderLibrary {
    FolderLibrary() {
        library.SetDefaultPath(folder.Path().c_str(), 0);
        library.SetExtension("qvTEST");
    }
    // Declared before the library so that it is destroyed after it, and the folder is still there
    // while the library is torn down.
    TempFolder folder;
    TestLibrary library;
};

// The replace function is a plain function pointer without a context, so the count has to be
// global. It is set to 0 before use.
int gReplaceCalls = 0;
int CountingReplace(const char* from, const char* to) {
    ++gReplaceCalls;
    return std::rename(from, to);
}
// Reports failure without touching either file, as if the new file could not be put in place.
int FailingReplace(const char*, const char*) {
    return -1;
}

struct Listener {
    // The cookie carries the object into the static function. The same pointer later identifies
    // the listener in RemoveListener.
    static void Called(Database2*, void* cookie, int32 code) {
        auto* self = static_cast<Listener*>(cookie);
        self->codes.push_back(code);
    }
    std::vector<int32> codes;
};

// A listener that removes itself in its call.
struct SelfRemovingListener {
    static void Called(Database2* library, void* cookie, int32) {
        ++static_cast<SelfRemovingListener*>(cookie)->calls;
        library->RemoveListener(cookie);
    }
    int calls = 0;
};

// A view that counts its rebuilds.
class CountingView : public RecordView {
public:
    using RecordView::RecordView;
    // Counts and does nothing else, so the number of rebuilds is exactly the number of calls.
    void Rebuild() override { ++rebuilds; }
    int32 rebuilds = 0;
};

} // namespace

TEST(Database2Test, NewLibraryAndSettings) {
    Database2 library;
    ASSERT_EQ(library.column_keys.CountItems(), 1);
    EXPECT_EQ(*library.column_keys.ItemAt(0), "name");
    EXPECT_EQ(library.next_view_group_id, 1);
    EXPECT_EQ(library.notify_enabled, 1);
    EXPECT_STREQ(library.GetExtension(), "");
    // The extension is cut to 15 characters: of these 20 letters, "a" to "o" remain.
    library.SetExtension("abcdefghijklmnopqrst");
    EXPECT_STREQ(library.GetExtension(), "abcdefghijklmno");
    // An index or id that does not exist gives null or an empty text, and a null file name gets
    // the id -1.
    EXPECT_EQ(library.RecordAt(0), nullptr);
    EXPECT_STREQ(library.FilePath(3), "");
    EXPECT_EQ(library.FindOrAddFile(nullptr), -1);
    // Emptying a library that has no records leaves no change pending and notification switched
    // on.
    library.DeleteAllRecords();
    EXPECT_EQ(library.pending_change, -1);
    EXPECT_EQ(library.notify_enabled, 1);
}

TEST(Database2Test, GroupsAndLookups) {
    TestLibrary library;
    // Null means no group and gives -1, whereas the empty text is a group of its own that is found
    // again. Group names differ by case.
    EXPECT_EQ(library.FindOrAddGroup(nullptr), -1);
    const int32 empty = library.FindOrAddGroup("");
    EXPECT_EQ(library.FindOrAddGroup(""), empty);
    EXPECT_NE(library.FindOrAddGroup("pop"), library.FindOrAddGroup("Pop"));

    Record2* ballad = TestLibrary::MakeRecord("ABC", "_id=1; Style=x; style=y; name=ABC");
    ballad->physical_or_virtual_group_id = library.FindOrAddGroup("Pop\\Ballads");
    library.InsertRecord(ballad);
    Record2* lower = TestLibrary::MakeRecord("abc", "");
    lower->physical_or_virtual_group_id = library.FindOrAddGroup("pop");
    library.InsertRecord(lower);
    Record2* loose = TestLibrary::MakeRecord("Loose", "");
    library.InsertRecord(loose);

    struct InGroup {
        const char* group;
        bool inside;
    };
    // A group holds the records of the levels below it, but the text must match whole levels:
    // "Pop" holds "Pop\Ballads", while "Po" and "Pop\" do not.
    for (const InGroup& c : {InGroup{"Pop", true}, InGroup{"Pop\\Ballads", true}, InGroup{"Po", false},
                             InGroup{"Pop\\", false}, InGroup{"pop", false}})
        EXPECT_EQ(library.IsRecordInGroup(ballad, c.group), c.inside) << c.group;

    // Names are compared without case and groups with it. Without a group the first match in the
    // list wins, so "abc" gives the record "ABC", which was inserted earlier.
    EXPECT_EQ(library.FindByName("abc", nullptr), ballad);
    EXPECT_EQ(library.FindByName("abc", "Pop\\Ballads"), ballad);
    EXPECT_EQ(library.FindByName("abc", "\\Pop\\Ballads"), ballad);
    EXPECT_EQ(library.FindByName("abc", "pop"), lower);
    // Unlike IsRecordInGroup, this lookup wants the exact group, and no record named "abc" lies
    // directly in "Pop".
    EXPECT_EQ(library.FindByName("abc", "Pop"), nullptr);
    EXPECT_EQ(library.FindByName("loose", ""), loose);
    // A leading backslash is ignored, so a lone one means the same as the empty text and finds the
    // record without a group.
    EXPECT_EQ(library.FindByName("loose", "\\"), loose);
    EXPECT_EQ(library.FindByObject(nullptr), ballad); // no kind object was made for hand-made records

    // Only plain keys become column keys, once whatever their case.
    std::vector<std::string> keys;
    for (int32 i = 0; i < library.column_keys.CountItems(); ++i)
        keys.push_back(library.column_keys.ItemAt(i)->Text());
    // "_id" is left out, "style" repeats "Style", and "name" was there from the start.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "Style"}));

    // Both helpers change the buffer in place. A slash that belongs to a name must be escaped
    // before it becomes part of a path, since GroupFromPath takes a plain "/" as a level and turns
    // "^" back into "/".
    char text[32] = "Pop/AC/DC";
    GroupFromPath(text);
    EXPECT_STREQ(text, "Pop\\AC\\DC");
    std::strcpy(text, "AC/DC");
    EscapeGroupForPath(text);
    EXPECT_STREQ(text, "AC^DC");
    GroupFromPath(text);
    EXPECT_STREQ(text, "AC/DC");
}

TEST(Database2Test, SaveNamesFilesSafelyAndStampsCreationDate) {
    FolderLibrary f;
    struct tm local = {};
    // tm_year counts from 1900 and tm_mon from 0, so month 1 is the February of the expected text.
    // With tm_isdst at -1, mktime itself works out whether daylight saving applies, and the
    // expected local time holds in any time zone.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    // The clock is not handed to the library. Having it in scope is what fixes the time that Save
    // stamps.
    CxManualClock clock((int64(mktime(&local)) + 11644473600LL) * 1000000);

    ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord("Verse", "name=Verse"), nullptr, nullptr, false), 0);
    const std::string verse = TempFolder::Read(f.folder / "Verse.qvTEST");
    EXPECT_EQ(
        verse,
        "#This is a library file. Feel free to edit it in a text editor as long as you know what you "
        "are doing.\r\nname=Verse; creationdate=2024-02-03; creationdatetime=2024-02-03 09:05:07; \r\n");

    // A creation date that is already present is kept, and no creationdatetime is added beside it:
    // the line ends right after the 1999 tag.
    ASSERT_EQ(
        f.library.Save(TestLibrary::MakeRecord("Verse", "creationdate=1999"), "Pop\\Ballads", nullptr, false),
        0);
    EXPECT_TRUE(TempFolder::Exists(f.folder / "Pop/Ballads/Verse.qvTEST"));
    EXPECT_NE(TempFolder::Read(f.folder / "Pop/Ballads/Verse.qvTEST").find("creationdate=1999; \r\n"),
              std::string::npos);

    struct Naming {
        const char* name;
        const char* group;
        const char* file;
    };
    // A slash inside a name or level becomes "^", characters such as "<" and ":" become "_", and a
    // leading dot becomes "_" so that the file is not hidden. Thus "../evil" gives "_.^evil" and
    // cannot climb out of the folder, and the level ".." turns into "__".
    const Naming kNames[] = {
        {"AC/DC", nullptr, "AC^DC.qvTEST"},     {"../evil", nullptr, "_.^evil.qvTEST"},
        {".hidden", nullptr, "_hidden.qvTEST"}, {"a<b>:c", "x/y\\..", "x^y/__/a_b__c.qvTEST"},
        {"Own", "Far\\Away", "Own.qvTEST"},
    };
    for (const Naming& n : kNames) {
        Record2* record = TestLibrary::MakeRecord(n.name, "");
        // The last argument is true for "Own" alone. It puts the file straight into the base
        // folder, although the record's group is "Far\Away".
        ASSERT_EQ(f.library.Save(record, n.group, nullptr, std::strcmp(n.name, "Own") == 0), 0);
        EXPECT_EQ(f.library.RecordFilePath(record), (f.folder / n.file).c_str()) << n.name;
        EXPECT_TRUE(TempFolder::Exists(f.folder / n.file)) << n.name;
    }
}

TEST(Database2Test, SaveReplacesByNameAndWritesEachFileOnce) {
    FolderLibrary f;
    ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord("Verse", "v=1"), nullptr, nullptr, false), 0);
    // The name matches without regard to case, so the new record takes the place of the old one
    // and its spelling is the one kept.
    ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord("VERSE", "v=2"), nullptr, nullptr, false), 0);
    ASSERT_EQ(f.library.CountRecords(), 1);
    EXPECT_STREQ(f.library.RecordAt(0)->name, "VERSE");

    // A one-file target: the same name and group in the same file is replaced, not kept twice.
    TestLibrary single;
    const std::string target = f.folder / "Lib.qvTEST";
    // The 1 says that the path is a file, so all records saved without a path of their own share
    // it.
    single.SetDefaultPath(target.c_str(), 1);
    for (const char* name : {"A", "B", "a"})
        ASSERT_EQ(single.Save(TestLibrary::MakeRecord(name, "k=1"), "G", nullptr, false), 0);
    // "a" replaced "A", which leaves two records, and the one at index 1 also has position 1 in
    // the file.
    ASSERT_EQ(single.CountRecords(), 2);
    EXPECT_EQ(single.RecordAt(1)->file_position, 1);

    gReplaceCalls = 0;
    SetFileReplaceFunction(CountingReplace);
    EXPECT_EQ(single.SaveModified(), 0);
    EXPECT_EQ(gReplaceCalls, 0); // nothing dirty
    // Both records lie in the same file, so two dirty marks must lead to one replacement.
    single.RecordAt(0)->is_dirty = 1;
    single.RecordAt(1)->is_dirty = 1;
    EXPECT_EQ(single.SaveModified(), 0);
    EXPECT_EQ(gReplaceCalls, 1);

    // A failed write keeps the dirty marks.
    single.RecordAt(0)->is_dirty = 1;
    SetFileReplaceFunction(FailingReplace);
    // The mark has to survive the failure, or the next SaveModified would skip the record and its
    // change would never reach the disk.
    EXPECT_EQ(single.SaveModified(), -1);
    EXPECT_EQ(single.RecordAt(0)->is_dirty, 1);
    // Null brings back the usual replacement. The function is shared by all libraries, so leaving
    // the failing one in place would upset later tests.
    SetFileReplaceFunction(nullptr);
    EXPECT_EQ(single.SaveModified(), 0);
    EXPECT_EQ(single.RecordAt(0)->is_dirty, 0);
}

TEST(Database2Test, DeleteHidesLoneFilesAndMarksSharedOnes) {
    FolderLibrary f;
    ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord("Verse", ""), nullptr, nullptr, false), 0);
    // A file whose only record is deleted is not erased but renamed with a leading dot.
    f.library.DeleteRecord(f.library.FindByName("Verse", nullptr));
    EXPECT_TRUE(TempFolder::Exists(f.folder / ".Verse.qvTEST"));
    EXPECT_FALSE(TempFolder::Exists(f.folder / "Verse.qvTEST"));
    ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord("Verse", ""), nullptr, nullptr, false), 0);
    f.library.DeleteRecord(f.library.FindByName("Verse", nullptr));
    // The name ".Verse.qvTEST" is taken by the first deletion, so the second file gets ".1" at its
    // end and both are kept.
    EXPECT_TRUE(TempFolder::Exists(f.folder / ".Verse.qvTEST.1"));
    EXPECT_FALSE(TempFolder::Exists(f.folder / "Verse.qvTEST"));

    const std::string shared = f.folder / "Shared.qvTEST";
    for (const char* name : {"A", "B", "C"})
        ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord(name, ""), nullptr, shared.c_str(), false), 0);
    const std::string before = TempFolder::Read(shared);
    // Deleting from a shared file does not write at once. The records that remain are marked
    // dirty, and the next SaveModified rewrites the file without the deleted one.
    f.library.DeleteRecord(f.library.FindByName("A", nullptr));
    EXPECT_EQ(TempFolder::Read(shared), before);
    EXPECT_EQ(f.library.FindByName("B", nullptr)->is_dirty, 1);
    ASSERT_EQ(f.library.SaveModified(), 0);
    EXPECT_EQ(TempFolder::Read(shared).find("name=A"), std::string::npos);
    // Once the last record of the shared file is gone, the file is hidden in the same way as a
    // lone one.
    f.library.DeleteRecord(f.library.FindByName("B", nullptr));
    f.library.DeleteRecord(f.library.FindByName("C", nullptr));
    EXPECT_TRUE(TempFolder::Exists(f.folder / ".Shared.qvTEST"));
    // Two records named "Verse" and the three of the shared file make 5.
    EXPECT_EQ(f.library.objectsFreed, 5); // DeleteObject runs for every deleted record
}

TEST(Database2Test, BinaryRecordsAndReload) {
    FolderLibrary f;
    f.library.binary_records = 1;
    ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord("Bin", "x=1"), "G", nullptr, false), 0);
    const std::string bytes = TempFolder::Read(f.folder / "G/Bin.qvTEST");
    // The first four bytes tell a binary file from a text file, which would begin with the "#"
    // comment line.
    EXPECT_EQ(bytes.substr(0, 4), "QVBN");

    TestLibrary again;
    again.LoadAll(f.folder.Path().c_str(), "*.qvTEST", kLoadBinaryRecords);
    ASSERT_EQ(again.CountRecords(), 1);
    EXPECT_STREQ(again.RecordAt(0)->name, "Bin");
    EXPECT_STREQ(again.GroupOfRecord(again.RecordAt(0)), "G");
    // The tag was added by Save, so finding it here shows that the tags came through the binary
    // form.
    EXPECT_TRUE(again.RecordAt(0)->taglist->Has("creationdate"));
    EXPECT_EQ(again.binary_records, 1);
    CxList inFolder;
    again.RecordsInFolder(&inFolder, f.folder.Path().c_str());
    EXPECT_EQ(inFolder.CountItems(), 1);
}

TEST(Database2Test, NotificationIsBatched) {
    FolderLibrary f;
    Listener listener;
    f.library.AddListener(&listener, &Listener::Called);
    // The library owns the view once it is reset into place. The raw pointer is kept to read the
    // count.
    auto* view = new CountingView(&f.library);
    f.library.view.reset(view);

    f.library.SetNotifyEnabled(false);
    ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord("A", ""), nullptr, nullptr, false), 0);
    // While notification is off, a single change is remembered together with its record. Further
    // changes, even to the same record, clear the record but keep the first code, so one call
    // later stands for them all.
    EXPECT_EQ(f.library.pending_record, f.library.RecordAt(0));
    f.library.RecordChanged(f.library.RecordAt(0));
    f.library.RecordChanged(f.library.RecordAt(0));
    EXPECT_EQ(f.library.pending_change, kRecordAdded);
    EXPECT_EQ(f.library.pending_record, nullptr);
    EXPECT_TRUE(listener.codes.empty());
    EXPECT_EQ(view->rebuilds, 0);
    // Switching on again delivers what is pending: three changes give one listener call and one
    // rebuild.
    f.library.SetNotifyEnabled(true);
    EXPECT_EQ(listener.codes, std::vector<int32>{kRecordAdded});
    EXPECT_EQ(view->rebuilds, 1);

    // With notification on, each change is reported at once under its own code.
    f.library.RecordChanged(f.library.RecordAt(0));
    f.library.DeleteRecord(f.library.RecordAt(0));
    EXPECT_EQ(listener.codes, (std::vector<int32>{kRecordAdded, kRecordChanged, kRecordDeleted}));
    f.library.RemoveListener(&listener);
    f.library.NotifyListeners(kRecordChanged);
    EXPECT_EQ(listener.codes.size(), 3u);
}

// Listeners are removed on any thread while another notifies (a picker destroyed as its library changes):
// once RemoveListener returns the listener is neither called nor still running.
TEST(Database2Test, ARemovedListenerIsNeitherCalledNorRunningOnceRemoveListenerReturns) {
    Database2 library;
    HeldListener first;
    Listener second;
    // The order matters: listeners are called as they were added, so holding the first keeps the
    // notification from reaching the second.
    library.AddListener(&first, &HeldListener::Called);
    library.AddListener(&second, &Listener::Called);
    std::thread notifier([&] { library.NotifyListeners(kRecordChanged); });
    // Waits until the notifier is inside the first listener. Removing the second any earlier would
    // not test a removal during a notification.
    ASSERT_TRUE(first.WaitEntered());
    // Removed while the notification is held in the listener before it.
    library.RemoveListener(&second);
    first.Release();
    notifier.join();
    EXPECT_TRUE(second.codes.empty());

    // Removing the listener whose call runs on another thread waits for the call's end.
    HeldListener held;
    library.AddListener(&held, &HeldListener::Called);
    // Taken out so that the next notification runs into the held listener alone.
    library.RemoveListener(&first);
    std::thread again([&] { library.NotifyListeners(kRecordChanged); });
    ASSERT_TRUE(held.WaitEntered());
    // Written by the remover thread and read by this one, hence atomic.
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        library.RemoveListener(&held);
        removed.store(true);
    });
    // Waits until the remover has either returned or is known to be waiting. Without this, the
    // flag could be false merely because the thread had not started yet, and the next check would
    // prove nothing.
    ASSERT_TRUE(PollUntil([&] { return removed.load() || library.ListenerRemovalsWaiting() > 0; }));
    EXPECT_FALSE(removed.load());
    held.Release();
    remover.join();
    again.join();
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(library.ListenerRemovalsWaiting(), 0);
    // The count stays at 1, because this notification must no longer reach the removed listener.
    library.NotifyListeners(kRecordChanged);
    EXPECT_EQ(held.calls, 1);

    // A listener removing itself in its call does not wait for itself.
    SelfRemovingListener self;
    library.AddListener(&self, &SelfRemovingListener::Called);
    // The first call removes the listener, so the second notification finds none. If the removal
    // waited for the running call to end, this line would never return.
    library.NotifyListeners(kRecordChanged);
    library.NotifyListeners(kRecordChanged);
    EXPECT_EQ(self.calls, 1);
}

TEST(Database2Test, ViewGroupsOrderAndShownRecords) {
    TestLibrary library;
    RecordView view(&library);
    // The expected order puts "Generators" and then "Generator Presets" ahead of the other groups,
    // which follow without regard to case. Numbers within names count by value, so "7th" comes
    // before "11th".
    const char* const kRecords[][2] = {
        {"Chord 11th", "Chords"}, {"Chord 7th", "Chords"}, {"Preset", "Generator Presets"},
        {"Arp", "Generators"},    {"abc", "Beta"},         {"Zed", "alpha"}};
    for (const auto& r : kRecords) {
        Record2* record = TestLibrary::MakeRecord(r[0], "");
        record->physical_or_virtual_group_id = library.FindOrAddGroup(r[1]);
        library.InsertRecord(record);
    }
    library.ApplyViewPattern(&view, nullptr, true);
    std::vector<std::string> order;
    for (int32 i = 0; i < library.CountRecords(); ++i)
        order.push_back(library.RecordAt(i)->name);
    EXPECT_EQ(order, (std::vector<std::string>{"Arp", "Preset", "Zed", "abc", "Chord 7th", "Chord 11th"}));
    EXPECT_EQ(view.shown_records.CountItems(), 6);

    // Levels become nested groups, parents first; an empty path leaves a record without a group.
    library.ApplyViewPattern(&view, "x\\y\\{name}", false);
    EXPECT_STREQ(library.ViewGroupPath(1), "x");
    EXPECT_STREQ(library.ViewGroupPath(2), "x\\y");
    EXPECT_STREQ(library.ViewGroupPath(3), "x\\y\\Arp");
    EXPECT_EQ(library.RecordAt(0)->groupid, 3);
    // The groups are built anew by the next pattern, but the open state is carried over by path:
    // "x\y" stays open, and "x", which was not opened, stays closed.
    library.ViewGroupById(2)->expanded = 1;
    library.ApplyViewPattern(&view, "x\\y\\{missing}", false);
    uint8 expanded = 0;
    EXPECT_GE(library.FindViewGroup("x\\y", &expanded), 1);
    EXPECT_EQ(expanded, 1);
    EXPECT_GE(library.FindViewGroup("x", &expanded), 1);
    EXPECT_EQ(expanded, 0);
    library.ApplyViewPattern(&view, "{missing}", false);
    EXPECT_EQ(library.RecordAt(0)->groupid, -1);
    EXPECT_EQ(library.FindOrAddViewGroup(nullptr), -1);

    // The indexes below rely on the order checked above: 0 is "Arp", 2 is "Zed" and 3 is "abc".
    // The search ignores case and matches inside a name, so "BC" finds "abc".
    view.SetSearchText("BC");
    library.RecordAt(3)->is_selected = 1; // "abc"
    library.RecordAt(0)->is_selected = 1; // "Arp"
    library.ApplyViewPattern(&view, nullptr, true);
    ASSERT_EQ(view.shown_records.CountItems(), 1);
    EXPECT_STREQ(static_cast<Record2*>(view.shown_records.ItemAt(0))->name, "abc");
    // A record that the search hides also loses its selection, so nothing unseen stays selected.
    EXPECT_EQ(library.RecordAt(0)->is_selected, 0);
    // The search has to go before the filter is tried, since "Arp" would not pass a search for
    // "BC".
    view.SetSearchText("");
    view.SetFilterExpression("{name}$a");
    library.RecordAt(2)->inhibit_showing = 1;
    library.ApplyViewPattern(&view, nullptr, true);
    EXPECT_EQ(view.shown_records.CountItems(), 2); // Arp and abc; Zed is hidden, the rest filtered out
}

TEST(Database2Test, RemovalsWaitForNoOtherThreadsExclusiveLock) {
    FolderLibrary f;
    ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord("Kept", ""), nullptr, nullptr, false), 0);
    RecordView view(&f.library);
    // An id other than this thread's own makes the lock look as if another thread held it
    // exclusively. The four calls below must then return without doing anything; if they waited,
    // the test would hang, as nobody gives the lock up.
    f.library.lock->SetExclusiveThread(CurrentThreadId() + 1);
    f.library.DeleteRecord(f.library.RecordAt(0));
    f.library.RemoveRecord(f.library.RecordAt(0));
    f.library.DeleteAllRecords();
    f.library.ApplyViewPattern(&view, "{name}", true);
    EXPECT_EQ(f.library.CountRecords(), 1);
    EXPECT_EQ(f.library.view_group_list.CountItems(), 0);
    EXPECT_TRUE(TempFolder::Exists(f.folder / "Kept.qvTEST"));
    // The id 0 stands for no holder, after which the same removal goes through.
    f.library.lock->SetExclusiveThread(0);
    f.library.RemoveRecord(f.library.RecordAt(0));
    EXPECT_EQ(f.library.CountRecords(), 0);
    EXPECT_TRUE(TempFolder::Exists(f.folder / "Kept.qvTEST")); // removing leaves files alone
}

// A browser's view regroups on its own thread some time after a removal; until then a message to the
// browser asks it for its selected record. A removed record is gone from the view at once, so that asking
// never reads a freed record (a companion's registration empties the instrument library this way).
TEST(Database2Test, ARemovedRecordLeavesTheBrowsersViewAtOnce) {
    // Leaves out the regrouping, so whatever the checks find in the view was done by the removal
    // itself.
    struct RegroupsLater : RecordView {
        using RecordView::RecordView;
        void RegroupOnOwnThread() override {}
    };
    // Lambdas without a capture convert to plain function pointers, which lets the three ways of
    // removing share one loop. The last has no use for the selected record.
    const struct {
        const char* removal;
        void (*remove)(TestLibrary& library, Record2* selected);
    } kCases[] = {
        {"DeleteRecord", [](TestLibrary& library, Record2* selected) { library.DeleteRecord(selected); }},
        {"RemoveRecord", [](TestLibrary& library, Record2* selected) { library.RemoveRecord(selected); }},
        {"DeleteAllRecords", [](TestLibrary& library, Record2*) { library.DeleteAllRecords(); }},
    };
    for (const auto& c : kCases) {
        FolderLibrary f;
        for (const char* name : {"Kept", "Chosen"})
            ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord(name, ""), nullptr, nullptr, false), 0);
        f.library.view = std::make_unique<RegroupsLater>(&f.library);
        RecordView& view = *f.library.view;
        // Fills the list of shown records, which has to happen before a record can be looked up
        // and selected in the view.
        f.library.ApplyViewPattern(&view, nullptr, true);
        Record2* chosen = view.FindNamed("Chosen", nullptr);
        ASSERT_NE(chosen, nullptr) << c.removal;
        view.SelectRecord(chosen, false);
        ASSERT_EQ(view.SelectedRecordAt(0), chosen);
        // From here on the pointer may refer to a freed record, so it is not used again.
        c.remove(f.library, chosen);
        EXPECT_EQ(view.SelectedRecordAt(0), nullptr) << c.removal;
        // One record is left after the first two removals and none after the third. Comparing with
        // the library's count covers both.
        EXPECT_EQ(view.shown_records.CountItems(), f.library.CountRecords()) << c.removal;
    }
}

TEST(Database2Test, LibraryPathsBelowTheDataFolder) {
    // Exactly one slash joins the folder and the name, whether or not the folder ends in one.
    // Backslashes in the name become slashes, and an empty name gives the folder itself.
    EXPECT_EQ(LibraryPath("/data/VellatoneV3", kGuitarChordsFile), "/data/VellatoneV3/DB/GuitarChords.qvDAT");
    EXPECT_EQ(LibraryPath("/data/VellatoneV3/", "TrackTemplates\\Tracks.qvTRAK"),
              "/data/VellatoneV3/TrackTemplates/Tracks.qvTRAK");
    EXPECT_EQ(LibraryPath("/data", ""), "/data");
    EXPECT_EQ(gChordDB, nullptr);
}

TEST(Database2Test, SaveAndRemoveRecordsWritesThenRemoves) {
    FolderLibrary f;
    const std::string shared = f.folder / "Shared.qvTEST";
    // Saving appends, so "A" is at index 0, "B" at 1 and "Own", saved below, at 2.
    for (const char* name : {"A", "B"})
        ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord(name, "v=1"), nullptr, shared.c_str(), false), 0);
    ASSERT_EQ(f.library.Save(TestLibrary::MakeRecord("Own", "v=1"), nullptr, nullptr, false), 0);
    f.library.RecordAt(0)->taglist->Set("v", "2");
    f.library.RecordAt(0)->is_dirty = 1;
    CxList records;
    records.AddItem(f.library.RecordAt(0));
    records.AddItem(f.library.RecordAt(2));
    // The changed record must be written before it leaves the list, or "v=2" would be lost. Unlike
    // DeleteRecord, this leaves the files where they are, so "Own.qvTEST" is still there.
    EXPECT_EQ(f.library.SaveAndRemoveRecords(&records), 0);
    ASSERT_EQ(f.library.CountRecords(), 1);
    EXPECT_STREQ(f.library.RecordAt(0)->name, "B");
    EXPECT_NE(TempFolder::Read(shared).find("v=2; "), std::string::npos);
    EXPECT_TRUE(TempFolder::Exists(f.folder / "Own.qvTEST"));
}

TEST(Database2Test, WithoutADefaultFolderNothingIsWrittenAnywhere) {
    TestLibrary library;
    library.SetExtension("qvTEST");
    Record2* record = TestLibrary::MakeRecord("Loose", "");
    // Without a folder there is no path to write to. Save still reports success, and the record
    // stays in memory without a file and marked dirty.
    EXPECT_EQ(library.Save(record, nullptr, nullptr, false), 0);
    EXPECT_EQ(record->file_id, -1);
    EXPECT_EQ(record->is_dirty, 1);
    // The relative name looks into the working folder, where a path built from an empty base would
    // end up.
    EXPECT_FALSE(TempFolder::Exists("Loose.qvTEST"));
}

// The tags a record is written with read back as the same tags: a group's leading slashes are dropped
// only where what is left reads back as written.
TEST(Database2Test, WrittenTagsReadBackAsWritten) {
    struct Case {
        const char* tags;
        const char* written;
    };
    // "/Jazz" and "//Jazz" lose all their leading slashes. A lone "/" is kept because nothing
    // would be left, and "/ chords" because the rest would begin with a blank.
    const Case kCases[] = {
        {"group=/Jazz; mood=calm", "group=Jazz; mood=calm; "},
        {"group=/; mood=calm", "group=/; mood=calm; "},
        {"group=//Jazz", "group=Jazz; "},
        {"group=\"/ chords\"; mood=calm", "group=/ chords; mood=calm; "},
    };
    TestLibrary library;
    for (const Case& c : kCases) {
        Record2 record;
        record.taglist = TagSetParse(c.tags);
        PropertyList out;
        library.WriteRecord(&record, &out);
        // The length is passed along, so the text is taken whole without relying on a terminator.
        const std::string written(out.Text(), size_t(out.TextLength()));
        EXPECT_EQ(written, c.written) << c.tags;
        // The written line is parsed and written once more. Equal texts show that nothing was lost
        // or changed on the way.
        PropertyList line(written.c_str(), nullptr);
        Record2 reread;
        ASSERT_EQ(library.ReadRecord(&reread, &line), 0);
        PropertyList again;
        library.WriteRecord(&reread, &again);
        EXPECT_EQ(std::string(again.Text(), size_t(again.TextLength())), written) << c.tags;
        // The record lives on the stack and was not inserted, so the object made while reading it
        // has to be freed by hand.
        library.DeleteObject(&reread);
    }
}

TEST(Database2Test, KeyMenuListsTheColumnKeysAsAsked) {
    Database2 library;
    for (const char* key : {"Artist", "group", "group2", "mood", "NAME", "tempo"})
        library.AddColumnKey(key);
    // "name" is there from the start, so "NAME" is not added again.
    EXPECT_EQ(library.column_keys.CountItems(), 6);

    // Turns a menu into one line of text: a separator is shown as "-", a marked item gets a "*",
    // and each entry ends with a blank.
    const auto labels = [](const std::vector<GeneratorMenuItem>& items) {
        std::string text;
        for (const GeneratorMenuItem& item : items)
            text += (item.kind == GeneratorMenuItem::Kind::kSeparator ? std::string("-")
                                                                      : std::string(item.label.Text())) +
                    (item.marked ? "*" : "") + " ";
        return text;
    };
    struct Case {
        Database2::KeyMenuFlags flags;
        const char* current;
        const char* expected;
    };
    // "group2" never gets an item of its own beside "group", and "name" appears only when asked
    // for. If the current key is null or unknown, the first key is marked, here "Artist". "file"
    // is no column key but is sorted in among them.
    const Case cases[] = {
        {{}, "mood", "Artist group mood* tempo "},
        {{.name = true}, nullptr, "Artist* group mood name tempo "},
        {{.none = true, .any = true, .file = true}, "Any", "None - Any* - Artist file group mood tempo "},
        {{.file = true}, "unknown", "Artist* file group mood tempo "},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.expected);
        // The keys as a load leaves them: sorted ignoring case.
        library.column_keys.MakeEmpty();
        for (const char* key : {"Artist", "group", "group2", "mood", "name", "tempo"})
            library.AddColumnKey(key);
        EXPECT_EQ(labels(library.BuildKeyMenu(nullptr, 0, one.current, one.flags)), one.expected);
    }

    int context = 0;
    // The items are "Artist", "group" and "mood", so index 2 is the marked one. Its message
    // carries the context pointer and the key's name, which is how the receiver learns what was
    // chosen.
    const std::vector<GeneratorMenuItem> items = library.BuildKeyMenu(&context, FourCC("KeyM"), "mood", {});
    ASSERT_NE(items[2].message, nullptr);
    EXPECT_EQ(items[2].message->what, FourCC("KeyM"));
    void* pointer = nullptr;
    const char* name = nullptr;
    EXPECT_EQ(items[2].message->FindPointer("context", &pointer), 0);
    EXPECT_EQ(pointer, &context);
    EXPECT_EQ(items[2].message->FindString("name", &name), 0);
    EXPECT_STREQ(name, "mood");
    // With a message code of 0 the items carry no message.
    EXPECT_EQ(library.BuildKeyMenu(nullptr, 0, nullptr, {}).front().message, nullptr);

    Database2 bare;
    // A new library already holds "name", so the list is emptied first. The menu then shows a
    // placeholder instead of having no items.
    bare.column_keys.MakeEmpty();
    const std::vector<GeneratorMenuItem> empty = bare.BuildKeyMenu(nullptr, 0, nullptr, {});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_STREQ(empty[0].label.Text(), "<no items found>");
}
