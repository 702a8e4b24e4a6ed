/*
 * Checks how chords are transposed, first through the free function TransposePitchesByChordSteps
 * and then through a Phrase that holds the mode and the amount. Pitches are changed in place, so
 * the tables give every row a fresh copy of its chord. The phrase tests set transposemode and
 * transpose before they call, and later rows overwrite what earlier rows left. The last test
 * covers articulation settings and which note lists a clearing reaches.
 */
#include "BaseClasses/Phrases/ChordTransposition.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes the pitches by value, so the in-place call works on a copy and the row's own list stays
// intact.
std::vector<int16> StepsApplied(int32 mode, int32 amount, std::vector<int16> pitches) {
    TransposePitchesByChordSteps(mode, amount, int32(pitches.size()), pitches.data());
    return pitches;
}

TEST(ChordTranspositionTest, PitchesMoveByChordTones) {
    struct Row {
        const char* what;
        int32 mode;
        int32 amount;
        std::vector<int16> pitches;
        std::vector<int16> expected;
    };
    // Octave mode turns -7 into a whole octave down but 5 into no move. A single pitch has no
    // other chord tone to step to, so 13 semitones take 62 up one octave to 74 and the odd
    // semitone is dropped.
    const Row rows[] = {
        {"phrase mode, a fourth up is one chord tone", kTransposePhrase, 5, {60, 64, 67}, {64, 67, 72}},
        {"amount 0", kTransposePhrase, 0, {60, 64, 67}, {60, 64, 67}},
        {"mode 0", kTransposeDisable, 5, {60, 64, 67}, {60, 64, 67}},
        {"octave mode, a fifth down is one octave down", kTransposeOctave, -7, {60, 64, 67}, {48, 52, 55}},
        {"octave mode, a fourth up stays", kTransposeOctave, 5, {60, 64, 67}, {60, 64, 67}},
        {"phrase mode, an octave up", kTransposePhrase, 12, {60, 64, 67}, {72, 76, 79}},
        {"phrase mode, a fourth down (counted inside the pitch range)",
         kTransposePhrase,
         -5,
         {60, 64, 67},
         {55, 60, 64}},
        // Each pitch counts from itself: 60 passes 64, 64 passes 67, 67 reaches 71 and passes no chord tone.
        {"notes mode counts from each pitch", kTransposeNotes, 4, {60, 64, 67}, {64, 67, 67}},
        {"notes mode, down a fourth", kTransposeNotes, -5, {60, 64, 67}, {55, 60, 64}},
        {"a single pitch moves by octaves", kTransposePhrase, 13, {62}, {74}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StepsApplied(row.mode, row.amount, row.pitches), row.expected) << row.what;

    // More pitches than a scale holds: the first twelve move, the rest stay.
    std::vector<int16> many;
    // Fourteen pitches, 48 to 61: an octave up takes 48 to 60 and 59 to 71, while 60 and 61 at
    // indexes 12 and 13 stay.
    for (int16 p = 48; p < 48 + 14; ++p)
        many.push_back(p);
    const std::vector<int16> moved = StepsApplied(kTransposePhrase, 12, many);
    EXPECT_EQ(moved[0], 60);
    EXPECT_EQ(moved[11], 71);
    EXPECT_EQ(moved[12], 60);
    EXPECT_EQ(moved[13], 61);
    // There is no expectation here: the call simply has to return although the count says 3 and
    // the pointer is null.
    TransposePitchesByChordSteps(kTransposePhrase, 5, 3, nullptr);
}

// Members are destroyed in reverse order, so track goes before phrase; the test that points
// phrase.track at it sets the pointer back to null before it ends.
class PhraseChordTranspositionTest : public ::testing::Test {
protected:
    Phrase phrase{nullptr};
    FakePhraseTrack track;
};

TEST_F(PhraseChordTranspositionTest, WithBassMovesByInversionsAndLiftsTheBass) {
    struct Row {
        const char* what;
        int32 mode;
        int32 amount;
        int16 bass;
        std::vector<int16> expected;
        int16 expectedBass;
    };
    // Up a fourth, 60 and 64 rise an octave to 72 and 76 while 67 stays; notes and octave mode
    // leave them in their slots, phrase mode returns them ascending. A bass of 70 needs two
    // octaves, to 58 and then 46, to get below the lowest note, 52.
    const Row rows[] = {
        {"up a fourth, notes mode", kTransposeNotes, 5, 0, {72, 76, 67}, 72},
        {"up a fourth, phrase mode sorts", kTransposePhrase, 5, 0, {67, 72, 76}, 72},
        {"octave mode moves by inversions too, unsorted", kTransposeOctave, 5, 0, {72, 76, 67}, 72},
        {"no bass stays none", kTransposeNotes, 5, -1, {72, 76, 67}, -1},
        // T = 60: 67 drops below 60 to 55, then 64 below 55 to 52. A bass pitch class lies below both.
        {"down a fifth", kTransposeNotes, -7, 7, {60, 52, 55}, 7},
        {"down a fifth, a high bass drops below the notes", kTransposeNotes, -7, 70, {60, 52, 55}, 46},
        {"mode 0", kTransposeDisable, 5, 0, {60, 64, 67}, 0},
        {"amount 0", kTransposePhrase, 0, 0, {60, 64, 67}, 0},
    };
    for (const Row& row : rows) {
        phrase.transposemode = row.mode;
        phrase.transpose = row.amount;
        std::vector<int16> pitches = {60, 64, 67};
        int16 bass = row.bass;
        phrase.TransposeChordWithBass(3, pitches.data(), &bass);
        EXPECT_EQ(pitches, row.expected) << row.what;
        EXPECT_EQ(bass, row.expectedBass) << row.what;
    }
    // Pitches at the edge of the stored range do not wrap around.
    phrase.transposemode = kTransposeNotes;
    phrase.transpose = 127;
    // An octave above 32760 would be 32772, past the int16 limit, so the result is held at 32767.
    // A null bass has to be accepted too.
    std::vector<int16> edge = {32760, 32767};
    phrase.TransposeChordWithBass(2, edge.data(), nullptr);
    EXPECT_EQ(edge[0], 32767);
}

TEST_F(PhraseChordTranspositionTest, ChordPitchesFollowPlaybackAndTheGuitarGuard) {
    phrase.transposemode = kTransposePhrase;
    phrase.transpose = 2;
    std::vector<int16> expected = {60, 64, 67};
    // The expected chord comes from TransposeChordNotes with the same mode and amount, which ties
    // the phrase to that function instead of to fixed numbers. The assertion after it proves that
    // the chord moves; otherwise the guitar cases could not tell a blocked transposition from an
    // allowed one.
    TransposeChordNotes(kTransposePhrase, 2, 3, expected.data(), false);
    ASSERT_NE(expected, (std::vector<int16>{60, 64, 67}));

    std::vector<int16> pitches = {60, 64, 67};
    phrase.TransposeChordPitches(3, pitches.data());
    EXPECT_EQ(pitches, expected);

    track.guitar = true;
    phrase.track = &track;
    for (bool allowed : {false, true}) {
        ScopedModelSetting setting(ModelSetting::kGuitarTranspose, allowed ? 1 : 0);
        pitches = {60, 64, 67};
        phrase.TransposeChordPitches(3, pitches.data());
        EXPECT_EQ(pitches, allowed ? expected : std::vector<int16>({60, 64, 67})) << allowed;
    }
    phrase.track = nullptr;
}

TEST_F(PhraseChordTranspositionTest, ArticulationSettingsAndClearing) {
    phrase.SetArticulation(77, 0x05000000u);
    phrase.SetControllerSet(3);
    phrase.SetArticulationSet(4);
    EXPECT_EQ(phrase.Articulation(), 0x05000000);
    EXPECT_EQ(phrase.ArticulationHash(), 77);
    EXPECT_EQ(phrase.controllerset, 3);
    EXPECT_EQ(phrase.articulationset, 4);

    PhraseNote note(0, 256, 60, 100);
    note.articulation1 = 0x05000000u;
    note.artihash1 = 9;
    note.articulation2 = 0x06000000u;
    note.artihash2 = 8;
    note.controllerset = 3;
    note.articulationset = 4;
    phrase.definition.notes.Add(note);
    phrase.flattened.notes.Add(note);
    phrase.processed.notes.Add(note);
    phrase.ClearNoteArticulations();
    for (const PhraseDefinition* def : {&phrase.definition, &phrase.flattened}) {
        const PhraseNote& cleared = def->notes[0];
        EXPECT_EQ(cleared.articulation1, PhraseNote::kNoArticulation);
        EXPECT_EQ(cleared.artihash1, 0);
        EXPECT_EQ(cleared.controllerset, 0);
        EXPECT_EQ(cleared.articulationset, 0);
        // The second articulation is not the phrase's to clear.
        EXPECT_EQ(cleared.articulation2, 0x06000000u);
        EXPECT_EQ(cleared.artihash2, 8);
    }
    // The processed notes are made anew by the next render; they keep theirs until then.
    EXPECT_EQ(phrase.processed.notes[0].artihash1, 9);

    // Once flattened carries kGenerated, clearing passes over its notes. The note is put back
    // first because the earlier clearing already zeroed its hash.
    phrase.flattened.flags |= PhraseDefinition::kGenerated;
    phrase.flattened.notes[0] = note;
    phrase.ClearNoteArticulations();
    EXPECT_EQ(phrase.flattened.notes[0].artihash1, 9);
}

} // namespace
