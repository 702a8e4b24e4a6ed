/*
 * Checks how a phrase turns its notes into MIDI events and how it rewrites its own notes. The
 * rendering tests fill the processed notes by hand, render tick ranges into an event list and
 * compare plain tuples with expected rows. The chord tests go through the longer path: notes are
 * processed, given pitches section by section from the song's chords, then rendered in blocks, and
 * the same playback is expected after conversion to absolute notes. The last tests bake
 * variations, a front cut and keyswitch notes into the phrase definition. Pitches must be resolved
 * before events are rendered, because rendering reads the pitch stored in each note.
 */
#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/SongTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// tick, status, number, value
using Ev = std::tuple<int32, int32, int32, int32>;

// Flattens the list into tuples so that whole sequences compare with ==, and gtest can print them.
// List order is kept, so a comparison also checks the order of events on the same tick.
std::vector<Ev> Events(const MIDIEventList& list) {
    std::vector<Ev> events;
    for (int32 i = 0; i < list.CountEvents(); ++i) {
        const MIDIEvent& event = list.EventAt(i);
        events.emplace_back(event.tick, event.kind, event.number, event.value);
    }
    return events;
}

// Each call starts with an empty list, so the result holds just the events of this one range. The
// phrase is const, which lets a test render the same phrase again and again with different ranges.
std::vector<Ev> Render(const Phrase& phrase, int32 from, int32 to) {
    MIDIEventList list;
    Phrase::RenderMidiEvents(phrase, from, to, list);
    return Events(list);
}

// A note with its rendered pitch set, as resolution leaves it.
PhraseNote Rendered(int32 start, int32 length, int32 pitch, float velocity = 1.0f) {
    // The renderer takes its velocity from the float, where 1.0 comes out as 127. The 100 given to
    // the constructor does not show up in the expected events.
    PhraseNote note(start, length, pitch, 100);
    note.pitch = int16(pitch);
    note.velocity = velocity;
    return note;
}

// Model settings are shared by the whole process and alter the rendered events, so they are reset
// before and after each test. A value left behind would change the results of whichever test runs
// next.
class PhraseRenderingTest : public ::testing::Test {
protected:
    void SetUp() override { ModelSettings::ResetAll(); }
    void TearDown() override { ModelSettings::ResetAll(); }
};

TEST_F(PhraseRenderingTest, RangesSplitNoteOnsAndOffs) {
    Phrase phrase(nullptr);
    // Note starts are relative to the phrase, while ranges and events use song ticks: the note at
    // 100 is expected at 1000 + 100 = 1100.
    phrase.start = 1000;
    phrase.processed.AddNote(Rendered(0, 100, 60));
    phrase.processed.AddNote(Rendered(100, 300, 62));
    struct Row {
        int32 from;
        int32 to;
        std::vector<Ev> expected;
    };
    // Ranges are half open: an event at from belongs to the range, an event at to does not.
    // Adjoining ranges therefore neither lose nor repeat an event. At tick 1100 the note-off of 60
    // comes before the note-on of 62.
    const Row rows[] = {
        // The range ends at the first note's start: nothing yet.
        {0, 1000, {}},
        // The first note's end equals the range end: its note-off waits for the next range.
        {1000, 1100, {{1000, 0x90, 60, 127}}},
        {1100, 1400, {{1100, 0x80, 60, 127}, {1100, 0x90, 62, 127}}},
        {1400, 1500, {{1400, 0x80, 62, 127}}},
        // A range inside a note: neither its start nor its end.
        {1150, 1300, {}},
        {1000,
         2000,
         {{1000, 0x90, 60, 127}, {1100, 0x80, 60, 127}, {1100, 0x90, 62, 127}, {1400, 0x80, 62, 127}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Render(phrase, row.from, row.to), row.expected) << row.from << ".." << row.to;
}

TEST_F(PhraseRenderingTest, AWindowLateInALongPhraseVisitsOnlyTheNotesNearIt) {
    // An hour of eighth notes with a held note among them that rings across many windows.
    Phrase phrase(nullptr);
    phrase.start = 2048;
    for (int32 i = 0; i < 20000; ++i) {
        phrase.processed.AddNote(Rendered(i * 128, 100, 48 + i % 24));
        // True once, at i = 15625, since 15625 * 128 = 2000000. The held note is added right after
        // the short note with the same start, so the notes stay sorted by start, which a search by
        // start relies on.
        if (i * 128 == 2000000)
            phrase.processed.AddNote(Rendered(2000000, 20000, 100));
    }
    // Copied before UpdateExtent, so its longest note stays at -1, meaning not measured. Rendering
    // it walks from the first note and serves as the reference for the shortened search.
    Phrase unmeasured(phrase, false);
    phrase.UpdateExtent();
    ASSERT_EQ(phrase.longestnote, 20000);
    ASSERT_EQ(unmeasured.longestnote, -1);

    // The step counter is global, so it is reset right before the call and read right after it.
    // Nothing else that counts steps may run in between.
    auto steps = [&phrase](int32 from) {
        StepCounter::Reset();
        MIDIEventList list;
        Phrase::RenderMidiEvents(phrase, from, from + 1024, list);
        return StepCounter::Count();
    };
    // As many steps at the end as at the start: the search, then the notes as long as the longest note.
    const int64 first = steps(0);
    // This window opens at the start of note 19990. Reaching back by the longest note, 20000
    // ticks, covers about 20000 / 128 = 156 earlier notes, and the window itself adds 8. That fits
    // well below 400, whereas a walk from the first note would pass nearly 20000.
    const int64 last = steps(2048 + 19990 * 128);
    // The window at 0 ends at 1024, before the phrase starts at 2048, so the first count is the
    // cost of finding nothing. The margin of 200 leaves room for the notes reached back over.
    EXPECT_LE(last, first + 200);
    EXPECT_LE(last, 400);

    // The same events as a walk from the first note, the held note's end included.
    for (int32 from : {0, 1000, 2048 + 2000000 - 512, 2048 + 2000000 + 10000, 2048 + 2000000 + 19500,
                       2048 + 19999 * 128, 9000000}) {
        EXPECT_EQ(Render(phrase, from, from + 1024), Render(unmeasured, from, from + 1024)) << from;
    }
    // The held note starts 19500 ticks before this window and ends inside it, at 2000000 + 20000.
    // Its note-off appears only if the search goes back by the full longest note rather than
    // starting at the window.
    const std::vector<Ev> late = Render(phrase, 2048 + 2000000 + 19500, 2048 + 2000000 + 20100);
    EXPECT_NE(std::find(late.begin(), late.end(), Ev{2048 + 2020000, 0x80, 100, 127}), late.end());

    // Notes added since the measure: the walk starts at the first note again.
    phrase.processed.AddNote(Rendered(20000 * 128, 100000, 90));
    // The window opens 50000 ticks into the new note. Reaching back by the old measure of 20000
    // would start the walk 30000 ticks after the note's start, and its note-off would be lost.
    // Adding a note must therefore make the old measure void.
    const int32 after = 2048 + 20000 * 128 + 50000;
    EXPECT_EQ(Render(phrase, after, after + 100000),
              (std::vector<Ev>{{2048 + 20000 * 128 + 100000, 0x80, 90, 127}}));
}

TEST_F(PhraseRenderingTest, VelocitiesAndPitchesStayInMidiRange) {
    Phrase phrase(nullptr);
    // 0.005 * 127 is below 1 and would be cut to 0, but a note-on with velocity 0 means note-off
    // in MIDI, so the note-on is raised to 1. The note-off may keep its 0.
    phrase.processed.AddNote(Rendered(0, 10, 60, 0.005f));
    phrase.processed.AddNote(Rendered(20, 10, 61, 1.0f));
    phrase.processed.AddNote(Rendered(40, 10, 62, 1.5f));
    phrase.processed.AddNote(Rendered(60, 10, 63, -0.5f));
    phrase.processed.AddNote(Rendered(80, 10, 64, 0.5f));
    // Silent, out of range, no length or negative length: nothing.
    phrase.processed.AddNote(Rendered(90, 10, PhraseNote::kSilentPitch));
    phrase.processed.AddNote(Rendered(90, 10, 128));
    phrase.processed.AddNote(Rendered(95, 0, 65));
    phrase.processed.AddNote(Rendered(96, -5, 66));
    // The velocity is scaled by 127, cut to a whole number and clamped: 0.5 gives 63.5 and so 63,
    // 1.5 gives 127, and -0.5 gives 1 for the note-on and 0 for the note-off.
    const std::vector<Ev> expected = {
        {0, 0x90, 60, 1},    {10, 0x80, 60, 0}, {20, 0x90, 61, 127}, {30, 0x80, 61, 127}, {40, 0x90, 62, 127},
        {50, 0x80, 62, 127}, {60, 0x90, 63, 1}, {70, 0x80, 63, 0},   {80, 0x90, 64, 63},  {90, 0x80, 64, 63},
    };
    EXPECT_EQ(Render(phrase, 0, 1000), expected);

    // With this setting on, note-offs lose the velocity they otherwise take from their note. The
    // phrase is unchanged, so the difference comes from the setting alone.
    ScopedModelSetting zero(ModelSetting::kMidiExportAlwaysUse0NoteoffVelocity, 1);
    for (const Ev& event : Render(phrase, 0, 1000)) {
        if (std::get<1>(event) == 0x80) {
            EXPECT_EQ(std::get<3>(event), 0);
        }
    }
}

TEST_F(PhraseRenderingTest, Articulations) {
    // An articulation packs four bytes, from the top: keyswitch pitch, keyswitch velocity,
    // controller number, controller value. 0xFF in the first or third byte leaves that half out.
    // 0x7F64FF00 is thus key 127 at velocity 100 and no controller.
    Phrase phrase(nullptr);
    // Keyswitch 127 at velocity 100, no controller.
    phrase.articulation = 0x7F64FF00u;
    PhraseNote first = Rendered(0, 64, 60);
    // No keyswitch, controller 64 to 10.
    first.articulation1 = 0xFF00400Au;
    // Both halves are used here: key 0x24 at velocity 0x50, then controller 1 set to 2.
    first.articulation2 = 0x24500102u;
    phrase.processed.AddNote(first);
    PhraseNote second = Rendered(128, 64, 62);
    second.articulation1 = 0xFF00400Bu;
    phrase.processed.AddNote(second);
    // At the first note the order is phrase articulation, first note articulation, second note
    // articulation, then the note itself, so that an instrument has switched before it sounds. The
    // phrase articulation is not sent again at the second note. At tick 32 the keyswitch started
    // last is released first.
    const std::vector<Ev> expected = {
        {0, 0x90, 127, 100}, {0, 0xB0, 64, 10},    {0, 0x90, 0x24, 0x50}, {0, 0xB0, 1, 2},
        {0, 0x90, 60, 127},  {32, 0x80, 0x24, 0},  {32, 0x80, 127, 0},    {64, 0x80, 60, 127},
        {128, 0xB0, 64, 11}, {128, 0x90, 62, 127}, {192, 0x80, 62, 127},
    };
    EXPECT_EQ(Render(phrase, 0, 1000), expected);
    // The keyswitch's note-off comes with its note-on even past the range.
    EXPECT_EQ(Render(phrase, 0, 10).size(), 7u);
    // Without the first note's start in the range the phrase articulation is not sent.
    EXPECT_EQ(Render(phrase, 100, 1000).front(), (Ev{128, 0xB0, 64, 11}));

    // A silent first note keeps the phrase articulation back for the whole phrase.
    phrase.processed.NoteAt(0).pitch = PhraseNote::kSilentPitch;
    // What remains is the second note's controller, note-on and note-off. The second note does not
    // take over the role of the first.
    EXPECT_EQ(Render(phrase, 0, 1000).size(), 3u);

    phrase.muted = 1;
    EXPECT_TRUE(Render(phrase, 0, 1000).empty());
}

// The second note-on neither ends nor shortens the first note. Each note gives its own pair of
// events, so the note-offs fall at 200 and 300.
TEST_F(PhraseRenderingTest, OverlappingSamePitchNotesStaySeparate) {
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(0, 200, 60));
    phrase.processed.AddNote(Rendered(100, 200, 60));
    EXPECT_EQ(Render(phrase, 0, 1000),
              (std::vector<Ev>{
                  {0, 0x90, 60, 127}, {100, 0x90, 60, 127}, {200, 0x80, 60, 127}, {300, 0x80, 60, 127}}));
}

TEST_F(PhraseRenderingTest, ConsecutiveBlocksGiveEveryNoteOnItsNoteOffOnce) {
    // Random notes rendered in random blocks equal the same phrase rendered at once.
    RandomState random;
    random.seed = 12345;
    random.current = 12345;
    Phrase phrase(nullptr);
    phrase.start = 300;
    int32 at = 0;
    for (int32 i = 0; i < 400; ++i) {
        at += int32(RandomUnit(&random) * 100.0f);
        // Taking off 20 lets some lengths come out zero or negative. Such notes must give no
        // events in either rendering.
        const int32 length = int32(RandomUnit(&random) * 600.0f) - 20;
        // Velocities may go above 1.0, which exercises the clamp that is checked against 127
        // below. Starts never go backwards as long as the random step is not negative, so the
        // notes are added in order.
        phrase.processed.AddNote(Rendered(at, length, 40 + i % 30, RandomUnit(&random) * 1.2f));
    }
    // The extra 1000 ticks exceed the longest length drawn, about 580, so the last note-offs still
    // lie inside the rendered range and the counts below can reach zero.
    const int32 end = phrase.start + at + 1000;
    MIDIEventList whole;
    Phrase::RenderMidiEvents(phrase, 0, end, whole);
    MIDIEventList blocks;
    for (int32 from = 0; from < end;) {
        // The 1 guarantees progress: a random draw of zero would otherwise give an empty block and
        // an endless loop. All blocks add to the same list, so the joined result is compared with
        // the single rendering.
        const int32 to = from + 1 + int32(RandomUnit(&random) * 300.0f);
        Phrase::RenderMidiEvents(phrase, from, to, blocks);
        from = to;
    }
    ASSERT_EQ(Events(blocks), Events(whole));
    // Counts the notes sounding per pitch. A count below zero means a note-off without its
    // note-on, and a count left above zero at the end means a hanging note.
    std::map<int32, int32> sounding;
    for (const Ev& event : Events(whole)) {
        const int32 status = std::get<1>(event);
        ASSERT_TRUE(status == 0x90 || status == 0x80);
        ASSERT_LE(std::get<3>(event), 127);
        sounding[std::get<2>(event)] += status == 0x90 ? 1 : -1;
        ASSERT_GE(sounding[std::get<2>(event)], 0)
            << "a note-off before its note-on at " << std::get<0>(event);
    }
    for (const auto& [pitch, count] : sounding)
        EXPECT_EQ(count, 0) << pitch;
}

TEST(MIDIEventListTest, NoteOffsGoFirstAtTheirTick) {
    MIDIEventList list(2);
    // Events are given out of order. At equal ticks the note-on and the controller keep the order
    // they were added in, while the note-off added after them moves ahead. Without this, a
    // repeated pitch could be cut off by the end of its previous note.
    list.AddEvent(100, 0x90, 60, 100);
    list.AddEvent(100, 0xB0, 7, 90);
    list.AddEvent(100, 0x80, 59, 0);
    list.AddEvent(50, 0x90, 58, 100);
    list.AddEvent(100, 1, 57, 0);
    list.AddEvent(200, 0x80, 56, 0);
    // Grown past its first capacity without losing an event.
    EXPECT_EQ(Events(list), (std::vector<Ev>{{50, 0x90, 58, 100},
                                             {100, 1, 57, 0},
                                             {100, 0x80, 59, 0},
                                             {100, 0x90, 60, 100},
                                             {100, 0xB0, 7, 90},
                                             {200, 0x80, 56, 0}}));
}

// A chord-relative phrase over a song's sections, rendered as a track does: resolved per section, then
// turned into events.
class ChordSectionRenderTest : public songtest::SongTest {
protected:
    // The base fixture is set up first. The structure is then rebuilt after the new part is added,
    // so that the fragments looked up in Play match the chords C, F and G, one for each bar of
    // 1024 ticks.
    void SetUp() override {
        SongTest::SetUp();
        song.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G"})}));
        song.InvalidateAll();
        song.UpdateStructure();
        track.song = &song;
        phrase.track = &track;
        FillPhrase();
    }

    // Clears the notes first, so a test can call it again after a conversion has replaced them. It
    // leaves the transposition alone. Each bar holds chord notes 0, 1 and 2 at 0, 256 and 512,
    // then a bass note an octave down at 768.
    void FillPhrase() {
        phrase.definition.ClearNotes();
        phrase.start = 0;
        phrase.SetLength(3072);
        for (int32 bar = 0; bar < 3; ++bar) {
            for (int32 index = 0; index < 3; ++index) {
                PhraseNote note;
                note.startbeat = bar * 1024 + index * 256;
                note.notelength = 256;
                note.noteflags = PhraseNote::kChordNote;
                note.noteindex = int8(index);
                phrase.definition.AddNote(note);
            }
            PhraseNote bass;
            bass.startbeat = bar * 1024 + 768;
            bass.notelength = 256;
            bass.noteflags = PhraseNote::kBassNote;
            bass.octaveoffset = -1;
            phrase.definition.AddNote(bass);
        }
    }

    // Three steps that depend on their order: Process prepares the processed notes, RenderNotes
    // gives the notes of each bar their pitch from the chord sounding there, and RenderMidiEvents
    // reads those pitches. It starts again from the definition, so it can be called before and
    // after a conversion to compare the two.
    std::vector<Ev> Play() {
        phrase.Process(nullptr, nullptr);
        for (int32 bar = 0; bar < 3; ++bar) {
            SongFragment* section = song.FragmentAt(bar * 1024, -1);
            Phrase::RenderNotes(phrase, bar * 1024 - phrase.start, 1024, section->GetChord(),
                                section->GetScale(), true, false, false);
        }
        std::vector<Ev> events;
        // Block by block, as the engine asks.
        MIDIEventList list;
        // Blocks of 100 ticks do not line up with the 256-tick notes, so many notes begin and end
        // in different blocks. Running to 4096 takes in the final note-off at 3072, which a stop
        // at the phrase end would leave out.
        for (int32 from = 0; from < 4096; from += 100)
            Phrase::RenderMidiEvents(phrase, from, from + 100, list);
        return Events(list);
    }

    static std::vector<int32> NoteOnPitches(const std::vector<Ev>& events) {
        std::vector<int32> pitches;
        for (const Ev& event : events) {
            if (std::get<1>(event) == 0x90)
                pitches.push_back(std::get<2>(event));
        }
        return pitches;
    }

    // The track points to the song and the phrase points to the track. Members are destroyed in
    // reverse order, so in this order each one goes before the object it points to.
    Song song;
    FakePhraseTrack track;
    Phrase phrase{nullptr};
};

TEST_F(ChordSectionRenderTest, PitchesFollowTheChordsAndSurviveAbsoluteConversion) {
    const std::vector<Ev> events = Play();
    // Four pitches per bar: C gives 60, 64, 67 and the bass at 48, one octave below 60. F and G
    // follow the same pattern from 65 and 67.
    EXPECT_EQ(NoteOnPitches(events), (std::vector<int32>{60, 64, 67, 48, 65, 69, 72, 53, 67, 71, 74, 55}));
    for (const Ev& event : events)
        EXPECT_EQ(std::get<0>(event) % 256, 0);
    EXPECT_EQ(std::get<0>(events.back()), 3072);
    // 12 notes with a note-on and a note-off each. No note is split or lost at a bar or block
    // border.
    EXPECT_EQ(events.size(), 24u);

    ASSERT_TRUE(phrase.ConvertToAbsolute());
    for (const PhraseNote& note : phrase.definition.notes)
        EXPECT_EQ(note.noteflags, 0x4010u);
    EXPECT_EQ(Play(), events);
}

TEST_F(ChordSectionRenderTest, ConversionKeepsTheTransposition) {
    phrase.transposemode = kTransposeNotes;
    phrase.transpose = 3;
    PhraseNote absolute(2000, 100, 50, 100);
    phrase.definition.InsertNote(absolute, false);
    const std::vector<Ev> events = Play();
    ASSERT_TRUE(phrase.ConvertToAbsolute());
    // The 3 semitones now sit in the notes themselves. Leaving the phrase transposition in place
    // would add them twice, which the next comparison would show as different pitches.
    EXPECT_EQ(phrase.transpose, 0);
    EXPECT_EQ(phrase.transposemode, kTransposeNotes);
    EXPECT_EQ(Play(), events);

    // A guitar track moves its harmony only while "guitxpose" is on; converting follows the same guard.
    for (const int32 guitarTranspose : {0, 1}) {
        // The conversion above left absolute notes and a transposition of 0, so the chord notes
        // and the transposition are set again for each value of the guard.
        FillPhrase();
        ScopedModelSetting guard(ModelSetting::kGuitarTranspose, guitarTranspose);
        track.guitar = true;
        phrase.transposemode = kTransposePhrase;
        phrase.transpose = 5;
        const std::vector<Ev> guarded = Play();
        ASSERT_TRUE(phrase.ConvertToAbsolute());
        EXPECT_EQ(Play(), guarded) << guitarTranspose;
        track.guitar = false;
    }
}

TEST_F(ChordSectionRenderTest, ConversionCases) {
    // A note converted from an absolute pitch earlier takes that pitch without a lookup; a hidden missing
    // chord note is removed; without a song nothing changes.
    phrase.definition.ClearNotes();
    PhraseNote converted;
    converted.noteflags = PhraseNote::kChordNote | PhraseNote::kConvertedFromAbsolute;
    converted.pitch2 = 64;
    converted.pitch = 70;
    converted.notelength = 10;
    phrase.definition.AddNote(converted);
    PhraseNote hidden;
    hidden.noteflags = PhraseNote::kChordNote | PhraseNote::kHideMissing;
    hidden.noteindex = 5;
    hidden.notelength = 10;
    phrase.definition.AddNote(hidden);
    PhraseNote absolute(20, 10, 50, 100);
    phrase.definition.AddNote(absolute);
    phrase.transposemode = kTransposeNotes;
    phrase.transpose = 2;

    // The copy is taken while the notes are still unconverted. Without a track there is no way to
    // reach a song, so the conversion must fail and leave both notes and transposition as they
    // were.
    Phrase copy(phrase, false);
    copy.track = nullptr;
    EXPECT_FALSE(copy.ConvertToAbsolute());
    EXPECT_EQ(copy.definition.CountNotes(), 3);
    EXPECT_EQ(copy.transpose, 2);

    ASSERT_TRUE(phrase.ConvertToAbsolute());
    // Index 5 lies beyond the three notes of the chord, so the hidden note is dropped. The earlier
    // converted note returns to its stored 64 without the transposition, while the absolute note
    // takes it: 50 + 2 = 52.
    ASSERT_EQ(phrase.definition.CountNotes(), 2);
    EXPECT_EQ(phrase.definition.NoteAt(0).noteindex, 64);
    EXPECT_EQ(phrase.definition.NoteAt(0).pitch, 70);
    EXPECT_EQ(phrase.definition.NoteAt(1).noteindex, 52);
    EXPECT_EQ(phrase.transpose, 0);
}

// Stands in for a variation's processing: it passes the first parameter on as the phrase's
// variation transpose, which makes the effect of baking easy to predict.
void SetsVariationTranspose(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                            const int64*) {
    target.phrase->variationtranspose = int32(descriptor->GetValueAt(0, 0));
}

TEST(PhraseRenderWithVariationsTest, BakesTheProcessedNotes) {
    struct Row {
        int32 shift;
        int8 octave;
        int8 semitones;
    };
    // The shift is split into whole octaves and a rest: 12 becomes one octave and 0 semitones, 7
    // stays 7 semitones. The phrase transpose of 4 does not enter the chord note's offsets.
    for (const Row row : {Row{12, 1, 0}, Row{7, 0, 7}, Row{0, 0, 0}}) {
        FakePhraseTrack track;
        Phrase phrase(nullptr);
        phrase.track = &track;
        phrase.transpose = 4;
        phrase.processed.flags = PhraseDefinition::kGenerated | PhraseDefinition::kForceRegenerate;
        phrase.processed.length = 1024;
        phrase.processed.generator = std::make_unique<GeneratorDescriptor>();
        PhraseNote chordNote;
        chordNote.noteflags =
            PhraseNote::kChordNote | PhraseNote::kEditMark | PhraseNote::kConvertedFromAbsolute;
        chordNote.pitch = 64;
        chordNote.velocity = 0.5f;
        chordNote.notelength = 100;
        phrase.processed.AddNote(chordNote);
        PhraseNote silent = chordNote;
        silent.pitch = PhraseNote::kSilentPitch;
        phrase.processed.AddNote(silent);
        PhraseNote absolute = Rendered(200, 100, 55);
        // The pitch is set apart from the note index of 55 by 4, the phrase transpose, as if
        // already rendered. Baking must take 59 as it is, whatever the shift, and then clear the
        // transpose so that it is not applied again.
        absolute.pitch = 59;
        phrase.processed.AddNote(absolute);

        GeneratorDescriptor transpose;
        transpose.name = "Transpose";
        transpose.process = SetsVariationTranspose;
        ParameterDefinition amount;
        amount.key = "amount";
        transpose.AddParameter(amount, float(row.shift));
        phrase.InsertVariation(transpose, 0);

        phrase.RenderWithVariations();
        EXPECT_TRUE(phrase.definition.name == "Rendered");
        EXPECT_EQ(phrase.definition.flags & 0xCC140u, 0u);
        EXPECT_EQ(phrase.definition.generator, nullptr);
        EXPECT_EQ(phrase.CountVariations(), 0);
        EXPECT_EQ(phrase.variationtranspose, 0);
        // The silent note is dropped, since it has no pitch to bake, so two of the three notes
        // remain.
        ASSERT_EQ(phrase.definition.CountNotes(), 2) << row.shift;
        const PhraseNote& chord = phrase.definition.NoteAt(0);
        EXPECT_EQ(chord.noteflags, PhraseNote::kChordNote);
        EXPECT_EQ(chord.velocity, 1.0f);
        EXPECT_EQ(chord.octaveoffset, row.octave) << row.shift;
        EXPECT_EQ(chord.noteoffsetsemi, row.semitones) << row.shift;
        // The absolute note ends at its rendered pitch; the phrase's transpose is spent.
        EXPECT_EQ(phrase.definition.NoteAt(1).noteindex, 59);
        EXPECT_EQ(phrase.transpose, 0);
        EXPECT_EQ(track.calls, (std::vector<std::string>{"InvalidateAll+regenerate"}));
    }
}

// The hidden front of 256 ticks is cut for good: the start moves to 1000 + 256 and the length
// shrinks to 1024 - 256. The time offset is cleared without being added to the start.
TEST(PhraseRenderWithVariationsTest, FrontCut) {
    Phrase phrase(nullptr);
    phrase.start = 1000;
    phrase.SetLength(1024);
    phrase.maskbeginning = 256;
    phrase.timeoffset = 40;
    phrase.processed.length = 1024;
    phrase.processed.AddNote(Rendered(0, 100, 60));
    phrase.processed.AddNote(Rendered(200, 200, 62));
    phrase.processed.AddNote(Rendered(512, 100, 64));
    phrase.RenderWithVariations();
    EXPECT_EQ(phrase.start, 1256);
    EXPECT_EQ(phrase.length, 768);
    EXPECT_EQ(phrase.definition.length, 768);
    EXPECT_EQ(phrase.maskbeginning, 0);
    EXPECT_EQ(phrase.timeoffset, 0);
    std::vector<std::pair<int32, int32>> spans;
    for (const PhraseNote& note : phrase.definition.notes)
        spans.emplace_back(note.startbeat, note.notelength);
    // The first note ends at 100, inside the cut, and disappears. The second runs from 200 to 400
    // and keeps its last 400 - 256 = 144 ticks from the new start. The third moves from 512 to 256
    // at full length.
    EXPECT_EQ(spans, (std::vector<std::pair<int32, int32>>{{0, 144}, {256, 100}}));
}

TEST(PhraseConvertArticulationsTest, KeyswitchesBecomeNoteArticulations) {
    FakePhraseTrack track;
    // Each entry holds the pitch that acts as a keyswitch, the articulation it stands for and its
    // hash. Notes on pitches 24 and 25 are therefore switches, not music.
    track.keyswitches = {{24, 0x18640000, 77}, {25, 0x19640000, 78}};
    track.controllerSet = 2;
    track.articulationSet = 3;
    Phrase phrase(nullptr);
    phrase.track = &track;
    PhraseDefinition& notes = phrase.definition;
    notes.AddNote(PhraseNote(0, 512, 24, 100)); // keyswitch held from 0 to 512
    notes.AddNote(PhraseNote(0, 100, 60, 100));
    notes.AddNote(PhraseNote(0, 300, 25, 100)); // a second keyswitch over the first two notes
    notes.AddNote(PhraseNote(256, 100, 62, 100));
    notes.AddNote(PhraseNote(300, 100, 63, 100));
    notes.AddNote(PhraseNote(512, 100, 64, 100));
    PhraseNote full(256, 100, 65, 100);
    full.articulation1 = 1;
    full.articulation2 = 2;
    notes.AddNote(full);
    // The sort must be stable: pitch 24 stays ahead of 25 at tick 0 and so fills the first
    // articulation slot.
    std::stable_sort(notes.notes.begin(), notes.notes.end(),
                     [](const PhraseNote& a, const PhraseNote& b) { return a.startbeat < b.startbeat; });

    // Copied before the conversion, so it still holds all seven notes. A generated definition is
    // left unchanged, keyswitch notes included.
    Phrase generated(phrase, false);
    generated.definition.flags = PhraseDefinition::kGenerated;
    generated.ConvertArticulations();
    EXPECT_EQ(generated.definition.CountNotes(), 7);

    phrase.ConvertArticulations();
    // (pitch, articulation1, artihash1, articulation2, controller set, articulation set)
    using Row = std::tuple<int32, uint32, int32, uint32, int32, int32>;
    std::vector<Row> rows;
    for (const PhraseNote& note : notes.notes)
        rows.emplace_back(note.noteindex, note.articulation1, note.artihash1, note.articulation2,
                          note.controllerset, note.articulationset);
    const uint32 none = PhraseNote::kNoArticulation;
    // The keyswitch notes are gone and each note has the switches held at its start. The end is
    // exclusive: the note at 300 no longer gets the switch ending at 300, and the one at 512 gets
    // none. The note whose slots were both taken keeps them, and its sets stay 0.
    EXPECT_EQ(rows, (std::vector<Row>{{60, 0x18640000u, 77, 0x19640000u, 2, 3},
                                      {62, 0x18640000u, 77, 0x19640000u, 2, 3},
                                      {65, 1u, 0, 2u, 0, 0},
                                      {63, 0x18640000u, 77, none, 2, 3},
                                      {64, none, 0, none, 0, 0}}));

    // A track without articulation sets changes nothing.
    Phrase untouched(nullptr);
    FakePhraseTrack bare;
    untouched.track = &bare;
    untouched.definition.AddNote(PhraseNote(0, 512, 24, 100));
    untouched.ConvertArticulations();
    EXPECT_EQ(untouched.definition.CountNotes(), 1);
}

} // namespace
