// Auto-transpose of selected phrases: the order it leaves, the line the middle phrases follow, and the
// two degenerate cases (too few phrases, outer ones at one tick).
#include "BaseClasses/Phrases/PhraseAutoTranspose.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/SongTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace songtest;

class PhraseAutoTransposeTest : public SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        song.GetRoot()->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F", "G", "C"})}));
        song.InvalidateAll();
        song.UpdateStructure();
        track.song = &song;
    }

    // One bar of absolute notes whose highest is the pitch, starting at the tick.
    Phrase* At(int32 tick, int16 highest, int32 length = 1024) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        phrase->SetLength(length);
        phrase->SetStart(tick);
        phrase->track = &track;
        phrase->definition.AddNote(PhraseNote(0, 256, int16(highest - 7), 100));
        phrase->definition.AddNote(PhraseNote(256, 256, highest, 100));
        phrase->processed.CopyFrom(phrase->definition, false);
        Phrase::RenderNotes(*phrase, 0, length, &chord, &scale, true, false, false);
        owned.push_back(std::move(phrase));
        return owned.back().get();
    }

    Song song;
    FakePhraseTrack track;
    Chord chord = Chord::ChordFromText("C");
    Scale scale{"Major", 0, nullptr};
    std::vector<std::unique_ptr<Phrase>> owned;
};

TEST_F(PhraseAutoTransposeTest, TheMiddleFollowsTheLineAndTheListEndsInStartOrder) {
    Phrase* last = At(2048, 68);
    Phrase* middle = At(1024, 60);
    Phrase* first = At(0, 60);
    std::vector<Phrase*> selected = {last, middle, first};
    AutoTransposePhrases(selected, 1);
    EXPECT_EQ(selected, (std::vector<Phrase*>{first, middle, last}));
    EXPECT_EQ(middle->Transpose(), 4);
    EXPECT_EQ(HighestRenderedPitch(*middle), 64);
    EXPECT_EQ(first->Transpose(), 0);
    EXPECT_EQ(last->Transpose(), 0);
}

TEST_F(PhraseAutoTransposeTest, TooFewOrOneStartOnlySortsAndKeepsEqualOnesInOrder) {
    Phrase* a = At(1024, 60);
    Phrase* b = At(0, 72);
    std::vector<Phrase*> two = {a, b};
    AutoTransposePhrases(two, 1);
    EXPECT_EQ(two, (std::vector<Phrase*>{b, a}));
    EXPECT_EQ(a->Transpose(), 0);

    // All at one tick: no slope to follow, nothing divides by zero, and equal phrases keep their order.
    Phrase* x = At(0, 60);
    Phrase* y = At(0, 50);
    Phrase* z = At(0, 70);
    std::vector<Phrase*> together = {x, y, z};
    AutoTransposePhrases(together, 1);
    EXPECT_EQ(together, (std::vector<Phrase*>{x, y, z}));
    EXPECT_EQ(y->Transpose(), 0);
}

} // namespace

// The order by position: the start first; at one start the longer source comes after, and a ghost counts
// its source's length, not its own.
TEST_F(PhraseAutoTransposeTest, PhrasesOrderByStartThenBySourceLength) {
    Phrase* early = At(0, 60, 1024);
    Phrase* late = At(512, 60, 256);
    Phrase* longer = At(512, 60, 2048);
    Phrase* alike = At(512, 60, 2048);
    Phrase* ghost = At(512, 60, 256);
    ghost->source = longer;
    struct Case {
        Phrase* a;
        Phrase* b;
        int32 expected;
    };
    for (const Case& c :
         {Case{early, late, -1}, Case{late, early, 1}, Case{late, longer, -1}, Case{longer, late, 1},
          Case{longer, alike, 0}, Case{ghost, late, 1}, Case{ghost, longer, 0}})
        EXPECT_EQ(ComparePhrasesByStart(c.a, c.b), c.expected)
            << c.a->Start() << "/" << c.a->SourceLength() << " vs " << c.b->Start() << "/"
            << c.b->SourceLength();
}
