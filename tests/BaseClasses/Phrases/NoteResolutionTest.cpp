/*
 * Checks how a phrase note stored relative to the harmony (chord note, scale degree, bass and so
 * on) becomes a MIDI pitch and a harmony class. One table of cases runs twice: straight through
 * ResolveNotePitch, and through Phrase::RenderNotes with the same inputs set on a phrase, so both
 * paths must agree. The other tests cover what the table can't express: missing harmony, wide
 * chords, guitar tracks, repeated rendering, tick ranges, velocities and the small value helpers.
 * Expected pitches are literal numbers, so a change in octave placement or tie-breaking shows up
 * in many rows at once.
 */
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first six aliases are note kinds, and a table row uses at most one of them. Those from kHide
// to kSnapUp are modifiers that are or-ed onto a kind, as in kFixed | kSnap | kSnapUp.
constexpr uint32 kChord = PhraseNote::kChordNote;
constexpr uint32 kScale = PhraseNote::kScaleNote;
constexpr uint32 kNonChord = PhraseNote::kNonChordScaleNote;
constexpr uint32 kFixed = PhraseNote::kFixedPitch;
constexpr uint32 kBass = PhraseNote::kBassNote;
constexpr uint32 kAbsolute = PhraseNote::kAbsolute;
constexpr uint32 kHide = PhraseNote::kHideMissing;
constexpr uint32 kFromTop = PhraseNote::kCountFromTop;
constexpr uint32 kSnap = PhraseNote::kSnapToScale;
constexpr uint32 kSnapUp = PhraseNote::kSnapPrefersUp;
// The result for a note that gets no pitch. In the table it comes with harmony class 0.
constexpr int16 kSilent = PhraseNote::kSilentPitch;

enum Key { kCMajor, kAMinor, kFSharpMajor, kCPentatonic };

// The chord is text for Chord::ChordFromText and the key selects a scale in MakeScale. They are
// independent: the chord C is tested in both C major and C pentatonic.
struct Harmony {
    const char* chord;
    Key key;
};

Scale MakeScale(Key key) {
    switch (key) {
    case kCMajor:
        // No tones are passed for major. The expected values still count seven degrees: degree 2
        // is 64 and degree 7 wraps to 72.
        return Scale("Major", 0, nullptr);
    case kAMinor: {
        const int16 minor[] = {0, 2, 3, 5, 7, 8, 10};
        Scale scale("Minor", 7, minor);
        // The tones above are offsets from this base. Degree 0 is therefore 60 + 9 = 69, and
        // degree 1 is 69 + 2 = 71.
        scale.SetBase(9);
        return scale;
    }
    case kFSharpMajor: {
        Scale scale("Major", 0, nullptr);
        // With base 6 the scale runs past the octave: its last tone is 6 + 11 = 17, pitch class 5.
        // That is why 65, just below the root at 66, must count as a scale tone.
        scale.SetBase(6);
        return scale;
    }
    case kCPentatonic: {
        // Five tones, so degree 5 is already the root an octave up (72), and one step up from E
        // (64) lands on G (67).
        const int16 pentatonic[] = {0, 2, 4, 7, 9};
        return Scale("Major Pentatonic", 5, pentatonic);
    }
    }
    // Each enumerator returns inside the switch. This line only gives the function a result for a
    // value outside the enum.
    return Scale();
}

// The note's kind and relative fields.
struct NoteFields {
    uint32 flags;
    // Read according to the kind: a position in the chord or scale, or the pitch itself for kFixed
    // and kAbsolute. Negative positions continue downwards, so chord note -1 of 60 64 67 is 67 -
    // 12 = 55. With kFromTop, -1 is the top note, 67, and -4 is that note an octave lower, 55.
    int32 index;
    // Steps walk along the scale while semitones ignore it. From 60 in C major, three steps down
    // pass 59 and 57 to reach 55, but one semitone up gives 61, which is in neither scale nor
    // chord. The defaults let a row stop after the index.
    int32 steps = 0;
    int32 semitones = 0;
    int32 octaves = 0;
};

// How the phrase is rendered: transposed or not, the phrase's transpose mode and amount, hidden notes shown.
struct Rendering {
    // When false, mode and amount have no effect: chord note 0 with mode 1 and amount 2 stays at
    // 60.
    bool transpose = false;
    // Modes 1 and 2 move chord notes by inversion. Mode 1 leaves a moved note at its index (72 64
    // 67), while mode 2 sorts the result (64 67 72), so index 0 differs. Mode 3 moves by octaves
    // only: amount 5 changes nothing, 6 gives +12 and -6 gives -12. Mode 0 leaves chord notes
    // alone, yet an absolute note still moves by the amount, 50 to 53.
    int32 mode = 0;
    int32 amount = 0;
    bool showHidden = false;
};

struct Resolved {
    int16 pitch;
    // 2 is a chord tone, 1 a scale tone outside the chord, 0 neither. It describes the pitch after
    // all offsets: chord note 0 raised a semitone is 61 and gets 0, not 2.
    uint8 harmonyclass;
    // Expected state of kHiddenSounded: set when a kHide note with no matching chord note is
    // sounded because hidden notes are shown.
    bool hiddenSounded = false;
};

// Non-chord scale notes count up from pitch 0, not from the middle octave. Over C in C major the
// candidates are 2, 5, 9, 11 and then 14, so index 4 is expected to be 14. In the pentatonic scale
// only 2 and 9 remain, so index 2 is already 14.
struct ResolutionCase {
    const char* what;
    Harmony harmony;
    NoteFields note;
    Rendering rendering;
    Resolved expected;
};

// C major: chord C renders 60 64 67.
const ResolutionCase kCases[] = {
    {"chord note 1", {"C", kCMajor}, {kChord, 1}, {}, {64, 2}},
    {"chord note past the top wraps", {"C", kCMajor}, {kChord, 3}, {}, {72, 2}},
    {"chord note -1 an octave lower", {"C", kCMajor}, {kChord, -1}, {}, {55, 2}},
    {"chord note -1 from the top", {"C", kCMajor}, {kChord | kFromTop, -1}, {}, {67, 2}},
    {"chord note -4 from the top", {"C", kCMajor}, {kChord | kFromTop, -4}, {}, {55, 2}},
    {"missing chord note hidden", {"C", kCMajor}, {kChord | kHide, 3}, {}, {kSilent, 0}},
    {"missing chord note shown", {"C", kCMajor}, {kChord | kHide, 3}, {false, 0, 0, true}, {72, 2, true}},
    {"hidden note ignores offsets", {"C", kCMajor}, {kChord | kHide, 3, 2, 0, 1}, {}, {kSilent, 0}},
    {"no bits is a chord note", {"C", kCMajor}, {0, 0}, {}, {60, 2}},
    {"selection does not change the kind", {"C", kCMajor}, {PhraseNote::kSelected, 0}, {}, {60, 2}},
    {"offset bit alone is silent", {"C", kCMajor}, {PhraseNote::kSemitoneOffset, 0}, {}, {kSilent, 0}},
    {"unknown kind is silent", {"C", kCMajor}, {0x1000, 0}, {}, {kSilent, 0}},
    {"scale degree 2", {"C", kCMajor}, {kScale, 2}, {}, {64, 2}},
    {"scale degree 7", {"C", kCMajor}, {kScale, 7}, {}, {72, 2}},
    {"scale degree -1", {"C", kCMajor}, {kScale, -1}, {}, {59, 1}},
    {"scale degree -1 from the top", {"C", kCMajor}, {kScale | kFromTop, -1}, {}, {71, 1}},
    {"step up", {"C", kCMajor}, {kChord, 0, 1}, {}, {62, 1}},
    {"step down", {"C", kCMajor}, {kChord, 0, -1}, {}, {59, 1}},
    {"three steps down", {"C", kCMajor}, {kChord, 0, -3}, {}, {55, 2}},
    {"class of the final pitch", {"C", kCMajor}, {kChord, 0, 0, 1}, {}, {61, 0}},
    {"octave offset", {"C", kCMajor}, {kChord, 1, 0, 0, -1}, {}, {52, 2}},
    {"non-chord scale note 0", {"C", kCMajor}, {kNonChord, 0}, {}, {2, 1}},
    {"non-chord scale note 4", {"C", kCMajor}, {kNonChord, 4}, {}, {14, 1}},
    {"fixed pitch", {"C", kCMajor}, {kFixed, 61}, {true, 2, 5}, {61, 0}},
    {"snap down on a tie", {"C", kCMajor}, {kFixed | kSnap, 61}, {}, {60, 2}},
    {"snap up on a tie", {"C", kCMajor}, {kFixed | kSnap | kSnapUp, 61}, {}, {62, 1}},
    {"snap to nearest", {"C", kCMajor}, {kFixed | kSnap, 66}, {}, {65, 1}},
    {"bass note", {"C", kCMajor}, {kBass, 0}, {}, {60, 2}},
    {"absolute untransposed", {"C", kCMajor}, {kAbsolute, 50}, {false, 2, 3}, {50, 1}},
    {"absolute transposed", {"C", kCMajor}, {kAbsolute, 50}, {true, 2, 3}, {53, 1}},
    {"absolute transposed in mode 0", {"C", kCMajor}, {kAbsolute, 50}, {true, 0, 3}, {53, 1}},
    {"absolute exempt",
     {"C", kCMajor},
     {kAbsolute | PhraseNote::kIgnoreTranspose, 50},
     {true, 2, 3},
     {50, 1}},
    // Transposition.
    {"mode 1 +2 keeps the moved pitch's index", {"C", kCMajor}, {kChord, 0}, {true, 1, 2}, {72, 2}},
    {"mode 1 +2 index 1", {"C", kCMajor}, {kChord, 1}, {true, 1, 2}, {64, 2}},
    {"mode 1 -1 moves the top down", {"C", kCMajor}, {kChord, 2}, {true, 1, -1}, {55, 2}},
    {"mode 2 +2 sorts", {"C", kCMajor}, {kChord, 0}, {true, 2, 2}, {64, 2}},
    {"mode 2 +2 moves degrees", {"C", kCMajor}, {kScale, 0}, {true, 2, 2}, {62, 1}},
    {"mode 2 +2 degree 6", {"C", kCMajor}, {kScale, 6}, {true, 2, 2}, {72, 2}},
    {"mode 1 +2 moves each degree", {"C", kCMajor}, {kScale, 2}, {true, 1, 2}, {65, 1}},
    {"mode 3 amount 5 keeps chord notes", {"C", kCMajor}, {kChord, 0}, {true, 3, 5}, {60, 2}},
    {"mode 3 amount 5 keeps scale notes", {"C", kCMajor}, {kScale, 0}, {true, 3, 5}, {60, 2}},
    {"mode 3 amount 6 lifts chord notes", {"C", kCMajor}, {kChord, 0}, {true, 3, 6}, {72, 2}},
    {"mode 3 amount 6 lifts scale notes", {"C", kCMajor}, {kScale, 0}, {true, 3, 6}, {72, 2}},
    {"mode 3 amount -6 lowers scale notes", {"C", kCMajor}, {kScale, 0}, {true, 3, -6}, {48, 2}},
    {"mode 3 amount 12", {"C", kCMajor}, {kScale, 0}, {true, 3, 12}, {72, 2}},
    {"bass stays for +1", {"C", kCMajor}, {kBass, 0}, {true, 2, 1}, {60, 2}},
    {"bass stays for -1", {"C", kCMajor}, {kBass, 0}, {true, 1, -1}, {60, 2}},
    {"bass moves an octave for +7", {"C", kCMajor}, {kBass, 0}, {true, 2, 7}, {72, 2}},
    {"no transposition requested", {"C", kCMajor}, {kChord, 0}, {false, 1, 2}, {60, 2}},
    // A minor: chord Am renders 69 72 76.
    {"A minor chord root", {"Am", kAMinor}, {kChord, 0}, {}, {69, 2}},
    {"A minor degree 0", {"Am", kAMinor}, {kScale, 0}, {}, {69, 2}},
    {"A minor degree 1", {"Am", kAMinor}, {kScale, 1}, {}, {71, 1}},
    {"A minor degree 2", {"Am", kAMinor}, {kScale, 2}, {}, {72, 2}},
    {"A minor step up from the fifth", {"Am", kAMinor}, {kChord, 2, 1}, {}, {77, 1}},
    {"A minor G sharp is no scale tone", {"Am", kAMinor}, {kFixed, 68}, {}, {68, 0}},
    // F sharp major: chord F# renders 66 70 73.
    {"F sharp fifth", {"F#", kFSharpMajor}, {kChord, 2}, {}, {73, 2}},
    {"F sharp degree 3", {"F#", kFSharpMajor}, {kScale, 3}, {}, {71, 1}},
    {"F sharp E sharp is a scale tone", {"F#", kFSharpMajor}, {kFixed | kSnap, 65}, {}, {65, 1}},
    {"F sharp snap tie down", {"F#", kFSharpMajor}, {kFixed | kSnap, 67}, {}, {66, 2}},
    {"F sharp non-chord note 0", {"F#", kFSharpMajor}, {kNonChord, 0}, {}, {8, 1}},
    // C major pentatonic.
    {"pentatonic degree 3", {"C", kCPentatonic}, {kScale, 3}, {}, {67, 2}},
    {"pentatonic degree 5", {"C", kCPentatonic}, {kScale, 5}, {}, {72, 2}},
    {"pentatonic step skips F", {"C", kCPentatonic}, {kChord, 1, 1}, {}, {67, 2}},
    {"pentatonic snap across the gap", {"C", kCPentatonic}, {kFixed | kSnap, 71}, {}, {69, 1}},
    {"pentatonic non-chord wraps", {"C", kCPentatonic}, {kNonChord, 2}, {}, {14, 1}},
    {"pentatonic mode 2 +2", {"C", kCPentatonic}, {kScale, 0}, {true, 2, 2}, {62, 1}},
};

// GoogleTest builds a new fixture for each test, so the libraries exist before a test body creates
// its first chord and outlive the chords, scales and phrases local to it. No test here refers to
// the member by name.
class NoteResolutionTest : public ::testing::Test {
protected:
    StandardHarmonyLibraries libraries;
};

PhraseNote NoteFor(const ResolutionCase& c) {
    PhraseNote note;
    note.noteflags = c.note.flags;
    // The table holds int32 values that are narrowed here, so an index or offset in a row must
    // stay within -128 to 127.
    note.noteindex = int8(c.note.index);
    note.noteoffsetsteps = int8(c.note.steps);
    note.noteoffsetsemi = int8(c.note.semitones);
    note.octaveoffset = int8(c.note.octaves);
    note.notelength = 256;
    return note;
}

TEST_F(NoteResolutionTest, TableThroughResolveNotePitch) {
    for (const ResolutionCase& c : kCases) {
        // Built anew for each row, so nothing a call does to the chord can carry over into the
        // next case.
        Chord chord = Chord::ChordFromText(c.harmony.chord);
        const Scale scale = MakeScale(c.harmony.key);
        PhraseNote note = NoteFor(c);
        // Set beforehand so that rows expecting false prove the call clears a stale flag, not
        // merely that it leaves it unset.
        note.noteflags |= PhraseNote::kHiddenSounded;
        const int16 pitch =
            ResolveNotePitch(note, &chord, &scale, c.rendering.transpose, c.rendering.showHidden,
                             c.rendering.mode, c.rendering.amount, true);
        EXPECT_EQ(pitch, c.expected.pitch) << c.what;
        EXPECT_EQ(note.harmonyclass, c.expected.harmonyclass) << c.what;
        EXPECT_EQ((note.noteflags & PhraseNote::kHiddenSounded) != 0, c.expected.hiddenSounded) << c.what;
    }
}

TEST_F(NoteResolutionTest, TableThroughRenderNotes) {
    for (const ResolutionCase& c : kCases) {
        const Chord chord = Chord::ChordFromText(c.harmony.chord);
        const Scale scale = MakeScale(c.harmony.key);
        Phrase phrase(nullptr);
        // Mode and amount travel on the phrase here, where the direct call takes them as
        // arguments. The transpose and show-hidden switches are still passed to the call.
        phrase.transposemode = c.rendering.mode;
        phrase.transpose = c.rendering.amount;
        phrase.processed.AddNote(NoteFor(c));
        Phrase::RenderNotes(phrase, 0, 1024, &chord, &scale, c.rendering.transpose, c.rendering.showHidden,
                            false);
        // Read back from the phrase, because RenderNotes writes its results into the notes of the
        // processed list.
        const PhraseNote& note = phrase.processed.NoteAt(0);
        EXPECT_EQ(note.pitch, c.expected.pitch) << c.what;
        EXPECT_EQ(note.harmonyclass, c.expected.harmonyclass) << c.what;
        EXPECT_EQ((note.noteflags & PhraseNote::kHiddenSounded) != 0, c.expected.hiddenSounded) << c.what;
    }
}

// Harmony can be lacking in three ways: a default-constructed chord, a null scale or a null chord.
// Each must return the silent pitch without writing to the note.
TEST_F(NoteResolutionTest, MissingHarmonyLeavesTheNoteAlone) {
    Chord empty;
    Chord chord = Chord::ChordFromText("C");
    const Scale scale = MakeScale(kCMajor);
    PhraseNote note;
    note.noteflags = kChord | PhraseNote::kHiddenSounded;
    // A value outside the 0 to 2 that the table expects, so any write to the field would be
    // noticed.
    note.harmonyclass = 9;
    EXPECT_EQ(ResolveNotePitch(note, &empty, &scale, false, false, 0, 0, false), kSilent);
    EXPECT_EQ(ResolveNotePitch(note, &chord, nullptr, false, false, 0, 0, true), kSilent);
    EXPECT_EQ(ResolveNotePitch(note, nullptr, &scale, false, false, 0, 0, true), kSilent);
    EXPECT_EQ(note.noteflags, kChord | PhraseNote::kHiddenSounded);
    EXPECT_EQ(note.harmonyclass, 9);
}

TEST_F(NoteResolutionTest, WideChordShowsMissingNotesAnOctaveHigher) {
    // 48 55 64 spans 16 semitones, so a shown missing chord note goes one octave further.
    const int16 pitches[] = {48, 55, 64};
    Chord chord = Chord::ChordFromNotes("Wide", 3, pitches, Chord::kKeyboardChord, Chord::kNoBass, true);
    const Scale scale = MakeScale(kCMajor);
    // Rendered up front because the asserts below read the rendered pitches. Should they differ
    // from 48 and 64, the expected 72 would mean nothing, so the test stops there.
    chord.Render(&scale);
    ASSERT_EQ(chord.renderedcount, 3);
    ASSERT_EQ(chord.rendered[0], 48);
    ASSERT_EQ(chord.rendered[2], 64);
    PhraseNote note;
    note.noteflags = kChord | kHide;
    note.noteindex = 3;
    // Index 3 wraps to the lowest note, 48. One octave up is 60, still below the top note 64, so
    // two octaves are needed: 48 + 24 = 72. A close triad such as 60 64 67 needs only one.
    EXPECT_EQ(ResolveNotePitch(note, &chord, &scale, false, true, 0, 0, false), 72);
}

TEST_F(NoteResolutionTest, TransposeChordNotes) {
    struct Case {
        int32 mode;
        int32 amount;
        std::vector<int16> expected;
    };
    // In modes 1 and 2 the outer note jumps an octave until the chord has moved far enough. For
    // mode 2 and amount 14 the lowest note goes 60, 64, 67, 72, 76, the first that is at least 14
    // higher, which leaves 76 79 84. Amount -1 takes one jump, 67 to 55.
    const Case cases[] = {
        {1, 2, {72, 64, 67}}, {1, -1, {60, 64, 55}}, {2, 2, {64, 67, 72}},  {2, -1, {55, 60, 64}},
        {3, 5, {60, 64, 67}}, {3, 6, {72, 76, 79}},  {3, -6, {48, 52, 55}}, {0, 7, {60, 64, 67}},
        {2, 0, {60, 64, 67}}, {2, 14, {76, 79, 84}},
    };
    for (const Case& c : cases) {
        std::vector<int16> pitches = {60, 64, 67};
        TransposeChordNotes(c.mode, c.amount, 3, pitches.data(), false);
        EXPECT_EQ(pitches, c.expected) << "mode " << c.mode << " amount " << c.amount;
    }
    std::vector<int16> single = {60};
    TransposeChordNotes(1, 1, 1, single.data(), false);
    EXPECT_EQ(single[0], 72) << "a single pitch moves by whole octaves until it moved at least the amount";
    // Absurd amounts are held to the pitch range instead of looping for ever.
    std::vector<int16> wild = {60, 64, 67};
    TransposeChordNotes(2, 1000000, 3, wild.data(), false);
    // The bound is loose on purpose of range, not of exact pitch: 60 + 127 + 24 is 211. Reaching
    // this line at all shows that the call ended.
    EXPECT_LE(wild[2], 60 + 127 + 24);
}

TEST_F(NoteResolutionTest, GuitarTracksTransposeOnlyWhenAllowed) {
    const Chord chord = Chord::ChordFromText("C");
    const Scale scale = MakeScale(kCMajor);
    // Declared before the phrases that point to it, so it outlives them.
    FakePhraseTrack track;
    track.guitar = true;
    for (const bool allowed : {true, false}) {
        // Lives for one pass of the loop, so each phrase is created and rendered under its own
        // value of the setting.
        ScopedModelSetting setting(ModelSetting::kGuitarTranspose, allowed ? 1 : 0);
        Phrase phrase(nullptr);
        phrase.track = &track;
        phrase.transposemode = 2;
        phrase.transpose = 2;
        PhraseNote chordNote;
        chordNote.noteflags = kChord;
        PhraseNote scaleNote;
        scaleNote.noteflags = kScale;
        phrase.processed.AddNote(chordNote);
        phrase.processed.AddNote(scaleNote);
        Phrase::RenderNotes(phrase, 0, 256, &chord, &scale, true, false, false);
        // Mode 2 with amount 2 turns the chord into 64 67 72 and moves scale degree 0 to 62. With
        // the setting off both notes stay at 60, although the call itself asks for transposition.
        EXPECT_EQ(phrase.processed.NoteAt(0).pitch, allowed ? 64 : 60);
        EXPECT_EQ(phrase.processed.NoteAt(1).pitch, allowed ? 62 : 60);
    }
}

TEST_F(NoteResolutionTest, ChordRelativePhraseFollowsTheProgression) {
    struct Row {
        const char* chord;
        std::vector<int16> pitches;
    };
    // Root position in the middle octave; index 3 of a triad is the root an octave up.
    const Row rows[] = {
        {"C", {60, 64, 67, 72}},
        {"F", {65, 69, 72, 77}},
        {"G7", {67, 71, 74, 77}},
        {"Am", {69, 72, 76, 81}},
    };
    const Scale scale = MakeScale(kCMajor);
    // The same phrase is rendered once per chord. Each pass must start from the stored note index
    // and not from the pitch the previous chord left behind.
    Phrase phrase(nullptr);
    for (int32 i = 0; i < 4; ++i) {
        PhraseNote note;
        note.noteflags = kChord;
        note.noteindex = int8(i);
        note.startbeat = 256 * i;
        note.notelength = 256;
        phrase.processed.AddNote(note);
    }
    for (const Row& row : rows) {
        const Chord chord = Chord::ChordFromText(row.chord);
        Phrase::RenderNotes(phrase, 0, 1024, &chord, &scale, true, false, false);
        std::vector<int16> pitches;
        for (const PhraseNote& note : phrase.processed.notes)
            pitches.push_back(note.pitch);
        EXPECT_EQ(pitches, row.pitches) << row.chord;
    }
}

TEST_F(NoteResolutionTest, RenderNotesRangeVelocityAndPitchRange) {
    const Chord chord = Chord::ChordFromText("C");
    const Scale scale = MakeScale(kCMajor);
    Phrase phrase(nullptr);
    // Added on top of the resolved pitch, even though the calls below pass false for
    // transposition. It also reaches fixed notes: 120 + 12 = 132, which is not cut off at 127.
    phrase.variationtranspose = 12;
    PhraseNote shifted;
    shifted.noteflags = kChord;
    shifted.startbeat = 100;
    shifted.startoffset = 20;
    shifted.velocity = 0.5f;
    // Copied after the fields above are set, so it inherits the kind and the 0.5 velocity. Only
    // its position and its pitch differ.
    PhraseNote outside = shifted;
    outside.startbeat = 400;
    outside.startoffset = 0;
    outside.pitch = 33;
    PhraseNote far = shifted;
    far.noteflags = kFixed;
    far.noteindex = 120;
    far.startbeat = 90;
    far.startoffset = 0;
    phrase.processed.AddNote(shifted);
    phrase.processed.AddNote(outside);
    phrase.processed.AddNote(far);
    phrase.ResetPitchRange();
    // Covers ticks 80 to 336, since the third argument is a length. The notes at 100 and 90 fall
    // inside and the one at 400 does not.
    Phrase::RenderNotes(phrase, 80, 256, &chord, &scale, false, false, false);
    EXPECT_EQ(phrase.processed.NoteAt(0).pitch, 72);
    EXPECT_EQ(phrase.processed.NoteAt(1).pitch, 33) << "out of range: untouched";
    EXPECT_EQ(phrase.processed.NoteAt(2).pitch, 132);
    // The velocity reset isn't limited to the range: the note at 400 keeps its pitch but also goes
    // from 0.5 to 1.
    for (const PhraseNote& note : phrase.processed.notes)
        EXPECT_EQ(note.velocity, 1.0f);
    // The untouched note's 33 doesn't enter the pitch range. Only the two resolved notes, 72 and
    // 132, do.
    EXPECT_EQ(phrase.lowestpitch, 72);
    EXPECT_EQ(phrase.highestpitch, 132);

    // A note that sounds across the song's tick 0 is resolved by every call.
    Phrase early(nullptr);
    // The note sounds from -100 to 200, well before the range that starts at 512 in the call
    // below.
    early.start = -100;
    PhraseNote across;
    across.noteflags = kChord;
    across.notelength = 300;
    early.processed.AddNote(across);
    Phrase::RenderNotes(early, 512, 256, &chord, &scale, false, false, false);
    EXPECT_EQ(early.processed.NoteAt(0).pitch, 60);

    // No scale: nothing changes, velocity included.
    Phrase untouched(nullptr);
    PhraseNote quiet;
    quiet.velocity = 0.25f;
    untouched.processed.AddNote(quiet);
    Phrase::RenderNotes(untouched, 0, 1024, &chord, nullptr, false, false, false);
    EXPECT_EQ(untouched.processed.NoteAt(0).velocity, 0.25f);
}

TEST_F(NoteResolutionTest, AbsoluteCurveGeneratorsKeepTheirTransposition) {
    const Chord chord = Chord::ChordFromText("C");
    const Scale scale = MakeScale(kCMajor);
    Phrase phrase(nullptr);
    phrase.transpose = 2;
    // A note built with this constructor holds an absolute pitch, 64, and needs no flags set here.
    PhraseNote note(0, 256, 64, 100);
    phrase.processed.AddNote(note);
    Phrase::RenderNotes(phrase, 0, 256, &chord, &scale, true, false, false);
    EXPECT_EQ(phrase.processed.NoteAt(0).pitch, 66);
    phrase.definition.flags |= PhraseDefinition::kAbsoluteCurve;
    // Going from 66 back to 64 shows that a new rendering starts from the stored pitch, so
    // repeated calls don't add up the transposition. The flag is read from the phrase's
    // definition, not from the processed notes.
    Phrase::RenderNotes(phrase, 0, 256, &chord, &scale, true, false, false);
    EXPECT_EQ(phrase.processed.NoteAt(0).pitch, 64);
    // The editors pass no transposition and see the stored pitch.
    phrase.definition.flags = 0;
    // The curve flag is cleared first, so the 64 expected below comes from passing false for
    // transposition and not from the exemption.
    Phrase::RenderNotes(phrase, 0, 256, &chord, &scale, false, false, true);
    Phrase::RenderNotes(phrase, 0, 256, &chord, &scale, false, false, false);
    EXPECT_EQ(phrase.processed.NoteAt(0).pitch, 64);
}

TEST_F(NoteResolutionTest, LevelsToVelocities) {
    // The negative levels are codes, not amounts: -3 gives 76 but -4 gives 100, so their order is
    // not an order of loudness. Zero and 90 pass through unchanged.
    const std::pair<int8, int32> rows[] = {{-1, 127}, {-2, 101}, {-3, 76}, {-4, 100}, {0, 0}, {90, 90}};
    for (const auto& [level, velocity] : rows)
        EXPECT_EQ(NoteLevelToVelocity(level), velocity) << int32(level);
}

} // namespace

TEST(NoteResolutionValues, LowestAndHighestValueWithTheirFirstIndex) {
    // Both extremes occur twice, -3 at 1 and 3 and 7 at 2 and 4, so the expected indices 1 and 2
    // prove that the first one wins.
    const int16 values[] = {5, -3, 7, -3, 7};
    uint32 index = 99;
    EXPECT_EQ(LowestValue(5, values, &index), -3);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(HighestValue(5, values, &index), 7);
    EXPECT_EQ(index, 2u);
    // A count of 1 hides the 7s, and the index pointer may be null when only the value is wanted.
    EXPECT_EQ(HighestValue(1, values, nullptr), 5);
    // No values: the sentinels, at index 0.
    index = 99;
    // With a count of 0 the index is still written, which the 99 set above makes visible. The
    // values pointer may then be null, as the next call shows.
    EXPECT_EQ(LowestValue(0, values, &index), 1000);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(HighestValue(0, nullptr, &index), -1000);
    EXPECT_EQ(index, 0u);
}
