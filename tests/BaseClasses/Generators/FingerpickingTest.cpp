/*
 * Tests a generator that picks the notes of a chord string by string, with a thumb playing basses
 * and fingers playing trebles. The helpers set its parameters from a small struct, run it on an
 * empty phrase in a given meter, and sort the notes into basses and trebles by length and chord
 * note. Since the choice of strings is random, the tests check properties that hold whichever
 * notes come out, or look ahead at the seed's first draw. A beat is 256 ticks, and the faster
 * patterns use slots of 128.
 */
#include "BaseClasses/Generators/Fingerpicking.h"

#include "tests/BaseClasses/Generators/AccompanimentTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int32 kSlow = 0;
constexpr int32 kFast = 1;
constexpr int32 kTravis = 2;

// Raw parameter values, in parameter order. strings is a choice from a list and not a count: 0
// still leaves strings to play. Designated initializers have to follow the order of these fields.
struct Picking {
    int32 speed = kFast;
    int32 strings = 4;
    int32 pinch = 0;
    bool sustain = false;
};

GeneratorDescriptor PickingWith(const Picking& p, uint32 seed = 0x2B4D6F81u) {
    GeneratorDescriptor picking = Defined(DefineFingerpicking);
    picking.InitValue(0, float(p.speed));
    picking.InitValue(1, float(p.strings));
    picking.InitValue(2, float(p.pinch));
    picking.InitValue(3, p.sustain ? 1.0f : 0.0f);
    picking.definitions[1].random.seed = seed;
    return picking;
}

std::unique_ptr<Phrase> Pick(GeneratorDescriptor& picking, int32 ticks, int32 beats = 4) {
    auto phrase = PhraseOfLength(ticks);
    // Process gets the meter through these two members, so the context has to live until the call
    // returns.
    SignatureContext meter(beats);
    picking.Process(phrase.get(), meter.codes, meter.values);
    return phrase;
}

// At twice per beat, notes of 256 ticks on chord note 0 or 1 are the thumb's; the others are the fingers'.
bool IsBass(const PhraseNote& note) {
    // In slow picking a treble on chord note 1 also lasts 256 ticks and would pass as a bass, so
    // the slow test with four strings reads the notes directly.
    return note.notelength == 256 && (note.noteindex == 0 || note.noteindex == 1);
}

std::vector<int32> BassStarts(const PhraseDefinition& definition) {
    std::vector<int32> starts;
    for (const PhraseNote& note : definition.notes) {
        if (IsBass(note))
            starts.push_back(note.startbeat);
    }
    return starts;
}

std::vector<std::pair<int32, int32>> Trebles(const PhraseDefinition& definition) {
    std::vector<std::pair<int32, int32>> trebles;
    for (const PhraseNote& note : definition.notes) {
        if (!IsBass(note))
            trebles.emplace_back(note.startbeat, note.noteindex);
    }
    return trebles;
}

// A seed whose first draw is below (or not below) one half.
uint32 SeedWithFirstDraw(bool below) {
    // The loop has no end condition and leaves only by returning a fitting seed. Both fields start
    // at the seed, so the draw tried here is the first one made from it.
    for (uint32 seed = 0x1000u;; seed += 0x9E37u) {
        RandomState state{seed, seed};
        if ((RandomUnit(&state) < 0.5f) == below)
            return seed;
    }
}

} // namespace

TEST(FingerpickingTest, TravisPickingAlternatesTwoBasses) {
    GeneratorDescriptor picking = PickingWith({.speed = kTravis, .strings = 1});
    auto phrase = Pick(picking, 1024);
    const PhraseDefinition& out = phrase->definition;
    EXPECT_EQ(BassStarts(out), (std::vector<int32>{0, 256, 512, 768}));
    // Slots 0 and 4 hold the first bass, 2 and 6 the second: two different chord notes.
    EXPECT_EQ(out.NoteAt(0).noteindex, out.NoteAt(4).noteindex);
    EXPECT_NE(out.NoteAt(0).noteindex, out.NoteAt(2).noteindex);
    const std::vector<std::pair<int32, int32>> trebles = Trebles(out);
    ASSERT_EQ(trebles.size(), 4u);
    for (size_t i = 0; i < trebles.size(); ++i) {
        EXPECT_EQ(trebles[i].first, 128 + 256 * int32(i));
        EXPECT_TRUE(trebles[i].second == -2 || trebles[i].second == -1);
        if (i > 0) {
            // Two treble strings take turns, so neighbours must differ.
            EXPECT_NE(trebles[i].second, trebles[i - 1].second);
        }
    }
    for (const PhraseNote& note : out.notes) {
        EXPECT_EQ(note.noteflags, 0xA11u);
        EXPECT_EQ(note.level, -1);
    }
}

TEST(FingerpickingTest, SlowPickingWalksTheTrebleStringsInARandomOrder) {
    for (int32 trial = 0; trial < 8; ++trial) {
        GeneratorDescriptor picking = PickingWith({.speed = kSlow, .strings = 4},
                                                  SeedWithFirstDraw(true) + uint32(trial) * 0x9E3779B1u);
        // The probe repeats the first draw without touching the generator's own state. The checks
        // below hold for a draw under one half, so other trials are skipped. Trial 0 adds nothing
        // to the chosen seed and therefore always runs.
        RandomState probe{picking.definitions[1].random.seed, picking.definitions[1].random.seed};
        if (RandomUnit(&probe) >= 0.5f)
            continue;
        // One bass, on chord note 0; the trebles of the bottom four strings are chord notes 1 to 3.
        auto phrase = Pick(picking, 1024);
        const PhraseNoteArray& notes = phrase->definition.notes;
        ASSERT_EQ(notes.count, 4);
        EXPECT_EQ(notes[0].startbeat, 0);
        EXPECT_EQ(notes[0].noteindex, 0);
        std::set<int32> strings;
        for (int32 i = 1; i < 4; ++i) {
            EXPECT_EQ(notes[i].startbeat, 256 * i);
            EXPECT_EQ(notes[i].notelength, 256);
            strings.insert(notes[i].noteindex);
        }
        // Three notes filling a set of three values means that each string was played once, in
        // whatever order.
        EXPECT_EQ(strings, (std::set<int32>{1, 2, 3}));
    }
    // 1000 ticks hold three beats; the rest stays empty.
    GeneratorDescriptor picking = PickingWith({.speed = kSlow});
    // 1000 / 256 leaves three whole beats, so no note may start at 768 or later. 255 ticks do not
    // hold even one beat.
    auto phrase = Pick(picking, 1000);
    for (const PhraseNote& note : phrase->definition.notes)
        EXPECT_LT(note.startbeat, 768);
    EXPECT_EQ(Pick(picking, 255)->definition.CountNotes(), 0);
}

TEST(FingerpickingTest, PinchesAddTreblesOnBassSlots) {
    struct Case {
        int32 pinch;
        std::vector<int32> pinchedSlots;
    };
    const Case cases[] = {{0, {}}, {1, {0}}, {2, {0, 4}}, {3, {0, 2, 4, 6}}, {4, {0, 2, 4, 6}}};
    for (const Case& c : cases) {
        GeneratorDescriptor picking = PickingWith({.speed = kTravis, .strings = 1, .pinch = c.pinch});
        auto phrase = Pick(picking, 1024);
        std::vector<int32> pinched;
        for (const auto& [start, string] : Trebles(phrase->definition)) {
            // Ordinary trebles fall on the odd slots, at 128, 384 and so on, so one on a multiple
            // of 256 is a pinch. A start of 512 gives slot 4.
            if (start % 256 == 0)
                pinched.push_back(start / 128);
        }
        EXPECT_EQ(pinched, c.pinchedSlots) << c.pinch;
    }
}

TEST(FingerpickingTest, SustainedStringsRingUntilTheirNextNote) {
    GeneratorDescriptor picking = PickingWith({.speed = kTravis, .strings = 0, .sustain = true});
    auto phrase = Pick(picking, 2048);
    const PhraseNoteArray& notes = phrase->definition.notes;
    // Bass+Top 2 with two basses leaves one treble string, the highest.
    std::vector<int32> top;
    for (const PhraseNote& note : notes) {
        if (note.noteindex == -1)
            top.push_back(note.startbeat);
    }
    ASSERT_EQ(top.size(), 8u);
    for (const PhraseNote& note : notes) {
        if (note.noteindex != -1)
            continue;
        // Finds the first start strictly after this note's own, which needs top in ascending
        // order. The last note has none and rings to the end of the phrase at 2048.
        const auto next = std::upper_bound(top.begin(), top.end(), note.startbeat);
        EXPECT_EQ(note.End(), next == top.end() ? 2048 : *next);
    }
}

// In 3/4 the random bass variants collapse to the first: one bass at the start of every bar.
TEST(FingerpickingTest, OtherMetersTakeTheFirstBassVariant) {
    for (uint32 seed = 1; seed <= 20; ++seed) {
        GeneratorDescriptor slow = PickingWith({.speed = kSlow, .strings = 8}, seed * 0x9E3779B1u);
        // A bar of three beats is 768 ticks, so 2304 ticks hold three bars. Fast picking may also
        // put a bass halfway through the bar, at 384.
        EXPECT_EQ(BassStarts(Pick(slow, 2304, 3)->definition), (std::vector<int32>{0, 768, 1536})) << seed;
        GeneratorDescriptor fast = PickingWith({.speed = kFast, .strings = 7}, seed * 0x9E3779B1u);
        const std::vector<int32> starts = BassStarts(Pick(fast, 2304, 3)->definition);
        EXPECT_TRUE(starts == (std::vector<int32>{0, 768, 1536}) ||
                    starts == (std::vector<int32>{0, 384, 768, 1152, 1536, 1920}))
            << seed;
    }
}

TEST(FingerpickingTest, SeedsRepeatAndADegenerateSeedIsReplaced) {
    // The low 31 bits of 0x80000000 are all zero, which makes it the degenerate seed. Its
    // replacement is stored in the descriptor, so the second run starts from the same seed and
    // gives the same notes.
    for (const uint32 seed : {0x80000000u, 0x5F5F5F5Fu}) {
        GeneratorDescriptor picking =
            PickingWith({.speed = kFast, .strings = 8, .pinch = 2, .sustain = true}, seed);
        const std::vector<NoteRow> first = RowsOf(Pick(picking, 8192)->definition);
        EXPECT_FALSE(first.empty());
        EXPECT_NE(picking.definitions[1].random.seed & 0x7FFFFFFFu, 0u);
        EXPECT_EQ(RowsOf(Pick(picking, 8192)->definition), first);
    }
}

TEST(FingerpickingTest, LargestIndexes) {
    float values[] = {0.2f, 0.9f, 0.9f, 0.1f};
    EXPECT_EQ(IndexOfLargest(values, 4), 1);
    int32 out[4] = {};
    PickLargestIndexes(values, 4, 3, out);
    // On a tie the lower index wins, so 1 comes before 2, and 0.2 at index 0 is third. Picked
    // values are overwritten with -1000 in the caller's array, which keeps them from being picked
    // twice.
    EXPECT_EQ(std::vector<int32>(out, out + 3), (std::vector<int32>{1, 2, 0}));
    EXPECT_EQ(values[1], -1000.0f);
    const float low[] = {-1.0f, -2.0f};
    // An index of -1 means that no value was large enough to be chosen.
    EXPECT_EQ(IndexOfLargest(low, 2), -1);
}
