/*
 * Checks how a voicing text becomes packed bytes and then pitches, and how a chord finds a voicing
 * by itself. SetVoicing stores the text and packs it for the chord's current notes; Render
 * combines notes, root, octave and packed section into the rendered list that most checks read.
 * The choosers build on this by picking an octave and a built-in voicing close to a given pitch or
 * a previous chord, and UpdateSlashNote derives the bass from the lowest voiced note. Text and
 * packed bytes describe the same voicing, so writing one field directly leaves the other behind.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The notes are passed as intervals, which leaves the root at 0 and the octave unset, so both are
// filled in afterwards. Despite the name it takes a list of other sizes too, such as the four
// notes of a seventh chord.
Chord Triad(const char* typeName, std::vector<int16> notes, int16 base, int32 octave) {
    Chord chord = Chord::ChordFromNotes(typeName, int32(notes.size()), notes.data(), Chord::kKeyboardChord,
                                        Chord::kNoBass, false);
    chord.base = base;
    chord.octave = octave;
    return chord;
}

// Octave 5 puts the root at 5 * 12 = 60, so the plain triad renders as 60, 64, 67. Tests pass -1
// where the octave should be unset.
Chord CMajor(int32 octave = 5) {
    return Triad("Major", {0, 4, 7}, 0, octave);
}

std::vector<int16> Rendered(const Chord& chord) {
    return {chord.rendered, chord.rendered + chord.renderedcount};
}

std::vector<int32> Bytes(const uint8* bytes, int32 count) {
    return {bytes, bytes + count};
}

} // namespace

TEST(ChordVoicingTest, BuiltInVoicingsOnATriad) {
    struct Case {
        int32 code;
        std::vector<int16> rendered;
    };
    // Each row starts from 60, 64, 67, and the result is in ascending order, not chord order. The
    // second inversion lifts 60 and 64 to 72 and 76, so 67 comes first; dropping the third turns
    // 64 into 52.
    const Case cases[] = {
        {kVoicingFirstInversion, {64, 67, 72}},
        {kVoicingSecondInversion, {67, 72, 76}},
        {kVoicingThirdUp, {60, 67, 76}},
        {kVoicingDropThird, {52, 60, 67}},
        {kVoicingThirdInversion, {72, 76, 79}},
        // No section serves three notes or fewer: root position, the text kept.
        {kVoicingFourthInversion, {60, 64, 67}},
    };
    for (const Case& c : cases) {
        Chord chord = CMajor();
        chord.SetVoicing(CxString(BuiltInVoicing(c.code)));
        chord.Render(nullptr);
        EXPECT_EQ(Rendered(chord), c.rendered) << BuiltInVoicing(c.code);
        EXPECT_EQ(chord.voicing, BuiltInVoicing(c.code));
    }

    Chord chord = CMajor();
    // A voicing is set first so that there is something to remove. The text, the section and the
    // doublings are separate fields, and an empty text has to reset all three.
    chord.SetVoicing(CxString(BuiltInVoicing(kVoicingFirstInversion)));
    chord.SetVoicing(CxString());
    EXPECT_EQ(chord.voicing, "");
    EXPECT_EQ(chord.voicingdata[0], Chord::kSectionEnd);
    EXPECT_EQ(chord.voicingdoublings[0], Chord::kDoublingsEnd);
}

TEST(ChordVoicingTest, DoubledEntriesKeepOneOffsetAndRecordTheRest) {
    // Semicolons separate the entries and commas the offsets within one. Of "1,0" the section
    // keeps 0 and the 1 goes to the doublings. The empty second entry leaves out the third, 64,
    // and "+7:0" adds the note 11 semitones above the root, 71.
    const CxString voicing("Mixed@1,0;;0;+7:0");
    Chord chord = CMajor();
    chord.SetVoicing(voicing);
    EXPECT_EQ(Bytes(chord.voicingdata, 9),
              (std::vector<int32>{0x01, 0x00, 0xFF, 0x01, 0x00, 0x21, 0x00, 0x00, 0}));
    EXPECT_EQ(Bytes(chord.voicingdoublings, 10), (std::vector<int32>{0, 1, 1, 1, 0, 2, 0, 3, 0, 127}));
    int32 further[31];
    EXPECT_EQ(chord.DoublingOffsets(0, further), 1);
    EXPECT_EQ(further[0], 1);
    EXPECT_EQ(chord.DoublingOffsets(2, further), 0);
    // An entry number beyond the list simply has no further offsets.
    EXPECT_EQ(chord.DoublingOffsets(9, further), 0);
    chord.Render(nullptr);
    EXPECT_EQ(Rendered(chord), (std::vector<int16>{60, 67, 71}));
    EXPECT_FALSE(chord.RenderedHasPitchClass(4));
    EXPECT_TRUE(chord.RenderedHasPitchClass(11));

    Chord all = CMajor();
    // This variant keeps every offset in the section and leaves the doublings empty, so the root
    // sounds at 60 and also at 72.
    all.SetVoicingAllOffsets(voicing);
    EXPECT_EQ(all.voicingdoublings[0], Chord::kDoublingsEnd);
    all.Render(nullptr);
    EXPECT_EQ(Rendered(all), (std::vector<int16>{60, 67, 71, 72}));
}

TEST(ChordVoicingTest, DoublingOffsetsAreRelativeToTheMainOffset) {
    Chord chord = CMajor();
    // The further offsets are differences from the one that was kept. The last entry keeps 1, so
    // its 2 is returned as 2 - 1 = 1. In the first entry both -1 become -1 - 1 = -2, and the
    // repeated value is not merged.
    chord.SetVoicing(CxString("X@-1,1,-1;0;2,1"));
    int32 further[31];
    // Entry 0 keeps 1: the two -1 are two octaves below it.
    ASSERT_EQ(chord.DoublingOffsets(0, further), 2);
    EXPECT_EQ(further[0], -2);
    EXPECT_EQ(further[1], -2);
    ASSERT_EQ(chord.DoublingOffsets(2, further), 1);
    EXPECT_EQ(further[0], 1);
    EXPECT_EQ(chord.DoublingOffsets(-1, further), 0);
}

TEST(ChordVoicingTest, ChangeChordKeepsOrTakesTheVoicing) {
    Chord chord = CMajor(-1);
    chord.SetVoicing(CxString(BuiltInVoicing(kVoicingFirstInversion)));
    chord.length = 480;
    chord.start = 960;
    const Chord aMinor = Triad("Minor", {0, 3, 7}, 9, -1);

    Chord kept = chord;
    kept.ChangeChord(aMinor, true);
    EXPECT_STREQ(kept.name, "Minor");
    EXPECT_EQ(kept.base, 9);
    EXPECT_EQ(kept.length, 480);
    EXPECT_EQ(kept.start, 960);
    EXPECT_EQ(kept.voicing, BuiltInVoicing(kVoicingFirstInversion));
    // With no octave set, A minor starts at 69, 72, 76, and the kept first inversion lifts 69 to
    // 81.
    kept.Render(nullptr);
    EXPECT_EQ(Rendered(kept), (std::vector<int16>{72, 76, 81}));

    // With false the chord takes the voicing of the new chord, which has none, so the old section
    // must go along with the text.
    Chord taken = chord;
    taken.ChangeChord(aMinor, false);
    EXPECT_EQ(taken.voicing, "");
    EXPECT_EQ(taken.voicingdata[0], Chord::kSectionEnd);

    // The kept text is applied to the new note count.
    Chord seventh = chord;
    // Bytes packed for three notes would have no group for the fourth, so the text is packed
    // again: four groups of a count and an offset, then the closing 0. The octave 4 comes from the
    // new chord.
    seventh.ChangeChord(Triad("7th", {0, 4, 7, 10}, 7, 4), true);
    EXPECT_EQ(Bytes(seventh.voicingdata, 9), (std::vector<int32>{1, 1, 1, 0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(seventh.octave, 4);
    EXPECT_EQ(seventh.savedoctave, Chord::kNothingSaved);
}

TEST(ChordVoicingTest, PackedOnlyVoicingGetsACustomText) {
    Chord chord = CMajor();
    const uint8 section[] = {0x01, 0x00, 0x21, 0x01, 0x01, 0x00, 0x00};
    std::memcpy(chord.voicingdata, section, sizeof(section));
    // VoicingText also stores the text it builds, so on a chord that has only packed bytes the
    // call changes the chord.
    EXPECT_EQ(chord.VoicingText(), "Custom@0;+7:1;0");
    EXPECT_EQ(chord.voicing, "Custom@0;+7:1;0");

    // An existing text is returned as it is, even when the packed section differs.
    Chord other = CMajor();
    other.voicing.SetTo("Mine@1;1;1");
    std::memcpy(other.voicingdata, section, sizeof(section));
    EXPECT_EQ(other.VoicingText(), "Mine@1;1;1");
}

TEST(ChordVoicingTest, SlashNoteFollowsTheLowestVoicedNote) {
    StandardHarmonyLibraries libraries;
    const Scale cMajor("Major", 7, nullptr);

    Chord chord = CMajor();
    chord.SetVoicing(CxString(BuiltInVoicing(kVoicingFirstInversion)));
    // UpdateSlashNote renders the chord itself, which is why no Render call comes first. The
    // lowest pitch is 64, and 64 % 12 = 4 becomes the bass.
    chord.UpdateSlashNote(&cMajor);
    EXPECT_EQ(chord.bass, 4);
    EXPECT_EQ(Rendered(chord), (std::vector<int16>{64, 67, 72}));

    chord.SetVoicing(CxString());
    // In root position the lowest note is the root, so the bass left from the inversion is
    // removed.
    chord.UpdateSlashNote(&cMajor);
    EXPECT_EQ(chord.bass, Chord::kNoBass);

    {
        // With the setting at 0 the bass keeps its 7, although the lowest voiced note is 4. The
        // inner block limits the override, because the chords after it need the slash note again.
        ScopedModelSetting off(ModelSetting::kUseSlashNoteForVoicings, 0);
        Chord unchanged = CMajor();
        unchanged.bass = 7;
        unchanged.SetVoicing(CxString(BuiltInVoicing(kVoicingFirstInversion)));
        unchanged.UpdateSlashNote(&cMajor);
        EXPECT_EQ(unchanged.bass, 7);
    }

    // A degree chord gets its bass as a degree: I voiced with the fifth lowest is I/V.
    Chord tonic = Chord::ChordFromText("I");
    ASSERT_EQ(tonic.degree, 1);
    tonic.SetVoicing(CxString(BuiltInVoicing(kVoicingSecondInversion)));
    // The lowest note is G, semitone 7, but a degree chord stores the fifth degree of the scale as
    // 4. That conversion is what the scale is for.
    tonic.UpdateSlashNote(&cMajor);
    EXPECT_EQ(tonic.bass, 4);
    EXPECT_EQ(tonic.bassalter, 0);

    // A multi-offset entry is read whole while the lowest note is found, then applied as usual.
    Chord doubled = CMajor();
    // The entry "-1,0" puts E at 52 as well as 64, below the root at 60, so the bass is 4. Looking
    // only at the kept offset would find 60 and no slash note. The final check shows that the
    // doublings are filled again afterwards.
    doubled.SetVoicing(CxString("D@0;-1,0;0"));
    doubled.UpdateSlashNote(&cMajor);
    EXPECT_EQ(doubled.bass, 4);
    EXPECT_EQ(doubled.voicingdoublings[0], 0);
}

TEST(ChordVoicingTest, VoiceToPitchFindsTheTopNote) {
    Chord chord = CMajor(-1);
    // In octave 5 the root position ends at 67, while the first inversion reaches 72 exactly. The
    // chord ends up with that octave, voicing and rendered list.
    chord.VoiceToPitch(72, nullptr);
    EXPECT_EQ(chord.octave, 5);
    EXPECT_EQ(chord.voicing, BuiltInVoicing(kVoicingFirstInversion));
    EXPECT_EQ(Rendered(chord), (std::vector<int16>{64, 67, 72}));
}

TEST(ChordVoicingTest, ChoosersFollowThePreviousChord) {
    const Chord fMajor = Triad("Major", {0, 4, 7}, 5, -1);

    Chord nearBass = fMajor;
    // The previous chord starts at 48. F major in octave 3 is 41, 45, 48, and the second inversion
    // lifts the lower two, so it starts on the same 48.
    nearBass.VoiceNearBass(CMajor(4), nullptr);
    EXPECT_EQ(nearBass.octave, 3);
    EXPECT_EQ(nearBass.voicing, BuiltInVoicing(kVoicingSecondInversion));
    EXPECT_EQ(Rendered(nearBass), (std::vector<int16>{48, 53, 57}));

    // Two candidates are 2 away from the top note 67; the earlier one (1ST INV) wins.
    Chord nearTop = fMajor;
    // In octave 4 the first inversion is 57, 60, 65 and the second is 60, 65, 69, so their top
    // notes lie 2 below and 2 above 67.
    nearTop.VoiceNearTop(CMajor(5), nullptr);
    EXPECT_EQ(nearTop.octave, 4);
    EXPECT_EQ(nearTop.voicing, BuiltInVoicing(kVoicingFirstInversion));

    Chord led = fMajor;
    // From 60, 64, 67 the voices move up by only 0, 1 and 2 semitones.
    led.VoiceLeadFrom(CMajor(5), nullptr);
    EXPECT_EQ(led.octave, 4);
    EXPECT_EQ(led.voicing, BuiltInVoicing(kVoicingSecondInversion));
    EXPECT_EQ(Rendered(led), (std::vector<int16>{60, 65, 69}));

    // Nothing fits between 48 and 72: no octave, no voicing.
    Chord wide = Triad("Wide", {0, 25, 50}, 0, 5);
    // The chord spans 50 semitones, so no octave can fit it into a range of 24. The voicing set
    // here and the octave 5 show that a failed search clears old values.
    wide.SetVoicing(CxString(BuiltInVoicing(kVoicingFirstInversion)));
    wide.VoiceNearBass(CMajor(4), nullptr);
    EXPECT_EQ(wide.octave, Chord::kOctaveUnset);
    EXPECT_EQ(wide.voicing, "");
    EXPECT_EQ(wide.voicingdata[0], Chord::kSectionEnd);
}

TEST(ChordVoicingTest, AutoVoiceLeadSavesOnceAndRestores) {
    Chord previous = CMajor(5);
    previous.Render(nullptr);
    Chord chord = Triad("Major", {0, 4, 7}, 5, 6);
    chord.SetVoicing(CxString(BuiltInVoicing(kVoicingThirdUp)));

    // The first call saves the chord's own octave 6 and its voicing before replacing them.
    chord.AutoVoiceLead(true, previous, nullptr);
    EXPECT_EQ(chord.octave, 4);
    EXPECT_EQ(chord.voicing, BuiltInVoicing(kVoicingSecondInversion));
    EXPECT_EQ(chord.savedoctave, 6);

    Chord other = CMajor(2);
    other.Render(nullptr);
    // Leading again from another chord must not save again: the 4 chosen by the first call would
    // overwrite the 6, and the original could not be restored.
    chord.AutoVoiceLead(true, other, nullptr);
    EXPECT_EQ(chord.octave, 4);
    EXPECT_EQ(chord.savedoctave, 6);

    // Switching off puts back the saved octave and voicing and marks that nothing is saved any
    // more.
    chord.AutoVoiceLead(false, previous, nullptr);
    EXPECT_EQ(chord.octave, 6);
    EXPECT_EQ(chord.savedoctave, Chord::kNothingSaved);
    EXPECT_EQ(chord.voicing, BuiltInVoicing(kVoicingThirdUp));
    EXPECT_EQ(chord.savedvoicing, "");
    // F in octave 6 is 77, 81, 84, and the restored voicing lifts the third from 81 to 93.
    chord.Render(nullptr);
    EXPECT_EQ(Rendered(chord), (std::vector<int16>{77, 84, 93}));
}

TEST(ChordVoicingTest, DumpListsNotesAndRenderedPitches) {
    Chord chord = CMajor();
    chord.Render(nullptr);
    // The text is copied into a std::string at once, so it does not depend on how long the object
    // returned by Dump lives. The check searches for one part of it, so the rest of the dump may
    // differ.
    const std::string text = chord.Dump().Text();
    EXPECT_NE(text.find("base=0 octave=-1 bass=-1 3{0 4 7 }3 rendered:{60 64 67 }\n"), std::string::npos)
        << text;
}
