#include "BaseClasses/Core/StandardMidiFile.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "SongTestSupport.h"
#include "fuzz/SongFileFixtures.h"
#include "support/TempFolder.h"

#include "BaseClasses/Phrases/Phrase.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace songtest;
namespace fs = std::filesystem;

struct FileEvent {
    int64 time;
    uint8 status;
    std::vector<uint8> data;
};

std::vector<uint8> FileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

uint32 BigEndian(const std::vector<uint8>& bytes, size_t at) {
    return uint32(bytes[at]) << 24 | uint32(bytes[at + 1]) << 16 | uint32(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The events of every track chunk of the file, absolute times, meta events with status 0xFF and their type
// first in data.
std::vector<std::vector<FileEvent>> Tracks(const std::vector<uint8>& bytes) {
    std::vector<std::vector<FileEvent>> tracks;
    size_t at = 14;
    while (at + 8 <= bytes.size() &&
           std::string(bytes.begin() + int64(at), bytes.begin() + int64(at) + 4) == "MTrk") {
        const size_t end = at + 8 + BigEndian(bytes, at + 4);
        size_t p = at + 8;
        int64 time = 0;
        std::vector<FileEvent> events;
        while (p < end && p < bytes.size()) {
            int64 delta = 0;
            while (p < end && (bytes[p] & 0x80) != 0)
                delta = (delta << 7) | (bytes[p++] & 0x7F);
            delta = (delta << 7) | bytes[p++];
            time += delta;
            FileEvent event{time, bytes[p++], {}};
            size_t count = 0;
            if (event.status == 0xFF) {
                event.data.push_back(bytes[p++]);
                count = bytes[p++];
            } else {
                count = (event.status & 0xF0) == 0xC0 || (event.status & 0xF0) == 0xD0 ? 1 : 2;
            }
            event.data.insert(event.data.end(), bytes.begin() + int64(p), bytes.begin() + int64(p + count));
            p += count;
            events.push_back(event);
        }
        tracks.push_back(events);
        at = end;
    }
    return tracks;
}

class SongMidiExportTest : public SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        song.GetRoot()->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F"})}));
        song.InvalidateAll();
        song.UpdateStructure();
        track = song.CreateTrack(nullptr, 0);
        track->SetName("Keys");
        track->SetMidiChannel(3);
        Phrase* phrase = songfixture::ChordPhrase(2);
        ASSERT_TRUE(track->AddPhrase(phrase, 0));
    }

    TempFolder folder;
    Song song;
    Track* track = nullptr;
};

TEST_F(SongMidiExportTest, OneTrackFileLayoutAndTiming) {
    const std::string path = folder / "one.mid";
    ASSERT_EQ(song.ExportTrackMidiFile(path.c_str(), track->GetId(), 0, 0), 0);
    const std::vector<uint8> bytes = FileBytes(path);
    const std::vector<uint8> header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 0x60};
    ASSERT_GE(bytes.size(), header.size());
    EXPECT_EQ(std::vector<uint8>(bytes.begin(), bytes.begin() + 14), header);

    const std::vector<std::vector<FileEvent>> tracks = Tracks(bytes);
    ASSERT_EQ(tracks.size(), 2u);
    bool tempo = false;
    for (const FileEvent& event : tracks[0]) {
        if (event.status == 0xFF && event.data[0] == 0x51)
            tempo = event.data == std::vector<uint8>{0x51, 0x07, 0xA1, 0x20};
    }
    EXPECT_TRUE(tempo);

    // One note per beat at 96 MIDI ticks per beat, on channel 3 (2 counted from 0).
    std::vector<int64> onsets;
    int32 open = 0;
    for (const FileEvent& event : tracks[1]) {
        if (event.status == 0x92) {
            onsets.push_back(event.time);
            ++open;
        } else if (event.status == 0x82) {
            --open;
        } else if (event.status != 0xFF) {
            EXPECT_EQ(event.status & 0x0F, 2) << int(event.status);
        }
    }
    ASSERT_EQ(onsets.size(), 8u);
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_EQ(onsets[i], int64(i) * 96);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(tracks[1].back().status, 0xFF);
}

TEST_F(SongMidiExportTest, ConductorTrackCarriesSignatureTempoAndChordMarkersOfTheRange) {
    // Sections C at 0 and F at 1024, a repetition line at 2048 (G then C) and one beyond the range.
    song.GetRoot()->AddChild(Node("Part 2", {LineOf("Line 2", {"G", "C"}, 512), LineOf("Line 3", {"Am"})}));
    song.GetRoot()->tempo = 120.0f;
    song.GetRoot()->beatsPerBar = 4;
    song.InvalidateAll();
    song.UpdateStructure();
    ModelSettings::Set(ModelSetting::kExportChordsAsMarkers, 1);
    const std::string path = folder / "markers.mid";
    ASSERT_EQ(song.ExportMidiFile(path.c_str(), 512, 2560), 0);
    ModelSettings::Set(ModelSetting::kExportChordsAsMarkers, 0);
    const std::vector<std::vector<FileEvent>> tracks = Tracks(FileBytes(path));
    ASSERT_FALSE(tracks.empty());
    std::vector<std::vector<uint8>> metas;
    std::vector<std::pair<int64, std::string>> markers;
    for (const FileEvent& event : tracks[0]) {
        ASSERT_EQ(event.status, 0xFF);
        if (event.data[0] == 0x06)
            markers.emplace_back(event.time, std::string(event.data.begin() + 1, event.data.end()));
        else if (event.data[0] == 0x58 || event.data[0] == 0x51)
            metas.push_back(event.data);
    }
    EXPECT_EQ(metas,
              (std::vector<std::vector<uint8>>{{0x58, 0x04, 0x02, 0x18, 0x08}, {0x51, 0x07, 0xA1, 0x20}}));
    // The section under way at the start gets time 0; the rest (96 ticks a beat), those after the range
    // too.
    ASSERT_EQ(markers.size(), 5u);
    EXPECT_EQ(markers[0].first, 0);
    EXPECT_EQ(markers[1].first, (1024 - 512) * 3 / 8);
    EXPECT_EQ(markers[2].first, (2048 - 512) * 3 / 8);
    EXPECT_EQ(markers[3].first, (2560 - 512) * 3 / 8);
    EXPECT_EQ(markers[4].first, (3072 - 512) * 3 / 8);
    EXPECT_EQ(markers[0].second.substr(0, 1), "C");
    EXPECT_EQ(markers[1].second.substr(0, 1), "F");
    EXPECT_EQ(markers[2].second.substr(0, 1), "G");
}

// A marker names the section's own chord: one that sets none is marked "---", though its line's chord plays
// there, so a reader sees where the sections left the chord open.
TEST_F(SongMidiExportTest, ASectionWithoutItsOwnChordIsMarkedWithDashes) {
    SongFragment* inherits = LineOf("Line 2", {"", "G"});
    inherits->chord = Chord::ChordFromText("Dm");
    song.GetRoot()->AddChild(Node("Part 2", {inherits, LineOf("Line 3", {"Dm"})}));
    song.InvalidateAll();
    song.UpdateStructure();
    ModelSettings::Set(ModelSetting::kExportChordsAsMarkers, 1);
    const std::string path = folder / "inherited.mid";
    ASSERT_EQ(song.ExportMidiFile(path.c_str(), 0, 0), 0);
    ModelSettings::Set(ModelSetting::kExportChordsAsMarkers, 0);
    const std::vector<std::vector<FileEvent>> tracks = Tracks(FileBytes(path));
    ASSERT_FALSE(tracks.empty());
    std::vector<std::string> markers;
    for (const FileEvent& event : tracks[0])
        if (event.status == 0xFF && event.data[0] == 0x06)
            markers.emplace_back(event.data.begin() + 1, event.data.end());
    ASSERT_EQ(markers.size(), 5u);
    EXPECT_EQ(markers[2], "---");
    EXPECT_EQ(markers[3].substr(0, 1), "G");
    EXPECT_EQ(markers[4].substr(0, 2), "Dm") << markers[4];
}

// Every track of a file ends where the composition or the range ends, so a file whose last bar is silent
// lasts as long as the composition; muted and empty tracks too.
TEST_F(SongMidiExportTest, EveryTrackEndsAtTheCompositionsEnd) {
    song.GetRoot()->AddChild(Node("Part 2", {LineOf("Line 2", {"G"})}));
    song.InvalidateAll();
    song.UpdateStructure();
    Track* muted = song.CreateTrack(nullptr, 0);
    muted->SetMuted(true);
    const int64 songEnd = int64(song.GetRoot()->length) * 3 / 8;
    ASSERT_GT(songEnd, 8 * 96) << "the last bar holds no note";
    const struct {
        int32 from, to;
        int64 end;
    } cases[] = {{0, 0, songEnd}, {256, 1280, 384}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        const std::string path = folder / "end.mid";
        ASSERT_EQ(song.ExportMidiFile(path.c_str(), c.from, c.to), 0);
        const std::vector<std::vector<FileEvent>> tracks = Tracks(FileBytes(path));
        ASSERT_EQ(tracks.size(), 3u);
        for (const std::vector<FileEvent>& events : tracks) {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back().status, 0xFF);
            EXPECT_EQ(events.back().data[0], 0x2F);
            EXPECT_EQ(events.back().time, c.end);
        }
    }
}

// A SoundFont track's bank and program are written only for a library file of a full General MIDI set: in a
// small SoundFont the same program picks another sound in another player.
TEST_F(SongMidiExportTest, SoundFontProgramsAreWrittenOnlyForAFullSet) {
    const fs::path db = fs::path(folder.Path()) / "DB";
    fs::create_directories(db);
    const struct {
        const char* file;
        int32 records;
        bool programs;
    } cases[] = {{"Full.sf2", 130, true}, {"Small.sf2", 3, false}};
    for (const auto& c : cases) {
        std::string lines;
        for (int32 i = 0; i < c.records; ++i)
            lines += "name=\"P" + std::to_string(i) + "\"; _file=\"" + c.file +
                     "\"; kind=SF2; _program=" + std::to_string(i % 128 + (i == 0 ? 5 : 0)) +
                     "; _bank=" + std::to_string(i / 128) + "; \r\n";
        std::ofstream(db / (std::string(c.file) + ".qvINST"), std::ios::binary) << lines;
        std::ofstream(db / c.file, std::ios::binary) << "RIFF";
    }
    InstrumentDB library(db.c_str());
    gInstrumentDB = &library;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(library.LoadInstrumentFileOf((db / c.file).c_str(), 0), 1);
        const Instrument* instrument = library.InstrumentInGroup(c.file, 0);
        ASSERT_NE(instrument, nullptr);
        track->GetInstrument().CopyFields(*instrument);
        const std::string path = folder / "sf.mid";
        ASSERT_EQ(song.ExportTrackMidiFile(path.c_str(), track->GetId(), 0, 0), 0);
        const std::vector<std::vector<FileEvent>> tracks = Tracks(FileBytes(path));
        ASSERT_EQ(tracks.size(), 2u);
        int32 programChanges = 0;
        for (const FileEvent& event : tracks[1])
            if ((event.status & 0xF0) == 0xC0) {
                ++programChanges;
                EXPECT_EQ(event.data, std::vector<uint8>{5});
            }
        EXPECT_EQ(programChanges, c.programs ? 1 : 0);
    }
    // The track outlives this library: it keeps no record of it.
    track->GetInstrument().CopyFields(Instrument());
    gInstrumentDB = nullptr;
}

// Under an automatic scale a marker names its chord in the scale the composition stores, as the tempo track's
// other readers see it, not in one derived from the chord itself (every chord would then read as a tonic).
TEST_F(SongMidiExportTest, MarkersUnderAnAutomaticScaleNameTheChordInTheStoredScale) {
    SongFragment* root = song.GetRoot();
    root->scale = Scale("Auto", 7, Scale::kMajorTable);
    root->scale.base = 2;
    root->chordNotation = kNotationTraditional;
    SongFragment* line = LineOf("Line 2", {"F#"});
    root->AddChild(Node("Part 2", {line}));
    song.InvalidateAll();
    song.UpdateStructure();
    Chord chord = *line->ChildAt(0)->GetChord();
    const std::string stored =
        chord.FormatName(kNotationTraditional, &root->scale, true, false, nullptr, false, false, nullptr);
    Scale derived = root->scale;
    derived.SetFromChord(chord);
    ASSERT_NE(stored, std::string(chord.FormatName(kNotationTraditional, &derived, true, false, nullptr,
                                                   false, false, nullptr)));
    ModelSettings::Set(ModelSetting::kExportChordsAsMarkers, 1);
    const std::string path = folder / "auto.mid";
    ASSERT_EQ(song.ExportMidiFile(path.c_str(), 0, 0), 0);
    ModelSettings::Set(ModelSetting::kExportChordsAsMarkers, 0);
    const std::vector<std::vector<FileEvent>> tracks = Tracks(FileBytes(path));
    ASSERT_FALSE(tracks.empty());
    std::vector<std::string> markers;
    for (const FileEvent& event : tracks[0])
        if (event.status == 0xFF && event.data[0] == 0x06)
            markers.emplace_back(event.data.begin() + 1, event.data.end());
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[2], stored);
}

TEST_F(SongMidiExportTest, RangeShiftsTimesAndClosesSoundingNotes) {
    const std::string path = folder / "range.mid";
    // From beat 1 to the middle of beat 2: one note starts at 0 and is still sounding at the end.
    ASSERT_EQ(song.ExportTrackMidiFile(path.c_str(), track->GetId(), 256, 640), 0);
    const std::vector<std::vector<FileEvent>> tracks = Tracks(FileBytes(path));
    ASSERT_EQ(tracks.size(), 2u);
    std::vector<std::pair<int64, uint8>> notes;
    for (const FileEvent& event : tracks[1]) {
        if ((event.status & 0xE0) == 0x80)
            notes.emplace_back(event.time, uint8(event.status & 0xF0));
    }
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[0], (std::pair<int64, uint8>(0, 0x90)));
    EXPECT_EQ(notes[1], (std::pair<int64, uint8>(72, 0x80)));
    EXPECT_EQ(notes[2], (std::pair<int64, uint8>(96, 0x90)));
    // The note of beat 2 is closed at (384 * 3 - 3) / 8.
    EXPECT_EQ(notes.back(), (std::pair<int64, uint8>((384 * 3 - 3) / 8, 0x80)));
}

TEST_F(SongMidiExportTest, WholeSongHasATrackPerSongTrackAndSkipsMutedOnes) {
    Track* muted = song.CreateTrack(nullptr, 0);
    Phrase* phrase = songfixture::ChordPhrase(1);
    ASSERT_TRUE(muted->AddPhrase(phrase, 0));
    muted->SetMuted(true);
    const std::string path = folder / "song.mid";
    ASSERT_EQ(song.ExportMidiFile(path.c_str(), 0, 0), 0);
    const std::vector<uint8> bytes = FileBytes(path);
    EXPECT_EQ(bytes[11], 3);
    const std::vector<std::vector<FileEvent>> tracks = Tracks(bytes);
    ASSERT_EQ(tracks.size(), 3u);
    // The muted track's chunk holds the end of track alone.
    ASSERT_EQ(tracks[2].size(), 1u);
    EXPECT_GT(tracks[1].size(), 8u);
    EXPECT_EQ(song.ExportMidiFile((folder / "no/such/dir.mid").c_str(), 0, 0), -1);
}

std::string FileText(const std::string& path) {
    const std::vector<uint8> bytes = FileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Two parts: 4/4 at 120 BPM with the sections C and F, then 3/4 at 90 BPM with G and a section without
// chord.
class SongTextExportTest : public SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        SongFragment* second = Node("Part 2", {LineOf("Line 2", {"G", ""}, 768)});
        second->tempo = 90.0f;
        second->beatsPerBar = 3;
        Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F"})}), second});
    }

    TempFolder folder;
    Song song;
};

// The tempo and time signature events of a file as the project's reader reports them: (MIDI time,
// "tempo" microseconds or "signature" numerator/denominator power).
struct TimingEvent {
    int64 time;
    std::string what;
    bool operator==(const TimingEvent&) const = default;
};
void PrintTo(const TimingEvent& event, std::ostream* out) {
    *out << event.time << " " << event.what;
}
std::vector<uint8> gReadBytes;
size_t gReadAt = 0;
std::vector<TimingEvent> gTiming;

std::vector<TimingEvent> ReadTiming(const std::string& path) {
    gReadBytes = FileBytes(path);
    gReadAt = 0;
    gTiming.clear();
    ResetMidiFileHooks();
    Mf_getc = [] { return gReadAt < gReadBytes.size() ? int32(gReadBytes[gReadAt++]) : -1; };
    Mf_tempo = [](int32 t) { gTiming.push_back({Mf_currtime, "tempo " + std::to_string(t)}); };
    Mf_timesig = [](int32 n, int32 d, int32, int32) {
        gTiming.push_back({Mf_currtime, "signature " + std::to_string(n) + "/" + std::to_string(d)});
    };
    mfread();
    ResetMidiFileHooks();
    return gTiming;
}

TEST_F(SongTextExportTest, MidiExportWritesEachTempoAndSignatureChangeWhereItStarts) {
    const struct {
        int32 from, to;
        std::vector<TimingEvent> timing;
    } cases[] = {
        // Part 2 (90 BPM, 3/4) starts at tick 2048, MIDI time 768.
        {0, 0, {{0, "signature 4/2"}, {0, "tempo 500000"}, {768, "signature 3/2"}, {768, "tempo 666666"}}},
        {0, 1024, {{0, "signature 4/2"}, {0, "tempo 500000"}}},
        {2048 + 256, 3584, {{0, "signature 3/2"}, {0, "tempo 666666"}}},
        {1024,
         3584,
         {{0, "signature 4/2"}, {0, "tempo 500000"}, {384, "signature 3/2"}, {384, "tempo 666666"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        const std::string path = folder / "timing.mid";
        ASSERT_EQ(song.ExportMidiFile(path.c_str(), c.from, c.to), 0);
        EXPECT_EQ(ReadTiming(path), c.timing);
    }
}

TEST_F(SongTextExportTest, BarBeatTickCountsBarsAcrossSignaturesAndAfterTheCountIn) {
    const struct {
        int32 tick;
        const char* text;
    } cases[] = {
        {0, "1.1.000"},    {255, "1.1.255"},        {1024 + 512 + 7, "2.3.007"},
        {2048, "3.1.000"}, {2048 + 767, "3.3.255"}, {2048 + 768 + 256, "4.2.000"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(song.FormatBarBeatTick(c.tick).Text(), c.text) << c.tick;
    song.SetCountIn(1024, false);
    EXPECT_STREQ(song.FormatBarBeatTick(1024).Text(), "1.1.000");
    EXPECT_STREQ(song.FormatBarBeatTick(256).Text(), "0.2.000");
}

TEST_F(SongTextExportTest, ChordTextNamesScaleTempoAndSignatureWhereTheyChange) {
    const std::string path = folder / "chords.txt";
    ASSERT_EQ(song.ExportChordText(path.c_str()), 0);
    Scale scale(*song.GetRoot()->GetScale());
    const std::string head =
        std::string("1.1.000  ") + scale.ReadableName() + "   Tempo=120 BPM   Signature=4/X   \r\n";
    EXPECT_EQ(FileText(path), head + "1.1.000  C\r\n"
                                     "2.1.000  F\r\n"
                                     "3.1.000  Tempo=90 BPM   Signature=3/X   \r\n"
                                     "3.1.000  G\r\n"
                                     "4.1.000  ---\r\n");
    EXPECT_NE(std::string(scale.ReadableName()), "");
    EXPECT_EQ(song.ExportChordText((folder / "no/such/dir.txt").c_str()), -1);
}

// The chord text names the chord in force where a section sets none ("---" only where no chord is), and a
// part that sets a scale again starts a line with it, though it equals the one before.
TEST_F(SongTextExportTest, ChordTextNamesTheChordInForceAndEveryScaleThatIsSet) {
    SongFragment* line = LineOf("Line 3", {"", "Am"}, 768);
    line->chord = Chord::ChordFromText("Dm");
    SongFragment* third = Node("Part 3", {line});
    third->tempo = 90.0f;
    third->beatsPerBar = 3;
    third->scale = *song.GetRoot()->GetScale();
    song.GetRoot()->AddChild(third);
    song.InvalidateAll();
    song.UpdateStructure();
    const std::string path = folder / "chords.txt";
    ASSERT_EQ(song.ExportChordText(path.c_str()), 0);
    Scale scale(third->scale);
    const std::string text = FileText(path);
    const std::string tail =
        std::string("5.1.000  ") + scale.ReadableName() + "   \r\n5.1.000  Dm\r\n" + "6.1.000  Am\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_NE(text.find("4.1.000  ---\r\n"), std::string::npos) << "no chord is in force there";
}

TEST_F(SongTextExportTest, EventDumpListsEachTracksProgramAndRenderedNotes) {
    Track* keys = song.CreateTrack(nullptr, 0);
    keys->SetMidiChannel(3);
    keys->GetInstrument().program = 5;
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(1024);
    for (const int32 start : {0, 512}) {
        PhraseNote note(start, 128, 60 + start / 256, -1);
        note.noteflags = PhraseNote::kFixedPitch;
        phrase->definition.AddNote(note);
    }
    ASSERT_TRUE(keys->AddPhrase(phrase, 0));
    Track* drums = song.CreateTrack(nullptr, 0);
    drums->SetMidiChannel(10);

    const std::string path = folder / "events.txt";
    ASSERT_EQ(song.DumpEventsText(path.c_str()), 0);
    EXPECT_EQ(FileText(path), "Track 0: midi_channel=2  length=3584 (14 beats)\n"
                              "0: PRGCHG  ch2  data[0]=5\n"
                              "0: note on  ch2  data[0]=60  data[1]=127\n"
                              "48: note off  ch2  data[0]=60  data[1]=127\n"
                              "144: note on  ch2  data[0]=62  data[1]=127\n"
                              "48: note off  ch2  data[0]=62  data[1]=127\n"
                              "Track 1: midi_channel=9  length=3584 (14 beats)\n");
    EXPECT_EQ(song.DumpEventsText((folder / "no/such/dir.txt").c_str()), -1);
}

} // namespace
