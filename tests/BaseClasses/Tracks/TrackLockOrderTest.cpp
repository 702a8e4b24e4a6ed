// A track's update and edits reach its song while they hold the track (the song laid out again for a
// section look-up, a phrase removed and unlinked across the song), so they take the song lock first:
// otherwise one thread holding "tracklock" waits for the song while another, holding the song (an
// export), waits for the track.
#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/UtilityKit/CxLockOrder.h"
#include "support/LockOrderReports.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tracktest;

struct TrackLockOrderTest : songtest::SongTest {
    void SetUp() override {
        songtest::SongTest::SetUp();
        if (!CxLockOrder::kChecked)
            GTEST_SKIP() << "the order is checked in debug builds";
    }
};

TEST_F(TrackLockOrderTest, UpdatesAndEditsThatReachTheSongTakeItBeforeTheTrack) {
    struct Case {
        const char* what;
        std::function<void(Song&, Track&)> run;
        int32 phrasesLeft;
    };
    const Case cases[] = {
        {"an update laying the song's tempo out again",
         [](Song& song, Track& track) {
             song.SetSpeedFactor(2);
             track.InvalidateRange(0, Track::kWholeSong, true);
             track.Update();
         },
         1},
        {"a range duplicated past the song's end",
         [](Song&, Track& track) { track.DuplicateRange(0, 8 * 1024); }, 1},
        {"a song-wide repeat past the song's end", [](Song& song, Track&) { song.RepeatTime(0, 8 * 1024); },
         1},
        {"time deleted under the phrase", [](Song&, Track& track) { track.DeleteTime(7 * 1024, 1024); }, 0},
        {"the phrase cut to the clipboard",
         [](Song&, Track& track) { track.CutRangeToClipboard(7 * 1024, 1024); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto song = std::make_unique<Song>();
        songtest::Build(
            *song, {songtest::Node(
                       "Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C", "Am", "Dm", "G", "C"})})});
        Track* track = song->CreateTrack(nullptr, 0);
        ASSERT_TRUE(track->AddPhrase(ChordPhrase(1), 7 * 1024));
        LockOrderReports reports;
        c.run(*song, *track);
        EXPECT_EQ(LockOrderReports::Take(), std::vector<std::string>{});
        EXPECT_EQ(track->TrackPhraseCount(), c.phrasesLeft);
        EXPECT_FALSE(song->GetLock().IsHeldByCurrentThread());
        EXPECT_FALSE(track->GetLock().IsHeldByCurrentThread());
    }
}

} // namespace
