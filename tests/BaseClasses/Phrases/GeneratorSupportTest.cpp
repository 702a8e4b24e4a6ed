/*
 * Exercises the helpers that generators share: seeding a parameter's random state, filling buffers
 * from it, resizing index lists, stretching notes up to the next start and stepping along a beat
 * grid. A random state pairs a seed with a current value, so the tests compare outputs, or the
 * current values of two states, to show which draws were made.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

TEST(GeneratorSupportTest, ZeroSeedIsReplacedOnceAndRunsRepeat) {
    CxManualClock clock(5000);
    GeneratorDescriptor descriptor;
    AddParameters(descriptor, {{.key = "a"}, {.key = "b"}});
    SeedFirstParameterRandom(&descriptor);
    const uint32 seed = descriptor.definitions[1].random.seed;
    EXPECT_NE(seed & 0x7FFFFFFFu, 0u);
    std::vector<float> first(8);
    FillRandom(8, first.data(), 0.0f, 1.0f, &descriptor.definitions[1].random);
    RandomNext(); // other draws in between change nothing
    // Seeding again keeps a usable seed and rewinds the state to it, which is why the second fill
    // repeats the first.
    SeedParameterRandom(&descriptor, 1);
    EXPECT_EQ(descriptor.definitions[1].random.seed, seed);
    std::vector<float> second(8);
    FillRandom(8, second.data(), 0.0f, 1.0f, &descriptor.definitions[1].random);
    EXPECT_EQ(first, second);

    // A degenerate stored seed (low 31 bits 0) is replaced like an unset one.
    descriptor.definitions[0].random.seed = 0x80000000u;
    SeedParameterRandom(&descriptor, 0);
    EXPECT_NE(descriptor.definitions[0].random.seed & 0x7FFFFFFFu, 0u);
}

TEST(GeneratorSupportTest, FillRandomWithScaleZeroStillAdvances) {
    RandomState a{0x1234u, 0x1234u};
    RandomState b = a;
    float out[3] = {};
    // Scale 0 leaves just the offset 0.25 in each slot, yet one draw is spent per element, so b
    // catches up after three RandomUnit calls.
    FillRandom(3, out, 0.25f, 0.0f, &a);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[2], 0.25f);
    for (int32 i = 0; i < 3; ++i)
        RandomUnit(&b);
    EXPECT_EQ(a.current, b.current);
    FillRandom(0, out, 1.0f, 1.0f, &a);
    EXPECT_EQ(a.current, b.current);
}

TEST(GeneratorSupportTest, ResizeIntArrayKeepsOnlyAnUnchangedCount) {
    IndexList list;
    list.Add(5);
    list.Add(6);
    ResizeIntArray(list, 2);
    EXPECT_EQ(list[1], 6);
    // Growing from 2 to 4 also wipes the old entries 5 and 6.
    ResizeIntArray(list, 4);
    ASSERT_EQ(list.count, 4);
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(list[i], 0);
    ResizeIntArray(list, -1);
    EXPECT_EQ(list.count, 0);
}

TEST(GeneratorSupportTest, LegatoToNext) {
    PhraseDefinition definition;
    definition.AddNote(RhythmEvent(0, 5, -1));
    definition.AddNote(RhythmEvent(100, 5, -1));
    definition.AddNote(RhythmEvent(100, 5, -1));
    // The lengths become 100 - 0, then 0 for the first of the two notes sharing tick 100, then 400
    // - 100 = 300.
    LegatoToNext(definition, 400);
    EXPECT_EQ(EventsOf(definition), (std::vector<Event>{{0, 100, -1}, {100, 0, -1}, {100, 300, -1}}));
}

TEST(GeneratorSupportTest, OnBeatGridsForTriplets) {
    const auto grid = [](int32 step, int32 until) {
        std::vector<int32> positions;
        for (int32 pos = 0; pos <= until; pos = AdvanceOnBeatGrid(pos, step))
            positions.push_back(pos);
        return positions;
    };
    // Plain repeated addition would drift off the beat (6 * 42 = 252), whereas the grid lands on
    // 128 and 256 exactly.
    EXPECT_EQ(grid(42, 256), (std::vector<int32>{0, 42, 85, 128, 170, 212, 256}));
    EXPECT_EQ(grid(85, 256), (std::vector<int32>{0, 85, 170, 256}));
    EXPECT_EQ(grid(170, 512), (std::vector<int32>{0, 170, 341, 512}));
}
