// A recorded take placed on its track: note lengths and the phrase length from the note-offs, the beat
// alignment, the quantize variation and the next pass's track.
#include "App/Shell/MidiRecording.h"

#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Variations/VariationRegistry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint32 On(int32 key, int32 velocity = 100) {
    return 0x90u | uint32(key) << 8 | uint32(velocity) << 16;
}
uint32 Off(int32 key) {
    return 0x80u | uint32(key) << 8;
}
// At the default 120 BPM a beat of 256 ticks lasts 500 ms.
uint32 Ms(int32 tick) {
    return uint32(int64(tick) * 500 / 256);
}

// A composition at 120 BPM in 4/4 whose tempo map is ready.
struct TimedSong : Song {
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

Phrase* OnlyPhrase(Track* track) {
    return track != nullptr && track->TrackPhraseCount() == 1 ? track->TrackPhraseAt(0) : nullptr;
}

} // namespace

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
    EXPECT_EQ(MidiRecording::TakeToDefinition(song, 0, take, 5, notes), 512);
    ASSERT_EQ(notes.CountNotes(), 3);
    EXPECT_EQ(notes.NoteAt(0).notelength, MidiRecording::kUnreleasedLength);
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
    EXPECT_NEAR(notes.NoteAt(0).startbeat, 600 * 2 * 256, 2);
    EXPECT_NEAR(notes.NoteAt(0).notelength, 256, 2);
}

TEST(MidiRecording, NextTrackNames) {
    struct Case {
        const char* name;
        const char* next;
    };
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
    Track* target = track;
    ASSERT_TRUE(MidiRecording::PlaceTake(song, &target, 1024, take, 2, {}));
    EXPECT_EQ(target, track);
    Phrase* phrase = OnlyPhrase(track);
    ASSERT_NE(phrase, nullptr);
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
    EXPECT_EQ(onGrid->Start(), 1024);
    EXPECT_NEAR(onGrid->Definition()->NoteAt(0).startbeat, 105, 1);
}

TEST(MidiRecording, EmptyTakesAndMissingTracksPlaceNothing) {
    TimedSong song;
    Track* track = song.CreateTrack(nullptr, 0);
    const RecordedMidiEvent controllerOnly[] = {{0, 0xB0u | 7u << 8 | 100u << 16}};
    Track* target = track;
    EXPECT_FALSE(MidiRecording::PlaceTake(song, &target, 0, controllerOnly, 1, {}));
    EXPECT_FALSE(MidiRecording::PlaceTake(song, &target, 0, nullptr, 0, {}));
    Track* none = nullptr;
    const RecordedMidiEvent note[] = {{0, On(60)}, {10, Off(60)}};
    EXPECT_FALSE(MidiRecording::PlaceTake(song, &none, 0, note, 2, {}));
    EXPECT_EQ(track->TrackPhraseCount(), 0);
}

TEST(MidiRecording, QuantizeChoiceAddsTheVariation) {
    VariationRegistry registry;
    BuildVariationRegistry(registry);
    VariationLibraryLookup* before = VariationLibraryLookup::Current();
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
    EXPECT_EQ(target->TrackPhraseCount(), 1);
}
