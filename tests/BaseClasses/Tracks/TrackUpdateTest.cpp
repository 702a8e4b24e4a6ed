#include "BaseClasses/Generators/RodaveVariruv.h"
#include "BaseClasses/Phrases/GenerationSnapshot.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using namespace tracktest;

// Sections C F G C of one bar each.
class TrackUpdateTest : public songtest::SongTest {
protected:
    static void BuildSong(Song& song) {
        songtest::Build(song, {songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C"})})});
    }

    // A track of the song transposed by the whole-track "Transpose" variation.
    static Track* TransposedTrack(Song& song, float semitones) {
        Track* track = song.CreateTrack(nullptr, 0);
        auto transpose = std::make_unique<GeneratorDescriptor>();
        SetupTranspose(*transpose);
        transpose->SetValueAt(0, 0, semitones);
        track->AdoptVariation(std::move(transpose), -1);
        return track;
    }
};

TEST_F(TrackUpdateTest, TrackTransposeIsAppliedOnceToEveryPhrase) {
    struct Case {
        const char* what;
        int32 firstBars;
        int32 secondAt;
        int32 secondBars;
        int32 invalidFrom;
        int32 invalidTo;
    };
    // A range that reaches only the second phrase, which starts where the first ends; and a range at the
    // start of a long phrase that holds a short one further in.
    const Case cases[] = {{"adjacent", 1, 1024, 2, 2500, 2600}, {"nested", 4, 1024, 1, 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song song;
        BuildSong(song);
        Track* track = TransposedTrack(song, 2.0f);
        ASSERT_TRUE(track->AddPhrase(ChordPhrase(c.firstBars), 0));
        ASSERT_TRUE(track->AddPhrase(ChordPhrase(c.secondBars), c.secondAt));
        song.RenderRange(0, 4096, 0, false);
        const std::vector<int32> played = NoteOnPitches(track->GetEventList());
        ASSERT_GE(played.size(), 4u);
        EXPECT_EQ(std::vector<int32>(played.begin(), played.begin() + 4),
                  (std::vector<int32>{62, 66, 69, 50}));
        for (int32 round = 0; round < 3; ++round) {
            track->InvalidateRange(c.invalidFrom, c.invalidTo, false);
            song.RenderRange(0, 4096, 0, false);
            EXPECT_EQ(NoteOnPitches(track->GetEventList()), played) << "round " << round;
        }
    }
}

// A song of one-bar sections cycling through four chords, with one track holding one chord phrase over all
// of it.
struct LongPhraseSong {
    explicit LongPhraseSong(int32 bars) {
        SongFragment* line = songtest::Node("Line 1", {});
        static const char* const kChords[] = {"C", "Am", "F", "G7"};
        for (int32 bar = 0; bar < bars; ++bar)
            line->AddChild(songtest::Section(1024, kChords[bar % 4]));
        songtest::Build(song, {songtest::Node("Part 1", {line})});
        track = song.CreateTrack(nullptr, 0);
        phrase = ChordPhrase(bars);
        track->AddPhrase(phrase, 0);
    }
    Song song;
    Track* track = nullptr;
    Phrase* phrase = nullptr;
};

void DoNothing(GeneratorDescriptor*, const ProcessTarget&, const uint32*, const int64*) {}

TEST_F(TrackUpdateTest, LongPhraseResolvesEachNoteAtMostTwice) {
    // Once against the first section's harmony, once against its own section's: the work of the first
    // update grows with the phrase, not with the phrase times its sections.
    for (const int32 bars : {8, 64, 256}) {
        LongPhraseSong composition(bars);
        const int64 before = composition.track->sectionNotesRendered;
        const int64 stepsBefore = composition.track->sectionNoteSteps;
        composition.track->Update();
        const int32 notes = composition.phrase->processed.CountNotes();
        EXPECT_EQ(notes, 4 * bars);
        EXPECT_LE(composition.track->sectionNotesRendered - before, 2 * int64(notes)) << bars << " bars";
        // Finding each section's notes steps over every note at most once in all.
        EXPECT_LE(composition.track->sectionNoteSteps - stepsBefore, int64(notes)) << bars << " bars";
        // The last bar follows its own chord (G7: G B D over the bass G).
        const PhraseNoteArray& played = composition.phrase->processed.notes;
        EXPECT_EQ(played[notes - 4].pitch, 67) << bars << " bars";
        EXPECT_EQ(played[notes - 1].pitch, 55) << bars << " bars";
    }
}

TEST_F(TrackUpdateTest, ChordListTakesSectionChordsWhereTheyAreKept) {
    // A section's own chord is its entry, positioned at the section; a chord inherited from the line stands
    // for several sections, so each of them gets a copy with its own position. However long the phrase,
    // only the inherited sections cost a copy.
    for (const int32 bars : {4, 64, 512}) {
        SongFragment* line = songtest::Node("Line 1", {});
        line->chord = Chord::ChordFromText("Am");
        for (int32 bar = 0; bar < bars; ++bar)
            line->AddChild(songtest::Section(1024, bar < 2 ? "" : bar % 2 == 0 ? "C" : "F"));
        Song song;
        songtest::Build(song, {songtest::Node("Part 1", {line})});
        Track* track = song.CreateTrack(nullptr, 0);
        Phrase* phrase = ChordPhrase(bars);
        ASSERT_TRUE(track->AddPhrase(phrase, 0));
        const uint32* codes = nullptr;
        const int64* values = nullptr;
        const int64 copiesBefore = track->contextChordCopies;
        ASSERT_TRUE(track->CollectChordsForPhrase(*phrase, codes, values));
        EXPECT_EQ(track->contextChordCopies - copiesBefore, 2) << bars << " bars";
        ASSERT_EQ(track->chordList.CountItems(), bars);
        for (int32 bar = 0; bar < bars; ++bar) {
            const SongFragment* section = line->ChildAt(bar);
            const auto* entry = static_cast<const Chord*>(track->chordList.ItemAt(bar));
            EXPECT_EQ(entry->start, bar * 1024) << bar;
            EXPECT_EQ(entry == &section->chord, bar >= 2) << bar;
            // The roots of Am, C and F.
            EXPECT_EQ(ChordAtPosition(track->chordList, bar * 1024 + 512)->base, bar < 2        ? 9
                                                                                 : bar % 2 == 0 ? 0
                                                                                                : 5)
                << bar;
        }
        track->ResetScaleCache();
        // The update reads the same chords: the last bar follows its own section (F: A C F over the bass F).
        track->Update();
        const PhraseNoteArray& played = phrase->processed.notes;
        ASSERT_EQ(played.count, 4 * bars);
        EXPECT_EQ(played[played.count - 1].pitch, 53) << bars << " bars";
    }
}

TEST_F(TrackUpdateTest, AStoredTempoOutsideThePlayableRangeReachesTheGeneratorsHeldToIt) {
    struct Case {
        float stored;
        int32 seen;
    };
    const Case cases[] = {{1e30f, 999}, {INFINITY, 999}, {140.5f, 140}, {0.5f, 1}};
    for (const Case& c : cases) {
        LongPhraseSong composition(1);
        composition.song.GetRoot()->tempo = c.stored;
        const uint32* codes = nullptr;
        const int64* values = nullptr;
        ASSERT_TRUE(composition.track->CollectChordsForPhrase(*composition.phrase, codes, values));
        EXPECT_EQ(ContextGetInt(codes, values, kContextTempo), c.seen) << c.stored;
        composition.track->ResetScaleCache();
    }
}

TEST_F(TrackUpdateTest, SectionsRenderTheSameWhereverTheNotesAreResolved) {
    // A phrase variation that changes nothing makes the update render the whole phrase for every section
    // and keep each section's part; without it each section's notes are rendered where they lie. Both give
    // the same notes, anticipated notes, notes before the phrase and chords of several notes included.
    auto build = [](bool withVariation) {
        auto composition = std::make_unique<LongPhraseSong>(6);
        Phrase* phrase = composition->phrase;
        PhraseNote early;
        early.startbeat = -64;
        early.notelength = 128;
        early.noteflags = PhraseNote::kChordNote;
        phrase->definition.AddNote(early);
        PhraseNote anticipated;
        anticipated.startbeat = 2048 - 32;
        anticipated.startoffset = -32;
        anticipated.notelength = 256;
        anticipated.noteflags = PhraseNote::kChordNote;
        anticipated.noteindex = 2;
        phrase->definition.AddNote(anticipated);
        phrase->definition.SortNotes();
        if (withVariation) {
            GeneratorDescriptor nothing;
            nothing.name = "Nothing";
            nothing.process = DoNothing;
            phrase->InsertVariation(nothing, -1);
        }
        composition->track->Update();
        return composition;
    };
    const auto inPlace = build(false);
    const auto whole = build(true);
    const PhraseNoteArray& a = inPlace->phrase->processed.notes;
    const PhraseNoteArray& b = whole->phrase->processed.notes;
    ASSERT_EQ(a.count, b.count);
    for (int32 i = 0; i < a.count; ++i) {
        EXPECT_EQ(a[i].startbeat, b[i].startbeat) << i;
        EXPECT_EQ(a[i].notelength, b[i].notelength) << i;
        EXPECT_EQ(a[i].pitch, b[i].pitch) << i;
        EXPECT_EQ(a[i].noteflags, b[i].noteflags) << i;
    }
    EXPECT_EQ(inPlace->phrase->lowestpitch, whole->phrase->lowestpitch);
    EXPECT_EQ(inPlace->phrase->highestpitch, whole->phrase->highestpitch);
    EXPECT_EQ(inPlace->track->lowestPitch, whole->track->lowestPitch);
    EXPECT_EQ(inPlace->track->highestPitch, whole->track->highestPitch);
    // The variation's path renders the whole phrase for each of the five later sections.
    EXPECT_GT(whole->track->sectionNotesRendered, 3 * inPlace->track->sectionNotesRendered);
}

TEST_F(TrackUpdateTest, AVoicingThatListsTheRootTwiceDoublesItInItsSection) {
    // The voicing of one section sounds its root in two octaves: the phrase's root in that section sounds
    // in both, the other sections play as before, whichever way the sections are rendered.
    struct Case {
        const char* what;
        int32 voicedBar;
        bool variation;
    };
    const Case cases[] = {{"later section, in place", 1, false},
                          {"later section, whole phrase per section", 1, true},
                          {"first section, in place", 0, false},
                          {"first section, whole phrase per section", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song song;
        SongFragment* sections[] = {songtest::Section(1024, "C"), songtest::Section(1024, "F"),
                                    songtest::Section(1024, "G")};
        sections[c.voicedBar]->chord.SetVoicing(CxString("[0,1;0;0]"));
        songtest::Build(
            song,
            {songtest::Node("Part 1", {songtest::Node("Line 1", {sections[0], sections[1], sections[2]})})});
        Track* track = song.CreateTrack(nullptr, 0);
        Phrase* phrase = ChordPhrase(3);
        if (c.variation) {
            GeneratorDescriptor nothing;
            nothing.name = "Nothing";
            nothing.process = DoNothing;
            phrase->InsertVariation(nothing, -1);
        }
        ASSERT_TRUE(track->AddPhrase(phrase, 0));
        song.RenderRange(0, 3072, 0, false);
        std::vector<int32> played = NoteOnPitches(track->GetEventList());
        // C E G, F A C, G B D, each bar with its bass; the voiced bar's root also an octave up.
        std::vector<std::vector<int32>> bars = {{60, 64, 67, 48}, {65, 69, 72, 53}, {67, 71, 74, 55}};
        bars[size_t(c.voicedBar)].insert(bars[size_t(c.voicedBar)].begin() + 1,
                                         bars[size_t(c.voicedBar)][0] + 12);
        std::vector<int32> expected;
        for (const std::vector<int32>& bar : bars)
            expected.insert(expected.end(), bar.begin(), bar.end());
        std::sort(played.begin(), played.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(played, expected);
        // Updated again, or after an edit took the sounding notes into the phrase, the doubling is not
        // doubled once more.
        for (const bool edited : {false, true}) {
            if (edited)
                phrase->definition.Copy(phrase->processed);
            track->InvalidateRange(0, 3072, false);
            song.RenderRange(0, 3072, 0, false);
            played = NoteOnPitches(track->GetEventList());
            std::sort(played.begin(), played.end());
            EXPECT_EQ(played, expected) << (edited ? "edited" : "again");
        }
    }
}

TEST_F(TrackUpdateTest, TrackVariationsFollowEachSectionsChord) {
    // "Mirror Horizontally" on the track plays the phrase backwards: the notes that land in each bar sound
    // that bar's chord, not the chord of the bar they came from.
    Song song;
    BuildSong(song);
    Track* track = song.CreateTrack(nullptr, 0);
    auto mirror = std::make_unique<GeneratorDescriptor>();
    SetupMirrorHorizontally(*mirror);
    track->AdoptVariation(std::move(mirror), -1);
    ASSERT_TRUE(track->AddPhrase(ChordPhrase(2), 0));
    song.RenderRange(0, 2048, 0, false);
    EXPECT_EQ(NoteOnPitches(track->GetEventList()), (std::vector<int32>{48, 67, 64, 60, 53, 72, 69, 65}));
}

TEST_F(TrackUpdateTest, GuitarTrackReresolvesToGuitarShapes) {
    libraries.guitar.Add("C", "Major", {48, 52, 55, 60, 64});
    Song song;
    BuildSong(song);
    Track* track = song.CreateTrack(nullptr, 0);
    Phrase* phrase = ChordPhrase(1);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    track->Update();
    auto pitches = [&] {
        std::vector<int32> out;
        for (const PhraseNote& note : phrase->processed.notes)
            out.push_back(note.pitch);
        return out;
    };
    const std::vector<int32> plain = pitches();
    EXPECT_EQ(plain, (std::vector<int32>{60, 64, 67, 48}));

    // Re-resolved on a track that plays guitar chords, the chord notes are notes of the guitar shape.
    track->useMasterVoicing = 0;
    track->voicingMode = 1;
    track->UpdateRange(0, 1024);
    const std::vector<int32> guitar = pitches();
    EXPECT_NE(guitar, plain);
    for (const int32 pitch : guitar)
        EXPECT_TRUE(pitch == 48 || pitch == 52 || pitch == 55 || pitch == 60 || pitch == 64) << pitch;

    // Following the master voicing again, it re-resolves to the plain chord.
    track->useMasterVoicing = 1;
    track->UpdateRange(0, 1024);
    EXPECT_EQ(pitches(), plain);
}

TEST_F(TrackUpdateTest, LockToScaleLeadsEachSectionOnFromTheVoicingBefore) {
    // Over C then F, a phrase locked to the scale plays F as the inversion nearest the C it played (C F A
    // from middle C), not F's own root position an octave up; re-resolved without regenerating, it plays
    // the same, and its pitch range is the one these chords give.
    Song song;
    BuildSong(song);
    Track* track = song.CreateTrack(nullptr, 0);
    Phrase* phrase = ChordPhrase(2);
    phrase->locktoscale = 1;
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    auto bar = [&](int32 index) {
        std::vector<int32> out;
        for (const PhraseNote& note : phrase->processed.notes) {
            if (note.startbeat >= index * 1024 && note.startbeat < (index + 1) * 1024 &&
                (note.noteflags & PhraseNote::kChordNote) != 0)
                out.push_back(note.pitch);
        }
        return out;
    };
    track->Update();
    EXPECT_EQ(bar(0), (std::vector<int32>{60, 64, 67}));
    EXPECT_EQ(bar(1), (std::vector<int32>{60, 65, 69}));
    const int16 lowest = phrase->lowestpitch;
    const int16 highest = phrase->highestpitch;

    phrase->lowestpitch = 0;
    phrase->highestpitch = 127;
    track->InvalidateRange(0, 2048, false);
    track->UpdateRange(0, 2048);
    EXPECT_EQ(bar(0), (std::vector<int32>{60, 64, 67}));
    EXPECT_EQ(bar(1), (std::vector<int32>{60, 65, 69}));
    EXPECT_EQ(phrase->lowestpitch, lowest);
    EXPECT_EQ(phrase->highestpitch, highest);
}

// The morph writes the two-bar chord pattern into the transition phrase.
void ChordPatternMorph(Phrase* phrase, Phrase*, Phrase*, uint32 options, RandomState*) {
    std::unique_ptr<Phrase> pattern(ChordPhrase(2));
    phrase->definition.notes = pattern->definition.notes;
    if ((options & kMorphTranspose) != 0)
        phrase->definition.flags |= 0x10000;
}

TEST_F(TrackUpdateTest, TransitionClimbsFromItsSourceTowardItsTarget) {
    // Sections C C C C: a low source bar, a two-bar transition, a target bar an octave up.
    struct Case {
        bool transpose;
        bool guitar;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "transpose " << c.transpose << " guitar " << c.guitar);
        Song song;
        songtest::Build(song, {songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "C", "C", "C"})})});
        Track* track = song.CreateTrack(nullptr, 0);
        if (c.guitar) {
            track->useMasterVoicing = 0;
            track->voicingMode = 1;
        }
        Phrase* source = ChordPhrase(1);
        Phrase* target = ChordPhrase(1);
        target->transpose = 12;
        ASSERT_TRUE(track->AddPhrase(source, 0));
        ASSERT_TRUE(track->AddPhrase(target, 3072));
        auto* transition = new Phrase(nullptr);
        transition->SetLength(2048);
        transition->definition.generator = std::make_unique<GeneratorDescriptor>();
        DefinePhraseMorpher(*transition->definition.generator);
        transition->definition.generator->SetValueAt(5, 0, c.transpose ? 1.0f : 0.0f);
        transition->definition.flags |= 0xD300;
        transition->transpose = 3;
        transition->transposemode = 1;
        ASSERT_TRUE(track->AddPhrase(transition, 1024));
        SetMorphPhrases(*transition->definition.generator, source, target);
        SetPhraseMorphFunction(ChordPatternMorph);
        track->Update();
        SetPhraseMorphFunction(nullptr);

        auto highestInBar = [&](int32 bar) {
            int32 highest = 0;
            for (const PhraseNote& note : transition->processed.notes) {
                if (note.startbeat / 1024 == bar)
                    highest = std::max<int32>(highest, note.pitch);
            }
            return highest;
        };
        ASSERT_EQ(transition->processed.CountNotes(), 8);
        // The phrase keeps its own transpose.
        EXPECT_EQ(transition->transpose, 3);
        EXPECT_EQ(transition->transposemode, 1);
        const int32 sourceHigh = source->highestpitch;
        const int32 targetHigh = target->highestpitch;
        ASSERT_LT(sourceHigh, targetHigh);
        if (c.transpose && !c.guitar) {
            // A third and two thirds of the way from the source's highest note to the target's.
            EXPECT_GT(highestInBar(1), highestInBar(0));
            EXPECT_LE(std::abs(highestInBar(0) - (sourceHigh + (targetHigh - sourceHigh) / 3)), 2);
            EXPECT_LE(std::abs(highestInBar(1) - (sourceHigh + 2 * (targetHigh - sourceHigh) / 3)), 2);
        } else {
            // Without the step both bars sound the pattern at the phrase's own transpose.
            EXPECT_EQ(highestInBar(0), highestInBar(1));
        }
    }
}

} // namespace

TEST_F(TrackUpdateTest, ASnapshotOfTheContextKeepsCopiesCutToTheFirstChord) {
    // The track's own list points at the sections' chords; the snapshot holds copies of its own, so the
    // composition can change under a thread that generates against it.
    Song song;
    songtest::Build(song, {songtest::Node("Part 1", {songtest::LineOf("Line 1", {"Am", "F", "G"})})});
    Track* track = song.CreateTrack(nullptr, 0);
    Phrase* phrase = ChordPhrase(2);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    for (const int32 limit : {1, 0}) {
        GenerationSnapshot snapshot;
        ASSERT_TRUE(track->SnapshotContextForPhrase(*phrase, limit, snapshot));
        EXPECT_EQ(snapshot.CountChords(), limit == 1 ? 1 : 2) << limit;
        EXPECT_EQ(ContextGetInt(snapshot.Codes(), snapshot.Values(), kContextPosition), 0);
        EXPECT_EQ(ContextGetInt(snapshot.Codes(), snapshot.Values(), kContextLength), 2048);
        const auto* chords = static_cast<const CxList*>(
            ContextGetPointer(snapshot.Codes(), snapshot.Values(), kContextChordList));
        ASSERT_NE(chords, nullptr);
        EXPECT_NE(chords, &track->chordList);
        songtest::FirstLine(song)->ChildAt(0)->chord = Chord::ChordFromText("D");
        EXPECT_EQ(static_cast<const Chord*>(chords->ItemAt(0))->base, 9) << "still Am";
        songtest::FirstLine(song)->ChildAt(0)->chord = Chord::ChordFromText("Am");
    }
}
