/*
 * Checks the stored form of a track by writing it to bytes, sometimes patching single words in
 * them, and reading the result into a fresh track. Reading the bytes back must restore the
 * settings, bring stored values outside their range to known defaults and refuse unknown versions
 * with -1. The idea chunk is also written and read alone, and the song's track clipboard, which
 * holds a track as bytes, is taken through copy, paste, duplicate and cut. The patching tests rely
 * on fixed byte offsets, so a change to the chunk's layout has to be followed in FlagsAt and in
 * the numbers passed to SetWord.
 */
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/SongFileFixtures.h"
#include "support/TempFolder.h"

#include "BaseClasses/Song/SongTestSupport.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace songtest;

// The song has one line of four chords. Tracks that are read back refer to it but belong to the
// caller.
class TrackChunkTest : public SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        song.GetRoot()->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F", "G", "C"})}));
        song.InvalidateAll();
        song.UpdateStructure();
    }
    // The buffer's offset is the number of bytes written, so the vector ends there and leaves out
    // spare capacity.
    static std::vector<uint8> Written(Track& track) {
        CxBuffer out;
        track.WriteChunk(out);
        return std::vector<uint8>(out.buffer, out.buffer + out.offset);
    }
    // Reads into a new track with id -1 and checks the reader's result itself, 0 for success
    // unless the caller expects otherwise. It uses EXPECT because ASSERT cannot be used in a
    // function that returns a value, so after a failed read the caller still gets a track, perhaps
    // partly filled.
    std::unique_ptr<Track> ReadBack(const std::vector<uint8>& bytes, int32 expected = 0) {
        auto track = std::make_unique<Track>(-1, nullptr, &song, false);
        CxBuffer in(bytes.data(), int32(bytes.size()));
        EXPECT_EQ(track->ReadChunk(in), expected);
        return track;
    }
    // The byte offset of the flags word: header, version, id, channel, the port name, height and colour.
    static size_t FlagsAt(const Track& track) {
        // With a port name of n characters the flags start at 29 + n: 20 bytes up to the name, the
        // name with its terminating zero, then 8 bytes. An empty name gives 29.
        return 8 + 4 + 4 + 4 + std::strlen(track.GetMidiPortName()) + 1 + 8;
    }
    static void SetWord(std::vector<uint8>& bytes, size_t at, uint32 value) {
        // Copied bytewise because the offset depends on the length of the port name and need not
        // be a multiple of four. The caller must make sure that four bytes are there.
        std::memcpy(bytes.data() + at, &value, 4);
    }

    Song song;
};

TEST_F(TrackChunkTest, RoundTripKeepsSettingsPhrasesAndEnvelope) {
    Track* track = song.CreateTrack(nullptr, 0);
    // Nearly every value set here should differ from what a new track has, otherwise a field that
    // is not stored would go unnoticed.
    track->SetName("Lead");
    track->SetMidiChannel(5);
    track->SetMuted(true);
    track->hidden = 1;
    track->noteShading = 1;
    track->phraseShading = 0;
    track->chordNotesShown = 0;
    track->allNoteNamesShown = 1;
    track->voicingName.SetTo("Drop 2");
    track->SetOwnEnvelope(true);
    track->phraseEnvelope.SetValueAt(0, 256, 80.0f);
    track->idea.phrasesToUse = 5;
    // At 300 characters the name is longer than a single byte could count.
    track->idea.ruleSetName.SetTo(std::string(300, 'n').c_str());
    Phrase* phrase = songfixture::ChordPhrase(2);
    ASSERT_TRUE(track->AddPhrase(phrase, 1024));
    const std::vector<uint8> first = Written(*track);

    std::unique_ptr<Track> read = ReadBack(first);
    EXPECT_STREQ(read->GetName().Text(), "Lead");
    EXPECT_EQ(read->GetMidiChannel(), 5);
    EXPECT_TRUE(read->GetMuteFlag());
    EXPECT_EQ(read->hidden, 1);
    EXPECT_EQ(read->noteShading, 1);
    EXPECT_EQ(read->phraseShading, 0);
    EXPECT_EQ(read->chordNotesShown, 0);
    EXPECT_EQ(read->allNoteNamesShown, 1);
    EXPECT_STREQ(read->voicingName.Text(), "Drop 2");
    EXPECT_EQ(read->ownEnvelope, 1);
    EXPECT_EQ(read->phraseEnvelope.GetValueAt(0, 256), 80.0f);
    EXPECT_EQ(read->idea.phrasesToUse, 5);
    EXPECT_EQ(read->idea.ruleSetName.Length(), 300);
    ASSERT_EQ(read->TrackPhraseCount(), 1);
    EXPECT_EQ(read->TrackPhraseAt(0)->Start(), 1024);
    EXPECT_TRUE(read->IsDirty());
    // Writing the copy again must give identical bytes, which also covers stored fields that are
    // not compared one by one above, such as the id.
    EXPECT_EQ(Written(*read), first);
}

TEST_F(TrackChunkTest, FlagWordAsTheReaderTakesIt) {
    Track* track = song.CreateTrack(nullptr, 0);
    track->noteShading = 3;
    std::vector<uint8> bytes = Written(*track);
    // A note shading of 3 does not survive: it comes back as 2.
    EXPECT_EQ(ReadBack(bytes)->noteShading, 2);

    // Every bit clear: chord notes shown and editable, note shading 2, phrase shading 1, names 1.
    SetWord(bytes, FlagsAt(*track), 0);
    std::unique_ptr<Track> clear = ReadBack(bytes);
    EXPECT_EQ(clear->chordNotesShown, 1);
    EXPECT_EQ(clear->chordNotesEditable, 1);
    EXPECT_EQ(clear->noteShading, 2);
    EXPECT_EQ(clear->phraseShading, 1);
    EXPECT_EQ(clear->phraseNameDisplay, 1);
    EXPECT_EQ(clear->cpeShown, 1);

    struct Case {
        uint32 legacy;
        int32 coloring;
    };
    for (const Case& c : {Case{1, 13}, Case{2, 139}, Case{3, 12}}) {
        // The old colouring number sits in the word from bit 1 upwards, so 1, 2 and 3 are stored
        // as 2, 4 and 6 with the other bits clear. They must become the colourings 13, 139 and 12.
        SetWord(bytes, FlagsAt(*track), c.legacy << 1);
        EXPECT_EQ(ReadBack(bytes)->noteColoring, c.coloring) << c.legacy;
    }
}

// A track that shows every note name before it is read (the preference for new tracks) keeps showing
// them; the stored bit can only add the setting.
TEST_F(TrackChunkTest, AllNoteNamesShownKeepsTheTracksOwnValueOrTheStoredBit) {
    Track* track = song.CreateTrack(nullptr, 0);
    struct Case {
        int32 preference;
        uint8 stored;
        uint8 shown;
    };
    // The result is the preference or the stored bit. In the third case the bit is clear, yet the
    // names are shown because the new track started out showing them.
    for (const Case& c : {Case{0, 0, 0}, Case{0, 1, 1}, Case{1, 0, 1}, Case{1, 1, 1}}) {
        track->allNoteNamesShown = c.stored;
        const std::vector<uint8> bytes = Written(*track);
        // Set before ReadBack creates its track, since the track takes the preference when it is
        // made and not from the chunk.
        ModelSettings::Set(ModelSetting::kDefaultTrackAllNoteNamesShown, c.preference);
        EXPECT_EQ(ReadBack(bytes)->allNoteNamesShown, c.shown) << c.preference << " " << int32(c.stored);
    }
    // The settings are shared by the whole process, so a preference left set would reach later
    // tests.
    ModelSettings::ResetAll();
}

TEST_F(TrackChunkTest, StoredValuesOutsideTheirRanges) {
    Track* track = song.CreateTrack(nullptr, 0);
    std::vector<uint8> bytes = Written(*track);
    // Channel 0 and 17 are no channels; a track that has a channel keeps it.
    for (uint32 channel : {0u, 17u, 200u}) {
        // The channel word is at 16, after 8 bytes of header, 4 of version and 4 of id.
        SetWord(bytes, 16, channel);
        EXPECT_EQ(ReadBack(bytes)->GetMidiChannel(), Track::kNoChannel) << channel;
    }
    SetWord(bytes, 16, 9);
    auto keeps = std::make_unique<Track>(-1, nullptr, &song, false);
    // The stored 9 is a valid channel, so the track keeps 4 because it already has a channel and
    // not because the stored one is refused.
    keeps->midiChannel = 4;
    CxBuffer in(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(keeps->ReadChunk(in), 0);
    EXPECT_EQ(keeps->GetMidiChannel(), 4);

    // The same sum as in FlagsAt without the last 8 bytes, which hold the height and then the
    // colour.
    const size_t heightAt = 8 + 4 + 4 + 4 + std::strlen(track->GetMidiPortName()) + 1;
    for (uint32 height : {0u, 7u, 4096u}) {
        SetWord(bytes, heightAt, height);
        // Heights that are too small or too large are replaced by 64 and not moved to the nearest
        // limit.
        EXPECT_EQ(ReadBack(bytes)->GetHeight(), 64) << height;
    }
    // The old guitar kind becomes an instrument track that plays acoustic guitar voicings.
    SetWord(bytes, FlagsAt(*track) + 4, 2);
    // The kind is the word right after the flags. The channel and height patched in above are
    // still in these bytes, which does not affect what is checked here.
    std::unique_ptr<Track> guitar = ReadBack(bytes);
    EXPECT_EQ(guitar->GetKind(), Track::kInstrumentTrack);
    EXPECT_EQ(guitar->voicingMode, 1);
    EXPECT_EQ(guitar->useMasterVoicing, 0);

    // The version word is at 8. Versions 0 and 9 are both refused, and ReadBack does the checking,
    // so its track is simply dropped.
    SetWord(bytes, 8, 9);
    ReadBack(bytes, -1);
    SetWord(bytes, 8, 0);
    ReadBack(bytes, -1);
}

// A lane read back is named as the track's controller set names its controller (status 176 also answers
// an entry without a status), so the controller menu, which finds lanes by name, still ticks it; a
// controller the set does not name keeps the lane's own name.
TEST_F(TrackChunkTest, LanesReadBackTakeTheirControllerSetsNames) {
    TempFolder sets;
    sets.Write("A.qvCTRL", "# Controller and articulation definitions\r\n"
                           "controllerset=\"Strings\"; \r\n"
                           "controller={name=\"Dynamics\"; num=1; default=64; },{name=\"Bend\"; "
                           "status=224; numbytes=2; default=8192; }; \r\n");
    ArticulationDB library(sets.Path().c_str());
    // The shipped library is remembered because the reader looks names up through the global
    // pointer, which has to point at the test's library while the chunk is read.
    ArticulationDB* const shipped = gArticulationDB;
    gArticulationDB = &library;
    Track* track = song.CreateTrack(nullptr, 0);
    track->SetControllerSet(int32(NameHash("Strings")));
    // Controller 1 is in the set as "Dynamics", 7 is not in it, and the third lane, with status
    // 224 (pitch bend) and two data bytes, matches "Bend" although that entry gives no number.
    track->CreateControllerLane(1, -1, nullptr, MidiControllerLane::kControlChange, 1);
    track->CreateControllerLane(7, -1, nullptr, MidiControllerLane::kControlChange, 1);
    track->CreateControllerLane(255, -1, nullptr, 224, 2);
    std::unique_ptr<Track> read = ReadBack(Written(*track));
    // Restored before the assertions: a failing ASSERT leaves the test at once and would otherwise
    // leave the global pointing at a destroyed local.
    gArticulationDB = shipped;

    ASSERT_EQ(read->ControllerLaneCount(), 3);
    EXPECT_STREQ(read->ControllerLaneAt(0)->definition.label.Text(), "Dynamics");
    EXPECT_STREQ(read->ControllerLaneAt(1)->definition.label.Text(),
                 track->ControllerLaneAt(1)->definition.label.Text());
    EXPECT_STREQ(read->ControllerLaneAt(2)->definition.label.Text(), "Bend");
    // The library is passed in, as the global one is the shipped one again. The menu lists the
    // set's two controllers, so the lane for 7 has no entry.
    const std::vector<ControllerMenuItem> menu = read->BuildControllerSetMenu(1, &library);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_TRUE(menu[0].checked);
    EXPECT_TRUE(menu[1].checked);
}

TEST_F(TrackChunkTest, AudioTracksStoreNoControllerFields) {
    Track* audio = song.CreateAudioTrack();
    ASSERT_NE(audio, nullptr);
    const std::vector<uint8> bytes = Written(*audio);
    const std::string text(bytes.begin(), bytes.end());
    // The length 11 is given because the text contains zero characters, and without it the string
    // would end after "File". The two names with their terminators take 5 and 6 bytes and must
    // follow each other directly.
    EXPECT_NE(text.find(std::string("File\0Audio\0", 11)), std::string::npos);
    std::unique_ptr<Track> read = ReadBack(bytes);
    EXPECT_EQ(read->GetInstrumentKind(), Track::kAudioInstrument);
    EXPECT_EQ(read->GetKind(), Track::kAudioTrack);
}

// An audio track stored with neither a name nor an instrument name: the instrument reads as "Audio", the
// name the writer gives it, and the track named after it writes and reads back to the same bytes.
TEST_F(TrackChunkTest, AudioTrackWithoutNamesReadsAsItWritesBack) {
    Track* audio = song.CreateAudioTrack();
    ASSERT_NE(audio, nullptr);
    audio->SetName("");
    std::vector<uint8> bytes = Written(*audio);
    // "File" and "Audio" become a longer path and an empty instrument name of the same length in all.
    const std::string names("File\0Audio\0", 11);
    const size_t at = std::string(bytes.begin(), bytes.end()).find(names);
    ASSERT_NE(at, std::string::npos);
    // "FileFileX" and its terminator take 10 bytes and the empty name 1, again 11 in all, so
    // everything behind them stays at its offset.
    std::memcpy(bytes.data() + at, "FileFileX\0\0", 11);

    std::unique_ptr<Track> read = ReadBack(bytes);
    EXPECT_EQ(read->GetName(), "Audio");
    EXPECT_EQ(read->GetInstrument().name, "Audio");
    const std::vector<uint8> image = Written(*read);
    // The first image is not compared with the patched bytes, because the names filled in on
    // reading make it differ. From then on, reading and writing must change nothing.
    EXPECT_EQ(Written(*ReadBack(image)), image);
}

TEST_F(TrackChunkTest, IdeaChunkAlone) {
    Track* track = song.CreateTrack(nullptr, 0);
    track->ResetIdeaSettings();
    CxBuffer out;
    track->WriteIdeaChunk(out);
    std::vector<uint8> bytes(out.buffer, out.buffer + out.offset);
    // Changed after writing, so that the 0 expected below can only come from the chunk.
    track->idea.expectedness = 4;
    CxBuffer in(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(track->ReadIdeaChunk(in), 0);
    EXPECT_EQ(track->idea.expectedness, 0);
    EXPECT_EQ(track->idea.endWith, 128);
    // The reader must stop exactly at the end of the chunk, or whatever follows it would be read
    // from the wrong place.
    EXPECT_EQ(in.offset, int32(bytes.size()));

    // A phrase count beyond what the arrangements cover is clamped.
    SetWord(bytes, 20, 1000);
    CxBuffer clamped(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(track->ReadIdeaChunk(clamped), 0);
    EXPECT_EQ(track->idea.phrasesToUse, 8);

    SetWord(bytes, 8, 2);
    CxBuffer version2(bytes.data(), int32(bytes.size()));
    EXPECT_EQ(track->ReadIdeaChunk(version2), -1);
    // Counts larger than the chunks present end at the first item that is missing.
    SetWord(bytes, 8, 1);
    // The phrase count follows the three reserved texts and 19 words of settings.
    ASSERT_EQ(bytes.size(), 136u);
    // The size is asserted first because 123 is a fixed offset, and in a chunk laid out
    // differently it would hit another field. A count of 3 now announces more phrases than are
    // stored, so the read ends with -1.
    SetWord(bytes, 123, 3);
    CxBuffer missing(bytes.data(), int32(bytes.size()));
    EXPECT_EQ(track->ReadIdeaChunk(missing), -1);
}

TEST_F(TrackChunkTest, ClipboardCopiesPastesAndCuts) {
    Track* first = song.CreateTrack(nullptr, 0);
    first->SetName("One");
    Phrase* phrase = songfixture::ChordPhrase(1);
    ASSERT_TRUE(first->AddPhrase(phrase, 0));
    Track* second = song.CreateTrack(nullptr, 0);
    song.CopyTrack(first);
    // A snapshot of the stored bytes, compared after two pastes to show that pasting does not
    // change the clipboard.
    const std::vector<uint8> clipboard(song.trackClipboard.buffer,
                                       song.trackClipboard.buffer + song.trackClipboardLength);
    Track* pasted = song.PasteTrack(second);
    // Given a track, the paste goes right behind it, here to index 2. Given null, it goes to the
    // end, index 3.
    Track* again = song.PasteTrack(nullptr);
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(pasted->GetId(), again->GetId());
    EXPECT_NE(pasted->GetId(), first->GetId());
    EXPECT_EQ(song.TrackAt(2), pasted);
    EXPECT_EQ(song.TrackAt(3), again);
    EXPECT_STREQ(again->GetName().Text(), "One");
    EXPECT_EQ(again->TrackPhraseCount(), 1);
    EXPECT_EQ(std::vector<uint8>(song.trackClipboard.buffer,
                                 song.trackClipboard.buffer + song.trackClipboardLength),
              clipboard);
    // Only the newest paste takes the live MIDI input.
    EXPECT_TRUE(again->IsMidiInputEnabled());
    EXPECT_FALSE(pasted->IsMidiInputEnabled());

    Track* copy = song.DuplicateTrack(first);
    // The duplicate is placed right behind its original, which moves the other tracks up.
    EXPECT_EQ(song.TrackAt(1), copy);
    song.CutTrack(second);
    // The cut track is no longer found by its id, but the song keeps the object as detached, so
    // second may still be read here and below.
    EXPECT_EQ(song.FindTrackById(second->GetId()), nullptr);
    EXPECT_EQ(song.CountDetachedTracks(), 1);
    Track* back = song.PasteTrack(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->GetId(), second->GetId());

    // A song in which no track was copied has nothing to paste and returns null.
    Song empty;
    EXPECT_EQ(empty.PasteTrack(nullptr), nullptr);
}

TEST_F(TrackChunkTest, FreeMidiChannels) {
    for (uint8 channel : {1, 2, 4}) {
        Track* track = song.CreateTrack(nullptr, 0);
        track->SetMidiChannel(channel);
    }
    // The lowest channel that no track uses: 1, 2 and 4 are taken, so 3.
    EXPECT_EQ(song.FindFreeMidiChannel(Track::kMidiInstrument, nullptr, nullptr), 3);
    for (uint8 channel = 1; channel <= 16; ++channel)
        song.CreateTrack(nullptr, 0)->SetMidiChannel(channel);
    // With channels 1 to 16 taken, the MIDI kind falls back to 16, and audio gets 16 too. The
    // SoundFont and VST kinds get 1, so these tracks' channels do not count against them.
    EXPECT_EQ(song.FindFreeMidiChannel(Track::kMidiInstrument, nullptr, nullptr), 16);
    EXPECT_EQ(song.FindFreeMidiChannel(Track::kSoundFontInstrument, nullptr, nullptr), 1);
    EXPECT_EQ(song.FindFreeMidiChannel(Track::kAudioInstrument, nullptr, nullptr), 16);
    EXPECT_EQ(song.FindFreeMidiChannel(Track::kVstInstrument, "synth.so", nullptr), 1);
}

} // namespace
