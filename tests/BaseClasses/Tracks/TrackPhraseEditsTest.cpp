/*
 * Checks the edits a track makes to its phrases: filling a range, repeating, splitting, gluing,
 * converting notes to chord-relative ones, exchanging a definition, rendering again and turning a
 * melody's chords into sections. The fixture supplies an eight-bar song with one empty track; a
 * test places phrases, calls an edit and reads the outcome back from the track's list. Positions
 * are ticks, 256 to a beat, so a bar of four beats is 1024. Copies point to their original through
 * source, and several tests check how an edit sets or respects that link.
 */
#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <vector>

namespace {

using namespace tracktest;

class TrackPhraseEditsTest : public TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        // One chord to the bar: eight sections of 1024 ticks, so the song ends at 8192.
        BuildSong({"C", "F", "G", "C", "Am", "Dm", "G", "C"});
        track = AddTrack();
        definition.name.SetTo("Pad");
        definition.length = 1024;
        definition.AddNote(PhraseNote(0, 256, 60, 100));
    }

    // Start ticks in list order, so a comparison with the expected vector checks the order of the
    // list as well as the places.
    std::vector<int32> Starts() {
        std::vector<int32> starts;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            starts.push_back(track->TrackPhraseAt(i)->start);
        return starts;
    }

    Track* track = nullptr;
    // One bar long with a single one-beat note. The fixture is built anew for each test, so a flag
    // set on it in one test does not reach the next.
    PhraseDefinition definition;
};

TEST_F(TrackPhraseEditsTest, InsertNewPhraseFillsTheRange) {
    track->InsertNewPhrase(definition, 0, 4096, 1, true);
    ASSERT_EQ(Starts(), (std::vector<int32>{0, 1024, 2048, 3072}));
    Phrase* first = track->TrackPhraseAt(0);
    // The first phrase holds the material itself; the later ones link to it with sourcedetached
    // false, which makes them ghosts and not repetition copies.
    EXPECT_EQ(first->source, nullptr);
    for (int32 i = 1; i < 4; ++i) {
        EXPECT_EQ(track->TrackPhraseAt(i)->source, first) << i;
        EXPECT_FALSE(track->TrackPhraseAt(i)->sourcedetached);
        EXPECT_TRUE(track->TrackPhraseAt(i)->selected);
    }
    EXPECT_EQ(track->TrackPhraseAt(3)->ResizeMode(), Phrase::kResizeDisable);

    // Two and a half bars: the third phrase is sustained for half a bar.
    track->InsertNewPhrase(definition, 4096, 6656, 0, true);
    // Four phrases from the first call and three from this one, at 4096, 5120 and 6144. The last
    // has 6656 - 6144 = 512 ticks left, so it keeps its start and only its resized length is cut.
    ASSERT_EQ(track->TrackPhraseCount(), 7);
    Phrase* last = track->TrackPhraseAt(6);
    EXPECT_EQ(last->start, 6144);
    EXPECT_EQ(last->ResizeMode(), Phrase::kResizeSustain);
    EXPECT_EQ(last->resizedlength, 512);

    // A phrase of the same name already at the position is kept; an empty range makes nothing.
    const int32 before = track->TrackPhraseCount();
    track->InsertNewPhrase(definition, 4096, 5120, 0, true);
    EXPECT_EQ(track->TrackPhraseCount(), before);
    Phrase* reused = track->TrackPhraseAt(4);
    EXPECT_EQ(reused->start, 4096);
    // The kept phrase also serves as the source of the next one, just as a newly made first phrase
    // would.
    EXPECT_EQ(track->TrackPhraseAt(5)->source, reused);
    track->InsertNewPhrase(definition, 2048, 2048, 0, false);
    EXPECT_EQ(track->TrackPhraseCount(), before);
}

TEST_F(TrackPhraseEditsTest, GeneratedLengthsFollowTheSetting) {
    definition.flags |= PhraseDefinition::kGenerated;
    struct Case {
        int32 setting;
        int32 length;
    };
    // A setting above 100 counts beats, so 102 gives 2 * 256 = 512 ticks; 2 counts bars and gives
    // 2048; zero and negative settings leave the definition's own 1024.
    for (const Case& c : {Case{102, 512}, Case{2, 2048}, Case{0, 1024}, Case{-3, 1024}}) {
        ScopedModelSetting setting(ModelSetting::kGenLength, c.setting);
        // The track is emptied before each setting because an insert keeps a phrase of the same
        // name already at the position, and its old length would then be read.
        while (track->TrackPhraseCount() > 0)
            track->RemovePhrase(track->TrackPhraseAt(0), true, true);
        track->InsertNewPhrase(definition, 0, 4096, 0, false);
        ASSERT_GT(track->TrackPhraseCount(), 0);
        EXPECT_EQ(track->TrackPhraseAt(0)->definition.length, c.length) << c.setting;
        EXPECT_EQ(track->TrackPhraseCount(), 4096 / c.length) << c.setting;
    }
    // The largest setting whose beats still fit a tick count, and every larger one, give the longest
    // whole number of beats.
    constexpr int32 kLongest = (0x7FFFFFFF / 256) * 256;
    // 8388707 stands for 8388607 beats, and 8388607 * 256 = 2147483392 still fits in 31 bits. One
    // beat more would be 2147483648 and overflow, so larger settings stop at the same length.
    for (int32 huge : {8388707, 8388708, 0x7FFFFFFF}) {
        ScopedModelSetting setting(ModelSetting::kGenLength, huge);
        while (track->TrackPhraseCount() > 0)
            track->RemovePhrase(track->TrackPhraseAt(0), true, true);
        track->InsertNewPhrase(definition, 0, 4096, 0, false);
        ASSERT_EQ(track->TrackPhraseCount(), 1) << huge;
        EXPECT_EQ(track->TrackPhraseAt(0)->definition.length, kLongest) << huge;
        // The definition keeps its huge length; the placed phrase is cut to the range by its
        // resized length.
        EXPECT_EQ(track->TrackPhraseAt(0)->resizedlength, 4096) << huge;
    }
    while (track->TrackPhraseCount() > 0)
        track->RemovePhrase(track->TrackPhraseAt(0), true, true);
    // Three beats to the bar: two bars are 1536 ticks.
    song.GetRoot()->beatsPerBar = 3;
    // The range from 4096 to 5632 is exactly two bars of 3 * 256 ticks, so one phrase fills it.
    ScopedModelSetting setting(ModelSetting::kGenLength, 2);
    track->InsertNewPhrase(definition, 4096, 5632, 0, false);
    EXPECT_EQ(track->TrackPhraseAt(track->TrackPhraseCount() - 1)->definition.length, 1536);
}

TEST_F(TrackPhraseEditsTest, RepeatPhraseUntilLaysCopiesAfterIt) {
    Phrase* phrase = ChordPhrase(1);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    phrase->selected = true;
    // The phrase already ends at 1024, so there is no room for a copy and the call changes
    // nothing.
    track->RepeatPhraseUntil(phrase, 1024, 1, true);
    EXPECT_EQ(track->TrackPhraseCount(), 1);
    track->RepeatPhraseUntil(phrase, 3584, 1, true);
    EXPECT_EQ(Starts(), (std::vector<int32>{0, 1024, 2048, 3072}));
    // The selection moves from the original to the copies.
    EXPECT_FALSE(phrase->selected);
    for (int32 i = 1; i < 4; ++i) {
        EXPECT_TRUE(track->TrackPhraseAt(i)->selected);
        EXPECT_EQ(track->TrackPhraseAt(i)->source, phrase);
    }
    // The last copy starts at 3072 and would end at 4096; the limit of 3584 leaves it 512 ticks.
    EXPECT_EQ(track->TrackPhraseAt(3)->ResizeMode(), Phrase::kResizeSustain);
    EXPECT_EQ(track->TrackPhraseAt(3)->resizedlength, 512);
}

TEST_F(TrackPhraseEditsTest, SplitPhraseCutsInsideOnly) {
    Phrase* phrase = ChordPhrase(2);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    // A cut at the phrase's start or at its end would leave one side empty, so both return null
    // and leave the phrase whole.
    EXPECT_EQ(track->SplitPhrase(phrase, 0), nullptr);
    EXPECT_EQ(track->SplitPhrase(phrase, 2048), nullptr);
    Phrase* second = track->SplitPhrase(phrase, 1024);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Starts(), (std::vector<int32>{0, 1024}));
    // The two bars hold eight notes. The original keeps the four before the cut and the returned
    // phrase gets the rest.
    EXPECT_EQ(second->definition.CountNotes(), 4);
    EXPECT_EQ(phrase->definition.CountNotes(), 4);
}

TEST_F(TrackPhraseEditsTest, GluingJoinsTheNotesOverTheWholeSpan) {
    Phrase* a = new Phrase(nullptr);
    a->SetLength(1024);
    a->definition.AddNote(PhraseNote(0, 256, 60, 100));
    a->definition.AddNote(PhraseNote(512, 256, 64, 100));
    Phrase* b = new Phrase(nullptr);
    b->SetLength(1024);
    b->definition.AddNote(PhraseNote(0, 256, 67, 100));
    ASSERT_TRUE(track->AddPhrase(a, 0));
    ASSERT_TRUE(track->AddPhrase(b, 512));
    CxList one;
    one.AddItem(a);
    // A single phrase has nothing to be joined to, so the track keeps both phrases, without an
    // error.
    track->GluePhrases(one);
    EXPECT_EQ(track->TrackPhraseCount(), 2);

    CxList both;
    both.AddItem(a);
    both.AddItem(b);
    track->GluePhrases(both);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    Phrase* glued = track->TrackPhraseAt(0);
    EXPECT_STREQ(glued->definition.name.Text(), "Glued");
    EXPECT_EQ(glued->start, 0);
    // The phrases overlap, from 0 to 1024 and from 512 to 1536. The result covers their union, not
    // the sum of their lengths, and the second phrase's note at 0 moves to 512.
    EXPECT_EQ(glued->Length(), 1536);
    ASSERT_EQ(glued->definition.CountNotes(), 3);
    // The two notes at 512 are both kept.
    EXPECT_EQ(glued->definition.NoteAt(1).startbeat, 512);
    EXPECT_EQ(glued->definition.NoteAt(2).startbeat, 512);
}

TEST_F(TrackPhraseEditsTest, ConversionTakesTheChordOfAnAnticipatedBeat) {
    // C until 1024, F from there. An F played shortly before the change is F's root when it anticipates
    // the beat (within the 24-tick window), and lies a semitone off C's tones otherwise.
    struct Case {
        int32 early;
        bool againstF;
    };
    // Starting 20 ticks early, the note is at 1004 and is read against F, where pitch 65 has no
    // semitone offset. At 30 ticks early it is at 994, outside the window, and is read against C.
    for (const Case& c : {Case{20, true}, Case{30, false}}) {
        Phrase* phrase = new Phrase(nullptr);
        phrase->SetLength(2048);
        phrase->definition.AddNote(PhraseNote(1024 - c.early, 128, 65, 100));
        ASSERT_TRUE(track->AddPhrase(phrase, 0));
        track->ConvertPhraseToRelative(1, phrase);
        const PhraseNote& note = phrase->definition.NoteAt(0);
        EXPECT_NE(note.noteflags & PhraseNote::kConvertedFromAbsolute, 0u) << c.early;
        EXPECT_EQ(note.noteoffsetsemi == 0, c.againstF) << c.early;
        track->RemovePhrase(phrase, true, true);
    }

    // A generated phrase is left as it is, its transposition too.
    Phrase* generated = new Phrase(&definition);
    // The flag is set on the phrase's own definition, so the fixture's definition stays
    // ungenerated.
    generated->definition.flags |= PhraseDefinition::kGenerated;
    ASSERT_TRUE(track->AddPhrase(generated, 0));
    generated->transpose = 3;
    track->ConvertPhraseToRelative(1, generated);
    EXPECT_EQ(generated->transpose, 3);
    EXPECT_EQ(generated->definition.NoteAt(0).noteflags & PhraseNote::kConvertedFromAbsolute, 0u);
}

TEST_F(TrackPhraseEditsTest, NewDefinitionsReachTheWholeGroup) {
    Phrase* root = ChordPhrase(1);
    ASSERT_TRUE(track->AddPhrase(root, 0));
    Phrase* ghost = ChordPhrase(1);
    ASSERT_TRUE(track->AddPhrase(ghost, 1024));
    ghost->source = root;
    ghost->sourcedetached = false;
    Phrase* other = ChordPhrase(1);
    ASSERT_TRUE(track->AddPhrase(other, 2048));
    // The call is made on the ghost, yet the root has to change too: both share one material. The
    // third phrase has the same notes but no link, so it keeps them.
    track->SetPhraseDefinition(ghost, definition, true);
    EXPECT_STREQ(root->definition.name.Text(), "Pad");
    EXPECT_STREQ(ghost->definition.name.Text(), "Pad");
    EXPECT_STRNE(other->definition.name.Text(), "Pad");
    EXPECT_EQ(root->definition.CountNotes(), 1);
}

TEST_F(TrackPhraseEditsTest, RerenderResolvesThePhraseAtOnce) {
    Phrase* phrase = ChordPhrase(1);
    ASSERT_TRUE(track->AddPhrase(phrase, 1024));
    // Cleared so that the check below sees the mark RerenderPhrase sets and not the one left by
    // AddPhrase.
    track->dirty = 0;
    track->RerenderPhrase(phrase);
    ASSERT_GT(phrase->processed.CountNotes(), 0);
    // The first chord note against F.
    EXPECT_EQ(phrase->processed.NoteAt(0).pitch, 65);
    EXPECT_TRUE(track->dirty);
    // A phrase that is on no track and a null pointer are both accepted; the test passes if the
    // calls return.
    Phrase loose(nullptr);
    track->RerenderPhrase(&loose);
    track->RerenderPhrase(nullptr);
}

TEST_F(TrackPhraseEditsTest, DetectedChordsBecomeSections) {
    Song melodySong;
    melodySong.GetRoot()->AddChild(
        songtest::Node("Part 1", {songtest::LineOf("Line 1", {"Am", "Am", "Am", "Am"})}));
    melodySong.InvalidateAll();
    // The song is laid out before the phrase is added, since AddPhrase refuses a start beyond the
    // song's end.
    melodySong.UpdateStructure();
    Track* melody = melodySong.CreateTrack(nullptr, 0);
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(3072);
    const int32 bars[3][4] = {{60, 64, 67, 72}, {60, 63, 67, 72}, {55, 59, 62, 65}};
    for (int32 bar = 0; bar < 3; ++bar) {
        for (int32 i = 0; i < 4; ++i)
            phrase->definition.AddNote(PhraseNote(bar * 1024 + i * 256, 256, bars[bar][i], 100));
    }
    ASSERT_TRUE(melody->AddPhrase(phrase, 0));
    melody->CreateChordSectionsFromPhrase(1, phrase, true, 0);
    const SongFragment* line = melodySong.GetRoot()->ChildAt(0)->ChildAt(0);
    // C, Cm and G7 over the first three bars; the rest of the third Am section and the fourth stay.
    EXPECT_EQ(songtest::SpansOf(line),
              (songtest::Spans{{0, 1024}, {1024, 1024}, {2048, 896}, {2944, 128}, {3072, 1024}}));
    EXPECT_EQ(line->ChildAt(0)->chord.base, 0);
    EXPECT_EQ(line->ChildAt(2)->chord.base, 7);
    // Bases count semitones from C: 0 is C, 7 is G, and 9 is the A of the old section that
    // remains.
    EXPECT_EQ(line->ChildAt(3)->chord.base, 9);
    // The melody stays on the track as the same object; its notes are now stored relative to the
    // new chords.
    EXPECT_EQ(melody->TrackPhraseAt(0), phrase);
    EXPECT_NE(phrase->definition.NoteAt(0).noteflags & PhraseNote::kConvertedFromAbsolute, 0u);
    EXPECT_EQ(phrase->definition.NoteAt(0).noteflags & PhraseNote::kAbsolute, 0u);
}

} // namespace
