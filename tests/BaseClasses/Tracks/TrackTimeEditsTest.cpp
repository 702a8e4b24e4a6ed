/*
 * These tests pin down how inserting, deleting, repeating and removing song time shifts or drops
 * the phrases and controller points on tracks. The fixture lays out eight one-bar chord sections
 * of 1024 ticks, 8192 in all, and adds one track. The first two tests call the track directly; the
 * last two go through the song and check that its tracks follow. Positions sit on or one tick
 * beside a range's edges, because that is where a phrase stays, moves or goes.
 */
#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Tracks/TrackTestSupport.h"

#include <vector>

namespace {

using namespace tracktest;

class TrackTimeEditsTest : public TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        BuildSong({"C", "F", "G", "C", "Am", "Dm", "G", "C"});
        track = AddTrack();
    }

    // EXPECT is used because the fatal ASSERT macros only work in functions returning void.
    Phrase* Place(int32 at, int32 bars = 1) {
        Phrase* phrase = ChordPhrase(bars);
        EXPECT_TRUE(track->AddPhrase(phrase, at));
        return phrase;
    }

    // Null stands for the fixture's own track; starts come in the track's index order.
    std::vector<int32> Starts(const Track* which = nullptr) {
        const Track* t = which != nullptr ? which : track;
        std::vector<int32> starts;
        for (int32 i = 0; i < t->TrackPhraseCount(); ++i)
            starts.push_back(t->TrackPhraseAt(i)->start);
        return starts;
    }

    Track* track = nullptr;
};

TEST_F(TrackTimeEditsTest, InsertAndDeleteMovePhrasesAndLanes) {
    // Covers 1023 to 2047, so it ends a tick before the insertion point.
    Phrase* before = ChordPhrase(1);
    ASSERT_TRUE(track->AddPhrase(before, 1023));
    Phrase* exact = Place(2048);
    // A lane drawn as a time line follows; one holding a single value is left alone.
    MidiControllerLane* lane = track->CreateControllerLane(7, 100, "Volume", 0xB0, 2);
    lane->definition.flags &= ~ParameterDefinition::kOneValue;
    lane->AddPoint(2048, 50.0f, nullptr, 0);
    lane->AddPoint(2049, 60.0f, nullptr, 0);
    MidiControllerLane* constant = track->CreateControllerLane(10, 64, "Pan", 0xB0, 2);
    constant->AddPoint(2049, 60.0f, nullptr, 0);
    track->InsertTime(2048, 256);
    EXPECT_EQ(before->start, 1023);
    EXPECT_EQ(exact->start, 2304);
    // The edge differs by kind: a phrase starting at 2048 moves, but a lane point at 2048 stays
    // and only the one at 2049 shifts, to 2305.
    EXPECT_GE(lane->FindPoint(2048), 0);
    EXPECT_GE(lane->FindPoint(2305), 0);
    EXPECT_GE(constant->FindPoint(2049), 0);

    // A phrase starting exactly at the end of the deleted range moves to its start; one starting inside
    // goes; one overlapping its start stays where it is.
    Phrase* inside = Place(4096);
    track->DeleteTime(2048, 256);
    EXPECT_EQ(exact->start, 2048);
    EXPECT_EQ(Starts(), (std::vector<int32>{1023, 2048, 3840}));
    // The earlier delete brought this phrase from 4096 to 3840, so it now starts on the range's
    // first tick and counts as inside.
    track->DeleteTime(3840, 512);
    EXPECT_FALSE(track->ContainsPhrase(inside));
    EXPECT_EQ(Starts(), (std::vector<int32>{1023, 2048}));
}

TEST_F(TrackTimeEditsTest, RemovingARangeTakesTouchingPhrasesAndTheirGhosts) {
    struct Case {
        int32 at;
        int32 bars;
        bool kept;
    };
    // RemovePhrasesInRange(1024, 2048).
    const Case kCases[] = {{0, 1, true}, {512, 1, false}, {0, 4, true}, {1024, 1, false}, {2048, 1, true}};
    // The second argument is an end, not a length. A phrase ending at 1024 or starting at 2048
    // stays, one reaching in from 512 goes, and one spanning 0 to 4096 stays because it covers the
    // range on both sides.
    for (const Case& c : kCases) {
        Phrase* phrase = Place(c.at, c.bars);
        track->RemovePhrasesInRange(1024, 2048);
        EXPECT_EQ(track->ContainsPhrase(phrase), c.kept) << c.at << " " << c.bars;
        // Kept phrases must go too, or they would still be there for the next case.
        while (track->TrackPhraseCount() > 0)
            track->RemovePhrase(track->TrackPhraseAt(0), true, true);
    }

    // A ghost outside the range goes with its source; a ghost on another track loses only its link.
    Phrase* source = Place(1024);
    Phrase* ghost = Place(4096);
    ghost->source = source;
    ghost->sourcedetached = false;
    Track* other = AddTrack();
    Phrase* foreign = ChordPhrase(1);
    ASSERT_TRUE(other->AddPhrase(foreign, 6144));
    foreign->source = source;
    foreign->sourcedetached = false;
    // Cleared so that the flag checked below can only come from the clear itself.
    track->dirty = 0;
    track->regenerate = 0;
    track->ClearPhrasesInRange(1024, 2048);
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    EXPECT_EQ(foreign->source, nullptr);
    EXPECT_TRUE(other->ContainsPhrase(foreign));
    EXPECT_TRUE(track->dirty);
    // The ghost removed at 4096 lies outside the cleared range, and the whole song is marked.
    EXPECT_EQ(track->dirtyFrom, 0);
    EXPECT_EQ(track->dirtyTo, Track::kWholeSong);
}

TEST_F(TrackTimeEditsTest, SongTimeEditsMoveEveryTrack) {
    Track* other = AddTrack();
    Phrase* a = Place(1024);
    Phrase* b = ChordPhrase(1);
    ASSERT_TRUE(other->AddPhrase(b, 2048));
    song.SetCountIn(1024, true);
    EXPECT_EQ(a->start, 2048);
    EXPECT_EQ(b->start, 3072);
    EXPECT_EQ(song.GetRoot()->length, 9216);
    song.SetCountIn(0, true);
    EXPECT_EQ(a->start, 1024);
    EXPECT_EQ(b->start, 2048);
    EXPECT_EQ(song.GetRoot()->length, 8192);

    // The copy lands at 2048 as a ghost of the first phrase, and the other track's phrase is
    // pushed from 2048 to 3072.
    song.RepeatTime(1024, 1024);
    EXPECT_EQ(Starts(), (std::vector<int32>{1024, 2048}));
    EXPECT_EQ(track->TrackPhraseAt(1)->source, a);
    EXPECT_EQ(Starts(other), (std::vector<int32>{3072}));
    song.DeleteTime(1024, 1024);
    EXPECT_EQ(Starts(), (std::vector<int32>{1024}));
    // The original started inside the deleted bar and goes; its ghost moves into its place and no
    // longer has a source.
    EXPECT_EQ(track->TrackPhraseAt(0)->source, nullptr);
    EXPECT_EQ(Starts(other), (std::vector<int32>{2048}));
    // One bar less than the 8192 before the repeat, although the other track's phrase is back at
    // 2048.
    EXPECT_EQ(song.GetRoot()->length, 7168);
}

TEST_F(TrackTimeEditsTest, RemovingALineKeepsPhrasesWithTheirLines) {
    Song lines;
    lines.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F"}),
                                                        songtest::LineOf("Line 2", {"G", "C"}),
                                                        songtest::LineOf("Line 3", {"Am"})}));
    lines.InvalidateAll();
    lines.UpdateStructure();
    Track* t = lines.CreateTrack(nullptr, 0);
    Phrase* first = ChordPhrase(1);
    Phrase* gone = ChordPhrase(1);
    Phrase* last = ChordPhrase(1);
    ASSERT_TRUE(t->AddPhrase(first, 0));
    ASSERT_TRUE(t->AddPhrase(gone, 3072));
    ASSERT_TRUE(t->AddPhrase(last, 4096));
    lines.RemoveFragment(lines.GetRoot()->ChildAt(0)->ChildAt(1), true);
    EXPECT_EQ(t->TrackPhraseCount(), 2);
    EXPECT_EQ(first->start, 0);
    EXPECT_EQ(last->start, 2048);
}

} // namespace
