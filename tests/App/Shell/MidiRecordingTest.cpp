// A recorded take placed on its track: note lengths and the phrase length from the note-offs, the beat
// alignment, the quantize variation and the next pass's track.
#include "App/Shell/Playback/MidiRecording.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Variations/VariationRegistry.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Feeds hand-built MIDI events to the code that turns a recorded take into notes and phrases, with
// no device or running program. Each event pairs a time in milliseconds since the take began with
// a message packed into one integer, and the helpers below build both. TakeToDefinition is tested
// for the notes alone, while PlaceTake also puts the phrase on a track, applies the options and
// may move the caller's track pointer to a new track. Expected places are in ticks, 256 to a beat,
// and many allow a tick or two of rounding.
uint32 On(int32 key, int32 velocity = 100) {
    return 0x90u | uint32(key) << 8 | uint32(velocity) << 16;
}
uint32 Off(int32 key) {
    return 0x80u | uint32(key) << 8;
}
// The status byte is lowest, then the two data bytes, so Control(1, 40) is 0x2801B0. The status
// has channel bits of zero, as in On and Off.
uint32 Control(int32 number, int32 value) {
    return 0xB0u | uint32(number) << 8 | uint32(value) << 16;
}
// At the default 120 BPM a beat of 256 ticks lasts 500 ms.
uint32 Ms(int32 tick) {
    // The division truncates: tick 300 gives 585 ms, which is about tick 299.5 when converted
    // back. That is why the tests compare positions with a tolerance. The product is formed in 64
    // bits because 32 would overflow above roughly four million ticks.
    return uint32(int64(tick) * 500 / 256);
}

// A composition at 120 BPM in 4/4 whose tempo map is ready.
struct TimedSong : Song {
    // Tempo and metre are set on the root before the structure is updated, and the tempo map gets
    // its rate last. TakeToDefinition and PlaceTake need that map to turn milliseconds into ticks.
    TimedSong() {
        songtest::Build(
            *this,
            {songtest::Node("Verse", {songtest::LineOf("V1", {"C", "F", "G", "C", "C", "F", "G", "C"})})});
        GetRoot()->tempo = 120.0f;
        GetRoot()->beatsPerBar = 4;
        InvalidateAll();
        UpdateStructure();
        SetTempoMapRate(nullptr, 48000);
    }
};

// Gives null for a missing track and for one with no phrase or several, so a single null check in
// a test also proves that exactly one phrase was placed.
Phrase* OnlyPhrase(Track* track) {
    return track != nullptr && track->TrackPhraseCount() == 1 ? track->TrackPhraseAt(0) : nullptr;
}

} // namespace

// The end of the last released note is rounded up to a beat: 300 gives 512 and 1100 gives 1280. A
// note-off exactly on a beat, as at 256, adds no further beat.
TEST(MidiRecording, TheLastNoteOffSetsTheLengthInWholeBeats) {
    struct Case {
        int32 offTick;
        int32 length;
    };
    for (const Case c : {Case{300, 512}, Case{256, 256}, Case{1100, 1280}}) {
        TimedSong song;
        const RecordedMidiEvent take[] = {{0, On(60)}, {Ms(c.offTick), Off(60)}};
        PhraseDefinition notes;
        EXPECT_EQ(MidiRecording::TakeToDefinition(song, 0, take, 2, notes), c.length) << c.offTick;
        ASSERT_EQ(notes.CountNotes(), 1);
        EXPECT_NEAR(notes.NoteAt(0).notelength, c.offTick, 1) << c.offTick;
    }
}

TEST(MidiRecording, UnreleasedAndRepeatedNotes) {
    TimedSong song;
    // 62 is never released: it keeps 128 ticks and does not stretch the phrase; the second note-on of 60
    // is the one its note-off ends.
    const RecordedMidiEvent take[] = {
        {0, On(60, 90)}, {Ms(256), On(60, 70)}, {Ms(300), On(62)}, {Ms(400), Off(60)}, {Ms(700), Off(64)}};
    PhraseDefinition notes;
    // The last note-off that ends a note is at 400, which rounds up to 512. The one for 64 at 700
    // has no note-on and is ignored; counting it would give 768.
    EXPECT_EQ(MidiRecording::TakeToDefinition(song, 0, take, 5, notes), 512);
    ASSERT_EQ(notes.CountNotes(), 3);
    EXPECT_EQ(notes.NoteAt(0).notelength, MidiRecording::kUnreleasedLength);
    // The second 60 runs from 256 to its note-off at 400, hence 144 ticks. The first 60 was cut
    // off from its note-off by the repeat, so it gets the unreleased length like 62.
    EXPECT_NEAR(notes.NoteAt(1).notelength, 144, 1);
    EXPECT_EQ(notes.NoteAt(1).level, 70);
    EXPECT_EQ(notes.NoteAt(2).notelength, MidiRecording::kUnreleasedLength);
    EXPECT_EQ(notes.NoteAt(0).pitch, 60);
}

TEST(MidiRecording, LongTakesDoNotWrap) {
    // Past about 44 s at 48 kHz rate x time overflows 32 bits; ten minutes in, the note is still where it
    // was played.
    TimedSong song;
    const uint32 tenMinutes = 600000;
    const RecordedMidiEvent take[] = {{tenMinutes, On(60)}, {tenMinutes + 500, Off(60)}};
    PhraseDefinition notes;
    MidiRecording::TakeToDefinition(song, 0, take, 2, notes);
    ASSERT_EQ(notes.CountNotes(), 1);
    // 600 seconds at two beats a second and 256 ticks a beat is tick 307200.
    EXPECT_NEAR(notes.NoteAt(0).startbeat, 600 * 2 * 256, 2);
    EXPECT_NEAR(notes.NoteAt(0).notelength, 256, 2);
}

TEST(MidiRecording, NextTrackNames) {
    struct Case {
        const char* name;
        const char* next;
    };
    // Only a number that stands alone as the last word is counted up; "Pad 2a" does not end in one
    // and gets " 2" appended, as a name without a number does. The carry may add a digit, as from
    // 99 to 100. The last case has twenty nines, more than 64 bits can hold, so the number cannot
    // go through a machine integer.
    const Case cases[] = {{"Bass 9", "Bass 10"},
                          {"Bass 19", "Bass 20"},
                          {"Bass", "Bass 2"},
                          {"Take 99", "Take 100"},
                          {"", " 2"},
                          {"Pad 2a", "Pad 2a 2"},
                          {"Lead 99999999999999999999", "Lead 100000000000000000000"}};
    for (const Case& c : cases)
        EXPECT_EQ(MidiRecording::NextTrackName(c.name), c.next) << c.name;
}

TEST(MidiRecording, ATakeBecomesAPhraseAtThePlayedTick) {
    TimedSong song;
    Track* track = song.CreateTrack(nullptr, 0);
    ASSERT_NE(track, nullptr);
    // Recording from bar 2; the first note comes a beat and a bit later: the phrase starts on that beat.
    const RecordedMidiEvent take[] = {{Ms(300), On(64)}, {Ms(600), Off(64)}};
    // PlaceTake takes the address of the pointer because it may replace it with the track for the
    // next pass. A copy is passed so that the test can still compare with the original.
    Track* target = track;
    ASSERT_TRUE(MidiRecording::PlaceTake(song, &target, 1024, take, 2, {}));
    EXPECT_EQ(target, track);
    Phrase* phrase = OnlyPhrase(track);
    ASSERT_NE(phrase, nullptr);
    // The note is played at 1024 + 300 = 1324, and the beat at or before it is 1280. The phrase
    // starts there and the note lies 44 ticks in. Its note-off at 1624 is 344 ticks into the
    // phrase, which rounds up to the length of 512.
    EXPECT_EQ(phrase->Start(), 1024 + 256);
    ASSERT_EQ(phrase->Definition()->CountNotes(), 1);
    EXPECT_NEAR(phrase->Start() + phrase->Definition()->NoteAt(0).startbeat, 1024 + 300, 1);
    EXPECT_EQ(phrase->Definition()->length, 512);
    EXPECT_STREQ(phrase->Definition()->name.Text(), "MIDI");
    EXPECT_EQ(phrase->CountVariations(), 0);

    // A pass taken a little after the loop's start still lies on the beat grid.
    Track* next = song.CreateTrack(nullptr, 0);
    Track* passTarget = next;
    const RecordedMidiEvent pass[] = {{Ms(100), On(65)}, {Ms(200), Off(65)}};
    ASSERT_TRUE(MidiRecording::PlaceTake(song, &passTarget, 1029, pass, 2, {}));
    Phrase* onGrid = OnlyPhrase(next);
    ASSERT_NE(onGrid, nullptr);
    // The note falls at 1029 + 100 = 1129. Its beat begins at 1024, so the phrase starts before
    // the take itself did and the note sits 105 ticks in.
    EXPECT_EQ(onGrid->Start(), 1024);
    EXPECT_NEAR(onGrid->Definition()->NoteAt(0).startbeat, 105, 1);
}

// The two timing options act on the placed phrase: one re-times a slower pulse to whole beats, the other
// moves notes played late onto the beats.
TEST(MidiRecording, TimingOptionsRetimeAndAlignThePlacedPhrase) {
    struct Case {
        bool adjust;
        bool align;
        std::vector<int32> played;
        std::vector<int32> placed;
    };
    // The first and last rows are controls with both options off, where the played places must
    // survive. Aligning pulls notes 10 ticks late back to 0, 256 and 512. Adjusting reads a steady
    // gap of 384 ticks as one beat and shrinks it to 256.
    const Case cases[] = {{false, false, {10, 266, 522}, {10, 266, 522}},
                          {false, true, {10, 266, 522}, {0, 256, 512}},
                          {true, false, {0, 384, 768}, {0, 256, 512}},
                          {false, false, {0, 384, 768}, {0, 384, 768}}};
    for (const Case& c : cases) {
        TimedSong song;
        Track* track = song.CreateTrack(nullptr, 0);
        ASSERT_NE(track, nullptr);
        std::vector<RecordedMidiEvent> take;
        for (const int32 tick : c.played) {
            take.push_back({Ms(tick), On(60)});
            take.push_back({Ms(tick + 100), Off(60)});
        }
        MidiRecording::Options options;
        options.adjustBeatIntervals = c.adjust;
        options.alignToBeats = c.align;
        Track* target = track;
        MidiRecording::PlaceTake(song, &target, 0, take.data(), int32(take.size()), options);
        Phrase* phrase = OnlyPhrase(track);
        ASSERT_NE(phrase, nullptr);
        ASSERT_EQ(phrase->Definition()->CountNotes(), int32(c.placed.size()));
        // The phrase start is added because startbeat counts from the phrase, while the expected
        // places count from the start of the composition.
        for (size_t i = 0; i < c.placed.size(); ++i)
            EXPECT_NEAR(phrase->Start() + phrase->Definition()->NoteAt(int32(i)).startbeat, c.placed[i], 1)
                << c.adjust << c.align << " note " << i;
    }
}

TEST(MidiRecording, EmptyTakesAndMissingTracksPlaceNothing) {
    TimedSong song;
    Track* track = song.CreateTrack(nullptr, 0);
    // Volume 100 on its own holds no note, so with the default options there is nothing to place.
    // With recordControllers on, such a take is accepted, as the controller lane test shows.
    const RecordedMidiEvent controllerOnly[] = {{0, 0xB0u | 7u << 8 | 100u << 16}};
    Track* target = track;
    EXPECT_FALSE(MidiRecording::PlaceTake(song, &target, 0, controllerOnly, 1, {}));
    EXPECT_FALSE(MidiRecording::PlaceTake(song, &target, 0, nullptr, 0, {}));
    Track* none = nullptr;
    const RecordedMidiEvent note[] = {{0, On(60)}, {10, Off(60)}};
    EXPECT_FALSE(MidiRecording::PlaceTake(song, &none, 0, note, 2, {}));
    // A refused take must not leave an empty phrase behind.
    EXPECT_EQ(track->TrackPhraseCount(), 0);
}

TEST(MidiRecording, QuantizeChoiceAddsTheVariation) {
    VariationRegistry registry;
    BuildVariationRegistry(registry);
    VariationLibraryLookup* before = VariationLibraryLookup::Current();
    // The Quantize variation is found through the lookup that is current during PlaceTake, so the
    // test's own registry has to be installed before the call.
    VariationLibraryLookup::SetCurrent(&registry);
    TimedSong song;
    Track* track = song.CreateTrack(nullptr, 0);
    const RecordedMidiEvent take[] = {{0, On(60)}, {Ms(200), Off(60)}};
    MidiRecording::Options options;
    options.quantize = 3;
    Track* target = track;
    ASSERT_TRUE(MidiRecording::PlaceTake(song, &target, 0, take, 2, options));
    VariationLibraryLookup::SetCurrent(before);
    Phrase* phrase = OnlyPhrase(track);
    ASSERT_NE(phrase, nullptr);
    ASSERT_EQ(phrase->CountVariations(), 1);
    EXPECT_STREQ(phrase->VariationAt(0)->GetName(), "Quantize");
    // The stored value is one lower than the choice: quantize 3 becomes 2. The default options add
    // no variation, as the played-tick test checks.
    EXPECT_EQ(phrase->VariationAt(0)->GetValueAt(0, 0), 2.0f);
}

TEST(MidiRecording, ANewTrackPerPassOnlyWhileArmed) {
    TimedSong song;
    Track* track = song.CreateTrack(nullptr, 0);
    track->SetName("Piano");
    track->SetMidiInputEnabled(true);
    const RecordedMidiEvent take[] = {{0, On(60)}, {Ms(200), Off(60)}};
    MidiRecording::Options options;
    options.newTrackPerPass = true;
    options.stillArmed = true;
    Track* target = track;
    ASSERT_TRUE(MidiRecording::PlaceTake(song, &target, 0, take, 2, options));
    // The take stays on the track it was recorded on, and the pointer moves to a fresh, armed
    // track for the next pass. The old track is muted and its input switched off, so that the next
    // pass neither sounds over it nor records into it.
    ASSERT_NE(target, track);
    EXPECT_STREQ(target->GetName().Text(), "Piano 2");
    EXPECT_TRUE(track->IsMuted());
    EXPECT_FALSE(track->IsMidiInputEnabled());
    EXPECT_TRUE(target->IsMidiInputEnabled());
    ASSERT_EQ(song.CountTracks(), 2);
    EXPECT_EQ(song.TrackAt(1), target);

    // The last pass, after the stop, stays on its track.
    options.stillArmed = false;
    Track* last = target;
    ASSERT_TRUE(MidiRecording::PlaceTake(song, &last, 0, take, 2, options));
    EXPECT_EQ(last, target);
    EXPECT_EQ(song.CountTracks(), 2);
    // One phrase here shows that the new track was still empty when the last pass arrived.
    EXPECT_EQ(target->TrackPhraseCount(), 1);
}

namespace {

// A controller set "Strings" with Dynamics (1) and a pitch bend; the library is read from a folder of
// the test's own.
struct ControllerLibrary {
    ControllerLibrary() {
        folder = ProcessTempBase() / "vt-recorded-controllers";
        // The folder has a fixed name, so files left by an earlier run are removed before the new
        // set is written.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The stream is a temporary, closed at the end of this statement. The text is therefore on
        // disk before the ArticulationDB is given the folder.
        std::ofstream(folder / "A.qvCTRL")
            << "controllerset=\"Strings\"; \r\n"
            << "controller={name=\"Dynamics\"; num=1; default=64; },{name=\"Bend\"; status=224; "
               "numbytes=2; default=8192; }; \r\n";
        library = std::make_unique<ArticulationDB>(folder.c_str());
    }
    ~ControllerLibrary() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    std::unique_ptr<ArticulationDB> library;
};

// A controller number of 0 or more is matched by number alone. A negative one looks for a lane
// that has no controller number, such as pitch bend, by its status. Gives null when no lane
// matches.
MidiControllerLane* LaneFor(const Track& track, int32 controller, int32 status) {
    for (int32 i = 0; i < track.ControllerLaneCount(); ++i) {
        MidiControllerLane* lane = track.ControllerLaneAt(i);
        if (controller >= 0 ? lane->GetControllerNumber() == controller
                            : lane->GetControllerNumber() < 0 && lane->GetStatus() == status)
            return lane;
    }
    return nullptr;
}

} // namespace

TEST(MidiRecording, ControllersGoIntoLanesAndUnlistedOnesAreReported) {
    ControllerLibrary controllers;
    TimedSong song;
    Track* track = song.CreateTrack(nullptr, 0);
    // The track names its set by a hash, so this string must equal the controllerset name in the
    // library file.
    track->SetControllerSet(int32(NameHash("Strings")));
    // Dynamics twice a beat apart, then again at the same place in a second take; volume (7) and channel
    // pressure are not in the set; a bend of data 1 = 0, data 2 = 64 is the centre.
    const RecordedMidiEvent take[] = {{0, On(60)},
                                      {Ms(256), Control(1, 40)},
                                      {Ms(300), Control(7, 100)},
                                      {Ms(400), 0xE0u | 0u << 8 | 64u << 16},
                                      {Ms(512), Control(1, 90)},
                                      {Ms(600), 0xD0u | 20u << 8},
                                      {Ms(700), Off(60)}};
    struct Case {
        bool record;
        const char* alert;
    };
    // Both cases use the same track, so their order matters: the case without recording must come
    // first, while the track still has no lanes.
    for (const Case c : {Case{false, ""}, Case{true, "Ctrl 7, Status D0h\n"}}) {
        MidiRecording::Options options;
        options.recordControllers = c.record;
        options.controllers = controllers.library.get();
        MidiRecording::Outcome outcome;
        Track* target = track;
        ASSERT_TRUE(MidiRecording::PlaceTake(song, &target, 1024, take, 7, options, &outcome));
        const std::string alert = MidiRecording::UnlistedAlert(outcome);
        if (!c.record) {
            EXPECT_EQ(alert, "");
            EXPECT_EQ(track->ControllerLaneCount(), 0);
            continue;
        }
        EXPECT_EQ(alert, std::string("The recorded stream contains control change messages\nnot found in the "
                                     "track controller set:\n") +
                             c.alert);
        EXPECT_EQ(outcome.addedLanes, "Dynamics, Bend");
        MidiControllerLane* dynamics = LaneFor(*track, 1, MidiControllerLane::kControlChange);
        MidiControllerLane* bend = LaneFor(*track, -1, MidiControllerLane::kPitchBend);
        ASSERT_NE(dynamics, nullptr);
        ASSERT_NE(bend, nullptr);
        EXPECT_TRUE((dynamics->definition.flags & ParameterDefinition::kLaneShown) != 0);
        // Lane points count from the start of the composition, not from the phrase, so the take's
        // start of 1024 is added.
        EXPECT_NEAR(dynamics->GetValueAt(1024 + 256), 40.0f, 0.01f);
        EXPECT_NEAR(dynamics->GetValueAt(1024 + 512), 90.0f, 0.01f);
        // The two data bytes form a 14-bit value with the second as the high part: 0 + 64 * 128 =
        // 8192.
        EXPECT_NEAR(bend->GetValueAt(1024 + 400), 8192.0f, 0.01f);
    }
    // The next take finds the lanes the first made, hidden or not, and replaces what it passes over.
    MidiControllerLane* dynamics = LaneFor(*track, 1, MidiControllerLane::kControlChange);
    // The lane is hidden by hand, so the check on this flag after the take proves that recording
    // into a lane shows it again.
    dynamics->definition.flags &= ~ParameterDefinition::kLaneShown;
    // The events span 256 to 600, so the old point at 512 lies between them and must go. The take
    // has no note and names no controller library; the lane already on the track is enough.
    const RecordedMidiEvent again[] = {{Ms(256), Control(1, 10)}, {Ms(600), Control(1, 20)}};
    MidiRecording::Options options;
    options.recordControllers = true;
    MidiRecording::Outcome outcome;
    Track* target = track;
    ASSERT_TRUE(MidiRecording::PlaceTake(song, &target, 1024, again, 2, options, &outcome));
    EXPECT_EQ(outcome.addedLanes, "");
    EXPECT_EQ(MidiRecording::UnlistedAlert(outcome), "");
    EXPECT_TRUE((dynamics->definition.flags & ParameterDefinition::kLaneShown) != 0);
    EXPECT_EQ(LaneFor(*track, 1, MidiControllerLane::kControlChange), dynamics);
    EXPECT_NEAR(dynamics->GetValueAt(1024 + 256), 10.0f, 0.01f);
    EXPECT_EQ(dynamics->FindPoint(1024 + 512), -1) << "the point at 512 was passed over";
    EXPECT_NEAR(dynamics->GetValueAt(1024 + 600), 20.0f, 0.01f);
}

TEST(MidiRecording, RelativeConversionAndNearestNotes) {
    // The composition's first chord is C major in C major: E (64) is a chord note, F# (66) is not.
    struct Case {
        bool convert;
        bool nearest;
        bool absolute;
        int32 semitones; // of F#
    };
    // F# is not in C major, so conversion alone keeps its pitch as a relative note raised by one
    // semitone. With nearestNotes as well the semitone is dropped, which changes the pitch.
    // Without conversion the note stays absolute and nearestNotes has no effect.
    for (const Case c : {Case{false, false, true, 0}, Case{true, false, false, 1}, Case{true, true, false, 0},
                         Case{false, true, true, 0}}) {
        TimedSong song;
        Track* track = song.CreateTrack(nullptr, 0);
        const RecordedMidiEvent take[] = {
            {0, On(64)}, {Ms(128), Off(64)}, {Ms(128), On(66)}, {Ms(256), Off(66)}};
        MidiRecording::Options options;
        options.convertToRelative = c.convert;
        options.nearestNotes = c.nearest;
        options.mapping = 0;
        Track* target = track;
        ASSERT_TRUE(MidiRecording::PlaceTake(song, &target, 0, take, 4, options));
        Phrase* phrase = OnlyPhrase(track);
        ASSERT_NE(phrase, nullptr);
        ASSERT_EQ(phrase->Definition()->CountNotes(), 2);
        const PhraseNote& sharp = phrase->Definition()->NoteAt(1);
        EXPECT_EQ((sharp.noteflags & PhraseNote::kAbsolute) != 0, c.absolute) << c.convert << c.nearest;
        EXPECT_EQ(sharp.noteoffsetsemi, c.semitones) << c.convert << c.nearest;
    }
}

TEST(MidiRecording, TheLibraryCopyIsNamedAfterTheComposition) {
    PhraseDefinition recorded;
    PhraseNote note;
    note.notelength = 128;
    recorded.AddNote(note);
    recorded.length = 256;
    recorded.name.SetTo("MIDI");
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 18;
    when.tm_hour = 6;
    when.tm_min = 5;
    when.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving applies, so the local hour
    // survives the round trip in whichever time zone the test runs.
    when.tm_isdst = -1;
    const std::time_t now = std::mktime(&when);
    struct Case {
        const char* composer;
        const char* name;
    };
    // An empty composer name is replaced by the word "Composer", so the title never ends in a bare
    // "by". The recorded name "MIDI" is not carried over, but the notes and length are.
    for (const Case c : {Case{"Ada", "Recorded in Tune by Ada"}, Case{"", "Recorded in Tune by Composer"}}) {
        PhraseDefinition copy;
        MidiRecording::LibraryCopy(recorded, "Tune", c.composer, now, copy);
        EXPECT_STREQ(copy.name.Text(), c.name);
        EXPECT_STREQ(copy.explanation.Text(), "Recorded at 2026-12-18 06:05:09");
        EXPECT_EQ(copy.CountNotes(), 1);
        EXPECT_EQ(copy.length, 256);
    }
}
