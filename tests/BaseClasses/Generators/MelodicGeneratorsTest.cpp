#include "BaseClasses/Generators/MarkovMelody.h"
#include "BaseClasses/Generators/OstinatoGenerator.h"

#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

namespace {

constexpr int32 kWeights[] = {1, 4, 7, 10, 13, 16, 19, 22, 25, 27, 29, 31};
constexpr int32 kOffsetSets[] = {2, 5, 8, 11, 14, 17, 20, 23};

GeneratorDescriptor Markov(uint32 seed) {
    GeneratorDescriptor markov = Defined(DefineMarkovMelodyGenerator);
    markov.definitions[1].random.seed = seed;
    return markov;
}

std::vector<int32> Steps(GeneratorDescriptor& markov, int32 onsets) {
    auto phrase = PhraseOfLength(onsets * 128);
    for (int32 i = 0; i < onsets; ++i)
        phrase->definition.AddNote(RhythmEvent(i * 128, 128, -1));
    markov.Process(phrase.get(), nullptr, nullptr);
    std::vector<int32> steps;
    for (const PhraseNote& note : phrase->definition.notes) {
        EXPECT_EQ(note.noteflags, 0x802u);
        steps.push_back(note.noteindex);
    }
    return steps;
}

TEST(MelodicGeneratorsTest, MarkovDefinition) {
    const GeneratorDescriptor markov = Defined(DefineMarkovMelodyGenerator);
    ASSERT_EQ(markov.parameterCount, 34);
    EXPECT_EQ(markov.definitions[0].key, CxString("135grf"));
    EXPECT_EQ(markov.definitions[0].label, CxString("Markov135"));
    EXPECT_EQ(markov.definitions[2].key, CxString("opt135"));
    EXPECT_EQ(markov.definitions[25].flags, 0x4000201u);
    EXPECT_EQ(markov.definitions[31].flags, 0x4000001u);
    EXPECT_EQ(markov.definitions[33].key, CxString("reset"));
    const float offsets[] = {3, 7, 7, 7, 7, 3, 7, 7};
    for (int32 i = 0; i < 8; ++i)
        EXPECT_EQ(markov.GetValueAt(kOffsetSets[i], 0), offsets[i]) << i;
    for (const int32 w : kWeights)
        EXPECT_EQ(markov.GetValueAt(w, 0), 20.0f);
}

TEST(MelodicGeneratorsTest, MarkovRules) {
    // Zero weights: after a rise or a fall the last note repeats, after a repetition the next goes lower.
    GeneratorDescriptor markov = Markov(0x5A5A1234u);
    for (const int32 w : kWeights)
        markov.InitValue(w, 0.0f);
    std::vector<int32> steps = Steps(markov, 6);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0], 0);
    EXPECT_NE(steps[1], 0);
    EXPECT_EQ(steps[2], steps[1]);
    EXPECT_LT(steps[3], steps[2]);
    EXPECT_EQ(steps[4], steps[3]);

    // Only "Between": after a rise of one step the second-last note comes back; then a fall repeats.
    markov.InitValue(4, 50.0f);
    for (const int32 set : kOffsetSets)
        markov.InitValue(set, 0.0f);
    markov.InitValue(2, 1.0f);
    steps = Steps(markov, 4);
    EXPECT_EQ(steps, (std::vector<int32>{0, 1, 0, 0}));

    // Empty start sets give the second note step 0, and an empty set adds nothing.
    markov.InitValue(2, 0.0f);
    markov.InitValue(4, 0.0f);
    EXPECT_EQ(Steps(markov, 3), (std::vector<int32>{0, 0, 0}));
    // A mask with bit 6 allows seven steps.
    markov.InitValue(2, 64.0f);
    EXPECT_EQ(Steps(markov, 2), (std::vector<int32>{0, 7}));
}

TEST(MelodicGeneratorsTest, MarkovIsRepeatableAndButtonsKeepTheSeed) {
    GeneratorDescriptor a = Markov(0x6B1D27C3u);
    GeneratorDescriptor b = Markov(0x6B1D27C3u);
    const std::vector<int32> first = Steps(a, 64);
    EXPECT_EQ(Steps(a, 64), first);
    EXPECT_EQ(Steps(b, 64), first);
    GeneratorDescriptor other = Markov(0x1F00BA77u);
    EXPECT_NE(Steps(other, 64), first);

    RandomizeMarkovMelody(a);
    EXPECT_EQ(a.definitions[1].random.seed, 0x6B1D27C3u);
    for (const int32 w : kWeights) {
        const float value = a.GetValueAt(w, 0);
        EXPECT_EQ(std::fmod(value, 25.0f), 0.0f);
        EXPECT_LE(value, 100.0f);
    }
    for (const int32 set : kOffsetSets) {
        const float value = a.GetValueAt(set, 0);
        EXPECT_TRUE(value == 1.0f || value == 3.0f || value == 7.0f || value == 6.0f) << value;
    }
    ResetMarkovMelody(a);
    for (int32 i = 0; i < a.parameterCount; ++i)
        EXPECT_EQ(a.GetValueAt(i, 0), b.GetValueAt(i, 0)) << i;
    EXPECT_EQ(Steps(a, 64), first);
}

TEST(MelodicGeneratorsTest, MarkovButtonsActOnTheDescriptorTheyArePressedOn) {
    const GeneratorDescriptor original = Markov(0x6B1D27C3u);
    GeneratorDescriptor pressed(original);
    ASSERT_EQ(pressed.definitions[32].label, CxString("Randomize!"));
    ASSERT_TRUE(pressed.RunParameterAction(32));
    // Every weight is a multiple of 25 now, so none keeps the default 20; the original stays as it was.
    for (const int32 w : kWeights) {
        EXPECT_EQ(std::fmod(pressed.GetValueAt(w, 0), 25.0f), 0.0f) << w;
        EXPECT_EQ(original.GetValueAt(w, 0), 20.0f) << w;
    }
    ASSERT_EQ(pressed.definitions[33].label, CxString("Reset"));
    ASSERT_TRUE(pressed.RunParameterAction(33));
    for (int32 i = 0; i < pressed.parameterCount; ++i)
        EXPECT_EQ(pressed.GetValueAt(i, 0), original.GetValueAt(i, 0)) << i;
    // Only buttons with an action can be pressed.
    EXPECT_FALSE(pressed.RunParameterAction(1));
    EXPECT_FALSE(pressed.RunParameterAction(-1));
    EXPECT_FALSE(pressed.RunParameterAction(pressed.parameterCount));
}

TEST(MelodicGeneratorsTest, MarkovHelpers) {
    RandomState state;
    SeedRandomState(&state, 0x40000000u);
    EXPECT_EQ(PickWeighted(MakeRuleWeights(0, 0, 0, 0, 0), &state), 4);
    EXPECT_EQ(PickWeighted(FloatArray(), &state), -1);
    EXPECT_EQ(PickWeighted(MakeRuleWeights(0, 0, 5, 0, 0), &state), 2);
    EXPECT_EQ(IndexForUnit(4, -0.5f), 0);
    EXPECT_EQ(IndexForUnit(4, 0.9995f), 3);
    EXPECT_EQ(IndexForUnit(4, 0.5f), 2);
    IndexList into;
    into.Add(1);
    into.Add(3);
    IndexList from;
    for (const int32 v : {3, 2, 2, 5})
        from.Add(v);
    AppendUnique(into, from);
    EXPECT_EQ(std::vector<int32>(into.begin(), into.end()), (std::vector<int32>{1, 3, 2, 5}));
}

struct OstinatoEvent {
    int32 start;
    int32 index;
    int32 steps;
    int32 octave;
};

std::vector<OstinatoEvent> Ostinato(GeneratorDescriptor& ostinato, int32 ticks, int32 beatsPerBar = 4) {
    SignatureContext context(beatsPerBar);
    auto phrase = PhraseOfLength(ticks);
    ostinato.Process(phrase.get(), context.codes, context.values);
    std::vector<OstinatoEvent> events;
    for (const PhraseNote& note : phrase->definition.notes) {
        EXPECT_EQ(note.noteflags, 0x841u);
        events.push_back({note.startbeat, note.noteindex, note.noteoffsetsteps, note.octaveoffset});
    }
    return events;
}

TEST(MelodicGeneratorsTest, OstinatoDefaults) {
    GeneratorDescriptor ostinato = Defined(DefineOstinatoGenerator);
    ostinato.definitions[1].random.seed = 0x3C0FFEE1u;
    const std::vector<OstinatoEvent> events = Ostinato(ostinato, 4096);
    // Pattern 1-3-5-3 on sixteenths; a root note an octave down under every eighth event.
    std::vector<OstinatoEvent> pattern;
    std::vector<int32> roots;
    for (const OstinatoEvent& event : events) {
        if (event.octave == -1) {
            EXPECT_EQ(event.index, 0);
            EXPECT_EQ(event.steps, 0);
            roots.push_back(event.start);
        } else {
            pattern.push_back(event);
        }
    }
    ASSERT_EQ(pattern.size(), 64u);
    constexpr int32 kFigure[] = {0, 1, 2, 1};
    EXPECT_EQ(roots, (std::vector<int32>{0, 512, 1024, 1536, 2048, 2560, 3072, 3584}));
    std::vector<int32> changed[2];
    for (int32 ev = 0; ev < 64; ++ev) {
        EXPECT_EQ(pattern[size_t(ev)].start, ev * 64);
        EXPECT_EQ(pattern[size_t(ev)].index, kFigure[ev % 4]);
        if (pattern[size_t(ev)].steps != 0)
            changed[ev / 32].push_back(ev % 32);
    }
    // Exactly four events of each two bars move, never the first three or a bar's first, the same ones.
    ASSERT_EQ(changed[0].size(), 4u);
    EXPECT_EQ(changed[0], changed[1]);
    for (const int32 ev : changed[0])
        EXPECT_TRUE(ev != 0 && ev != 1 && ev != 2 && ev != 16) << ev;
    for (const OstinatoEvent& event : pattern) {
        EXPECT_GE(event.steps, -4);
        EXPECT_LE(event.steps, 3);
    }
    // The same seed, the same notes.
    const std::vector<OstinatoEvent> again = Ostinato(ostinato, 4096);
    ASSERT_EQ(again.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(again[i].steps, events[i].steps);
}

TEST(MelodicGeneratorsTest, OstinatoChangeMask) {
    RandomState state;
    SeedRandomState(&state, 0x2F13FD66u);
    for (const int32 changes : {0, 1, 4, 13, 14, 20, 28, 40}) {
        const TArray<int8> mask = BuildOstinatoChangeMask(4, 8, 4, changes, &state);
        ASSERT_EQ(mask.count, 32) << changes;
        EXPECT_EQ(std::accumulate(mask.begin(), mask.end(), 0), std::min(changes, 28)) << changes;
        for (const int32 kept : {0, 1, 2, 16})
            EXPECT_EQ(mask[kept], 0) << changes;
    }
    // A pattern of three quarters in 4/4 on triplets: cnt = 3 x 3 - 0 - 2, then the three leading zeros.
    EXPECT_EQ(BuildOstinatoChangeMask(3, 3, 4, 7, &state).count, 10);
    // Without a pattern length only the three leading zeros remain.
    EXPECT_EQ(BuildOstinatoChangeMask(4, 0, 4, 5, &state).count, 3);
    // A degenerate random state still ends.
    RandomState stuck{0x80000000u, 0x80000000u};
    EXPECT_EQ(BuildOstinatoChangeMask(16, 32, 4, 250, &stuck).count, 512);
}

TEST(MelodicGeneratorsTest, OstinatoOptions) {
    GeneratorDescriptor ostinato = Defined(DefineOstinatoGenerator);
    ostinato.definitions[1].random.seed = 0x0DDBA11u;
    ostinato.InitValue(0, 0.0f);
    ostinato.InitValue(3, 4.0f);
    ostinato.InitValue(5, 0.0f);
    ostinato.InitValue(6, 0.0f);
    std::vector<int32> indexes;
    for (const OstinatoEvent& event : Ostinato(ostinato, 1024)) {
        indexes.push_back(event.index);
        EXPECT_EQ(event.steps, 0);
    }
    EXPECT_EQ(std::vector<int32>(indexes.begin(), indexes.begin() + 10),
              (std::vector<int32>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2}));

    // A restart after one quarter begins the pattern again, the repetitions already counted.
    ostinato.InitValue(4, 1.0f);
    ostinato.InitValue(3, 3.0f);
    indexes.clear();
    for (const OstinatoEvent& event : Ostinato(ostinato, 512))
        indexes.push_back(event.index);
    EXPECT_EQ(indexes, (std::vector<int32>{0, 0, 0, 1, 0, 0, 1, 1}));

    // "1/16T": six events per quarter, every quarter on its beat; a root under every event with 1.
    ostinato.InitValue(1, 3.0f);
    ostinato.InitValue(3, 1.0f);
    ostinato.InitValue(5, 1.0f);
    std::vector<int32> starts;
    std::set<int32> roots;
    for (const OstinatoEvent& event : Ostinato(ostinato, 512)) {
        if (event.octave == -1)
            roots.insert(event.start);
        else
            starts.push_back(event.start);
    }
    EXPECT_EQ(starts, (std::vector<int32>{0, 42, 84, 126, 168, 210, 256, 298, 340, 382, 424, 466}));
    EXPECT_EQ(roots.size(), starts.size());

    // No allowed motion moves by +1; a phrase of length 0 has no notes.
    ostinato.InitValue(5, 0.0f);
    ostinato.InitValue(4, 8.0f);
    ostinato.InitValue(6, 32.0f);
    ostinato.InitValue(7, 0.0f);
    std::set<int32> moved;
    for (const OstinatoEvent& event : Ostinato(ostinato, 2048))
        moved.insert(event.steps);
    EXPECT_EQ(moved, (std::set<int32>{0, 1}));
    EXPECT_TRUE(Ostinato(ostinato, 0).empty());
}

// A phrase set longer than any composition (a length no reader gives) still gets notes only up to the
// composition's last tick.
TEST(MelodicGeneratorsTest, OstinatoStopsAtTheLastTickOfAComposition) {
    constexpr int32 kLast = 0x7FFFFF;
    GeneratorDescriptor ostinato = Defined(DefineOstinatoGenerator);
    ostinato.InitValue(1, 0.0f);
    const std::vector<OstinatoEvent> events = Ostinato(ostinato, kLast + 256 * 64);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(
        std::all_of(events.begin(), events.end(), [](const OstinatoEvent& e) { return e.start < kLast; }));
    EXPECT_GT(events.back().start, kLast - 256);
}

} // namespace
