#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::Made;
using variationtest::Pitches;
using variationtest::Rendered;

PhraseNote ScaleNote(int32 start, int32 pitch) {
    PhraseNote note = Rendered(start, 256, pitch);
    note.noteflags = PhraseNote::kScaleNote;
    return note;
}

// Notes of one start keep no fixed order among kinds: compare what sounds.
std::vector<int32> SortedPitches(const Phrase& phrase) {
    std::vector<int32> pitches = Pitches(phrase);
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

struct Steps {
    int32 steps;
    int32 octave;
    int32 pitch;
    bool operator==(const Steps&) const = default;
};

std::vector<Steps> StepsOf(const Phrase& phrase) {
    std::vector<Steps> out;
    for (const PhraseNote& note : phrase.processed.notes)
        out.push_back({note.noteoffsetsteps, note.octaveoffset, note.pitch});
    return out;
}

TEST(AddIntervalTest, AddsTheIntervalAndLowerOctaves) {
    struct Row {
        float interval;
        float poly;
        std::vector<Steps> expected;
    };
    const Row rows[] = {
        // Third Above, polyphony 2 (the initial values): the note and a copy two steps up.
        {1, 2, {{0, 0, 60}, {2, 0, 62}}},
        // Fifth Below with polyphony 4: the fifth below, the note an octave down, the fifth an octave down.
        {10, 4, {{0, 0, 60}, {-4, 0, 56}, {0, -1, 48}, {-4, -1, 44}}},
        // Octave Above over the major scale of the fallback: seven steps.
        {6, 2, {{0, 0, 60}, {7, 0, 67}}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupAddInterval);
        variation->SetValueAt(0, 0, row.interval);
        variation->SetValueAt(1, 0, row.poly);
        Phrase phrase(nullptr);
        phrase.processed.AddNote(ScaleNote(0, 60));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(StepsOf(phrase), row.expected) << row.interval;
    }
}

TEST(AddIntervalTest, AnOctaveFollowsTheScaleInForceAndMutedNotesGiveWay) {
    StandardHarmonyLibraries libraries;
    const int16 pentatonic[] = {0, 2, 4, 7, 9};
    Scale scale("Penta", 5, pentatonic);
    CxList scales;
    scales.AddItem(&scale);
    const uint32 codes[] = {kContextScaleList, 0};
    const int64 values[] = {int64(reinterpret_cast<intptr_t>(&scales)), 0};
    auto variation = Made(SetupAddInterval);
    variation->SetValueAt(0, 0, 13.0f);
    variation->SetValueAt(2, 0, 1.0f);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(ScaleNote(0, 60));
    phrase.processed.AddNote(ScaleNote(256, 64));
    ApplyToPhrase(*variation, phrase, codes, values);
    // Octave Below is five steps of a five-note scale; the originals are gone, the count stays.
    EXPECT_EQ(StepsOf(phrase), (std::vector<Steps>{{-5, 0, 55}, {-5, 0, 59}}));
}

TEST(AddIntervalTest, ACompanionOutsideMidisRangeIsSilent) {
    auto variation = Made(SetupAddInterval);
    variation->SetValueAt(0, 0, 6.0f);
    variation->SetValueAt(1, 0, 3.0f);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(ScaleNote(0, 125));
    phrase.processed.AddNote(ScaleNote(256, 5));
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(SortedPitches(phrase), (std::vector<int32>{PhraseNote::kSilentPitch, 0, 5, 12, 120, 125}));
}

TEST(AddChordNotesTest, AddsTheNextChordNotesAboveOrBelow) {
    StandardHarmonyLibraries libraries;
    Chord chord = Chord::ChordFromText("C");
    chord.start = 0;
    CxList chords;
    chords.AddItem(&chord);
    Scale scale("Major", 0, nullptr);
    CxList scales;
    scales.AddItem(&scale);
    const uint32 codes[] = {kContextChordList, kContextScaleList, 0};
    const int64 values[] = {int64(reinterpret_cast<intptr_t>(&chords)),
                            int64(reinterpret_cast<intptr_t>(&scales)), 0};
    struct Row {
        float choice;
        float poly;
        float mute;
        int32 pitch;
        std::vector<int32> expected;
    };
    const Row rows[] = {
        // The initial choice: one chord note below. E4 gets C4.
        {3, 2, 0, 64, {60, 64}},
        {1, 2, 0, 60, {60, 67}},
        {0, 2, 1, 60, {64}},
        // Polyphony 3 adds the companion an octave down, 4 the note itself an octave down as well.
        {0, 3, 0, 60, {52, 60, 64}},
        {0, 4, 0, 60, {48, 52, 60, 64}},
        {3, 4, 0, 64, {48, 52, 60, 64}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupAddChordNotes);
        variation->SetValueAt(0, 0, row.choice);
        variation->SetValueAt(1, 0, row.poly);
        variation->SetValueAt(2, 0, row.mute);
        Phrase phrase(nullptr);
        phrase.processed.AddNote(Rendered(0, 256, row.pitch));
        ApplyToPhrase(*variation, phrase, codes, values);
        EXPECT_EQ(SortedPitches(phrase), row.expected) << row.choice << " " << row.pitch;
    }
    // The companion is a chord note; a silent note gets nothing and stays even when muted.
    auto variation = Made(SetupAddChordNotes);
    variation->SetValueAt(2, 0, 1.0f);
    Phrase phrase(nullptr);
    PhraseNote silent = Rendered(0, 256, 60);
    silent.pitch = PhraseNote::kSilentPitch;
    phrase.processed.AddNote(silent);
    phrase.processed.AddNote(Rendered(256, 256, 64));
    ApplyToPhrase(*variation, phrase, codes, values);
    ASSERT_EQ(phrase.processed.CountNotes(), 2);
    EXPECT_EQ(phrase.processed.notes[0].pitch, PhraseNote::kSilentPitch);
    EXPECT_EQ(phrase.processed.notes[1].pitch, 60);
    EXPECT_NE(phrase.processed.notes[1].noteflags & PhraseNote::kChordNote, 0u);
}

TEST(AddChordNotesTest, FallsBackToAMajorTriadWithoutAContext) {
    StandardHarmonyLibraries libraries;
    auto variation = Made(SetupAddChordNotes);
    variation->SetValueAt(0, 0, 0.0f);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(256, 256, 64));
    phrase.processed.AddNote(Rendered(0, 256, 60));
    ApplyToPhrase(*variation, phrase);
    // Sorted by start afterwards.
    EXPECT_EQ(variationtest::Starts(phrase), (std::vector<int32>{0, 0, 256, 256}));
    EXPECT_EQ(SortedPitches(phrase), (std::vector<int32>{60, 64, 64, 67}));
}

} // namespace
