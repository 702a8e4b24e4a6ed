/*
 * Checks edits on a song's chords and harmony, then envelope copying and MIDI clock output. The
 * chord tests build a small tree of parts, lines and sections, run one edit on the song, and read
 * back section spans, chord bases or the message text. Lengths are in ticks, 256 to a beat, and
 * bases count semitones from C. Each test makes its own song, but steps within a test build on
 * each other, so their order matters.
 */
#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "SongTestSupport.h"

#include <initializer_list>
#include <utility>

namespace {

using namespace songtest;

class SongChordEditsTest : public SongTest {
protected:
    // Chords of the texts with the lengths.
    void Fill(CxOwningList<Chord>& list, std::initializer_list<std::pair<const char*, int32>> chords) {
        // The chords below are made with new, so the list must own them to free them.
        list.ownsItems = true;
        for (const auto& [text, length] : chords) {
            auto* chord = new Chord(Chord::ChordFromText(text));
            chord->length = length;
            list.AddItem(chord);
        }
    }
};

TEST_F(SongChordEditsTest, InsertChordsAtLaysSectionsOnTheGrid) {
    Song song;
    Build(song, {Node("Part 1", {Node("Line 1", {Section(2048, "C")})})});
    CxOwningList<Chord> chords;
    Fill(chords, {{"F", 512}, {"G", 512}});
    // Tick 600 moves back to 576. F and G then overwrite 1024 ticks of the C section instead of
    // pushing it along: 576 ticks of C stay in front and 448 behind, so the line still ends at
    // 2048.
    song.InsertChordsAt(600, chords);
    SongFragment* line = FirstLine(song);
    EXPECT_EQ(SpansOf(line), (Spans{{0, 576}, {576, 512}, {1088, 512}, {1600, 448}}));
    EXPECT_EQ(line->ChildAt(1)->chord.base, 5);
    EXPECT_EQ(line->ChildAt(2)->chord.base, 7);
    EXPECT_EQ(line->ChildAt(3)->chord.base, 0);
    // Neither a tempo nor a signature can be negative, so -1 marks a section that sets none of its
    // own.
    EXPECT_EQ(line->ChildAt(1)->tempo, -1.0f);
    EXPECT_EQ(line->ChildAt(1)->beatsPerBar, -1);

    // The song's end and an empty list change nothing.
    song.InsertChordsAt(2048, chords);
    song.InsertChordsAt(0, CxOwningList<Chord>());
    EXPECT_EQ(line->CountChildren(), 4);

    // A chord without a length gets a bar of four beats, laid over the sections it meets.
    CxOwningList<Chord> unlengthed;
    Fill(unlengthed, {{"Am", 0}});
    // Am takes 4 * 256 = 1024 ticks. It swallows the 576 ticks of C and the first 448 of F, which
    // leaves F with 64 ticks from 1024.
    song.InsertChordsAt(0, unlengthed);
    EXPECT_EQ(SpansOf(line), (Spans{{0, 1024}, {1024, 64}, {1088, 512}, {1600, 448}}));
    EXPECT_EQ(line->ChildAt(0)->chord.base, 9);
    EXPECT_EQ(song.GetRoot()->length, 2048);
}

TEST_F(SongChordEditsTest, ReplaceChordsAtKeepsTheSections) {
    Song song;
    Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "C"}), LineOf("Line 2", {"C"})})});
    CxOwningList<Chord> chords;
    Fill(chords, {{"Dm", 0}, {"E", 0}, {"F", 0}, {"G", 0}});
    // Tick 1500 falls inside the second section, which takes Dm as a whole without being split. E
    // goes on to the next line, and F and G find no section and are dropped, so the song stays
    // 3072 ticks long.
    song.ReplaceChordsAt(1500, chords);
    SongFragment* part = song.GetRoot()->ChildAt(0);
    EXPECT_EQ(part->ChildAt(0)->ChildAt(0)->chord.base, 0);
    EXPECT_EQ(part->ChildAt(0)->ChildAt(1)->chord.base, 2);
    EXPECT_EQ(part->ChildAt(1)->ChildAt(0)->chord.base, 4);
    EXPECT_EQ(SpansOf(part->ChildAt(0)), (Spans{{0, 1024}, {1024, 1024}}));
    EXPECT_EQ(song.GetRoot()->length, 3072);
}

TEST_F(SongChordEditsTest, AppendChordSectionsStopsAtTheLimit) {
    Song song;
    SongFragment line;
    CxOwningList<Chord> chords;
    Fill(chords, {{"C", 512}, {"F", 512}, {"G", 512}});
    // C uses 512 of the 768 ticks, F is cut to the remaining 256, and G is not added.
    song.AppendChordSections(&line, chords, 768);
    EXPECT_EQ(SpansOf(&line).size(), 2u);
    EXPECT_EQ(line.ChildAt(1)->length, 256);
    SongFragment open;
    // A limit of 0 means no limit.
    song.AppendChordSections(&open, chords, 0);
    EXPECT_EQ(open.CountChildren(), 3);
}

TEST_F(SongChordEditsTest, ConversionsReportWithPlurals) {
    Song song;
    Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "Em", "F#"})})});
    CxString message("old");
    // F# lies outside C major while C and Em fit, so the result is -1 and the message counts one
    // chord, in the singular. The old text is replaced.
    EXPECT_EQ(song.ConvertChordsToScaleDegrees(&message, 1), -1);
    EXPECT_STREQ(message.Text(), "1 chord did not fit the scale.");

    Song fitting;
    Build(fitting, {Node("Part 1", {LineOf("Line 1", {"C", "Em", "G"})})});
    EXPECT_EQ(fitting.ConvertChordsToScaleDegrees(&message, 1), 0);
    EXPECT_STREQ(message.Text(), "3 chords successfully converted to universal notation");
    EXPECT_EQ(fitting.ConvertChordsFromScaleDegrees(&message), 0);
    EXPECT_STREQ(message.Text(), "3 chords successfully converted.");

    Song bare;
    // A song without chords succeeds with 0 and clears the message, which still held the text of
    // the previous conversion.
    EXPECT_EQ(bare.ConvertChordsFromScaleDegrees(nullptr, &message), 0);
    EXPECT_STREQ(message.Text(), "");
}

TEST_F(SongChordEditsTest, TransposeHarmonyMovesScaleBases) {
    struct Case {
        int32 base;
        int32 semitones;
        int32 expected;
    };
    // The base wraps within the octave in both directions: 7 + 5 = 12 becomes 0, and 2 - 7 = -5
    // becomes 7. A plain C++ remainder would leave the second at -5.
    for (const Case& c : {Case{7, 5, 0}, Case{2, -7, 7}}) {
        Song song;
        Build(song, {Node("Part 1", {LineOf("Line 1", {"C"})})});
        SongFragment* section = FirstLine(song)->ChildAt(0);
        section->scale.SetByName("Major", int16(c.base));
        song.TransposeHarmony(section, c.semitones, true);
        EXPECT_EQ(section->scale.base, c.expected) << c.base << " + " << c.semitones;
    }
}

} // namespace

namespace {

using namespace songtest;

class SongEnvelopeAndClockTest : public SongTest {};

TEST_F(SongEnvelopeAndClockTest, EnvelopeModeCopiesIntoTracksWithoutTheirOwn) {
    Song song;
    Build(song, {Node("Part 1", {LineOf("Line 1", {"C"})})});
    Track* plain = song.CreateTrack(nullptr, 0);
    Track* edited = song.CreateTrack(nullptr, 0);
    edited->SetOwnEnvelope(true);
    song.globalEnvelope.SetValueAt(0, 512, 33.0f);
    song.SetGlobalEnvelopeMode(0);
    // Checked before the switch to mode 1, so that the match afterwards can come from nothing but
    // that switch.
    EXPECT_NE(plain->phraseEnvelope.GetValueAt(0, 512), 33.0f);
    song.SetGlobalEnvelopeMode(1);
    EXPECT_EQ(song.globalEnvelopeMode, 1);
    EXPECT_EQ(plain->phraseEnvelope.GetValueAt(0, 512), 33.0f);
    EXPECT_NE(edited->phraseEnvelope.GetValueAt(0, 512), 33.0f);
}

TEST_F(SongEnvelopeAndClockTest, ClockEventsOnlyWithTheSetting) {
    Song song;
    MIDIEventList list;
    song.AddMidiClockEvents(&list, 1000, 1030);
    EXPECT_EQ(list.CountEvents(), 0);
    // The setting has to stay in scope for the calls that follow; the same call without it added
    // nothing above.
    ScopedModelSetting clock(ModelSetting::kSendMidiClock, 1);
    song.AddMidiClockEvents(&list, 1000, 1030);
    // MIDI clock sends 24 pulses per quarter note, here one every 256 / 24 = 10.67 ticks. Pulses
    // 93 to 96 fall at about 992, 1002.7, 1013.3 and 1024, so the output begins with the pulse
    // just before tick 1000; the next, near 1034.7, is past the end.
    ASSERT_EQ(list.CountEvents(), 4);
    EXPECT_EQ(list.EventAt(0).tick, 992);
    EXPECT_EQ(list.EventAt(3).tick, 1024);
    // The setting is still on, so this call must cope with the null list itself.
    song.AddMidiClockEvents(nullptr, 0, 256);
}

} // namespace
