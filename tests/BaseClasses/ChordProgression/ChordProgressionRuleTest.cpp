/*
 * Checks the rules from which progressions are generated: how they are ranked and sorted, the
 * built-in sets, lookup, editing, learning and export. A rule leads from one chord to another with
 * a weight, and a set keeps start rules (no from), end rules (no to) and the rules between chords
 * in three lists. Sorting rests on the chord type rank, and lookup can fall back on simplified
 * names when no exact rule exists. Many checks address rules by index, so they depend on the order
 * in which rules are added, copied or sorted.
 */
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds rules of equal weight from the pairs, sorts them and returns "from>to" texts, so a wrong
// order shows as readable names. The list owns the rules and frees them when the function ends.
std::vector<std::string> SortedByDegree(std::vector<std::pair<const char*, const char*>> pairs) {
    RuleList list;
    list.ownsItems = true;
    for (const auto& [from, to] : pairs)
        list.AddItem(new cprule(from, to, 1.0f));
    list.SortItems(CompareRulesByDegree);
    std::vector<std::string> out;
    for (int32 i = 0; i < list.CountItems(); ++i)
        out.push_back(std::string(list.ItemAt(i)->from) + ">" + list.ItemAt(i)->to);
    return out;
}

} // namespace

TEST(ChordProgressionRuleTest, ChordTypeRanksOrderSimplerChordsFirst) {
    // A lower rank means a simpler chord, and a minor form ranks one above the major one: V 6 and
    // IIm 7, I6 12 and IIm6 13, V7 14 and IIm7 15. The flat in bVII raises the plain major's 6 to
    // 10.
    const struct {
        const char* name;
        int32 rank;
    } kCases[] = {{"V", 6},     {"IIm", 7},      {"Isus4", 8},  {"VIIdim", 9}, {"IVaug", 9}, {"I6", 12},
                  {"IIm6", 13}, {"V7", 14},      {"IIm7", 15},  {"Imaj7", 15}, {"V9", 16},   {"IIm11", 19},
                  {"V13", 20},  {"VIIm7b5", 15}, {"Vadd2", 10}, {"bVII", 10},  {"VIIIm", 7}};
    for (const auto& c : kCases)
        EXPECT_EQ(ChordTypeRank(c.name), c.rank) << c.name;

    cprule heavy("I", "V7", 1.0f);
    cprule light("I", "V", 0.5f);
    cprule plain("I", "V", 1.0f);
    // The comparison functions take pointers to list entries, which are pointers themselves, hence
    // the extra level.
    const cprule* a = &heavy;
    const cprule* b = &light;
    const cprule* c = &plain;
    // The greater weight comes first, even though V7 is the less simple chord. With equal weights
    // the rank decides, so V (6) goes before V7 (14).
    EXPECT_LT(CompareRulesByWeight(&a, &b), 0);
    EXPECT_GT(CompareRulesByWeight(&a, &c), 0);
}

TEST(ChordProgressionRuleTest, DegreeOrderPutsNumeralsInScaleOrderAndTheWildcardLast) {
    // Within one degree the flat form comes first, then the upper case numeral, then the lower
    // case one. Rules with the same from are ordered by to, so I>IV stands before I>V.
    EXPECT_EQ(
        SortedByDegree({{"?", "I"},
                        {"vii", "I"},
                        {"III", "I"},
                        {"ii", "I"},
                        {"II", "I"},
                        {"bII", "I"},
                        {"i", "I"},
                        {"I", "V"},
                        {"I", "IV"}}),
        (std::vector<std::string>{"I>IV", "I>V", "i>I", "bII>I", "II>I", "ii>I", "III>I", "vii>I", "?>I"}));
    // Both start from degree IV, so the chord type decides: the 7 ranks 14 and the maj7 15.
    EXPECT_EQ(SortedByDegree({{"IVmaj7", "I"}, {"IV7", "I"}}),
              (std::vector<std::string>{"IV7>I", "IVmaj7>I"}));
}

TEST(ChordProgressionRuleTest, BuiltInSetsHaveTheirCountsAndNormalizedGroups) {
    // Rows follow the order of kBuiltInRuleSets, since one index serves both. A new built-in set
    // needs its row at the same position, or the loop reads past the end of this table.
    const struct {
        const char* name;
        int32 start, end, rules;
    } kSets[] = {
        {"Default Major Scale Rules", 9, 5, 54},         {"Default Minor Scale Rules", 4, 3, 20},
        {"Pop Major Scale Rules", 12, 25, 167},          {"Pop Minor Scale Rules", 8, 19, 128},
        {"Dravin Major Scale Rules", 6, 5, 25},          {"Selmoth Major Scale Rules", 6, 5, 22},
        {"Dravin Harmonic Minor Scale Rules", 4, 3, 26}, {"Selmoth Harmonic Minor Scale Rules", 4, 3, 22}};
    for (int32 s = 0; s < kBuiltInRuleSetCount; ++s) {
        std::unique_ptr<ChordProgressionRule> set(kBuiltInRuleSets[s]());
        EXPECT_STREQ(set->GetName(), kSets[s].name);
        EXPECT_EQ(set->start_rules.CountItems(), kSets[s].start) << kSets[s].name;
        EXPECT_EQ(set->end_rules.CountItems(), kSets[s].end) << kSets[s].name;
        EXPECT_EQ(set->rules.CountItems(), kSets[s].rules) << kSets[s].name;
        // Every group's largest weight is 1 after normalization.
        for (int32 i = 0; i < set->rules.CountItems(); ++i) {
            // Finds the largest weight among the rules that share this rule's from, by going
            // through the whole list again for each rule.
            float largest = 0.0f;
            for (int32 j = 0; j < set->rules.CountItems(); ++j) {
                if (std::string(set->rules.ItemAt(j)->from) == set->rules.ItemAt(i)->from)
                    largest = std::max(largest, set->rules.ItemAt(j)->weight);
            }
            EXPECT_FLOAT_EQ(largest, 1.0f) << kSets[s].name << " " << set->rules.ItemAt(i)->from;
        }
    }
    std::unique_ptr<ChordProgressionRule> major(CreateDefaultMajorRules());
    EXPECT_FLOAT_EQ(major->start_rules.ItemAt(0)->weight, 1.0f);
    EXPECT_FLOAT_EQ(major->start_rules.ItemAt(1)->weight, 1.0f);
    EXPECT_FLOAT_EQ(major->start_rules.ItemAt(2)->weight, 0.1f);
    std::unique_ptr<ChordProgressionRule> dravin(CreateDravinMajorRules());
    cprule* rule = nullptr;
    ASSERT_TRUE(dravin->FindRuleTo("VIIdim", "I", &rule, false));
    EXPECT_FLOAT_EQ(rule->weight, 1.0f);
    ASSERT_TRUE(dravin->FindRuleTo("VIIdim", "VIm", &rule, false));
    // Normalizing divides a group by its largest weight, so a weight of 3 beside one of 91 becomes
    // 3/91, about 0.033, while the largest becomes 1.
    EXPECT_FLOAT_EQ(rule->weight, 3.0f / 91.0f);

    std::unique_ptr<ChordProgressionRule> pop(CreatePopMajorRules());
    pop->Sort();
    EXPECT_STREQ(pop->start_rules.ItemAt(0)->to, "I");
    EXPECT_STREQ(pop->start_rules.ItemAt(1)->to, "I7");
    EXPECT_STREQ(pop->start_rules.ItemAt(2)->to, "I9");
    major->Sort();
    // Records where the groups begin and end, so the test can ask for Imaj7, IIm and IIIm in that
    // order without knowing their sizes. If IIm or IIIm is missing, its first index stays -1 and a
    // comparison fails.
    int32 lastImaj7 = -1, firstIIm = -1, lastIIm = -1, firstIIIm = -1;
    for (int32 i = 0; i < major->rules.CountItems(); ++i) {
        const std::string from = major->rules.ItemAt(i)->from;
        if (from == "Imaj7")
            lastImaj7 = i;
        if (from == "IIm") {
            firstIIm = firstIIm < 0 ? i : firstIIm;
            lastIIm = i;
        }
        if (from == "IIIm" && firstIIIm < 0)
            firstIIIm = i;
    }
    EXPECT_LT(lastImaj7, firstIIm);
    EXPECT_LT(lastIIm, firstIIIm);
}

// Generation parses every chord a shipped set names; a name the chord library cannot read would become a
// chord without notes in the progression.
TEST(ChordProgressionRuleTest, EveryChordOfTheShippedSetsParses) {
    // Has to exist before the first ChordFromText, which looks up chord types in these libraries.
    StandardHarmonyLibraries libraries;
    for (RuleSetBuilder build : kBuiltInRuleSets) {
        std::unique_ptr<ChordProgressionRule> set(build());
        for (const RuleList* list : {&set->start_rules, &set->end_rules, &set->rules}) {
            for (int32 i = 0; i < list->CountItems(); ++i) {
                for (const char* name : {list->ItemAt(i)->from, list->ItemAt(i)->to}) {
                    // Start rules have no from and end rules no to, so these empty names are not
                    // chords to parse.
                    if (name[0] == '\0')
                        continue;
                    const Chord chord = Chord::ChordFromText(name);
                    EXPECT_GT(chord.notecount, 0) << set->GetName() << " " << name;
                    // Notes alone are not enough: the name must also have been read as a scale
                    // degree.
                    EXPECT_NE(chord.degree, 0) << set->GetName() << " " << name;
                }
            }
        }
    }
}

TEST(ChordProgressionRuleTest, SimplifiedLookupsPreferExactThenAThenBThenC) {
    // A closing 7 or maj7 is dropped, while a 7 inside the name, as in VIIm7b5, and other endings
    // such as 9 stay. "maj7" without a numeral loses just the 7.
    const struct {
        const char* name;
        const char* simplified;
    } kNames[] = {{"Imaj7", "I"},    {"IVmaj7", "IV"}, {"IIm7", "IIm"},        {"V7", "V"},
                  {"bIII7", "bIII"}, {"VII9", "VII9"}, {"VIIm7b5", "VIIm7b5"}, {"maj7", "maj"}};
    for (const auto& c : kNames)
        EXPECT_EQ(SimplifiedChordName(c.name), c.simplified) << c.name;

    ChordProgressionRule set;
    set.rules.AddItem(new cprule("IIm", "V", 1.0f));
    cprule* found = nullptr;
    // The last argument allows simplified names: IIm7 becomes IIm and meets the stored rule.
    // Without it the lookup fails and also sets the result to null, so a rule found earlier is not
    // left behind.
    EXPECT_TRUE(set.FindRuleTo("IIm7", "V", &found, true));
    EXPECT_EQ(found, set.rules.ItemAt(0));
    EXPECT_FALSE(set.FindRuleTo("IIm7", "V", &found, false));
    EXPECT_EQ(found, nullptr);
    // HasRulesTo has no such switch and simplifies by itself, so the rule leading to V answers for
    // V7.
    EXPECT_TRUE(set.HasRulesTo("V7"));
    EXPECT_FALSE(set.HasRulesTo("IV"));
    EXPECT_TRUE(set.HasRulesFrom("IIm7", true));
    EXPECT_FALSE(set.HasRulesFrom("IIm7", false));

    ChordProgressionRule pairs;
    pairs.rules.AddItem(new cprule("I", "IV", 0.5f));
    pairs.rules.AddItem(new cprule("I", "IV", 1.0f));
    pairs.rules.AddItem(new cprule("Imaj7", "IV", 1.0f));  // B for Imaj7 -> IV7
    pairs.rules.AddItem(new cprule("I", "IV7", 1.0f));     // A for Imaj7 -> IV7
    pairs.rules.AddItem(new cprule("Imaj7", "IV7", 1.0f)); // exact
    EXPECT_TRUE(pairs.FindRuleTo("I", "IV", &found, true));
    EXPECT_EQ(found, pairs.rules.ItemAt(0));
    EXPECT_TRUE(pairs.FindRuleTo("Imaj7", "IV7", &found, true));
    // The exact rule wins although it was added last, so the kind of match counts before the
    // position in the list.
    EXPECT_EQ(found, pairs.rules.ItemAt(4));
    // Without the exact rule, A (simplified from) beats B (simplified to).
    pairs.DeleteRule(pairs.rules.ItemAt(4));
    EXPECT_TRUE(pairs.FindRuleTo("Imaj7", "IV7", &found, true));
    EXPECT_EQ(found, pairs.rules.ItemAt(3));
    // Rules are deleted from the back, so the lower indices stay valid and ItemAt(2) is still the
    // B rule.
    pairs.DeleteRule(pairs.rules.ItemAt(3));
    EXPECT_TRUE(pairs.FindRuleTo("Imaj7", "IV7", &found, true));
    EXPECT_EQ(found, pairs.rules.ItemAt(2));
}

TEST(ChordProgressionRuleTest, EditsCutNamesAndCopyOnlyTheRulesPresentBefore) {
    ChordProgressionRule set;
    set.rules.AddItem(new cprule("IIm", "V", 1.0f));
    set.rules.AddItem(new cprule("IIm", "IV", 0.5f));
    set.rules.AddItem(new cprule("V", "I", 1.0f));
    // Copies go to the end with a question mark added to from; to and weight are taken over. The
    // two rules from IIm make 3 + 2 = 5.
    set.DuplicateRulesFrom("IIm");
    ASSERT_EQ(set.rules.CountItems(), 5);
    EXPECT_STREQ(set.rules.ItemAt(3)->from, "IIm?");
    EXPECT_STREQ(set.rules.ItemAt(4)->to, "IV");
    EXPECT_FLOAT_EQ(set.rules.ItemAt(4)->weight, 0.5f);

    // A name holds eleven characters, so the twelve of "VIIm7b5add13" lose their last.
    set.RenameChord("IIm?", "VIIm7b5add13");
    EXPECT_STREQ(set.rules.ItemAt(3)->from, "VIIm7b5add1");
    // The added question mark would be the twelfth character and is cut, so the copies have the
    // same from as their sources. A loop that ran to the growing end of the list would copy its
    // own copies without end.
    set.DuplicateRulesFrom("VIIm7b5add1");
    ASSERT_EQ(set.rules.CountItems(), 7);
    EXPECT_STREQ(set.rules.ItemAt(5)->from, "VIIm7b5add1");
    // Four of the seven rules begin with this name by now, the renamed pair and its two copies, so
    // the 3 returned matches the number of rules left.
    EXPECT_EQ(set.DeleteRulesFrom("VIIm7b5add1"), 3);
    set.RenameChord("V", "Fourteen-chars");
    EXPECT_STREQ(set.rules.ItemAt(2)->from, "Fourteen-ch");
}

TEST(ChordProgressionRuleTest, LearningAProgressionAddsOrStrengthensItsRules) {
    StandardHarmonyLibraries libraries;
    ChordProgression progression;
    for (const char* text : {"I", "IV", "V", "I"})
        progression.AddChord(Chord::ChordFromText(text));
    ChordProgressionRule set;
    set.LearnFromProgression(progression);
    ASSERT_EQ(set.start_rules.CountItems(), 1);
    ASSERT_EQ(set.end_rules.CountItems(), 1);
    ASSERT_EQ(set.rules.CountItems(), 3);
    EXPECT_STREQ(set.start_rules.ItemAt(0)->to, "I");
    EXPECT_STREQ(set.end_rules.ItemAt(0)->from, "I");
    EXPECT_STREQ(set.rules.ItemAt(1)->from, "IV");
    EXPECT_STREQ(set.rules.ItemAt(1)->to, "V");
    set.LearnFromProgression(progression);
    EXPECT_EQ(set.rules.CountItems(), 3);
    for (const RuleList* list : {&set.start_rules, &set.end_rules, &set.rules}) {
        // The second pass strengthens existing rules instead of adding new ones, and 0.2 after two
        // passes fits 0.1 for each. The tolerance allows for float addition.
        for (int32 i = 0; i < list->CountItems(); ++i)
            EXPECT_NEAR(list->ItemAt(i)->weight, 0.2f, 1e-6f);
    }
    ChordProgression empty;
    // Without a first or last chord there is nothing to learn, and the rule count stays at 3.
    set.LearnFromProgression(empty);
    EXPECT_EQ(set.rules.CountItems(), 3);
}

TEST(ChordProgressionRuleTest, ExportWritesTheSetAsABuilder) {
    ChordProgressionRule set;
    set.SetName("Mine");
    set.start_rules.AddItem(new cprule("", "I", 1.0f));
    set.end_rules.AddItem(new cprule("V", "", 0.5f));
    set.rules.AddItem(new cprule("I", "V", 0.25f));
    CxString text;
    ExportRulesAsCode(set, text);
    // The whole text is compared, so tabs, blank lines and \r\n are part of the result. Weights
    // are written with three decimals, and the function is called CreateRules whatever the name of
    // the set.
    EXPECT_STREQ(text.Text(),
                 "ChordProgressionRule *CreateRules(void)\r\n{\r\n\tChordProgressionRule *rules=new "
                 "ChordProgressionRule();\r\n\tstrcpy(rules->name, \"Mine\");\r\n\r\n\t//start rules:\r\n"
                 "\trules->start_rules.AddItem(new cprule(\"\", \"I\", 1.000));\r\n"
                 "\r\n\r\n\t//end rules:\r\n"
                 "\trules->end_rules.AddItem(new cprule(\"V\", \"\", 0.500));\r\n"
                 "\r\n\r\n\t//rules:\r\n"
                 "\trules->rules.AddItem(new cprule(\"I\", \"V\", 0.250));\r\n"
                 "\r\n\treturn rules;\r\n}\r\n");
}
