// The factory data a first start seeds: the phrase, rhythm and progression libraries hold records a
// musician can use at once, the folders the program opens are there, and the phrases follow the harmony.
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// The path climbs two levels from the test data folder, so the tests seed from the repository's
// own data folder and a change to the records there shows up here.
const std::string kShipped = std::string(VELLATONE_TEST_DATA) + "/../../data";

// Log has no parameter through which a test could hand it a target, so the lines it receives land
// in this global. SetUp empties it, which keeps one test's start-up messages out of the next.
std::vector<std::string> gLog;

void Log(const char* text, int32) {
    gLog.emplace_back(text);
}

// Each test gets its own temporary folder, seeded and loaded from scratch. The library pointers
// the tests read are globals, filled by LoadLibraries and released in TearDown, so records are
// used only inside a test body.
class FactoryDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        // Seeding comes first because loading reads the folder it fills. When either assertion
        // fails, GoogleTest skips the test body, which would otherwise dereference the library
        // globals.
        ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
        ASSERT_TRUE(LoadLibraries(data.c_str(), Log));
    }
    void TearDown() override { FreeLibraries(); }

    // The records of a library in the group.
    static std::vector<std::string> NamesIn(const Database2& library, const char* group) {
        std::vector<std::string> names;
        for (int32 i = 0; i < library.CountRecords(); ++i) {
            if (library.IsRecordInGroup(library.RecordAt(i), group))
                names.emplace_back(library.RecordAt(i)->name);
        }
        return names;
    }

    // Columns come back as text, so callers compare with "2" and not with 2. The buffer starts as
    // an empty string, so a call that writes nothing still yields a valid, empty result.
    static std::string Column(Database2& library, Record2* record, const char* key) {
        char value[256] = "";
        library.ColumnValue(record, key, value, sizeof(value));
        return value;
    }

    TempFolder documents;
    // Members are initialised in the order they are declared, so this one has to stay below
    // documents, whose path it is built from.
    const std::string data = documents / "VellatoneV3";
};

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& each : names) {
        if (each == name)
            return true;
    }
    return false;
}

TEST_F(FactoryDataTest, AFreshDataFolderHoldsTheFactoryRecordsAndTheFoldersTheProgramOpens) {
    for (const char* folder : {kIdeasFolder, kTemplatesFolder, kTrackTemplatesFolder, kLibraryFolder})
        EXPECT_TRUE(std::filesystem::is_directory(LibraryPath(data.c_str(), folder))) << folder;

    // Phrases: the factory ones (kind 2) of each group, beside the generators.
    int32 factory = 0;
    for (int32 i = 0; i < gPhraseDB->CountRecords(); ++i)
        factory += Column(*gPhraseDB, gPhraseDB->RecordAt(i), "phrasekind") == "2" ? 1 : 0;
    EXPECT_GE(factory, 20);
    const struct {
        const char* group;
        const char* name;
    } phrases[] = {{"Bass", "Walking Bass"},      {"Bass", "Root Fifth"},       {"Comping", "Quarter Chords"},
                   {"Comping", "Offbeat Chords"}, {"Arpeggios", "Arpeggio Up"}, {"Arpeggios", "Alberti Bass"},
                   {"Drums", "Rock Beat"},        {"Drums", "Jazz Ride"}};
    for (const auto& [group, name] : phrases) {
        const std::vector<std::string> names = NamesIn(*gPhraseDB, group);
        // This counts records of any kind in the group, whereas the total above counts only those
        // of kind 2.
        EXPECT_GE(names.size(), 4u) << group;
        EXPECT_TRUE(Holds(names, name)) << group << " " << name;
    }
    // Said so in the start-up log.
    bool logged = false;
    // The whole line has to match, with the number counted above: 24 factory phrases need exactly
    // "24 factory phrases loaded".
    for (const std::string& line : gLog)
        logged |= line == std::to_string(factory) + " factory phrases loaded";
    EXPECT_TRUE(logged);

    // Rhythms: factory ones, each with onsets inside its length.
    EXPECT_GE(gRhythmDB->CountRecords(), 5);
    for (int32 i = 0; i < gRhythmDB->CountRecords(); ++i) {
        Record2* record = gRhythmDB->RecordAt(i);
        EXPECT_EQ(Column(*gRhythmDB, record, "rhythmkind"), "1") << record->name;
        const PhraseDefinition* rhythm = static_cast<const PhraseDefinition*>(record->object);
        // The check is fatal because the next line reads the note at CountNotes() - 1, which would
        // be index -1 for an empty rhythm.
        ASSERT_GT(rhythm->CountNotes(), 0) << record->name;
        // Only the last note is compared; it speaks for the others as long as the notes are kept
        // in start order.
        EXPECT_LT(rhythm->NoteAt(rhythm->CountNotes() - 1).startbeat, rhythm->length) << record->name;
    }
    EXPECT_NE(gRhythmDB->FindByName("Tresillo", nullptr), nullptr);
    EXPECT_NE(gRhythmDB->FindByName("Son Clave 3-2", nullptr), nullptr);

    // Progressions, in scale degrees: their kind, chords and length in bars.
    EXPECT_GE(gChordProgressionDB->CountRecords(), 10);
    // Chords and bars are separate columns because a chord may last longer than a bar: the
    // twelve-bar blues has 7 chords over 12 bars.
    const struct {
        const char* group;
        const char* name;
        const char* kind;
        int32 chords;
        int32 bars;
    } progressions[] = {{"Pop", "I-V-vi-IV", "1", 4, 4},
                        {"Pop", "I-vi-IV-V", "1", 4, 4},
                        {"Jazz", "ii-V-I", "1", 4, 4},
                        {"Jazz", "Minor ii-V-i", "2", 4, 4},
                        {"Blues", "Twelve-Bar Blues", "1", 7, 12},
                        {"Minor", "Andalusian Cadence", "2", 4, 4}};
    for (const auto& [group, name, kind, chords, bars] : progressions) {
        ChordProgression found;
        ASSERT_EQ(gChordProgressionDB->FindProgression(name, group, &found), 0) << name;
        EXPECT_STREQ(ProgressionKind(found), kind) << name;
        ASSERT_EQ(found.CountChords(), chords) << name;
        // A bar is 1024 ticks, so 4 bars make 4096 and the blues 12288.
        EXPECT_EQ(found.TotalLength(), bars * 1024) << name;
        for (int32 i = 0; i < found.CountChords(); ++i)
            EXPECT_NE(found.ChordAt(i)->degree, 0) << name << " chord " << i;
    }
    // I-V-vi-IV: the sixth degree is a minor triad.
    ChordProgression pop;
    ASSERT_EQ(gChordProgressionDB->FindProgression("I-V-vi-IV", "Pop", &pop), 0);
    const Chord* sixth = pop.ChordAt(2);
    // The base counts scale steps from 0, so the sixth degree is 5. In the next check the chord's
    // second note lies 3 semitones up, where a major triad would have 4.
    EXPECT_EQ(sixth->base, 5);
    EXPECT_EQ(sixth->notes[1], 3);
}

// Two bars, C then D (no pitch class in common), the phrase placed once in each; the notes sounding in
// each bar are listed by their start.
struct Played {
    std::set<int32> first;
    std::set<int32> second;
    // Both start just outside the MIDI range of 0 to 127, so the first note replaces them. A
    // silent phrase keeps 128 and -1 and would pass the register checks; its empty pitch sets are
    // what make it fail.
    int32 lowest = 128;
    int32 highest = -1;
};

// Builds a song of one part and one line with a section per chord, renders a single track holding
// the phrase twice, and sorts the note-ons by tick: below 1024 belongs to the C bar, 1024 and
// later to the D bar.
Played PlayOverTwoChords(const PhraseDefinition& definition) {
    Song song;
    auto* part = new SongFragment();
    auto* line = new SongFragment();
    for (const char* text : {"C", "D"}) {
        auto* section = new SongFragment();
        section->length = 1024;
        section->chord = Chord::ChordFromText(text);
        line->AddChild(section);
    }
    part->AddChild(line);
    song.GetRoot()->AddChild(part);
    song.InvalidateAll();
    song.UpdateStructure();
    Track* track = song.CreateTrack(nullptr, 0);
    for (const int32 at : {0, 1024}) {
        auto* phrase = new Phrase(nullptr);
        // Each placement works on its own copy, so the library's definition stays untouched for
        // later use.
        phrase->definition.CopyFrom(definition, false);
        phrase->SetLength(1024);
        // A refused phrase still belongs to this function and is deleted here. Its bar then stays
        // empty, which the callers' comparisons show.
        if (!track->AddPhrase(phrase, at))
            delete phrase;
    }
    MIDIEventList& events = track->GetEventList();
    track->InvalidateRange(0, Track::kWholeSong, true);
    track->RenderToEvents(0, Track::kWholeSong, &events, false);
    Played played;
    // Held until the function returns, so the list stays locked for the whole read.
    CxAutoLock hold(events.Lock());
    for (int32 e = 0; e < events.CountEvents(); ++e) {
        const MIDIEvent& event = events.EventAt(e);
        // Masking the low four bits accepts a note-on of any channel, such as 0x93, and a kind of
        // 0 counts as a note too. In MIDI a note-on with velocity 0 ends a note, so it is left
        // out.
        const bool noteOn = (event.kind == 0 || (event.kind & 0xF0) == 0x90) && event.value > 0;
        if (!noteOn)
            continue;
        (event.tick < 1024 ? played.first : played.second).insert(event.number);
        // The cast gives std::min two arguments of the same type, which its template needs.
        played.lowest = std::min(played.lowest, int32(event.number));
        played.highest = std::max(played.highest, int32(event.number));
    }
    return played;
}

// Drops the octave, so 36 and 48 both become 0 and 43 becomes 7. Wrong octaves are invisible here
// and are left to the lowest and highest bounds.
std::set<int32> PitchClasses(const std::set<int32>& pitches) {
    std::set<int32> classes;
    for (int32 pitch : pitches)
        classes.insert(pitch % 12);
    return classes;
}

TEST_F(FactoryDataTest, FactoryPhrasesFollowTheChordsInTheirRegisterAndDrumsStayPut) {
    const std::set<int32> c = {0, 4, 7};
    const std::set<int32> d = {2, 6, 9};
    // The sets are compared for equality: a phrase must sound every class listed and no other, so
    // Root Fifth fails if a third slips in. The two bounds cover both bars together.
    const struct {
        const char* name;
        std::set<int32> onC;
        std::set<int32> onD;
        int32 lowest;
        int32 highest;
    } cases[] = {
        {"Root Quarters", {0}, {2}, 28, 52},  {"Root Fifth", {0, 7}, {2, 9}, 28, 52},
        {"Octave Eighths", {0}, {2}, 28, 52}, {"Quarter Chords", c, d, 48, 84},
        {"Offbeat Chords", c, d, 48, 84},     {"Arpeggio Up", c, d, 48, 84},
        {"Alberti Bass", c, d, 40, 72},       {"Sixteenth Arpeggio", c, d, 48, 88},
    };
    for (const auto& test : cases) {
        const PhraseDefinition* definition =
            PhraseDB::DefinitionOf(gPhraseDB->FindByName(test.name, nullptr));
        ASSERT_NE(definition, nullptr) << test.name;
        const Played played = PlayOverTwoChords(*definition);
        EXPECT_EQ(PitchClasses(played.first), test.onC) << test.name;
        EXPECT_EQ(PitchClasses(played.second), test.onD) << test.name;
        EXPECT_GE(played.lowest, test.lowest) << test.name << " " << played.lowest << ".." << played.highest;
        EXPECT_LE(played.highest, test.highest)
            << test.name << " " << played.lowest << ".." << played.highest;
    }
    // The walking line's passing note is the scale step above the root: D over C, E over D.
    const Played walking =
        PlayOverTwoChords(*PhraseDB::DefinitionOf(gPhraseDB->FindByName("Walking Bass", nullptr)));
    EXPECT_EQ(PitchClasses(walking.first), (std::set<int32>{0, 2, 4, 7}));
    EXPECT_EQ(PitchClasses(walking.second), (std::set<int32>{2, 4, 6, 9}));

    const Played rock =
        PlayOverTwoChords(*PhraseDB::DefinitionOf(gPhraseDB->FindByName("Rock Beat", nullptr)));
    // Raw pitches are compared here, since a drum's pitch selects its sound. Had the beat followed
    // the harmony from C to D, 36, 38 and 42 would have become 38, 40 and 44 in the second bar.
    EXPECT_EQ(rock.first, (std::set<int32>{36, 38, 42}));
    EXPECT_EQ(rock.second, rock.first);
}

} // namespace
