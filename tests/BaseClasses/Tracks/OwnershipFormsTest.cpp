// The forms that take an object by std::unique_ptr: the object is the model's once placed and comes back
// to the caller when refused.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace tracktest;

// A song of two chords with one track in it. The track pointer is only borrowed, as the song owns
// the track.
class OwnershipFormsTest : public TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        BuildSong({"C", "F"});
        track = AddTrack();
        ASSERT_NE(track, nullptr);
    }

    Track* track = nullptr;
};

TEST_F(OwnershipFormsTest, AdoptedPhraseIsPlacedOrHandedBack) {
    // No line at the tick: refused, and the caller has the very phrase back.
    auto beyond = std::unique_ptr<Phrase>(ChordPhrase(1));
    // Kept only to compare addresses: it shows that the phrase handed back is the same object and
    // not a copy, and it still reaches the phrase once the track owns it.
    Phrase* raw = beyond.get();
    std::unique_ptr<Phrase> back = track->AdoptPhrase(std::move(beyond), 5000);
    EXPECT_EQ(back.get(), raw);
    EXPECT_EQ(track->TrackPhraseCount(), 0);

    // A track outside a song refuses too.
    Track loose(0, nullptr, nullptr, false);
    // The phrase refused above is offered again, so a refusal must leave it fit for another
    // attempt.
    back = loose.AdoptPhrase(std::move(back), 0);
    EXPECT_EQ(back.get(), raw);

    // Placed: the track owns it and the caller holds nothing.
    EXPECT_EQ(track->AdoptPhrase(std::move(back), 1024), nullptr);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    // The placement sets the start to the tick passed in and links the phrase to its track.
    EXPECT_EQ(raw->start, 1024);
    EXPECT_EQ(raw->track, track);

    // A null phrase gives null as well, so a null result alone does not prove that something was
    // placed.
    EXPECT_EQ(track->AdoptPhrase(nullptr, 0), nullptr);
}

// Many phrases taken at once end as taking them one by one does: in order, ghosts on their root, the
// refused one left with the caller.
TEST_F(OwnershipFormsTest, PhrasesAdoptedTogetherAreCheckedOnceAndPlacedAlike) {
    Track* single = AddTrack();
    ASSERT_NE(single, nullptr);
    auto make = [](std::vector<std::unique_ptr<Phrase>>& out) {
        out.clear();
        // The starts are out of order on purpose, and 5000 lies beyond the song, so the third
        // phrase is the one refused.
        for (const int32 at : {1024, 0, 5000, 512}) {
            out.emplace_back(ChordPhrase(1));
            out.back()->SetLength(256);
            out.back()->start = at;
        }
        // The phrase at 512 becomes a ghost of the one at 0. The plain pointer stays valid while
        // the unique_ptrs are moved, because the phrases themselves keep their addresses.
        out[3]->source = out[1].get();
    };
    std::vector<std::unique_ptr<Phrase>> together, alone;
    make(together);
    make(alone);
    Phrase* refused = together[2].get();
    // The vector is passed by reference: slots of placed phrases become null, and a refused phrase
    // stays in its slot.
    track->AdoptPhrases(together);
    for (auto& phrase : alone) {
        // Read before the call, because the order in which arguments are evaluated is not fixed
        // and the pointer could already be moved from.
        const int32 at = phrase->start;
        // Storing the result back gives the slot the same outcome as AdoptPhrases: null when
        // placed, the phrase when refused.
        phrase = single->AdoptPhrase(std::move(phrase), at);
    }
    EXPECT_EQ(together[0], nullptr);
    EXPECT_EQ(together[2].get(), refused);
    ASSERT_EQ(track->TrackPhraseCount(), 3);
    ASSERT_EQ(single->TrackPhraseCount(), 3);
    for (int32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Phrase* a = track->TrackPhraseAt(i);
        const Phrase* b = single->TrackPhraseAt(i);
        EXPECT_EQ(a->start, b->start);
        EXPECT_EQ(a->source == nullptr, b->source == nullptr);
        EXPECT_EQ(a->definition.CountNotes(), b->definition.CountNotes());
    }
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 0);
    // In sorted order 0, 512, 1024 the ghost comes second, and its source is the placed phrase at
    // 0.
    EXPECT_EQ(track->TrackPhraseAt(1)->source, track->TrackPhraseAt(0));
}

TEST_F(OwnershipFormsTest, AdoptedVariationsAndLanesAreTheOnesPlaced) {
    // A new track comes with variations of its own.
    const int32 variations = track->VariationCount();
    auto first = std::make_unique<GeneratorDescriptor>();
    auto second = std::make_unique<GeneratorDescriptor>();
    GeneratorDescriptor* firstRaw = first.get();
    GeneratorDescriptor* secondRaw = second.get();
    // An index of -1 appends.
    EXPECT_EQ(track->AdoptVariation(std::move(first), -1), firstRaw);
    // Before the first: the index is kept, not appended.
    EXPECT_EQ(track->AdoptVariation(std::move(second), 0), secondRaw);
    ASSERT_EQ(track->VariationCount(), variations + 2);
    EXPECT_EQ(track->VariationAt(0), secondRaw);
    // The variation put in at 0 moves the others up by one, so the one appended at index
    // variations is now at variations + 1.
    EXPECT_EQ(track->VariationAt(variations + 1), firstRaw);
    EXPECT_EQ(track->AdoptVariation(nullptr, 0), nullptr);
    EXPECT_EQ(track->VariationCount(), variations + 2);

    const int32 lanes = track->ControllerLaneCount();
    auto lane = std::make_unique<MidiControllerLane>();
    MidiControllerLane* laneRaw = lane.get();
    EXPECT_EQ(track->AdoptControllerLane(std::move(lane)), laneRaw);
    ASSERT_EQ(track->ControllerLaneCount(), lanes + 1);
    // A new lane goes to the end, so its index is the former count.
    EXPECT_EQ(track->ControllerLaneAt(lanes), laneRaw);
    EXPECT_EQ(track->AdoptControllerLane(nullptr), nullptr);
    EXPECT_EQ(track->ControllerLaneCount(), lanes + 1);
}

TEST_F(OwnershipFormsTest, PhraseAdoptsTheVariationWhereInsertingCopies) {
    Phrase phrase(nullptr);
    GeneratorDescriptor original;
    // The phrase stores a copy and returns a pointer to it, so original can stay on the stack.
    // AdoptVariation below keeps the very object it is given.
    GeneratorDescriptor* copy = phrase.InsertVariation(original, 0);
    EXPECT_NE(copy, &original);

    auto taken = std::make_unique<GeneratorDescriptor>();
    GeneratorDescriptor* takenRaw = taken.get();
    EXPECT_EQ(phrase.AdoptVariation(std::move(taken), 0), takenRaw);
    ASSERT_EQ(phrase.CountVariations(), 2);
    EXPECT_EQ(phrase.VariationAt(0), takenRaw);
    // Adopting at index 0 pushed the earlier copy to index 1.
    EXPECT_EQ(phrase.VariationAt(1), copy);
    EXPECT_EQ(phrase.AdoptVariation(nullptr, 0), nullptr);
    EXPECT_EQ(phrase.CountVariations(), 2);
}

TEST_F(OwnershipFormsTest, SongHandsTheTrackBackWhileItsLockIsAnotherThreads) {
    const int32 before = song.CountTracks();
    auto track = std::make_unique<Track>(-1, nullptr, nullptr, false);
    Track* raw = track.get();

    // Any id other than this thread's makes the lock look held elsewhere, so the test needs no
    // second thread.
    song.GetLock().SetExclusiveThread(CurrentThreadId() + 1);
    std::unique_ptr<Track> back = song.AdoptTrack(std::move(track));
    // The lock has to be given up again before the second attempt, which is expected to succeed.
    song.GetLock().SetExclusiveThread(0);
    EXPECT_EQ(back.get(), raw);
    EXPECT_EQ(song.CountTracks(), before);

    EXPECT_EQ(song.AdoptTrack(std::move(back)), nullptr);
    ASSERT_EQ(song.CountTracks(), before + 1);
    EXPECT_EQ(song.TrackAt(before), raw);
    EXPECT_EQ(raw->GetSong(), &song);
    // The track was made with id -1, and joining the song gives it a valid one.
    EXPECT_GE(raw->GetId(), 0);
    EXPECT_EQ(song.AdoptTrack(nullptr), nullptr);
}

} // namespace
