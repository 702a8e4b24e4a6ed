// How a browser narrows, selects and regroups a library through its record view, keeps its open groups
// across runs, and names or tags the records the user selected.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BaseClasses/Libraries/RecordSelection.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "TestLibrary.h"

namespace {

// A library filled from pairs of record name and group, with one view over it. A test that needs
// records builds its own, so marks, filters and open groups never carry over from one test to the
// next.
struct Fixture {
    explicit Fixture(const std::vector<std::pair<const char*, const char*>>& records) : view(&library) {
        for (const auto& [name, group] : records) {
            Record2* record = TestLibrary::MakeRecord(name, "");
            record->physical_or_virtual_group_id = library.FindOrAddGroup(group);
            library.InsertRecord(record);
        }
        // Applied once, after the loop, so the shown list is built from the complete library with
        // every record already in its group.
        library.ApplyViewPattern(&view, nullptr, true);
    }
    // No group is given, so the record is found in whichever group it lies. The search is not
    // limited to the shown records either: tests use it to read the marks of records that a filter
    // or inhibit_showing keeps out of the list.
    Record2* Named(const char* name) { return view.FindNamed(name, nullptr); }
    std::vector<std::string> Shown() const {
        std::vector<std::string> names;
        for (int32 i = 0; i < view.shown_records.CountItems(); ++i)
            names.push_back(static_cast<Record2*>(view.shown_records.ItemAt(i))->name);
        return names;
    }
    // The view holds the address of the library. Members are built in the order declared and
    // destroyed in reverse, so the library must stay above the view to outlive it.
    TestLibrary library;
    RecordView view;
};

TEST(RecordViewBrowsingTest, SearchMatchesAnywhereInTheNameIgnoringCase) {
    Fixture f({{"Piano", "Keys"}, {"Bass", "Low"}});
    struct Case {
        const char* search;
        std::vector<std::string> shown;
    } const kCases[] = {
        {"no", {"Piano"}}, {"PIA", {"Piano"}}, {"pianos", {}}, {"", {"Piano", "Bass"}}, {"s", {"Bass"}},
    };
    for (const Case& c : kCases) {
        // Each search starts again from the whole library rather than from the last result: after
        // "pianos" has left nothing, the empty search brings both records back.
        f.view.SetFilter(c.search, nullptr, false);
        EXPECT_EQ(f.Shown(), c.shown) << c.search;
    }
}

TEST(RecordViewBrowsingTest, FilteredAndHiddenRecordsLoseTheirSelection) {
    Fixture f({{"Piano", "Keys"}, {"Bass", "Low"}, {"Secret", "Low"}});
    // Inhibited before SelectAll, which marks it all the same. The filter then clears the mark of
    // Bass, which it rejects, but not that of Secret.
    f.Named("Secret")->inhibit_showing = 1;
    f.library.SelectAll(true);
    f.view.SetFilter("", "{name}==Piano", false);
    EXPECT_EQ(f.Shown(), (std::vector<std::string>{"Piano"}));
    EXPECT_EQ(f.Named("Bass")->is_selected, 0);
    // A hidden record keeps its mark, as it was never judged.
    EXPECT_EQ(f.Named("Secret")->is_selected, 1);
    EXPECT_EQ(f.view.SelectedRecordAt(0), f.Named("Piano"));
    // The index counts records that are both shown and selected. Secret still carries its mark but
    // is not shown, so Piano is the only one and index 1 is past the end.
    EXPECT_EQ(f.view.SelectedRecordAt(1), nullptr);
    f.view.ClearSelection();
    EXPECT_EQ(f.view.SelectedRecordAt(0), nullptr);
}

TEST(RecordViewBrowsingTest, GroupSelectionTakesSubgroupsButNotLookalikes) {
    Fixture f({{"A", "Pop"}, {"B", "Pop\\Ballads"}, {"C", "Popular"}});
    // A subgroup counts only where the path goes on with a backslash: "Pop\Ballads" lies under
    // "Pop", while "Popular" merely starts with the same letters.
    f.view.SelectGroupOrName(nullptr, "Pop");
    EXPECT_EQ(f.Named("A")->is_selected, 1);
    EXPECT_EQ(f.Named("B")->is_selected, 1);
    EXPECT_EQ(f.Named("C")->is_selected, 0);
    // A name picks that record alone; a leading backslash on the group is dropped.
    f.view.SelectGroupOrName("c", "\\Popular");
    EXPECT_EQ(f.Named("A")->is_selected, 0);
    EXPECT_EQ(f.Named("C")->is_selected, 1);
    // FindNamed is stricter than the selection above: given a group it does not descend into
    // subgroups, so B in "Pop\Ballads" is not found under "Pop".
    EXPECT_EQ(f.view.FindNamed("B", "Pop"), nullptr);
}

TEST(RecordViewBrowsingTest, RegroupKeepsOpenGroupsUnlessTheStateSaysOtherwise) {
    Fixture f({{"A", "Pop"}, {"B", "Rock"}});
    // The index shows whether the group exists and the out value whether it is open. Both are
    // needed, as a negative index alone would not tell a closed group from an absent one.
    const auto expanded = [&](const char* path) {
        uint8 open = 0;
        return f.library.FindViewGroup(path, &open) >= 0 && open != 0;
    };
    // The flag is set on the view group itself, as a user opening it would. Regroup rebuilds the
    // groups and has to carry the flag over by path.
    f.library.ViewGroupById(f.library.FindViewGroup("Pop", nullptr))->expanded = 1;
    f.view.Regroup();
    EXPECT_TRUE(expanded("Pop"));
    EXPECT_FALSE(expanded("Rock"));
    // The value steers the next Regroup: 0 keeps what was open, 1 closes the groups and 2 opens
    // them, including "Rock", which had never been opened.
    f.library.forget_expanded_groups = 1;
    f.view.Regroup();
    EXPECT_FALSE(expanded("Pop"));
    f.library.forget_expanded_groups = 2;
    f.view.Regroup();
    EXPECT_TRUE(expanded("Rock"));
    f.view.CollapseAll();
    EXPECT_FALSE(expanded("Rock"));
    // Collapsing also empties the stored paths; otherwise a later regroup could open the groups
    // again from that list.
    EXPECT_EQ(f.library.expanded_groups.CountItems(), 0);
}

TEST(RecordViewBrowsingTest, SortPatternReordersTheLibrary) {
    Fixture f({{"b", "Z"}, {"a", "Z"}, {"c", "A"}});
    // Grouped order comes first: c leads because its group "A" sorts before "Z", and inside "Z"
    // the names decide, although b was inserted before a.
    EXPECT_EQ(f.Shown(), (std::vector<std::string>{"c", "a", "b"}));
    f.view.SetSortPattern("{name}", true);
    EXPECT_EQ(f.Shown(), (std::vector<std::string>{"a", "b", "c"}));
    // Sorting moves the records in the library itself, not just in the view, so an index taken
    // before the call may name another record afterwards.
    EXPECT_STREQ(f.library.RecordAt(0)->name, "a");
}

TEST(RecordViewBrowsingTest, ViewStateRoundTripsAndBoundsStoredGroups) {
    Fixture f({{"A", "Pop"}, {"B", "Pop\\Ballads"}, {"C", "Rock"}});
    f.library.ViewGroupById(f.library.FindViewGroup("Pop\\Ballads", nullptr))->expanded = 1;
    CxMessage stored;
    f.library.SaveViewState(&stored);
    EXPECT_EQ(stored.GetInt32("state"), 0);
    // The path of the open subgroup is stored in full. Its parent "Pop" is closed and gets no
    // entry, which the reload below confirms.
    EXPECT_STREQ(stored.GetString("grp", 0), "Pop\\Ballads");

    TestLibrary next;
    // This library has no records, so the open groups are kept as paths and can be loaded before
    // any group exists.
    next.LoadViewState(&stored);
    EXPECT_TRUE(next.IsGroupExpanded("Pop\\Ballads"));
    EXPECT_FALSE(next.IsGroupExpanded("Pop"));

    // "state" 2 opens every group whatever "grp" says; 0 without "grp" opens none.
    CxMessage all;
    all.AddInt32("state", 2);
    TestLibrary open;
    open.LoadViewState(&all);
    EXPECT_TRUE(open.IsGroupExpanded("Anything"));
    CxMessage none;
    TestLibrary closed;
    closed.LoadViewState(&none);
    EXPECT_FALSE(closed.IsGroupExpanded("Pop"));

    // A null message still rebuilds the list from the open groups.
    f.library.SaveViewState(nullptr);
    EXPECT_EQ(f.library.expanded_groups.CountItems(), 1);

    // Long and many texts are bounded.
    CxMessage hostile;
    const std::string longPath(5000, 'x');
    // Ten texts more than the limit, each longer than a path may be. The surplus entries are
    // dropped, and a kept one is cut to one character less than kLibraryPathSize.
    for (int32 i = 0; i < Database2::kMaxStoredGroups + 10; ++i)
        hostile.AddString("grp", longPath.c_str());
    TestLibrary bounded;
    bounded.LoadViewState(&hostile);
    EXPECT_EQ(bounded.expanded_groups.CountItems(), Database2::kMaxStoredGroups);
    EXPECT_EQ(bounded.expanded_groups.ItemAt(0)->Length(), kLibraryPathSize - 1);
}

TEST(RecordViewBrowsingTest, CommonTagsShowAgreementAndDisagreement) {
    Fixture f({{"A", "G"}, {"B", "G"}, {"C", "G"}});
    for (const char* name : {"A", "B", "C"}) {
        // The old tag set is deleted because the pointer is overwritten just below. Until then it
        // must not be read.
        delete f.Named(name)->taglist;
        // Building the fixture may leave change marks behind, so these and the library's own are
        // cleared; the marks checked at the end then stem from the tag calls.
        f.Named(name)->is_dirty = 0;
    }
    f.library.modified = 0;
    f.Named("A")->taglist = TagSetParse("mood=dark; rock; fast; ");
    f.Named("B")->taglist = TagSetParse("mood=dark; rock; ");
    f.Named("C")->taglist = TagSetParse("mood=calm; rock; fast; ");
    CxList all;
    for (const char* name : {"A", "B", "C"})
        all.AddItem(f.Named(name));
    TagSet common;
    // Three outcomes in one pass: "mood" is dark, dark and calm, so it gets the placeholder;
    // "rock" is in all three and stays; "fast" is not in B and drops out.
    CommonTags(all, &common);
    CxString value;
    ASSERT_TRUE(common.GetValue("mood", value));
    EXPECT_STREQ(value.Text(), kMultipleValues);
    EXPECT_TRUE(common.Has("rock"));
    EXPECT_FALSE(common.Has("fast"));

    // Accepting "<multiple values>" unchanged keeps each record's own value, and every record changed
    // is marked for saving.
    EXPECT_EQ(ApplyTagToRecords(all, "mood", "feel", kMultipleValues), 3);
    EXPECT_TRUE(f.Named("A")->taglist->ValueEquals("feel", "dark"));
    EXPECT_TRUE(f.Named("C")->taglist->ValueEquals("feel", "calm"));
    EXPECT_EQ(f.Named("B")->is_dirty, 1);
    EXPECT_EQ(f.library.modified, 1);
    // The result counts the records changed, not those passed in: only A and C carried "fast".
    EXPECT_EQ(RemoveTagFromRecords(all, "fast"), 2);
    EXPECT_FALSE(f.Named("A")->taglist->Has("fast"));
}

TEST(RecordViewBrowsingTest, SelectionQuestionNamesUpToThreeRecords) {
    Fixture f({{"A", "G"}, {"B", "G"}, {"C", "G"}, {"D", "G"}});
    struct Case {
        std::vector<const char*> selected;
        const char* question;
    } const kCases[] = {
        {{}, ""},
        {{"A"}, "Do you really want to delete 'A'?"},
        {{"A", "B"}, "Do you really want to delete 'A' and 'B'?"},
        {{"A", "B", "C"}, "Do you really want to delete 'A', 'B' and 'C'?"},
        {{"A", "B", "C", "D"}, "Do you really want to delete 'A', 'B' and 2 other phrases?"},
    };
    // From four records on, two are named and the rest counted: A to D give 4 - 2 = 2 others, with
    // the noun in the plural. An empty selection gives an empty text, without even the opening
    // words.
    for (const Case& c : kCases) {
        f.library.SelectAll(false);
        for (const char* name : c.selected)
            f.Named(name)->is_selected = 1;
        EXPECT_STREQ(
            BuildSelectionQuestion(&f.view, "Do you really want to delete", "phrase", nullptr).Text(),
            c.question);
    }
    // Records that do not count are neither named nor counted.
    f.library.SelectAll(true);
    // Four records are marked but three pass, so the form with three names is used. The filter has
    // to run before the count chooses the form.
    const auto notA = [](const Record2* record) { return record->name[0] != 'A'; };
    EXPECT_STREQ(BuildSelectionQuestion(&f.view, "Q", "phrase", notA).Text(), "Q 'B', 'C' and 'D'?");
}

TEST(RecordViewBrowsingTest, Utf8CutsFallOnCharacterBoundaries) {
    // Room for five bytes and the terminator. The text has six, and cutting at five would leave
    // half of the second é, so the copy stops after four.
    char out[6];
    CopyCutUtf8(out, "ab\xC3\xA9\xC3\xA9", sizeof(out)); // "abéé": the second é does not fit
    EXPECT_STREQ(out, "ab\xC3\xA9");
    CopyCutUtf8(out, "abc", sizeof(out));
    EXPECT_STREQ(out, "abc");
}

// Another thread asks for the selected records while the browser's thread refills the shown ones: it
// gets a selected record of the library or none, never a list being rebuilt.
TEST(RecordViewBrowsingTest, TheSelectionIsReadWhileTheShownRecordsAreRefilled) {
    Fixture f({{"Piano", "Keys"}, {"Bass", "Low"}, {"Organ", "Keys"}, {"Drums", "Low"}});
    f.library.SelectAll(true);
    std::atomic<bool> done{false};
    // The reader only counts, and the check waits until the threads have joined.
    std::atomic<int32> foreign{0};
    std::thread reader([&] {
        while (!done.load()) {
            for (int32 n = 0; n < 4; ++n) {
                Record2* record = f.view.SelectedRecordAt(n);
                // Null means fewer than n + 1 records are selected at this moment, which is normal
                // while the filter changes, so the reader starts over.
                if (record == nullptr)
                    break;
                if (f.library.record_list.IndexOf(record) < 0)
                    ++foreign;
            }
        }
    });
    // Both "o" and "an" match just Piano and Organ, ignoring case. The empty search shows Bass and
    // Drums again but does not give their marks back. Round 1999 % 4 = 3 makes "an" the last
    // search.
    const char* const searches[] = {"", "o", "", "an"};
    for (int32 round = 0; round < 2000; ++round)
        f.view.SetFilter(searches[round % 4], nullptr, false);
    // Set before the join, as the reader loops until it sees this.
    done = true;
    reader.join();
    EXPECT_EQ(foreign.load(), 0);
    // The last search ("an") dropped the others' marks.
    EXPECT_EQ(f.Shown(), (std::vector<std::string>{"Organ", "Piano"}));
    EXPECT_EQ(f.view.SelectedRecordAt(0), f.Named("Organ"));
    EXPECT_EQ(f.view.SelectedRecordAt(1), f.Named("Piano"));
    EXPECT_EQ(f.view.SelectedRecordAt(2), nullptr);
}

} // namespace
