// The morph of "Rodave Variruv" on phrases placed on a track: the steps' thresholds, identical and missing
// targets, removals that happen by the thresholds, and calls on several threads at once.
#include "App/SongGenerator/PhraseMorph.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Generators/RodaveVariruv.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int32 kLength = 1024;
constexpr uint32 kGrid = 256 | kMorphAlways;
constexpr uint32 kStill = kMorphNoTimeMovement | kMorphAlways;

class PhraseMorphTest : public ::testing::Test {
protected:
    void SetUp() override {
        songtest::Build(song, {songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "C", "C", "C", "C",
                                                                                     "C", "C", "C"})})});
        track = song.CreateTrack(nullptr, 0);
    }

    // A phrase of absolute notes (start, pitch), each 200 ticks long, whose processed notes are its own.
    Phrase* Place(int32 tick, int32 length, std::vector<std::pair<int32, int32>> notes) {
        PhraseDefinition definition;
        definition.length = length;
        for (const auto& [start, pitch] : notes)
            definition.AddNote(PhraseNote(start, 200, pitch, 100));
        auto phrase = std::make_unique<Phrase>(&definition);
        phrase->SetLength(length);
        phrase->processed.Copy(*phrase->Definition());
        Phrase* placed = phrase.get();
        EXPECT_TRUE(track->AddPhrase(phrase.release(), tick));
        return placed;
    }

    // (start, pitch) of the morpher's notes.
    static std::vector<std::pair<int32, int32>> NotesOf(Phrase* phrase) {
        std::vector<std::pair<int32, int32>> notes;
        const PhraseDefinition* definition = phrase->Definition();
        for (int32 i = 0; i < definition->CountNotes(); ++i)
            notes.emplace_back(definition->NoteAt(i).startbeat, definition->NoteAt(i).noteindex);
        return notes;
    }

    StandardHarmonyLibraries libraries;
    Song song;
    Track* track = nullptr;
};

TEST(PhraseMorphSteps, ThresholdsFollowTheShareOfTheWayToTheTarget) {
    EXPECT_EQ(MorphStepThresholds(0, kLength, 5 * kLength, 3), (std::vector<int32>{0, 1, 1, 2}));
    EXPECT_EQ(MorphStepThresholds(0, kLength, 5 * kLength, 10), (std::vector<int32>{2, 4, 6, 8}));
    EXPECT_TRUE(MorphStepThresholds(0, 0, 5 * kLength, 3).empty());
    EXPECT_TRUE(MorphStepThresholds(kLength, kLength, 0, 3).empty());
}

TEST_F(PhraseMorphTest, AnIdenticalOrMissingTargetRepeatsTheSource) {
    const std::vector<std::pair<int32, int32>> notes = {{0, 60}, {512, 64}};
    Phrase* source = Place(0, kLength, notes);
    Phrase* morpher = Place(kLength, 4 * kLength, {});
    Phrase* target = Place(5 * kLength, kLength, notes);
    std::vector<std::pair<int32, int32>> repeated;
    for (int32 step = 0; step < 4; ++step)
        for (const auto& [start, pitch] : notes)
            repeated.emplace_back(step * kLength + start, pitch);
    for (const uint32 options : {kGrid, kStill, kGrid | kMorphSnapToSemitones | kMorphPairChanges}) {
        RandomState state;
        SeedRandomState(&state, 7);
        MorphPhrases(morpher, source, target, options, &state);
        EXPECT_EQ(NotesOf(morpher), repeated) << options;
        MorphPhrases(morpher, source, nullptr, options, &state);
        EXPECT_EQ(NotesOf(morpher), repeated) << options;
    }
    // Without a source nothing is touched.
    MorphPhrases(morpher, nullptr, target, kGrid, nullptr);
    EXPECT_EQ(NotesOf(morpher), repeated);
}

TEST_F(PhraseMorphTest, SourceOnlyOnsetsAreRemovedByTheStepsThresholds) {
    // Three onsets the target lacks: removed 1, 2, 2, 3 of them in the four steps (thresholds 0, 1, 1, 2).
    Phrase* source = Place(0, kLength, {{0, 60}, {256, 62}, {512, 64}, {768, 65}});
    Phrase* morpher = Place(kLength, 4 * kLength, {});
    Phrase* target = Place(5 * kLength, kLength, {{0, 60}});
    RandomState state;
    SeedRandomState(&state, 11);
    MorphPhrases(morpher, source, target, kStill, &state);
    std::map<int32, int32> perStep;
    for (const auto& [start, pitch] : NotesOf(morpher)) {
        ++perStep[start / kLength];
        // The kept note stays at every step's start.
        if (start % kLength == 0) {
            EXPECT_EQ(pitch, 60);
        }
    }
    EXPECT_EQ(perStep, (std::map<int32, int32>{{0, 3}, {1, 2}, {2, 2}, {3, 1}}));
}

TEST_F(PhraseMorphTest, ATargetOffTheSourceGridIsRotatedOntoIt) {
    // The target starts 256 ticks past a whole number of source lengths: its note at 0 lands at 256.
    Phrase* source = Place(0, kLength, {{256, 60}});
    Phrase* morpher = Place(kLength, 2 * kLength, {});
    Phrase* target = Place(3 * kLength + 256, kLength, {{0, 60}});
    RandomState state;
    SeedRandomState(&state, 3);
    MorphPhrases(morpher, source, target, kStill, &state);
    EXPECT_EQ(NotesOf(morpher), (std::vector<std::pair<int32, int32>>{{256, 60}, {kLength + 256, 60}}));
}

TEST_F(PhraseMorphTest, NotesTwoStepsApartSlideInPitchOnlyWhereVerticalMovementIsAllowed) {
    Phrase* source = Place(0, kLength, {{0, 60}});
    Phrase* morpher = Place(kLength, 4 * kLength, {});
    Phrase* target = Place(5 * kLength, kLength, {{0, 62}});
    struct Case {
        uint32 options;
        // Notes of the morpher marked to snap to the scale.
        int32 snapped;
    };
    for (const Case& c :
         {Case{kGrid | kMorphSnapToScale, 4}, Case{kGrid | kMorphSnapToSemitones, 0}, Case{kGrid, 0}}) {
        RandomState state;
        SeedRandomState(&state, 9);
        MorphPhrases(morpher, source, target, c.options, &state);
        const PhraseDefinition* made = morpher->Definition();
        int32 snapped = 0;
        std::map<int32, int32> perStep;
        for (int32 i = 0; i < made->CountNotes(); ++i) {
            ++perStep[made->NoteAt(i).startbeat / kLength];
            if ((made->NoteAt(i).noteflags & PhraseNote::kSnapToScale) != 0)
                ++snapped;
        }
        EXPECT_EQ(snapped, c.snapped) << c.options;
        // A slide is one note a step; without vertical movement the removal and the addition cross once.
        for (int32 step = 0; step < 4; ++step)
            EXPECT_GE(perStep[step], 1) << c.options << " step " << step;
    }
}

TEST_F(PhraseMorphTest, ASlideBetweenTwoChordNotesRunsOnTheLowerOfThem) {
    // The third of C slides down to the root: the steps are told as the root plus the semitones still to
    // go, so that they follow the chord the morpher sounds over; so too the other way up.
    auto chordNote = [&](int32 tick, int32 index, int32 pitch) {
        Phrase* phrase = Place(tick, kLength, {});
        PhraseNote note(0, 200, pitch, 100);
        note.noteflags = PhraseNote::kChordNote;
        note.noteindex = int8(index);
        note.pitch = int16(pitch);
        phrase->definition.AddNote(note);
        phrase->processed.Copy(*phrase->Definition());
        return phrase;
    };
    struct Case {
        const char* what;
        int32 sourceIndex, sourcePitch, targetIndex, targetPitch;
        std::vector<int32> semitones;
    };
    // Four steps at 0.2, 0.4, 0.6 and 0.8 of the way from E (64) to C (60), and from C to E.
    const Case cases[] = {{"down to the root", 1, 64, 0, 60, {3, 2, 2, 1}},
                          {"up from the root", 0, 60, 1, 64, {1, 2, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Phrase* source = chordNote(0, c.sourceIndex, c.sourcePitch);
        Phrase* morpher = Place(kLength, 4 * kLength, {});
        Phrase* target = chordNote(5 * kLength, c.targetIndex, c.targetPitch);
        RandomState state;
        SeedRandomState(&state, 3);
        MorphPhrases(morpher, source, target, kGrid | kMorphSnapToSemitones, &state);
        const PhraseDefinition* made = morpher->Definition();
        std::vector<int32> semitones;
        for (int32 i = 0; i < made->CountNotes(); ++i) {
            EXPECT_EQ(made->NoteAt(i).noteindex, 0) << i;
            semitones.push_back(made->NoteAt(i).noteoffsetsemi);
        }
        EXPECT_EQ(semitones, c.semitones);
        track->RemovePhrasesInRange(0, 8 * kLength);
    }
}

TEST_F(PhraseMorphTest, TargetOnsetsAfterTheSourcesLastAreAddedFromTheirStepOn) {
    Phrase* source = Place(0, kLength, {{0, 60}});
    Phrase* morpher = Place(kLength, 4 * kLength, {});
    Phrase* target = Place(5 * kLength, kLength, {{0, 60}, {768, 65}});
    RandomState state;
    SeedRandomState(&state, 2);
    MorphPhrases(morpher, source, target, kStill, &state);
    // One change: its threshold is 0 in every step, so the added note is there from the first.
    std::vector<std::pair<int32, int32>> expected;
    for (int32 step = 0; step < 4; ++step) {
        expected.emplace_back(step * kLength, 60);
        expected.emplace_back(step * kLength + 768, 65);
    }
    EXPECT_EQ(NotesOf(morpher), expected);
}

TEST_F(PhraseMorphTest, CallsOnSeveralThreadsKeepTheirOwnWork) {
    Phrase* source = Place(0, kLength, {{0, 60}, {256, 62}, {512, 64}, {768, 65}});
    Phrase* target = Place(5 * kLength, kLength, {{0, 60}, {384, 67}});
    std::vector<std::unique_ptr<Phrase>> morphers;
    for (int32 i = 0; i < 4; ++i) {
        PhraseDefinition empty;
        morphers.push_back(std::make_unique<Phrase>(&empty));
        morphers.back()->SetLength(4 * kLength);
    }
    RandomState reference;
    SeedRandomState(&reference, 5);
    MorphPhrases(morphers[0].get(), source, target, kGrid | kMorphPairChanges, &reference);
    const auto expected = NotesOf(morphers[0].get());
    std::vector<std::thread> threads;
    for (int32 i = 1; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int32 round = 0; round < 50; ++round) {
                RandomState state;
                SeedRandomState(&state, 5);
                MorphPhrases(morphers[size_t(i)].get(), source, target, kGrid | kMorphPairChanges, &state);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int32 i = 1; i < 4; ++i)
        EXPECT_EQ(NotesOf(morphers[size_t(i)].get()), expected) << i;
}

} // namespace
