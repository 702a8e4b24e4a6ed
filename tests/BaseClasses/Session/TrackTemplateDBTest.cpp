/*
 * Checks that a track stored as a template file in a library folder can be turned back into a
 * track for another song. TrackTemplateDB picks up the files present when it is constructed, so
 * tests write files first, or open a second library on the same folder to see what really reached
 * the disk. CreateTrack on the library hands over a new track that the tests own through
 * unique_ptr, while tracks made by a Song are held as plain pointers.
 */
#include "BaseClasses/Session/TrackTemplateDB.h"

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "fuzz/SongFileFixtures.h"
#include "support/TempFolder.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class TrackTemplateDBTest : public songtest::SongTest {};

TEST_F(TrackTemplateDBTest, TemplatesBecomeTracksAndOtherFilesDoNot) {
    TempFolder folder;
    Song source;
    source.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "G"})}));
    source.InvalidateAll();
    source.UpdateStructure();
    Track* track = source.CreateTrack(nullptr, 0);
    track->SetName("Template Keys");
    Phrase* phrase = songfixture::ChordPhrase(1);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    // Either marker, the same four letters in opposite order, must be accepted at the head of a
    // template. Each file is named after its marker, so the set of names collected below tells
    // which ones loaded.
    for (const char* marker : {"QVBN", "NBVQ"}) {
        CxBuffer out;
        out.WriteBytes(marker, 4);
        track->WriteTemplateChunks(out);
        const std::string path = folder / (std::string(marker) + ".qvTRAK");
        ASSERT_EQ(WriteFileAtomically(path.c_str(), out.buffer, size_t(out.offset)), out.offset);
    }
    // Both files have the right extension, so only their contents can rule them out: one is
    // shorter than the four-byte marker, the other has 16 bytes but an unknown marker.
    ASSERT_EQ(WriteFileAtomically((folder / "Short.qvTRAK").c_str(), "QVB", 3), 3);
    ASSERT_EQ(WriteFileAtomically((folder / "Other.qvTRAK").c_str(), "XXXXtrakxxxxxxxx", 16), 16);

    TrackTemplateDB library(folder.Path().c_str(), "Tracks.qvTRAK");
    std::set<std::string> made;
    Song target;
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        std::unique_ptr<Track> created(library.CreateTrack(library.RecordAt(i), &target));
        if (created == nullptr)
            continue;
        made.insert(library.RecordAt(i)->name);
        // The new track already points to its target song but has no id from it yet.
        EXPECT_EQ(created->GetId(), -1);
        EXPECT_STREQ(created->GetName().Text(), "Template Keys");
        EXPECT_EQ(created->TrackPhraseCount(), 1);
        EXPECT_EQ(created->GetSong(), &target);
    }
    EXPECT_EQ(made, (std::set<std::string>{"QVBN", "NBVQ"}));
    EXPECT_EQ(library.CreateTrack(nullptr, &target), nullptr);
}

// Serialises the track so that two tracks can be compared byte by byte in everything WriteChunk
// writes. The buffer's offset marks the end of the written data.
std::vector<uint8> TrackImage(Track& track) {
    CxBuffer out;
    track.WriteChunk(out);
    return std::vector<uint8>(out.buffer, out.buffer + out.offset);
}

// Gives each test two songs of the same structure and a named track with one phrase in the source
// song, so a template is taken from one song and created in the other.
class TrackTemplateStoreTest : public TrackTemplateDBTest {
protected:
    void SetUp() override {
        TrackTemplateDBTest::SetUp();
        for (Song* song : {&source, &target}) {
            song->GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "G"})}));
            song->InvalidateAll();
            song->UpdateStructure();
        }
        track = source.CreateTrack(nullptr, 0);
        track->SetName("Soft Keys");
        Phrase* phrase = songfixture::ChordPhrase(1);
        ASSERT_TRUE(track->AddPhrase(phrase, 0));
    }

    TempFolder folder;
    Song source;
    Song target;
    Track* track = nullptr;
};

TEST_F(TrackTemplateStoreTest, StoredTrackLoadsBackAsTheSameTrack) {
    // A channel set by hand is kept when the template is used. One left automatic is chosen anew
    // in the target song, which could make the images differ.
    track->SetMidiChannel(4);
    {
        TrackTemplateDB library(folder.Path().c_str(), "Tracks.qvTRAK");
        // With a null name the template takes the track's own name. The leading slash of the group
        // does not count: the later store under Keys/Soft reaches the same record.
        ASSERT_EQ(library.StoreTrack(track, nullptr, "/Keys/Soft"), 0);
        ASSERT_EQ(library.CountRecords(), 1);
        EXPECT_STREQ(library.RecordAt(0)->name, "Soft Keys");
        const std::string path = library.RecordFilePath(library.RecordAt(0)).Text();
        // The group's slash becomes ^ in the file name, so a group does not turn into a subfolder.
        EXPECT_NE(path.find("Keys^Soft"), std::string::npos) << path;
        EXPECT_EQ(path.find("/Keys/"), std::string::npos) << path;
        EXPECT_TRUE(FileExists(path.c_str()));

        // Storing under the same name and group again replaces the template's data.
        track->SetName("Changed");
        ASSERT_EQ(library.StoreTrack(track, "Soft Keys", "Keys/Soft"), 0);
        EXPECT_EQ(library.CountRecords(), 1);
    }
    TrackTemplateDB reloaded(folder.Path().c_str(), "Tracks.qvTRAK");
    ASSERT_EQ(reloaded.CountRecords(), 1);
    std::unique_ptr<Track> created(reloaded.CreateTrack(reloaded.RecordAt(0), &target));
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetName().Text(), "Changed");
    // The created track has no id of its own, so it takes the source's to keep that from showing
    // up as a difference.
    created->SetId(track->GetId());
    EXPECT_EQ(TrackImage(*created), TrackImage(*track));
}

TEST_F(TrackTemplateStoreTest, LongNamesStoreAndLeaveLaterStoresWorking) {
    // 240 letters fit a file name with the extension, but not with the temporary name beside it that the
    // store writes first; the unwritten template then failed every later store of the library. A name too
    // long for any file name is cut to what one holds, between characters.
    const std::string fits(240, 'a');
    // Each of the 150 letters takes two bytes, 300 in all, which is more than the 255 bytes that
    // common file systems allow for a name.
    std::string tooLong;
    for (int32 i = 0; i < 150; ++i)
        tooLong += "\xC3\xA9";
    {
        TrackTemplateDB library(folder.Path().c_str(), "Tracks.qvTRAK");
        EXPECT_EQ(library.StoreTrack(track, fits.c_str(), ""), 0);
        EXPECT_EQ(library.StoreTrack(track, "Short", ""), 0);
        EXPECT_EQ(library.StoreTrack(track, tooLong.c_str(), ""), 0);
        EXPECT_EQ(library.StoreTrack(track, "Later", ""), 0);
    }
    TrackTemplateDB reloaded(folder.Path().c_str(), "Tracks.qvTRAK");
    EXPECT_EQ(reloaded.CountRecords(), 4);
    for (const char* name : {fits.c_str(), "Short", "Later"})
        EXPECT_NE(reloaded.FindByName(name, ""), nullptr) << name;
    // The extension takes 7 of the 255 bytes and leaves 248, which is 124 whole letters. The
    // remainder term is 0 here; it states that the cut must not split a two-byte letter.
    const std::string cut = tooLong.substr(0, 248 - 248 % 2);
    const Record2* shortened = reloaded.FindByName(cut.c_str(), "");
    ASSERT_NE(shortened, nullptr);
    std::unique_ptr<Track> created(reloaded.CreateTrack(shortened, &target));
    EXPECT_NE(created, nullptr);
}

TEST_F(TrackTemplateStoreTest, TemplateTrackTakesAFreeChannelUnlessChosenByHand) {
    Track* occupying = target.CreateTrack(nullptr, 0);
    occupying->SetMidiChannel(1);
    TrackTemplateDB library(folder.Path().c_str(), "Tracks.qvTRAK");
    // This store must come before SetMidiChannel, since the same track is stored twice and the
    // call makes its channel one chosen by hand.
    ASSERT_EQ(library.StoreTrack(track, "Automatic", ""), 0);
    track->SetMidiChannel(7);
    ASSERT_EQ(library.StoreTrack(track, "By Hand", ""), 0);

    std::unique_ptr<Track> automatic(library.CreateTrack(library.FindByName("Automatic", ""), &target));
    ASSERT_NE(automatic, nullptr);
    // Channel 1 is taken by the track already in the target song, so the next free one is 2.
    EXPECT_EQ(automatic->GetMidiChannel(), 2);
    std::unique_ptr<Track> byHand(library.CreateTrack(library.FindByName("By Hand", ""), &target));
    ASSERT_NE(byHand, nullptr);
    EXPECT_EQ(byHand->GetMidiChannel(), 7);
}

} // namespace
