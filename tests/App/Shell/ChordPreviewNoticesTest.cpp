// The active-track previews' track and their two notices on a manual clock: a song without a track taking
// live input, or with that track muted, plays on the first unmuted track, and tells so at most once in two
// minutes; the chord preview and the progression preview count their own times, also for saying that the
// first of several selected phrases plays.
#include "App/Shell/Playback/ChordPreviews.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxClock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int64 kSecond = 1000000;

class ChordPreviewNoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChordPreviews::ForgetNotices();
        muted = song.CreateTrack(&piano, 0);
        muted->SetMuted(true);
        open = song.CreateTrack(&piano, 0);
    }
    void TearDown() override { ChordPreviews::ForgetNotices(); }

    // The notice of one choice ("" for none), checking the track it falls back to.
    std::string Choose(bool chordPreview, const Track* expected) {
        const char* notice = nullptr;
        EXPECT_EQ(ChordPreviews::ChooseActiveTrack(&song, chordPreview, &notice), expected);
        return notice != nullptr ? notice : "";
    }

    CxManualClock clock;
    Instrument piano;
    Song song;
    Track* muted = nullptr;
    Track* open = nullptr;
};

TEST_F(ChordPreviewNoticesTest, NoActiveTrackIsToldOnceInTwoMinutes) {
    const std::string notice = ChordPreviews::kNoActiveTrack;
    struct Step {
        int64 advance;
        bool chordPreview;
        bool told;
    } steps[] = {
        {0, true, true},
        {60 * kSecond, true, false},
        // The progression preview keeps its own time.
        {0, false, true},
        {60 * kSecond, true, false}, // exactly 120 s after the first: not yet
        {1, true, true},
        {119 * kSecond, true, false},
    };
    for (const Step& step : steps) {
        clock.Advance(step.advance);
        EXPECT_EQ(Choose(step.chordPreview, open), step.told ? notice : "")
            << "at " << (clock.SystemTime() - CxManualClock::kDefaultStart) / kSecond << " s";
    }
}

TEST_F(ChordPreviewNoticesTest, AMutedActiveTrackIsToldApartFromAMissingOne) {
    muted->SetMidiInputEnabled(true);
    EXPECT_EQ(Choose(true, open), ChordPreviews::kMutedActiveTrack);
    clock.Advance(30 * kSecond);
    EXPECT_EQ(Choose(true, open), "");
    // The other notice has its own time.
    muted->SetMidiInputEnabled(false);
    EXPECT_EQ(Choose(true, open), ChordPreviews::kNoActiveTrack);
    muted->SetMidiInputEnabled(true);
    clock.Advance(91 * kSecond);
    EXPECT_EQ(Choose(true, open), ChordPreviews::kMutedActiveTrack);

    // An unmuted active track plays itself, telling nothing; with every track muted there is none.
    open->SetMidiInputEnabled(true);
    muted->SetMidiInputEnabled(false);
    EXPECT_EQ(Choose(true, open), "");
    open->SetMuted(true);
    clock.Advance(121 * kSecond);
    EXPECT_EQ(Choose(true, nullptr), ChordPreviews::kMutedActiveTrack);
    // No song: no track, and the missing track is told.
    const char* notice = nullptr;
    EXPECT_EQ(ChordPreviews::ChooseActiveTrack(nullptr, false, &notice), nullptr);
    EXPECT_STREQ(notice, ChordPreviews::kNoActiveTrack);
}

// Saying that the first of several selected phrases is used: once an hour at most, and every such preview
// renews the time whether it said so or not; the progression preview keeps its own.
TEST_F(ChordPreviewNoticesTest, TheFirstOfSeveralPhrasesIsToldOnceAnHourOfPreviewsApart) {
    constexpr int64 kMinute = 60 * kSecond;
    struct Step {
        int64 advance;
        bool chordPreview;
        bool told;
    } steps[] = {
        {0, true, true},
        {59 * kMinute, true, false},
        {0, false, true},
        // An hour and more after the first, but within the hour of the last.
        {59 * kMinute, true, false},
        {60 * kMinute, true, false}, // exactly an hour after the last: not yet, and renewed
        {60 * kMinute + 1, true, true},
    };
    for (const Step& step : steps) {
        clock.Advance(step.advance);
        EXPECT_EQ(ChordPreviews::MultipleSelectionNoticeDue(step.chordPreview), step.told)
            << "at " << (clock.SystemTime() - CxManualClock::kDefaultStart) / kMinute << " min";
    }
}

} // namespace
