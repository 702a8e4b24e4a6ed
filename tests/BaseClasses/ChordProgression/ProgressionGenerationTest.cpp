#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ProgressionGenerationTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobalRandomState(); }

    StandardHarmonyLibraries libraries;
};

bool SameChord(const Chord& a, const char* text) {
    const Chord b = Chord::ChordFromText(text);
    return a.degree == b.degree && a.base == b.base && a.basealter == b.basealter &&
           a.notecount == b.notecount && std::equal(a.notes, a.notes + a.UsedNoteCount(), b.notes);
}

// The rule texts whose chord is the given chord (several texts may name one chord).
std::vector<std::string> TextsOf(const ChordProgressionRule& set, const Chord& chord, bool asStart) {
    std::vector<std::string> texts;
    for (const RuleList* list : {&set.start_rules, &set.rules}) {
        for (int32 i = 0; i < list->CountItems(); ++i) {
            if (asStart && list != &set.start_rules)
                continue;
            const char* to = list->ItemAt(i)->to;
            if (SameChord(chord, to))
                texts.emplace_back(to);
        }
    }
    return texts;
}

} // namespace

TEST_F(ProgressionGenerationTest, DiversityFlattensOrReversesTheTickets) {
    ChordProgressionRule set;
    for (float weight : {0.05f, 0.5f, 1.0f, 0.1f})
        set.rules.AddItem(new cprule("I", "V", weight));
    const struct {
        float diversity;
        int32 tickets[4];
    } kCases[] = {{0.0f, {1, 10, 20, 2}}, {0.5f, {10, 10, 10, 10}}, {1.0f, {19, 10, 1, 18}}};
    for (const auto& c : kCases) {
        PrepareWeightedChoice(&set, c.diversity);
        int32 sum = 0;
        for (int32 i = 0; i < 4; ++i) {
            EXPECT_EQ(set.rules.ItemAt(i)->baseTickets, c.tickets[i]) << c.diversity << " " << i;
            sum += c.tickets[i];
        }
        EXPECT_EQ(set.rules.ItemAt(0)->groupRemaining, sum);
    }
    std::unique_ptr<ChordProgressionRule> major(CreateDefaultMajorRules());
    PrepareWeightedChoice(major.get(), 0.0f);
    std::vector<int32> fromI;
    for (int32 i = 0; i < major->rules.CountItems(); ++i) {
        if (std::string(major->rules.ItemAt(i)->from) == "I")
            fromI.push_back(major->rules.ItemAt(i)->baseTickets);
    }
    EXPECT_EQ(fromI, (std::vector<int32>{10, 6, 20, 20, 18}));
}

TEST_F(ProgressionGenerationTest, TicketsFallIntoTheRulesInListOrder) {
    EXPECT_EQ(ChordProgressionRule::TicketFromRandom(uint32(0.30f * 32767.0f) + 1, 40), 12);
    EXPECT_EQ(ChordProgressionRule::TicketFromRandom(uint32(0.995f * 32767.0f), 40), 39);
    EXPECT_EQ(ChordProgressionRule::TicketFromRandom(0x10000u, 40), 0);

    // Two rules of one ticket each, drawn without replacement: each once, then the group refills.
    ChordProgressionRule set;
    set.rules.AddItem(new cprule("I", "IV", 0.05f));
    set.rules.AddItem(new cprule("I", "V", 0.05f));
    PrepareWeightedChoice(&set, 0.0f);
    const cprule* first = set.DrawRule("I", true);
    const cprule* second = set.DrawRule("I", true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(set.rules.ItemAt(0)->groupRemaining, 0);
    EXPECT_NE(set.DrawRule("I", true), nullptr);
    EXPECT_EQ(set.rules.ItemAt(0)->groupRemaining, 1);
    // A chord without rules of its own uses those of its simplified name; an unknown one has none.
    EXPECT_NE(set.DrawRule("Imaj7", false), nullptr);
    EXPECT_EQ(set.DrawRule("V", false), nullptr);
    EXPECT_EQ(set.DrawRule(nullptr, false), nullptr);
}

TEST_F(ProgressionGenerationTest, EveryBuiltInSetGivesChordsOfItsRulesForManySeeds) {
    const char* const kNeighbours[][2] = {{nullptr, nullptr}, {"V", nullptr}, {nullptr, "I"}, {"IIm7", "V7"}};
    for (int32 s = 0; s < kBuiltInRuleSetCount; ++s) {
        std::unique_ptr<ChordProgressionRule> set(kBuiltInRuleSets[s]());
        set->Sort();
        for (int32 seed = 0; seed < 12; ++seed) {
            ResetGlobalRandomState();
            for (int32 skip = 0; skip < seed * 7; ++skip)
                RandomNext();
            for (int32 count = 1; count <= 8; ++count) {
                const auto& neighbours = kNeighbours[(seed + count) % 4];
                const bool consume = seed % 2 == 0;
                const float diversity = float(seed % 3) * 0.5f;
                ChordProgression target;
                const int32 status = GenerateProgression(set.get(), target, count, consume, float(seed % 2),
                                                         diversity, neighbours[0], neighbours[1]);
                const std::string where = std::string(set->GetName()) + " seed " + std::to_string(seed) +
                                          " count " + std::to_string(count);
                EXPECT_TRUE(status == 0 || status == kGenerateNoPrevious || status == kGenerateNoNext)
                    << where;
                ASSERT_EQ(target.CountChords(), count) << where;
                EXPECT_EQ(std::string(target.GetName()),
                          std::string("Generated from '") + set->GetName() + "'");
                if (neighbours[0] == nullptr) {
                    EXPECT_FALSE(TextsOf(*set, *target.ChordAt(0), true).empty()) << where;
                }
                // The walk may go on from before a dead end or a failed close, so a chord need not follow
                // the one before it; every chord is one the rules lead to.
                for (int32 i = 1; i < count; ++i)
                    EXPECT_FALSE(TextsOf(*set, *target.ChordAt(i), false).empty()) << where << " chord " << i;
            }
        }
    }
}

TEST_F(ProgressionGenerationTest, StatusesReportWhatCouldNotBeJoined) {
    ChordProgression target;
    EXPECT_EQ(GenerateProgression(nullptr, target, 4, false, 0.0f, 0.0f, nullptr, nullptr), kGenerateNoStart);
    EXPECT_EQ(target.CountChords(), 0);

    std::unique_ptr<ChordProgressionRule> major(CreateDefaultMajorRules());
    EXPECT_EQ(GenerateProgression(major.get(), target, 4, false, 0.0f, 0.0f, "bIIImaj9", nullptr),
              kGenerateNoPrevious);
    EXPECT_EQ(target.CountChords(), 4);
    EXPECT_EQ(GenerateProgression(major.get(), target, 4, false, 0.0f, 0.0f, nullptr, "bVI"),
              kGenerateNoNext);
    EXPECT_EQ(target.CountChords(), 4);
    EXPECT_EQ(GenerateProgression(major.get(), target, 4, false, 0.0f, 0.0f, "bIIImaj9", "bVI"),
              kGenerateNoPrevious);
    // A previous chord known only by its simplified name continues normally.
    EXPECT_EQ(GenerateProgression(major.get(), target, 3, false, 0.0f, 0.0f, "VIIdim7", nullptr), 0);
    EXPECT_EQ(GenerateProgression(major.get(), target, 1, false, 0.0f, 0.0f, nullptr, nullptr), 0);
    EXPECT_EQ(target.CountChords(), 1);

    ChordProgressionRule empty;
    empty.SetName("Empty");
    EXPECT_EQ(GenerateProgression(&empty, target, 4, false, 0.0f, 0.0f, nullptr, nullptr), kGenerateNoStart);
    EXPECT_EQ(target.CountChords(), 0);
    EXPECT_STREQ(target.GetName(), "Generated from 'Default Major Scale Rules'");
}

TEST_F(ProgressionGenerationTest, ClosingAndReturnRulesShapeTheLastChords) {
    // I -> V or IV, V -> I, IV -> V; only V may close. Every third chord must be V.
    ChordProgressionRule set;
    set.SetName("Small");
    set.start_rules.AddItem(new cprule("", "I", 1.0f));
    set.end_rules.AddItem(new cprule("V", "", 1.0f));
    set.rules.AddItem(new cprule("I", "IV", 1.0f));
    set.rules.AddItem(new cprule("I", "V", 1.0f));
    set.rules.AddItem(new cprule("IV", "V", 1.0f));
    set.rules.AddItem(new cprule("V", "I", 1.0f));
    set.rules.AddItem(new cprule("V", "IV", 0.1f));
    for (int32 seed = 0; seed < 30; ++seed) {
        for (int32 skip = 0; skip < seed; ++skip)
            RandomNext();
        ChordProgression target;
        ASSERT_EQ(GenerateProgression(&set, target, 5, false, 0.0f, 0.0f, nullptr, nullptr), 0);
        ASSERT_EQ(target.CountChords(), 5);
        EXPECT_TRUE(SameChord(*target.ChordAt(4), "V")) << seed;
        ASSERT_EQ(GenerateProgression(&set, target, 4, false, 1.0f, 0.0f, nullptr, nullptr), 0);
        // With the return avoided, I V I is not drawn while V has another successor.
        for (int32 i = 0; i + 2 < target.CountChords(); ++i) {
            EXPECT_FALSE(SameChord(*target.ChordAt(i), "I") && SameChord(*target.ChordAt(i + 1), "V") &&
                         SameChord(*target.ChordAt(i + 2), "I"))
                << seed;
        }
    }
    // No end rule reachable at all: the walk still ends with count chords of rules.
    set.end_rules.MakeEmpty();
    set.end_rules.AddItem(new cprule("VII", "", 1.0f));
    ChordProgression target;
    EXPECT_EQ(GenerateProgression(&set, target, 6, true, 1.0f, 1.0f, nullptr, "bVII"), kGenerateNoNext);
    EXPECT_EQ(target.CountChords(), 6);
}

TEST_F(ProgressionGenerationTest, DeadEndChordsAreDrawnAsOftenAsTheirTicketsSayAndStay) {
    // V leads nowhere; I leads to V or IV with equal weight; only IV closes.
    ChordProgressionRule set;
    set.SetName("Dead end");
    set.start_rules.AddItem(new cprule("", "I", 1.0f));
    set.end_rules.AddItem(new cprule("IV", "", 1.0f));
    set.rules.AddItem(new cprule("I", "V", 1.0f));
    set.rules.AddItem(new cprule("I", "IV", 1.0f));
    set.rules.AddItem(new cprule("IV", "I", 1.0f));
    int32 secondIsV = 0;
    for (int32 seed = 0; seed < 40; ++seed) {
        ResetGlobalRandomState();
        for (int32 skip = 0; skip < seed * 5; ++skip)
            RandomNext();
        ChordProgression target;
        ASSERT_EQ(GenerateProgression(&set, target, 4, false, 0.0f, 0.0f, nullptr, nullptr), 0);
        ASSERT_EQ(target.CountChords(), 4) << seed;
        EXPECT_TRUE(SameChord(*target.ChordAt(0), "I")) << seed;
        EXPECT_TRUE(SameChord(*target.ChordAt(3), "IV")) << seed;
        if (!SameChord(*target.ChordAt(1), "V"))
            continue;
        ++secondIsV;
        // The walk goes on from before the dead end: with only the opening before it, from the start.
        EXPECT_TRUE(SameChord(*target.ChordAt(2), "I")) << seed;
    }
    EXPECT_GE(secondIsV, 10);
    EXPECT_LE(secondIsV, 30);

    // A progression may end on a dead end when it closes there.
    set.end_rules.MakeEmpty();
    set.end_rules.AddItem(new cprule("V", "", 1.0f));
    ChordProgression target;
    ASSERT_EQ(GenerateProgression(&set, target, 2, false, 0.0f, 0.0f, nullptr, nullptr), 0);
    ASSERT_EQ(target.CountChords(), 2);
    EXPECT_TRUE(SameChord(*target.ChordAt(1), "V"));
}
