#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "SongTestSupport.h"
#include "fuzz/SongFileFixtures.h"

#include <memory>
#include <set>
#include <vector>

namespace {

using namespace songtest;

constexpr int32 kBar = 1024;

// One part of one line of the bars, each bar a chord section.
SongFragment* PartOfBars(const char* name, int32 bars) {
    SongFragment* line = Node("Line 1", {});
    for (int32 i = 0; i < bars; ++i)
        line->AddChild(Section(kBar, i % 2 == 0 ? "C" : "G"));
    return Node(name, {line});
}

class SongMergeTest : public SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        Build(current, {PartOfBars("Verse", 16)});
        keys = current.CreateTrack(nullptr, 0);
        ASSERT_TRUE(keys->AddPhrase(songfixture::ChordPhrase(1), 0));
        Build(loaded, {PartOfBars("Chorus", 8)});
        bass = loaded.CreateTrack(nullptr, 0);
        drums = loaded.CreateTrack(nullptr, 0);
        ASSERT_TRUE(bass->AddPhrase(songfixture::ChordPhrase(1), 0));
        ASSERT_TRUE(bass->AddPhrase(songfixture::ChordPhrase(1), 2 * kBar));
        ASSERT_TRUE(drums->AddPhrase(songfixture::DrumPhrase(1), 7 * kBar));
    }
    Song current;
    Song loaded;
    Track* keys = nullptr;
    Track* bass = nullptr;
    Track* drums = nullptr;
};

TEST_F(SongMergeTest, EightBarsIntoSixteenStartAtBarSeventeenAsNewTracks) {
    ASSERT_TRUE(current.MergeFrom(&loaded, {{bass->GetId(), -1}, {drums->GetId(), -1}}));
    ASSERT_EQ(current.GetRoot()->CountChildren(), 2);
    SongFragment* chorus = current.GetRoot()->ChildAt(1);
    EXPECT_STREQ(chorus->GetName(), "Chorus");
    EXPECT_EQ(chorus->position, 16 * kBar);
    EXPECT_EQ(current.GetRoot()->length, 24 * kBar);
    EXPECT_EQ(current.FragmentAt(16 * kBar, -1)->song, &current);
    EXPECT_EQ(loaded.GetRoot()->CountChildren(), 0);

    // Exactly the loaded tracks were added, with ids of their own and every phrase from bar 17 on.
    ASSERT_EQ(current.CountTracks(), 3);
    EXPECT_EQ(loaded.CountTracks(), 0);
    EXPECT_EQ(current.TrackAt(1), bass);
    EXPECT_EQ(current.TrackAt(2), drums);
    std::set<int32> trackIds, phraseIds;
    for (int32 t = 0; t < current.CountTracks(); ++t) {
        Track* track = current.TrackAt(t);
        trackIds.insert(track->GetId());
        EXPECT_EQ(track->GetSong(), &current);
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            phraseIds.insert(track->TrackPhraseAt(i)->id);
    }
    EXPECT_EQ(trackIds.size(), 3u);
    EXPECT_EQ(phraseIds.size(), 4u) << "the loaded phrases' ids were drawn in the other composition";
    ASSERT_EQ(bass->TrackPhraseCount(), 2);
    EXPECT_EQ(bass->TrackPhraseAt(0)->start, 16 * kBar);
    EXPECT_EQ(bass->TrackPhraseAt(1)->start, 18 * kBar);
    ASSERT_EQ(drums->TrackPhraseCount(), 1);
    EXPECT_EQ(drums->TrackPhraseAt(0)->start, 23 * kBar);
    EXPECT_EQ(keys->TrackPhraseAt(0)->start, 0);
}

TEST_F(SongMergeTest, TwoTracksPouredIntoOneGiveItBothTracksPhrases) {
    const std::vector<Song::MergeTarget> mapping = {{bass->GetId(), keys->GetId()},
                                                    {drums->GetId(), keys->GetId()}};
    ASSERT_TRUE(current.MergeFrom(&loaded, mapping));
    ASSERT_EQ(current.CountTracks(), 1);
    ASSERT_EQ(keys->TrackPhraseCount(), 4);
    std::vector<int32> starts;
    for (int32 i = 0; i < keys->TrackPhraseCount(); ++i) {
        starts.push_back(keys->TrackPhraseAt(i)->start);
        EXPECT_EQ(keys->TrackPhraseAt(i)->track, static_cast<PhraseTrack*>(keys));
    }
    EXPECT_EQ(starts, (std::vector<int32>{0, 16 * kBar, 18 * kBar, 23 * kBar}));
}

TEST_F(SongMergeTest, MissingTracksAreSkippedAndAHeldLockMergesNothing) {
    // An unknown loaded track and a target that is not there: both skipped, the parts still follow.
    ASSERT_TRUE(current.MergeFrom(&loaded, {{999, -1}, {drums->GetId(), 4242}}));
    EXPECT_EQ(current.CountTracks(), 1);
    EXPECT_EQ(keys->TrackPhraseCount(), 1);
    EXPECT_EQ(current.GetRoot()->length, 24 * kBar);

    Song other;
    Build(other, {PartOfBars("Bridge", 2)});
    current.GetLock().SetExclusiveThread(0xFFFFFFF0u);
    EXPECT_FALSE(current.MergeFrom(&other, {}));
    current.GetLock().SetExclusiveThread(0);
    EXPECT_EQ(current.GetRoot()->CountChildren(), 2);
    EXPECT_EQ(other.GetRoot()->CountChildren(), 1);
    EXPECT_FALSE(current.MergeFrom(&current, {}));
    EXPECT_FALSE(current.MergeFrom(nullptr, {}));
}

TEST_F(SongMergeTest, ALinkToAPhraseLeftBehindIsCut) {
    Phrase* source = bass->TrackPhraseAt(0);
    Phrase* ghost = drums->TrackPhraseAt(0);
    ghost->source = source;
    ASSERT_TRUE(current.MergeFrom(&loaded, {{drums->GetId(), -1}}));
    EXPECT_EQ(ghost->source, nullptr);
}

} // namespace

namespace {

// The id after the merged tracks is the next one drawn, so a track made later is told apart from them;
// the shared rhythms the merged phrases run come along under ids of this composition.
TEST_F(SongMergeTest, MergedTracksKeepTheirIdsApartAndBringTheirSharedRhythms) {
    // Both compositions have rhythm 1; the loaded one's differs, and its rhythm 2 is new here.
    const int32 same = current.AddSharedRhythm(4, "Pulse", nullptr);
    loaded.AddSharedRhythm(4, "Pulse", nullptr);
    const int32 own = loaded.AddSharedRhythm(2, "Loaded Only", nullptr);
    auto run = [](Phrase* phrase, const GeneratorDescriptor* shared) {
        phrase->definition.rgenerator = std::make_unique<GeneratorDescriptor>();
        DefineSharedRhythmGenerator(*phrase->definition.rgenerator, *shared, nullptr);
    };
    run(bass->TrackPhraseAt(0), loaded.FindSharedRhythm(same));
    run(drums->TrackPhraseAt(0), loaded.FindSharedRhythm(own));
    const int32 rhythmsBefore = current.sharedRhythms.CountItems();
    // An id the loaded composition drew beyond any this one has drawn yet.
    bass->SetId(7);
    ASSERT_TRUE(current.MergeFrom(&loaded, {{bass->GetId(), -1}, {drums->GetId(), -1}}));

    std::set<int32> ids;
    for (int32 i = 0; i < current.CountTracks(); ++i)
        ids.insert(current.TrackAt(i)->GetId());
    Track* later = current.CreateTrack(nullptr, 0);
    EXPECT_EQ(ids.count(later->GetId()), 0u) << "a new track repeats a merged track's id";
    EXPECT_EQ(current.FindTrackById(later->GetId()), later);

    // "Pulse" is the same rhythm in both: it is used as it is; "Loaded Only" is added.
    EXPECT_EQ(current.sharedRhythms.CountItems(), rhythmsBefore + 1);
    EXPECT_EQ(bass->TrackPhraseAt(0)->definition.rgenerator->referencedRhythmId, same);
    const int32 adopted = drums->TrackPhraseAt(0)->definition.rgenerator->referencedRhythmId;
    const GeneratorDescriptor* rhythm = current.FindSharedRhythm(adopted);
    ASSERT_NE(rhythm, nullptr);
    EXPECT_STREQ(rhythm->explanation.Text(), "Loaded Only");
    EXPECT_EQ(rhythm->length, 2);
}

} // namespace
