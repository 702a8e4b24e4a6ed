/*
 * Checks the short songs through which phrases, chords, scales, instruments and progressions are
 * auditioned. A builder returns a new Song that the test then owns, or null for input it refuses.
 * The tests look at the song's tree, tracks and phrase definitions, then render it and compare the
 * note-ons. The Create functions take tempo, chord, scale and instrument as separate arguments,
 * while the Build functions take an option word and a PreviewVoices struct. Two plain tests cover
 * PlaceInBassRange and the insertion into PhraseNoteArray.
 */
#include "BaseClasses/Song/PreviewSongs.h"

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Core/DrumMap.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using tracktest::Events;
using tracktest::NoteOnPitches;

// Helpers shared by the preview tests. NoteOnTicks reads whatever was rendered last and does not
// render by itself, so a test has to call Played on the same song first.
class PreviewSongsTest : public songtest::SongTest {
protected:
    // Renders the whole song and gives the note-ons of the track, in order.
    static std::vector<int32> Played(Song& song, int32 trackIndex = 0) {
        // The range runs one tick past the root's length, so that events on the final tick are
        // inside it even if the end is exclusive.
        song.RenderRange(0, song.GetRoot()->length + 1, 0, false);
        return NoteOnPitches(song.TrackAt(trackIndex)->GetEventList());
    }

    // The note-on ticks of the track as last rendered.
    static std::vector<int32> NoteOnTicks(Song& song, int32 trackIndex = 0) {
        std::vector<int32> ticks;
        for (const tracktest::Ev& event : Events(song.TrackAt(trackIndex)->GetEventList())) {
            if (std::get<1>(event) == MIDIEventList::kNoteOn)
                ticks.push_back(std::get<0>(event));
        }
        return ticks;
    }

    static std::vector<int32> PhraseStarts(const Track& track) {
        std::vector<int32> starts;
        for (int32 i = 0; i < track.TrackPhraseCount(); ++i)
            starts.push_back(track.TrackPhraseAt(i)->Start());
        return starts;
    }

    // Three chord-relative notes of a beat each over the definition's length.
    static void FillTriad(PhraseDefinition& definition, int32 length) {
        // The length is stored as given, even 0, which lets a test see what a builder does with a
        // phrase that has no length.
        definition.length = length;
        for (int32 i = 0; i < 3; ++i) {
            PhraseNote note;
            note.startbeat = 256 * i;
            note.notelength = 256;
            // With this flag the note has no fixed pitch: noteindex picks a note of the chord it
            // sounds over. The same three notes give 60 64 67 over C and 65 69 72 over F.
            note.noteflags = PhraseNote::kChordNote;
            note.noteindex = int8(i);
            definition.AddNote(note);
        }
    }
};

TEST_F(PreviewSongsTest, PhrasePreviewRepeatsTheDefinitionOverTheGivenContext) {
    PhraseDefinition definition;
    FillTriad(definition, 1024);
    const Chord f = Chord::ChordFromText("F");
    const Scale major("Major", 7, nullptr);
    Instrument strings;
    strings.name = "Strings";
    // After the instrument come the number of repetitions, the guitar flag and a shift in octaves.
    // The caller keeps the definition, which lives on the stack here.
    std::unique_ptr<Song> song(
        CreatePhrasePreviewSong(&definition, 90.0f, &f, &major, &strings, 2, false, 0));
    ASSERT_NE(song, nullptr);

    EXPECT_STREQ(song->GetName(), "phrase");
    SongFragment* root = song->GetRoot();
    EXPECT_STREQ(root->GetName(), "phrase");
    // Two repetitions of the 1024-tick definition. The root has to cover both copies.
    EXPECT_EQ(root->length, 2048);
    EXPECT_EQ(root->position, 0);
    EXPECT_FLOAT_EQ(root->GetTempo(), 90.0f);
    EXPECT_EQ(root->GetBeatsPerBar(), 4);
    EXPECT_STREQ(root->GetScale()->name, "Major");
    EXPECT_STREQ(root->GetChord()->name, f.name);

    ASSERT_EQ(song->CountTracks(), 1);
    Track* track = song->TrackAt(0);
    EXPECT_EQ(track->GetId(), 1);
    EXPECT_STREQ(track->GetName().Text(), "PhPreviewTrack");
    EXPECT_STREQ(track->GetInstrument().name.Text(), "Strings");
    EXPECT_EQ(track->GetKind(), Track::kInstrumentTrack);
    EXPECT_FALSE(track->IsGuitarTrack());
    EXPECT_EQ(PhraseStarts(*track), (std::vector<int32>{0, 1024}));
    EXPECT_EQ(track->TrackPhraseAt(0)->Transpose(), 0);
    // The transpose mode is 3 even when nothing is transposed.
    EXPECT_EQ(track->TrackPhraseAt(0)->TransposeMode(), 3);
    // Copies: the caller's definition stays its own.
    EXPECT_NE(&track->TrackPhraseAt(0)->definition, &definition);

    // Both copies sound the F triad, and the second starts again at 1024, which puts its beats at
    // 1024, 1280 and 1536.
    EXPECT_EQ(Played(*song), (std::vector<int32>{65, 69, 72, 65, 69, 72}));
    EXPECT_EQ(NoteOnTicks(*song), (std::vector<int32>{0, 256, 512, 1024, 1280, 1536}));
}

TEST_F(PreviewSongsTest, PhrasePreviewDefaults) {
    // No tempo, no length, no chord or scale, repetitions below one, an octave up, guitar chords.
    PhraseDefinition definition;
    FillTriad(definition, 0);
    // Every value here is one the builder has to replace: tempo -5 becomes 120, length 0 becomes
    // 1024 and 0 repetitions become one. The last argument, 1, means an octave up and turns into a
    // transpose of 12.
    std::unique_ptr<Song> song(
        CreatePhrasePreviewSong(&definition, -5.0f, nullptr, nullptr, nullptr, 0, true, 1));
    ASSERT_NE(song, nullptr);
    SongFragment* root = song->GetRoot();
    EXPECT_EQ(root->length, 1024);
    EXPECT_FLOAT_EQ(root->GetTempo(), 120.0f);
    // Without a scale the context is chromatic, twelve notes from base 0, so that it does not
    // restrict which notes can sound.
    EXPECT_STREQ(root->GetScale()->name, "tmp");
    EXPECT_EQ(root->GetScale()->count, 12);
    EXPECT_EQ(root->GetScale()->Base(), 0);
    EXPECT_STREQ(root->GetChord()->name, "Major");
    EXPECT_EQ(root->GetChord()->notecount, 3);

    Track* track = song->TrackAt(0);
    EXPECT_TRUE(track->IsGuitarTrack());
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_EQ(track->TrackPhraseAt(0)->Length(), 1024);
    EXPECT_EQ(track->TrackPhraseAt(0)->Transpose(), 12);
    EXPECT_EQ(track->TrackPhraseAt(0)->TransposeMode(), 3);

    // There is no default for the phrase itself. Null gives no song, so the result has to be
    // tested before use.
    EXPECT_EQ(CreatePhrasePreviewSong(nullptr, 120.0f, nullptr, nullptr, nullptr, 1, false, 0), nullptr);
}

TEST_F(PreviewSongsTest, PhraseCopyPreviewPlacesCopies) {
    Phrase phrase(nullptr);
    FillTriad(phrase.definition, 512);
    const Chord g = Chord::ChordFromText("G");
    // Three copies of 512 ticks make a root of 1536. The shift of -1 octave has to reach each copy
    // as -12 semitones, not just the first.
    std::unique_ptr<Song> song(
        CreatePhraseCopyPreviewSong(&phrase, 0.0f, &g, nullptr, nullptr, 3, false, -1));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->GetRoot()->length, 1536);
    Track* track = song->TrackAt(0);
    EXPECT_STREQ(track->GetName().Text(), "PhIPreviewTrack");
    EXPECT_EQ(PhraseStarts(*track), (std::vector<int32>{0, 512, 1024}));
    for (int32 i = 0; i < 3; ++i) {
        // The phrase lives on this test's stack, so a song that took it over instead of copying it
        // would end up freeing an object it cannot free.
        EXPECT_NE(track->TrackPhraseAt(i), &phrase);
        EXPECT_EQ(track->TrackPhraseAt(i)->Transpose(), -12);
    }
    // The original is untouched and on no track.
    EXPECT_EQ(phrase.track, nullptr);
    EXPECT_EQ(phrase.Start(), 0);

    EXPECT_EQ(CreatePhraseCopyPreviewSong(nullptr, 0.0f, nullptr, nullptr, nullptr, 1, false, 0), nullptr);
}

TEST_F(PreviewSongsTest, PhraseCopyPreviewLeavesTheOriginalTrackAlone) {
    Song composition;
    composition.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F"})}));
    composition.InvalidateAll();
    Track* original = composition.CreateTrack(nullptr, 0);
    auto* phrase = new Phrase(nullptr);
    FillTriad(phrase->definition, 1024);
    // The track takes the phrase over at tick 1024. The pointer stays usable below because the
    // composition outlives the checks.
    ASSERT_TRUE(original->AddPhrase(phrase, 1024));
    // Rendering clears the track's dirty state. Without this step the later check could not tell a
    // change made by the preview from the one made by adding the phrase.
    composition.RenderRange(0, 2048, 0, false);
    ASSERT_FALSE(original->IsDirty());

    std::unique_ptr<Song> song(
        CreatePhraseCopyPreviewSong(phrase, 0.0f, nullptr, nullptr, nullptr, 1, false, 1));
    ASSERT_NE(song, nullptr);
    Phrase* copy = song->TrackAt(0)->TrackPhraseAt(0);
    EXPECT_EQ(copy->track, song->TrackAt(0));
    // The copy moves to the start of the preview, while the original must still be at 1024.
    EXPECT_EQ(copy->Start(), 0);
    EXPECT_FALSE(original->IsDirty());
    EXPECT_EQ(phrase->Start(), 1024);
    // The default triad 60 64 67, raised by the one octave asked for.
    EXPECT_EQ(Played(*song), (std::vector<int32>{72, 76, 79}));
}

// A phrase from a drum track is heard through that track's map: its recorded snare goes to the map's
// snare, as it would on the track itself. Without a map the track stays melodic and the note stays.
TEST_F(PreviewSongsTest, PhraseCopyPreviewPlaysThroughTheDrumMapItIsGiven) {
    DrumMap map;
    DrumMap::CopyName(map.name, "Kit");
    // Marks the list as owner of the notes allocated below, which the test never deletes.
    map.notes.owns_notes = 1;
    for (const auto& [name, pitch] : {std::pair{"Bass Drum", 36}, std::pair{"Snare Drum", 40}}) {
        auto* note = new DrumNote();
        DrumMap::CopyName(note->name, name);
        note->note = int16(pitch);
        note->show = 1;
        map.notes.AddItem(note);
    }
    map.RebuildShownNotes();
    Phrase phrase(nullptr);
    phrase.definition.length = 512;
    phrase.definition.AddNote(PhraseNote(0, 256, 38, 100));
    // Ties the recorded pitch 38 to a drum name. The map holds that name at 40, so playing through
    // it has to turn 38 into 40. The match goes by name, since 38 is not a pitch in the map at
    // all.
    phrase.drumsounds = "Snare Drum=38;";

    std::unique_ptr<Song> drums(
        CreatePhraseCopyPreviewSong(&phrase, 0.0f, nullptr, nullptr, nullptr, 1, false, 0, &map));
    ASSERT_NE(drums, nullptr);
    Track* track = drums->TrackAt(0);
    EXPECT_EQ(track->GetKind(), Track::kDrumTrack);
    EXPECT_STREQ(track->drumMap.name, "Kit");
    // ASSERT, because the next check reads note 1 of the copied list.
    ASSERT_EQ(track->drumMap.notes.CountItems(), 2);
    EXPECT_NE(track->drumMap.notes.NoteAt(1), map.notes.NoteAt(1)) << "the track keeps a copy of its own";
    EXPECT_EQ(Played(*drums), std::vector<int32>{40});
    EXPECT_EQ(phrase.definition.NoteAt(0).noteindex, 38) << "the original is left as it was";

    // The same phrase still carries its drum names, but with no map to look them up in, 38 sounds
    // as it is.
    std::unique_ptr<Song> plain(
        CreatePhraseCopyPreviewSong(&phrase, 0.0f, nullptr, nullptr, nullptr, 1, false, 0));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->TrackAt(0)->GetKind(), Track::kInstrumentTrack);
    EXPECT_EQ(Played(*plain), std::vector<int32>{38});
}

TEST_F(PreviewSongsTest, PhraseInLinePreviewTakesThePhraseIntoAChordSection) {
    // Allocated on the heap because the song takes the object itself, unlike the copying builders
    // above. Once the call succeeds the test must not delete it.
    auto* phrase = new Phrase(nullptr);
    FillTriad(phrase->definition, 1024);
    const Chord am = Chord::ChordFromText("Am");
    std::unique_ptr<Song> song(
        CreatePhraseInLinePreviewSong(phrase, 100.0f, &am, nullptr, nullptr, 1, false));
    ASSERT_NE(song, nullptr);
    // Brings the freshly built tree up to date before its lengths are read and FragmentAt looks a
    // tick up.
    song->UpdateStructure();

    SongFragment* root = song->GetRoot();
    EXPECT_STREQ(root->GetName(), "phrase");
    EXPECT_EQ(root->length, 1024);
    EXPECT_STREQ(root->GetScale()->name, "tmp");
    // The chord sits in a section at the bottom of a chain of single children, part, line and
    // section, rather than on the root. That is the shape of a real composition, and FragmentAt
    // has to find the section at tick 512.
    ASSERT_EQ(root->CountChildren(), 1);
    SongFragment* part = root->ChildAt(0);
    EXPECT_STREQ(part->GetName(), "Part");
    ASSERT_EQ(part->CountChildren(), 1);
    SongFragment* line = part->ChildAt(0);
    EXPECT_STREQ(line->GetName(), "Line");
    ASSERT_EQ(line->CountChildren(), 1);
    SongFragment* section = line->ChildAt(0);
    EXPECT_STREQ(section->GetName(), "chd");
    EXPECT_EQ(section->level, SongFragment::kSectionLevel);
    EXPECT_EQ(section->length, 1024);
    EXPECT_STREQ(section->chord.name, am.name);
    EXPECT_EQ(song->FragmentAt(512, -1), section);

    Track* track = song->TrackAt(0);
    EXPECT_STREQ(track->GetName().Text(), "PhIRPreviewTrack");
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    // The object itself: the song owns it now and frees it.
    EXPECT_EQ(track->TrackPhraseAt(0), phrase);
    EXPECT_TRUE(song->ContainsPhrase(phrase));
    // The phrase takes its chord from the section it lies over: Am gives 69 72 76.
    EXPECT_EQ(Played(*song), (std::vector<int32>{69, 72, 76}));

    // A phrase already on a track would get a second owner.
    EXPECT_EQ(CreatePhraseInLinePreviewSong(phrase, 100.0f, &am, nullptr, nullptr, 1, false), nullptr);
    EXPECT_EQ(CreatePhraseInLinePreviewSong(nullptr, 100.0f, &am, nullptr, nullptr, 1, false), nullptr);
}

TEST_F(PreviewSongsTest, PhraseInLinePreviewWithRepetitionsPlaysTheObjectOnce) {
    auto* phrase = new Phrase(nullptr);
    FillTriad(phrase->definition, 1024);
    std::unique_ptr<Song> song(
        CreatePhraseInLinePreviewSong(phrase, 0.0f, nullptr, nullptr, nullptr, 2, true));
    ASSERT_NE(song, nullptr);
    song->UpdateStructure();
    // The root is long enough for two repetitions, but one object can lie on the track only once,
    // so the second 1024 ticks stay empty.
    EXPECT_EQ(song->GetRoot()->length, 2048);
    EXPECT_STREQ(song->GetRoot()->ChildAt(0)->ChildAt(0)->ChildAt(0)->chord.name, "Major");
    EXPECT_EQ(song->TrackAt(0)->TrackPhraseCount(), 1);
    EXPECT_TRUE(song->TrackAt(0)->IsGuitarTrack());
}

TEST_F(PreviewSongsTest, ChordPreviewHoldsTheChordNotes) {
    struct Case {
        const char* chord;
        int32 octave;
        std::vector<int32> pitches;
    };
    // An octave of -1 leaves the chord without one of its own, and it then plays in octave 5. A
    // pitch is 12 times the octave plus the note's class: Am in octave 4 starts at 48 + 9 = 57, G
    // in octave 5 at 60 + 7 = 67.
    const std::vector<Case> cases = {
        {"C", -1, {60, 64, 67}},
        {"G", -1, {67, 71, 74}},
        {"Am", 4, {57, 60, 64}},
        {"Cmaj7", -1, {60, 64, 67, 71}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chord);
        Chord chord = Chord::ChordFromText(c.chord);
        if (c.octave >= 0)
            chord.SetOctave(c.octave);
        std::unique_ptr<Song> song(CreateChordPreviewSong(&chord, nullptr, nullptr));
        ASSERT_NE(song, nullptr);
        SongFragment* root = song->GetRoot();
        EXPECT_STREQ(root->GetName(), "chord");
        EXPECT_EQ(root->length, 1024);
        EXPECT_FLOAT_EQ(root->GetTempo(), 120.0f);
        EXPECT_STREQ(root->GetScale()->name, "tmp");
        EXPECT_EQ(root->GetChord()->Octave(), c.octave >= 0 ? c.octave : 5);
        Track* track = song->TrackAt(0);
        EXPECT_STREQ(track->GetName().Text(), "ChdPreviewTrack");
        ASSERT_EQ(track->TrackPhraseCount(), 1);
        const PhraseDefinition& notes = track->TrackPhraseAt(0)->definition;
        // One note per chord note, so Cmaj7 gets four where the triads get three.
        ASSERT_EQ(notes.CountNotes(), chord.notecount);
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            EXPECT_EQ(notes.NoteAt(i).startbeat, 0);
            // Half a beat shorter than the 1024-tick song, so the chord ends before the song does.
            EXPECT_EQ(notes.NoteAt(i).notelength, 896);
            EXPECT_EQ(notes.NoteAt(i).noteflags, 0x11u);
            EXPECT_EQ(notes.NoteAt(i).noteindex, i);
        }
        EXPECT_EQ(Played(*song), c.pitches);
    }
    // No chord: the default triad.
    std::unique_ptr<Song> song(CreateChordPreviewSong(nullptr, nullptr, nullptr));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(Played(*song).size(), 3u);
}

TEST_F(PreviewSongsTest, ScalePreviewRunsUpTheOctaveAndDown) {
    const Scale major("Major", 7, nullptr);
    // A scale of n notes gives n up, the octave and n down, 2n + 1 notes of 128 ticks. Seven notes
    // make 15, or 1920 ticks.
    std::unique_ptr<Song> song(CreateScalePreviewSong(&major, nullptr, nullptr));
    ASSERT_NE(song, nullptr);
    SongFragment* root = song->GetRoot();
    EXPECT_STREQ(root->GetName(), "scale");
    EXPECT_EQ(root->length, 1920);
    // The context stays chromatic whatever is previewed.
    EXPECT_STREQ(root->GetScale()->name, "tmp");
    EXPECT_EQ(root->GetScale()->count, 12);
    EXPECT_STREQ(root->GetChord()->name, "Major");
    Track* track = song->TrackAt(0);
    EXPECT_STREQ(track->GetName().Text(), "SclPreviewTrack");
    const PhraseDefinition& notes = track->TrackPhraseAt(0)->definition;
    ASSERT_EQ(notes.CountNotes(), 15);
    for (int32 i = 0; i < 15; ++i) {
        EXPECT_EQ(notes.NoteAt(i).startbeat, 128 * i);
        EXPECT_EQ(notes.NoteAt(i).notelength, 128);
        EXPECT_EQ(notes.NoteAt(i).noteflags, 0x18u);
        // The same offset in all notes: it is the level the run starts from, and the steps of the
        // scale come on top of it.
        EXPECT_EQ(notes.NoteAt(i).noteoffsetsemi, 60);
    }
    EXPECT_EQ(Played(*song),
              (std::vector<int32>{60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60}));

    // A pentatonic scale on A: five up, the octave, five down.
    static constexpr int16 kPentatonic[5] = {0, 3, 5, 7, 10};
    Scale pentatonic("Minor Pentatonic", 5, kPentatonic);
    // Base 9 moves the run up from 60 to 69. The intervals 0 3 5 7 10 then give 69 72 74 76 79,
    // with the octave at 81, and 11 notes of 128 ticks last 1408.
    pentatonic.SetBase(9);
    std::unique_ptr<Song> minor(CreateScalePreviewSong(&pentatonic, nullptr, nullptr));
    ASSERT_NE(minor, nullptr);
    EXPECT_EQ(minor->GetRoot()->length, 1408);
    EXPECT_EQ(Played(*minor), (std::vector<int32>{69, 72, 74, 76, 79, 81, 79, 76, 74, 72, 69}));

    // A default scale has no notes to run through and is refused just as null is.
    const Scale empty;
    EXPECT_EQ(CreateScalePreviewSong(&empty, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateScalePreviewSong(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(PreviewSongsTest, InstrumentPreviewByFunction) {
    struct Case {
        const char* name;
        int32 function;
        int32 chord;
        std::vector<int32> starts;
        uint32 flags;
        bool guitar;
    };
    // The function is a set of bits, and when several are set one pattern wins. By these cases
    // harmony comes first, then percussion, arpeggio, bass and sound effects, with the solo run
    // last and also used when no bit is set. Setting chord spreads the notes by 10 ticks and makes
    // a guitar track for harmony, but changes nothing for percussion or solo.
    const std::vector<Case> cases = {
        {"harmony", 2, 0, {0, 0, 0, 0, 0, 0}, 0x111, false},
        {"guitar harmony", 2 | 4 | 8, 1, {0, 10, 20, 30, 40, 50}, 0x111, true},
        {"percussion before arpeggio and bass",
         8 | 16 | 4,
         1,
         {0, 256, 512, 768, 896, 1024, 1152},
         0x111,
         false},
        {"arpeggio before bass",
         16 | 4 | 32,
         0,
         {0, 64, 128, 192, 256, 320, 384, 448, 512, 576, 640, 704, 768, 832, 896, 960},
         0x11,
         false},
        {"bass before sound effects", 4 | 32 | 1, 0, {0, 256, 512, 768}, 0x190, false},
        {"sound effects", 32, 0, {0}, 0x111, false},
        {"solo", 1, 1, {0, 128, 256}, 0x111, false},
        {"no function", 0, 0, {0, 128, 256}, 0x111, false},
    };
    const Chord c = Chord::ChordFromText("C");
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Instrument instrument;
        instrument.name = "Keys";
        instrument.function = item.function;
        instrument.chord = item.chord;
        std::unique_ptr<Song> song(CreateInstrumentPreviewSong(&instrument, &c));
        ASSERT_NE(song, nullptr);
        EXPECT_STREQ(song->GetRoot()->GetName(), "scale");
        // The root is a beat longer than the 1024-tick phrase, whatever the pattern.
        EXPECT_EQ(song->GetRoot()->length, 1280);
        EXPECT_FLOAT_EQ(song->GetRoot()->GetTempo(), 120.0f);
        Track* track = song->TrackAt(0);
        EXPECT_STREQ(track->GetName().Text(), "InstPreviewTrack");
        EXPECT_STREQ(track->GetInstrument().name.Text(), "Keys");
        EXPECT_EQ(track->IsGuitarTrack(), item.guitar);
        ASSERT_EQ(track->TrackPhraseCount(), 1);
        const PhraseDefinition& notes = track->TrackPhraseAt(0)->definition;
        EXPECT_EQ(notes.length, 1024);
        // The starts are read from the definition, not from a render, so they include notes that
        // stay silent, such as the percussion hits at 1024 and 1152.
        std::vector<int32> starts;
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            starts.push_back(notes.NoteAt(i).startbeat);
            EXPECT_EQ(notes.NoteAt(i).noteflags, item.flags);
            EXPECT_EQ(notes.NoteAt(i).level, -1);
        }
        EXPECT_EQ(starts, item.starts);
    }
}

TEST_F(PreviewSongsTest, InstrumentPreviewSounds) {
    const Chord c = Chord::ChordFromText("C");
    Instrument instrument;
    // The one instrument is reused, so its function has to be set before each song is built.
    instrument.function = 2;
    std::unique_ptr<Song> harmony(CreateInstrumentPreviewSong(&instrument, &c));
    // Notes 3 to 5 of a triad stay silent.
    EXPECT_EQ(Played(*harmony), (std::vector<int32>{60, 64, 67}));

    // The arpeggio's notes 3 and 4 continue the triad an octave up.
    instrument.function = 16;
    std::unique_ptr<Song> arpeggio(CreateInstrumentPreviewSong(&instrument, &c));
    // The sixteen notes come 64 ticks apart. Seven times a note is followed by the one an octave
    // above it, as in 60 72; the last two are 64 and 60.
    EXPECT_EQ(Played(*arpeggio),
              (std::vector<int32>{60, 72, 60, 72, 64, 76, 64, 76, 60, 72, 60, 72, 64, 76, 64, 60}));

    // The bass walks down from the chord's bass two octaves below middle C.
    instrument.function = 4;
    std::unique_ptr<Song> bass(CreateInstrumentPreviewSong(&instrument, &c));
    EXPECT_EQ(Played(*bass), (std::vector<int32>{36, 34, 33, 32}));

    // The two hits past the 1024-tick phrase end stay silent: the track plays a phrase within its length.
    instrument.function = 8;
    std::unique_ptr<Song> percussion(CreateInstrumentPreviewSong(&instrument, &c));
    EXPECT_EQ(Played(*percussion), (std::vector<int32>(5, 60)));
    EXPECT_EQ(NoteOnTicks(*percussion), (std::vector<int32>{0, 256, 512, 768, 896}));

    instrument.function = 1;
    std::unique_ptr<Song> solo(CreateInstrumentPreviewSong(&instrument, &c));
    EXPECT_EQ(Played(*solo), (std::vector<int32>{60, 64, 67}));
    EXPECT_EQ(NoteOnTicks(*solo), (std::vector<int32>{0, 128, 256}));

    // Without an instrument: nothing to play.
    std::unique_ptr<Song> none(CreateInstrumentPreviewSong(nullptr, nullptr));
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none->GetRoot()->GetChord()->name, "Major");
    EXPECT_EQ(none->TrackAt(0)->TrackPhraseAt(0)->definition.CountNotes(), 0);
    EXPECT_TRUE(Played(*none).empty());
}

// Adds the C, F, G progression and two named instruments to the render helpers. The chords get no
// length here, so a test that needs lengths sets them itself.
class PreviewProgressionTest : public PreviewSongsTest {
protected:
    void SetUp() override {
        // This override replaces the base set-up, so the base one has to be called by hand, and
        // before anything else is built.
        PreviewSongsTest::SetUp();
        for (const char* text : {"C", "F", "G"})
            progression.AddChord(Chord::ChordFromText(text));
        // The names are how the tests tell which of the two instruments a track was given.
        chords.name = "Piano";
        bass.name = "Bass";
    }

    ChordProgression progression;
    Instrument chords;
    Instrument bass;
};

TEST_F(PreviewProgressionTest, StructureHasOneSectionPerChord) {
    // After the instruments come a mode, the lowest bass pitch, the guitar flag, the flag for
    // chord-relative notes and a scale. Across these tests modes 0 and 1 play the chords, 2 adds a
    // bass track, 3 uses the live input tracks and 4 adds the bass to those.
    std::unique_ptr<Song> song(
        CreateProgressionPreviewSong(&progression, nullptr, &chords, &bass, 1, 36, false, false, nullptr));
    ASSERT_NE(song, nullptr);
    song->UpdateStructure();
    SongFragment* root = song->GetRoot();
    EXPECT_STREQ(song->GetName(), "progression");
    EXPECT_STREQ(root->GetName(), "progression");
    // Three chords without a length of their own, 512 ticks each.
    EXPECT_EQ(root->length, 1536);
    EXPECT_FLOAT_EQ(root->GetTempo(), 120.0f);
    EXPECT_EQ(root->GetBeatsPerBar(), 4);
    EXPECT_STREQ(root->GetScale()->name, "tmp");
    EXPECT_EQ(root->GetScale()->count, 7);
    EXPECT_EQ(std::vector<int16>(root->GetScale()->intervals, root->GetScale()->intervals + 7),
              (std::vector<int16>{0, 2, 4, 5, 7, 9, 11}));
    ASSERT_EQ(root->CountChildren(), 3);
    const char* names[] = {"C", "F", "G"};
    for (int32 i = 0; i < 3; ++i) {
        SongFragment* section = root->ChildAt(i);
        EXPECT_EQ(section->position, 512 * i);
        EXPECT_EQ(section->length, 512);
        EXPECT_EQ(section->chord.Octave(), 5);
        EXPECT_STREQ(section->chord.name, Chord::ChordFromText(names[i]).name);
        // No scale name on the sections, so the scale to look at is the root's.
        EXPECT_EQ(section->scale.name[0], '\0');
        EXPECT_EQ(song->FragmentAt(512 * i + 100, -1), section);
    }
    ASSERT_EQ(song->CountTracks(), 1);
    Track* track = song->TrackAt(0);
    EXPECT_STREQ(track->GetName().Text(), "ProgPreviewTrack");
    EXPECT_STREQ(track->GetInstrument().name.Text(), "Piano");
    EXPECT_EQ(PhraseStarts(*track), (std::vector<int32>{0, 512, 1024}));

    // A scale given replaces the major "tmp".
    Scale dorian = Scale("Major", 7, nullptr);
    // A major scale on base 2. Both the name and the base have to arrive at the root, not just the
    // intervals.
    dorian.SetBase(2);
    std::unique_ptr<Song> given(
        CreateProgressionPreviewSong(&progression, nullptr, &chords, &bass, 1, 36, false, false, &dorian));
    EXPECT_STREQ(given->GetRoot()->GetScale()->name, "Major");
    EXPECT_EQ(given->GetRoot()->GetScale()->Base(), 2);
}

TEST_F(PreviewProgressionTest, AbsoluteChordsAboveSixtySevenSoundAnOctaveLower) {
    std::unique_ptr<Song> song(
        CreateProgressionPreviewSong(&progression, nullptr, &chords, &bass, 0, 36, false, false, nullptr));
    ASSERT_NE(song, nullptr);
    const Track* track = song->TrackAt(0);
    const PhraseDefinition& first = track->TrackPhraseAt(0)->definition;
    ASSERT_EQ(first.CountNotes(), 3);
    EXPECT_EQ(first.NoteAt(0).noteflags, 0x4010u);
    // The notes fill the whole 512 ticks, while the Build functions tested further down leave a
    // tick free.
    EXPECT_EQ(first.NoteAt(0).notelength, 512);
    // C: 60 64 67; F: 65 69 72 with 69 and 72 lowered; G: 67 71 74 with 71 and 74 lowered.
    EXPECT_EQ(Played(*song), (std::vector<int32>{60, 64, 67, 65, 57, 60, 67, 59, 62}));
    EXPECT_EQ(NoteOnTicks(*song), (std::vector<int32>{0, 0, 0, 512, 512, 512, 1024, 1024, 1024}));

    // Degree chords resolve through the root scale.
    ChordProgression degrees;
    // Degrees have no pitch until a scale gives them one. In the default major scale on 0 they are
    // C, F and G, so the result has to match the named chords above.
    for (const char* text : {"I", "IV", "V"})
        degrees.AddChord(Chord::ChordFromText(text));
    std::unique_ptr<Song> roman(
        CreateProgressionPreviewSong(&degrees, nullptr, &chords, &bass, 1, 36, false, false, nullptr));
    EXPECT_EQ(Played(*roman), (std::vector<int32>{60, 64, 67, 65, 57, 60, 67, 59, 62}));

    // A chord with a fixed octave keeps it: G in octave 6 starts at 79, lowered once to 67.
    ChordProgression high;
    Chord g = Chord::ChordFromText("G");
    g.SetOctave(6);
    high.AddChord(g);
    std::unique_ptr<Song> once(
        CreateProgressionPreviewSong(&high, nullptr, &chords, &bass, 1, 36, true, false, nullptr));
    // The lowering is a single step of 12, not repeated until the note fits: 83 and 86 become 71
    // and 74 and stay above 67.
    EXPECT_EQ(Played(*once), (std::vector<int32>{67, 71, 74}));
    // The guitar flag is set in this call, so the notes follow one another by 10 ticks.
    EXPECT_EQ(NoteOnTicks(*once), (std::vector<int32>{0, 10, 20}));
    EXPECT_TRUE(once->TrackAt(0)->IsGuitarTrack());
}

TEST_F(PreviewProgressionTest, RelativeChordsAndBassTrack) {
    std::unique_ptr<Song> song(
        CreateProgressionPreviewSong(&progression, nullptr, &chords, &bass, 2, 40, false, true, nullptr));
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->CountTracks(), 2);
    // Six notes are written whatever the chord's size. A triad sounds the first three, and the
    // rest stay silent.
    EXPECT_EQ(song->TrackAt(0)->TrackPhraseAt(0)->definition.CountNotes(), 6);
    EXPECT_EQ(song->TrackAt(0)->TrackPhraseAt(0)->definition.NoteAt(5).noteflags, 0x111u);
    // Notes that follow the chord are not lowered, so F keeps 69 and 72, where the absolute notes
    // gave 57 and 60.
    EXPECT_EQ(Played(*song, 0), (std::vector<int32>{60, 64, 67, 65, 69, 72, 67, 71, 74}));

    Track* bassTrack = song->TrackAt(1);
    // The bass track comes second, and its id follows the chord track's 1.
    EXPECT_EQ(bassTrack->GetId(), 2);
    EXPECT_STREQ(bassTrack->GetName().Text(), "BassPreview");
    EXPECT_STREQ(bassTrack->GetInstrument().name.Text(), "Bass");
    EXPECT_EQ(PhraseStarts(*bassTrack), (std::vector<int32>{0, 512, 1024}));
    // The bass notes at or above E2 (40): C 48, F 41, G 43.
    EXPECT_EQ(NoteOnPitches(bassTrack->GetEventList()), (std::vector<int32>{48, 41, 43}));
}

TEST_F(PreviewProgressionTest, LiveInputTracksOfTheSourceSong) {
    Song source;
    Instrument strings;
    strings.name = "Strings";
    Instrument organ;
    organ.name = "Organ";
    // This track gets no live input, so it must not show up in the preview. The other two must, in
    // the order of the source song.
    source.CreateTrack(&chords, 0);
    source.CreateTrack(&strings, 0)->SetMidiInputEnabled(true);
    source.CreateTrack(&organ, 0)->SetMidiInputEnabled(true);

    std::unique_ptr<Song> song(
        CreateProgressionPreviewSong(&progression, &source, &chords, &bass, 4, 36, false, false, nullptr));
    ASSERT_NE(song, nullptr);
    // One preview track for each live track, with that track's instrument. The Piano and Bass
    // passed to the call go unused here.
    ASSERT_EQ(song->CountTracks(), 2);
    const char* instruments[] = {"Strings", "Organ"};
    for (int32 k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        Track* track = song->TrackAt(k);
        EXPECT_STREQ(track->GetName().Text(), "ProgPreviewTrack3");
        EXPECT_STREQ(track->GetInstrument().name.Text(), instruments[k]);
        // A relative chord phrase and a bass phrase per chord, whatever the relative flag says.
        EXPECT_EQ(track->TrackPhraseCount(), 6);
        EXPECT_EQ(track->TrackPhraseAt(0)->definition.NoteAt(0).noteflags, 0x111u);
    }
    const std::vector<int32> played = Played(*song, 0);
    // Three chords with three notes and one bass note each. The bass shares the track, and the
    // order of notes on the same tick is not fixed here, so the pitches are looked up one by one.
    EXPECT_EQ(played.size(), 12u);
    for (int32 pitch : {60, 64, 67, 36, 65, 69, 72, 41, 67, 71, 74, 43})
        EXPECT_NE(std::find(played.begin(), played.end(), pitch), played.end()) << pitch;

    // Mode 3 keeps the live tracks; without any it previews as mode 1.
    std::unique_ptr<Song> live(
        CreateProgressionPreviewSong(&progression, &source, &chords, &bass, 3, 36, false, false, nullptr));
    EXPECT_EQ(live->CountTracks(), 2);
    // Three phrases instead of six: mode 3 leaves the bass out.
    EXPECT_EQ(live->TrackAt(0)->TrackPhraseCount(), 3);
    // From here on the source has no live track, and the preview has to go back to one track with
    // the chord instrument.
    source.ClearMidiInputTrack();
    std::unique_ptr<Song> fallback(
        CreateProgressionPreviewSong(&progression, &source, &chords, &bass, 3, 36, false, false, nullptr));
    ASSERT_EQ(fallback->CountTracks(), 1);
    EXPECT_STREQ(fallback->TrackAt(0)->GetName().Text(), "ProgPreviewTrack");
    std::unique_ptr<Song> noSource(
        CreateProgressionPreviewSong(&progression, nullptr, &chords, &bass, 3, 36, false, false, nullptr));
    EXPECT_STREQ(noSource->TrackAt(0)->GetName().Text(), "ProgPreviewTrack");
}

TEST_F(PreviewProgressionTest, NothingToPreview) {
    // An empty progression is refused like a missing one, rather than turned into a song of no
    // length.
    ChordProgression empty;
    EXPECT_EQ(CreateProgressionPreviewSong(&empty, nullptr, &chords, &bass, 1, 36, false, false, nullptr),
              nullptr);
    EXPECT_EQ(CreateProgressionPreviewSong(nullptr, nullptr, &chords, &bass, 1, 36, false, false, nullptr),
              nullptr);
}

// The chord buttons' preview of a progression: the chords' own lengths, a tick shorter notes, the bass in
// its window on a track of its own.
TEST_F(PreviewProgressionTest, ChordButtonPreviewKeepsTheChordsLengths) {
    // A chord of length 0 gets 512 ticks as long as the first chord has a length. The three then
    // lie at 0, 256 and 1024.
    progression.ChordAt(0)->length = 256;
    progression.ChordAt(1)->length = 768;
    progression.ChordAt(2)->length = 0;
    PreviewVoices voices;
    voices.chord = &chords;
    voices.bass = &bass;
    voices.chordChannel = 3;
    voices.bassChannel = 5;
    voices.tempo = 90.0f;
    voices.bassLow = 28;
    std::unique_ptr<Song> song(
        BuildProgressionPreviewSong(1u | kPreviewOptionChordAndBass, &progression, nullptr, voices));
    ASSERT_NE(song, nullptr);
    SongFragment* root = song->GetRoot();
    EXPECT_FLOAT_EQ(root->GetTempo(), 90.0f);
    EXPECT_EQ(root->length, 256 + 768 + 512);
    ASSERT_EQ(root->CountChildren(), 3);
    const int32 positions[] = {0, 256, 1024};
    const int32 lengths[] = {256, 768, 512};
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_EQ(root->ChildAt(i)->position, positions[i]) << i;
        EXPECT_EQ(root->ChildAt(i)->length, lengths[i]) << i;
    }
    ASSERT_EQ(song->CountTracks(), 2);
    const Track* track = song->TrackAt(0);
    EXPECT_STREQ(track->GetName().Text(), "PrPreviewTrack1");
    EXPECT_EQ(track->GetMidiChannel(), 3);
    EXPECT_EQ(PhraseStarts(*track), (std::vector<int32>{0, 256, 1024}));
    const PhraseDefinition& first = track->TrackPhraseAt(0)->definition;
    // Seven notes are written for each chord, enough for larger chords than these. A triad sounds
    // three of them.
    ASSERT_EQ(first.CountNotes(), 7);
    EXPECT_EQ(first.NoteAt(6).notelength, 255);
    EXPECT_EQ(Played(*song, 0), (std::vector<int32>{60, 64, 67, 65, 69, 72, 67, 71, 74}));
    EXPECT_STREQ(song->TrackAt(1)->GetName().Text(), "BassPreview");
    EXPECT_STREQ(song->TrackAt(1)->GetInstrument().name.Text(), "Bass");
    EXPECT_EQ(song->TrackAt(1)->GetMidiChannel(), 5);
    // In the window E1 - E2: C and F a sixth above the window's E, G at 31.
    EXPECT_EQ(Played(*song, 1), (std::vector<int32>{36, 29, 31}));

    // "C3 - C4" puts chords without an octave of their own an octave down.
    voices.octave = 0;
    std::unique_ptr<Song> lower(
        BuildProgressionPreviewSong(1 | kPreviewOptionChord, &progression, nullptr, voices));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->CountTracks(), 1);
    // All the chords drop by 12 and nothing is folded at 67, so their order from low to high stays
    // as it was.
    EXPECT_EQ(Played(*lower, 0), (std::vector<int32>{48, 52, 55, 53, 57, 60, 55, 59, 62}));
}

TEST_F(PreviewProgressionTest, ChordButtonPreviewWithoutFirstLengthOrWithNothingToPlay) {
    // The first chord has no length, so the progression counts as having none: this 768 is ignored
    // and all three chords get 512.
    progression.ChordAt(1)->length = 768;
    PreviewVoices voices;
    voices.chord = &chords;
    std::unique_ptr<Song> song(
        BuildProgressionPreviewSong(1 | kPreviewOptionChord, &progression, nullptr, voices));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->GetRoot()->length, 1536);
    EXPECT_EQ(song->TrackAt(0)->TrackPhraseAt(1)->definition.NoteAt(0).notelength, 511);

    // Previews off, a phrase kind, an empty progression: nothing.
    ChordProgression empty;
    // The first word has the preview switched off, the second asks for a phrase although none is
    // passed, and the third says nothing about what to play.
    for (uint32 options : {0u | kPreviewOptionChord, 1u | 0x10u, 1u | 0u})
        EXPECT_EQ(BuildProgressionPreviewSong(options, &progression, nullptr, voices), nullptr) << options;
    EXPECT_EQ(BuildProgressionPreviewSong(1 | kPreviewOptionChord, &empty, nullptr, voices), nullptr);
}

TEST(PlaceInBassRangeTest, OneOctaveFromTheLowNote) {
    struct Case {
        // The result keeps the pitch class and lies from low to low + 11. For 60 and 28 the
        // distance 32 leaves 8 modulo 12, so it is 36. 64 lands on the low end itself and 63 on
        // the top, 39.
        int32 pitch, low, placed;
    } cases[] = {{60, 28, 36}, {64, 28, 28}, {63, 28, 39}, {55, 24, 31}, {48, 36, 36}, {71, 55, 59}};
    for (const Case& c : cases)
        EXPECT_EQ(PlaceInBassRange(c.pitch, c.low), c.placed) << c.pitch << " in " << c.low;
}

TEST_F(PreviewSongsTest, MissingInstrumentIsTheLibraryDefault) {
    namespace fs = std::filesystem;
    const fs::path db =
        fs::temp_directory_path() / ("vt-preview-default-instrument-" + std::to_string(::getpid()));
    // A folder left by a broken-off run with the same id would bring other instruments into the
    // library.
    fs::remove_all(db);
    fs::create_directories(db);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the library opens the folder.
    std::ofstream(db / "GeneralMIDI.qvINST", std::ios::binary)
        << "name=\"Acoustic Piano\"; kind=MIDI; _program=0; category=-1; function=-4; \r\n";
    {
        InstrumentDB library(db.c_str());
        // The builder has no library argument and finds the default through this global. No
        // instrument is passed below, so the name on the track can only come from the file.
        gInstrumentDB = &library;
        const Chord c = Chord::ChordFromText("C");
        std::unique_ptr<Song> song(CreateChordPreviewSong(&c, nullptr, nullptr));
        ASSERT_NE(song, nullptr);
        EXPECT_STREQ(song->TrackAt(0)->GetInstrument().name.Text(), "Acoustic Piano");
        // Cleared before the library goes out of scope, or later tests would reach through a
        // dangling pointer.
        gInstrumentDB = nullptr;
    }
    fs::remove_all(db);
}

TEST(PhraseNoteArrayTest, InsertAtMakesRoomForOneNote) {
    // A list moved from holds no storage: the first insertion grows it by its step.
    PhraseNoteArray notes;
    // Taking the contents away is how the test gets a list with no storage at all.
    const PhraseNoteArray taken(std::move(notes));
    notes.growby = 4;
    // An index of -1 appends. The returned reference is used at once, since a later insertion can
    // shift the notes or move the storage.
    notes.InsertAt(-1).startbeat = 10;
    EXPECT_EQ(notes.Capacity(), 4);
    // Index 5 is far past the single note there and appends too, so no gap can arise.
    notes.InsertAt(5).startbeat = 30;
    // Goes between 10 and 30, so the later note has to move back by one.
    notes.InsertAt(1).startbeat = 20;
    notes.InsertAt(0).startbeat = 0;
    ASSERT_EQ(notes.count, 4);
    EXPECT_EQ(notes.Capacity(), 4);
    // Four notes fill the first block, so the fifth insertion has to grow it by another step of
    // four and keep the notes already in it.
    notes.InsertAt(4).startbeat = 40;
    EXPECT_EQ(notes.Capacity(), 8);
    std::vector<int32> starts;
    for (const PhraseNote& note : notes)
        starts.push_back(note.startbeat);
    EXPECT_EQ(starts, (std::vector<int32>{0, 10, 20, 30, 40}));
}

} // namespace

// One chord's preview: unvoiced chords out of root position stay at or below 67, root position and voiced
// chords move an octave down with "C3 - C4"; the bass sounds in its window, never under a voiced chord.
TEST_F(PreviewProgressionTest, OneChordsPreviewVoicingAndBass) {
    PreviewVoices voices;
    voices.chord = &chords;
    voices.bass = &bass;
    voices.bassLow = 28;
    struct Case {
        const char* chord;
        uint32 options;
        int32 octave;
        std::vector<int32> pitches;
        int32 bass;
    } cases[] = {
        {"C", 1 | kPreviewOptionChord, 1, {60, 64, 67}, -1},
        {"G", 1 | kPreviewOptionChord, 1, {67, 59, 62}, -1},
        {"G", 1 | kPreviewOptionChord, 0, {67, 59, 62}, -1},
        {"G", 1 | kPreviewOptionChord | kPreviewOptionRootPosition, 1, {67, 71, 74}, -1},
        {"G", 1 | kPreviewOptionChord | kPreviewOptionRootPosition, 0, {55, 59, 62}, -1},
        {"C", 1 | kPreviewOptionChordAndBass, 1, {60, 64, 67}, 36},
        {"E", 1 | kPreviewOptionChordAndBass, 1, {64, 56, 59}, 28},
    };
    for (const Case& c : cases) {
        voices.octave = c.octave;
        const ChordPreviewNotes notes =
            ChordPreviewPitches(c.options, Chord::ChordFromText(c.chord), nullptr, voices);
        EXPECT_EQ(notes.pitches, c.pitches) << c.chord << " " << c.options << " " << c.octave;
        EXPECT_EQ(notes.bass, c.bass) << c.chord << " " << c.options;
    }

    Chord voiced = Chord::ChordFromText("C");
    // The voicing belongs to the chord itself, not to the options, and has to win over the folding
    // at 67.
    voiced.SetVoicing(CxString("1ST INV@1;0;0"));
    voices.octave = 1;
    const ChordPreviewNotes high =
        ChordPreviewPitches(1 | kPreviewOptionChordAndBass, voiced, nullptr, voices);
    voices.octave = 0;
    const ChordPreviewNotes low =
        ChordPreviewPitches(1 | kPreviewOptionChordAndBass, voiced, nullptr, voices);
    // No bass, although the options ask for one.
    EXPECT_EQ(high.bass, -1);
    // The sizes have to match before the loop below compares the two lists index by index.
    ASSERT_EQ(high.pitches.size(), low.pitches.size());
    EXPECT_GT(*std::max_element(high.pitches.begin(), high.pitches.end()), 67);
    for (size_t i = 0; i < high.pitches.size(); ++i)
        EXPECT_EQ(low.pitches[i], high.pitches[i] - 12) << i;

    // The song plays them for the length less a tick, the bass on its own track and channel.
    voices.octave = 1;
    voices.bassChannel = 5;
    std::unique_ptr<Song> song(BuildChordPreviewSong(1 | kPreviewOptionChordAndBass,
                                                     Chord::ChordFromText("C"), nullptr, voices, 2048));
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->CountTracks(), 2);
    EXPECT_EQ(Played(*song, 0), (std::vector<int32>{60, 64, 67}));
    EXPECT_EQ(Played(*song, 1), (std::vector<int32>{36}));
    EXPECT_EQ(song->TrackAt(1)->GetMidiChannel(), 5);
    // The requested 2048 ticks less one.
    EXPECT_EQ(song->TrackAt(0)->TrackPhraseAt(0)->definition.NoteAt(0).notelength, 2047);
    for (uint32 off : {0u | kPreviewOptionChord, 1u | 0x10u})
        EXPECT_EQ(BuildChordPreviewSong(off, Chord::ChordFromText("C"), nullptr, voices, 2048), nullptr)
            << off;
}

// The chord and its bass sound at the preview velocity as a key would strike them: the slider's 0 would
// be a silent note-on, so it plays at 64; without a setting the strong accent stays.
TEST_F(PreviewProgressionTest, AChordsPreviewSoundsAtThePreviewVelocityAndZeroAtSixtyFour) {
    PreviewVoices voices;
    voices.chord = &chords;
    voices.bass = &bass;
    const struct {
        int32 velocity;
        int8 level;
    } cases[] = {{-1, -1}, {0, 64}, {90, 90}, {127, 127}, {200, 127}};
    for (const auto& [velocity, level] : cases) {
        voices.velocity = velocity;
        std::unique_ptr<Song> song(BuildChordPreviewSong(1 | kPreviewOptionChordAndBass,
                                                         Chord::ChordFromText("C"), nullptr, voices, 1024));
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song->CountTracks(), 2);
        for (int32 t = 0; t < 2; ++t) {
            const PhraseDefinition& notes = song->TrackAt(t)->TrackPhraseAt(0)->definition;
            // Without a note the loop below would check nothing and still pass.
            ASSERT_GT(notes.CountNotes(), 0);
            for (int32 i = 0; i < notes.CountNotes(); ++i)
                EXPECT_EQ(int(notes.NoteAt(i).level), int(level))
                    << velocity << " track " << t << " note " << i;
        }
    }
}

namespace {

// A phrase kind plays the phrase over the chord: the chord notes in that chord, transposed as given; over a
// progression the phrase repeats while the progression lasts, each chord taking the phrase's length when
// the first has none.
TEST_F(PreviewProgressionTest, APhraseSoundsOverTheChordAndRepeatsOverTheProgression) {
    PhraseDefinition triad;
    // Three beats, a length that differs from the 512-tick default, so the checks below can tell
    // which of the two the builder used.
    FillTriad(triad, 768);
    PreviewVoices voices;
    voices.chord = &chords;
    voices.chordChannel = 4;
    voices.tempo = 100.0f;
    const uint32 options = 1 | kPreviewOptionBrowserPhrase;
    std::unique_ptr<Song> over(
        BuildPhraseOverChordSong(options, &triad, 0, 2, Chord::ChordFromText("G"), nullptr, voices));
    ASSERT_NE(over, nullptr);
    ASSERT_EQ(over->CountTracks(), 1);
    const Track* track = over->TrackAt(0);
    EXPECT_STREQ(track->GetName().Text(), "PrPreviewTrack2");
    EXPECT_EQ(track->GetMidiChannel(), 4);
    EXPECT_FLOAT_EQ(over->GetRoot()->GetTempo(), 100.0f);
    // The song lasts as long as the phrase, since this call takes no length of its own.
    EXPECT_EQ(over->GetRoot()->length, 768);
    EXPECT_EQ(Played(*over), (std::vector<int32>{67, 71, 74}));
    // A selected phrase's transpose goes with it.
    std::unique_ptr<Song> transposed(
        BuildPhraseOverChordSong(options, &triad, -12, 3, Chord::ChordFromText("G"), nullptr, voices));
    // The G triad 67 71 74 less 12 semitones.
    EXPECT_EQ(Played(*transposed), (std::vector<int32>{55, 59, 62}));
    // Two ways to get nothing: the preview switched off, and no phrase to play.
    EXPECT_EQ(BuildPhraseOverChordSong(0 | kPreviewOptionBrowserPhrase, &triad, 0, 2,
                                       Chord::ChordFromText("G"), nullptr, voices),
              nullptr);
    EXPECT_EQ(BuildPhraseOverChordSong(options, nullptr, 0, 2, Chord::ChordFromText("G"), nullptr, voices),
              nullptr);

    // C, F, G of 768 ticks each under three copies of the phrase.
    std::unique_ptr<Song> song(BuildProgressionPreviewSong(options, &progression, nullptr, voices, &triad));
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->CountTracks(), 1);
    EXPECT_STREQ(song->TrackAt(0)->GetName().Text(), "PrPreviewTrack2");
    EXPECT_EQ(song->GetRoot()->length, 3 * 768);
    EXPECT_EQ(PhraseStarts(*song->TrackAt(0)), (std::vector<int32>{0, 768, 1536}));
    EXPECT_EQ(Played(*song), (std::vector<int32>{60, 64, 67, 65, 69, 72, 67, 71, 74}));

    // Chords of their own lengths: the copies follow one another to the progression's end.
    progression.ChordAt(0)->length = 1024;
    progression.ChordAt(1)->length = 512;
    progression.ChordAt(2)->length = 512;
    std::unique_ptr<Song> own(BuildProgressionPreviewSong(options, &progression, nullptr, voices, &triad));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(PhraseStarts(*own->TrackAt(0)), (std::vector<int32>{0, 768, 1536}));
    // A phrase kind without a phrase builds nothing.
    EXPECT_EQ(BuildProgressionPreviewSong(options, &progression, nullptr, voices, nullptr), nullptr);
}

// The active track's own guitar voicing strums the progression's chords, a note every 10 ticks, on
// preview tracks that voice as guitars.
TEST_F(PreviewProgressionTest, AStrummingTrackStartsEachChordNoteTenTicksLater) {
    PreviewVoices voices;
    voices.chord = &chords;
    // Strumming is a property of the voices here, not an option bit, so the option word is the
    // same in both halves of the test.
    voices.strum = true;
    std::unique_ptr<Song> song(
        BuildProgressionPreviewSong(1 | kPreviewOptionChord, &progression, nullptr, voices));
    ASSERT_NE(song, nullptr);
    const Track* track = song->TrackAt(0);
    EXPECT_EQ(track->voicingMode, Chord::kGuitarChord);
    // The track must not follow the master voicing, or its own guitar mode would have no effect.
    EXPECT_EQ(track->useMasterVoicing, 0);
    const PhraseDefinition& first = track->TrackPhraseAt(0)->definition;
    ASSERT_EQ(first.CountNotes(), 7);
    for (int32 i = 0; i < 7; ++i) {
        EXPECT_EQ(first.NoteAt(i).startbeat, 10 * i) << i;
        // The strum moves the starts but does not shorten the notes, so the last of them also ends
        // 60 ticks later than the first.
        EXPECT_EQ(first.NoteAt(i).notelength, 511) << i;
    }
    voices.strum = false;
    std::unique_ptr<Song> plain(
        BuildProgressionPreviewSong(1 | kPreviewOptionChord, &progression, nullptr, voices));
    EXPECT_EQ(plain->TrackAt(0)->TrackPhraseAt(0)->definition.NoteAt(6).startbeat, 0);
}

// The preview tracks play to the outputs of their instruments; one chord's bass on the active track's
// instrument takes that track's channel and output, a progression's bass always the bass preview's.
TEST_F(PreviewProgressionTest, PreviewTracksTakeTheirChannelsAndOutputs) {
    PreviewVoices voices;
    voices.chord = &chords;
    voices.bass = &bass;
    // The two channels and ports differ, so a bass track that took the chord's settings shows at
    // once.
    voices.chordChannel = 2;
    voices.bassChannel = 9;
    voices.chordPort = "Synth A";
    voices.bassPort = "Synth B";
    struct Case {
        uint32 options;
        int32 bassChannel;
        const char* bassPort;
    } cases[] = {{1 | kPreviewOptionChordAndBass, 9, "Synth B"},
                 {2 | kPreviewOptionChordAndBass, 2, "Synth A"}};
    for (const Case& c : cases) {
        std::unique_ptr<Song> one(
            BuildChordPreviewSong(c.options, Chord::ChordFromText("C"), nullptr, voices, 512));
        ASSERT_NE(one, nullptr);
        ASSERT_EQ(one->CountTracks(), 2);
        EXPECT_STREQ(one->TrackAt(0)->GetMidiPortName(), "Synth A");
        EXPECT_EQ(one->TrackAt(1)->GetMidiChannel(), c.bassChannel) << c.options;
        EXPECT_STREQ(one->TrackAt(1)->GetMidiPortName(), c.bassPort) << c.options;
        // The same options over a progression, where the bass settings must not change with them.
        std::unique_ptr<Song> many(BuildProgressionPreviewSong(c.options, &progression, nullptr, voices));
        ASSERT_NE(many, nullptr);
        EXPECT_STREQ(many->TrackAt(0)->GetMidiPortName(), "Synth A");
        EXPECT_EQ(many->TrackAt(1)->GetMidiChannel(), 9) << c.options;
        EXPECT_STREQ(many->TrackAt(1)->GetMidiPortName(), "Synth B") << c.options;
    }
}

} // namespace
