/*
 * Tests the bass generator, which keeps the rhythm of a phrase and gives its notes places in a
 * pool of chord-relative entries. BassWith turns a Settings value into a descriptor with known
 * seeds, Process rewrites the phrase, and the helpers read back the field in which the pool
 * varies. Later tests give a harmony context, so that lead-in notes can approach the next phrase,
 * and check the pitches they sound. The final test calls the grouping and subset functions
 * directly with many generated sizes.
 */
#include "BaseClasses/Generators/BassGenerator.h"

#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "tests/BaseClasses/Generators/AccompanimentTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The fields stand in the order of the generator's parameters 0 to 5. A short braced list sets the
// first ones and leaves the others at 1, or 0 for the transposition; a value of 0 in the first
// five asks for a random choice.
struct Settings {
    int32 usage = 1;
    int32 movement = 1;
    int32 noteMovement = 1;
    int32 connection = 1;
    int32 approach = 1;
    int32 transpose = 0;
};

GeneratorDescriptor BassWith(const Settings& s, uint32 seed = 0x5A5A1234u) {
    GeneratorDescriptor bass = Defined(DefineBassGenerator);
    const int32 values[] = {s.usage, s.movement, s.noteMovement, s.connection, s.approach, s.transpose};
    for (int32 i = 0; i < 6; ++i) {
        bass.InitValue(i, float(values[i]));
        // Each parameter draws from its own seed, so the seeds differ even though they come from
        // one number.
        bass.definitions[i].random.seed = seed + uint32(i);
    }
    return bass;
}

// Each note's place in its pool, read back from the field the pool varies in.
std::vector<int32> SemitonesOf(const PhraseDefinition& definition) {
    std::vector<int32> out;
    for (const PhraseNote& note : definition.notes)
        out.push_back(note.noteoffsetsemi);
    return out;
}

// Serves pools whose entries differ in their chord note index and not in their semitone offset.
std::vector<int32> IndexesOf(const PhraseDefinition& definition) {
    std::vector<int32> out;
    for (const PhraseNote& note : definition.notes)
        out.push_back(note.noteindex);
    return out;
}

class BassGeneratorTest : public ::testing::Test {
protected:
    // The fixture builds this before each test and destroys it afterwards; the test bodies do not
    // name it.
    StandardHarmonyLibraries libraries;
};

} // namespace

TEST_F(BassGeneratorTest, MovementsLayThePoolOverTheNotes) {
    struct Case {
        const char* what;
        Settings settings;
        int32 notes;
        // Chooses the field to compare: the note index for the guitar note pool, the semitone
        // offset for the others.
        bool byIndex;
        std::vector<int32> expected;
    };
    // Movement 1 is up, 2 down, 3 up and down, 4 down and up; note movement 2 alternates. Seven
    // notes over four entries make one full turn, with the far end played once. Alternating leaves
    // the first note alone and swaps the following pairs, so 0, 1, 2, 3, 4 becomes 0, 2, 1, 4, 3.
    const Case cases[] = {
        // Bass, fifth, seventh, octave: four entries.
        {"Up-Down, 7 notes over 4 entries", {19, 3, 1}, 7, false, {0, 7, 10, 12, 10, 7, 0}},
        {"Down-Up, 7 notes over 4 entries", {19, 4, 1}, 7, false, {12, 10, 7, 0, 7, 10, 12}},
        {"Up, one note per entry", {19, 1, 1}, 4, false, {0, 7, 10, 12}},
        {"Down, one note per entry", {10, 2, 1}, 5, true, {4, 3, 2, 1, 0}},
        // The bottom five guitar chord notes.
        {"Alternating after Up", {10, 1, 2}, 5, true, {0, 2, 1, 4, 3}},
        // Entries that differ only in their semitone offset are one run: nothing trades places.
        {"Alternating over bass and octave", {2, 1, 2}, 4, false, {0, 0, 12, 12}},
    };
    for (const Case& c : cases) {
        GeneratorDescriptor bass = BassWith(c.settings);
        auto phrase = PhraseWithEvenOnsets(c.notes * 256, c.notes, 256);
        bass.Process(phrase.get(), nullptr, nullptr);
        const PhraseDefinition& out = phrase->definition;
        EXPECT_EQ(c.byIndex ? IndexesOf(out) : SemitonesOf(out), c.expected) << c.what;
    }
}

TEST_F(BassGeneratorTest, DefaultsPlayTheBassTwoOctavesDown) {
    GeneratorDescriptor bass = Defined(DefineBassGenerator);
    // Two notes at one start: the first stays.
    auto phrase = PhraseWithOnsets(2048, {0, 0, 512, 1024}, 256);
    // The second note at the start is made shorter so that the two can be told apart: a length of
    // 256 in the result shows that the first one was kept.
    phrase->definition.NoteAt(1).notelength = 100;
    bass.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(
        RowsOf(phrase->definition),
        (std::vector<NoteRow>{{0, 256, 0x90, 0, -2}, {512, 256, 0x90, 0, -2}, {1024, 256, 0x90, 0, -2}}));
}

TEST_F(BassGeneratorTest, MoreNotesThanEntriesAreGroupedWithoutDescending) {
    GeneratorDescriptor bass = BassWith({4, 1, 1});
    auto phrase = PhraseWithOnsets(2048, {0, 128, 384, 512, 1024, 1536}, 128);
    // This note now lasts from 384 to 1024, across the onset at 512, so the grouping also has to
    // cope with an overlap.
    phrase->definition.NoteAt(2).notelength = 640;
    bass.Process(phrase.get(), nullptr, nullptr);
    const std::vector<int32> semitones = SemitonesOf(phrase->definition);
    // Six notes share the three entries 0, 7 and 12. The checks leave the exact group borders open
    // and ask only that the line never falls, starts and ends on the pool's ends and leaves out no
    // entry.
    EXPECT_TRUE(std::is_sorted(semitones.begin(), semitones.end()));
    EXPECT_EQ(semitones.front(), 0);
    EXPECT_EQ(semitones.back(), 12);
    EXPECT_NE(std::find(semitones.begin(), semitones.end(), 7), semitones.end());

    for (uint32 seed = 1; seed < 40; ++seed) {
        // Two notes are fewer than three entries: the first entry is kept and the second note gets
        // one of the other two. Multiplying spreads the seeds; with the plain counter, parameter 1
        // of one round would share its seed with parameter 0 of the next.
        GeneratorDescriptor two = BassWith({4, 1, 1}, seed * 0x9E3779B1u);
        auto pair = PhraseWithEvenOnsets(512, 2, 256);
        two.Process(pair.get(), nullptr, nullptr);
        const std::vector<int32> picked = SemitonesOf(pair->definition);
        EXPECT_EQ(picked[0], 0);
        EXPECT_TRUE(picked[1] == 7 || picked[1] == 12) << picked[1];
    }
}

// Random movement with alternation redraws until neighbours differ; a seed that would draw zeros for ever
// (low 31 bits 0) is replaced, so the run ends.
TEST_F(BassGeneratorTest, RandomAlternatingNeverRepeatsANeighbour) {
    for (const uint32 seed : {0x80000000u, 0x12345678u, 0x00000001u}) {
        GeneratorDescriptor bass = BassWith({19, 5, 2});
        // Replaces the separate seeds from BassWith, so that whichever parameter the movement
        // draws from starts at the seed under test.
        for (int32 i = 0; i < 6; ++i)
            bass.definitions[i].random.seed = seed;
        auto phrase = PhraseWithEvenOnsets(8192, 64, 128);
        bass.Process(phrase.get(), nullptr, nullptr);
        const std::vector<int32> semitones = SemitonesOf(phrase->definition);
        ASSERT_EQ(semitones.size(), 64u);
        EXPECT_EQ(semitones[0], 0);
        for (size_t i = 1; i < semitones.size(); ++i)
            EXPECT_NE(semitones[i], semitones[i - 1]) << i;
        // For 0x80000000 this shows that the replacement seed is written back to the descriptor;
        // the other two seeds have low bits set from the start.
        EXPECT_NE(bass.definitions[4].random.seed & 0x7FFFFFFFu, 0u);
    }
}

TEST_F(BassGeneratorTest, SelectRandomlyDrawsARealChoiceFromItsOwnSeed) {
    std::vector<std::vector<NoteRow>> kinds;
    for (uint32 seed = 1; seed <= 12; ++seed) {
        GeneratorDescriptor bass = BassWith({0, 0, 0, 0, 0, 0}, seed * 0x9E3779B1u);
        std::vector<NoteRow> first;
        // Both runs use the same descriptor, so the rows agree only if Process starts again from
        // the stored seeds and leaves no trace of the first run.
        for (int32 run = 0; run < 2; ++run) {
            auto phrase = PhraseWithEvenOnsets(2048, 8, 256);
            bass.Process(phrase.get(), nullptr, nullptr);
            const std::vector<NoteRow> rows = RowsOf(phrase->definition);
            ASSERT_EQ(rows.size(), 8u);
            if (run == 0)
                first = rows;
            else
                EXPECT_EQ(rows, first);
        }
        if (std::find(kinds.begin(), kinds.end(), first) == kinds.end())
            kinds.push_back(first);
    }
    // Twelve seeds must give at least four different results, or the random setting would hardly
    // be choosing.
    EXPECT_GT(kinds.size(), 3u);
}

// Over C major with the next phrase starting on G2 (43), the lead-in notes approach it in scale steps
// from the bass two octaves down (36).
TEST_F(BassGeneratorTest, LeadInNotesApproachTheNextPhrase) {
    const Scale major("Major", 0, nullptr);
    struct Case {
        int32 next;
        int32 connection;
        int32 approach;
        std::vector<int32> leadStarts;
        std::vector<int32> leadSteps;
        std::vector<int32> pitches;
    };
    // Counted from C as step 0, the two-note lead-in plays steps 2 and 3, E (40) and F (41), just
    // below G. The one-note lead-in plays step 5, A (45), and comes down to G.
    const Case cases[] = {
        // Two-note, Converge: from below, the last two steps before G.
        {43, 3, 1, {1792, 1920}, {2, 3}, {40, 41}},
        // One-note, from the opposite direction: the step above G.
        {43, 2, 2, {1920}, {5}, {45}},
        // F# is off the scale: the steps count up to the next scale note, G, as for G itself.
        {42, 3, 1, {1792, 1920}, {2, 3}, {40, 41}},
        {42, 2, 2, {1920}, {5}, {45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        AccompanimentContext context({{"C", 0}}, major);
        // The keys have to be added before codes() and values() are called, because inserting can
        // move the arrays those pointers refer to.
        context.AddNextPitch(c.next);
        GeneratorDescriptor bass = BassWith({1, 1, 1, c.connection, c.approach, 2});
        auto phrase = PhraseWithEvenOnsets(2048, 8, 256);
        bass.Process(phrase.get(), context.codes(), context.values());
        const PhraseNoteArray& notes = phrase->definition.notes;
        const int32 kept = notes.count - int32(c.leadStarts.size());
        ASSERT_GE(kept, 1);
        // The phrase makes room for the lead-in. For a start at 1792 the last of the eight notes
        // gives way and the seventh already ends there; for a start at 1920 the last note, from
        // 1792, is cut from 256 to 128 ticks.
        EXPECT_EQ(notes[kept - 1].End(), c.leadStarts.front());
        for (size_t i = 0; i < c.leadStarts.size(); ++i) {
            PhraseNote lead = notes[kept + int32(i)];
            EXPECT_EQ(lead.startbeat, c.leadStarts[i]);
            EXPECT_EQ(lead.notelength, 128);
            EXPECT_EQ(lead.noteflags, 0xC0u);
            EXPECT_EQ(lead.noteoffsetsteps, c.leadSteps[i]);
            EXPECT_EQ(lead.octaveoffset, -2);
            EXPECT_EQ(SoundedPitch(lead, context.ChordAt(0), major), c.pitches[i]);
        }
    }
}

// Without the next phrase's keys no lead-in is written, whatever the connection asks.
TEST_F(BassGeneratorTest, NoLeadInWithoutTheNextPhrase) {
    const Scale major("Major", 0, nullptr);
    AccompanimentContext context({{"C", 0}}, major);
    // These are the settings of the two-note case above; only the next pitch is absent from the
    // context. All eight notes must keep their length up to 2048.
    GeneratorDescriptor bass = BassWith({1, 1, 1, 3, 1, 2});
    auto phrase = PhraseWithEvenOnsets(2048, 8, 256);
    bass.Process(phrase.get(), context.codes(), context.values());
    EXPECT_EQ(phrase->definition.CountNotes(), 8);
    EXPECT_EQ(phrase->definition.NoteAt(7).End(), 2048);
}

TEST(BassPoolLayoutTest, GroupingAndSubsetsKeepTheirShape) {
    // With a fixed seed the engine gives the same numbers on every platform, so a failing trial
    // can be repeated.
    std::mt19937 engine(7);
    for (int32 trial = 0; trial < 300; ++trial) {
        const int32 n = 2 + int32(engine() % 40);
        // m is at least 1 and below n, so there are always more notes than pool entries.
        const int32 m = 1 + int32(engine() % uint32(n - 1));
        std::vector<int32> lengths(static_cast<size_t>(n));
        for (int32& length : lengths)
            length = 1 + int32(engine() % 1000);
        // No valid result is -5, so a place the function leaves unwritten fails the checks below.
        std::vector<int32> out(size_t(n), -5);
        GroupNotesOntoPool(n, lengths.data(), m, out.data());
        EXPECT_EQ(out.front(), 0);
        EXPECT_EQ(out.back(), m - 1);
        // Going from 0 to m - 1 in steps of 0 or 1 means that no entry is skipped and none comes
        // back later.
        for (size_t i = 1; i < out.size(); ++i) {
            const int32 step = out[i] - out[i - 1];
            EXPECT_TRUE(step == 0 || step == 1) << "n " << n << " m " << m;
        }

        // Fewer notes than entries: k of the n pool positions, the first always kept.
        const int32 k = 1 + int32(engine() % uint32(n - 1));
        RandomState random{0x3456789u + uint32(trial), 0x3456789u + uint32(trial)};
        std::vector<int32> kept(size_t(k), -5);
        PickPoolSubset(k, n, &random, kept.data());
        EXPECT_EQ(kept[0], 0);
        // Strictly rising positions below n rule out both duplicates and places outside the pool.
        for (int32 i = 1; i < k; ++i) {
            EXPECT_GT(kept[size_t(i)], kept[size_t(i - 1)]);
            EXPECT_LT(kept[size_t(i)], n);
        }
    }
    std::vector<int32> lengths(5, 100);
    std::vector<int32> out(5);
    // An empty pool marks each note with -1, and a pool of one entry puts them all on 0.
    GroupNotesOntoPool(5, lengths.data(), 0, out.data());
    EXPECT_EQ(out, std::vector<int32>(5, -1));
    GroupNotesOntoPool(5, lengths.data(), 1, out.data());
    EXPECT_EQ(out, std::vector<int32>(5, 0));
    // Equal lengths: the first cheapest window merges, so the pool's ends take the outer pairs.
    std::vector<int32> four(4);
    GroupNotesOntoPool(4, std::vector<int32>(4, 256).data(), 2, four.data());
    EXPECT_EQ(four, (std::vector<int32>{0, 0, 1, 1}));
    // The result is the position of the pair with the smallest total length: 1 + 1 at position 2
    // in the first call. In the second, the pair at 0 is excluded, so 1 + 10 at position 1 wins
    // over 10 + 10.
    const int32 excluded[] = {0};
    EXPECT_EQ(FindCheapestGroupWindow(4, std::vector<int32>{10, 10, 1, 1}.data(),
                                      std::vector<int32>{0, 1, 2, 3}.data(), 0, nullptr),
              2);
    EXPECT_EQ(FindCheapestGroupWindow(4, std::vector<int32>{1, 1, 10, 10}.data(),
                                      std::vector<int32>{0, 1, 2, 3}.data(), 1, excluded),
              1);
}
