/*
 * Renders chords into pitches and compares the results with exact numbers. A chord keeps its
 * stacked notes in one list and its voiced notes in another. The tests build a chord, change its
 * fields by hand, then either call Render and read both lists or call a query such as NotePitch
 * that works on an unrendered chord. Scales enter as pointers, and a null one is a case of its
 * own. Voice leading costs are also checked against an exhaustive search written here. The guitar
 * shape test fills its own libraries, so its lookups depend on the names added there.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int16 kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
const int16 kMixolydian[7] = {0, 2, 4, 5, 7, 9, 10};

// Passing no notes and a null pointer gives a chord that renders as a major triad, which the tests
// rely on. An octave of -1 means none is set and sounds as octave 5: the root is 12 * 5 + base, so
// base 0 gives 60.
Chord MajorTriad(int16 base = 0, int32 octave = -1) {
    Chord chord = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
    chord.base = base;
    chord.octave = octave;
    return chord;
}

// Covers the first pitchcount entries. Slots 3 to 6 of the array can hold extension pitches beyond
// that count, so tests of those slots index the array directly.
std::vector<int16> Pitches(const Chord& chord) {
    return {chord.pitches, chord.pitches + chord.pitchcount};
}
std::vector<int16> Rendered(const Chord& chord) {
    return {chord.rendered, chord.rendered + chord.renderedcount};
}

TEST(ChordRenderingTest, RendersChordNotes) {
    // Null intervals stand for the major scale here: with them, degree 4 below resolves to 7
    // semitones and degree 6 to 11.
    const Scale cMajor("Major", 7, nullptr);
    Chord c = MajorTriad();
    c.Render(nullptr);
    EXPECT_EQ(Pitches(c), (std::vector<int16>{60, 64, 67}));
    EXPECT_EQ(Rendered(c), (std::vector<int16>{60, 64, 67}));

    // An explicit octave replaces the default of 5: 12 * 3 = 36 for the root. The scale has no
    // effect, since base is a semitone as long as degree is 0.
    Chord low = MajorTriad(0, 3);
    low.Render(&cMajor);
    EXPECT_EQ(Pitches(low), (std::vector<int16>{36, 40, 43}));

    // With degree set, base is an index into the scale. Index 4 of C major is 7 semitones, so the
    // root is 60 + 7 = 67. Render leaves the chord a degree chord.
    Chord five = MajorTriad(4);
    five.degree = 1;
    five.Render(&cMajor);
    EXPECT_EQ(Pitches(five), (std::vector<int16>{67, 71, 74}));
    EXPECT_EQ(five.degree, 1);

    // Index 9 lies past the seven degrees, so Render writes 6 back into base. The root is then 60
    // + 11 = 71.
    Chord clamped = MajorTriad(9);
    clamped.degree = 1;
    clamped.Render(&cMajor);
    EXPECT_EQ(clamped.base, 6);
    EXPECT_EQ(Pitches(clamped), (std::vector<int16>{71, 75, 78}));

    // The alteration is added after the degree is resolved: 12 * 4 + 11 - 1 = 58.
    Chord flatSeven = MajorTriad(6, 4);
    flatSeven.degree = 1;
    flatSeven.basealter = -1;
    flatSeven.Render(&cMajor);
    EXPECT_EQ(Pitches(flatSeven), (std::vector<int16>{58, 62, 65}));

    // A nine-note scale reads its degrees through the minor table; degree 8 lies past it.
    const int16 nine[9] = {0, 1, 2, 3, 5, 7, 8, 10, 11};
    const Scale nineNote("Nine", 9, nine);
    Chord high = MajorTriad(8);
    high.degree = 1;
    high.Render(&nineNote);
    // The root is 60 + 14, a second above the next octave. The scale's own last interval, 11,
    // would have given 71.
    EXPECT_EQ(Pitches(high), (std::vector<int16>{74, 78, 81}));

    // Without a scale a degree chord renders nothing and keeps its last voiced notes.
    Chord orphan = MajorTriad(4);
    orphan.degree = 1;
    orphan.renderedcount = 1;
    orphan.rendered[0] = 55;
    orphan.Render(nullptr);
    EXPECT_EQ(orphan.pitchcount, 0);
    EXPECT_EQ(Rendered(orphan), (std::vector<int16>{55}));
    // A scale without notes is treated like a null one, because it has no degree to resolve.
    const Scale empty;
    orphan.Render(&empty);
    EXPECT_EQ(orphan.pitchcount, 0);

    // A guitar chord stores absolute pitches. Neither base 4 nor, further down, a degree without a
    // scale moves them, so the shape comes back unchanged both times.
    const int16 shape[6] = {40, 47, 52, 56, 59, 64};
    Chord guitar = Chord::ChordFromNotes("Major", 6, shape, Chord::kGuitarChord, -1, false);
    guitar.base = 4;
    guitar.Render(&cMajor);
    EXPECT_EQ(Pitches(guitar), std::vector<int16>(shape, shape + 6));
    guitar.degree = 1;
    guitar.Render(nullptr);
    EXPECT_EQ(Pitches(guitar), std::vector<int16>(shape, shape + 6));
}

// A working chord that takes only the rendering fields renders every kind of chord as a whole copy does,
// whatever chord it rendered before (the stale fields it keeps are never read).
TEST(ChordRenderingTest, RenderingFieldsRenderAsTheWholeChord) {
    const Scale cMajor("Major", 7, nullptr);
    const Scale empty;
    std::vector<Chord> chords;
    chords.push_back(MajorTriad(2, 4));
    Chord degree = MajorTriad(4);
    degree.degree = 1;
    degree.basealter = -1;
    chords.push_back(degree);
    // With the empty scale this chord cannot be resolved and keeps its voiced notes. The copied
    // fields must therefore include 55 and 59, or the working chord would still hold the notes of
    // the previous one.
    Chord orphan = degree;
    orphan.renderedcount = 2;
    orphan.rendered[0] = 55;
    orphan.rendered[1] = 59;
    chords.push_back(orphan);
    const int16 steps[4] = {0, 2, 4, 7};
    Chord relative = Chord::ChordFromNotes("rel", 4, steps, 0, -1, false);
    relative.relative = 1;
    relative.degree = 1;
    chords.push_back(relative);
    // Covers a voicing together with a separate bass, so that both the voiced notes and BassPitch
    // depend on copied fields.
    Chord voiced = MajorTriad();
    const uint8 section[] = {0x01, 0xFF, 0xFF, 0x02, 0x00, 0x01, 0x21, 0x01, 0x00};
    std::memcpy(voiced.voicingdata, section, sizeof(section));
    voiced.bass = 7;
    chords.push_back(voiced);
    const int16 shape[6] = {40, 47, 52, 56, 59, 64};
    Chord guitar = Chord::ChordFromNotes("Major", 6, shape, Chord::kGuitarChord, -1, false);
    guitar.base = 4;
    chords.push_back(guitar);

    // Seven notes, a voicing and a bass: every field the others leave unset holds something else.
    Chord previous = MajorTriad(5, 6);
    previous.notecount = 7;
    for (int16 i = 0; i < 7; ++i)
        previous.notes[i] = int16(i * 3);
    std::memcpy(previous.voicingdata, section, sizeof(section));
    previous.bass = 3;
    // The empty scale sends the degree chords down the path that renders no new pitches, where
    // leftover data would show up most easily.
    for (const Scale* scale : {&cMajor, &empty}) {
        for (size_t i = 0; i < chords.size(); ++i) {
            Chord whole = chords[i];
            whole.Render(scale);
            // The order matters: the working chord first renders the unrelated seven-note chord,
            // then takes the rendering fields, then renders again. Without that first Render its
            // computed lists would hold no leftovers to detect.
            Chord working = previous;
            working.Render(&cMajor);
            working.CopyRenderingFields(chords[i]);
            working.Render(scale);
            EXPECT_EQ(Rendered(working), Rendered(whole)) << i;
            EXPECT_EQ(working.BassPitch(scale), whole.BassPitch(scale)) << i;
        }
    }
}

TEST(ChordRenderingTest, RelativeChordStepsThroughTheScale) {
    const Scale gMajor = [] {
        Scale s("Major", 7, nullptr);
        s.base = 7;
        return s;
    }();
    // The notes of a relative chord count scale steps, not semitones. From the tonic G at 67,
    // steps 0, 2, 4 and 7 are 0, 4, 7 and 12 semitones, giving 67, 71, 74 and 79.
    const int16 steps[4] = {0, 2, 4, 7};
    Chord chord = Chord::ChordFromNotes("rel", 4, steps, 0, -1, false);
    chord.relative = 1;
    chord.degree = 1;
    // A relative chord starts from the scale's tonic, so Render resets both the base and its
    // alteration to 0 instead of adding them.
    chord.base = 3;
    chord.basealter = 1;
    chord.Render(&gMajor);
    EXPECT_EQ(Pitches(chord), (std::vector<int16>{67, 71, 74, 79}));
    EXPECT_EQ(chord.base, 0);
    EXPECT_EQ(chord.basealter, 0);

    // Negative steps go down through the scale and across octaves. One step below 67 is the
    // seventh at 66, and eight steps is that same note an octave lower, 54.
    const int16 below[2] = {-1, -8};
    Chord down = Chord::ChordFromNotes("rel", 2, below, 0, -1, false);
    down.relative = 1;
    down.degree = 1;
    down.Render(&gMajor);
    EXPECT_EQ(Pitches(down), (std::vector<int16>{66, 54}));
}

TEST(ChordRenderingTest, ExtensionSlotsFollowTheScale) {
    const Scale cMajor("Major", 7, nullptr);
    const Scale cMixolydian("Mixolydian", 7, kMixolydian);
    const Scale cMinor("Minor", 7, kMinor);
    struct Case {
        const char* what;
        const Scale* scale;
        int16 seventh, ninth, eleventh, thirteenth;
    };
    // Expected pitches are for a root of 60. The seventh is 71 where the scale has 11 semitones
    // and 70 where it has 10. Having no scale gives the same slots as C major.
    const Case cases[] = {
        {"no scale", nullptr, 71, 74, 77, 81},
        {"C major", &cMajor, 71, 74, 77, 81},
        {"C Mixolydian", &cMixolydian, 70, 74, 77, 81},
        // The 13th tries the sixth, then a semitone below, then above; never the fifth.
        {"C minor", &cMinor, 70, 74, 77, 80},
    };
    for (const Case& c : cases) {
        Chord chord = MajorTriad();
        chord.Render(c.scale);
        // Render fills slots 3 to 6 even for a triad, while pitchcount stays 3. A voicing can then
        // place a seventh that the chord does not count among its own notes.
        EXPECT_EQ(chord.pitches[3], c.seventh) << c.what;
        EXPECT_EQ(chord.pitches[4], c.ninth) << c.what;
        EXPECT_EQ(chord.pitches[5], c.eleventh) << c.what;
        EXPECT_EQ(chord.pitches[6], c.thirteenth) << c.what;
        EXPECT_EQ(chord.pitchcount, 3) << c.what;
    }

    // A chord's own seventh is kept.
    const int16 dominant[4] = {0, 4, 7, 10};
    // The scale would put 71 in slot 3, but the chord's fourth note is already 60 + 10 = 70 and
    // must not be overwritten. The ninth is still taken from the scale.
    Chord g7 = Chord::ChordFromNotes("7", 4, dominant, 0, -1, false);
    g7.Render(&cMajor);
    EXPECT_EQ(g7.pitches[3], 70);
    EXPECT_EQ(g7.pitches[4], 74);
}

TEST(ChordRenderingTest, VoicingSectionPlacesNotesByOctave) {
    Chord chord = MajorTriad();
    // Root an octave down, third without an offset, fifth at two octaves, the 7th slot an octave up.
    const uint8 section[] = {0x01, 0xFF, 0xFF, 0x02, 0x00, 0x01, 0x21, 0x01, 0x00};
    std::memcpy(chord.voicingdata, section, sizeof(section));
    chord.Render(nullptr);
    // From the triad 60, 64, 67 with the seventh slot at 71: 60 - 12 = 48, the fifth at 67 and at
    // 67 + 12 = 79, and 71 + 12 = 83. The third is not sounded.
    EXPECT_EQ(Rendered(chord), (std::vector<int16>{48, 67, 79, 83}));
    // Slots sorted by pitch, the note without a slot last.
    EXPECT_EQ(chord.voicedslots[0], int32(0xFF000000u | 48));
    // A slot packs the octave offset in its top byte, the chord note index in the next one and the
    // pitch at the bottom. The fifth sounds twice but has one slot, which holds its first pitch,
    // 67. A slot of -1 means unset.
    EXPECT_EQ(chord.voicedslots[1], int32((2u << 16) | 67));
    EXPECT_EQ(chord.voicedslots[2], int32((1u << 24) | (3u << 16) | 83));
    EXPECT_EQ(chord.voicedslots[3], -1);

    // Groups that place no note (extension marks without offsets) leave every slot unset.
    Chord unplaced = MajorTriad();
    const uint8 marksOnly[] = {0x20, 0x40, 0x00};
    std::memcpy(unplaced.voicingdata, marksOnly, sizeof(marksOnly));
    unplaced.Render(nullptr);
    EXPECT_EQ(unplaced.renderedcount, 0);
    EXPECT_TRUE(std::all_of(unplaced.voicedslots, unplaced.voicedslots + Chord::kVoicedSlots,
                            [](int32 slot) { return slot == -1; }));

    // A section that fills its 64 bytes without an end byte, with a count running past them.
    Chord hostile = MajorTriad();
    // Only the bound is checked: whatever the section holds, the voiced list must not exceed the
    // array's capacity. The two fill values reach the limit with different counts per group.
    std::memset(hostile.voicingdata, 0x1F, sizeof(hostile.voicingdata));
    hostile.Render(nullptr);
    EXPECT_LE(hostile.renderedcount, Chord::kMaxVoicedPitches);
    std::memset(hostile.voicingdata, 0x01, sizeof(hostile.voicingdata));
    hostile.Render(nullptr);
    EXPECT_LE(hostile.renderedcount, Chord::kMaxVoicedPitches);

    // ApplyVoicingToNotes works on the pitches already present.
    Chord bare = MajorTriad();
    bare.Render(nullptr);
    bare.voicingdata[0] = 0x01;
    bare.voicingdata[1] = 0x01;
    bare.voicingdata[2] = 0x00;
    // Nothing is rendered again here. The voicing is applied to the 60, 64, 67 left by Render and
    // replaces the voiced list with the root alone, 60 + 12 = 72.
    bare.ApplyVoicingToNotes();
    EXPECT_EQ(Rendered(bare), (std::vector<int16>{72}));
}

// Every ascending choice of indices of the longer list, least movement first, nearest-zero sum second.
void BruteForce(const std::vector<int16>& shortList, const std::vector<int16>& longList, size_t j,
                size_t from, int32 cost, int32 sum, int32& bestCost, int32& bestSum) {
    // Each note of the short list now has a partner. On a full tie the earlier result stays, so of
    // two sums with equal size but opposite sign the first one found is reported.
    if (j == shortList.size()) {
        if (cost < bestCost || (cost == bestCost && std::abs(sum) < std::abs(bestSum))) {
            bestCost = cost;
            bestSum = sum;
        }
        return;
    }
    // The bound leaves enough entries for the remaining short notes: with two still to place in a
    // list of five, i stops at 3. Passing i + 1 down keeps the partners ascending and distinct.
    for (size_t i = from; i + (shortList.size() - j) <= longList.size(); ++i) {
        const int32 move = longList[i] - shortList[j];
        BruteForce(shortList, longList, j + 1, i + 1, cost + std::abs(move), sum + move, bestCost, bestSum);
    }
}

TEST(ChordRenderingTest, VoiceLeadingCostIsTheLeastMovement) {
    Chord c = MajorTriad();
    c.Render(nullptr);
    Chord f = MajorTriad(5);
    // The voiced notes are written by hand, because rendering F would give 65, 69, 72. Against C
    // the moves are 0, 1 and 2, so cost and signed sum are both 3.
    f.renderedcount = 3; // C F A
    f.rendered[0] = 60;
    f.rendered[1] = 65;
    f.rendered[2] = 69;
    int32 sum = 0;
    EXPECT_EQ(c.VoiceLeadingCost(f, &sum), 3);
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(c.VoiceLeadingCost(f, nullptr), 3);

    struct Case {
        std::vector<int16> a, b;
        int32 cost;
        int32 sum;
    };
    // In the third case 61, 65, 68 costs 3 with sum 3, while 58, 65, 68 costs 4 with sum 0: cost
    // decides first. For 62 against 60 and 64 both moves cost 2, and the lower one is reported as
    // -2.
    const Case cases[] = {
        {{60, 64, 67}, {60, 65, 69}, 3, 3},
        {{60, 64, 67}, {48, 60, 64, 67}, 0, 0},
        // A cheaper pairing is taken even when its signed sum is not nearer zero.
        {{60, 64, 67}, {58, 61, 65, 68}, 3, 3},
        {{}, {}, 0, 0},
        {{}, {60, 64}, 0, 0},
        {{62}, {60, 64}, 2, -2},
    };
    for (const Case& c2 : cases) {
        // Starting at 99 shows that the sum is written even when a list is empty.
        int32 got = 99;
        EXPECT_EQ(
            PitchListVoiceLeadingCost(c2.a.data(), int32(c2.a.size()), c2.b.data(), int32(c2.b.size()), &got),
            c2.cost);
        EXPECT_EQ(got, c2.sum);
    }

    // Random lists against the brute force, small ones and ones too large for the direct search.
    uint32 state = 12345;
    // A fixed seed makes the rounds repeatable. The result lies in 0 to range - 1, so range must
    // be at least 1.
    auto next = [&state](int32 range) {
        state = state * 1103515245u + 12345u;
        return int32((state >> 16) % uint32(range));
    };
    for (int32 round = 0; round < 300; ++round) {
        // Every fiftieth round, starting with round 0, picks 8 notes out of 24. That is 735471
        // choices for the brute force, so there are just six such rounds.
        const bool large = round % 50 == 0;
        const int32 longCount = large ? 24 : 2 + next(7);
        // The long list has at least two notes, which keeps the range above zero and the short
        // list at least one note shorter than the long one.
        const int32 shortCount = large ? 8 : 1 + next(longCount - 1);
        std::vector<int16> longList(static_cast<size_t>(longCount));
        std::vector<int16> shortList(static_cast<size_t>(shortCount));
        for (auto& p : longList)
            p = int16(36 + next(48));
        for (auto& p : shortList)
            p = int16(36 + next(48));
        // Both searches pair notes in ascending order, so the lists must be sorted before they are
        // compared.
        std::sort(longList.begin(), longList.end());
        std::sort(shortList.begin(), shortList.end());
        int32 wantCost = 1 << 30;
        int32 wantSum = 1 << 30;
        BruteForce(shortList, longList, 0, 0, 0, 0, wantCost, wantSum);
        int32 gotSum = 0;
        const int32 gotCost =
            PitchListVoiceLeadingCost(shortList.data(), shortCount, longList.data(), longCount, &gotSum);
        EXPECT_EQ(gotCost, wantCost) << "round " << round;
        // Large rounds compare the cost but not the sum. Small ones compare the size of the sum,
        // since +2 and -2 are equally near zero and either may be found first.
        if (!large) {
            EXPECT_EQ(std::abs(gotSum), std::abs(wantSum)) << "round " << round;
        }
        // Either order of the lists gives the same movement.
        EXPECT_EQ(
            PitchListVoiceLeadingCost(longList.data(), longCount, shortList.data(), shortCount, nullptr),
            wantCost);
    }
}

TEST(ChordRenderingTest, NearestChordNote) {
    struct Case {
        int16 pitch;
        int32 index;
        int32 semitones;
        int32 octaves;
    };
    // The parts add up to the pitch: chord note + semitones + 12 * octaves. For 53 that is 64 + 1
    // - 12, and 66 is read as 67 - 1 because the fifth is nearer than the third.
    const Case cases[] = {
        {66, 2, -1, 0}, {64, 1, 0, 0}, {76, 1, 0, 1},
        {53, 1, 1, -1}, {72, 0, 0, 1}, // one octave above the root: read from the root's copy below
        {59, 0, -1, 0},
    };
    for (const Case& c : cases) {
        Chord chord = MajorTriad();
        int8 semitones = 99;
        int8 octaves = 99;
        EXPECT_EQ(chord.NearestChordNote(nullptr, nullptr, c.pitch, &semitones, &octaves), c.index)
            << c.pitch;
        EXPECT_EQ(semitones, c.semitones) << c.pitch;
        EXPECT_EQ(octaves, c.octaves) << c.pitch;
    }
    Chord empty;
    int8 semitones = 99;
    int8 octaves = 99;
    // A chord without notes returns -100, outside the range of usable indices, and still clears
    // both outputs from 99 to 0.
    EXPECT_EQ(empty.NearestChordNote(nullptr, nullptr, 60, &semitones, &octaves), -100);
    EXPECT_EQ(semitones, 0);
    EXPECT_EQ(octaves, 0);
}

TEST(ChordRenderingTest, BassOffset) {
    const Scale cMajor("Major", 7, nullptr);
    Chord fiveOverSeven = MajorTriad(4, 4);
    fiveOverSeven.degree = 1;
    fiveOverSeven.bass = 6;
    struct Case {
        const Chord chord;
        int16 pitch;
        int32 semitones;
        int32 octaves;
    };
    // The pitch equals bass + semitones + 12 * octaves. A tritone is read from above: 66 is 60 +
    // 12 - 6, while 65 is 60 + 5. The chord with its own bass has it at 12 * 4 + 11 = 59, so 60 is
    // one semitone up and 47 one octave down.
    const Case cases[] = {
        {MajorTriad(), 62, 2, 0},   {MajorTriad(), 71, -1, 1}, {MajorTriad(), 48, 0, -1},
        {MajorTriad(), 66, -6, 1},  {MajorTriad(), 65, 5, 0},  {fiveOverSeven, 60, 1, 0},
        {fiveOverSeven, 47, 0, -1},
    };
    for (const Case& c : cases) {
        int8 semitones = 99;
        int8 octaves = 99;
        c.chord.BassOffset(&cMajor, c.pitch, &semitones, &octaves);
        EXPECT_EQ(semitones, c.semitones) << c.pitch;
        EXPECT_EQ(octaves, c.octaves) << c.pitch;
    }
    Chord slash = MajorTriad();
    slash.bass = 4;
    int8 semitones = 0;
    int8 octaves = 0;
    slash.BassOffset(nullptr, 64, &semitones, &octaves);
    EXPECT_EQ(semitones, 0);
    EXPECT_EQ(octaves, 0);
}

TEST(ChordRenderingTest, RenderVoicedLooksUpGuitarShapes) {
    StandardHarmonyLibraries libraries;
    // The note counts 5 and 6 and the first pitch 46 differ between the shapes, so the checks
    // below can tell which one was found.
    libraries.guitar.Add("C", "Major", {48, 52, 55, 60, 64});
    libraries.guitar.Add("GMaj", "Major", {43, 47, 50, 55, 59, 67});
    libraries.guitar.Add("Bb", "Major", {46, 53, 58, 62, 65});
    const Scale cMajor("Major", 7, nullptr);

    // The first spelling of Major is empty, so C major is looked up as "C".
    Chord c = MajorTriad();
    Chord target;
    c.RenderVoiced(&cMajor, &target);
    EXPECT_EQ(target.kind, Chord::kGuitarChord);
    EXPECT_EQ(target.notecount, 5);
    EXPECT_EQ(target.base, 0);

    // "C/E", "CM/E" and "CMaj/E" are missing: the bass is dropped and "C" found.
    Chord slash = MajorTriad();
    slash.bass = 4;
    slash.RenderVoiced(&cMajor, &target);
    EXPECT_EQ(target.notecount, 5);

    // A degree chord is named after its resolved root; later spellings are tried in turn.
    Chord five = MajorTriad(4);
    // Index 4 resolves to base 7, and the shape is found under "GMaj". With a null target the
    // chord itself becomes the guitar chord, and its base is now the letter's 7.
    five.degree = 1;
    five.RenderVoiced(&cMajor, nullptr);
    EXPECT_EQ(five.kind, Chord::kGuitarChord);
    EXPECT_EQ(five.notecount, 6);
    EXPECT_EQ(five.base, 7);

    {
        // With this value base 10 is looked up as "Bb". The inner block ends the setting's
        // lifetime before the D chord below.
        ScopedModelSetting flats(ModelSetting::kChordNotation, 2);
        Chord bFlat = MajorTriad(10);
        bFlat.RenderVoiced(&cMajor, &target);
        EXPECT_EQ(target.notes[0], 46);
    }

    // No shape: the target becomes the chord itself with a sounding octave.
    Chord d = MajorTriad(2);
    d.RenderVoiced(&cMajor, &target);
    EXPECT_EQ(target.kind, Chord::kKeyboardChord);
    EXPECT_EQ(target.base, 2);
    EXPECT_EQ(target.octave, 5);
    EXPECT_EQ(d.octave, -1);
}

TEST(ChordRenderingTest, NotePitchByIndex) {
    struct Case {
        int32 index;
        int32 pitch;
        int32 fromTop;
    };
    // A negative index walks down through the octaves. From the top, -1 is 67 itself; by plain
    // index it is 67 - 12 = 55. For -1000, which is -334 * 3 + 2, that gives the fifth 334 octaves
    // down. Index 3, past the last note, gives 60 and not 72.
    const Case cases[] = {
        {0, 60, 60},  {1, 64, 64},  {2, 67, 67},  {3, 60, 60},  {-1, 55, 67},
        {-2, 52, 64}, {-3, 48, 60}, {-4, 43, 55}, {-6, 36, 48}, {-1000, 60 - 12 * 334 + 7, 60 - 12 * 333 + 7},
    };
    for (const Case& c : cases) {
        Chord chord = MajorTriad();
        EXPECT_EQ(chord.NotePitch(c.index, nullptr), c.pitch) << c.index;
        EXPECT_EQ(chord.NotePitchFromTop(c.index, nullptr), c.fromTop) << c.index;
    }

    Chord empty;
    // The count is set by hand as a marker. It survives both calls, which shows that a chord
    // without notes answers 60 before any rendering.
    empty.pitchcount = 2;
    EXPECT_EQ(empty.NotePitch(-1, nullptr), 60);
    EXPECT_EQ(empty.NotePitchFromTop(0, nullptr), 60);
    EXPECT_EQ(empty.pitchcount, 2); // not rendered

    // A degree chord without a scale has no pitches, so every index falls back to 60. With C major
    // the same chord resolves to 67, and its fifth is 74.
    Chord orphan = MajorTriad(4);
    orphan.degree = 1;
    EXPECT_EQ(orphan.NotePitch(1, nullptr), 60);
    EXPECT_EQ(orphan.NotePitch(-1, nullptr), 60);
    EXPECT_EQ(orphan.NotePitchFromTop(-1, nullptr), 60);
    EXPECT_EQ(orphan.NotePitchFromTop(-5, nullptr), 60);

    const Scale cMajor("Major", 7, nullptr);
    EXPECT_EQ(orphan.NotePitch(2, &cMajor), 74);
}

} // namespace
