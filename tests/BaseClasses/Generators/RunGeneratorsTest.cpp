/*
 * Runs the piano run and dyads run generators on phrases and compares the notes they leave in the
 * phrase definition with hand-worked rows. The piano run tests read start, chord note and octave
 * straight from the definition, while the dyad tests first place onsets, let the generator turn
 * them into voices and mostly compare resolved pitches. A descriptor is reused between calls and
 * keeps the values set earlier, so the order of the InitValue calls inside a test matters; the
 * phrase is created anew for each Process call.
 */
#include "BaseClasses/Generators/RunGenerators.h"

#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"
#include "tests/BaseClasses/Generators/HarmonyContextSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// start, chord-note index, octave
using RunNoteRow = std::tuple<int32, int32, int32>;

// The flag check does not stop the test, so a wrong flag is reported and the rows are still
// returned for comparison.
std::vector<RunNoteRow> RunNotes(const PhraseDefinition& definition) {
    std::vector<RunNoteRow> rows;
    for (const PhraseNote& note : definition.notes) {
        EXPECT_EQ(note.noteflags, 0x841u);
        rows.emplace_back(note.startbeat, note.noteindex, note.octaveoffset);
    }
    return rows;
}

// The set merges notes that share a start, so its size counts onsets and not notes.
std::set<int32> Onsets(const PhraseDefinition& definition) {
    std::set<int32> onsets;
    for (const PhraseNote& note : definition.notes)
        onsets.insert(note.startbeat);
    return onsets;
}

TEST(RunGeneratorsTest, PianoRunWaterfallUpAndDown) {
    GeneratorDescriptor run = Defined(DefinePianoRunGenerator);
    auto phrase = PhraseOfLength(2048);
    run.Process(phrase.get(), nullptr, nullptr);
    const std::vector<RunNoteRow> notes = RunNotes(phrase->definition);
    // The triad tables of the waterfall with inversions, on the 1/16T grid held to the beat.
    const std::vector<RunNoteRow> first = {{0, 0, 0},   {42, 1, 0},  {84, 2, 0},  {126, 1, 0},
                                           {168, 2, 0}, {210, 0, 1}, {256, 2, 0}, {298, 0, 1}};
    // Guards the iterator range below, which would run past the end if fewer than eight notes came
    // out.
    ASSERT_GE(notes.size(), first.size());
    EXPECT_EQ(std::vector<RunNoteRow>(notes.begin(), notes.begin() + 8), first);
    // 19 events up (two tables and one event: the shift is 2), then 22 down from the downward table's start.
    ASSERT_EQ(notes.size(), 41u);
    // Note 18 closes the way up on the root two octaves up; note 19 opens the way down on chord
    // note 2 of that same octave.
    EXPECT_EQ(std::get<1>(notes[18]), 0);
    EXPECT_EQ(std::get<2>(notes[18]), 2);
    EXPECT_EQ(std::get<1>(notes[19]), 2);
    EXPECT_EQ(std::get<2>(notes[19]), 2);
    for (const PhraseNote& note : phrase->definition.notes) {
        // Lengths stay at the plain 42-tick step even where the grid stretches to meet the beat,
        // as from 210 to 256.
        EXPECT_EQ(note.notelength, 42);
        EXPECT_EQ(note.level, -1);
    }

    // A short phrase ends the run at its end.
    auto shorter = PhraseOfLength(512);
    run.Process(shorter.get(), nullptr, nullptr);
    // 512 ticks hold two beats of 256 with six steps each; an onset at 512 itself would already
    // lie outside.
    EXPECT_EQ(Onsets(shorter->definition).size(), 12u);
}

TEST(RunGeneratorsTest, PianoRunGridAndTechniques) {
    std::vector<int32> ticks = {0};
    for (int32 i = 0; i < 6; ++i)
        ticks.push_back(NextPianoRunTick(ticks.back(), 85));
    // Plain addition would give 255 and 511; the step that comes just short of a beat is moved
    // onto it, so rounding does not pile up.
    EXPECT_EQ(ticks, (std::vector<int32>{0, 85, 170, 256, 341, 426, 512}));

    // Straddle upwards on 1/8 with quarter notes: two- and one-note events, restarting an octave up.
    StandardHarmonyLibraries libraries;
    HarmonyContext context;
    // A seventh chord has four notes, so index 3 can occur and the octave rises after it.
    context.AddChord("C7", 0);
    GeneratorDescriptor run = Defined(DefinePianoRunGenerator);
    run.InitValue(0, 0.0f);
    run.InitValue(1, 0.0f);
    run.InitValue(2, 7.0f);
    run.InitValue(4, 0.0f);
    run.InitValue(5, 2.0f);
    auto phrase = PhraseOfLength(4096);
    run.Process(phrase.get(), context.codes, context.values);
    // The six events from 0 to 640 make up one pass, and the seventh at 768 is the first event an
    // octave higher. The run ends there, well before the phrase does.
    EXPECT_EQ(RunNotes(phrase->definition), (std::vector<RunNoteRow>{{0, 0, 0},
                                                                     {0, 2, 0},
                                                                     {128, 1, 0},
                                                                     {256, 1, 0},
                                                                     {256, 3, 0},
                                                                     {384, 2, 0},
                                                                     {512, 2, 0},
                                                                     {512, 1, 1},
                                                                     {640, 3, 0},
                                                                     {768, 0, 1},
                                                                     {768, 2, 1}}));
    // The notes last two steps of 128 ticks, so neighbouring events overlap.
    EXPECT_EQ(phrase->definition.notes[0].notelength, 256);

    // Alternating motion keeps turning until the phrase ends; the four-note waterfall climbs by octaves.
    run.InitValue(0, 4.0f);
    run.InitValue(1, 4.0f);
    run.InitValue(2, 8.0f);
    run.InitValue(3, 4.0f);
    run.InitValue(4, 6.0f);
    phrase = PhraseOfLength(1024);
    run.Process(phrase.get(), context.codes, context.values);
    const std::vector<RunNoteRow> notes = RunNotes(phrase->definition);
    // One note per 16 ticks fills the 1024 ticks exactly.
    ASSERT_EQ(notes.size(), 64u);
    EXPECT_EQ(notes[7], RunNoteRow(7 * 16, 3, 1));
    // The same note as step 7: it is struck again, not passed over.
    EXPECT_EQ(notes[8], RunNoteRow(8 * 16, 3, 1));
    EXPECT_EQ(notes[12], RunNoteRow(12 * 16, 0, 1));
    EXPECT_EQ(std::get<2>(notes[63]), 5);
}

// The pitches each onset sounds against C major.
std::vector<std::vector<int32>> DyadPitches(GeneratorDescriptor& dyads, std::vector<int32> starts) {
    auto phrase = PhraseOfLength(1024);
    for (const int32 start : starts) {
        phrase->definition.AddNote(RhythmEvent(start, 128, -1));
        // A second event on the same start must not add a second dyad; the expected lists hold one
        // set of voices per start.
        phrase->definition.AddNote(RhythmEvent(start, 64, -2));
    }
    HarmonyContext context;
    context.AddScale("Major", 0, 0);
    dyads.Process(phrase.get(), context.codes, context.values);
    Chord chord = Chord::ChordFromText("tmp");
    Scale scale("Major", 0, nullptr);
    std::vector<std::vector<int32>> pitches;
    // Lies below the starts used here, so the first note opens a group before pitches.back() is
    // called.
    int32 last = -1;
    for (PhraseNote& note : phrase->definition.notes) {
        EXPECT_EQ(note.noteflags, 0x12u);
        // Grouping compares with the previous note only, so it relies on notes of one onset
        // standing next to each other.
        if (note.startbeat != last)
            pitches.emplace_back();
        last = note.startbeat;
        pitches.back().push_back(ResolveNotePitch(note, &chord, &scale, false, false, 0, 0, true));
    }
    return pitches;
}

TEST(RunGeneratorsTest, DyadsRunWalksTheScale) {
    GeneratorDescriptor dyads = Defined(DefineDyadsRunGenerator);
    dyads.InitValue(0, 0.0f);
    // The lower note climbs the C major scale by one step per onset, and the upper note lies two
    // scale steps above it: 60 with 64, then 62 with 65.
    const std::vector<std::vector<int32>> thirds = {{60, 64}, {62, 65}, {64, 67}, {65, 69}};
    EXPECT_EQ(DyadPitches(dyads, {0, 256, 512, 768}), thirds);

    // Four voices: the pair, the upper note an octave down, the note an octave down (offsets fixed).
    dyads.InitValue(2, 4.0f);
    dyads.InitValue(1, 5.0f);
    // Value 1 now gives an octave pair: 60 and 72, then 72 - 12 = 60 and 60 - 12 = 48. Pitch 60
    // occurs twice, so the comparison uses multisets, which ignore order but count duplicates.
    const std::vector<std::vector<int32>> fourVoices = {{60, 72, 60, 48}, {62, 74, 62, 50}};
    std::vector<std::vector<int32>> got = DyadPitches(dyads, {0, 256});
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::multiset<int32>(got[i].begin(), got[i].end()),
                  std::multiset<int32>(fourVoices[i].begin(), fourVoices[i].end()));

    // Downwards, twelve voices: six octave pairs below.
    dyads.InitValue(0, 1.0f);
    dyads.InitValue(1, 0.0f);
    dyads.InitValue(2, 12.0f);
    got = DyadPitches(dyads, {0, 256});
    ASSERT_EQ(got.size(), 2u);
    // Each further pair lies 12 below the one before, from 60 and 64 down to 4 and 0.
    EXPECT_EQ(std::multiset<int32>(got[0].begin(), got[0].end()),
              (std::multiset<int32>{60, 64, 52, 48, 40, 36, 28, 24, 16, 12, 4, 0}));
    EXPECT_EQ(got[1].size(), 12u);
}

TEST(RunGeneratorsTest, DyadsRunIndexWrapsInOneByte) {
    GeneratorDescriptor dyads = Defined(DefineDyadsRunGenerator);
    dyads.InitValue(0, 0.0f);
    auto phrase = PhraseOfLength(256 * 200);
    for (int32 i = 0; i < 200; ++i)
        phrase->definition.AddNote(RhythmEvent(i * 16, 16, -1));
    dyads.Process(phrase.get(), nullptr, nullptr);
    // Two voices for each of the 200 onsets.
    ASSERT_EQ(phrase->definition.CountNotes(), 400);
    std::multiset<int32> at127;
    std::multiset<int32> at128;
    for (const PhraseNote& note : phrase->definition.notes) {
        if (note.startbeat == 127 * 16)
            at127.insert(note.noteindex);
        if (note.startbeat == 128 * 16)
            at128.insert(note.noteindex);
    }
    // Onset i holds index i and i + 2. At 127 the upper one is 129, which as a signed byte is 129
    // - 256 = -127.
    EXPECT_EQ(at127, (std::multiset<int32>{127, -127}));
    // Here both have wrapped: 128 becomes -128 and 130 becomes -126.
    EXPECT_EQ(at128, (std::multiset<int32>{-128, -126}));
}

} // namespace
