/*
 * Builds small MIDI files in a temporary folder, feeds them to the importer and checks the
 * resulting songs, chords and alerts. Two routes are covered. The page route opens a file in an
 * importer object, reads its harmony results and calls ImportTracks, whose song the caller owns.
 * The drop route calls the static ImportFile, which keeps its songs in a cache shared by the whole
 * process. That cache, the global instrument database and the static import options outlive a
 * single test, so the fixtures and tests set them up and put them back themselves.
 */
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Audio/BridgeConnection.h"
#include "BaseClasses/Core/DrumMap.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "support/ChordSections.h"
#include "support/DropCacheHeld.h"
#include "support/MidiFixture.h"
#include "support/TempFolder.h"
#include "tests/BaseClasses/Libraries/RecordingSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

// File ticks of the default fixture. Results are expected in song ticks, 256 to a beat and 1024 to
// a bar, so a file bar of 384 ticks comes back as 1024. Tests that need file ticks and song ticks
// to be equal construct the fixture with division 256 instead.
constexpr int32 kQuarter = 96;
constexpr int32 kBar = 4 * kQuarter;

class MidiImporterTest : public ::testing::Test {
protected:
    // The drop cache is static, so a song left by an earlier test could otherwise answer a request
    // here. Freeing it does not reset the read counter, which is why the tests compare DropReads
    // with an earlier reading and not with a fixed number.
    void SetUp() override { MidiImporter::FreeDropContext(); }

    // Saving twice under one name in the same test overwrites the first file. Loops with the
    // default name rely on that, while the cache tests pass a name of their own where the path
    // matters.
    std::string Save(const MidiFixture& fixture, const char* name = "fixture.mid") {
        const std::string path = folder.Path() + "/" + name;
        fixture.Save(path);
        return path;
    }
    // Returns an importer whose harmony is already analysed: tests read Results straight after
    // this call without starting an analysis.
    std::unique_ptr<MidiImporter> Opened(const MidiFixture& fixture, const char* name = "fixture.mid") {
        auto importer = std::make_unique<MidiImporter>("midiimporter", nullptr, false);
        // Set before Open, because the analysis made while opening already uses this tolerance.
        // Changing it afterwards would leave the first results computed with another value.
        importer->imprecision = 24;
        std::string message;
        importer->Open(Save(fixture, name).c_str(), message);
        // An ASSERT would not compile here, since it returns without a value and this function
        // returns the importer. A failed open is therefore recorded and the test goes on.
        EXPECT_EQ(message, "");
        return importer;
    }

    // The importers and page songs are locals of the test bodies, so they are destroyed before
    // these members and can use the libraries for their whole life.
    StandardHarmonyLibraries libraries;
    TempFolder folder;
};

TEST_F(MidiImporterTest, AHeldTriadIsOneChord) {
    MidiFixture fixture;
    fixture.Note(0, 0, 60, 4 * kQuarter).Note(0, 0, 64, 4 * kQuarter).Note(0, 0, 67, 4 * kQuarter);
    auto importer = Opened(fixture);
    // Four quarters at 120 BPM last two seconds, which is the 0:02.00 expected in the info text
    // below. The chord covers the same bar as 4 * 256 = 1024 song ticks.
    const MidiImporter::Snapshot results = importer->Results();
    ASSERT_EQ(results.chords.size(), 1u);
    EXPECT_STREQ(results.chords[0].name, "Major");
    EXPECT_EQ(results.chords[0].base, 0);
    EXPECT_EQ(results.chords[0].start, 0);
    EXPECT_EQ(results.chords[0].length, 4 * 256);
    // Three notes on average: no advice.
    EXPECT_EQ(results.message, "");
    ASSERT_FALSE(results.scales.empty());
    EXPECT_NE(results.info.find("File: 1 track, 120.0 BPM, 4 beats/bar, length: 1 bars (0:02.00)"),
              std::string::npos);
}

// The advice starts below three and above four notes a chord: the bounds themselves give none.
TEST_F(MidiImporterTest, ChordsOfThreeToFourNotesOnAverageGiveNoAdvice) {
    struct Case {
        std::vector<int32> bar1, bar2;
        const char* message;
    };
    // The averages are 3, 4 and (3 + 4) / 2 = 3.5 notes a chord, so the rows hit both bounds and a
    // value between them.
    const Case cases[] = {
        {{60, 64, 67}, {65, 69, 72}, ""},
        {{60, 64, 67, 71}, {65, 69, 72, 76}, ""},
        {{60, 64, 67}, {65, 69, 72, 76}, ""},
    };
    for (const Case& c : cases) {
        MidiFixture fixture;
        for (const int32 pitch : c.bar1)
            fixture.Note(0, 0, pitch, kBar);
        for (const int32 pitch : c.bar2)
            fixture.Note(kBar, 0, pitch, kBar);
        auto importer = Opened(fixture);
        const MidiImporter::Snapshot results = importer->Results();
        // Two chords must be found first. If both bars were merged into one, the average would be
        // taken over another count and the advice check would prove nothing.
        ASSERT_EQ(results.chords.size(), 2u) << c.bar1.size() << " and " << c.bar2.size();
        EXPECT_EQ(results.message, c.message) << c.bar1.size() << " and " << c.bar2.size();
    }
}

TEST_F(MidiImporterTest, ALightFourthPitchClassIsCutOff) {
    MidiFixture fixture;
    // B sounds 20 ticks of 256 in the beat: less than an eighth of the triad's weight.
    fixture.Note(0, 0, 60, kQuarter).Note(0, 0, 64, kQuarter).Note(0, 0, 67, kQuarter).Note(0, 0, 71, 8);
    auto importer = Opened(fixture);
    const MidiImporter::Snapshot results = importer->Results();
    ASSERT_EQ(results.chords.size(), 1u);
    EXPECT_STREQ(results.chords[0].name, "Major");
    // The count shows that B was dropped from the chord itself and not merely ignored when the
    // name was chosen; with B kept it would be 4.
    EXPECT_EQ(results.chords[0].notecount, 3);
}

TEST_F(MidiImporterTest, ANoteJustBeforeABeatCountsForIt) {
    struct Case {
        int32 early; // file ticks of the division 256
        int32 firstChordAt;
    };
    // The tolerance set in Opened is 24 ticks. At 20 ticks early the G counts for the beat at 256,
    // beat 0 stays silent and the first chord starts at 256. At 30 ticks early it lies outside the
    // tolerance, belongs to beat 0 and makes a chord there.
    for (const Case c : {Case{20, 256}, Case{30, 0}}) {
        SCOPED_TRACE(c.early);
        MidiFixture fixture(256);
        // The early note is lengthened by the same amount, so it ends at 512 with the other two in
        // both cases and only its start differs.
        fixture.Note(256 - c.early, 0, 67, 256 + c.early).Note(256, 0, 60, 256).Note(256, 0, 64, 256);
        auto importer = Opened(fixture);
        const MidiImporter::Snapshot results = importer->Results();
        ASSERT_FALSE(results.chords.empty());
        EXPECT_EQ(results.chords[0].start, c.firstChordAt);
    }
}

TEST(MidiHarmony, FormatDuration) {
    // The arguments are beats and tempo. 16 beats at 120 BPM take 16 * 0.5 = 8 seconds; 301 beats
    // at 100 BPM take 301 * 0.6 = 180.6 seconds, shown as three minutes and 0.60.
    EXPECT_EQ(FormatDuration(16, 120.0f), "0:08.00");
    EXPECT_EQ(FormatDuration(301, 100.0f), "3:00.60");
}

// Long merged spans of many voices weigh far beyond 16 bits: the order of the classes must not wrap.
TEST(MidiHarmony, LongSpansKeepTheirWeightsInOrder) {
    // Pitches 48, 60, 72 and 84 share class 0 and sum to 4 * 30000 = 120000, while 64 gives class
    // 4 a weight of 20000. Absorbing an equal copy doubles both, to 240000 and 40000.
    HarmonySegment held;
    for (int32 voice = 0; voice < 4; ++voice)
        held.AddNote(48 + 12 * voice, 30000);
    held.AddNote(64, 20000);
    held.Sort();
    HarmonySegment next = held;
    held.Absorb(next);
    // Sort is not called again after Absorb, so Absorb itself has to leave the sorted arrays up to
    // date.
    EXPECT_EQ(held.sortedClass[0], 0);
    EXPECT_EQ(held.sortedWeight[0], 240000);
    EXPECT_EQ(held.sortedClass[1], 4);
    EXPECT_EQ(held.sortedWeight[1], 40000);
}

TEST_F(MidiImporterTest, FortyBarsMakeThreeParts) {
    MidiFixture fixture;
    for (int32 bar = 0; bar < 40; ++bar)
        fixture.Note(bar * kBar, 0, 60, kBar);
    auto importer = Opened(fixture);
    importer->autoDetectPhrases = 0;
    std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
    ASSERT_NE(song, nullptr);
    SongFragment* root = song->GetRoot();
    // Lines hold four bars and parts hold four lines, so 40 bars split into 16, 16 and 8: parts of
    // 4, 4 and 2 lines. The same cut gives the track 40 / 4 = 10 phrases.
    ASSERT_EQ(root->CountChildren(), 3);
    EXPECT_EQ(root->ChildAt(0)->CountChildren(), 4);
    EXPECT_EQ(root->ChildAt(1)->CountChildren(), 4);
    EXPECT_EQ(root->ChildAt(2)->CountChildren(), 2);
    // Cut into lines of four bars.
    ASSERT_EQ(song->CountTracks(), 1);
    EXPECT_EQ(song->TrackAt(0)->TrackPhraseCount(), 10);
}

TEST_F(MidiImporterTest, TheLongestTrackOfAFewNotesImportsInWorkAlongItsBeats) {
    // Files of a few dozen bytes at one tick a beat: two short notes 32767 beats apart, and a chord held
    // over as many. The harmony looked back over every silent beat for each beat, the phrase search
    // scanned the track for every empty passage and every start, and the gaps were cut looking for their
    // end again from each beat: minutes of work.
    MidiFixture apart(1);
    // The second note starts at 32766 and lasts one tick, so both fixtures end at beat 32767. One
    // is almost entirely silent and the other is sounding throughout, which exercises opposite
    // paths of the analysis and the phrase search.
    apart.Note(0, 0, 60, 1).Note(32766, 0, 64, 1);
    MidiFixture held(1);
    held.Note(0, 0, 60, 32767).Note(0, 0, 64, 32767).Note(0, 0, 67, 32767);
    for (const MidiFixture* fixture : {&apart, &held}) {
        auto importer = Opened(*fixture);
        importer->autoDetectPhrases = 1;
        // Opening has already analysed the file once, so the counter is cleared here and the
        // analysis is repeated on purpose to be measured together with the import.
        StepCounter::Reset();
        importer->AnalyseHarmony();
        std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
        ASSERT_NE(song, nullptr);
        // Steps are counted instead of time, so the result does not depend on the machine. The
        // budget is 64 steps a beat, about 2.1 million; work growing with the square of the beats
        // would need about a billion.
        EXPECT_LE(StepCounter::Count(), int64(64) * 32768) << (fixture == &apart ? "apart" : "held");
    }
}

TEST_F(MidiImporterTest, TempoAndLengthRulesOfTheTwoBuilders) {
    MidiFixture fixture;
    // The tempo event holds microseconds per quarter: 60000000 / 150000 = 400 BPM. The first note
    // has zero length, the second case in which the two routes differ.
    fixture.Tempo(0, 150000).Note(0, 0, 60, 0).Note(kQuarter, 0, 62, kQuarter);
    const std::string path = Save(fixture);
    std::string alert;
    // The song is not deleted here because the drop cache keeps it and hands out the same pointer
    // again for a repeated request. Songs from ImportTracks go into a unique_ptr instead.
    Song* dropped = MidiImporter::ImportFile(path.c_str(), false, &alert);
    ASSERT_NE(dropped, nullptr) << alert;
    EXPECT_FLOAT_EQ(dropped->GetRoot()->tempo, 400.0f);
    EXPECT_EQ(dropped->TrackAt(0)->TrackPhraseAt(0)->Definition()->NoteAt(0).notelength, 0);

    auto importer = Opened(fixture);
    importer->SetTrackConvert(0, ImportedMidiTrack::kKeepAbsolute);
    std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
    ASSERT_NE(song, nullptr);
    EXPECT_FLOAT_EQ(song->GetRoot()->tempo, 120.0f);
    const PhraseDefinition& notes = *song->TrackAt(0)->TrackPhraseAt(0)->Definition();
    // The page route raises the zero length to 16 ticks where the drop kept 0, and it gives tempo
    // 120 where the drop kept 400. A change that unifies the two builders would break one half of
    // this test.
    EXPECT_EQ(notes.NoteAt(0).notelength, 16);
}

TEST_F(MidiImporterTest, SplitDrumsGiveOneTrackPerPitch) {
    MidiFixture fixture;
    fixture.Name("Kit");
    for (int32 bar = 0; bar < 2; ++bar)
        fixture.Note(bar * kBar, 9, 36, 10)
            .Note(bar * kBar + kQuarter, 9, 38, 10)
            .Note(bar * kBar + 48, 9, 42, 10);
    auto importer = Opened(fixture);
    importer->channel10Option = MidiImporter::kDrumsSplit;
    importer->autoDetectPhrases = 0;
    std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
    ASSERT_EQ(song->CountTracks(), 3);
    // Tracks follow the first appearance of each pitch in time, not the pitch order: 36 at tick 0,
    // 42 at 48 and 38 at 96.
    const int32 expected[] = {36, 42, 38};
    for (int32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Track* track = song->TrackAt(i);
        EXPECT_EQ(track->GetKind(), Track::kDrumTrack);
        EXPECT_STREQ(track->GetName().Text(), "Kit");
        const PhraseDefinition& notes = *track->TrackPhraseAt(0)->Definition();
        ASSERT_EQ(notes.CountNotes(), 2);
        EXPECT_EQ(notes.NoteAt(0).noteindex, expected[i]);
        EXPECT_EQ(notes.NoteAt(1).noteindex, expected[i]);
    }
    // The model can be built again with every note.
    importer->channel10Option = MidiImporter::kDrumsJoined;
    std::unique_ptr<Song> joined(importer->ImportTracks(nullptr));
    ASSERT_EQ(joined->CountTracks(), 1);
    // Three pitches in each of two bars make 6 notes. Getting them all back shows that splitting
    // left the importer's own model untouched.
    EXPECT_EQ(joined->TrackAt(0)->TrackPhraseAt(0)->Definition()->CountNotes(), 6);
}

TEST_F(MidiImporterTest, RelativeDropLaysOutChordsAndFollowsThem) {
    MidiFixture fixture;
    for (int32 bar = 0; bar < 4; ++bar) {
        const int32 root = bar % 2 == 0 ? 0 : 7;
        for (const int32 offset : {0, 4, 7})
            fixture.Note(bar * kBar, 1, 48 + root + offset, kBar);
        // The melody note is the root of its bar, two octaves above the chord on channel 1. Being
        // a chord tone, it must be flagged as following the chord in the relative song.
        fixture.Note(bar * kBar, 0, 72 + root, kQuarter);
    }
    const std::string path = Save(fixture);
    std::string alert;
    Song* relative = MidiImporter::ImportFile(path.c_str(), true, &alert);
    ASSERT_NE(relative, nullptr) << alert;
    const std::vector<SongFragment*> sections = ChordSectionsOf(*relative);
    ASSERT_EQ(sections.size(), 4u);
    for (int32 bar = 0; bar < 4; ++bar) {
        EXPECT_EQ(sections[size_t(bar)]->position, bar * 1024);
        EXPECT_EQ(sections[size_t(bar)]->chord.base, bar % 2 == 0 ? 0 : 7);
    }
    const PhraseNote& melody = relative->TrackAt(0)->TrackPhraseAt(0)->Definition()->NoteAt(0);
    EXPECT_NE(melody.noteflags & PhraseNote::kChordNote, 0u);
    // Taken after the relative import, so the file has been read once by now. The absolute song
    // must be built from that same read, and asking for it again must return the same object.
    const int32 reads = MidiImporter::DropReads();
    Song* absolute = MidiImporter::ImportFile(path.c_str(), false, &alert);
    EXPECT_NE(absolute, relative);
    EXPECT_EQ(MidiImporter::ImportFile(path.c_str(), false, &alert), absolute);
    EXPECT_EQ(MidiImporter::DropReads(), reads);
    // Without the relative option the chords are not laid out, so a single chord section remains
    // instead of one for each bar.
    EXPECT_EQ(ChordSectionsOf(*absolute).size(), 1u);
}

TEST_F(MidiImporterTest, DropsRefuseWhatTheReaderWarnsAbout) {
    MidiFixture programs;
    programs.Program(0, 0, 5).Program(10, 0, 6).Note(20, 0, 60, 96);
    std::string alert;
    EXPECT_EQ(MidiImporter::ImportFile(Save(programs, "programs.mid").c_str(), false, &alert), nullptr);
    // The alert names the file.
    EXPECT_EQ(alert, "programs.mid:\nMultiple program changes in channel #0!");

    const std::string empty = folder.Path() + "/empty.mid";
    std::ofstream(empty).close();
    // The second attempt checks that a failed open is not remembered as a result: it must again
    // return null and give the full alert.
    for (int32 attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(MidiImporter::ImportFile(empty.c_str(), false, &alert), nullptr);
        EXPECT_EQ(alert, std::string("empty.mid:\n") + MidiImporter::kCouldNotOpen);
    }
}

// The instrument library's General MIDI programs and one SoundFont group, for the sound choices.
class MidiImportSoundTest : public MidiImporterTest {
protected:
    // This override hides the base version, which therefore has to be called explicitly to clear
    // the drop cache.
    void SetUp() override {
        MidiImporterTest::SetUp();
        const std::string db = folder.Path() + "/DB";
        std::filesystem::create_directories(db);
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete on disk before the database is built from the folder.
        std::ofstream(db + "/GeneralMIDI.qvINST", std::ios::binary)
            << "name=\"Acoustic Piano\"; kind=MIDI; _program=0; \r\n"
               "name=\"Church Organ\"; kind=MIDI; _program=19; \r\n"
               "name=\"Viola\"; kind=MIDI; _program=41; \r\n";
        std::ofstream(db + "/MIDI_Strings.qvINST", std::ios::binary)
            << "name=\"Ensemble Viola\"; kind=MIDI; _program=41; \r\n"
               "name=\"Ensemble Cello\"; kind=MIDI; _program=42; \r\n";
        std::ofstream(db + "/GeneralMIDIPercussion.qvINST", std::ios::binary)
            << "name=\"Kit\"; kind=MIDI; _program=0; _note=36; \r\n";
        // The importer looks instruments up through this global. The old pointer is kept so that
        // TearDown can restore it.
        saved = gInstrumentDB;
        library = std::make_unique<InstrumentDB>(db.c_str());
        gInstrumentDB = library.get();
    }
    // Runs before the members are destroyed, so the global no longer points to the test's database
    // when that is deleted.
    void TearDown() override { gInstrumentDB = saved; }

    RecordingSources sources;
    std::unique_ptr<InstrumentDB> library;
    InstrumentDB* saved = nullptr;
};

// Page imports and drops alike select the program of each melodic track on its output; drum tracks send
// no program change.
TEST_F(MidiImportSoundTest, ImportsAndDropsSelectTheProgramOfMelodicTracksOnly) {
    MidiFixture fixture;
    fixture.Chunk().Name("Organ").Program(0, 2, 19).Note(0, 2, 60, kQuarter);
    fixture.Chunk().Name("Drums").Note(0, 9, 36, 10);
    auto importer = Opened(fixture);
    importer->useInstrument = MidiImporter::kInstrumentGeneralMidi;
    importer->autoDetectPhrases = 0;
    // The program changes sent since the last look: one, on the organ's 0-based channel.
    const auto expectOrganProgram = [&](const char* form) {
        // Taking the calls also empties the record, so each check sees just what was sent since
        // the previous one. The count of exactly one proves that the drum track sent nothing.
        const std::vector<std::string> calls = sources.TakeCalls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& c) { return c.rfind("midi program", 0) == 0; }),
                  1)
            << form;
        EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("midi program ch2 19 ", 0) == 0; }),
                  calls.end())
            << form;
    };
    // Discards whatever was sent while the file was opened, which would otherwise be counted for
    // the import.
    sources.TakeCalls();
    std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->CountTracks(), 2);
    EXPECT_STREQ(song->TrackAt(0)->GetInstrument().name.Text(), "Church Organ");
    // The file's channel 2 counts from 0 and the track's channel from 1, so the track reports 3
    // while the message sent to the output still says ch2.
    EXPECT_EQ(song->TrackAt(0)->GetMidiChannel(), 3);
    expectOrganProgram("page import");
    EXPECT_EQ(song->TrackAt(0)->hostProgram, 0);

    // Hosted: the host program follows the record's program.
    importer->hosted = true;
    std::unique_ptr<Song> hosted(importer->ImportTracks(nullptr));
    // The host program counts from 1, so the record's program 19 becomes 20. The 0 of the import
    // that was not hosted means that no host program is set.
    EXPECT_EQ(hosted->TrackAt(0)->hostProgram, 20);
    // The hosted import may have sent calls of its own; they are cleared so that the drop below is
    // measured alone.
    sources.TakeCalls();
    // A drop takes the General MIDI program of the record as well.
    std::string alert;
    const Song* dropped = MidiImporter::ImportFile(Save(fixture, "drop.mid").c_str(), false, &alert);
    ASSERT_NE(dropped, nullptr) << alert;
    ASSERT_EQ(dropped->CountTracks(), 2);
    EXPECT_STREQ(dropped->TrackAt(0)->GetInstrument().name.Text(), "Church Organ");
    expectOrganProgram("drop");
}

// The drop cache knows a file by path, size and modification time: the same path rewritten is read
// afresh; the drum map the importer is given is its own copy, whatever becomes of the library's.
TEST_F(MidiImporterTest, DropsReadAChangedFileAgainAndDrumMapsAreCopies) {
    MidiFixture first;
    first.Note(0, 0, 60, kQuarter);
    const std::string path = Save(first, "changing.mid");
    std::string alert;
    Song* before = MidiImporter::ImportFile(path.c_str(), false, &alert);
    ASSERT_NE(before, nullptr) << alert;
    const int32 reads = MidiImporter::DropReads();
    MidiFixture second;
    // Two notes instead of one make the rewritten file longer, so the change shows in the size
    // even if both writes fall within the resolution of the modification time.
    second.Note(0, 0, 62, kQuarter).Note(kQuarter, 0, 64, kQuarter);
    Save(second, "changing.mid");
    Song* after = MidiImporter::ImportFile(path.c_str(), false, &alert);
    ASSERT_NE(after, nullptr) << alert;
    EXPECT_EQ(MidiImporter::DropReads(), reads + 1);
    EXPECT_EQ(after->TrackAt(0)->TrackPhraseAt(0)->Definition()->CountNotes(), 2);

    // Freed while another thread reads from the cache: no wait, and the next request reads afresh.
    {
        // The guard holds the cache until the closing brace. FreeDropContext has to return while
        // it is held, and the hold must be over before the next ImportFile on this thread.
        DropCacheHeld cache(path);
        ASSERT_TRUE(cache.held);
        MidiImporter::FreeDropContext();
    }
    // The file is unchanged since the last read, so without the free this request would be served
    // from the cache and the count would stay at reads + 1.
    ASSERT_NE(MidiImporter::ImportFile(path.c_str(), false, &alert), nullptr) << alert;
    EXPECT_EQ(MidiImporter::DropReads(), reads + 2);

    MidiImporter importer("midiimporter", nullptr, false);
    {
        // The map owns its notes and is deleted with them at the closing brace. The checks after
        // it would read freed memory if SetDrumMap copied just the pointers.
        auto library = std::make_unique<DrumMap>();
        library->notes.owns_notes = 1;
        for (const int16 pitch : {36, 38}) {
            auto* note = new DrumNote();
            note->note = pitch;
            std::snprintf(note->name, sizeof(note->name), "Drum %d", pitch);
            library->notes.AddItem(note);
        }
        importer.SetDrumMap(*library);
    }
    ASSERT_EQ(importer.drumMap.notes.CountItems(), 2);
    EXPECT_EQ(importer.drumMap.notes.NoteAt(1)->note, 38);
    EXPECT_STREQ(importer.drumMap.notes.NoteAt(1)->name, "Drum 38");
}

// The page's import turns controllers into lanes (at the start only: flag 0x1; later too: 0x2) and pitch
// bends into a lane of 14-bit values; a note 10 ticks before a beat keeps its start with the offset -10,
// where a drop keeps no offset.
TEST_F(MidiImporterTest, ControllersBecomeLanesAndEarlyNotesKeepTheirOffset) {
    MidiFixture fixture(256);
    fixture.Controller(0, 0, 7, 100)
        .Controller(0, 0, 10, 20)
        .Controller(1024, 0, 10, 30)
        .Bend(512, 0, 0, 64)
        .Note(246, 0, 60, 100)
        .Note(512, 0, 62, 100);
    auto importer = Opened(fixture);
    importer->autoDetectPhrases = 0;
    importer->SetTrackConvert(0, ImportedMidiTrack::kKeepAbsolute);
    std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->CountTracks(), 1);
    Track* track = song->TrackAt(0);
    // A controller lane is identified by its number alone. The pitch bend lane has no controller
    // number and reports -1, so there the status decides.
    auto lane = [&](int32 number, int32 status) -> MidiControllerLane* {
        for (int32 i = 0; i < track->ControllerLaneCount(); ++i) {
            MidiControllerLane* each = track->ControllerLaneAt(i);
            if (each->GetControllerNumber() == number && (number >= 0 || each->GetStatus() == status))
                return each;
        }
        return nullptr;
    };
    ASSERT_EQ(track->ControllerLaneCount(), 3);
    MidiControllerLane* volume = lane(7, 0);
    MidiControllerLane* pan = lane(10, 0);
    MidiControllerLane* bend = lane(-1, MidiControllerLane::kPitchBend);
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(pan, nullptr);
    ASSERT_NE(bend, nullptr);
    // Volume has one event at tick 0 and gets 0x1. Pan has a second event at 1024 and gets 0x2.
    // The mask leaves the other flag bits out of the comparison.
    EXPECT_EQ(volume->definition.flags & 0x3u, 0x1u);
    EXPECT_EQ(pan->definition.flags & 0x3u, 0x2u);
    bool found = false;
    // The two bend bytes are 0 and 64, low part first: 64 * 128 + 0 = 8192, the centre of the
    // 14-bit range. The point is searched by tick, so extra points in the lane do not matter.
    for (int32 i = 0; i < bend->points.count; ++i)
        if (bend->points.Points()[i].tick == 512) {
            found = true;
            EXPECT_FLOAT_EQ(bend->points.Points()[i].value, 8192.0f);
        }
    EXPECT_TRUE(found);
    Phrase& phrase = *track->TrackPhraseAt(0);
    const PhraseNote& early = phrase.Definition()->NoteAt(0);
    // A note's start is stored relative to its phrase, so the phrase start is added to get the
    // position in the song. It stays 246 even though the offset relates the note to the beat at
    // 256.
    EXPECT_EQ(phrase.start + early.startbeat, 246);
    EXPECT_EQ(early.startoffset, -10);

    std::string alert;
    Song* dropped = MidiImporter::ImportFile(Save(fixture, "early.mid").c_str(), false, &alert);
    ASSERT_NE(dropped, nullptr) << alert;
    EXPECT_EQ(dropped->TrackAt(0)->TrackPhraseAt(0)->Definition()->NoteAt(0).startoffset, 0);
    EXPECT_EQ(dropped->TrackAt(0)->ControllerLaneCount(), 0);
}

TEST_F(MidiImportSoundTest, TheChosenGroupGivesTheProgramOnlyOnThePage) {
    MidiFixture fixture;
    fixture.Program(0, 0, 41).Note(0, 0, 60, kQuarter);
    auto importer = Opened(fixture);
    importer->useInstrument = MidiImporter::kInstrumentSoundFont;
    importer->autoDetectPhrases = 0;
    struct Case {
        const char* group;
        const char* instrument;
    };
    // The group's own program 41; without a group chosen, the General MIDI program.
    for (const Case& c : {Case{"MIDI_Strings", "Ensemble Viola"}, Case{"", "Viola"}}) {
        // The same importer serves both cases, because ImportTracks reads the group each time it
        // is called and the opened file stays usable.
        importer->soundFontGroup = c.group;
        std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
        ASSERT_NE(song, nullptr);
        EXPECT_STREQ(song->TrackAt(0)->GetInstrument().name.Text(), c.instrument) << c.group;
    }
    // A drop has no group: the General MIDI program.
    std::string alert;
    Song* dropped = MidiImporter::ImportFile(Save(fixture, "viola.mid").c_str(), false, &alert);
    ASSERT_NE(dropped, nullptr) << alert;
    EXPECT_STREQ(dropped->TrackAt(0)->GetInstrument().name.Text(), "Viola");
}

// Hosted, the drums joined in one track play through the host's output even when a SoundFont group is
// chosen; a drum record of its own still takes the group's kit.
TEST_F(MidiImportSoundTest, HostedJoinedDrumsPlayThroughTheHostOutput) {
    std::ofstream(folder.Path() + "/DB/MIDI_Kits.qvINST", std::ios::binary)
        << "name=\"Studio Kit\"; kind=MIDI; _program=0; _bank=128; \r\n";
    // The new kit file was written after SetUp had built its database, so a fresh one is needed.
    // The assignment deletes the old database, and the global must be moved to the new one before
    // the next lookup.
    library = std::make_unique<InstrumentDB>((folder.Path() + "/DB").c_str());
    gInstrumentDB = library.get();
    ASSERT_TRUE(BridgeConnection::RebuildVSTOutputInstruments(library.get(), {{1, "Host"}}));
    // The name is copied as text because the cases below compare it with instruments of imported
    // songs.
    const std::string host = library->VSTOutputInstrument()->name.Text();
    MidiFixture fixture;
    fixture.Chunk().Name("Kit").Note(0, 9, 36, 10);
    auto importer = Opened(fixture);
    importer->useInstrument = MidiImporter::kInstrumentSoundFont;
    importer->soundFontGroup = "MIDI_Kits";
    importer->autoDetectPhrases = 0;
    importer->hosted = true;
    struct Case {
        int32 option;
        std::string instrument;
    };
    for (const Case& c :
         {Case{MidiImporter::kDrumsJoined, host}, Case{MidiImporter::kDrumsIntact, "Studio Kit"}}) {
        importer->channel10Option = c.option;
        std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song->CountTracks(), 1);
        EXPECT_EQ(song->TrackAt(0)->GetInstrument().name.Text(), c.instrument) << c.option;
    }
}

TEST_F(MidiImporterTest, AnalysisOnTheWorkerSwapsInCompleteResults) {
    MidiFixture fixture;
    for (int32 bar = 0; bar < 8; ++bar)
        for (const int32 offset : {0, 4, 7})
            fixture.Note(bar * kBar, 0, 60 + offset, kBar);
    fixture.Chunk().Note(0, 1, 40, 8 * kBar);
    auto importer = Opened(fixture);
    ASSERT_EQ(importer->Results().chords.size(), 1u);
    // Requests pile up while one runs: at most one waits, and the last state wins.
    importer->SetTrackAnalyse(0, false);
    // The first requests see the triad track switched off and the last one sees it on again. The
    // worker may or may not have begun by then, so the test checks just the state after waiting.
    importer->StartAnalysis();
    importer->StartAnalysis();
    importer->SetTrackAnalyse(0, true);
    importer->StartAnalysis();
    importer->WaitForAnalysis();
    EXPECT_FALSE(importer->AnalysisRunning());
    const MidiImporter::Snapshot results = importer->Results();
    ASSERT_EQ(results.chords.size(), 1u);
    // All eight bars hold the same triad, and the bass E on the second track belongs to it, so a
    // complete result is one chord of 8 * 1024 ticks.
    EXPECT_EQ(results.chords[0].length, 8 * 1024);
}

TEST_F(MidiImporterTest, ARepeatedRiffBecomesGroupsOfBars) {
    const int32 riff[4][4] = {{60, 62, 64, 65}, {67, 65, 64, 62}, {60, 64, 67, 72}, {71, 69, 67, 65}};
    MidiFixture fixture;
    fixture.Name("Riff");
    // Four bars played four times give 16 bars. Each note ends 8 ticks before the next beat, so
    // neighbouring notes never overlap.
    for (int32 time = 0; time < 4; ++time)
        for (int32 bar = 0; bar < 4; ++bar)
            for (int32 beat = 0; beat < 4; ++beat)
                fixture.Note((time * 4 + bar) * kBar + beat * kQuarter, 0, riff[bar][beat], kQuarter - 8);
    for (const int32 ghosts : {0, 1}) {
        SCOPED_TRACE(ghosts);
        // A static option, so it applies to importers created later as well; it is set back to 0
        // after the loop to keep other tests unaffected.
        MidiImportOptions::useGhostPhrases = ghosts;
        auto importer = Opened(fixture);
        importer->SetTrackConvert(0, ImportedMidiTrack::kKeepAbsolute);
        std::unique_ptr<Song> song(importer->ImportTracks(nullptr));
        Track* track = song->TrackAt(0);
        ASSERT_EQ(track->TrackPhraseCount(), 16);
        std::map<std::string, int32> names;
        for (int32 i = 0; i < 16; ++i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            names[phrase->Definition()->name.Text()] += 1;
            EXPECT_EQ(phrase->length, 1024);
            const std::string expected = "Riff " + std::to_string(i % 4 + 1);
            EXPECT_EQ(phrase->Definition()->name.Text(), expected);
            // The first four bars are the originals. With the option on, bars 4 to 15 repeat them
            // and refer to a source phrase; with it off, every bar stands alone but keeps the same
            // name, so bar 5 is "Riff 2" either way.
            EXPECT_EQ(phrase->source != nullptr, ghosts == 1 && i >= 4);
        }
        EXPECT_EQ(names.size(), 4u);
    }
    MidiImportOptions::useGhostPhrases = 0;
}

TEST(MidiPhraseDetection, PassagesCompare) {
    auto notes = [](std::initializer_list<std::pair<int32, int32>> list) {
        std::vector<PhraseNote> out;
        for (const auto& [start, pitch] : list) {
            PhraseNote note(start, 200, pitch, 100);
            out.push_back(note);
        }
        return out;
    };
    const auto a = notes({{0, 60}, {256, 62}, {512, 64}, {768, 65}, {1024, 67}, {1280, 69}});
    // The result is 1 for passages taken as the same, 2 for similar ones and 0 for different ones.
    // A start shifted by 10 ticks still counts as the same, while 20 ticks make it merely similar.
    EXPECT_EQ(ComparePassages(a, a), 1);
    EXPECT_EQ(ComparePassages(a, notes({{10, 60}, {256, 62}, {512, 64}, {768, 65}, {1024, 67}, {1280, 69}})),
              1);
    EXPECT_EQ(ComparePassages(a, notes({{20, 60}, {256, 62}, {512, 64}, {768, 65}, {1024, 67}, {1280, 69}})),
              2);
    // The starts are the same, but the pitches rise by 1, 1, 2, 3, 3 and 2 semitones, so matching
    // rhythm alone does not make passages similar.
    EXPECT_EQ(ComparePassages(a, notes({{0, 61}, {256, 63}, {512, 66}, {768, 68}, {1024, 70}, {1280, 71}})),
              0);
}

} // namespace

namespace {

// Held chords count in the beat they start in; the melody's chord tones carry the chord on.
TEST_F(MidiImporterTest, AProgressionUnderAMelodyGivesAChordPerBar) {
    const int32 roots[] = {0, 7, 9, 5};
    MidiFixture fixture;
    for (int32 bar = 0; bar < 4; ++bar) {
        // The melody alternates between the root and the fifth of its bar, so the later beats,
        // where no new chord note starts, still fit the chord and do not split it.
        for (int32 beat = 0; beat < 4; ++beat)
            fixture.Note(bar * kBar + beat * kQuarter, 0, 72 + roots[bar] + (beat % 2) * 7, 88);
        // The bar on 9 takes a minor third (57, 60, 64) and the others a major one, which gives C,
        // G, A minor and F.
        for (const int32 offset : {0, roots[bar] == 9 ? 3 : 4, 7})
            fixture.Note(bar * kBar, 1, 48 + roots[bar] + offset, kBar);
    }
    auto importer = Opened(fixture);
    const MidiImporter::Snapshot results = importer->Results();
    std::vector<int32> bases;
    for (const Chord& chord : results.chords)
        bases.push_back(chord.base);
    EXPECT_EQ(bases, (std::vector<int32>{0, 7, 9, 5}));
    EXPECT_EQ(results.chords.back().start, 3 * 1024);
    EXPECT_EQ(results.chords.back().length, 1024);
}

} // namespace

// A drop takes the first of the first sixteen tracks that holds a phrase: past empty tracks, never past
// the sixteenth.
TEST(MidiImporterDrops, TheFirstPhraseOfTheFirstSixteenTracksIsTaken) {
    struct Case {
        int32 tracks;
        int32 holding;
        bool found;
    };
    // Indexes count from 0: holding 15 is the sixteenth track and is found, holding 16 is the
    // seventeenth and is not. With -1 no track gets a phrase, so the result must be null.
    for (const Case& c : {Case{3, 2, true}, Case{16, 15, true}, Case{17, 16, false}, Case{2, -1, false}}) {
        Song song;
        songtest::Build(song, {songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F"})})});
        for (int32 t = 0; t < c.tracks; ++t) {
            Track* track = song.CreateTrack(nullptr, 0);
            if (t != c.holding)
                continue;
            PhraseDefinition notes;
            // The start depends on the track index, which lets the check at the end tell which
            // track the phrase came from.
            notes.AddNote(PhraseNote(8 * t, 64, 60, 100));
            notes.length = 256;
            ASSERT_TRUE(track->AddPhrase(new Phrase(&notes), 512));
        }
        std::unique_ptr<Phrase> taken = MidiImporter::FirstDroppedPhrase(song, 1024);
        ASSERT_EQ(taken != nullptr, c.found) << c.tracks << " " << c.holding;
        if (taken == nullptr)
            continue;
        // The phrase was placed at 512 in its song but comes back at the requested 1024. It
        // belongs to no track and the caller owns it, so it can outlive the song it was taken
        // from.
        EXPECT_EQ(taken->start, 1024);
        EXPECT_EQ(taken->track, nullptr);
        ASSERT_EQ(taken->definition.CountNotes(), 1);
        EXPECT_EQ(taken->definition.NoteAt(0).startbeat, 8 * c.holding) << "the holding track's";
    }
}

namespace {

// A note adds only to the beat it starts in: a chord held through its bar under a melody names its first
// beat, and the melody's later beats are named by themselves (C D E by the smallest chord that holds them).
TEST_F(MidiImporterTest, AHeldChordAddsOnlyToTheBeatItStartsIn) {
    struct Bar {
        std::vector<int32> chord, tune;
    };
    // The first tune moves through D, C and E after its opening beat and leaves the held triad.
    // The second uses just F and A, both tones of its chord, and serves as the contrast.
    const Bar bars[] = {{{48, 52, 55}, {72, 74, 72, 76}}, {{53, 57, 60}, {77, 81, 77, 81}}};
    MidiFixture fixture;
    for (int32 bar = 0; bar < 2; ++bar) {
        for (int32 beat = 0; beat < 4; ++beat)
            fixture.Note(bar * kBar + beat * kQuarter, 0, bars[bar].tune[size_t(beat)], kQuarter);
        for (const int32 pitch : bars[bar].chord)
            fixture.Note(bar * kBar, 1, pitch, kBar);
    }
    auto importer = Opened(fixture);
    std::vector<std::string> found;
    for (const Chord& chord : importer->Results().chords)
        found.push_back(std::string(chord.name) + " on " + std::to_string(chord.base) + " at " +
                        std::to_string(chord.start) + " for " + std::to_string(chord.length));
    // Beats 1 to 3 of the first bar hold the classes 2, 0 and 4. The augmented seventh on 4 has
    // the classes 4, 8, 0 and 2, so it covers them and spans 3 * 256 = 768 ticks. The F chord
    // lasts its whole bar.
    EXPECT_EQ(found, (std::vector<std::string>{"Major on 0 at 0 for 256", "Augmented 7th on 4 at 256 for 768",
                                               "Major on 5 at 1024 for 1024"}));
}

} // namespace
