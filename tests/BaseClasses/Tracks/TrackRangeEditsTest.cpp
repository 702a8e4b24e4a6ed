/*
 * Drives a track's range edits (duplicate, linked duplicate, exchange, copy) and the phrase list
 * copy beneath an eight-chord song. A test places phrases by tick, 1024 ticks to a bar, runs one
 * edit, then reads the track back by start and by pointer. Pointer identity matters as much as
 * position: it tells an original that moved from a copy that took its place. Links between phrases
 * are the other thread, carried by source and sourcedetached.
 */
#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <set>
#include <vector>

namespace {

using namespace tracktest;

class TrackRangeEditsTest : public TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        BuildSong({"C", "F", "G", "C", "Am", "Dm", "G", "C"});
        track = AddTrack();
    }

    // A refused phrase is recorded as a failure, but the test goes on and the pointer is returned
    // either way.
    Phrase* Place(int32 at, int32 bars = 1) {
        Phrase* phrase = ChordPhrase(bars);
        EXPECT_TRUE(track->AddPhrase(phrase, at));
        return phrase;
    }

    // Keeps the track's own order, so comparing the result checks the sorting as well as the
    // positions.
    std::vector<int32> Starts() {
        std::vector<int32> starts;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            starts.push_back(track->TrackPhraseAt(i)->start);
        return starts;
    }

    // Matches the exact start only and gives the first hit, or null when no phrase begins there.
    Phrase* At(int32 tick) {
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            if (track->TrackPhraseAt(i)->start == tick)
                return track->TrackPhraseAt(i);
        }
        return nullptr;
    }

    static void MakeGhost(Phrase* ghost, Phrase* source) {
        ghost->source = source;
        ghost->sourcedetached = false;
    }

    Track* track = nullptr;
};

TEST_F(TrackRangeEditsTest, DuplicateRangeLinkedGhostsTheRange) {
    Phrase* first = Place(0);
    Phrase* second = Place(1024);
    Phrase* third = Place(2048);
    // Adding phrases left the track dirty; clearing it here makes the later check show what the
    // edit itself does.
    track->dirty = 0;
    // Start and length: the range 1024 to 2048 is repeated at 2048, and the phrase that was there
    // moves on to 3072.
    track->DuplicateRangeLinked(1024, 1024);
    EXPECT_EQ(Starts(), (std::vector<int32>{0, 1024, 2048, 3072}));
    EXPECT_EQ(At(0), first);
    EXPECT_EQ(At(1024), second);
    EXPECT_EQ(At(3072), third);
    Phrase* ghost = At(2048);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->source, second);
    EXPECT_FALSE(ghost->sourcedetached);
    EXPECT_EQ(second->source, nullptr);
    // A set drops duplicates, so four entries prove the ghost did not keep its source's id.
    std::set<int32> ids;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        ids.insert(track->TrackPhraseAt(i)->id);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_TRUE(track->dirty);
    EXPECT_EQ(track->dirtyTo, Track::kWholeSong);
}

TEST_F(TrackRangeEditsTest, DuplicateRangeCopiesLinksWithinTheRange) {
    Phrase* outsideSource = Place(0);
    Phrase* source = Place(1024);
    Phrase* ghost = Place(2048);
    MakeGhost(ghost, source);
    // A repetition copy in the range is never copied.
    Phrase* repetition = Place(2560);
    repetition->source = source;
    repetition->sourcedetached = true;
    Phrase* strayGhost = Place(3072);
    MakeGhost(strayGhost, outsideSource);
    Phrase* later = Place(4096);
    track->SetNeedsSort(true, true);

    // The range runs from 1024 to 4096 and its copies land 3072 later. The repetition at 2560
    // would give 5632, which is missing from the starts.
    track->DuplicateRange(1024, 3072);
    EXPECT_EQ(Starts(), (std::vector<int32>{0, 1024, 2048, 2560, 3072, 4096, 5120, 6144, 7168}));
    EXPECT_EQ(At(7168), later);
    Phrase* sourceCopy = At(4096);
    Phrase* ghostCopy = At(5120);
    Phrase* strayCopy = At(6144);
    ASSERT_NE(sourceCopy, nullptr);
    EXPECT_NE(sourceCopy, source);
    EXPECT_EQ(sourceCopy->source, nullptr);
    // The copied link points at the copied source, so the new block does not depend on the old
    // one.
    EXPECT_EQ(ghostCopy->source, sourceCopy);
    EXPECT_FALSE(ghostCopy->sourcedetached);
    // Its source stayed behind: the copy stands alone.
    EXPECT_EQ(strayCopy->source, nullptr);
    EXPECT_EQ(strayGhost->source, outsideSource);
}

TEST_F(TrackRangeEditsTest, ExchangeRangesSwapsTheirContent) {
    Phrase* a = Place(1024);
    Phrase* b = Place(2048);
    Phrase* c = Place(4096);
    // Given the later range first.
    track->ExchangeRanges(2048, 1024, 1024, 1024);
    EXPECT_EQ(a->start, 2048);
    EXPECT_EQ(b->start, 1024);
    EXPECT_EQ(c->start, 4096);
    // Index order must follow the new starts, not only the start fields.
    EXPECT_EQ(track->TrackPhraseAt(0), b);
}

TEST_F(TrackRangeEditsTest, CopyRangeCopiesPhrasesAndLanePoints) {
    Phrase* original = Place(0);
    Place(2048);
    MidiControllerLane* lane = track->CreateControllerLane(7, 100, "Volume", 0xB0, 2);
    ASSERT_NE(lane, nullptr);
    // A lane with this flag holds one constant value; it is cleared so that the points added next
    // form an envelope.
    lane->definition.flags &= ~ParameterDefinition::kOneValue;
    lane->AddPoint(512, 90.0f, nullptr, 0);
    lane->AddPoint(1536, 70.0f, nullptr, 0);
    track->CopyRange(0, 1024, 4096);
    EXPECT_EQ(Starts(), (std::vector<int32>{0, 2048, 4096}));
    EXPECT_EQ(At(0), original);
    EXPECT_NE(At(4096), original);
    EXPECT_EQ(At(4096)->definition.CountNotes(), original->definition.CountNotes());
    // The point at 512 gets its copy at 4608; the one at 1536, outside the range, stays alone.
    int32 tick = 0;
    float value = 0.0f;
    ASSERT_EQ(lane->GetPoint(lane->FindPoint(4608), &tick, &value), 0);
    EXPECT_EQ(value, 90.0f);
    EXPECT_GE(lane->FindPoint(1536), 0);
    // 5632 is 1536 + 4096, where a wrongly copied point would be.
    EXPECT_LT(lane->FindPoint(5632), 0);
}

TEST_F(TrackRangeEditsTest, CopyPhraseListReportsTheFocusCopy) {
    Phrase* source = Place(0);
    Phrase* ghost = Place(1024);
    MakeGhost(ghost, source);
    CxList list;
    list.AddItem(source);
    list.AddItem(ghost);
    CxOwningList<Phrase> copies;
    copies.ownsItems = true;
    // The result is the index of the focus phrase's copy: the ghost is second in the list, so 1.
    // Without a focus it is -1.
    EXPECT_EQ(CopyPhraseList(list, copies, ghost), 1);
    ASSERT_EQ(copies.CountItems(), 2);
    EXPECT_EQ(copies.ItemAt(1)->source, copies.ItemAt(0));
    CxOwningList<Phrase> again;
    again.ownsItems = true;
    EXPECT_EQ(CopyPhraseList(list, again, nullptr), -1);
}

} // namespace
