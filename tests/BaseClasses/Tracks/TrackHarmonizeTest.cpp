/*
 * Checks how a track derives chords for a song part from the phrases lying on it. Each test starts
 * from a fresh three-part song, places one-note phrases with AddMelody, sets the options in the
 * track's idea and calls Harmonize on the middle part. Results are read from the part's new
 * children and from the message text. The track and part pointers belong to the current song, so
 * they are fetched again whenever Fresh replaces it.
 */
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using songtest::LineOf;
using songtest::Node;

// Just the start of the message: the track's name follows it, so the tests check the beginning and
// the end separately.
constexpr const char* kNothingFound = "No phrases found to harmonize in track '";

// Three parts of 2048 ticks; the middle one is harmonised.
class TrackHarmonizeTest : public songtest::SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        Fresh();
    }

    // A new song of the three parts with one empty track.
    void Fresh() {
        // Resetting the random state here gives each case the same starting point, whatever ran
        // before it.
        ResetGlobalRandomState();
        // One message object serves several cases, so old text has to go before the next
        // Harmonize.
        message.SetTo("");
        song = std::make_unique<Song>();
        songtest::Build(*song, {Node("Part 1", {LineOf("Line 1", {"C"}, 2048)}),
                                Node("Part 2", {LineOf("Line 1", {"Am"}, 2048)}),
                                Node("Part 3", {LineOf("Line 1", {"F"}, 2048)})});
        track = song->CreateTrack(nullptr, 0);
        // Child 1 covers ticks 2048 to 4096, the span all the cases below are measured against.
        part = song->GetRoot()->ChildAt(1);
    }

    // A phrase of one held note, placed on the track.
    void AddMelody(int32 start, int32 length, int16 pitch) {
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(length);
        PhraseNote note(0, length, pitch, 100);
        note.pitch = pitch;
        phrase->definition.AddNote(note);
        // No test here calls Update, so the note is written to the processed notes by hand as well
        // as to the definition.
        phrase->processed.AddNote(note);
        ASSERT_TRUE(track->AddPhrase(phrase, start));
    }

    std::unique_ptr<Song> song;
    Track* track = nullptr;
    SongFragment* part = nullptr;
    CxString message;
};

TEST_F(TrackHarmonizeTest, TakesThePhrasesThatStartInTheSpanOrEndInIt) {
    struct Case {
        const char* label;
        int32 start;
        int32 length;
        bool taken;
    };
    // A phrase counts if it starts in [2048, 4096) or ends in (2048, 4096]. The one from 1024 to
    // 3072 ends inside and is taken. The one from 1024 to 5120 does neither, although it sounds
    // throughout the span.
    const Case cases[] = {
        {"ends at the start", 1024, 1024, false},
        {"covers the span", 1024, 4096, false},
        {"starts at the end", 4096, 512, false},
        {"reaches in from the left", 1024, 2048, true},
        {"starts inside, ends past the end", 3072, 2048, true},
        {"ends at the end", 3072, 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        AddMelody(c.start, c.length, 60);
        // Remembered before the call, so that a refusal can be shown to leave the very same line
        // in place.
        SongFragment* oldLine = part->ChildAt(0);
        track->Harmonize(part, part, &message);
        const std::string text = message.Text();
        if (c.taken) {
            EXPECT_EQ(text.find(kNothingFound), std::string::npos) << text;
            ASSERT_EQ(part->CountChildren(), 1);
            EXPECT_GT(part->ChildAt(0)->CountChildren(), 0);
            EXPECT_GT(part->ChildAt(0)->ChildAt(0)->chord.notecount, 0);
        } else {
            // rfind with position 0 can match only at the beginning, so this is a starts-with
            // test.
            EXPECT_EQ(text.rfind(kNothingFound, 0), 0u) << text;
            EXPECT_EQ(text.substr(text.size() - 3), "'!\n");
            EXPECT_EQ(part->ChildAt(0), oldLine);
            EXPECT_EQ(part->CountChildren(), 1);
        }
    }
}

TEST_F(TrackHarmonizeTest, TheTargetsFormerChildrenLeaveItEvenWhenNoChordIsFound) {
    SongFragment* oldLine = part->ChildAt(0);
    const int32 detachedBefore = song->CountDetachedFragments();
    AddMelody(2048, 2048, 60);
    // Algorithm 1 looks up the rule set by name, and the name below does not exist, so the call
    // fails after it has begun changing the part.
    track->idea.harmonizationAlgorithm = 1;
    track->idea.ruleSetName.SetTo("No Such Rules");
    track->Harmonize(part, part, &message);

    EXPECT_EQ(part->IndexOfChild(oldLine), -1);
    // The old line is detached and still counted by the song.
    EXPECT_GT(song->CountDetachedFragments(), detachedBefore);
    ASSERT_EQ(part->CountChildren(), 1);
    // Even without a chord the part gets one new line of its full 2048 ticks, so its position and
    // extent stay as they were.
    EXPECT_EQ(part->ChildAt(0)->length, 2048);
    EXPECT_EQ(part->position, 2048);
    EXPECT_NE(std::string(message.Text()).find("Harmonization failed. Rule not found."), std::string::npos);
}

TEST_F(TrackHarmonizeTest, TheSeventhsSettingFollowsTheAlgorithm) {
    struct Case {
        int32 dominantSeventh;
        int32 sixthAndSeventh;
        bool seventh;
    };
    // A B in C major gives V; the basic algorithm adds its seventh by the dominant-seventh setting only.
    for (const Case& c : {Case{4, 0, true}, Case{0, 3, false}}) {
        SCOPED_TRACE(c.dominantSeventh);
        Fresh();
        // The note fills just the first half of the part, yet the chord found is expected to last
        // all 2048 ticks.
        AddMelody(2048, 1024, 71);
        track->idea.harmonizationAlgorithm = 0;
        track->idea.allowDominantSeventh = c.dominantSeventh;
        track->idea.allowSixthAndSeventh = c.sixthAndSeventh;
        track->Harmonize(part, part, &message);
        ASSERT_EQ(part->CountChildren(), 1);
        SongFragment* line = part->ChildAt(0);
        ASSERT_EQ(line->CountChildren(), 1);
        EXPECT_EQ(line->ChildAt(0)->length, 2048);
        const Chord& chord = line->ChildAt(0)->chord;
        ASSERT_NE(chord.degree, 0);
        // The base counts scale steps from 0, so in C major 4 is G, the root of V.
        EXPECT_EQ(chord.base, 4);
        EXPECT_EQ(chord.HasExtension(7, nullptr), c.seventh);
    }
}

} // namespace
