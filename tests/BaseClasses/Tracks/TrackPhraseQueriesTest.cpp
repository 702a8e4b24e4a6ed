/*
 * Checks how a track's phrases are found: by index, tick or id, by selection, by link, by a
 * predicate and by range. The fixture lays out four bars of 1024 ticks, and tests place
 * overlapping or linked phrases on one track and compare what the look-ups return. The collecting
 * calls fill a list given by the caller; some empty it first, while CollectLinkedPhrases appends.
 */
#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <functional>

namespace {

using namespace tracktest;

class TrackPhraseQueriesTest : public TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        BuildSong({"C", "F", "G", "C"});
        track = AddTrack();
    }

    Phrase* Place(int32 at) {
        Phrase* phrase = ChordPhrase(1);
        // EXPECT and not ASSERT, since an ASSERT can only be used in a function returning void.
        EXPECT_TRUE(track->AddPhrase(phrase, at));
        return phrase;
    }

    Track* track = nullptr;
};

TEST_F(TrackPhraseQueriesTest, LookupsByIndexAndTick) {
    Phrase* first = Place(0);
    Phrase* overlapping = Place(512);
    EXPECT_EQ(track->TrackPhraseAt(-1), nullptr);
    EXPECT_EQ(track->TrackPhraseAt(2), nullptr);
    // Both phrases cover 600, and the earlier in the list wins. An end is exclusive: 1024 belongs
    // to the second phrase alone, and 1536 to none.
    EXPECT_EQ(track->PhraseAtTick(600), first);
    EXPECT_EQ(track->PhraseAtTick(1024), overlapping);
    EXPECT_EQ(track->PhraseAtTick(1536), nullptr);
    EXPECT_EQ(track->PhraseById(overlapping->id), overlapping);
    EXPECT_EQ(track->PhraseById(-5), nullptr);

    EXPECT_EQ(track->DeselectPhrases(), 0);
    overlapping->selected = true;
    CxList selected;
    selected.AddItem(first);
    track->CollectSelectedPhrases(selected);
    // The phrase put in beforehand is gone, so the list is emptied before the selected ones are
    // collected.
    ASSERT_EQ(selected.CountItems(), 1);
    EXPECT_EQ(selected.ItemAt(0), overlapping);
    EXPECT_EQ(track->DeselectPhrases(), 1);
}

TEST_F(TrackPhraseQueriesTest, RepetitionGroups) {
    Phrase* root = Place(0);
    Phrase* repetition = Place(1024);
    repetition->source = root;
    repetition->sourcedetached = true;
    Phrase* ghost = Place(2048);
    ghost->source = root;
    ghost->sourcedetached = false;
    Phrase* ghostRepetition = Place(3072);
    ghostRepetition->source = ghost;
    ghostRepetition->sourcedetached = true;

    CxList group;
    // A group is a phrase and its repetition copies. The ghost is left out although it links to
    // the same root, and it heads a group of its own.
    EXPECT_EQ(track->CollectLinkedPhrases(repetition, group), root);
    ASSERT_EQ(group.CountItems(), 2);
    EXPECT_EQ(group.ItemAt(0), root);
    EXPECT_EQ(group.ItemAt(1), repetition);
    // Appended, not emptied.
    EXPECT_EQ(track->CollectLinkedPhrases(ghost, group), ghost);
    EXPECT_EQ(group.CountItems(), 4);
    EXPECT_EQ(group.ItemAt(3), ghostRepetition);

    CxOwningList<Phrase> linked = track->LinkedPhrases(ghostRepetition);
    // The list only borrows the track's phrases; if it owned them, its destructor would delete
    // them.
    EXPECT_FALSE(linked.ownsItems);
    EXPECT_EQ(linked.CountItems(), 2);
    Phrase stranger(nullptr);
    EXPECT_EQ(track->CollectLinkedPhrases(&stranger, group), nullptr);
    EXPECT_EQ(track->LinkedPhrases(&stranger).CountItems(), 0);
}

TEST_F(TrackPhraseQueriesTest, PredicatesAndRanges) {
    Place(0);
    Phrase* middle = Place(1024);
    Phrase* wide = ChordPhrase(3);
    ASSERT_TRUE(track->AddPhrase(wide, 512));
    CxOwningList<Phrase> late =
        track->PhrasesWhere([](const Phrase* phrase) { return phrase->start >= 512; });
    EXPECT_EQ(late.CountItems(), 2);
    CxList out;
    // Calling an empty std::function throws, and the exception reaches the caller.
    EXPECT_THROW(track->CollectPhrasesIf(out, std::function<bool(const Phrase*)>()), std::bad_function_call);

    struct Case {
        int32 from;
        int32 to;
        bool touching;
        int32 count;
    };
    // Phrases: [0, 1024), [512, 3584), [1024, 2048).
    const Case kCases[] = {
        {0, 2048, false, 2},  {1024, 2048, false, 1}, {1024, 2048, true, 1},
        {512, 1024, true, 2}, {600, 700, true, 0},    {0, 4096, false, 3},
    };
    for (const Case& c : kCases) {
        track->CollectPhrasesInRange(out, c.from, c.to, c.touching);
        EXPECT_EQ(out.CountItems(), c.count) << c.from << ".." << c.to << " " << c.touching;
    }
    track->CollectPhrasesInRange(out, 1024, 2048, true);
    EXPECT_EQ(out.ItemAt(0), middle);
}

} // namespace
