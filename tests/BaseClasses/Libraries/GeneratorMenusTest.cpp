/*
 * Checks the two menus built from the generator registry: the rhythm menu is filled straight from
 * it, the generator menu from a PhraseDB into which the registry's generators were stored first.
 * In both, the name passed in decides which item is marked. The caller's routing values are
 * expected back on the rhythm items.
 */
#include "BaseClasses/Libraries/GeneratorMenus.h"

#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <gtest/gtest.h>

namespace {

// Flattens the top level into strings so one comparison checks both content and order. A separator
// becomes "-"; the items inside a submenu are not listed.
std::vector<std::string> Labels(const std::vector<GeneratorMenuItem>& items) {
    std::vector<std::string> labels;
    for (const GeneratorMenuItem& item : items)
        labels.push_back(item.kind == GeneratorMenuItem::Kind::kSeparator ? "-" : item.label.Text());
    return labels;
}

} // namespace

TEST(GeneratorMenusTest, RhythmGeneratorMenu) {
    GeneratorRegistry registry;
    BuildGeneratorRegistry(registry);
    // Used for its address alone: the items must hand back this same pointer as target and as
    // extra.
    int marker = 0;
    const std::vector<GeneratorMenuItem> plain =
        FillRhythmGeneratorMenu(registry, "Euclidean Rhythm", "phrasefield", &marker, &marker, 7, nullptr);
    const std::vector<std::string> expected = {"Manual Editing",
                                               "-",
                                               "Schillinger's Interference",
                                               "Subdivision",
                                               "Polyrhythm",
                                               "Generic Rhythm",
                                               "Probabilistic Rhythm",
                                               "Euclidean Rhythm",
                                               "Smooth Rhythm",
                                               "Bass Rhythm",
                                               "Simple Intervals",
                                               "Toggle Intervals"};
    EXPECT_EQ(Labels(plain), expected);
    int32 marked = 0;
    for (const GeneratorMenuItem& item : plain) {
        // Manual Editing is an ordinary item as well, so it must carry the same code and routing
        // values as the generators.
        if (item.kind != GeneratorMenuItem::Kind::kItem)
            continue;
        EXPECT_EQ(item.code, kRhythmGeneratorPicked);
        EXPECT_EQ(item.name, item.label);
        EXPECT_EQ(item.target, &marker);
        EXPECT_EQ(item.cookie, 7);
        EXPECT_EQ(item.extraField, CxString("phrasefield"));
        EXPECT_EQ(item.extra, &marker);
        marked += item.marked ? 1 : 0;
    }
    // Counting the marks rules out a second one; the next check ties the single mark to index 7,
    // Euclidean Rhythm.
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(plain[7].marked);

    // The shared rhythms come between two separators; a lower-case name marks nothing.
    GeneratorMenuItem shared;
    shared.label = "Verse Groove";
    shared.code = kSharedRhythmPicked;
    const std::vector<GeneratorMenuItem> offered = {shared};
    const std::vector<GeneratorMenuItem> withShared =
        FillRhythmGeneratorMenu(registry, "euclidean rhythm", nullptr, nullptr, nullptr, 0, &offered);
    // The two additions are the submenu at 2 and its closing separator at 3, so the generators
    // start at 4 instead of 2.
    ASSERT_EQ(withShared.size(), plain.size() + 2);
    EXPECT_EQ(withShared[2].kind, GeneratorMenuItem::Kind::kSubmenu);
    EXPECT_EQ(withShared[2].label, CxString("Shared Rhythms"));
    ASSERT_EQ(withShared[2].submenu.size(), 1u);
    EXPECT_EQ(withShared[2].submenu[0].code, kSharedRhythmPicked);
    EXPECT_EQ(withShared[3].kind, GeneratorMenuItem::Kind::kSeparator);
    for (const GeneratorMenuItem& item : withShared) {
        EXPECT_FALSE(item.marked);
        // The null field name passed above arrives as an empty string.
        EXPECT_TRUE(item.extraField.Length() == 0);
    }
}

TEST(GeneratorMenusTest, GeneratorMenuListsTheGeneratedRecords) {
    GeneratorRegistry registry;
    BuildGeneratorRegistry(registry);
    PhraseDB library("", "");
    library.StoreGenerators(registry);
    // A phrase without a generator shares the library, to show that the menu leaves it out.
    PhraseDefinition plain;
    plain.name = "Just Notes";
    library.StorePhrase(plain, "Riffs");
    // Storing again replaces the record's definition.
    library.StoreGenerators(registry);
    const std::vector<GeneratorMenuItem> items = FillGeneratorMenu(library, "Bass Generator", nullptr, 3);
    ASSERT_EQ(int32(items.size()), registry.CountPhraseGenerators());
    for (int32 i = 0; i < registry.CountPhraseGenerators(); ++i) {
        EXPECT_EQ(items[size_t(i)].name, registry.PhraseGeneratorAt(i)->name);
        EXPECT_EQ(items[size_t(i)].code, kGeneratorPicked);
        // Comparing the mark with the name match catches a missing mark as well as an extra one.
        EXPECT_EQ(items[size_t(i)].marked, items[size_t(i)].name == CxString("Bass Generator"));
    }
    // The extra record is "Just Notes"; storing the generators twice added no duplicates.
    EXPECT_EQ(library.CountRecords(), registry.CountPhraseGenerators() + 1);
}
