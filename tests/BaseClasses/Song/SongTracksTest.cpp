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
        SongTest::SetUp();
        song.GetRoot()->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F", "G", "C"})}));
        song.InvalidateAll();
        song.UpdateStructure();
    }
    Song song;
};

TEST_F(SongTracksTest, InsertedTracksTakeTheNextIdAfterTheirAnchor) {
    Track* first = song.CreateTrack(nullptr, 0);
    Track* second = song.CreateTrack(nullptr, 0);
    Track* third = song.CreateTrack(nullptr, 0);
    Track* inserted = song.InsertTrack(nullptr, 0, first);
    EXPECT_EQ(song.TrackAt(1), inserted);
    EXPECT_EQ(inserted->GetId(), 4);
    EXPECT_STREQ(inserted->GetName().Text(), "{preset}");
    Track* afterLast = song.InsertTrack(nullptr, 0, third);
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
    EXPECT_EQ(song.nextTrackId, 3);
    ASSERT_NE(song.FindTrackById(id), nullptr);
    Track* harmony = song.FindTrackById(id);
    Phrase* phrase = songfixture::ChordPhrase(1);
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
    sources.TakeCalls();

    Track* copy = song.DuplicateTrack(synth);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(song.TrackAt(2), copy);
    std::vector<std::string> loads;
    for (const std::string& call : sources.TakeCalls()) {
        if (call.rfind("acquire ", 0) == 0 || call.rfind("instantiate ", 0) == 0)
            loads.push_back(call);
    }
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].substr(loads[0].rfind(' ') + 1), std::to_string(copy->GetId())) << loads[0];
    EXPECT_NE(copy->GetInstrument().GetVSTi(), nullptr);
    EXPECT_NE(copy->GetInstrument().GetVSTi(), synth->GetInstrument().GetVSTi());

    // A track on a MIDI instrument loads nothing when duplicated.
    ASSERT_NE(song.DuplicateTrack(keys), nullptr);
    for (const std::string& call : sources.TakeCalls())
        EXPECT_EQ(call.find("acquire"), std::string::npos) << call;
}

} // namespace
