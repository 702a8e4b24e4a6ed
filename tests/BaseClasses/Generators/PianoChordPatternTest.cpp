/*
 * Runs the piano chord pattern generator over phrases with one onset per 256 ticks and compares
 * the notes it writes with expected tables. PianoWith turns a Pattern into parameter values, and
 * RunPiano builds the phrase and its meter and processes it. The result is then split by note
 * flags: 0x901 notes pass through HandsOf and PerOnset as chords per onset, while the other notes
 * pass through BassRows as complete rows. The last test goes one step further and counts which
 * written notes have a pitch over a real chord.
 */
#include "BaseClasses/Generators/PianoChordPattern.h"

#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "tests/BaseClasses/Generators/AccompanimentTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Placement codes for the extensions and the bass. A positive value n means every nth onset, so
// the named codes are zero or negative; for the bass, lower codes such as -10 choose a pattern
// that is laid out by bars.
constexpr int32 kNone = 0;
constexpr int32 kWithRoot = -1;
constexpr int32 kWith3rd = -2;

// The defaults give block chords in position 0 with no bass. In mode 0 the extension voices are
// written even though their placements are kNone.
struct Pattern {
    int32 position = 0;
    int32 mode = 0;
    int32 seventh = kNone;
    int32 ninth = kNone;
    int32 eleventh = kNone;
    int32 thirteenth = kNone;
    int32 bass = kNone;
    bool rootless = false;
};

// Only the parameters under test are set; the indexes skipped here keep the defaults of the
// definition. The flag for rootless chords is stored as 1 or 0, as parameter values are floats.
GeneratorDescriptor PianoWith(const Pattern& p) {
    GeneratorDescriptor piano = Defined(DefinePianoChordPattern);
    piano.InitValue(1, float(p.position));
    piano.InitValue(2, float(p.mode));
    piano.InitValue(3, float(p.seventh));
    piano.InitValue(5, float(p.ninth));
    piano.InitValue(7, float(p.eleventh));
    piano.InitValue(9, float(p.thirteenth));
    piano.InitValue(11, float(p.bass));
    piano.InitValue(17, p.rootless ? 1.0f : 0.0f);
    return piano;
}

// The right-hand and extension notes (flags 0x901) as (index, octave) per onset start, in index order.
std::map<int32, std::vector<std::pair<int32, int32>>> HandsOf(const PhraseDefinition& definition) {
    // The map keeps the starts in ascending order, which PerOnset relies on to list the hands in
    // time order.
    std::map<int32, std::vector<std::pair<int32, int32>>> hands;
    for (const PhraseNote& note : definition.notes) {
        if (note.noteflags == 0x901)
            hands[note.startbeat].emplace_back(note.noteindex, note.octaveoffset);
    }
    return hands;
}

// Takes whatever is not a 0x901 note, so it catches both 0x880 bass notes and the 0x801 notes of
// the Alberti pattern.
std::vector<NoteRow> BassRows(const PhraseDefinition& definition) {
    std::vector<NoteRow> rows;
    for (const NoteRow& row : RowsOf(definition)) {
        if (row.flags != 0x901)
            rows.push_back(row);
    }
    return rows;
}

// Sorting by index and then octave makes the comparison independent of the order in which the
// generator adds notes. An onset without a right-hand note yields no entry at all, not an empty
// hand.
std::vector<std::vector<std::pair<int32, int32>>> PerOnset(const PhraseDefinition& definition) {
    std::vector<std::vector<std::pair<int32, int32>>> out;
    for (auto& [start, notes] : HandsOf(definition)) {
        std::sort(notes.begin(), notes.end());
        out.push_back(notes);
    }
    return out;
}

std::unique_ptr<Phrase> RunPiano(GeneratorDescriptor& piano, int32 onsets, int32 beats = 4) {
    auto phrase = PhraseWithEvenOnsets(onsets * 256, onsets, 256);
    SignatureContext meter(beats);
    piano.Process(phrase.get(), meter.codes, meter.values);
    return phrase;
}

using Hand = std::vector<std::pair<int32, int32>>;

} // namespace

TEST(PianoChordPatternTest, RightHandPatternsAndExtensions) {
    struct Case {
        const char* what;
        Pattern pattern;
        int32 onsets;
        std::vector<Hand> expected;
    };
    // Each hand lists (index, octave) pairs, where indexes 3 to 6 are the 7th, 9th, 11th and 13th.
    // A figure starts over when it runs out: '135' over five onsets gives 0, 1, 2, 0, 1. In
    // position 1 the '1357' figure starts at index 1, and the root that comes last moves up from
    // octave -1 to 0.
    const Case cases[] = {
        {"block chords with every extension voice",
         {.mode = 0},
         1,
         {{{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}}}},
        {"'135' over five onsets", {.mode = 1}, 5, {{{0, -1}}, {{1, -1}}, {{2, -1}}, {{0, -1}}, {{1, -1}}}},
        {"'1357' in position 1", {.position = 1, .mode = 14}, 4, {{{1, -1}}, {{2, -1}}, {{3, -1}}, {{0, 0}}}},
        {"7th and 9th with the 3rd: only the 7th joins",
         {.mode = 1, .seventh = kWith3rd, .ninth = kWith3rd},
         3,
         {{{0, -1}}, {{1, -1}, {3, -1}}, {{2, -1}}}},
        {"the 9th joins the 3rd once the 7th is off",
         {.mode = 1, .ninth = kWith3rd},
         3,
         {{{0, -1}}, {{1, -1}, {4, -1}}, {{2, -1}}}},
        {"the 7th on every second onset",
         {.mode = 1, .seventh = 2},
         5,
         {{{0, -1}, {3, -1}}, {{1, -1}}, {{2, -1}, {3, -1}}, {{0, -1}}, {{1, -1}, {3, -1}}}},
        {"block chords ignore the placement",
         {.mode = 0, .seventh = 2},
         2,
         {{{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}},
          {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}}}},
        {"rootless block chords start on the 3rd",
         {.mode = 0, .rootless = true},
         1,
         {{{1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}}}},
        {"mode 40 plays '135' over the slots of the high modes",
         {.mode = 40},
         3,
         {{{0, -1}}, {{1, -1}}, {{2, -1}}}},
    };
    for (const Case& c : cases) {
        GeneratorDescriptor piano = PianoWith(c.pattern);
        auto phrase = RunPiano(piano, c.onsets);
        EXPECT_EQ(PerOnset(phrase->definition), c.expected) << c.what;
        EXPECT_TRUE(BassRows(phrase->definition).empty()) << c.what;
    }
}

TEST(PianoChordPatternTest, OnsetBassFollowsTheRightHand) {
    // "153" over three onsets: only the first onset plays the root.
    GeneratorDescriptor withRoot = PianoWith({.mode = 2, .bass = kWithRoot});
    EXPECT_EQ(BassRows(RunPiano(withRoot, 3)->definition), (std::vector<NoteRow>{{0, 256, 0x880, 0, -2}}));
    // Every third onset, one octave higher from position 1 on.
    GeneratorDescriptor everyThird = PianoWith({.position = 1, .mode = 1, .bass = 3});
    // The seven onsets start at 0, 256 and so on up to 1536; every third one is number 0, 3 and 6,
    // hence 0, 768 and 1536.
    EXPECT_EQ(
        BassRows(RunPiano(everyThird, 7)->definition),
        (std::vector<NoteRow>{{0, 256, 0x880, 0, -1}, {768, 256, 0x880, 0, -1}, {1536, 256, 0x880, 0, -1}}));
    auto phrase = RunPiano(everyThird, 7);
    for (const PhraseNote& note : phrase->definition.notes) {
        if (note.noteflags == 0x880) {
            EXPECT_EQ(note.level, 90);
        }
    }
}

TEST(PianoChordPatternTest, BarPatterns) {
    struct Case {
        const char* what;
        int32 code;
        int32 length;
        int32 beats;
        std::vector<NoteRow> expected;
    };
    // Rows are start, length, flags, index and octave. A bar is 1024 ticks in 4/4 and 768 in 3/4.
    // In the first case the third bar starts at 2048 and only 512 of the 2560 ticks are left, so
    // its note is cut to 512.
    const Case cases[] = {
        {"'1' over two and a half bars",
         -10,
         2560,
         4,
         {{0, 1024, 0x880, 0, -2}, {1024, 1024, 0x880, 0, -2}, {2048, 512, 0x880, 0, -2}}},
        {"'8-1-8-1...' in 3/4",
         -13,
         768,
         3,
         {{0, 256, 0x880, 0, -2}, {256, 256, 0x880, 0, -3}, {512, 256, 0x880, 0, -2}}},
        // The fifth at 768 starts on the next bar's downbeat in 3/4.
        {"'1-8-5 A' in 3/4",
         -15,
         768,
         3,
         {{0, 768, 0x880, 0, -3}, {512, 512, 0x880, 0, -2}, {768, 256, 0x880, 0, -3}}},
        // Bars shorter than four beats leave the late Alberti notes no time: they are not written.
        {"'Alberti' in 3/4",
         -19,
         768,
         3,
         {{0, 256, 0x801, 0, -3}, {256, 256, 0x801, 2, -3}, {512, 256, 0x801, 1, -3}}},
        {"'1-5-8 A' in a half bar",
         -14,
         512,
         4,
         {{0, 256, 0x880, 0, -3}, {128, 256, 0x880, 0, -3}, {256, 256, 0x880, 0, -2}}},
        {"'1-5-8 A' in a quarter bar", -14, 256, 4, {}},
        {"no meaning: no bass", -7, 1024, 4, {}},
    };
    for (const Case& c : cases) {
        GeneratorDescriptor piano = PianoWith({.mode = 1, .bass = c.code});
        auto phrase = PhraseWithEvenOnsets(c.length, c.length / 256, 256);
        SignatureContext meter(c.beats);
        piano.Process(phrase.get(), meter.codes, meter.values);
        EXPECT_EQ(BassRows(phrase->definition), c.expected) << c.what;
        // Covers the right hand as well as the bass: a note left without time must be absent, not
        // written with length 0.
        for (const PhraseNote& note : phrase->definition.notes)
            EXPECT_GT(note.notelength, 0) << c.what;
    }
    // The fifth of "1-8-5 A" is the bass a fifth up.
    GeneratorDescriptor piano = PianoWith({.mode = 1, .bass = -15});
    auto phrase = RunPiano(piano, 4);
    // The fifth has index 0 like the root, so the rows above cannot tell them apart; the offset of
    // seven semitones does.
    EXPECT_EQ(phrase->definition.NoteAt(phrase->definition.CountNotes() - 1).noteoffsetsemi, 7);
}

// Over a triad the block chord sounds three notes per onset (the extensions are silent); over a ninth
// chord five.
TEST(PianoChordPatternTest, BlockChordsSoundWhatTheChordHas) {
    // Constructed before the chord texts are parsed and alive until the test ends.
    StandardHarmonyLibraries libraries;
    const Scale major("Major", 0, nullptr);
    for (const auto& [text, sounding] : {std::pair<const char*, int32>{"C", 3}, {"C9", 5}}) {
        const Chord chord = Chord::ChordFromText(text);
        ASSERT_GT(chord.notecount, 0) << text;
        GeneratorDescriptor piano = PianoWith({.mode = 0});
        auto phrase = RunPiano(piano, 2);
        int32 count = 0;
        for (const PhraseNote& note : phrase->definition.notes) {
            // A negative pitch means that the note is silent over this chord, as a 9th is over a
            // plain triad.
            if (SoundedPitch(note, chord, major) >= 0)
                ++count;
        }
        // Both chords get the same seven voices on each of two onsets, 14 notes in all; 6 of them
        // sound over C and 10 over C9.
        EXPECT_EQ(count, 2 * sounding) << text;
    }
}
