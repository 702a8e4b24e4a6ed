/*
 * Writes and reads the "sngi" chunk that holds the generation settings of a song. The chunk begins
 * with a size word and its four-byte id, followed by a version word and the fields. Written gives
 * the bytes a song produces and Chunk puts together others by hand; a test may patch them before
 * reading them through a CxBuffer. Besides the fields, the tests check the return value, 0 or -1,
 * and the offset where the reader stops, since the caller goes on from there.
 */
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "SongTestSupport.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace songtest;

class SongGenerationSettingsTest : public SongTest {
protected:
    static std::vector<uint8> Written(const Song& song) {
        CxBuffer out;
        song.WriteGenerationChunk(out);
        // Copied out because the buffer is gone when the function returns. Only the part up to the
        // offset has been written.
        return std::vector<uint8>(out.buffer, out.buffer + out.offset);
    }
    static void AddProgression(Song& song, const char* name, std::initializer_list<const char*> chords) {
        auto progression = std::make_unique<ChordProgression>();
        progression->SetName(name);
        for (const char* text : chords) {
            Chord chord = Chord::ChordFromText(text);
            chord.length = 512;
            progression->AddChord(chord);
        }
        // Ownership moves to the list only once the progression is complete; until then the
        // unique_ptr frees it.
        song.progressionList.AddItem(progression.release());
    }
    // A chunk of the given payload words after the version, sized over them.
    static std::vector<uint8> Chunk(std::initializer_list<uint32> words) {
        CxBuffer out;
        // Holds the place of the size, which is known only after the words are written and is
        // patched in below. The size counts the header too: three words give 8 + 12 = 20.
        out.WriteInt32(0);
        out.WriteBytes("sngi", 4);
        for (uint32 word : words)
            out.WriteInt32(int32(word));
        std::vector<uint8> bytes(out.buffer, out.buffer + out.offset);
        const uint32 size = uint32(bytes.size());
        std::memcpy(bytes.data(), &size, 4);
        return bytes;
    }
};

TEST_F(SongGenerationSettingsTest, DefaultsOfANewSong) {
    Song song;
    // The tests below rely on these defaults: a field that was read must differ from them to prove
    // anything.
    EXPECT_EQ(song.generateBars, 4);
    EXPECT_EQ(song.generateBeatsPerBar, 4);
    EXPECT_EQ(song.masterTrackIncluded, 1);
    EXPECT_EQ(song.generationTempo, 120.0f);
    EXPECT_EQ(song.chordCount, 4);
    EXPECT_EQ(song.diversity, 50.0f);
    EXPECT_EQ(song.allowReturnToPrevious, 1);
    EXPECT_EQ(song.keepHarmonicRhythm, 0);
    EXPECT_STREQ(song.ruleSetName, "");
}

TEST_F(SongGenerationSettingsTest, RoundTripWithTwoProgressions) {
    Song song;
    song.workflow = 2;
    song.melodyTrackId = 7;
    song.progressionMethod = 3;
    song.progressionOptions = 3;
    song.generationTempo = 97.5f;
    std::strcpy(song.ruleSetName, "Pop Rules");
    song.diversity = 12.0f;
    // The top bit is set, so a marker passed through a signed word on its way must still come back
    // as the same unsigned value.
    song.markerA = 0xDEADBEEF;
    song.repeatLineCount = 2;
    AddProgression(song, "First", {"C", "G", "Am", "F"});
    AddProgression(song, "Second", {"Dm", "G7"});
    const std::vector<uint8> first = Written(song);

    Song read;
    CxBuffer in(first.data(), int32(first.size()));
    ASSERT_EQ(read.ReadGenerationSettings(in), 0);
    EXPECT_EQ(in.offset, int32(first.size()));
    EXPECT_EQ(read.workflow, 2);
    EXPECT_EQ(read.melodyTrackId, 7);
    EXPECT_EQ(read.generationTempo, 97.5f);
    EXPECT_STREQ(read.ruleSetName, "Pop Rules");
    EXPECT_EQ(read.markerA, 0xDEADBEEFu);
    ASSERT_EQ(read.progressionList.CountItems(), 2);
    EXPECT_STREQ(read.progressionList.ItemAt(1)->GetName(), "Second");
    EXPECT_EQ(read.progressionList.ItemAt(0)->CountChords(), 4);
    // Writing the read song again and comparing the bytes also covers the fields not checked one
    // by one, such as the diversity and the repeat count.
    EXPECT_EQ(Written(read), first);

    // A second read replaces the list (the old progressions are freed, as LeakSanitizer checks).
    CxBuffer again(first.data(), int32(first.size()));
    ASSERT_EQ(read.ReadGenerationSettings(again), 0);
    EXPECT_EQ(read.progressionList.CountItems(), 2);
}

TEST_F(SongGenerationSettingsTest, ChunkEndingAfterTheTempoZeroesTheRest) {
    float tempo = 140.0f;
    uint32 bits = 0;
    // Chunk takes whole words, so the float goes in by its bit pattern.
    std::memcpy(&bits, &tempo, 4);
    // Version, eight settings and the tempo make ten words, so the chunk ends at 8 + 40 = 48
    // bytes, just where the rule set name would begin.
    const std::vector<uint8> bytes = Chunk({1, 1, 2, 8, 3, 1, 1, 2, 1, bits});
    Song song;
    AddProgression(song, "kept?", {"C"});
    CxBuffer in(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(song.ReadGenerationSettings(in), 0);
    EXPECT_EQ(song.generateBars, 8);
    EXPECT_EQ(song.generationTempo, 140.0f);
    EXPECT_STREQ(song.ruleSetName, "");
    // A new song has 4 chords and a diversity of 50, so these zeros come from the read: fields
    // past the end are cleared, not left as they were.
    EXPECT_EQ(song.chordCount, 0);
    EXPECT_EQ(song.allowReturnToPrevious, 0);
    EXPECT_EQ(song.diversity, 0.0f);
    // The progression added above is gone as well, because the read replaces the list even when
    // the chunk holds none.
    EXPECT_EQ(song.progressionList.CountItems(), 0);
    EXPECT_EQ(in.offset, int32(bytes.size()));
}

TEST_F(SongGenerationSettingsTest, LongRuleSetNameIsCutAndTheNextFieldFollowsIt) {
    Song song;
    const std::string longName(200, 'r');
    std::vector<uint8> bytes = Written(song);
    // Replace the empty name (at 48: header, version, eight words and the tempo) by the long one.
    bytes.insert(bytes.begin() + 48, longName.begin(), longName.end());
    const uint32 count = 9;
    // The name now takes 200 bytes and its terminator, which puts the chord count at 48 + 201 =
    // 249. That is no multiple of four, hence the memcpy.
    std::memcpy(bytes.data() + 48 + 200 + 1, &count, 4);
    const uint32 size = uint32(bytes.size());
    // The size word has to grow along with the name, or the chunk would end 200 bytes too early
    // for the reader.
    std::memcpy(bytes.data(), &size, 4);
    Song read;
    CxBuffer in(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(read.ReadGenerationSettings(in), 0);
    EXPECT_EQ(std::string(read.ruleSetName), longName.substr(0, 127));
    // 9 arrives only if the reader skips the whole long name and not just the 127 characters it
    // keeps.
    EXPECT_EQ(read.chordCount, 9);
}

TEST_F(SongGenerationSettingsTest, OtherVersionsAndChunksChangeNothing) {
    Song song;
    song.chordCount = 11;
    std::vector<uint8> version2 = Chunk({2, 1, 1, 1, 1});
    CxBuffer in(version2.data(), int32(version2.size()));
    EXPECT_EQ(song.ReadGenerationSettings(in), -1);
    EXPECT_EQ(song.chordCount, 11);
    // The refused chunk carries 1 as its first setting, so a 0 here shows that nothing was stored
    // before the version was checked.
    EXPECT_EQ(song.workflow, 0);
    // The reader is past the refused chunk.
    EXPECT_EQ(in.offset, int32(version2.size()));

    std::vector<uint8> other = Chunk({1, 5, 5});
    // Overwrites the id, which follows the four size bytes.
    std::memcpy(other.data() + 4, "trak", 4);
    CxBuffer otherIn(other.data(), int32(other.size()));
    EXPECT_EQ(song.ReadGenerationSettings(otherIn), -1);
    // A chunk with another id is left unread, so the caller can still hand it to a different
    // reader. The refused version above was skipped instead.
    EXPECT_EQ(otherIn.offset, 0);
    EXPECT_EQ(song.workflow, 0);
}

TEST_F(SongGenerationSettingsTest, HugeProgressionCountEndsWithTheChunk) {
    Song song;
    AddProgression(song, "only", {"C"});
    std::vector<uint8> bytes = Written(song);
    // The count word stands before the one 'cprg' chunk, which starts 4-aligned after it.
    size_t cprg = 0;
    // Chunks start at multiples of four, so the search goes in steps of four. The bound keeps the
    // size and the id of a candidate inside the bytes.
    for (size_t at = 0; at + 8 <= bytes.size(); at += 4) {
        if (std::memcmp(bytes.data() + at + 4, "cprg", 4) == 0) {
            cprg = at;
            break;
        }
    }
    // Offset 0 is the header of the outer chunk and can serve as "not found". Stopping here also
    // keeps cprg - 4 from going below zero.
    ASSERT_GT(cprg, 0u);
    const uint32 huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + cprg - 4, &huge, 4);
    Song read;
    CxBuffer in(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(read.ReadGenerationSettings(in), 0);
    // The count promises 2147483647 progressions, but the chunk holds one, and the reader must
    // stop at its end.
    EXPECT_EQ(read.progressionList.CountItems(), 1);
}

} // namespace
