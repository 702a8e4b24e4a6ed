/*
 * Checks the click track built for a song by reading back the generated notes. The fixture tests
 * fill a track of a hand-built song and reduce a phrase's notes to start, key and level; the last
 * test has a whole song made from a beat count. Song positions are in ticks, 256 to a beat. The
 * bar length decides which clicks get the strong key, and the length of a line decides how many
 * clicks its phrase holds.
 */
#include "BaseClasses/Audio/Metronome.h"

#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "tests/BaseClasses/Song/SongTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using songtest::LineOf;
using songtest::Node;

constexpr uint8 kStrong = 76;
constexpr uint8 kWeak = 77;

struct Click {
    int32 start;
    int32 key;
    int32 level;
    // Compares start, key and level together, so a single EXPECT_EQ covers a whole click.
    bool operator==(const Click&) const = default;
};

std::vector<Click> ClicksOf(const Phrase& phrase) {
    std::vector<Click> clicks;
    for (int32 i = 0; i < phrase.definition.CountNotes(); ++i) {
        const PhraseNote& note = phrase.definition.NoteAt(i);
        clicks.push_back({note.startbeat, note.noteindex, note.level});
    }
    return clicks;
}

class MetronomeTest : public songtest::SongTest {
protected:
    Track* AddTrack() {
        auto* track = new Track(-1, &instrument, &song, false);
        song.AddTrack(track);
        return track;
    }
    // Matches the exact start tick, so the tests don't depend on the order of phrases in the
    // track; null when none starts there, which callers must check before use.
    Phrase* PhraseAt(Track* track, int32 start) {
        for (int32 i = 0; i < track->phrases.CountItems(); ++i)
            if (track->phrases.ItemAt(i)->start == start)
                return track->phrases.ItemAt(i);
        return nullptr;
    }
    Song song;
    Instrument instrument;
};

TEST_F(MetronomeTest, EachBarStartsOnTheStrongKeyInTheSignatureInForce) {
    // The bar length comes from the root node, as the fill call takes none, so it has to be set
    // before the track is filled.
    song.GetRoot()->beatsPerBar = 3;
    songtest::Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F", "G"})})});
    Track* track = AddTrack();
    FillMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 100, 60);
    EXPECT_STREQ(track->GetName().Text(), "Metronome");
    ASSERT_EQ(track->phrases.CountItems(), 1);
    const Phrase& phrase = *track->phrases.ItemAt(0);
    const std::vector<Click> clicks = ClicksOf(phrase);
    // Stops the test on a wrong count, since the loop below indexes twelve clicks.
    ASSERT_EQ(clicks.size(), 12u);
    for (int32 beat = 0; beat < 12; ++beat) {
        // With three beats to the bar, beats 0, 3, 6 and 9 are strong; beat 3 starts at tick 768.
        const bool strong = beat % 3 == 0;
        EXPECT_EQ(clicks[size_t(beat)], (Click{beat * 256, strong ? kStrong : kWeak, strong ? -1 : -3}))
            << beat;
    }
    const PhraseNote& first = phrase.definition.NoteAt(0);
    EXPECT_EQ(first.notelength, 64);
    EXPECT_EQ(first.noteflags, PhraseNote::kAbsolute);
    EXPECT_EQ(phrase.definition.flags, metronome::kDefinitionFlags);
    EXPECT_EQ(phrase.ResizeMode(), Phrase::kResizeScale);
}

TEST_F(MetronomeTest, ALineGetsItsWholeBeatsAndAReferenceLineNoPhraseOfItsOwn) {
    songtest::Build(song, {Node("Part 1", {LineOf("Line 1", {"C"}, 1000), LineOf("Line 2", {"F"}, 200),
                                           Node("./Line 1", {})})});
    Track* track = AddTrack();
    // Filling again replaces what the track had.
    FillMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 100, 60);
    FillMetronomeTrack(&song, track, nullptr, kStrong, kWeak, 100, 60);
    Phrase* first = PhraseAt(track, 0);
    Phrase* shortLine = PhraseAt(track, 1000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(shortLine, nullptr);
    // 1000 ticks hold three whole beats (768) and the remaining 232 get no click.
    EXPECT_EQ(first->definition.CountNotes(), 3);
    // 200 ticks are less than one beat: the phrase exists but is empty.
    EXPECT_EQ(shortLine->definition.CountNotes(), 0);
    // Only the two lines of their own got phrases, once each although the track was filled twice.
    EXPECT_EQ(track->phrases.CountItems(), 2);
}

TEST(MetronomeSongTest, FourHundredBeatsInFourFourAreOnePhraseWithAHundredStrongClicks) {
    std::unique_ptr<Song> song(CreateMetronomeSong(400, 96.0f, 4, nullptr, kStrong, kWeak, 100, 60));
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(song->GetName(), "metronome");
    EXPECT_FLOAT_EQ(song->GetRoot()->tempo, 96.0f);
    ASSERT_EQ(song->CountTracks(), 1);
    Track* track = song->TrackAt(0);
    EXPECT_STREQ(track->GetName().Text(), "Metronome");
    ASSERT_EQ(track->phrases.CountItems(), 1);
    const std::vector<Click> clicks = ClicksOf(*track->phrases.ItemAt(0));
    ASSERT_EQ(clicks.size(), 400u);
    int32 strong = 0;
    for (const Click& click : clicks)
        strong += click.key == kStrong && click.level == -1 ? 1 : 0;
    // 400 beats in bars of four give 100 bar starts; a click counts only if both key and level are
    // the strong ones.
    EXPECT_EQ(strong, 100);
    // Zero beats yield no song at all, so a caller has to expect null.
    EXPECT_EQ(CreateMetronomeSong(0, 120.0f, 4, nullptr, kStrong, kWeak, 100, 60), nullptr);
}

} // namespace
