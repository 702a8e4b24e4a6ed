#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/SongTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace songtest;

// Appends a drum note the map owns.
void AddDrumNote(DrumMap& map, const char* name, int16 pitch) {
    auto* note = new DrumNote();
    std::snprintf(note->name, sizeof(note->name), "%s", name);
    note->note = pitch;
    note->show = 1;
    map.notes.owns_notes = 1;
    map.notes.AddItem(note);
}

// A song of C major sections, a track in it, and phrases of absolute notes rendered against C.
class PhraseMagnetTest : public SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        song.GetRoot()->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F", "G", "C"})}));
        song.InvalidateAll();
        song.UpdateStructure();
        track.song = &song;
    }

    std::unique_ptr<Phrase> Absolute(const std::vector<PhraseNote>& notes, int32 length = 1024) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        phrase->SetLength(length);
        phrase->track = &track;
        for (const PhraseNote& note : notes)
            phrase->definition.AddNote(note);
        phrase->processed.CopyFrom(phrase->definition, false);
        Phrase::RenderNotes(*phrase, 0, length, &chord, &scale, true, false, false);
        return phrase;
    }

    static std::vector<int32> Pitches(const Phrase& phrase) {
        std::vector<int32> pitches;
        for (const PhraseNote& note : phrase.processed.notes)
            pitches.push_back(note.pitch);
        return pitches;
    }

    static GeneratorDescriptor Envelope(float value) {
        GeneratorDescriptor envelope;
        ParameterDefinition definition;
        definition.key = "env";
        envelope.AddParameter(definition, value);
        return envelope;
    }

    int32 InvalidateCalls() const {
        return int32(std::count(track.calls.begin(), track.calls.end(), "InvalidateAll+regenerate"));
    }

    Song song;
    FakePhraseTrack track;
    Chord chord = Chord::ChordFromText("C");
    Scale scale{"Major", 0, nullptr};
};

// The previous phrase ends with 60, 64 and 67; this one starts with 55 and 62. The pairs are (64, 55) and
// (67, 62): +7 brings them to 62 and 69 (signed distance 0, total 4); at +10 the total grows to 6.
TEST_F(PhraseMagnetTest, MinimizeNoteDistancePairsTheHighestNotes) {
    auto previous = Absolute({PhraseNote(0, 768, 48, 100), PhraseNote(768, 256, 60, 100),
                              PhraseNote(768, 256, 64, 100), PhraseNote(768, 256, 67, 100)});
    auto phrase =
        Absolute({PhraseNote(0, 256, 55, 100), PhraseNote(0, 256, 62, 100), PhraseNote(512, 256, 40, 100)});
    phrase->transpose = 3;
    phrase->magnet = Phrase::kMagnetMinimizeDistance;
    phrase->RunMagnet(previous.get(), &chord, &scale, nullptr);
    EXPECT_EQ(phrase->transpose, 7);
    EXPECT_EQ(Pitches(*phrase), (std::vector<int32>{62, 69, 47})) << "rendered with the kept transposition";
    // Reset, +1..+10 upward, -1 downward (A grows at once), the result.
    EXPECT_EQ(InvalidateCalls(), 13);

    // The first notes start after 0: those at the earliest onset pair up.
    auto late = Absolute(
        {PhraseNote(128, 256, 55, 100), PhraseNote(128, 256, 62, 100), PhraseNote(512, 256, 90, 100)});
    late->MagnetMinimizeNoteDistance(*previous, &chord, &scale);
    EXPECT_EQ(late->transpose, 7);

    // Without a song there is nothing to follow: the transposition becomes 0.
    FakePhraseTrack lonely;
    auto alone = Absolute({PhraseNote(0, 256, 55, 100)});
    alone->track = &lonely;
    alone->transpose = 4;
    alone->MagnetMinimizeNoteDistance(*previous, &chord, &scale);
    EXPECT_EQ(alone->transpose, 0);
}

TEST_F(PhraseMagnetTest, AverageOfThePreviousPhrase) {
    // Average 64.5 before; this phrase averages 60: +4 gives 64 (0.5 away), +5 gives 65 (0.5 away, not
    // nearer), +6 moves away.
    auto previous = Absolute({PhraseNote(0, 256, 62, 100), PhraseNote(256, 256, 67, 100)});
    auto phrase = Absolute({PhraseNote(0, 256, 55, 100), PhraseNote(256, 256, 65, 100)});
    phrase->magnet = Phrase::kMagnetApproachAverage;
    phrase->RunMagnet(previous.get(), &chord, &scale, nullptr);
    EXPECT_EQ(phrase->transpose, 4);
    EXPECT_EQ(Pitches(*phrase), (std::vector<int32>{59, 69}));

    // A previous phrase without sounding notes changes nothing.
    auto silent = Absolute({PhraseNote(0, 256, 62, 100)});
    silent->processed.notes[0].pitch = PhraseNote::kSilentPitch;
    phrase->transpose = 9;
    phrase->RunMagnet(silent.get(), &chord, &scale, nullptr);
    EXPECT_EQ(phrase->transpose, 9);

    // Downward, and a phrase pushed out of range keeps the best transposition found before.
    auto high = Absolute({PhraseNote(0, 256, 120, 100)});
    high->TransposeToAverage(40.0f, &chord, &scale);
    EXPECT_EQ(high->transpose, -47);
    high->TransposeToAverage(200.0f, &chord, &scale);
    EXPECT_EQ(high->transpose, 7) << "+8 leaves nothing sounding";
    EXPECT_EQ(Pitches(*high), (std::vector<int32>{127}));
}

TEST_F(PhraseMagnetTest, HighestNoteToPitch) {
    struct Row {
        float target;
        int32 expected;
    };
    const std::vector<Row> rows = {
        {64.4f, 4},
        {64.5f, 5},
        {64.6f, 5},
        {55.4f, -5},
        {55.6f, -4},
        {55.5f, -4},
        {60.0f, 0},
        {60.2f, 0},
        // Beyond reach upward the last trial is kept.
        {200.0f, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        auto phrase = Absolute({PhraseNote(0, 256, 48, 100), PhraseNote(256, 256, 60, 100)});
        phrase->transpose = 11;
        EXPECT_EQ(phrase->TransposeToPitch(row.target, 1), row.expected);
        EXPECT_EQ(phrase->transpose, row.expected);
        EXPECT_EQ(phrase->transposemode, 1);
        EXPECT_EQ(Pitches(*phrase)[1], std::clamp(60 + row.expected, 0, 127));
    }
    // A trial that leaves nothing sounding (downward, pitch 0 at -60; upward past 127) ends the search
    // with 0, and the phrase keeps that trial.
    auto low = Absolute({PhraseNote(0, 256, 48, 100), PhraseNote(256, 256, 60, 100)});
    low->transpose = 11;
    EXPECT_EQ(low->TransposeToPitch(-40.0f, 1), 0);
    EXPECT_EQ(low->transpose, -60);
    auto phrase = Absolute({PhraseNote(0, 256, 100, 100)});
    phrase->transpose = 3;
    EXPECT_EQ(phrase->TransposeToPitch(200.0f, -1), 0);
    EXPECT_EQ(phrase->transpose, 28);
    // No notes leaves the transpose alone; no track resets it before anything is measured.
    auto empty = Absolute({});
    empty->transpose = 4;
    EXPECT_EQ(empty->TransposeToPitch(70.0f, -1), 0);
    EXPECT_EQ(empty->transpose, 4);
    auto alone = Absolute({PhraseNote(0, 256, 60, 100)});
    alone->track = nullptr;
    alone->transpose = 5;
    EXPECT_EQ(alone->TransposeToPitch(70.0f, -1), 0);
    EXPECT_EQ(alone->transpose, 0);
}

TEST_F(PhraseMagnetTest, EnvelopeModes) {
    const GeneratorDescriptor envelope = Envelope(64.5f);
    auto highest = Absolute({PhraseNote(0, 256, 60, 100), PhraseNote(0, 256, 52, 100)});
    highest->transposemode = 1;
    highest->magnet = Phrase::kMagnetHighestFollowsEnvelope;
    highest->RunMagnet(nullptr, &chord, &scale, &envelope);
    EXPECT_EQ(highest->transpose, 5) << "an equal distance goes to the note at or above the envelope";
    EXPECT_EQ(highest->transposemode, 1) << "the phrase's own mode";

    auto average = Absolute({PhraseNote(0, 256, 60, 100), PhraseNote(0, 256, 52, 100)});
    average->magnet = Phrase::kMagnetAverageFollowsEnvelope;
    average->RunMagnet(nullptr, &chord, &scale, &envelope);
    EXPECT_EQ(average->transpose, 8) << "the average 56 goes to 64";

    // Each onset takes the envelope's value snapped to C major: 61.7 sits between C and D and goes down;
    // chords become single notes.
    for (const auto& [value, pitch] :
         std::vector<std::pair<float, int32>>{{61.7f, 60}, {62.2f, 62}, {63.0f, 62}}) {
        SCOPED_TRACE(value);
        const GeneratorDescriptor curve = Envelope(value);
        auto inKey = Absolute(
            {PhraseNote(0, 256, 60, 100), PhraseNote(0, 128, 64, 90), PhraseNote(512, 256, 67, 100)});
        inKey->transpose = 3;
        inKey->magnet = Phrase::kMagnetEachNoteInKey;
        inKey->RunMagnet(nullptr, &chord, &scale, &curve);
        ASSERT_EQ(inKey->processed.CountNotes(), 2);
        for (const PhraseNote& note : inKey->processed.notes) {
            EXPECT_EQ(note.noteindex, pitch);
            EXPECT_EQ(note.pitch, pitch);
            EXPECT_EQ(note.noteflags, 0x4800u);
        }
        EXPECT_EQ(inKey->processed.notes[0].notelength, 256);
        EXPECT_EQ(inKey->processed.length, 1024);
        EXPECT_EQ(inKey->transpose, 0);
        EXPECT_EQ(inKey->definition.CountNotes(), 3) << "the stored notes stay";
    }

    // Without an envelope the envelope modes do nothing.
    highest->transpose = 2;
    highest->RunMagnet(nullptr, &chord, &scale, nullptr);
    EXPECT_EQ(highest->transpose, 2);
}

class DrumSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [name, pitch] : std::vector<std::pair<const char*, int16>>{{"Bass Drum 1", 36},
                                                                                    {"Snare Drum 1", 38},
                                                                                    {"Closed Hi-hat", 42},
                                                                                    {"Low Conga Drum", 64},
                                                                                    {"Open Hi-hat", 46},
                                                                                    {"Hi-hat Open", 47}})
            AddDrumNote(target, name, pitch);
    }

    DrumMap target;
};

TEST_F(DrumSoundsTest, SoundsMoveToTheBestMatchingNames) {
    struct Row {
        const char* recorded;
        int32 from;
        int32 to; // the pitch the note ends on
    };
    const std::vector<Row> rows = {
        {"Bass Drum 2", 35, 36}, // 10 + 1 - 2 twice: 18
        {"CHH", 40, 42},         // closed hi-hat: 3 + 10 twice: 26
        {"bd1", 30, 36},         // 10 - 1 + 3 and 10 + 3: 25
        {"Open HH", 50, 46},     // both open hi-hats score 26: the earlier wins
        {"Low Drum", 60, 60},    // 3 against "Low Conga Drum": below the threshold
        {"Cowbell", 56, 56},     // nothing scores above 0
    };
    Phrase phrase(nullptr);
    std::string recorded;
    for (const Row& row : rows) {
        recorded += std::string(row.recorded) + "=" + std::to_string(row.from) + ";";
        phrase.definition.AddNote(PhraseNote(0, 256, row.from, 100));
    }
    PhraseNote relative(0, 256, 35, 100);
    relative.noteflags = PhraseNote::kChordNote;
    phrase.definition.AddNote(relative);
    phrase.drumsounds = recorded.c_str();
    phrase.RemapDrumSounds(target);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(phrase.definition.notes[int32(i)].noteindex, rows[i].to) << rows[i].recorded;
    EXPECT_EQ(phrase.definition.notes[int32(rows.size())].noteindex, 35) << "only absolute notes move";
    EXPECT_EQ(phrase.drumsounds.Length(), 0);

    // An empty list leaves the phrase alone; malformed parts give no entry.
    phrase.RemapDrumSounds(target);
    EXPECT_EQ(phrase.definition.notes[0].noteindex, 36);
    Phrase odd(nullptr);
    odd.definition.AddNote(PhraseNote(0, 256, 35, 100));
    odd.drumsounds = "Bass Drum 2;=35;Bass=Drum=35;";
    odd.RemapDrumSounds(target);
    EXPECT_EQ(odd.definition.notes[0].noteindex, 35);
}

TEST_F(DrumSoundsTest, RecordingAndGeneratedPhrases) {
    DrumMap source;
    AddDrumNote(source, "Kick; Deep", 36);
    AddDrumNote(source, "Rim=Shot", 37);
    AddDrumNote(source, "Crash", 49);
    Phrase phrase(nullptr);
    for (int16 pitch : {49, 36, 37, 60, 36})
        phrase.processed.AddNote(PhraseNote(0, 256, pitch, 100));
    for (PhraseNote& note : phrase.processed.notes)
        note.pitch = note.noteindex;
    phrase.processed.notes[4].pitch = PhraseNote::kSilentPitch;
    phrase.RecordDrumSounds(&source);
    EXPECT_STREQ(phrase.drumsounds.Text(), "Kick  Deep=36;Rim Shot=37;Crash=49;");
    phrase.RecordDrumSounds(nullptr);
    EXPECT_EQ(phrase.drumsounds.Length(), 0);

    // A generated phrase moves by its transposition: its first note's sound goes to the new pitch.
    FakePhraseTrack track;
    Phrase generated(nullptr);
    generated.track = &track;
    generated.definition.flags = PhraseDefinition::kGenerated;
    generated.processed.AddNote(PhraseNote(0, 256, 35, 100));
    generated.transposemode = 3;
    generated.drumsounds = "Bass Drum 2=35;";
    generated.RemapDrumSounds(target);
    EXPECT_EQ(generated.transpose, 36 - 60);
    EXPECT_EQ(generated.transposemode, 3);
}

} // namespace
