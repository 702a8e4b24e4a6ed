/*
 * Checks the joining of neighbouring notes of one pitch, and the squeezing of a phrase into two or
 * three copies of itself. Joining is tried on single phrases, where chords come in through context
 * codes, and over a track range, where a fixture supplies a song whose line and chord starts can
 * stop a join. Results are read as the lengths and starts left in the processed containers.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace songtest;
using variationtest::ApplyToPhrase;
using variationtest::ApplyToRange;
using variationtest::Lengths;
using variationtest::Made;
using variationtest::Rendered;
using variationtest::Starts;

TEST(JoinNotesTest, JoinsTouchingNotesOfOnePitchInAPhrase) {
    struct Row {
        int32 secondStart;
        int32 secondPitch;
        std::vector<int32> lengths;
    };
    // The first note covers 0 to 256. Only a second note that starts exactly at 256 with the same
    // pitch is merged, giving 512; a gap of a single tick is enough to keep both.
    const Row rows[] = {
        {256, 60, {512}},
        {257, 60, {256, 256}},
        // Overlapping notes are not joined in a phrase.
        {200, 60, {256, 256}},
        {256, 62, {256, 256}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupJoinNotes);
        Phrase phrase(nullptr);
        phrase.length = 1024;
        phrase.processed.AddNote(Rendered(0, 256, 60));
        phrase.processed.AddNote(Rendered(row.secondStart, 256, row.secondPitch));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Lengths(phrase), row.lengths) << row.secondStart;
    }
}

TEST(JoinNotesTest, ChordStartsInsideThePhraseStopTheJoinWhenAsked) {
    StandardHarmonyLibraries libraries;
    Chord first = Chord::ChordFromText("C");
    first.start = 0;
    Chord second = Chord::ChordFromText("F");
    second.start = 1280;
    CxList chords;
    chords.AddItem(&first);
    chords.AddItem(&second);
    // Codes and values are parallel arrays closed by a 0 entry. The list travels as a pointer
    // stored in an integer, so the chords and the list must stay alive until the variation has
    // run.
    const uint32 codes[] = {kContextChordList, 0};
    const int64 values[] = {int64(reinterpret_cast<intptr_t>(&chords)), 0};
    for (const bool inhibit : {false, true}) {
        auto variation = Made(SetupJoinNotes);
        variation->SetValueAt(1, 0, inhibit ? 1.0f : 0.0f);
        Phrase phrase(nullptr);
        phrase.start = 1024;
        phrase.length = 1024;
        phrase.processed.AddNote(Rendered(0, 256, 60));
        phrase.processed.AddNote(Rendered(256, 256, 60));
        // Chord starts are song ticks while note starts count from the phrase. The second note
        // sits at 1024 + 256 = 1280, exactly where F begins, so the option keeps the two notes
        // apart.
        ApplyToPhrase(*variation, phrase, codes, values);
        EXPECT_EQ(Lengths(phrase), inhibit ? (std::vector<int32>{256, 256}) : std::vector<int32>{512});
    }
}

TEST(JoinNotesTest, RunsInTheSecondPassOfThePhrase) {
    auto variation = Made(SetupJoinNotes);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(0, 256, 60));
    phrase.processed.AddNote(Rendered(256, 256, 60));
    phrase.InsertVariation(*variation, -1);
    // The first pass must leave both notes as they are; the join appears only after the second
    // pass.
    phrase.ApplyVariations(nullptr, nullptr);
    EXPECT_EQ(phrase.processed.CountNotes(), 2);
    phrase.RunSecondPassVariations(nullptr, nullptr);
    EXPECT_EQ(Lengths(phrase), std::vector<int32>{512});
}

// Line 1 holds the chords C and F (512 ticks each), line 2 starts at 1024 with G.
class JoinNotesTrackTest : public SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        song.GetRoot()->AddChild(
            Node("Part 1", {LineOf("Line 1", {"C", "F"}, 512), LineOf("Line 2", {"G", "C"}, 512)}));
        song.InvalidateAll();
        song.UpdateStructure();
        track.song = &song;
        for (Phrase* phrase : {&a, &b}) {
            phrase->track = &track;
            phrase->length = 1024;
        }
        b.start = 1024;
    }

    // Members are destroyed in reverse order, so the libraries outlive the song, the track and the
    // phrases declared after them.
    StandardHarmonyLibraries libraries;
    Song song;
    FakePhraseTrack track;
    Phrase a{nullptr};
    Phrase b{nullptr};
};

TEST_F(JoinNotesTrackTest, ANoteContinuesIntoTheNextPhraseUnlessALineStartsThere) {
    for (const bool inhibit : {false, true}) {
        // Both phrases serve each round of the loop, and a join changes their notes, so the
        // containers are refilled every time.
        a.processed.ClearNotes();
        b.processed.ClearNotes();
        a.processed.AddNote(Rendered(768, 256, 62));
        b.processed.AddNote(Rendered(0, 256, 62));
        b.processed.AddNote(Rendered(256, 256, 64));
        auto variation = Made(SetupJoinNotes);
        variation->SetValueAt(0, 0, inhibit ? 1.0f : 0.0f);
        ApplyToRange(*variation, {&a, &b});
        if (inhibit) {
            EXPECT_EQ(Lengths(a), std::vector<int32>{256});
            EXPECT_EQ(Starts(b), (std::vector<int32>{0, 256}));
        } else {
            // The note in the first phrase grows from 256 to 512 and the touching note is taken
            // out of the second phrase, which leaves only the start at 256. The chord G also
            // starts at this boundary, so the join shows that chord starts do not stop it by
            // default.
            EXPECT_EQ(Lengths(a), std::vector<int32>{512});
            EXPECT_EQ(Starts(b), std::vector<int32>{256});
        }
    }
}

TEST_F(JoinNotesTrackTest, OverlappingNotesJoinSilentOnesDoNotAndChordStartsCanStopThem) {
    struct Row {
        bool chords;
        int32 silentPitch;
        std::vector<int32> lengths;
    };
    // The notes cover 200 to 600 and 512 to 712. Over a track the overlap is merged into one note
    // of 712 - 200 = 512 ticks; in the other rows both lengths stay as they were.
    const Row rows[] = {
        {false, 60, {512}},
        // The second note starts on the chord F at 512.
        {true, 60, {400, 200}},
        {false, PhraseNote::kSilentPitch, {400, 200}},
    };
    for (const Row& row : rows) {
        a.processed.ClearNotes();
        b.processed.ClearNotes();
        PhraseNote first = Rendered(200, 400, 60);
        first.pitch = int16(row.silentPitch);
        a.processed.AddNote(first);
        PhraseNote second = Rendered(512, 200, 60);
        second.pitch = int16(row.silentPitch);
        a.processed.AddNote(second);
        auto variation = Made(SetupJoinNotes);
        variation->SetValueAt(1, 0, row.chords ? 1.0f : 0.0f);
        ApplyToRange(*variation, {&a, &b});
        EXPECT_EQ(Lengths(a), row.lengths) << row.chords << " " << row.silentPitch;
    }
}

TEST(RepeatPhraseTest, DoubleAndTripleCompressAndRepeat) {
    auto doubled = Made(SetupDoublePhrase);
    Phrase phrase(nullptr);
    phrase.processed.length = 1024;
    phrase.processed.AddNote(Rendered(512, 256, 60));
    ApplyToPhrase(*doubled, phrase);
    // Starts and lengths are halved, and the copy follows half the container length later: 512
    // becomes 256, then 256 + 512 = 768.
    EXPECT_EQ(Starts(phrase), (std::vector<int32>{256, 768}));
    EXPECT_EQ(Lengths(phrase), (std::vector<int32>{128, 128}));

    auto tripled = Made(SetupTriplePhrase);
    Phrase three(nullptr);
    three.processed.length = 1024;
    three.processed.AddNote(Rendered(0, 300, 60));
    three.processed.AddNote(Rendered(1, 1, 62));
    ApplyToPhrase(*tripled, three);
    // Division drops the remainder: a third of 1024 is 341, so the copies begin at 0, 341 and 682,
    // and a start of 1 becomes 0.
    EXPECT_EQ(Starts(three), (std::vector<int32>{0, 0, 341, 341, 682, 682}));
    // A note too short to divide keeps one tick.
    EXPECT_EQ(Lengths(three), (std::vector<int32>{100, 1, 100, 1, 100, 1}));
}

} // namespace
