/*
 * Checks a bounded list of recent texts that is stored in a parent context's preferences. Adding a
 * text writes the list to a nested message there, Load reads it back, and the menu shows it in
 * reverse under a title. The helpers turn both the stored and the in-memory form into plain
 * strings, so the tests can compare the two orders.
 */
#include "Duolith/Widgets/TextHistory.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const std::vector<CxString>& list) {
    std::vector<std::string> out;
    for (const CxString& s : list)
        out.emplace_back(s.Text());
    return out;
}

// A parent context that carries a preference message, as a panel's context does.
struct Parent {
    // The preferences must exist before a history or Stored uses them.
    Parent() : context("panel") { context.EnsurePreferences(); }
    // Reads the stored values in order until an index is missing; a name that was never stored
    // gives an empty list.
    std::vector<std::string> Stored(const char* name) {
        CxMessage nested;
        context.Preferences()->FindMessage((std::string(name) + "_shared").c_str(), &nested);
        std::vector<std::string> values;
        const char* text = nullptr;
        for (int32 i = 0; nested.FindString("recent", &text, i) == kCxOk; ++i)
            values.emplace_back(text);
        return values;
    }
    Context context;
};

TEST(TextHistory, KeepsTheLastFifteenOfSixteenTextsNewestFirstUnderTheTitle) {
    Parent parent;
    auto* history = new TextHistory("searchbytext", &parent.context);
    std::vector<std::string> kept;
    for (int32 i = 1; i <= 16; ++i) {
        const std::string text = "t" + std::to_string(i);
        history->Add(text.c_str());
        if (i > 1)
            kept.push_back(text);
    }
    EXPECT_EQ(kept, parent.Stored("searchbytext")); // oldest first, "t1" gone
    // The title takes menu index 0, so entries start at 1: index 1 is the newest, "t16", and index
    // 15 the oldest, "t2". Index 0 and anything past the end give null.
    std::vector<std::string> menu{"Recent Entries:"};
    menu.insert(menu.end(), kept.rbegin(), kept.rend());
    EXPECT_EQ(menu, Texts(history->MenuItems()));
    EXPECT_STREQ("t16", history->EntryForMenuIndex(1));
    EXPECT_STREQ("t2", history->EntryForMenuIndex(15));
    EXPECT_EQ(nullptr, history->EntryForMenuIndex(16));
    EXPECT_EQ(nullptr, history->EntryForMenuIndex(0));
    // Only the shared form is stored in the parent.
    EXPECT_EQ(1u, parent.context.Preferences()->CountFields());
}

TEST(TextHistory, ARecordedTextKeepsItsPlaceAndTheEmptyTextCountsLikeAnyOther) {
    Parent parent;
    auto* history = new TextHistory("pe_recentgroups", &parent.context);
    // The second "Drums" neither moves nor repeats the first, while "drums" differs in case and
    // counts as a new text.
    for (const char* text : {"Drums", "Bass", "Drums", "", "drums"})
        history->Add(text);
    EXPECT_EQ((std::vector<std::string>{"Drums", "Bass", "", "drums"}), parent.Stored("pe_recentgroups"));
    // A history made again under the same name (a new panel) finds the entries; another name has none.
    auto* again = new TextHistory("pe_recentgroups", &parent.context);
    // The new object is filled from the preferences by this call.
    again->Load();
    EXPECT_EQ((std::vector<std::string>{"Drums", "Bass", "", "drums"}), Texts(again->Entries()));
    auto* other = new TextHistory("other", &parent.context);
    EXPECT_EQ((std::vector<std::string>{"Recent Entries:"}), Texts(other->MenuItems()));
}

TEST(TextHistory, AStoredFormFromAnEditedFileIsReadBounded) {
    Parent parent;
    CxMessage stored;
    std::string longEntry;
    // Each character takes two bytes, 6000 in all. The entry is cut to 4094 bytes, or 2047 whole
    // characters, so no character is split.
    for (int32 i = 0; i < 3000; ++i)
        longEntry += "\xC3\xA9";
    stored.AddString("recent", longEntry.c_str());
    // With the long entry this makes 30 values. The first 15 are read, the long one and "s1" to
    // "s14", and the rest are ignored.
    for (int32 i = 1; i < 30; ++i)
        stored.AddString("recent", ("s" + std::to_string(i)).c_str());
    parent.context.Preferences()->AddMessage("names_shared", stored);
    auto* history = new TextHistory("names", &parent.context);
    history->Load();
    const std::vector<std::string> entries = Texts(history->Entries());
    ASSERT_EQ(15u, entries.size());
    EXPECT_EQ(4094u, entries[0].size());
    EXPECT_TRUE(Utf8Text::IsWellFormed(entries[0].data(), entries[0].size()));
    EXPECT_EQ("s14", entries[14]);
    // Adding writes back the bounded form: fifteen values, the newest last.
    history->Add("new");
    const std::vector<std::string> written = parent.Stored("names");
    ASSERT_EQ(15u, written.size());
    EXPECT_EQ("s1", written[0]);
    EXPECT_EQ("new", written[14]);
}

} // namespace
