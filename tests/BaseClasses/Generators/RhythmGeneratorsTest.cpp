/*
 * Checks the rhythm generators by running each on a phrase of a given length and comparing the
 * events it leaves. An event is a tuple of start, length and a negative value that separates kinds
 * of onset, such as -1 on a beat and -2 off it; StartsAfter is used where only the starts matter.
 * Times are in ticks, 256 to a quarter note. Generators that draw random numbers are checked
 * through rules that must hold for any draw, often with several fixed seeds, while the others are
 * compared with exact lists. The Euclidean builder and SelectTopWeights are also called directly.
 */
#include "BaseClasses/Generators/EuclideanRhythm.h"
#include "BaseClasses/Generators/GenericRhythm.h"
#include "BaseClasses/Generators/IntervalRhythms.h"
#include "BaseClasses/Generators/ProbabilisticRhythm.h"
#include "BaseClasses/Generators/SchillingersInterference.h"
#include "BaseClasses/Generators/SmoothRhythm.h"
#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace {

// Draws a pattern as text, 'x' for a pulse and '.' for a rest. The length comes from the builder's
// return value and not from the requested steps, because the builder limits them; the buffer has
// room for the longest pattern.
std::string PatternText(int32 steps, int32 pulses) {
    bool pattern[kMaxEuclideanSteps] = {};
    const int32 n = BuildEuclideanPattern(steps, pulses, pattern);
    std::string text;
    for (int32 i = 0; i < n; ++i)
        text += pattern[i] ? 'x' : '.';
    return text;
}

GeneratorDescriptor Euclid(float steps, float pulses, float offset, float mirror, float division) {
    GeneratorDescriptor euclid = Defined(DefineEuclideanRhythm);
    // The order must match the parameter indexes 0 to 4 of the definition.
    const float values[] = {steps, pulses, offset, mirror, division};
    for (int32 i = 0; i < 5; ++i)
        euclid.InitValue(i, values[i]);
    return euclid;
}

} // namespace

TEST(EuclideanRhythmTest, Patterns) {
    EXPECT_EQ(PatternText(8, 3), ".x..x..x");
    EXPECT_EQ(PatternText(16, 4), "...x...x...x...x");
    EXPECT_EQ(PatternText(16, 10), "x.xx.xx.x.xx.xx.");
    EXPECT_EQ(PatternText(5, 1), "....x");
    // Requests out of range are limited: nine pulses in four steps fill all four, zero steps with
    // zero pulses become a single pulse, and 40 steps are cut to 32.
    EXPECT_EQ(PatternText(4, 9), "xxxx");
    EXPECT_EQ(PatternText(0, 0), "x");
    EXPECT_EQ(PatternText(40, 3).size(), 32u);
}

TEST(EuclideanRhythmTest, EventsWithMirrorOffsetAndGrids) {
    GeneratorDescriptor euclid = Euclid(8, 3, 0, 0, 1);
    // Division 1 is a step of 128 ticks, so the pulses of ".x..x..x" at steps 1, 4 and 7 start at
    // 128, 512 and 896.
    EXPECT_EQ(RunGenerator(euclid, 1024),
              (std::vector<Event>{{128, 128, -1}, {512, 128, -1}, {896, 128, -1}}));
    euclid.InitValue(3, 1.0f); // mirror: x..x..x.
    EXPECT_EQ(StartsAfter(euclid, 1024), (std::vector<int32>{0, 384, 768}));
    GeneratorDescriptor rotated = Euclid(16, 4, 3, 0, 2);
    // Unrotated, the pulses sit on steps 3, 7, 11 and 15. The offset of 3 moves them to 0, 4, 8
    // and 12, which at 64 ticks a step are the four quarters.
    EXPECT_EQ(StartsAfter(rotated, 1024), (std::vector<int32>{0, 256, 512, 768}));
    GeneratorDescriptor all = Euclid(6, 6, 0, 0, 5); // 1/16T, every step
    // Six steps do not divide 256 ticks evenly, so neighbouring starts are 42 or 43 ticks apart,
    // while the fourth step still falls exactly on 128.
    EXPECT_EQ(StartsAfter(all, 256), (std::vector<int32>{0, 42, 85, 128, 170, 212}));
    GeneratorDescriptor quarterTriplets = Euclid(3, 3, 0, 0, 3);
    EXPECT_EQ(StartsAfter(quarterTriplets, 512), (std::vector<int32>{0, 170, 341}));
    // Stored nonsense: a division beyond the table is the last one, an offset beyond the cycle none.
    GeneratorDescriptor odd = Euclid(-3, -1, -5, 0, 9);
    // Negative steps and pulses end up as a cycle of one step that is a pulse, so each step of the
    // last division sounds.
    EXPECT_EQ(StartsAfter(odd, 128), (std::vector<int32>{0, 42, 85}));
    // Every event is an absolute middle C.
    auto phrase = PhraseOfLength(1024);
    euclid.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(phrase->definition.NoteAt(0).noteflags, 0x4010u);
    EXPECT_EQ(phrase->definition.NoteAt(0).noteindex, 60);
}

TEST(EuclideanRhythmTest, ButtonListChoicesKeepTheirDefinitions) {
    struct Row {
        void (*define)(GeneratorDescriptor&);
        const char* key;
        float maximum;
        float value;
    };
    // The maximum is the index of the last choice, so 5 stands for six choices. The value is the
    // default, as nothing is set before it is read.
    const Row rows[] = {
        {DefineEuclideanRhythm, "mirror", 1, 0},   {DefineEuclideanRhythm, "division", 5, 1},
        {DefineSmoothRhythm, "smallestdur", 5, 2}, {DefineBassRhythm, "length", 2, 1},
        {DefineSubdivision, "mode", 2, 0},
    };
    for (const Row& row : rows) {
        const GeneratorDescriptor descriptor = Defined(row.define);
        const int32 p = descriptor.FindParameter(row.key);
        // A missing key gives a negative index, which must stop the test before it is used to
        // index the definitions.
        ASSERT_GE(p, 0) << row.key;
        const ParameterDefinition& definition = descriptor.definitions[p];
        EXPECT_EQ(definition.kind, 15u) << row.key;
        EXPECT_EQ(definition.flags, 1u) << row.key;
        EXPECT_EQ(definition.capabilities, 57u) << row.key;
        EXPECT_TRUE(definition.format == "") << row.key;
        EXPECT_EQ(definition.minimum, 0.0f) << row.key;
        EXPECT_EQ(definition.maximum, row.maximum) << row.key;
        EXPECT_EQ(descriptor.GetValueAt(p, 0), row.value) << row.key;
    }
}

TEST(SchillingersInterferenceTest, DefaultsAndCoincidence) {
    GeneratorDescriptor schillinger = Defined(DefineSchillingersInterference);
    // Two pulses are merged, one every 192 ticks and one every 128. They meet at 0, which gets -2,
    // while the single onsets at 128, 192 and 256 get -3. Each event lasts until the next one, and
    // the last until the phrase ends at 384.
    EXPECT_EQ(RunGenerator(schillinger, 384),
              (std::vector<Event>{{0, 128, -2}, {128, 64, -3}, {192, 64, -3}, {256, 128, -3}}));
    // Pulse 2 equal to pulse 1 never counts twice; with "1 Pulse" silent nothing is left.
    schillinger.InitValue(2, 3.0f);
    schillinger.InitValue(7, 0.0f);
    EXPECT_TRUE(RunGenerator(schillinger, 1024).empty());
}

TEST(PolyrhythmTest, DefaultsAndTail) {
    GeneratorDescriptor poly = Defined(DefinePolyrhythm);
    // Halves start at 0 and 512, thirds at 341 and 682 after rounding down. Lengths are the
    // distances between these rounded starts, so they differ by a tick (171 and 170) and the last
    // event takes the rest up to 1024.
    EXPECT_EQ(RunGenerator(poly, 1024),
              (std::vector<Event>{{0, 341, -1}, {341, 171, -2}, {512, 170, -1}, {682, 342, -2}}));
    poly.InitValue(1, 2.0f);
    for (const Event& event : RunGenerator(poly, 2048))
        EXPECT_EQ(std::get<2>(event), -1);
}

TEST(SimpleIntervalsTest, Intervals) {
    GeneratorDescriptor simple = Defined(DefineSimpleIntervals);
    EXPECT_EQ(RunGenerator(simple, 1024),
              (std::vector<Event>{{0, 256, -1}, {256, 256, -1}, {512, 256, -1}, {768, 256, -1}}));
    simple.InitValue(0, 0.0f);
    SignatureContext waltz(3);
    // Value 0 is one event per bar, so the length follows the meter: 768 ticks in 3/4.
    EXPECT_EQ(RunGenerator(simple, 1536, waltz.codes, waltz.values),
              (std::vector<Event>{{0, 768, -1}, {768, 768, -1}}));
    simple.InitValue(0, 11.0f); // 1/8T Shuffle
    // Each quarter is split at 85 and 170, and the middle third stays silent. The second note runs
    // from 170 to 256, hence 86 ticks against 85 for the first.
    EXPECT_EQ(RunGenerator(simple, 512),
              (std::vector<Event>{{0, 85, -1}, {170, 86, -1}, {256, 85, -1}, {426, 86, -1}}));
    EXPECT_TRUE(RunGenerator(simple, 0).empty());
}

TEST(ToggleIntervalsTest, Parity) {
    GeneratorDescriptor toggle = Defined(DefineToggleIntervals);
    EXPECT_EQ(RunGenerator(toggle, 768), (std::vector<Event>{{0, 256, -1}, {256, 256, -1}, {512, 256, -1}}));
    toggle.InitValue(0, 9.0f); // 1/1 and 1/4: the first beat of each bar counts twice
    // An onset hit by an even number of the chosen intervals cancels out. At 0 and 1024 both the
    // bar and the beat fall together, so these starts are missing.
    EXPECT_EQ(StartsAfter(toggle, 2048), (std::vector<int32>{256, 512, 768, 1280, 1536, 1792}));
    toggle.InitValue(0, 16.0f); // 1/8 alone
    EXPECT_EQ(RunGenerator(toggle, 512), (std::vector<Event>{{0, 128, -1}, {256, 128, -1}}));
}

TEST(SubdivisionTest, IntervalsCoverTheSpan) {
    GeneratorDescriptor subdivision = Defined(DefineSubdivision);
    for (const float mode : {0.0f, 1.0f, 2.0f}) {
        subdivision.InitValue(0, mode);
        for (uint32 seed : {1u, 77u, 0x12345u}) {
            subdivision.definitions[1].random.seed = seed;
            const std::vector<Event> events = RunGenerator(subdivision, 1024);
            EXPECT_EQ(events.size(), 7u);
            // End of the events so far. Comparing each start with it proves that the intervals
            // follow each other without gap or overlap, and the final sum that they fill the
            // phrase.
            int32 sum = 0;
            for (const Event& e : events) {
                EXPECT_EQ(std::get<0>(e), sum);
                EXPECT_GE(std::get<1>(e), 32);
                // The third value depends on the start alone: -1 on a quarter, -2 elsewhere.
                EXPECT_EQ(std::get<2>(e), std::get<0>(e) % 256 == 0 ? -1 : -2);
                sum += std::get<1>(e);
            }
            EXPECT_EQ(sum, 1024);
        }
    }
}

TEST(ProbabilisticRhythmTest, DefaultsAndDensity) {
    GeneratorDescriptor probabilistic = Defined(DefineProbabilisticRhythm);
    // A fixed seed makes the run repeatable; the checks below still avoid naming the exact slots
    // drawn.
    probabilistic.definitions[2].random.seed = 99;
    const std::vector<Event> events = RunGenerator(probabilistic, 1024);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(std::get<0>(events[0]), 0);
    EXPECT_EQ(std::get<2>(events[0]), -1);
    // The last event is held until the end of the phrase, whichever slot it starts in.
    EXPECT_EQ(std::get<0>(events.back()) + std::get<1>(events.back()), 1024);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(std::get<0>(events[i]) % 128, 0);
        if (i + 1 < events.size()) {
            EXPECT_LT(std::get<0>(events[i]), std::get<0>(events[i + 1]));
        }
    }
    probabilistic.InitValue(1, 0.0f);
    // Density 0 still leaves the event at 0, which then fills the whole phrase. Density 1 fills
    // each slot: 1024 / 128 = 8.
    EXPECT_EQ(RunGenerator(probabilistic, 1024), (std::vector<Event>{{0, 1024, -1}}));
    probabilistic.InitValue(1, 1.0f);
    EXPECT_EQ(RunGenerator(probabilistic, 1024).size(), 8u);
}

// A phrase length read from a file may be anything up to the largest tick: the rhythm still covers at
// most the longest pattern, one slot a 1/16 step, and is made in linear time.
TEST(ProbabilisticRhythmTest, AnyPhraseLengthIsHeldToTheLongestPattern) {
    GeneratorDescriptor probabilistic = Defined(DefineProbabilisticRhythm);
    probabilistic.InitValue(0, 2.0f);
    probabilistic.InitValue(1, 1.0f);
    const std::vector<Event> events = RunGenerator(probabilistic, INT32_MAX);
    // 65536 quarters, or 16777216 ticks. With density 1 and steps of 64 ticks that makes 262144
    // events, and the last one ends at this limit and not at the phrase length.
    constexpr int32 kLongest = 65536 * 256;
    ASSERT_EQ(events.size(), size_t(kLongest / 64));
    EXPECT_EQ(std::get<0>(events.back()) + std::get<1>(events.back()), kLongest);
}

TEST(ProbabilisticRhythmTest, SelectTopWeights) {
    float weights[] = {0.5f, 0.9f, 0.9f, -2.0f};
    int32 results[5] = {7, 7, 7, 7, 7};
    // Asks for five results from four weights. The equal weights 0.9 are taken in index order,
    // then 0.5. The weight -2 is not picked, so its place gets -1, and the fifth result is not
    // written at all. The weights array is changed: a picked entry becomes -1000 so that it cannot
    // be picked again.
    SelectTopWeights(4, weights, 5, results);
    EXPECT_EQ(std::vector<int32>(results, results + 4), (std::vector<int32>{1, 2, 0, -1}));
    EXPECT_EQ(results[4], 7);
    EXPECT_EQ(weights[1], -1000.0f);
    EXPECT_EQ(weights[3], -2.0f);
}

TEST(GenericRhythmTest, GridsAndCounts) {
    GeneratorDescriptor generic = Defined(DefineGenericRhythm);
    std::vector<Event> events = RunGenerator(generic, 1024);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(std::get<0>(events[0]), 0);
    for (const Event& e : events) {
        EXPECT_EQ(std::get<0>(e) % 128, 0);
        EXPECT_EQ(std::get<2>(e), -1);
    }
    generic.InitValue(0, 4.0f);
    generic.InitValue(1, 0.0f);
    EXPECT_EQ(StartsAfter(generic, 1024), (std::vector<int32>{0, 256, 512, 768}));
    generic.InitValue(1, 3.0f);
    generic.InitValue(2, 2.0f);
    events = RunGenerator(generic, 1024);
    EXPECT_LE(events.size(), 16u);
    for (const Event& e : events) {
        const int32 inBeat = std::get<0>(e) % 256;
        EXPECT_EQ(std::get<0>(e) % 32, 0);
        // On the grid of 32 ticks the third value ranks the place within the beat: 0 gives -1, the
        // half beat at 128 gives -2, and the others, such as 32 or 192, give -3.
        EXPECT_EQ(std::get<2>(e), inBeat == 0 ? -1 : (inBeat == 128 ? -2 : -3));
    }
    // One tick short of a quarter gives no events, although several grid steps of 32 ticks would
    // fit.
    EXPECT_TRUE(RunGenerator(generic, 255).empty());
}

TEST(SmoothRhythmTest, StepsOneRungAtATime) {
    GeneratorDescriptor smooth = Defined(DefineSmoothRhythm);
    for (uint32 seed : {3u, 1000u, 0xABCDEFu}) {
        smooth.definitions[0].random.seed = seed;
        const std::vector<Event> events = RunGenerator(smooth, 4096);
        ASSERT_FALSE(events.empty());
        for (size_t i = 0; i < events.size(); ++i) {
            const int32 start = std::get<0>(events[i]);
            const int32 length = std::get<1>(events[i]);
            EXPECT_TRUE(length == 128 || length == 256 || length == 512) << length;
            if (i > 0) {
                const int32 previous = std::get<1>(events[i - 1]);
                // Lengths form a ladder of 128, 256 and 512, and neighbours may differ by one
                // rung. After 256 all three may follow, but 512 directly after 128 fails.
                EXPECT_TRUE(length == previous || length == 2 * previous || 2 * length == previous);
                // Longer notes may not start across a stronger position: a 512 may not start at
                // 768, since 768 % 512 is 256, and a 256 may not start at 128 or 384.
                EXPECT_FALSE(length == 512 && start % 512 == 256) << start;
                EXPECT_FALSE(length == 256 && start % 256 == 128) << start;
            }
        }
    }
}

TEST(BassRhythmTest, PatternsPerBeat) {
    GeneratorDescriptor bass = Defined(DefineBassRhythm);
    bass.InitValue(0, 1.0f);
    EXPECT_EQ(RunGenerator(bass, 1024),
              (std::vector<Event>{{0, 96, -1}, {256, 96, -1}, {512, 96, -1}, {768, 96, -1}}));
    bass.InitValue(0, 0.0f); // taken as the first pattern
    EXPECT_EQ(RunGenerator(bass, 512).size(), 2u);
    bass.InitValue(0, 32.0f); // none of the five patterns
    EXPECT_TRUE(RunGenerator(bass, 1024).empty());
    bass.InitValue(0, 4.0f); // 8th before and after: the upbeat of beat 0 goes to the end
    bass.InitValue(1, 2.0f);
    // The beats are at 0 and 256. Their notes after the beat fall at 128 and 384; the note before
    // beat 256 falls at 128, and the one before beat 0 wraps to 384. Notes that coincide are both
    // kept, so each start appears twice.
    EXPECT_EQ(RunGenerator(bass, 512),
              (std::vector<Event>{{128, 64, -1}, {128, 64, -1}, {384, 64, -1}, {384, 64, -1}}));
    // A phrase shorter than one beat has no events.
    EXPECT_TRUE(RunGenerator(bass, 200).empty());
}

TEST(EuclideanRhythmTest, EachLevelRepeatsTheOneBelowThenAddsTheOneTwoBelow) {
    // The construction of 8 steps with 3 pulses.
    const auto text = [](int32 level, int32 topCount) {
        bool pattern[kMaxEuclideanSteps] = {};
        EuclideanLevels levels;
        levels.pattern = pattern;
        // For each level, how often the level below is repeated. The remainder only decides
        // whether the level two below is added once more: it is nonzero for levels 0 to 2 and zero
        // for level 3.
        const int32 counts[] = {1, 1, 2, topCount};
        const int32 remainders[] = {3, 2, 1, 0};
        for (int32 i = 0; i < 4; ++i) {
            levels.counts[i] = counts[i];
            levels.remainders[i] = remainders[i];
        }
        BuildEuclideanLevel(levels, level);
        std::string out;
        for (int32 i = 0; i < levels.written; ++i)
            out += pattern[i] ? 'x' : '.';
        return out;
    };
    EXPECT_EQ(text(-1, 0), ".");
    EXPECT_EQ(text(-2, 0), "x");
    // Levels -1 and -2 are the single rest and the single pulse. Level 0 is one rest and then a
    // pulse, level 1 is ".x" and then ".", and level 2 is ".x." twice and then ".x", which makes
    // the eight steps.
    EXPECT_EQ(text(0, 0), ".x");
    EXPECT_EQ(text(1, 0), ".x.");
    EXPECT_EQ(text(2, 0), ".x..x..x");
    EXPECT_EQ(text(2, 0), PatternText(8, 3));
    // The pattern holds at most 32 steps; levels outside the construction append nothing.
    EXPECT_EQ(text(3, 1000).size(), size_t(kMaxEuclideanSteps));
    EXPECT_EQ(text(-3, 0), "");
    EXPECT_EQ(text(EuclideanLevels::kLevels, 0), "");
}
