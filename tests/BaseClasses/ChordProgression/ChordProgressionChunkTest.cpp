/*
 * Checks the binary form of a chord progression by writing one through WriteChunk and reading it
 * back through ReadChunk. The helpers turn a progression into a byte vector, which a test
 * compares, patches at a known offset, or wraps in a CxBuffer for reading. A successful read
 * returns 0 and leaves the offset at the end of the chunk; a refused one returns -1 with the
 * offset at 0. The patched offsets depend on the layout fixed by the first test, so a change of
 * format has to be followed there and in the patches.
 */
#include "BaseClasses/ChordProgression/ChordProgression.h"

#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

class ChordProgressionChunkTest : public ::testing::Test {
protected:
    static std::vector<uint8> Written(const ChordProgression& progression) {
        CxBuffer out;
        progression.WriteChunk(out);
        return std::vector<uint8>(out.buffer, out.buffer + out.offset);
    }
    // Texts repeat after four chords and lengths after three (256, 512, 768), so a chord and
    // length pair recurs only after twelve chords and a shifted read shows up.
    static std::unique_ptr<ChordProgression> WithChords(const char* name, int32 count) {
        auto progression = std::make_unique<ChordProgression>();
        progression->SetName(name);
        const char* texts[] = {"C", "Am", "F", "G7"};
        for (int32 i = 0; i < count; ++i) {
            Chord chord = Chord::ChordFromText(texts[i % 4]);
            chord.length = 256 * (1 + i % 3);
            progression->AddChord(chord);
        }
        return progression;
    }
    static void SetWord(std::vector<uint8>& bytes, size_t at, uint32 value) {
        std::memcpy(bytes.data() + at, &value, 4);
    }

    StandardHarmonyLibraries libraries;
};

// The count ends at byte 17 while the chunk is 20 bytes long, so three more bytes follow it and
// reading has to step over them too.
TEST_F(ChordProgressionChunkTest, EmptyProgressionLayout) {
    const std::vector<uint8> bytes = Written(ChordProgression());
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(std::memcmp(bytes.data() + 4, "cprg", 4), 0);
    EXPECT_EQ(bytes[8], 1);
    // The empty name is one zero byte; the count follows unaligned at 13.
    EXPECT_EQ(bytes[12], 0);
    uint32 count = 99;
    std::memcpy(&count, bytes.data() + 13, 4);
    EXPECT_EQ(count, 0u);

    // Reading into a progression that already holds a name and two chords shows that both are
    // replaced, not added to.
    std::unique_ptr<ChordProgression> read = WithChords("old", 2);
    CxBuffer in(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(read->ReadChunk(in), 0);
    EXPECT_EQ(read->CountChords(), 0);
    EXPECT_STREQ(read->GetName(), "");
    EXPECT_EQ(in.offset, 20);
}

TEST_F(ChordProgressionChunkTest, RoundTripKeepsNameChordsAndLengths) {
    const std::unique_ptr<ChordProgression> source = WithChords("Four Chords", 4);
    const std::vector<uint8> first = Written(*source);
    ChordProgression read;
    CxBuffer in(first.data(), int32(first.size()));
    ASSERT_EQ(read.ReadChunk(in), 0);
    ASSERT_EQ(read.CountChords(), 4);
    EXPECT_STREQ(read.GetName(), "Four Chords");
    for (int32 i = 0; i < 4; ++i) {
        EXPECT_STREQ(read.ChordAt(i)->name, source->ChordAt(i)->name);
        EXPECT_EQ(read.ChordAt(i)->length, source->ChordAt(i)->length);
    }
    // Writing the copy again compares the whole chunk, including stored chord data the loop above
    // does not look at.
    EXPECT_EQ(Written(read), first);
}

TEST_F(ChordProgressionChunkTest, AtMostTheReadableChordsAreWritten) {
    const std::vector<uint8> bytes = Written(*WithChords("long", 300));
    ChordProgression read;
    CxBuffer in(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(read.ReadChunk(in), 0);
    EXPECT_EQ(read.CountChords(), ChordProgression::kMaxStoredChords);
    EXPECT_EQ(in.offset, int32(bytes.size()));
}

TEST_F(ChordProgressionChunkTest, RefusedChunks) {
    std::vector<uint8> tooMany = Written(*WithChords("", 1));
    SetWord(tooMany, 13, 257);
    std::vector<uint8> version2 = Written(*WithChords("", 1));
    SetWord(version2, 8, 2);
    std::vector<uint8> otherId = Written(*WithChords("", 1));
    std::memcpy(otherId.data() + 4, "cprh", 4);
    // Each chunk differs from a readable one in a single place: the count, the version or the last
    // letter of the id.
    for (const std::vector<uint8>* bytes : {&tooMany, &version2, &otherId}) {
        ChordProgression read;
        CxBuffer in(bytes->data(), int32(bytes->size()));
        EXPECT_EQ(read.ReadChunk(in), -1);
        EXPECT_EQ(in.offset, 0);
    }
}

TEST_F(ChordProgressionChunkTest, CountBeyondTheChordsEndsWithTheChunk) {
    std::vector<uint8> bytes = Written(*WithChords("short", 2));
    // "short" and its zero byte fill 12 to 17, so the count is at 18. A count of 200 passes the
    // limit check, and reading stops when the two stored chords are used up.
    SetWord(bytes, 18, 200);
    ChordProgression read;
    CxBuffer in(bytes.data(), int32(bytes.size()));
    ASSERT_EQ(read.ReadChunk(in), 0);
    EXPECT_EQ(read.CountChords(), 2);
    EXPECT_EQ(in.offset, int32(bytes.size()));
}

} // namespace
