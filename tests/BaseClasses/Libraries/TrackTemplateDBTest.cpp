/*
 * Checks that track template files in a folder can be turned into tracks for another song. A track
 * with one phrase is written out by WriteTemplateChunks behind a four-byte marker, next to two
 * files that are no templates. The library then lists the folder, and CreateTrack is tried on each
 * record, with null as the answer for a file it cannot use.
 */
#include "BaseClasses/Libraries/TrackTemplateDB.h"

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
    // The second marker is the first one read backwards. The chunks behind it are written the same
    // way, and both files must load.
    for (const char* marker : {"QVBN", "NBVQ"}) {
        CxBuffer out;
        out.WriteBytes(marker, 4);
        track->WriteTemplateChunks(out);
        const std::string path = folder / (std::string(marker) + ".qvTRAK");
        // The offset stands behind the last byte written, so it is the length of the data.
        ASSERT_EQ(WriteFileAtomically(path.c_str(), out.buffer, size_t(out.offset)), out.offset);
    }
    ASSERT_EQ(WriteFileAtomically((folder / "Short.qvTRAK").c_str(), "QVB", 3), 3);
    // Both bad files have the right extension, so the content must rule them out: one ends inside
    // the marker, the other has a foreign one.
    ASSERT_EQ(WriteFileAtomically((folder / "Other.qvTRAK").c_str(), "XXXXtrakxxxxxxxx", 16), 16);

    TrackTemplateDB library(folder.Path().c_str(), "Tracks.qvTRAK");
    std::set<std::string> made;
    Song target;
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        // The caller owns the new track. The target song is declared outside the loop and so
        // outlives each track that points to it.
        std::unique_ptr<Track> created(library.CreateTrack(library.RecordAt(i), &target));
        if (created == nullptr)
            continue;
        made.insert(library.RecordAt(i)->name);
        // The track knows its target song but has no id yet.
        EXPECT_EQ(created->GetId(), -1);
        EXPECT_STREQ(created->GetName().Text(), "Template Keys");
        EXPECT_EQ(created->TrackPhraseCount(), 1);
        EXPECT_EQ(created->GetSong(), &target);
    }
    EXPECT_EQ(made, (std::set<std::string>{"QVBN", "NBVQ"}));
    EXPECT_EQ(library.CreateTrack(nullptr, &target), nullptr);
}

} // namespace
