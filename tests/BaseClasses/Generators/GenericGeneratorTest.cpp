/*
 * Checks the generic generator by running it over rhythm onsets and regrouping the notes it writes
 * by start. GenericWith turns percentage shares into a descriptor, Generate runs it on evenly
 * spaced onsets, and OnsetsOf and SizeCounts reduce the result to the number of notes at each
 * onset. With fixed seeds a test can then state how many full chords, single notes and partial
 * chords must appear. The remaining tests cover hints, repeats, one-note harmony, unusable seeds
 * and the way shares are stored.
 */
#include "BaseClasses/Generators/GenericGenerator.h"

#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "tests/BaseClasses/Generators/AccompanimentTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Starts from the generator's own defaults, so a test names only the fields it changes. The repeat
// and the chord-size shares are percentages whose third part is not stored here but worked out in
// GenericWith.
struct Shares {
    float chordNotes = 88.0f;
    float repeatLast = 0.0f;
    float repeatSecondLast = 20.0f;
    float full = 30.0f;
    float mono = 40.0f;
    // Decides which partial chords may occur: with 1 they have two notes, with 7 up to four, and
    // with 0 single notes take their place.
    int32 partialMask = 1;
    int32 hints = 0;
};

GeneratorDescriptor GenericWith(const Shares& s, uint32 seed = 0x3C6EF372u) {
    GeneratorDescriptor generic = Defined(DefineGenericGenerator);
    generic.InitValue(0, s.chordNotes);
    generic.SetValueAt(1, 0, s.repeatLast);
    generic.SetValueAt(1, 1, s.repeatSecondLast);
    // The third share is what the first two leave of 100: the defaults 0 and 20 give 80, and 30
    // and 40 below give 30. Callers must keep the first two at 100 or less together, or the
    // remainder turns negative.
    generic.SetValueAt(1, 2, 100.0f - s.repeatLast - s.repeatSecondLast);
    generic.SetValueAt(2, 0, s.full);
    generic.SetValueAt(2, 1, s.mono);
    generic.SetValueAt(2, 2, 100.0f - s.full - s.mono);
    generic.InitValue(3, float(s.partialMask));
    generic.InitValue(4, float(s.hints));
    // The seed is kept with parameter 1; DegenerateHarmonyAndSeedsEnd reads it back from the same
    // place after a run.
    generic.definitions[1].random.seed = seed;
    return generic;
}

using EventNotes = std::vector<std::tuple<int32, int32, uint32>>;

// The notes of each onset as (index, scale steps, flags), in writing order.
std::vector<EventNotes> OnsetsOf(const PhraseDefinition& definition) {
    // The map sorts onsets by start while each list keeps writing order. Notes sharing a start
    // merge into one onset, whichever rhythm note they came from.
    std::map<int32, EventNotes> byStart;
    for (const PhraseNote& note : definition.notes)
        byStart[note.startbeat].emplace_back(note.noteindex, note.noteoffsetsteps, note.noteflags);
    std::vector<EventNotes> onsets;
    for (auto& [start, notes] : byStart)
        onsets.push_back(notes);
    return onsets;
}

// Sizes that never occur have no key, so an exact map comparison also proves that no other chord
// size appeared.
std::map<size_t, int32> SizeCounts(const std::vector<EventNotes>& onsets) {
    std::map<size_t, int32> counts;
    for (const EventNotes& notes : onsets)
        ++counts[notes.size()];
    return counts;
}

// The phrase grows with the onset count, 256 ticks for each, so 16 onsets take 4096 ticks. The
// descriptor is passed by reference because processing may change it.
std::unique_ptr<Phrase> Generate(GeneratorDescriptor& generic, int32 onsets, const uint32* codes = nullptr,
                                 const int64* values = nullptr) {
    auto phrase = PhraseWithEvenOnsets(onsets * 256, onsets, 256);
    generic.Process(phrase.get(), codes, values);
    return phrase;
}

} // namespace

TEST(GenericGeneratorTest, SharesDecideTheEventKinds) {
    // Without repeats, 16 events: 5 full chords, 6 single notes, 5 of two notes.
    for (uint32 seed = 1; seed <= 6; ++seed) {
        GeneratorDescriptor generic = GenericWith({.repeatSecondLast = 0.0f}, seed * 0x9E3779B1u);
        const std::vector<EventNotes> onsets = OnsetsOf(Generate(generic, 16)->definition);
        ASSERT_EQ(onsets.size(), 16u);
        // The shares are met as counts and not as odds: of 16 events, 30% is 4.8, giving 5 full
        // chords, 40% is 6.4, giving 6 single notes, and 5 remain. The seed changes which event
        // gets which kind, so all six seeds must give the same counts.
        EXPECT_EQ(SizeCounts(onsets), (std::map<size_t, int32>{{1, 6}, {2, 5}, {7, 5}})) << seed;
    }
    // The defaults: 3 events repeat the one two before; the other 13 are 4 full, 5 single, 4 of two notes.
    for (uint32 seed = 1; seed <= 6; ++seed) {
        GeneratorDescriptor generic = GenericWith({}, seed * 0x9E3779B1u);
        const std::vector<EventNotes> onsets = OnsetsOf(Generate(generic, 16)->definition);
        ASSERT_EQ(onsets.size(), 16u);
        std::map<size_t, int32> counts = SizeCounts(onsets);
        EXPECT_EQ(counts[1] + counts[2] + counts[7], 16);
        // These are lower bounds because the 3 repeats (20% of 16 is 3.2) take the size of
        // whatever they copy and can add to any of the three groups.
        EXPECT_GE(counts[7], 4);
        EXPECT_GE(counts[1], 5);
        EXPECT_GE(counts[2], 4);
        int32 repeats = 0;
        // Starts at 2, the first onset with another one two places before it. Equal neighbours
        // that arose by chance count too, so the check asks for at least 3.
        for (size_t i = 2; i < onsets.size(); ++i)
            repeats += onsets[i] == onsets[i - 2] ? 1 : 0;
        EXPECT_GE(repeats, 3) << seed;
    }
    // A partial mask of 0 makes every undecided event a single note.
    GeneratorDescriptor mono =
        GenericWith({.repeatSecondLast = 0.0f, .full = 0.0f, .mono = 0.0f, .partialMask = 0});
    EXPECT_EQ(SizeCounts(OnsetsOf(Generate(mono, 12)->definition)), (std::map<size_t, int32>{{1, 12}}));
    // With no rhythm notes there are no onsets to fill, and the generator must add none of its
    // own.
    auto none = PhraseOfLength(1024);
    mono.Process(none.get(), nullptr, nullptr);
    EXPECT_EQ(none->definition.CountNotes(), 0);
}

// Without a context the chord has three notes: partial chords of up to four notes hold three at most and
// single notes stay on chord notes 0 to 2.
TEST(GenericGeneratorTest, WithoutAContextTheChordHasThreeNotes) {
    GeneratorDescriptor generic = GenericWith(
        {.chordNotes = 50.0f, .repeatSecondLast = 0.0f, .full = 0.0f, .mono = 50.0f, .partialMask = 7});
    auto phrase = Generate(generic, 32);
    for (const EventNotes& notes : OnsetsOf(phrase->definition)) {
        EXPECT_LE(notes.size(), 3u);
        for (const auto& [index, steps, flags] : notes) {
            EXPECT_GE(index, 0);
            EXPECT_LE(index, 2);
            EXPECT_TRUE(flags == 0x941u || flags == 0x841u);
            // Notes with these flags are the ones moved off the chord, by one or two scale steps
            // either way; a step of 0 would make them chord notes again.
            if (flags == 0x841u) {
                EXPECT_TRUE(steps == -2 || steps == -1 || steps == 1 || steps == 2);
            }
        }
    }
}

TEST(GenericGeneratorTest, HintsGoToSingleNoteEvents) {
    GeneratorDescriptor generic = GenericWith(
        {.chordNotes = 100.0f, .repeatSecondLast = 0.0f, .full = 0.0f, .mono = 100.0f, .hints = 15});
    const std::vector<EventNotes> onsets = OnsetsOf(Generate(generic, 6)->definition);
    std::map<std::tuple<int32, int32, uint32>, int32> hints;
    for (const EventNotes& notes : onsets) {
        ASSERT_EQ(notes.size(), 1u);
        // Ordinary chord notes are left out, so the map holds hints only. Six single notes go in
        // and four hints are expected, each exactly once, which leaves two ordinary notes.
        if (std::get<2>(notes[0]) != 0x941u)
            ++hints[notes[0]];
    }
    using Note = std::tuple<int32, int32, uint32>;
    EXPECT_EQ(hints, (std::map<Note, int32>{{Note{0, 0, 0x890}, 1},
                                            {Note{-1, 0, 0xA41}, 1},
                                            {Note{-1, -1, 0xA41}, 1},
                                            {Note{-1, 1, 0xA41}, 1}}));
}

// A repeat plays its source's notes at its own start, length and level; an onset of several rhythm notes
// counts once and keeps the first note's length and level.
TEST(GenericGeneratorTest, RepeatsAndOnsets) {
    GeneratorDescriptor generic = GenericWith({.repeatLast = 100.0f, .repeatSecondLast = 0.0f});
    // Five rhythm notes make four onsets, since two of them start at tick 0.
    auto phrase = PhraseWithOnsets(1024, {0, 0, 256, 512, 768}, 200, -2);
    // The second note at tick 0 gets a different length and level, so either value would show up
    // below if it were used in place of the first note's.
    phrase->definition.NoteAt(1).notelength = 50;
    phrase->definition.NoteAt(1).level = -1;
    generic.Process(phrase.get(), nullptr, nullptr);
    const std::vector<EventNotes> onsets = OnsetsOf(phrase->definition);
    ASSERT_EQ(onsets.size(), 4u);
    // With a 100% share each onset repeats the one before it. The first has nothing to repeat, so
    // its notes pass down the whole chain.
    for (const EventNotes& notes : onsets)
        EXPECT_EQ(notes, onsets[0]);
    for (const PhraseNote& note : phrase->definition.notes) {
        EXPECT_EQ(note.notelength, 200);
        EXPECT_EQ(note.level, -2);
    }
}

// A one-note chord can never give a different chord note; the redraw gives up. A seed that would draw
// zeros for ever is replaced first.
TEST(GenericGeneratorTest, DegenerateHarmonyAndSeedsEnd) {
    // Declared ahead of the chords and the scale, so it is destroyed after them.
    StandardHarmonyLibraries libraries;
    const int16 single[] = {0};
    std::vector<Chord> chords = {
        Chord::ChordFromNotes("one", 1, single, Chord::kKeyboardChord, Chord::kNoBass, false)};
    chords[0].start = 0;
    AccompanimentContext context(chords, {Scale("Major", 0, nullptr)}, 4);
    // In the first two seeds the low 31 bits are 0; the third has bits set there and serves as a
    // usable seed beside them.
    for (const uint32 seed : {0x80000000u, 0x00000000u, 0x7F00FF00u}) {
        GeneratorDescriptor generic =
            GenericWith({.chordNotes = 50.0f, .repeatSecondLast = 0.0f, .full = 0.0f, .mono = 100.0f}, seed);
        auto phrase = Generate(generic, 64, context.codes(), context.values());
        // All events are single notes, so 64 onsets give exactly 64 notes, and with a one-note
        // chord the only possible index is 0.
        EXPECT_EQ(phrase->definition.CountNotes(), 64);
        for (const PhraseNote& note : phrase->definition.notes)
            EXPECT_EQ(note.noteindex, 0);
        EXPECT_NE(generic.definitions[1].random.seed & 0x7FFFFFFFu, 0u);
        // The second run starts from the descriptor the first one left behind, replaced seed
        // included, and must still match it. Generating again therefore does not move the stored
        // result on.
        EXPECT_EQ(RowsOf(Generate(generic, 64, context.codes(), context.values())->definition),
                  RowsOf(phrase->definition));
    }
}

// The three-share sliders keep their shares as points at ticks 0, 1 and 2.
TEST(GenericGeneratorTest, SharesAreThreePoints) {
    const GeneratorDescriptor generic = Defined(DefineGenericGenerator);
    EXPECT_EQ(generic.parameterCount, 6);
    for (const auto& [parameter, shares] :
         {std::pair<int32, std::vector<float>>{1, {0.0f, 20.0f, 80.0f}}, {2, {30.0f, 40.0f, 30.0f}}}) {
        ASSERT_EQ(generic.slots[size_t(parameter)].count, 3);
        for (int32 i = 0; i < 3; ++i) {
            // The outputs start at values that no correct point has, so a GetPoint that returned 0
            // without filling them would fail the comparisons.
            int32 tick = -1;
            int32 length = 0;
            float value = -1.0f;
            ASSERT_EQ(generic.GetPoint(parameter, i, &tick, &value, &length), 0);
            EXPECT_EQ(tick, i);
            EXPECT_EQ(value, shares[size_t(i)]);
        }
    }
    EXPECT_EQ(generic.GetValueAt(0, 0), 88.0f);
    EXPECT_EQ(generic.definitions[5].flags, 0x41u);
}
