/*
 * Feeds strum patterns and phrase onsets to the strum generator and checks both the notes it
 * writes and the events it composes. An event is a pair of packed words: one for the whole strum,
 * one with five bits for each string. Process replaces the onsets in the phrase with string notes
 * and key switches, which the helpers separate by their flags, and adds composed events to slot 0,
 * from where EventsOfPattern reads them back. The random seeds are set before Process so that
 * draws can be repeated.
 */
#include "BaseClasses/Generators/StrumPattern.h"

#include "tests/BaseClasses/Generators/AccompanimentTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Direction 1 plays upwards too; an event word of 0 as the first event asks for a composed pattern.
constexpr uint32 kUp = 1;
constexpr uint32 kDown = 2;
// The mute bit is combined with the direction in one word. The tests also use bits 3 and 4 for the
// level spread and the byte from bit 8 for the ticks between strings, so 0xA00 means 10 ticks.
constexpr uint32 kMutedStrum = 4;

// Packs the same pluck code for the listed strings, string s at bit 5 * s: Strings(3, {0, 1}) is 3
// + 96 = 99. A code must stay below 32 or it runs into the next string; six strings take 30 bits.
constexpr uint32 Strings(uint32 pluck, std::initializer_list<int32> strings) {
    uint32 word = 0;
    for (const int32 s : strings)
        word |= pluck << (5 * s);
    return word;
}
constexpr uint32 kAllSix = Strings(3, {0, 1, 2, 3, 4, 5});

struct StrumEvent {
    uint32 event;
    uint32 strings;
};

// An empty list leaves the pattern as the generator defines it, which the composing tests rely on.
// Otherwise the pattern is cleared first so that the given events start at index 0.
GeneratorDescriptor StrumWith(std::initializer_list<StrumEvent> events) {
    GeneratorDescriptor strum = Defined(DefineStrumPattern);
    strum.definitions[0].random.seed = 0x13572468u;
    strum.definitions[1].random.seed = 0x24681357u;
    if (events.size() > 0) {
        strum.ClearPoints(0);
        for (const StrumEvent& e : events)
            strum.AppendPoint(0, int32(e.event), 0.0f, int32(e.strings));
    }
    return strum;
}

// Called after Process, this shows composed events together with the ones that were given.
std::vector<StrumEvent> EventsOfPattern(const GeneratorDescriptor& strum) {
    std::vector<StrumEvent> events;
    for (int32 i = 0; i < strum.slots[0].count; ++i) {
        int32 tick = 0;
        int32 strings = 0;
        float value = 0.0f;
        strum.GetPoint(0, i, &tick, &value, &strings);
        events.push_back({uint32(tick), uint32(strings)});
    }
    return events;
}

// Drops the key switches, so expected lists need to name the string notes only.
std::vector<NoteRow> StringNotes(const PhraseDefinition& definition) {
    std::vector<NoteRow> rows;
    for (const NoteRow& row : RowsOf(definition)) {
        if (row.flags == 0xA01)
            rows.push_back(row);
    }
    return rows;
}

// Reads the notes directly because pitch2 and the level are checked here as well; the octave
// column is filled with 0 and not compared with the note.
std::vector<NoteRow> Keyswitches(const PhraseDefinition& definition) {
    std::vector<NoteRow> rows;
    for (const PhraseNote& note : definition.notes) {
        if (note.noteflags == 0x8C800) {
            EXPECT_EQ(note.pitch2, note.noteindex);
            EXPECT_EQ(note.level, 100);
            rows.push_back({note.startbeat, note.notelength, note.noteflags, note.noteindex, 0});
        }
    }
    return rows;
}

} // namespace

TEST(StrumPatternTest, ComposesMissingEventsFromTheChain) {
    const uint32 firstStates[] = {Strings(3, {0, 1}), Strings(3, {0, 1, 2}), kAllSix};
    for (uint32 seed = 1; seed <= 16; ++seed) {
        GeneratorDescriptor strum = StrumWith({});
        // Multiplying by an odd constant spreads the small seeds over 32 bits and keeps them
        // distinct, since unsigned overflow wraps.
        strum.definitions[0].random.seed = seed * 0x9E3779B1u;
        auto phrase = PhraseWithEvenOnsets(1024, 4, 256);
        strum.Process(phrase.get(), nullptr, nullptr);
        const std::vector<StrumEvent> events = EventsOfPattern(strum);
        ASSERT_EQ(events.size(), 4u);
        EXPECT_NE(std::find(std::begin(firstStates), std::end(firstStates), events[0].strings),
                  std::end(firstStates));
        for (const StrumEvent& e : events) {
            // Composed strums are expected with 3 ticks between strings.
            EXPECT_EQ(e.event & 0xFF00u, 0x300u);
            EXPECT_EQ(e.event & kMutedStrum, 0u);
        }
        // Matches the number of events now in the pattern.
        EXPECT_EQ(strum.GetValueAt(5, 0), 4.0f);

        // The same seed composes the same events; existing events are kept and the missing ones appended.
        GeneratorDescriptor again = StrumWith({});
        again.definitions[0].random.seed = seed * 0x9E3779B1u;
        auto same = PhraseWithEvenOnsets(1024, 4, 256);
        again.Process(same.get(), nullptr, nullptr);
        const std::vector<StrumEvent> repeated = EventsOfPattern(again);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(repeated[i].strings, events[i].strings);
    }
    // Three events meet five onsets, so two are composed. The third carries a delay of 5, which
    // tells a composed event with delay 3 from a mere copy of its predecessor.
    GeneratorDescriptor three = StrumWith({{kUp, kAllSix}, {kDown, kAllSix}, {kUp | 0x500, kAllSix}});
    auto phrase = PhraseWithEvenOnsets(1280, 5, 256);
    three.Process(phrase.get(), nullptr, nullptr);
    const std::vector<StrumEvent> events = EventsOfPattern(three);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[1].event, kDown);
    EXPECT_EQ(events[2].event, kUp | 0x500);
    EXPECT_EQ(events[3].event & 0xFF00u, 0x300u);

    // The editor's string mask takes strings out of composed events (all six masked: nothing is left).
    GeneratorDescriptor masked = StrumWith({});
    // Code 7 covers the low three bits of a string's field, where the pluck code sits.
    SetStrumStringMask(masked, Strings(7, {0, 1}));
    auto maskedPhrase = PhraseWithEvenOnsets(2048, 8, 256);
    masked.Process(maskedPhrase.get(), nullptr, nullptr);
    for (const StrumEvent& e : EventsOfPattern(masked))
        EXPECT_EQ(e.strings & Strings(7, {0, 1}), 0u);
}

TEST(StrumPatternTest, StringsRingUntilTheirNextPluck) {
    // Up from string 0 (index -6), then down from string 5 (index -1), 10 ticks between strings.
    GeneratorDescriptor strum = StrumWith({{kUp | 0xA00, kAllSix}, {kDown | 0xA00, kAllSix}});
    auto phrase = PhraseWithOnsets(1024, {0, 512}, 256);
    strum.Process(phrase.get(), nullptr, nullptr);
    std::vector<NoteRow> expected;
    // A string sounds until the second strum reaches it: string 0 from 0 to 562, string 5 from 50
    // to 512.
    for (int32 s = 0; s < 6; ++s)
        expected.push_back({10 * s, 512 + 10 * (5 - s) - 10 * s, 0xA01, s - 6, 0});
    // The last strum has no successor, so its strings all end with the onset at 512 + 256 = 768.
    for (int32 s = 5; s >= 0; --s)
        expected.push_back({512 + 10 * (5 - s), 768 - (512 + 10 * (5 - s)), 0xA01, s - 6, 0});
    // The starts are all different, so the order after sorting is unambiguous.
    std::sort(expected.begin(), expected.end(),
              [](const NoteRow& a, const NoteRow& b) { return a.start < b.start; });
    EXPECT_EQ(StringNotes(phrase->definition), expected);
    for (const PhraseNote& note : phrase->definition.notes)
        EXPECT_EQ(note.level, 100);
}

// Pluck 1 silences string 0 at 256, not 16 ticks later, and uses up no delay step: string 1 also
// starts right at 256. Pluck 4 sounds at 120.
TEST(StrumPatternTest, StopPluckEndsTheStringWithoutDelay) {
    GeneratorDescriptor strum =
        StrumWith({{kUp | 0x1000, Strings(3, {0})}, {kUp | 0x1000, Strings(1, {0}) | Strings(4, {1})}});
    auto phrase = PhraseWithOnsets(1024, {0, 256}, 256);
    strum.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(StringNotes(phrase->definition),
              (std::vector<NoteRow>{{0, 256, 0xA01, -6, 0}, {256, 256, 0xA01, -5, 0}}));
    EXPECT_EQ(phrase->definition.NoteAt(1).level, 120);
}

TEST(StrumPatternTest, KeyswitchesFollowTheMutedState) {
    // Auto-mute below 2 x 32 ticks: the 48-tick onset is muted and sends the mute key switch.
    GeneratorDescriptor autoMuted = StrumWith({{kUp, kAllSix}, {kUp, kAllSix}});
    // Value 7 keeps its default here, and the open strum at 512 then sends no key switch of its
    // own.
    autoMuted.InitValue(9, 1.0f);
    auto phrase = PhraseWithOnsets(1024, {0, 512}, 48);
    phrase->definition.NoteAt(1).notelength = 256;
    autoMuted.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(Keyswitches(phrase->definition), (std::vector<NoteRow>{{0, 64, 0x8C800, 26, 0}}));

    // Open strums send the non-mute key switch only after a muted one.
    GeneratorDescriptor open =
        StrumWith({{kUp, kAllSix}, {kUp, kAllSix}, {kMutedStrum, kAllSix}, {kUp, kAllSix}});
    open.InitValue(7, 1.0f);
    auto four = PhraseWithEvenOnsets(1024, 4, 256);
    open.Process(four.get(), nullptr, nullptr);
    // The first open strum sends its switch as well, with no muted one before it; the strum at 256
    // follows an open one and sends none.
    EXPECT_EQ(Keyswitches(four->definition),
              (std::vector<NoteRow>{
                  {0, 64, 0x8C800, 27, 0}, {512, 64, 0x8C800, 26, 0}, {768, 64, 0x8C800, 27, 0}}));

    // Soft strums as mute: no key switch, and the muted strum plays at the soft velocity.
    GeneratorDescriptor soft = StrumWith({{kMutedStrum, kAllSix}});
    soft.InitValue(6, 1.0f);
    auto one = PhraseWithEvenOnsets(256, 1, 256);
    soft.Process(one.get(), nullptr, nullptr);
    EXPECT_TRUE(Keyswitches(one->definition).empty());
    for (const PhraseNote& note : one->definition.notes)
        EXPECT_EQ(note.level, 80);
}

TEST(StrumPatternTest, SpreadsHoldLevelsBetween10And127) {
    for (const uint32 spread : {0u, 8u, 16u, 24u}) {
        GeneratorDescriptor strum = StrumWith({{kUp | spread, Strings(2, {0, 1, 2, 3, 4, 5})}});
        // Value 3 sets the level of pluck 2. A spread around 0 has nothing to vary, yet the result
        // is lifted to 10; without a spread the 0 stays.
        strum.InitValue(3, 0.0f);
        auto phrase = PhraseWithEvenOnsets(256, 1, 256);
        strum.Process(phrase.get(), nullptr, nullptr);
        ASSERT_EQ(phrase->definition.CountNotes(), 6);
        for (const PhraseNote& note : phrase->definition.notes)
            EXPECT_EQ(note.level, spread == 0 ? 0 : 10) << spread;
    }
    // A string's own spread of +-50 % around 120 stays at most 127 and at least 60.
    GeneratorDescriptor strum = StrumWith({{kUp, Strings(4 | 24, {0, 1, 2, 3, 4, 5})}});
    auto phrase = PhraseWithEvenOnsets(256, 1, 256);
    strum.Process(phrase.get(), nullptr, nullptr);
    for (const PhraseNote& note : phrase->definition.notes) {
        EXPECT_GE(note.level, 60);
        EXPECT_LE(note.level, 127);
    }
    // Without onsets nothing is written and nothing composed.
    GeneratorDescriptor empty = StrumWith({});
    auto none = PhraseOfLength(1024);
    empty.Process(none.get(), nullptr, nullptr);
    EXPECT_EQ(none->definition.CountNotes(), 0);
    EXPECT_EQ(empty.slots[0].count, 0);
}
