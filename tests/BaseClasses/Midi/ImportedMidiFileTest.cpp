/*
 * Builds small MIDI files in memory with MidiFixture, reads them into an ImportedMidiFile and
 * checks the resulting records, notes, warnings and statistics. The tests of well-formed input go
 * through ReadFixture, which computes the statistics straight after reading, so descriptions and
 * the tick range are ready to compare. Cases that need the result of Read or a shortened buffer
 * call Read directly and look at the warnings. No file object is shared between tests.
 */
#include "BaseClasses/Midi/ImportedMidiFile.h"
#include "support/MidiFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drops the result of Read, so a caller that must see a refusal has to call Read itself. The
// statistics come second because they are computed from the records that Read leaves.
ImportedMidiFile ReadFixture(const MidiFixture& fixture) {
    ImportedMidiFile file;
    const std::string bytes = fixture.Bytes();
    file.Read(reinterpret_cast<const uint8*>(bytes.data()), bytes.size());
    file.ComputeTrackStatistics();
    return file;
}

TEST(ImportedMidiFile, RecordsFollowChannelsAndChunks) {
    MidiFixture format0(96, 0);
    // One chunk with three channels must split into three records, in the order 0, 1, 9, and each
    // takes the chunk's name.
    format0.Chunk().Name("Song").Note(0, 0, 60, 96).Note(0, 1, 48, 96).Note(0, 9, 36, 10);
    ImportedMidiFile one = ReadFixture(format0);
    ASSERT_EQ(one.CountTracks(), 3);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(one.TrackAt(i)->name, "Song");
    EXPECT_EQ(one.TrackAt(0)->channel, 0);
    EXPECT_EQ(one.TrackAt(1)->channel, 1);
    EXPECT_EQ(one.TrackAt(2)->channel, 9);
    EXPECT_EQ(one.TrackAt(2)->description, "Percussion");
    EXPECT_EQ(one.TrackAt(2)->analyse, 0u);

    MidiFixture twoChunks;
    twoChunks.Chunk().Name("Same").Note(0, 0, 60, 96);
    twoChunks.Chunk().Name("Same").Note(0, 0, 64, 96);
    EXPECT_EQ(ReadFixture(twoChunks).CountTracks(), 2);
}

TEST(ImportedMidiFile, NoteEndings) {
    struct Case {
        const char* what;
        MidiFixture fixture;
        std::vector<int32> lengths;
        int32 velocity;
    };
    Case cases[] = {
        {"repeated note-on at one tick keeps the louder", MidiFixture(), {96}, 110},
        {"retrigger ends the first note", MidiFixture(), {48, 48}, 100},
        {"a stray note-off lengthens the same note", MidiFixture(), {192}, 100},
    };
    // The off at 96 closes a single note that keeps velocity 110, not 90.
    cases[0].fixture.Note(0, 0, 60, 0, 90).Note(0, 0, 60, 0, 110).NoteOff(96, 0, 60);
    // The second note-on at 48 closes the first note (0 to 48), and the off at 96 closes the
    // second (48 to 96).
    cases[1].fixture.Note(0, 0, 60, 0).Note(48, 0, 60, 0).NoteOff(96, 0, 60);
    // The note already ended at 96; the extra off at 192 moves its end, giving length 192 and no
    // second note.
    cases[2].fixture.Note(0, 0, 60, 96).NoteOff(192, 0, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportedMidiFile file = ReadFixture(c.fixture);
        ASSERT_EQ(file.CountTracks(), 1);
        const auto& notes = file.TrackAt(0)->notes;
        ASSERT_EQ(notes.size(), c.lengths.size());
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ(notes[i].length, c.lengths[i]);
        EXPECT_EQ(notes[0].data2, c.velocity);
    }
}

TEST(ImportedMidiFile, ControllersProgramsAndTempo) {
    MidiFixture ignored;
    // These three controllers alone must not create a record.
    ignored.Controller(0, 0, 0, 1).Controller(0, 0, 32, 1).Controller(0, 0, 121, 0);
    EXPECT_EQ(ReadFixture(ignored).CountTracks(), 0);

    MidiFixture fixture;
    fixture.Tempo(0, 600000).Tempo(0, 500000).Controller(0, 0, 7, 90).Bend(10, 0, 0, 64);
    // Program 5 stays because it came first. Repeating it is no change, and the two later
    // differing programs add one warning between them.
    fixture.Program(0, 0, 5).Program(10, 0, 5).Program(20, 0, 6).Program(30, 0, 7).Note(40, 0, 60, 10);
    ImportedMidiFile file = ReadFixture(fixture);
    ASSERT_EQ(file.CountTracks(), 1);
    const ImportedMidiTrack& track = *file.TrackAt(0);
    ASSERT_EQ(track.controllers.size(), 2u);
    EXPECT_EQ(track.controllers[0].status, ImportedMidiEvent::kController);
    EXPECT_EQ(track.controllers[1].status, ImportedMidiEvent::kPitchBend);
    EXPECT_EQ(track.program, 5);
    EXPECT_EQ(file.warnings, "Multiple program changes in channel #0!\n\n");
    // The later tempo wins: 60,000,000 / 500,000 = 120, where the first would give 100.
    EXPECT_FLOAT_EQ(file.tempo, 120.0f);
}

TEST(ImportedMidiFile, Statistics) {
    MidiFixture oneOverlap;
    // Only the first pair overlaps (0 to 144 against a start at 96); the third note starts exactly
    // where the second ends, at 192.
    oneOverlap.Note(0, 0, 60, 144).Note(96, 0, 62, 96).Note(192, 0, 64, 96);
    EXPECT_EQ(ReadFixture(oneOverlap).TrackAt(0)->description, "Monophonic");

    MidiFixture twoOverlaps;
    // The second note now lasts until 240, past the third start at 192, which makes two overlaps.
    twoOverlaps.Note(0, 0, 60, 144).Note(96, 0, 62, 144).Note(192, 0, 64, 96);
    EXPECT_EQ(ReadFixture(twoOverlaps).TrackAt(0)->description, "Polyphonic");

    MidiFixture percussive;
    percussive.Note(0, 3, 40, 0).Note(96, 3, 41, 0);
    EXPECT_EQ(ReadFixture(percussive).TrackAt(0)->description, "Probably percussion");

    MidiFixture programOnly;
    programOnly.Program(0, 0, 4).Chunk().Note(384, 1, 60, 96);
    ImportedMidiFile file = ReadFixture(programOnly);
    EXPECT_EQ(file.TrackAt(0)->description, "Empty");
    EXPECT_EQ(file.TrackAt(0)->import, 0u);
    EXPECT_EQ(file.firstTick, 0);
    // The last note ends at 384 + 96 = 480 file ticks, five quarters of 96, reported at 256 ticks
    // per quarter.
    EXPECT_EQ(file.lastTick, 5 * 256);
}

TEST(ImportedMidiFile, InstrumentNameNamesAnUnnamedRecord) {
    MidiFixture fixture;
    fixture.Note(0, 0, 60, 96).Meta(100, 4, "Strings");
    EXPECT_EQ(ReadFixture(fixture).TrackAt(0)->name, "Strings");
}

TEST(ImportedMidiFile, UntrustedFilesEndBoundedWithAWarning) {
    MidiFixture zero(0);
    zero.Note(0, 0, 60, 96);
    ImportedMidiFile refused;
    const std::string bytes = zero.Bytes();
    EXPECT_FALSE(refused.Read(reinterpret_cast<const uint8*>(bytes.data()), bytes.size()));
    EXPECT_EQ(refused.CountTracks(), 0);
    EXPECT_NE(refused.warnings.find("division"), std::string::npos);

    MidiFixture smpte(0xE728); // 25 frames of 40 ticks
    smpte.Note(0, 0, 60, 96);
    ImportedMidiFile frames;
    const std::string smpteBytes = smpte.Bytes();
    EXPECT_FALSE(frames.Read(reinterpret_cast<const uint8*>(smpteBytes.data()), smpteBytes.size()));

    MidiFixture far;
    // The second start is close to the largest delta a MIDI file can store. That note is dropped
    // with a warning while the first stays.
    far.Note(0, 0, 60, 96).Note(0x0FFFFFF0, 0, 62, 96);
    ImportedMidiFile dropped = ReadFixture(far);
    ASSERT_EQ(dropped.CountTracks(), 1);
    EXPECT_EQ(dropped.TrackAt(0)->notes.size(), 1u);
    EXPECT_NE(dropped.warnings.find("dropped"), std::string::npos);

    MidiFixture whole;
    whole.Note(0, 0, 60, 96).Note(96, 0, 62, 96);
    const std::string full = whole.Bytes();
    ImportedMidiFile cut;
    // Five bytes fewer leave the track chunk shorter than its header says.
    cut.Read(reinterpret_cast<const uint8*>(full.data()), full.size() - 5);
    EXPECT_FALSE(cut.warnings.empty());
}

} // namespace
