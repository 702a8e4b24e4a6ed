/*
 * Checks copying, cutting and pasting phrases by range and by selection, on one track and over the
 * whole song. A copy goes into the track's clipboard with starts counted from the beginning of
 * what was copied, and a paste adds its target tick to them. The clipboard length, kept separately
 * by track and song, is the time that an inserting paste opens. Tests place one-bar chord phrases
 * of 1024 ticks with notes at 0, 256, 512 and 768, and compare starts before and after.
 */
#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Tracks/TrackTestSupport.h"

#include <vector>

namespace {

using namespace tracktest;

class TrackClipboardTest : public TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        BuildSong({"C", "F", "G", "C", "Am", "Dm", "G", "C"});
        track = AddTrack();
    }

    // The phrase belongs to the track once placed, and the returned pointer is for changing and
    // comparing it only.
    Phrase* Place(int32 at, int32 bars = 1) {
        Phrase* phrase = ChordPhrase(bars);
        EXPECT_TRUE(track->AddPhrase(phrase, at));
        return phrase;
    }

    // Note starts count from the start of their phrase, not of the song.
    std::vector<int32> NoteStarts(const Phrase* phrase) {
        std::vector<int32> starts;
        for (int32 i = 0; i < phrase->definition.CountNotes(); ++i)
            starts.push_back(phrase->definition.NoteAt(i).startbeat);
        return starts;
    }

    std::vector<int32> Starts() {
        std::vector<int32> starts;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            starts.push_back(track->TrackPhraseAt(i)->start);
        return starts;
    }

    Track* track = nullptr;
};

TEST_F(TrackClipboardTest, CopiesAreCutToTheRange) {
    Place(512);
    // The phrase covers [512, 1536), so the range takes its second half. The notes at 512 and 768
    // move to 0 and 256 in the copy.
    track->CopyRangeToClipboard(1024, 1024);
    EXPECT_EQ(track->clipboardLength, 1024);
    ASSERT_EQ(track->clipboard.CountItems(), 1);
    const Phrase* copy = track->clipboard.ItemAt(0);
    EXPECT_EQ(copy->start, 0);
    // The notes of [1024, 1536): the third chord note and the bass.
    EXPECT_EQ(NoteStarts(copy), (std::vector<int32>{0, 256}));
    // The track itself is untouched.
    EXPECT_EQ(Starts(), (std::vector<int32>{512}));

    // A range ending after the phrase's last note start still ends the copy at the range's end.
    struct Case {
        int32 at;
        int32 length;
        int32 copyStart;
        int32 copyLength;
        std::vector<int32> notes;
    };
    // The first range ends at 1408, after the last note start at 1280 but before the phrase's end
    // at 1536, so the copy is 896 long and keeps four notes. The second ends at 1472 and gives
    // 448.
    for (const Case& c : {Case{512, 896, 0, 896, {0, 256, 512, 768}}, Case{1024, 448, 0, 448, {0, 256}}}) {
        track->CopyRangeToClipboard(c.at, c.length);
        ASSERT_EQ(track->clipboard.CountItems(), 1) << c.length;
        Phrase* cut = track->clipboard.ItemAt(0);
        EXPECT_EQ(cut->start, c.copyStart) << c.length;
        EXPECT_EQ(cut->Length(), c.copyLength) << c.length;
        EXPECT_EQ(NoteStarts(cut), c.notes) << c.length;
    }

    // A phrase covering the range gives its middle.
    Song other;
    other.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C"})}));
    other.InvalidateAll();
    other.UpdateStructure();
    Track* wide = other.CreateTrack(nullptr, 0);
    ASSERT_TRUE(wide->AddPhrase(ChordPhrase(4), 0));
    // The phrase covers [0, 4096) and the range is its second bar, so the notes at 1024, 1280,
    // 1536 and 1792 become 0 to 768.
    wide->CopyRangeToClipboard(1024, 1024);
    ASSERT_EQ(wide->clipboard.CountItems(), 1);
    EXPECT_EQ(wide->clipboard.ItemAt(0)->start, 0);
    EXPECT_EQ(NoteStarts(wide->clipboard.ItemAt(0)), (std::vector<int32>{0, 256, 512, 768}));
}

TEST_F(TrackClipboardTest, GhostLinksSurviveCopyAndPaste) {
    Phrase* source = Place(0);
    Phrase* ghost = Place(1024);
    // The links are set by hand, and the track is then told to sort again.
    ghost->source = source;
    ghost->sourcedetached = false;
    Phrase* lonelyGhost = Place(3072);
    lonelyGhost->source = source;
    lonelyGhost->sourcedetached = false;
    track->SetNeedsSort(true, true);

    // The range ends before the ghost at 3072, so just the source and the first ghost are copied.
    track->CopyRangeToClipboard(0, 2048);
    ASSERT_EQ(track->clipboard.CountItems(), 2);
    // Inside the clipboard the ghost refers to the copied source and not to the one in the track.
    // Pasting links the new pair in the same way.
    EXPECT_EQ(track->clipboard.ItemAt(1)->source, track->clipboard.ItemAt(0));
    track->PasteClipboard(4096);
    ASSERT_EQ(Starts(), (std::vector<int32>{0, 1024, 3072, 4096, 5120}));
    Phrase* pastedSource = track->TrackPhraseAt(3);
    Phrase* pastedGhost = track->TrackPhraseAt(4);
    EXPECT_EQ(pastedSource->source, nullptr);
    EXPECT_EQ(pastedGhost->source, pastedSource);
    EXPECT_NE(pastedSource->id, source->id);

    // A ghost copied without its source stands alone.
    track->CopyRangeToClipboard(3072, 1024);
    ASSERT_EQ(track->clipboard.CountItems(), 1);
    EXPECT_EQ(track->clipboard.ItemAt(0)->source, nullptr);
}

TEST_F(TrackClipboardTest, SelectionCopiesAndSelectionRange) {
    int32 start = 7;
    int32 end = 7;
    // The outputs are written even when nothing is selected, so the sevens are replaced by -10001
    // and 0.
    EXPECT_FALSE(track->GetSelectionRange(&start, &end));
    EXPECT_EQ(start, -10001);
    EXPECT_EQ(end, 0);

    Place(0);
    Place(2048)->selected = true;
    Place(3072, 2)->selected = true;
    EXPECT_TRUE(track->GetSelectionRange(&start, &end));
    EXPECT_EQ(start, 2048);
    // The last selected phrase starts at 3072 and has two bars: 3072 + 2048 = 5120.
    EXPECT_EQ(end, 5120);
    // With -1001 the starts count from the first selected phrase, so 2048 and 3072 become 0 and
    // 1024, and the clipboard length is 0.
    track->CopySelectedToClipboard(-1001);
    EXPECT_EQ(track->clipboardLength, 0);
    ASSERT_EQ(track->clipboard.CountItems(), 2);
    EXPECT_EQ(track->clipboard.ItemAt(0)->start, 0);
    EXPECT_EQ(track->clipboard.ItemAt(1)->start, 1024);
}

TEST_F(TrackClipboardTest, PasteInsertingOpensTimeFirst) {
    Place(0);
    Phrase* later = Place(4096);
    track->CopyRangeToClipboard(0, 1024);
    track->PasteClipboardInserting(4096);
    // The phrase at the target tick moves back by the clipboard length, 4096 + 1024, and the copy
    // takes its place.
    EXPECT_EQ(later->start, 5120);
    EXPECT_EQ(Starts(), (std::vector<int32>{0, 4096, 5120}));

    // The cut keeps the copy and closes the gap.
    track->CutRangeToClipboard(4096, 1024);
    EXPECT_EQ(Starts(), (std::vector<int32>{0, 4096}));
    // The same phrase object has moved back from 5120, so the phrase cut out was the pasted one.
    EXPECT_EQ(later->start, 4096);
    EXPECT_EQ(track->clipboard.CountItems(), 1);
}

TEST_F(TrackClipboardTest, SongCopiesTheSelectionOfEveryTrack) {
    Track* other = AddTrack();
    Place(512)->selected = true;
    Phrase* second = ChordPhrase(1);
    ASSERT_TRUE(other->AddPhrase(second, 1024));
    second->selected = true;
    // A value the copy could not produce by chance, so the check below shows that it was
    // overwritten.
    song.clipboardLength = 99;
    song.CopySelectionToTracks(true);
    // The selection runs from 512 on one track to 2048 on the other, 1536 in all. Both clipboards
    // count from the common start 512, which keeps the tracks aligned: one copy starts at 0, the
    // other at 512.
    EXPECT_EQ(song.clipboardLength, 1536);
    ASSERT_EQ(track->clipboard.CountItems(), 1);
    EXPECT_EQ(track->clipboard.ItemAt(0)->start, 0);
    ASSERT_EQ(other->clipboard.CountItems(), 1);
    EXPECT_EQ(other->clipboard.ItemAt(0)->start, 512);

    // Nothing selected: nothing changes.
    song.DeselectPhrasesExcept(nullptr);
    song.clipboardLength = 77;
    song.CopySelectionToTracks(false);
    EXPECT_EQ(song.clipboardLength, 77);
    EXPECT_EQ(track->clipboard.CountItems(), 1);

    // The song's length, 77 as set above, is returned, while the phrases come from the track
    // clipboards filled by the earlier copy, one for either track.
    EXPECT_EQ(song.PasteInsertAll(4096), 77);
    EXPECT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_EQ(other->TrackPhraseCount(), 2);
}

} // namespace
