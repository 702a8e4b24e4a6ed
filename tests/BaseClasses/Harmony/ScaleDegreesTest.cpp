/*
 * Asks scales about degrees, steps, triads and chords, and compares the answers with worked-out
 * values. Most questions are pure arithmetic on a scale's base and intervals, so one shared set of
 * scales and one large table cover them. Degrees count from 0, so degree 6 is VII. Scales with
 * more than seven notes may be read through a major or minor table instead of their own intervals,
 * which changes the degree a pitch gets. The chord tests also need the standard libraries in
 * force.
 */
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Intervals are semitones above the base, not pitch classes, so the same table serves every key:
// kMinor on base 9 is A minor.
const int16 kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
const int16 kDorian[7] = {0, 2, 3, 5, 7, 9, 10};
const int16 kLydian[7] = {0, 2, 4, 6, 7, 9, 11};
const int16 kMixolydian[7] = {0, 2, 4, 5, 7, 9, 10};
const int16 kNine[9] = {0, 1, 2, 3, 5, 7, 8, 10, 11};
const int16 kPentatonic[5] = {0, 2, 4, 7, 9};
const int16 kWholeTone[6] = {0, 2, 4, 6, 8, 10};

Scale Make(const char* name, int32 count, const int16* intervals, int16 base) {
    Scale scale(name, count, intervals);
    scale.base = base;
    return scale;
}

struct Scales {
    Scale cMajor = Make("Major", 7, nullptr, 0);
    Scale fMajor = Make("Major", 7, nullptr, 5);
    Scale fSharpMajor = Make("Major", 7, nullptr, 6);
    Scale cMinor = Make("Minor", 7, kMinor, 0);
    Scale aMinor = Make("Minor", 7, kMinor, 9);
    Scale dorian = Make("Dorian", 7, kDorian, 0);
    Scale lydian = Make("Lydian", 7, kLydian, 0);
    Scale gMixolydian = Make("Mixolydian", 7, kMixolydian, 7);
    // With this name, a count of 0 and no intervals, the scale acts as the twelve-note one: the
    // table expects C to G to be 7 steps. A default-constructed Scale is different and has no
    // notes at all.
    Scale chromatic = Make("tmp", 0, nullptr, 0);
    Scale nine = Make("Nine", 9, kNine, 0);
    Scale pentatonic = Make("Major Pentatonic", 5, kPentatonic, 0);
};

TEST(ScaleDegreesTest, DiatonicKind) {
    const Scales s;
    EXPECT_EQ(s.cMajor.DiatonicKind(), Scale::kOwnIntervals);
    EXPECT_EQ(s.chromatic.DiatonicKind(), Scale::kReadAsMajor);
    EXPECT_EQ(s.nine.DiatonicKind(), Scale::kReadAsMinor);
    // Nine notes are not enough to be read as minor. kNine holds all seven minor intervals, while
    // this table stops at 8 and so lacks the 10 of minor and the 11 of major.
    const int16 noTable[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(Make("Odd", 9, noTable, 0).DiatonicKind(), Scale::kOwnIntervals);
}

// One table over the keys for the four pitch questions. The out-of-scale rows name a pitch by its
// distance from the tonic, the same in every key: a lowered seventh in major is bVII, the raised seventh
// of minor is #VII.
TEST(ScaleDegreesTest, DegreesStepsAndPitchClasses) {
    const Scales s;
    enum Op { kDegreeOf, kDegreeOfPlain, kNearest, kSteps, kStepsChecked, kClassStrict, kClassLoose };
    struct Case {
        const char* what;
        const Scale* scale;
        Op op;
        int16 a;
        int16 b;
        int32 want;      // degree, steps or pitch class (-1 / -99 = refused)
        int32 wantAlter; // alteration where the question has one
        int32 wantOctave;
    };
    // Refusal needs a value outside the possible step counts; -1 is a real answer, as in the
    // unchecked step from E to C#.
    constexpr int32 kRefused = -99;
    // The questions can answer differently for one pitch. In C major, DegreeOf reads Bb as VII
    // lowered, while NearestDegree finds A and B equally near and gives VI raised. On the
    // chromatic scale, F# is V lowered when an alteration is asked for, but plain degree 6, its
    // place among the twelve notes, when it is not. Octaves from NearestDegree are pitch / 12 - 5,
    // so 26 gives -3. For PitchClassAtDegree, -1 can be a refusal, as for degree 9, or a computed
    // result, as for C minus one semitone.
    const Case cases[] = {
        // DegreeOf with an alteration.
        {"C major: E", &s.cMajor, kDegreeOf, 64, 0, 2, 0, 0},
        {"C major: F#", &s.cMajor, kDegreeOf, 66, 0, 3, 1, 0},
        {"out of scale, C major: Bb is bVII", &s.cMajor, kDegreeOf, 10, 0, 6, -1, 0},
        {"out of scale, C major: Eb is bIII", &s.cMajor, kDegreeOf, 3, 0, 2, -1, 0},
        {"out of scale, C major: Ab is bVI", &s.cMajor, kDegreeOf, 8, 0, 5, -1, 0},
        {"C major: Db is bII", &s.cMajor, kDegreeOf, 1, 0, 1, -1, 0},
        {"F major: E is VII", &s.fMajor, kDegreeOf, 4, 0, 6, 0, 0},
        {"out of scale, F major: B is #IV, as F# in C", &s.fMajor, kDegreeOf, 11, 0, 3, 1, 0},
        {"out of scale, F# major: E is bVII", &s.fSharpMajor, kDegreeOf, 4, 0, 6, -1, 0},
        {"out of scale, C minor: B is #VII", &s.cMinor, kDegreeOf, 11, 0, 6, 1, 0},
        {"out of scale, C minor: E is #III", &s.cMinor, kDegreeOf, 4, 0, 2, 1, 0},
        {"out of scale, C minor: A is #VI", &s.cMinor, kDegreeOf, 9, 0, 5, 1, 0},
        {"out of scale, A minor: G# is #VII", &s.aMinor, kDegreeOf, 8, 0, 6, 1, 0},
        {"out of scale, Dorian: Ab is bVI", &s.dorian, kDegreeOf, 8, 0, 5, -1, 0},
        {"out of scale, Dorian: E is #III", &s.dorian, kDegreeOf, 4, 0, 2, 1, 0},
        {"out of scale, Lydian: F is bIV", &s.lydian, kDegreeOf, 5, 0, 3, -1, 0},
        {"out of scale, G Mixolydian: F# is #VII", &s.gMixolydian, kDegreeOf, 6, 0, 6, 1, 0},
        {"chromatic: F# through the major table", &s.chromatic, kDegreeOf, 6, 0, 4, -1, 0},
        {"chromatic: B", &s.chromatic, kDegreeOf, 11, 0, 6, 0, 0},
        {"nine-note: B through the minor table", &s.nine, kDegreeOf, 11, 0, 6, 1, 0},
        {"nine-note: E", &s.nine, kDegreeOf, 4, 0, 3, -1, 0},
        // Other sizes keep the key-signature reading: flat keys look upward for the scale note.
        {"pentatonic: F as G lowered twice", &s.pentatonic, kDegreeOf, 5, 0, 3, -2, 0},
        // DegreeOf without an alteration: scale notes only.
        {"C major: F# is none", &s.cMajor, kDegreeOfPlain, 66, 0, -1, 0, 0},
        {"C major: low B", &s.cMajor, kDegreeOfPlain, -1, 0, 6, 0, 0},
        {"chromatic: F#", &s.chromatic, kDegreeOfPlain, 66, 0, 6, 0, 0},
        {"nine-note: E is none", &s.nine, kDegreeOfPlain, 64, 0, -1, 0, 0},
        // NearestDegree: degree, alteration, octave relative to octave 5.
        {"C major: F#", &s.cMajor, kNearest, 66, 0, 3, 1, 0},
        {"C major: Bb ties, the sharp reading wins", &s.cMajor, kNearest, 70, 0, 5, 1, 0},
        {"C major: C3", &s.cMajor, kNearest, 48, 0, 0, 0, -1},
        {"C major: Bb6", &s.cMajor, kNearest, 82, 0, 5, 1, 1},
        {"F major: Bb", &s.fMajor, kNearest, 70, 0, 3, 0, 0},
        {"C minor: E", &s.cMinor, kNearest, 64, 0, 2, 1, 0},
        {"Dorian: low D", &s.dorian, kNearest, 26, 0, 1, 0, -3},
        {"chromatic: C#", &s.chromatic, kNearest, 61, 0, 1, 0, 0},
        {"nine-note: E", &s.nine, kNearest, 64, 0, 3, 1, 0},
        // StepsBetween.
        {"C major: E down to C", &s.cMajor, kSteps, 64, 60, -2, 0, 0},
        {"C major: E5 down to C4", &s.cMajor, kSteps, 76, 60, -9, 0, 0},
        {"C major: C up to E", &s.cMajor, kSteps, 60, 64, 2, 0, 0},
        {"C major: to C# unchecked", &s.cMajor, kSteps, 64, 61, -1, 0, 0},
        {"C major: to C# checked", &s.cMajor, kStepsChecked, 64, 61, kRefused, 0, 0},
        {"C major: same pitch", &s.cMajor, kStepsChecked, 62, 62, 0, 0, 0},
        {"F major: an octave", &s.fMajor, kSteps, 65, 77, 7, 0, 0},
        {"C minor: C to Eb", &s.cMinor, kSteps, 60, 63, 2, 0, 0},
        {"Dorian: an octave down", &s.dorian, kSteps, 62, 50, -7, 0, 0},
        {"chromatic: a fifth", &s.chromatic, kSteps, 60, 67, 7, 0, 0},
        {"nine-note: an octave", &s.nine, kSteps, 60, 72, 9, 0, 0},
        // PitchClassAtDegree (a is the degree, b the semitones).
        {"C major: degree 9 strict", &s.cMajor, kClassStrict, 9, 0, -1, 0, 0},
        {"C major: degree 9 reads the last", &s.cMajor, kClassLoose, 9, 0, 11, 0, 0},
        {"C major: negative degree reads I", &s.cMajor, kClassStrict, -2, 2, 2, 0, 0},
        {"C major: below C stays negative", &s.cMajor, kClassStrict, 0, -1, -1, 0, 0},
        {"F major: VII", &s.fMajor, kClassStrict, 6, 0, 4, 0, 0},
        {"C minor: III", &s.cMinor, kClassStrict, 2, 0, 3, 0, 0},
        {"Dorian: VI", &s.dorian, kClassStrict, 5, 0, 9, 0, 0},
        {"chromatic: degree 4 through the major table", &s.chromatic, kClassStrict, 4, 0, 7, 0, 0},
        {"chromatic: degree 8 continues an octave up", &s.chromatic, kClassStrict, 8, 0, 2, 0, 0},
        {"nine-note: VII through the minor table", &s.nine, kClassStrict, 6, 1, 11, 0, 0},
    };
    for (const Case& c : cases) {
        switch (c.op) {
        case kDegreeOf: {
            // 77 matches no expected alteration, so an output the method left unwritten fails the
            // row.
            int32 alteration = 77;
            EXPECT_EQ(c.scale->DegreeOf(c.a, &alteration), c.want) << c.what;
            EXPECT_EQ(alteration, c.wantAlter) << c.what;
            break;
        }
        case kDegreeOfPlain:
            EXPECT_EQ(c.scale->DegreeOf(c.a, nullptr), c.want) << c.what;
            break;
        case kNearest: {
            int8 alteration = 77;
            int8 octave = 77;
            EXPECT_EQ(c.scale->NearestDegree(c.a, &alteration, &octave), c.want) << c.what;
            EXPECT_EQ(alteration, c.wantAlter) << c.what;
            EXPECT_EQ(octave, c.wantOctave) << c.what;
            break;
        }
        case kSteps:
        case kStepsChecked: {
            // The step count is compared just for accepted rows; after a refusal its content is
            // left open.
            int8 steps = 77;
            const bool ok = c.scale->StepsBetween(c.a, c.b, &steps, c.op == kStepsChecked);
            if (c.want == kRefused) {
                EXPECT_FALSE(ok) << c.what;
            } else {
                EXPECT_TRUE(ok) << c.what;
                EXPECT_EQ(steps, c.want) << c.what;
            }
            break;
        }
        case kClassStrict:
        case kClassLoose:
            // Both operations share this call and differ in the last argument: strict refuses a
            // degree past the scale, loose falls back to the last note.
            EXPECT_EQ(c.scale->PitchClassAtDegree(c.a, c.b, c.op == kClassStrict), c.want) << c.what;
            break;
        }
    }
}

TEST(ScaleDegreesTest, EmptyScaleAnswersNothing) {
    const Scale empty;
    int32 alteration = 5;
    EXPECT_EQ(empty.DegreeOf(60, &alteration), -1);
    // The alteration is cleared even though no degree was found, so a caller does not keep an old
    // value.
    EXPECT_EQ(alteration, 0);
    int8 alter8 = 5;
    int8 octave = 5;
    EXPECT_EQ(empty.NearestDegree(60, &alter8, &octave), -1);
    EXPECT_EQ(empty.PitchClassAtDegree(0, 0, false), -1);
    EXPECT_FALSE(empty.IsScaleNoteAtDegree(0, 0));
    EXPECT_EQ(empty.DegreeInterval(3), 0);
    int8 steps = 5;
    EXPECT_FALSE(empty.StepsBetween(60, 64, &steps, true));
}

TEST(ScaleDegreesTest, ScaleNoteAtDegreeAndTransposeByDegrees) {
    const Scales s;
    EXPECT_TRUE(s.cMajor.IsScaleNoteAtDegree(0, 2));   // D
    EXPECT_FALSE(s.cMajor.IsScaleNoteAtDegree(0, 1));  // C#
    EXPECT_FALSE(s.cMajor.IsScaleNoteAtDegree(7, 0));  // past the scale
    EXPECT_FALSE(s.cMajor.IsScaleNoteAtDegree(0, -1)); // negative class
    // A negative degree is read as I, so this asks about C itself, whereas a degree past the end
    // is refused.
    EXPECT_TRUE(s.cMajor.IsScaleNoteAtDegree(-3, 0));

    struct Case {
        int16 pitch;
        int32 steps;
        int16 want;
    };
    // Steps carry across the octave, as in B to C, 71 to 72, and seven steps make 12 semitones.
    // C#, 61, is not a scale note and comes back unchanged.
    const Case cases[] = {{60, 2, 64},  {64, -2, 60}, {71, 1, 72}, {60, 7, 72},
                          {60, -7, 48}, {61, 3, 61},  {60, 0, 60}};
    for (const Case& c : cases)
        EXPECT_EQ(s.cMajor.TransposeByDegrees(c.pitch, c.steps), c.want) << c.pitch << " by " << c.steps;
}

TEST(ScaleDegreesTest, Triads) {
    const Scales s;
    // The triad stacks every second scale note: VII is B D F, 3 and 6 semitones above its root,
    // hence diminished.
    EXPECT_EQ(s.cMajor.TriadOnDegree(6), Scale::kDiminishedTriad);
    EXPECT_EQ(s.cMajor.TriadOnDegree(0), Scale::kMajorTriad);
    EXPECT_EQ(s.cMajor.TriadOnDegree(1), Scale::kMinorTriad);
    EXPECT_EQ(s.cMajor.TriadOnDegree(7), 0);
    // The raised seventh makes III augmented: 3, 7, 11 are two steps of 4 semitones.
    const int16 harmonicMinor[7] = {0, 2, 3, 5, 7, 8, 11};
    EXPECT_EQ(Make("Harmonic Minor", 7, harmonicMinor, 0).TriadOnDegree(2), Scale::kAugmentedTriad);

    // In this array 0 stands for major, 1 for minor and 2 for diminished. TriadOnDegree uses its
    // own constants and answers 0 for a degree past the scale, so the two results must not be
    // mixed.
    uint8 kinds[7] = {};
    s.cMajor.DegreeTriadKinds(kinds);
    EXPECT_EQ(std::vector<uint8>(kinds, kinds + 7), (std::vector<uint8>{0, 1, 1, 0, 0, 1, 2}));

    EXPECT_EQ(s.cMajor.TonicTriadKind(), 0);
    EXPECT_EQ(s.dorian.TonicTriadKind(), 1);
    // The whole-tone scale has no note 7 semitones up, so neither a major nor a minor triad fits
    // on its tonic, and the answer is -1.
    EXPECT_EQ(Make("Whole Tone", 6, kWholeTone, 0).TonicTriadKind(), -1);
}

TEST(ScaleDegreesTest, TonicChordComesFromTheLibrary) {
    // Nothing below uses this variable by name, but it has to exist before TonicChord is called,
    // because the chords come from the libraries it puts in force.
    StandardHarmonyLibraries libraries;
    struct Case {
        Scale scale;
        const char* name;
        int16 root;
    };
    // The whole-tone scale contains 0, 4 and 8, so Augmented fits and keeps the scale's base of 3.
    // The cluster takes just the first two entries of kMinor, 0 and 2, too few for a three-note
    // chord; the fallback then also drops the base, giving root 0 instead of 4.
    const Case cases[] = {
        {Make("Major", 7, nullptr, 7), "Major", 7},
        {Make("Dorian", 7, kDorian, 2), "Minor", 2},
        // No tonic triad: the first library chord that fits on the base.
        {Make("Whole Tone", 6, kWholeTone, 3), "Augmented", 3},
        // Nothing fits: C major.
        {Make("Cluster", 2, kMinor, 4), "Major", 0},
    };
    for (const Case& c : cases) {
        Chord chord;
        c.scale.TonicChord(chord);
        EXPECT_STREQ(chord.name, c.name) << c.scale.name;
        EXPECT_EQ(chord.base, c.root) << c.scale.name;
        EXPECT_GE(chord.notecount, 3) << c.scale.name;
    }
}

TEST(ScaleDegreesTest, SetFromChordMakesTheKeyOfATriad) {
    StandardHarmonyLibraries libraries;
    const int16 minorSeventh[4] = {0, 3, 7, 10};
    Chord cm7 = Chord::ChordFromNotes("Minor 7th", 4, minorSeventh, 0, -1, false);
    Scale scale("Auto", 0, nullptr);
    scale.SetFromChord(cm7);
    // The scale keeps its own name; the chord's name goes into the chord it stores.
    EXPECT_STREQ(scale.name, "Auto");
    EXPECT_EQ(scale.count, 7);
    EXPECT_EQ(std::vector<int16>(scale.intervals, scale.intervals + 7),
              std::vector<int16>(kMinor, kMinor + 7));
    EXPECT_STREQ(scale.chord.name, "Minor 7th");

    Chord g = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
    g.base = 7;
    scale.SetFromChord(g);
    EXPECT_EQ(scale.base, 7);
    // The minor key set before had 10 here, so 11 shows that the intervals were replaced by those
    // of major.
    EXPECT_EQ(scale.intervals[6], 11);

    // Without a third, the chord is neither major nor minor and defines no key. The same scale is
    // reused on purpose: its base must still be 7 from the G chord, while the new notes are stored
    // with an empty chord name.
    const int16 sus[3] = {0, 5, 7};
    const Chord sus4 = Chord::ChordFromNotes("Sus4", 3, sus, 0, -1, false);
    scale.SetFromChord(sus4);
    EXPECT_STREQ(scale.chord.name, "");
    EXPECT_EQ(scale.base, 7); // the rest of the scale stays
    EXPECT_EQ(scale.chord.notecount, 3);
}

} // namespace
