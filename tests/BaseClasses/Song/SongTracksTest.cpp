/*
 * Checks how a Song creates, places, copies and adopts tracks, and how it trades content with
 * another song. The fixture gives its song one part of four 1024-tick chords, so phrases can be
 * placed anywhere below tick 4096. Tracks get their ids from the song in the order of the calls,
 * starting at 1 in each test, and many expectations rest on that order. Plugin loading is observed
 * through recorded calls.
 */
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/RecordingSources.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "SongTestSupport.h"
#include "fuzz/SongFileFixtures.h"

#include <string>
#include <vector>

namespace {

using namespace songtest;

class SongTracksTest : public SongTest {
protected:
    void SetUp() override {
        // The base goes first: it resets the model settings, which must be in place before the
        // tree is built.
        SongTest::SetUp();
        song.GetRoot()->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F", "G", "C"})}));
        song.InvalidateAll();
        song.UpdateStructure();
    }
    // As a member of the derived fixture it is destroyed before the harmony libraries in the base,
    // so they outlive the song.
    Song song;
};

TEST_F(SongTracksTest, InsertedTracksTakeTheNextIdAfterTheirAnchor) {
    Track* first = song.CreateTrack(nullptr, 0);
    Track* second = song.CreateTrack(nullptr, 0);
    Track* third = song.CreateTrack(nullptr, 0);
    Track* inserted = song.InsertTrack(nullptr, 0, first);
    EXPECT_EQ(song.TrackAt(1), inserted);
    // The id follows the order of creation, not the place in the list: the track stands second but
    // is the fourth one made.
    EXPECT_EQ(inserted->GetId(), 4);
    EXPECT_STREQ(inserted->GetName().Text(), "{preset}");
    Track* afterLast = song.InsertTrack(nullptr, 0, third);
    // The earlier insertion moved third from index 2 to 3, so the place after it is 4.
    EXPECT_EQ(song.TrackAt(4), afterLast);
    Track* appended = song.InsertTrack(nullptr, 0, nullptr);
    EXPECT_EQ(song.TrackAt(5), appended);
    (void)second;
    Track* audio = song.CreateAudioTrack();
    EXPECT_EQ(audio->GetKind(), Track::kAudioTrack);
    EXPECT_STREQ(audio->GetName().Text(), "Audio");
}

TEST_F(SongTracksTest, ChordTrackIsMadeOnceWithAnIdOfItsOwn) {
    song.CreateTrack(nullptr, 0);
    const int32 id = song.CreateChordTrack("Harmony", -12, 0, 4096, nullptr);
    EXPECT_EQ(id, 2);
    // The chord track's id comes from the same counter as that of any other track, and exactly one
    // number is used up.
    EXPECT_EQ(song.nextTrackId, 3);
    ASSERT_NE(song.FindTrackById(id), nullptr);
    Track* harmony = song.FindTrackById(id);
    Phrase* phrase = songfixture::ChordPhrase(1);
    // Placed at 1024 so that it lies inside the range 0 to 2048 of the second call.
    ASSERT_TRUE(harmony->AddPhrase(phrase, 1024));
    // The same name again: the phrases in the range go and no track is added.
    EXPECT_EQ(song.CreateChordTrack("Harmony", -12, 0, 2048, nullptr), id);
    EXPECT_EQ(song.CountTracks(), 2);
    EXPECT_EQ(harmony->TrackPhraseCount(), 0);
}

TEST_F(SongTracksTest, DuplicatedPluginTrackAsksForAnInstanceOfItsOwn) {
    RecordingSources sources;
    Track* keys = song.CreateTrack(nullptr, 0);
    Track* synth = song.CreateTrack(nullptr, 0);
    Instrument plugin;
    plugin.kind = Instrument::kVSTi;
    plugin.name.SetTo("Synth");
    plugin.file.SetTo("Synth.so");
    synth->SetInstrument(&plugin, -1);
    ASSERT_NE(synth->GetInstrument().GetVSTi(), nullptr);
    // Empties the record, so that the calls made by loading the first instance are not counted as
    // calls of the duplicate.
    sources.TakeCalls();

    Track* copy = song.DuplicateTrack(synth);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(song.TrackAt(2), copy);
    std::vector<std::string> loads;
    for (const std::string& call : sources.TakeCalls()) {
        // Comparing rfind at position 0 with 0 tests for a prefix. Other recorded calls are
        // ignored.
        if (call.rfind("acquire ", 0) == 0 || call.rfind("instantiate ", 0) == 0)
            loads.push_back(call);
    }
    ASSERT_EQ(loads.size(), 1u);
    // The last word of the recorded call is a track id. It must be the copy's, which shows that
    // the instance was requested for the new track and not for the one it was copied from.
    EXPECT_EQ(loads[0].substr(loads[0].rfind(' ') + 1), std::to_string(copy->GetId())) << loads[0];
    EXPECT_NE(copy->GetInstrument().GetVSTi(), nullptr);
    EXPECT_NE(copy->GetInstrument().GetVSTi(), synth->GetInstrument().GetVSTi());

    // A track on a MIDI instrument loads nothing when duplicated.
    ASSERT_NE(song.DuplicateTrack(keys), nullptr);
    for (const std::string& call : sources.TakeCalls())
        EXPECT_EQ(call.find("acquire"), std::string::npos) << call;
}

TEST_F(SongTracksTest, TakeContentFromExchangesTheTreesAndMovesThePhrases) {
    Track* mine = song.CreateTrack(nullptr, 0);
    ASSERT_TRUE(mine->AddPhrase(songfixture::ChordPhrase(1), 0));
    Song other;
    Build(other, {Node("Verse", {LineOf("Line 1", {"Am", "Dm"})})});
    Track* theirs = other.CreateTrack(nullptr, 0);
    Phrase* first = songfixture::ChordPhrase(1);
    ASSERT_TRUE(theirs->AddPhrase(first, 0));
    Phrase* ghost = songfixture::ChordPhrase(1);
    ASSERT_TRUE(theirs->AddPhrase(ghost, 1024));
    // Links the second phrase to the first, so the test can tell whether phrases are moved or
    // copied: the link, the id and the addresses must all survive the exchange.
    ghost->source = first;
    ghost->sourcedetached = false;
    const int32 ghostId = ghost->id;
    SongFragment* myTree = song.GetRoot();
    SongFragment* theirTree = other.GetRoot();
    SongFragment* theirSecond = FirstLine(other)->ChildAt(1);

    song.TakeContentFrom(&other);
    ASSERT_EQ(song.GetRoot(), theirTree);
    ASSERT_EQ(other.GetRoot(), myTree);
    EXPECT_EQ(song.FragmentAt(1024, -1), theirSecond);
    // Swapping the root pointers alone would not do: each fragment points to its song, so the
    // whole tree has to be told of its new owner, on both sides.
    EXPECT_EQ(theirSecond->song, &song);
    EXPECT_EQ(song.GetRoot()->length, 2048);
    EXPECT_EQ(other.FragmentAt(3072, -1)->song, &other);
    // The phrase that was on this track before is replaced, not kept beside the new ones: two
    // arrived and two are counted.
    ASSERT_EQ(mine->TrackPhraseCount(), 2);
    EXPECT_EQ(mine->TrackPhraseAt(0), first);
    EXPECT_EQ(mine->TrackPhraseAt(1), ghost);
    EXPECT_EQ(ghost->source, first);
    EXPECT_EQ(ghost->id, ghostId);
    EXPECT_EQ(ghost->track, static_cast<PhraseTrack*>(mine));
    EXPECT_EQ(theirs->TrackPhraseCount(), 0);

    // With unequal track counts only the trees change places.
    other.CreateTrack(nullptr, 0);
    song.TakeContentFrom(&other);
    EXPECT_EQ(song.GetRoot(), myTree);
    EXPECT_EQ(song.GetRoot()->length, 4096);
    EXPECT_EQ(mine->TrackPhraseCount(), 2);
    // Null and the song itself are both accepted and change nothing.
    song.TakeContentFrom(nullptr);
    song.TakeContentFrom(&song);
    EXPECT_EQ(song.GetRoot(), myTree);
}

TEST_F(SongTracksTest, EveryTrackIsValidatedAndSynced) {
    Track* first = song.CreateTrack(nullptr, 0);
    Track* second = song.CreateTrack(nullptr, 0);
    Phrase* past = songfixture::ChordPhrase(1);
    ASSERT_TRUE(second->AddPhrase(past, 0));
    ASSERT_TRUE(first->AddPhrase(songfixture::ChordPhrase(1), 1024));
    // A phrase moved past the song's end goes at the next validation.
    past->start = 8192;
    song.ValidateAllTracks();
    EXPECT_EQ(second->TrackPhraseCount(), 0);
    song.SyncAllLineInstances();
    EXPECT_EQ(first->TrackPhraseCount(), 1);
}

TEST_F(SongTracksTest, TrackConstructMakesATrackTheSongCanTake) {
    // The track knows its song from the start but enters the list only through AdoptTrack.
    std::unique_ptr<Track> made = TrackConstruct(7, nullptr, &song, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetId(), 7);
    EXPECT_EQ(made->GetSong(), &song);
    // A null result means that the song took the track. Ownership has passed on, so made must not
    // be used after this.
    EXPECT_EQ(song.AdoptTrack(std::move(made)), nullptr);
    EXPECT_EQ(song.FindTrackById(7), song.TrackAt(0));
}

} // namespace
