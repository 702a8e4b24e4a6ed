/*
 * Runs the composition generator on small songs and checks the parts, chords, scales and phrase
 * starts it leaves behind. The fixture puts its own libraries into the global pointers and makes
 * an editor context whose "active_view" points at the part on screen. BuildFourParts sets that
 * pointer, so it runs before GenerateComposition. Tracks come in two kinds: those that get new
 * phrases from their ideas and those that keep the phrases they have. Further tests call
 * GeneratePart and GenerateProgressionForPart directly to look at one step alone.
 */
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using songtest::LineOf;
using songtest::Node;
using songtest::Section;

// Compared as a whole with the text returned, so the line break has to match too.
constexpr const char* kMelodyNotFound =
    "Melody track not found!\nPlease select a valid track in the Workflow menu.";

// The whole song as bytes: two songs with equal images agree in everything that is saved.
std::vector<uint8> Image(Song& song) {
    CxBuffer buffer;
    EXPECT_EQ(song.Write(buffer), 0);
    return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
}

// The chord symbols of the line's sections, degree chords named in the scale in force there.
std::vector<std::string> ChordsOf(const SongFragment* line) {
    std::vector<std::string> chords;
    // A null line gives an empty list, so a comparison fails with a readable message and does not
    // crash.
    for (int32 i = 0; line != nullptr && i < line->CountChildren(); ++i) {
        const SongFragment* section = line->ChildAt(i);
        // Works on a copy, so formatting the name leaves the section as it is.
        Chord chord = section->chord;
        chords.push_back(
            chord.FormatName(0, section->GetScale(), false, false, nullptr, false, false, nullptr));
    }
    return chords;
}

// Start ticks count from the beginning of the song and stand in the order of the track's list.
std::vector<int32> Starts(const Track& track) {
    std::vector<int32> starts;
    for (int32 i = 0; i < track.TrackPhraseCount(); ++i)
        starts.push_back(track.TrackPhraseAt(i)->start);
    return starts;
}

// The stub libraries of the generator: a progression library from one file, the shipped rule sets, and the
// song editor's context with its "active_view"; all installed for one test.
class SongGenerationTest : public songtest::SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        // The generator draws random numbers; from a fresh state each test gets the same ones
        // whichever tests ran before.
        ResetGlobalRandomState();
        // Two entries are relative, in roman numerals, and one is absolute, in letters. The tests
        // pick between these kinds through progressionMethod.
        folder.Write("Stub.qvCHPR", "#Chord Progression Database\r\n"
                                    "name=\"Short\"; chords=\"I\"; \r\n"
                                    "name=\"Cadence\"; chords=\"I - IV - V - I\"; \r\n"
                                    "name=\"Letters\"; chords=\"C\",\"F\",\"G\",\"C\"; \r\n");
        progressions = std::make_unique<ChordProgressionDB>(folder.Path().c_str());
        rules.reset(CreateRulesLibrary(folder.Path().c_str()));
        // Kept so that TearDown can give the globals back as they were.
        previousProgressions = gChordProgressionDB;
        previousRules = gChordRulesDB;
        gChordProgressionDB = progressions.get();
        gChordRulesDB = rules.get();
        editor = std::make_unique<Context>("songeditor");
        // The item starts with a null pointer; BuildFourParts aims it at the shown part.
        activeView = new DataItem(static_cast<void*>(nullptr), "active_view");
        editor->AddCollection(activeView);
    }

    void TearDown() override {
        // The libraries die with the fixture, after TearDown. The globals must let go of them
        // here, or they would point at freed objects.
        gChordProgressionDB = previousProgressions;
        gChordRulesDB = previousRules;
        SongTest::TearDown();
    }

    // Four one-line parts of 1024-tick sections; the view shows the second.
    void BuildFourParts(Song& target) {
        // The parts are 2048, 4096, 1024 and 2048 ticks long, so the shown one starts at 2048 and
        // the song ends at 9216.
        songtest::Build(target, {Node("Part 1", {LineOf("Line 1", {"C", "F"})}),
                                 Node("Part 2", {LineOf("Line 1", {"Am", "Dm", "G", "C"})}),
                                 Node("Part 3", {LineOf("Line 1", {"F"})}),
                                 Node("Part 4", {LineOf("Line 1", {"G", "C"})})});
        target.generationScale = Scale("Major", 0, nullptr);
        // The view holds a plain pointer into this song, so a test with a song of its own has to
        // call this again for each one.
        activeView->SetPointer(target.GetRoot()->ChildAt(1));
    }

    // A track with one-bar possible phrases named A and B.
    Track* IdeaTrack(Song& target) {
        Track* track = target.CreateTrack(nullptr, 0);
        for (const char* name : {"A", "B"}) {
            Phrase* phrase = tracktest::ChordPhrase(1);
            phrase->definition.name = name;
            // Each phrase points back at its track, which is set by hand because the phrases are
            // added straight to the idea's list.
            phrase->track = track;
            track->idea.possiblePhrases.AddItem(phrase);
        }
        return track;
    }

    // A track that keeps its phrases, with one phrase 1024 ticks into the shown part.
    Track* KeepingTrack(Song& target) {
        Track* track = target.CreateTrack(nullptr, 0);
        // This switch is what makes the track keep its phrases when the composition is generated.
        track->idea.generationEnabled = 0;
        EXPECT_TRUE(
            track->AddPhrase(tracktest::ChordPhrase(1), target.GetRoot()->ChildAt(1)->position + 1024));
        return track;
    }

    CxManualClock clock;
    TempFolder folder;
    std::unique_ptr<ChordProgressionDB> progressions;
    std::unique_ptr<ChordRulesDB> rules;
    ChordProgressionDB* previousProgressions = nullptr;
    ChordRulesDB* previousRules = nullptr;
    std::unique_ptr<Context> editor;
    DataItem* activeView = nullptr;
    // Declared last and therefore destroyed first, while the libraries and the editor context
    // above still exist.
    Song song;
};

TEST_F(SongGenerationTest, ReplaceCompositionLeavesOneGeneratedPartWithTheTracksFilled) {
    BuildFourParts(song);
    Track* keeping = KeepingTrack(song);
    Track* generating = IdeaTrack(song);
    // -1 is no valid start, so the 0 expected below must have been written by the call.
    int32 start = -1;
    const CxString errors = song.GenerateComposition(&start);
    EXPECT_EQ(errors, "");

    SongFragment* root = song.GetRoot();
    // addNewPart is not set, so the new part takes the place of all four.
    ASSERT_EQ(root->CountChildren(), 1);
    SongFragment* part = root->ChildAt(0);
    EXPECT_STREQ(part->GetName(), "Generated Part");
    EXPECT_EQ(part->position, 0);
    // 4 bars of 4 beats with 256 ticks each make 4096.
    EXPECT_EQ(part->length, 4096);
    EXPECT_EQ(root->length, 4096);
    EXPECT_EQ(start, 0);
    // The part on screen was replaced, so the view has to be moved to the new one.
    EXPECT_EQ(activeView->Pointer(), part);
    // The relative progression of the library that fits the scale, spread over the line.
    EXPECT_EQ(ChordsOf(part->ChildAt(0)), (std::vector<std::string>{"C", "F", "G", "C"}));
    EXPECT_FLOAT_EQ(part->tempo, song.generationTempo);

    // The copy of the shown part's phrase keeps its offset; the rest went with their parts.
    EXPECT_EQ(Starts(*keeping), (std::vector<int32>{1024}));
    // The idea's phrases are one bar long, so four of them fill the four bars.
    EXPECT_EQ(Starts(*generating), (std::vector<int32>{0, 1024, 2048, 3072}));
}

TEST_F(SongGenerationTest, AnUnknownMelodyTrackChangesNothing) {
    // Both workflows need a melody track, one to read it and one to fill it.
    for (int32 workflow : {1, 2}) {
        Song fresh;
        BuildFourParts(fresh);
        IdeaTrack(fresh);
        KeepingTrack(fresh);
        fresh.workflow = workflow;
        fresh.melodyTrackId = 99;
        // Taken after the workflow and the track id are set, so a difference later can only come
        // from the call.
        const std::vector<uint8> before = Image(fresh);
        int32 start = -7;
        EXPECT_EQ(fresh.GenerateComposition(&start), kMelodyNotFound);
        // On an error the start stays unwritten; callers must look at the text before they use it.
        EXPECT_EQ(start, -7);
        EXPECT_EQ(Image(fresh), before) << "workflow " << workflow;
        EXPECT_EQ(activeView->Pointer(), fresh.GetRoot()->ChildAt(1));
    }
}

TEST_F(SongGenerationTest, MelodyWithoutMasterTrackGoesIntoACopyOfTheShownPart) {
    BuildFourParts(song);
    Track* melody = IdeaTrack(song);
    // Workflow 2 generates the melody. With the master track left out, the part is a copy of the
    // shown one and its chords are not replaced.
    song.workflow = 2;
    song.melodyTrackId = melody->GetId();
    song.masterTrackIncluded = 0;
    song.addNewPart = 1;
    song.generateBars = 2;
    // Read before generating, to show afterwards that the source of the copy has not changed.
    const std::vector<std::string> shownChords = ChordsOf(song.GetRoot()->ChildAt(1)->ChildAt(0));

    int32 start = 0;
    EXPECT_EQ(song.GenerateComposition(&start), "");
    ASSERT_EQ(song.GetRoot()->CountChildren(), 5);
    // The copy goes to the end of the song, where the four parts stop at tick 9216.
    SongFragment* copy = song.GetRoot()->ChildAt(4);
    EXPECT_STREQ(copy->GetName(), "Part 5");
    EXPECT_EQ(start, copy->position);
    // 2 bars are 2048 ticks, half of the shown part, so of its four one-bar chords the first two
    // remain.
    EXPECT_EQ(copy->length, 2048);
    // The copy is cut to two bars and keeps its chords; the shown part is as it was.
    EXPECT_EQ(ChordsOf(copy->ChildAt(0)), (std::vector<std::string>{"Am", "Dm"}));
    EXPECT_EQ(ChordsOf(song.GetRoot()->ChildAt(1)->ChildAt(0)), shownChords);
    EXPECT_EQ(Starts(*melody), (std::vector<int32>{start, start + 1024}));
}

TEST_F(SongGenerationTest, RepeatedLinesCarryThePhrasesOfTheFirst) {
    BuildFourParts(song);
    Track* keeping = KeepingTrack(song);
    Track* generating = IdeaTrack(song);
    // The count is for the repeats alone: three of them after the first line make four lines.
    song.repeatLineCount = 3;
    EXPECT_EQ(song.GenerateComposition(nullptr), "");

    SongFragment* part = song.GetRoot()->ChildAt(0);
    ASSERT_EQ(part->CountChildren(), 4);
    for (int32 i = 0; i < 4; ++i) {
        EXPECT_EQ(part->ChildAt(i)->position, i * 4096);
        EXPECT_EQ(part->ChildAt(i)->length, 4096);
    }
    // The phrase at 1024 comes back once per line, 4096 ticks apart: 1024, 5120, 9216 and 13312.
    EXPECT_EQ(Starts(*keeping), (std::vector<int32>{1024, 5120, 9216, 13312}));
    std::vector<int32> expected;
    // Four bars in each of four lines give 16 starts, from 0 to 15360.
    for (int32 line = 0; line < 4; ++line) {
        for (int32 bar = 0; bar < 4; ++bar)
            expected.push_back(line * 4096 + bar * 1024);
    }
    EXPECT_EQ(Starts(*generating), expected);
}

TEST_F(SongGenerationTest, PreviewAndAudioTracksAreLeftAlone) {
    BuildFourParts(song);
    // With a new part added, the old parts stay, and so do the phrases placed in them; what is
    // checked is that the two tracks get nothing new.
    song.addNewPart = 1;
    Track* preview = IdeaTrack(song);
    // One track is told by its id and the other by its kind. Both have ideas, so they would be
    // filled if these marks were ignored.
    preview->SetId(Track::kPreviewTrackId);
    Track* audio = IdeaTrack(song);
    audio->SetKind(Track::kAudioTrack);
    for (Track* track : {preview, audio})
        ASSERT_TRUE(track->AddPhrase(tracktest::ChordPhrase(1), 1024));
    EXPECT_EQ(song.GenerateComposition(nullptr), "");
    ASSERT_EQ(song.GetRoot()->CountChildren(), 5);
    EXPECT_EQ(Starts(*preview), (std::vector<int32>{1024}));
    EXPECT_EQ(Starts(*audio), (std::vector<int32>{1024}));
}

TEST_F(SongGenerationTest, TheSameSeedGeneratesTheSameComposition) {
    std::vector<uint8> images[2];
    for (std::vector<uint8>& image : images) {
        // Needed in each round: without it the second song would continue the random sequence of
        // the first and come out different.
        ResetGlobalRandomState();
        Song fresh;
        BuildFourParts(fresh);
        KeepingTrack(fresh);
        Track* generating = IdeaTrack(fresh);
        generating->idea.arrangement = -2;
        // Method 2 makes the chords from the rule set named in ruleSetName, so this run depends on
        // random choices as well as on the rules.
        fresh.progressionMethod = 2;
        std::snprintf(fresh.ruleSetName, sizeof(fresh.ruleSetName), "%s", "Default Major Scale Rules");
        fresh.chordCount = 6;
        fresh.repeatLineCount = 1;
        EXPECT_EQ(fresh.GenerateComposition(nullptr), "");
        ASSERT_EQ(fresh.GetRoot()->CountChildren(), 1);
        // chordCount asks for 6 chords, and each becomes one section of the line.
        EXPECT_EQ(fresh.GetRoot()->ChildAt(0)->ChildAt(0)->CountChildren(), 6);
        image = Image(fresh);
    }
    EXPECT_EQ(images[0], images[1]);
}

// A melody phrase of absolute notes, one per beat.
Phrase* BeatMelody(const std::vector<int16>& pitches) {
    auto* phrase = new Phrase(nullptr);
    // One beat per pitch: 16 pitches give 16 * 256 = 4096 ticks, four bars.
    phrase->SetLength(int32(pitches.size()) * 256);
    for (size_t i = 0; i < pitches.size(); ++i) {
        PhraseNote note(int32(i) * 256, 256, pitches[i], 100);
        note.pitch = pitches[i];
        // The note goes into the processed list too, so the phrase has its result at once without
        // a processing pass.
        phrase->definition.AddNote(note);
        phrase->processed.AddNote(note);
    }
    return phrase;
}

TEST_F(SongGenerationTest, AnExistingMelodyIsHarmonisedIntoTheNewPartAndCopiedThere) {
    BuildFourParts(song);
    Track* melody = song.CreateTrack(nullptr, 0);
    SongFragment* shown = song.GetRoot()->ChildAt(1);
    // 16 beats starting at the shown part cover it exactly, so each of its bars has a melody to
    // harmonise.
    ASSERT_TRUE(melody->AddPhrase(
        BeatMelody({60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 60}), shown->position));
    Track* keeping = KeepingTrack(song);
    // Workflow 1 starts from a melody that is already on the track and finds chords for it.
    song.workflow = 1;
    song.melodyTrackId = melody->GetId();
    const std::vector<std::string> shownChords = ChordsOf(shown->ChildAt(0));

    int32 start = -1;
    EXPECT_EQ(song.GenerateComposition(&start), "");
    ASSERT_EQ(song.GetRoot()->CountChildren(), 1);
    SongFragment* part = song.GetRoot()->ChildAt(0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(part->length, shown->length);
    // Harmonised on bars: one chord per bar, the bar's first melody note in its chord.
    SongFragment* line = part->ChildAt(0);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->CountChildren(), 4);
    // Without this check, a plain copy of the old chords could pass for a harmonisation.
    EXPECT_NE(ChordsOf(line), shownChords);
    // The first pitch of each bar, entries 0, 4, 8 and 12 of the melody above.
    const int16 downbeats[] = {60, 67, 71, 64};
    for (int32 bar = 0; bar < 4; ++bar) {
        // Looked up by tick through the song, which also shows that the new sections lie where the
        // song looks for them.
        SongFragment* section = song.FragmentAt(bar * 1024, SongFragment::kSectionLevel);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->position, bar * 1024);
        EXPECT_EQ(section->length, 1024);
        // An index of 0 or more means that the chord contains the pitch class. The scale is passed
        // because a chord may be stored as a degree.
        EXPECT_GE(section->GetChord()->NoteIndexOfPitchClass(downbeats[bar], section->GetScale()), 0)
            << "bar " << bar << " " << ChordsOf(line)[size_t(bar)];
    }
    // The melody and the keeping track's phrase now sit in the new part at their old offsets.
    EXPECT_EQ(Starts(*melody), (std::vector<int32>{0}));
    // The phrase stood at 3072 in a part that began at 2048; the offset of 1024 carries over to
    // the part at 0.
    EXPECT_EQ(Starts(*keeping), (std::vector<int32>{1024}));
}

TEST_F(SongGenerationTest, AGeneratedMelodyIsHarmonisedInItsOwnPart) {
    BuildFourParts(song);
    Track* melody = IdeaTrack(song);
    song.workflow = 2;
    song.melodyTrackId = melody->GetId();
    // The part is appended behind the old ones, so the starts expected below are counted from its
    // own position.
    song.addNewPart = 1;
    EXPECT_EQ(song.GenerateComposition(nullptr), "");
    ASSERT_EQ(song.GetRoot()->CountChildren(), 5);
    SongFragment* part = song.GetRoot()->ChildAt(4);
    EXPECT_EQ(part->length, 4096);
    // The melody has to be placed before it can be harmonised: four one-bar phrases from the start
    // of the part.
    EXPECT_EQ(Starts(*melody), (std::vector<int32>{part->position, part->position + 1024,
                                                   part->position + 2048, part->position + 3072}));
    // The copy's four chords were replaced by the harmonisation's, one per bar.
    SongFragment* line = part->ChildAt(0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->CountChildren(), 4);
    for (int32 i = 0; i < line->CountChildren(); ++i)
        EXPECT_EQ(line->ChildAt(i)->length, 1024);
}

// --- The part ---

TEST_F(SongGenerationTest, FreshPartsTakeTheSettingsLengthAndAFreeName) {
    songtest::Build(song,
                    {Node("Part 1", {LineOf("Line 1", {"C"})}), Node("Part 3", {LineOf("Line 1", {"F"})})});
    song.generateBars = 8;
    song.addNewPart = 1;
    // No progression is made for this method, so the part stays with its single section and the
    // length can be checked alone.
    song.progressionMethod = 99;
    CxString errors;
    SongFragment* part = song.GeneratePart(song.GetRoot()->ChildAt(0), errors);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(errors, "");
    EXPECT_STREQ(part->GetName(), "Part 2");
    // The name fills the gap between Part 1 and Part 3, but the part itself goes to the end.
    EXPECT_EQ(song.GetRoot()->IndexOfChild(part), 2);
    ASSERT_EQ(part->CountChildren(), 1);
    ASSERT_EQ(part->ChildAt(0)->CountChildren(), 1);
    // 8 bars * 4 beats * 256 ticks = 8192, the same for the part, its line and its section.
    EXPECT_EQ(part->length, 8192);
    EXPECT_EQ(part->ChildAt(0)->length, 8192);
    EXPECT_EQ(part->ChildAt(0)->ChildAt(0)->length, 8192);
    EXPECT_EQ(part->beatsPerBar, 4);

    // A setting of no bars still gives a part that survives the next update.
    song.generateBars = 0;
    // A null shown part is accepted here, as a fresh part copies nothing.
    SongFragment* shortest = song.GeneratePart(nullptr, errors);
    song.UpdateStructure();
    EXPECT_EQ(song.GetRoot()->IndexOfChild(shortest), 3);
    // Zero bars are raised to one, 1024 ticks. A part without length might not last through the
    // update above.
    EXPECT_EQ(shortest->length, 1024);
}

TEST_F(SongGenerationTest, DuplicatedPartsAreFittedToTheLengthFromTheirEnd) {
    // 16 bars of sections starting at bars 0, 5, 10 and 15.
    SongFragment* line =
        Node("Line 1", {Section(5120, "C"), Section(5120, "F"), Section(5120, "G"), Section(1024, "C")});
    songtest::Build(song, {Node("Part 1", {line})});
    SongFragment* shown = song.GetRoot()->ChildAt(0);
    // Leaving out the master track makes GeneratePart duplicate the shown part and not start a
    // fresh one.
    song.masterTrackIncluded = 0;
    song.generateBars = 8;
    struct Case {
        int32 workflow;
        std::vector<int32> lengths;
    };
    // 8 bars are 8192 ticks. The first section ends at 5120 and fits, the second is cut to 8192 -
    // 5120 = 3072, and the two after it are dropped.
    const Case cases[] = {
        {2, {5120, 3072}}, {1, {5120, 5120, 5120, 1024}}, // no fitting outside workflow 2
    };
    for (const Case& c : cases) {
        song.workflow = c.workflow;
        CxString errors;
        SongFragment* copy = song.GeneratePart(shown, errors);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(errors, "");
        std::vector<int32> lengths;
        for (int32 i = 0; i < copy->ChildAt(0)->CountChildren(); ++i)
            lengths.push_back(copy->ChildAt(0)->ChildAt(i)->length);
        EXPECT_EQ(lengths, c.lengths) << "workflow " << c.workflow;
        // Each round copies the same source, so it must still have its 16384 ticks and four
        // sections.
        EXPECT_EQ(shown->length, 16384);
        EXPECT_EQ(shown->ChildAt(0)->CountChildren(), 4);
    }
    // Workflow 1 duplicates even with the master track included, and generates no chords.
    song.workflow = 1;
    song.masterTrackIncluded = 1;
    CxString errors;
    SongFragment* copy = song.GeneratePart(shown, errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(ChordsOf(copy->ChildAt(0)), ChordsOf(shown->ChildAt(0)));
    // The root is no part and cannot be duplicated; the answer is null.
    EXPECT_EQ(song.GeneratePart(song.GetRoot(), errors), nullptr);
}

// --- The progression ---

TEST_F(SongGenerationTest, ProgressionMethodsReportWhatTheyLack) {
    struct Case {
        int32 method;
        bool emptyBrowser;
        bool relativeInList;
        const char* errors;
        bool scaleSet;
    };
    // Methods 0 and 1 put the chosen scale on the part before they find that they lack a
    // progression. Methods 3 and 4 have to work out the scale from the chords, so after a failure
    // the part has none.
    const Case cases[] = {
        {0, true, false, "No relative progressions found in the browser?!\n", true},
        {1, false, false, "Progression list is empty!\n", true},
        {3, false, true,
         "Progression list should not contain chords\nwith roman numeral notation otherwise the\n"
         "scale cannot be figured out.\n",
         false},
        {4, true, false,
         "No absolute progressions found in the browser?!\nNot a single scale found for progression\n"
         "No chord progression was found for this scale\n",
         false},
    };
    for (const Case& c : cases) {
        Song fresh;
        songtest::Build(fresh, {Node("Part 1", {LineOf("Line 1", {"Am", "Em"})})});
        fresh.generationScale = Scale("Major", 0, nullptr);
        // Base 2 is D, which makes it possible to see below whether the chosen scale reached the
        // part.
        fresh.generationScale.SetBase(2);
        fresh.generationTempo = 97.0f;
        fresh.progressionMethod = c.method;
        if (c.relativeInList) {
            // Roman numerals name degrees and no pitches, so no scale can be derived from them.
            auto* relative = new ChordProgression();
            relative->AddChord(Chord::ChordFromText("I"));
            relative->AddChord(Chord::ChordFromText("V"));
            fresh.progressionList.AddItem(relative);
        }
        // Made from a new folder without any progression file, so the library is empty.
        ChordProgressionDB empty(TempFolder().Path().c_str());
        if (c.emptyBrowser)
            gChordProgressionDB = &empty;
        SongFragment* part = fresh.GetRoot()->ChildAt(0);
        CxString errors;
        fresh.GenerateProgressionForPart(part, errors);
        // Put back right after the call, because the empty library ends with this round of the
        // loop.
        gChordProgressionDB = progressions.get();
        EXPECT_EQ(errors, c.errors) << "method " << c.method;
        // After a failure the line keeps its old chords; an error must not leave it half replaced.
        EXPECT_EQ(ChordsOf(part->ChildAt(0)), (std::vector<std::string>{"Am", "Em"}))
            << "method " << c.method;
        EXPECT_EQ(part->scale.base == 2, c.scaleSet) << "method " << c.method;
        // The tempo is taken over even when no progression was found.
        EXPECT_FLOAT_EQ(part->GetTempo(), 97.0f);
    }
    CxString errors;
    // A null part is reported as text and does not crash.
    song.GenerateProgressionForPart(nullptr, errors);
    EXPECT_EQ(errors, "Internal error: Part is NULL!\n");
}

TEST_F(SongGenerationTest, AbsoluteProgressionsTakeAScaleOnTheirFirstRoot) {
    struct Case {
        const char* chords[3];
        const char* scale;
        int16 base;
    };
    // The first chord gives the base and decides the kind: "Am" leads to Minor on 9, "D" to Major
    // on 2. The other chords have to fit too, as F and G do in A minor.
    const Case cases[] = {
        {{"C", "F", "G"}, "Major", 0},
        {{"Am", "F", "G"}, "Minor", 9},
        {{"D", "G", "A"}, "Major", 2},
    };
    for (const Case& c : cases) {
        Song fresh;
        songtest::Build(fresh, {Node("Part 1", {LineOf("Line 1", {"C", "C", "C"})})});
        // Method 3 takes its progression from the song's own list.
        fresh.progressionMethod = 3;
        auto* progression = new ChordProgression();
        for (const char* text : c.chords)
            progression->AddChord(Chord::ChordFromText(text));
        fresh.progressionList.AddItem(progression);
        SongFragment* part = fresh.GetRoot()->ChildAt(0);
        CxString errors;
        fresh.GenerateProgressionForPart(part, errors);
        EXPECT_EQ(errors, "");
        EXPECT_STREQ(part->scale.name, c.scale) << c.chords[0];
        EXPECT_EQ(part->scale.base, c.base) << c.chords[0];
        // The chords must read the same as in the list, so finding a scale does not transpose
        // them.
        EXPECT_EQ(ChordsOf(part->ChildAt(0)),
                  (std::vector<std::string>{c.chords[0], c.chords[1], c.chords[2]}));
    }
}

TEST_F(SongGenerationTest, KeepingTheHarmonicRhythmGeneratesOneChordPerSection) {
    SongFragment* line =
        Node("Line 1", {Section(512, "C"), Section(512, "C"), Section(1024, "C"), Section(256, "C"),
                        Section(256, "C"), Section(512, "C"), Section(1024, "C")});
    songtest::Build(song, {Node("Part 1", {line})});
    song.generationScale = Scale("Major", 0, nullptr);
    song.progressionMethod = 2;
    // The rhythm of the line is kept, so its sections decide how many chords are needed and how
    // long each one is.
    song.keepHarmonicRhythm = 1;
    std::snprintf(song.ruleSetName, sizeof(song.ruleSetName), "%s", "Default Major Scale Rules");
    Track* track = song.CreateTrack(nullptr, 0);
    ASSERT_TRUE(track->AddPhrase(tracktest::ChordPhrase(1), 1024));
    CxString errors;
    song.GenerateProgressionForPart(song.GetRoot()->ChildAt(0), errors);
    EXPECT_EQ(errors, "");
    // The setting is overwritten with the number of sections, 7 in place of the default 4.
    EXPECT_EQ(song.chordCount, 7);
    // Read from the tree again, so that the line checked is the one now in the song.
    line = song.GetRoot()->ChildAt(0)->ChildAt(0);
    std::vector<int32> lengths;
    for (int32 i = 0; i < line->CountChildren(); ++i)
        lengths.push_back(line->ChildAt(i)->length);
    EXPECT_EQ(lengths, (std::vector<int32>{512, 512, 1024, 256, 256, 512, 1024}));
    // New chords of the same lengths move nothing, so the phrase stays where it was.
    EXPECT_EQ(Starts(*track), (std::vector<int32>{1024}));
}

TEST_F(SongGenerationTest, TheIdeaViewSwapsRowHeightsAndGivesThemBack) {
    Track* first = song.CreateTrack(nullptr, 0);
    Track* second = song.CreateTrack(nullptr, 0);
    first->SetHeight(40);
    second->SetHeight(120);
    second->idea.rowHeight = 90;
    song.SetIdeaViewRowHeights(true);
    // The first track has no idea row height of its own and gets 64; the second one shows the 90
    // set above.
    EXPECT_EQ(first->GetHeight(), 64);
    EXPECT_EQ(second->GetHeight(), 90);
    // This changes the height for the idea view alone, so switching back must still give 120 and
    // neither 90 nor 70.
    second->idea.rowHeight = 70; // edited while the view is on
    song.SetIdeaViewRowHeights(false);
    EXPECT_EQ(first->GetHeight(), 40);
    EXPECT_EQ(second->GetHeight(), 120);
}

} // namespace
