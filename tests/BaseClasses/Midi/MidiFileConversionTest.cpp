/*
 * Writes MIDI files with MidiFixture, reads them into a MidiFileModel and checks the two things
 * built from it: a Song with chord sections and one phrase per record, and phrase records in a
 * PhraseDB. The first tests look at the model alone, the next ones pass it to
 * BuildSongFromMidiModel, and those of PhraseConversionTest convert whole files or folders. File
 * times count 96 ticks per beat, while sections and phrases count 256, so many expected values are
 * rescaled. Files live in a temporary folder owned by the fixture, and the generator registry is
 * filled before any library uses it.
 */
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Midi/MidiFileModel.h"
#include "BaseClasses/Midi/MidiPhraseConversion.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "support/ChordSections.h"
#include "support/MidiFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// One beat in file ticks, equal to the division that MidiFixture writes when none is given.
constexpr int32 kQuarter = 96;

// Holds the temporary folder and the registry for the tests. Library passes the registry's address
// on, so a library must not outlive the fixture.
class MidiFileConversionTest : public ::testing::Test {
protected:
    void SetUp() override { BuildGeneratorRegistry(registry); }

    std::string Save(const MidiFixture& fixture, const std::string& name) {
        const std::string path = folder.Path() + "/" + name;
        fixture.Save(path);
        return path;
    }
    // Every call writes the same model.mid, replacing the previous file. A test may still load
    // several models in turn, because each is read completely in its constructor.
    std::unique_ptr<MidiFileModel> Loaded(const MidiFixture& fixture) {
        return std::make_unique<MidiFileModel>(Save(fixture, "model.mid").c_str());
    }
    // A library of the temporary folder, with the custom folder loaded.
    std::unique_ptr<PhraseDB> Library() {
        const std::string custom = folder.Path() + "/Custom";
        ::mkdir(custom.c_str(), 0755);
        // The result of mkdir is ignored, so the folder may already exist.
        auto library = std::make_unique<PhraseDB>(folder.Path().c_str(), PhraseDB::kFactoryFile, &registry);
        library->LoadCustomFolder(custom.c_str());
        return library;
    }

    StandardHarmonyLibraries libraries;
    TempFolder folder;
    GeneratorRegistry registry;
};

// Requires at least one phrase on the track; the index is not checked here.
const PhraseDefinition& FirstPhrase(Track* track) {
    return *track->TrackPhraseAt(0)->Definition();
}

TEST_F(MidiFileConversionTest, RecordsFollowChannelsAndNamesOfTheChunks) {
    MidiFixture fixture;
    fixture.Chunk().Name("Piano").Note(0, 0, 60, kQuarter);
    // Track name empty, instrument name set: a new record on channel 2.
    fixture.Chunk().Meta(0, 4, "Strings").Note(0, 2, 64, kQuarter);
    // Back on channel 0 under the first record's name: that record, the current one stays.
    fixture.Chunk().Name("Piano").Note(kQuarter, 0, 62, kQuarter).Note(kQuarter, 2, 65, kQuarter);
    // The same channel as the current record under another name joins it.
    fixture.Chunk().Name("Other").Note(0, 2, 67, kQuarter);
    auto model = Loaded(fixture);
    // Four chunks give two records: "Piano" with keys 60 and 62, "Strings" with 64, 65 and 67. The
    // name "Other" appears nowhere.
    ASSERT_EQ(model->CountTracks(), 2);
    EXPECT_EQ(model->TrackAt(0)->name, "Piano");
    EXPECT_EQ(model->TrackAt(0)->notes.size(), 2u);
    EXPECT_EQ(model->TrackAt(1)->name, "Strings");
    EXPECT_EQ(model->TrackAt(1)->channel, 2);
    EXPECT_EQ(model->TrackAt(1)->notes.size(), 3u);
    // Still the "Strings" record, although the third chunk added a note to record 0 in between.
    EXPECT_EQ(model->currentRecord, 1);
    EXPECT_EQ(model->division, kQuarter);
    EXPECT_EQ(model->format, 1);
    // Counts the chunks of the file, not the records made from them.
    EXPECT_EQ(model->trackCount, 4);
}

TEST_F(MidiFileConversionTest, NotesProgramsTempoAndNames) {
    MidiFixture fixture;
    fixture.Chunk()
        .Event(0, 0x90, 0, {60, 100})
        .Event(10, 0x90, 0, {60, 90})
        .Event(30, 0x80, 0, {60, 0})
        // A velocity-0 note-on ends a note.
        .Event(40, 0x90, 0, {62, 80})
        .Event(100, 0x90, 0, {62, 0})
        // Never started on this record: nothing changes.
        .Event(110, 0x80, 0, {70, 0})
        .Program(0, 0, 5)
        .Program(1, 0, 5)
        .Program(2, 0, 7)
        .Tempo(0, 500000)
        .Tempo(5, 600000)
        .Tempo(6, 0)
        .Signature(0, 3);
    auto model = Loaded(fixture);
    ASSERT_EQ(model->CountTracks(), 1);
    const MidiFileTrack& track = *model->TrackAt(0);
    EXPECT_EQ(track.name, "Track");
    ASSERT_EQ(track.notes.size(), 3u);
    // Key 60 starts at 0 and again at 10, and its only off comes at 30. The off closes the later
    // note, 30 - 10 = 20, and the earlier one keeps length 0.
    EXPECT_EQ(track.notes[0].length, 0);
    EXPECT_EQ(track.notes[1].start, 10);
    EXPECT_EQ(track.notes[1].length, 20);
    EXPECT_EQ(track.notes[1].velocity, 90);
    // Key 62 sounds from 40 until the velocity-0 note-on at 100.
    EXPECT_EQ(track.notes[2].length, 60);
    // The first program stays. Its repetition is silent, and only the change to 7 adds the
    // message.
    EXPECT_EQ(track.program, 5);
    EXPECT_EQ(model->messages, "Multiple program changes in channel #0!\n");
    // The last tempo read wins; a tempo of 0 keeps the one in force.
    EXPECT_EQ(model->tempo, 100);
    EXPECT_EQ(model->numerator, 3);

    MidiFixture named;
    named.Chunk().Name(std::string(200, 'x')).Note(0, 0, 60, 10);
    auto longName = Loaded(named);
    ASSERT_EQ(longName->CountTracks(), 1);
    // Names are cut to 127 characters.
    EXPECT_EQ(longName->TrackAt(0)->name, std::string(127, 'x'));
}

TEST_F(MidiFileConversionTest, UnreadableFilesLeaveTheDefaults) {
    const std::string empty = folder.Path() + "/empty.mid";
    std::ofstream(empty, std::ios::binary).flush();
    // An empty file and a missing one must behave alike: the model keeps its defaults, and with no
    // records there is no song to build.
    for (const std::string& path : {empty, folder.Path() + "/missing.mid"}) {
        MidiFileModel model(path.c_str());
        EXPECT_EQ(model.tempo, 120);
        EXPECT_EQ(model.numerator, 4);
        EXPECT_EQ(model.division, 0);
        EXPECT_EQ(model.CountTracks(), 0);
        EXPECT_EQ(BuildSongFromMidiModel(model, false), nullptr);
    }
    // Cut inside the first chunk: what came before stays, the error is kept.
    const std::string bytes = MidiFixture().Note(0, 0, 60, kQuarter).Note(kQuarter, 0, 62, kQuarter).Bytes();
    MidiFileModel cut;
    cut.Read(reinterpret_cast<const uint8*>(bytes.data()), bytes.size() - 6);
    EXPECT_EQ(cut.division, kQuarter);
    EXPECT_FALSE(cut.messages.empty());

    // Two notes claiming more than 65,536 beats between them: refused with a message, no segment per beat.
    const std::string huge =
        MidiFixture().Note(0, 0, 60, kQuarter).Note(70000 * kQuarter, 0, 62, kQuarter).Bytes();
    // The gap is 70,000 beats. Reading accepts it and keeps the record; the refusal comes from
    // BuildSongFromMidiModel, which adds its message to the model.
    MidiFileModel longest;
    longest.Read(reinterpret_cast<const uint8*>(huge.data()), huge.size());
    ASSERT_EQ(longest.CountTracks(), 1);
    EXPECT_EQ(BuildSongFromMidiModel(longest, true), nullptr);
    EXPECT_NE(longest.messages.find("too long"), std::string::npos);
}

TEST_F(MidiFileConversionTest, ACompositionOfTheHarmonyWithOnePhrasePerRecord) {
    MidiFixture fixture;
    // C major for three beats, then G major for one; a short note that only the phrase keeps.
    for (int32 beat = 0; beat < 3; ++beat)
        fixture.Note(beat * kQuarter, 0, 60, kQuarter)
            .Note(beat * kQuarter, 0, 64, kQuarter)
            .Note(beat * kQuarter, 0, 67, kQuarter);
    fixture.Note(3 * kQuarter, 0, 55, kQuarter)
        .Note(3 * kQuarter, 0, 59, kQuarter)
        .Note(3 * kQuarter, 0, 62, kQuarter);
    // 18 file ticks are 18 × 256 / 96 = 48 beat ticks. Key 61 must not disturb the G major chord
    // of that beat, yet it counts among the 13 notes of the phrase (9 + 3 + 1).
    fixture.Note(3 * kQuarter, 0, 61, 18);
    // 60,000,000 / 150,000 = 400 beats per minute, so the song falls back to 120.
    fixture.Tempo(0, 150000).Signature(0, 1);
    fixture.Chunk().Note(0, 9, 36, kQuarter).Note(2 * kQuarter, 9, 38, kQuarter);
    auto model = Loaded(fixture);
    std::unique_ptr<Song> song(BuildSongFromMidiModel(*model, false));
    ASSERT_NE(song, nullptr);
    // The end stays in file ticks, unlike the section lengths below.
    EXPECT_EQ(model->endTick, 4 * kQuarter);
    EXPECT_STREQ(song->name.Text(), "Imported");
    // Tempo 400 is out of range; numerator 1 gives four beats.
    EXPECT_EQ(song->GetRoot()->tempo, 120.0f);
    EXPECT_EQ(song->GetRoot()->beatsPerBar, 4);
    const std::vector<SongFragment*> sections = ChordSectionsOf(*song);
    // The three equal C major beats merge into one section of 3 × 256, followed by a single beat
    // with base 7, the pitch class of G (55 = 4 × 12 + 7).
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_STREQ(sections[0]->chord.name, "Major");
    EXPECT_EQ(sections[0]->chord.base, 0);
    EXPECT_EQ(sections[0]->length, 3 * 256);
    EXPECT_STREQ(sections[1]->chord.name, "Major");
    EXPECT_EQ(sections[1]->chord.base, 7);
    EXPECT_EQ(sections[1]->length, 256);
    EXPECT_NE(std::strstr(song->GetRoot()->scale.name, "Major"), nullptr);

    ASSERT_EQ(song->CountTracks(), 2);
    // Building also stores the new track in the model's record, which ties the two together.
    EXPECT_EQ(model->TrackAt(0)->track, song->TrackAt(0));
    // The reader counts channels from 0 and the track from 1, so 9 becomes 10.
    EXPECT_EQ(song->TrackAt(1)->GetMidiChannel(), 10);
    const PhraseDefinition& melody = FirstPhrase(song->TrackAt(0));
    ASSERT_EQ(melody.CountNotes(), 13);
    for (int32 i = 0; i < melody.CountNotes(); ++i) {
        // The song was built without relative notes, so the flags are those of absolute notes and
        // the index simply repeats the pitch.
        EXPECT_EQ(melody.NoteAt(i).noteflags, 0xC000u);
        EXPECT_EQ(melody.NoteAt(i).noteindex, melody.NoteAt(i).pitch2);
    }
    EXPECT_EQ(melody.NoteAt(0).level, 100);
    EXPECT_EQ(FirstPhrase(song->TrackAt(1)).CountNotes(), 2);
}

// A file of program changes alone: a composition without sections, and each record's track still gets its
// empty phrase.
TEST_F(MidiFileConversionTest, RecordsWithoutNotesGetTracksWithAnEmptyPhraseEach) {
    MidiFixture fixture;
    fixture.Program(0, 0, 5).Chunk().Program(0, 1, 33);
    auto model = Loaded(fixture);
    ASSERT_EQ(model->CountTracks(), 2);
    std::unique_ptr<Song> song(BuildSongFromMidiModel(*model, true));
    // Records without notes are enough for a song; null is the answer when there are no records at
    // all, as for the unreadable files above.
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(model->endTick, 0);
    ASSERT_EQ(song->CountTracks(), 2);
    for (int32 t = 0; t < 2; ++t) {
        ASSERT_EQ(song->TrackAt(t)->TrackPhraseCount(), 1) << t;
        EXPECT_EQ(FirstPhrase(song->TrackAt(t)).CountNotes(), 0) << t;
        EXPECT_STREQ(FirstPhrase(song->TrackAt(t)).name.Text(), "midi") << t;
    }
}

TEST_F(MidiFileConversionTest, NotesSpreadOverBeatsAndLatePhrasesStartOnABeat) {
    MidiFixture fixture;
    // 0 to 600 beat ticks: the triad sounds over three beats, the third only 88 ticks.
    const int32 held = 600 * kQuarter / 256;
    // 600 × 96 / 256 = 225 file ticks, which is two full beats and 88 of the third beat's 256
    // ticks.
    fixture.Note(0, 0, 60, held).Note(0, 0, 64, held).Note(0, 0, 67, held);
    // A phrase whose first note lies at beat tick 1000.
    fixture.Chunk().Note(1000 * kQuarter / 256, 1, 72, kQuarter);
    auto model = Loaded(fixture);
    std::unique_ptr<Song> song(BuildSongFromMidiModel(*model, false));
    ASSERT_NE(song, nullptr);
    const std::vector<SongFragment*> sections = ChordSectionsOf(*song);
    ASSERT_FALSE(sections.empty());
    EXPECT_STREQ(sections[0]->chord.name, "Major");
    EXPECT_EQ(sections[0]->position, 0);
    ASSERT_EQ(song->CountTracks(), 2);
    Phrase* late = song->TrackAt(1)->TrackPhraseAt(0);
    // The phrase starts on the beat at or before its first note: 1000 / 256 is 3 whole beats, so 3
    // × 256 = 768, and the note sits 232 ticks into the phrase.
    EXPECT_EQ(late->start, 768);
    EXPECT_EQ(late->Definition()->NoteAt(0).startbeat, 1000 - 768);
}

TEST_F(MidiFileConversionTest, DrumsAloneNameNoChordAndStayAbsolute) {
    MidiFixture fixture;
    fixture.Note(0, 9, 36, kQuarter).Note(0, 9, 42, kQuarter).Note(0, 9, 46, kQuarter);
    auto model = Loaded(fixture);
    // Relative notes are requested here, yet the drum channel must still come out absolute.
    std::unique_ptr<Song> song(BuildSongFromMidiModel(*model, true));
    ASSERT_NE(song, nullptr);
    // Only the skeleton's section: no beat holds a pitch class.
    const std::vector<SongFragment*> sections = ChordSectionsOf(*song);
    // Keys 36, 42 and 46 would be three different pitch classes on another channel; on channel 9
    // they do not count towards the harmony.
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0]->length, 256);
    ASSERT_EQ(song->CountTracks(), 1);
    const PhraseDefinition& drums = FirstPhrase(song->TrackAt(0));
    ASSERT_EQ(drums.CountNotes(), 3);
    EXPECT_EQ(drums.NoteAt(0).noteflags, 0xC000u);
}

// Adds a three-track source file and a short call for converting it. Within this fixture and its
// tests, `Song` means the method below and hides the class of that name.
class PhraseConversionTest : public MidiFileConversionTest {
protected:
    // A melody on channel 1 and chords on channel 2 (0 and 1 as the reader counts).
    MidiFixture Song() const {
        MidiFixture fixture;
        fixture.Chunk()
            .Note(0, 0, 72, kQuarter)
            .Note(kQuarter, 0, 74, kQuarter)
            .Note(2 * kQuarter, 0, 76, kQuarter);
        fixture.Chunk()
            .Note(0, 1, 60, 4 * kQuarter)
            .Note(0, 1, 64, 4 * kQuarter)
            .Note(0, 1, 67, 4 * kQuarter);
        // The drum chunk comes last, so its record carries the suffix _3.
        fixture.Chunk().Note(0, 9, 36, kQuarter);
        return fixture;
    }
    int32 Convert(PhraseDB& library, const std::string& path, const char* group, bool relative = false) {
        char name[1024];
        // Takes the file name after the last slash. Without a slash, npos + 1 wraps to 0 and the
        // whole path is used. The name goes into a local buffer that the conversion receives.
        std::snprintf(name, sizeof name, "%s", path.substr(path.find_last_of('/') + 1).c_str());
        return ConvertMidiFileToPhrases(library, path.c_str(), name, group, relative, nullptr);
    }
};

TEST_F(PhraseConversionTest, EveryTrackWithNotesBecomesARecordOnce) {
    auto library = Library();
    const std::string path = Save(Song(), "Song.mid");
    // An empty group name stands for kConvertedPhraseGroup, and so does the null one in the second
    // run.
    EXPECT_EQ(Convert(*library, path, ""), 3);
    // The first track takes the bare file name and later ones add their number, counted from 1.
    for (const char* name : {"Song", "Song_2", "Song_3"}) {
        Record2* record = library->FindByName(name, kConvertedPhraseGroup);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_STREQ(PhraseDB::DefinitionOf(record)->explanation.Text(), "Converted from MIDI file");
        EXPECT_EQ(PhraseDB::DefinitionOf(record)->NoteAt(0).noteflags, 0xC000u);
    }
    EXPECT_EQ(PhraseDB::DefinitionOf(library->FindByName("Song_2", kConvertedPhraseGroup))->CountNotes(), 3);
    // A second run leaves the records as they are.
    EXPECT_EQ(Convert(*library, path, nullptr), 0);

    // Only the last extension goes; a first track without notes gives no record of the bare name.
    MidiFixture quiet;
    quiet.Chunk().Program(0, 0, 4);
    quiet.Chunk().Note(0, 1, 60, kQuarter);
    EXPECT_EQ(Convert(*library, Save(quiet, "a.b.mid"), "Riffs"), 1);
    EXPECT_EQ(library->FindByName("a.b", "Riffs"), nullptr);
    // The suffix follows the track's position in the file, not the number of records made: the
    // silent first track uses up the bare name and the second still becomes _2.
    EXPECT_NE(library->FindByName("a.b_2", "Riffs"), nullptr);
}

TEST_F(PhraseConversionTest, RelativeConversionLeavesTheDrumsAbsolute) {
    auto library = Library();
    // A group of its own keeps these records apart from those of the default group.
    EXPECT_EQ(Convert(*library, Save(Song(), "Song.mid"), "Rel", true), 3);
    const PhraseDefinition& melody = *PhraseDB::DefinitionOf(library->FindByName("Song", "Rel"));
    const PhraseDefinition& drums = *PhraseDB::DefinitionOf(library->FindByName("Song_3", "Rel"));
    // Only the melody loses the absolute flag; the drums keep the same flags as in a conversion
    // without relative notes.
    EXPECT_EQ(melody.NoteAt(0).noteflags & PhraseNote::kAbsolute, 0u);
    EXPECT_EQ(drums.NoteAt(0).noteflags, 0xC000u);
}

TEST_F(PhraseConversionTest, AFolderConvertsItsMidiFilesOnlyOnce) {
    const std::string source = folder.Path() + "/source";
    ::mkdir(source.c_str(), 0755);
    ::mkdir((source + "/nested.mid").c_str(), 0755);
    // Two good files stand beside three entries that must give no record: a folder with a .mid
    // name, a .mid file that is not MIDI, and a .txt file that begins like one.
    Song().Save(source + "/One.mid");
    Song().Save(source + "/Two.mid");
    std::ofstream(source + "/broken.mid", std::ios::binary) << "not a MIDI file";
    std::ofstream(source + "/notes.txt", std::ios::binary) << "MThd";
    auto library = Library();
    std::vector<std::string> seen;
    const MidiConversionProgress progress = [&](const char* name) { seen.push_back(name); };
    // Two files of three tracks give 6. The broken file adds nothing but does not end the run.
    EXPECT_EQ(ConvertMidiFolderToPhrases(*library, source.c_str(), nullptr, false, progress), 6);
    // The order in which a folder lists its files is not fixed, so the names are sorted first;
    // capitals sort before small letters. broken.mid is among them because progress is reported
    // for it too, while the nested folder and the text file are passed over.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"One.mid", "Two.mid", "broken.mid"}));
    EXPECT_NE(library->FindByName("Two_3", kConvertedPhraseGroup), nullptr);
    // The trailing slash and the empty group must lead to the same names and group as the first
    // run, so every record is found again and none is added.
    EXPECT_EQ(ConvertMidiFolderToPhrases(*library, (source + "/").c_str(), "", false, nullptr), 0);
    // A folder that does not exist gives 0, just like one with nothing new.
    EXPECT_EQ(ConvertMidiFolderToPhrases(*library, (folder.Path() + "/none").c_str(), "", false, nullptr), 0);
}

} // namespace
