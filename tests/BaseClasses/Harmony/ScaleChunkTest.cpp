/*
 * Writes scales as binary chunks, reads them back, and feeds the reader damaged input. ChunkBytes
 * builds the expected image independently of WriteChunk, so writer and reader are each held to the
 * same layout instead of just to each other. A successful read moves the buffer offset to the end
 * of the chunk, which is what lets several chunks be read in a row. A refused read returns -1 and
 * must leave the scale as it was.
 */
#include "HarmonyTestSupport.h"

#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using harmonytest::PutText;
using harmonytest::PutWord;

// A 'scal' chunk laid out field by field; size 0 means "the real size".
std::vector<uint8> ChunkBytes(int32 version, const std::string& name, int32 base, int32 count,
                              const std::vector<int32>& intervals, int32 flag, int32 size = 0) {
    std::vector<uint8> bytes;
    // The size comes first but is not known yet; a 0 here is patched by FinishChunk once all the
    // fields are in place.
    PutWord(bytes, size);
    bytes.insert(bytes.end(), {'s', 'c', 'a', 'l'});
    PutWord(bytes, version);
    // The name is not padded, so the words after it need not be aligned: with "Major" the base
    // starts at byte 18.
    PutText(bytes, name);
    PutWord(bytes, base);
    PutWord(bytes, count);
    for (int32 interval : intervals)
        PutWord(bytes, interval);
    // Version 1 ends after the intervals. Version 2 adds the flag and three zero words, 16 bytes
    // in all.
    if (version >= 2) {
        PutWord(bytes, flag);
        for (int32 i = 0; i < 3; ++i)
            PutWord(bytes, 0);
    }
    harmonytest::FinishChunk(bytes, size);
    return bytes;
}

Scale DMajor() {
    Scale scale("Major", 7, nullptr);
    scale.base = 2;
    return scale;
}

// The scale's chord is not compared, since the chunk has no field for it.
void ExpectSameScale(const Scale& a, const Scale& b) {
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.base, b.base);
    EXPECT_EQ(a.count, b.count);
    // Compares the whole array, including slots past count, so values left over from an earlier
    // scale would be noticed.
    EXPECT_EQ(std::memcmp(a.intervals, b.intervals, sizeof(a.intervals)), 0);
    EXPECT_EQ(a.enabled, b.enabled);
}

TEST(ScaleChunkTest, MajorOnDIsTheExpectedImageAndReadsBack) {
    CxBuffer buffer;
    ASSERT_EQ(DMajor().WriteChunk(buffer), 0);
    // 12 bytes of size, id and version, 6 of name, 8 of base and count, 28 of intervals and 16 of
    // version 2 fields make 70, padded to 72.
    ASSERT_EQ(buffer.offset, 72);
    const std::vector<uint8> want = ChunkBytes(2, "Major", 2, 7, {0, 2, 4, 5, 7, 9, 11}, 0);
    ASSERT_EQ(want.size(), 72u);
    // Pins the size word as little-endian, with its low byte first.
    EXPECT_EQ(want[0], 72);
    EXPECT_EQ(std::vector<uint8>(buffer.buffer, buffer.buffer + 72), want);

    CxBuffer reader(buffer.buffer, buffer.offset);
    Scale read;
    // Starts from the opposite value, so the flag word has to be applied for the comparison to
    // hold.
    read.enabled = false;
    ASSERT_EQ(read.ReadChunk(reader), 0);
    ExpectSameScale(read, DMajor());
    EXPECT_EQ(reader.offset, 72);
    EXPECT_EQ(reader.buffer[0], 72); // the reader never writes into its input
}

TEST(ScaleChunkTest, ChunksFollowEachOtherOnWordBoundaries) {
    Scale named("Harmonic Minor", 0, nullptr);
    const std::string longName(127, 'z');
    // The temporary scale lives until the constructor has returned, long enough for its intervals
    // to be read.
    Scale longer(longName.c_str(), 5, DMajor().intervals);
    longer.enabled = false;

    CxBuffer buffer;
    buffer.WriteByte(0xAB); // a stray byte before the first chunk
    named.WriteChunk(buffer);
    const int32 second = buffer.offset;
    longer.WriteChunk(buffer);
    EXPECT_EQ(second % 4, 0);
    EXPECT_EQ(buffer.offset % 4, 0);
    EXPECT_EQ(buffer.buffer[1], 0); // padding is zeros

    CxBuffer reader(buffer.buffer, buffer.offset);
    // Starts just behind the stray byte, so the reader has to skip the padding up to offset 4 by
    // itself, as the writer did.
    reader.offset = 1;
    Scale a;
    Scale b;
    ASSERT_EQ(a.ReadChunk(reader), 0);
    EXPECT_EQ(reader.offset, second);
    ASSERT_EQ(b.ReadChunk(reader), 0);
    ExpectSameScale(a, named);
    ExpectSameScale(b, longer); // all 127 characters of the name survive
    EXPECT_EQ(reader.offset, buffer.offset);
}

TEST(ScaleChunkTest, VersionsAndFlags) {
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
        bool enabledBefore;
        bool enabledAfter;
    };
    // The flag is inverted: 1 means disabled. Both version 2 rows start from the opposite state,
    // and the version 1 row starts disabled so that a reset to enabled would show.
    const Case cases[] = {
        {"version 1 keeps enabled", ChunkBytes(1, "Dorian", 2, 3, {0, 2, 3}, 0), false, false},
        {"version 2 flag 1 disables", ChunkBytes(2, "Dorian", 2, 3, {0, 2, 3}, 1), true, false},
        {"version 2 flag 0 enables", ChunkBytes(2, "Dorian", 2, 3, {0, 2, 3}, 0), false, true},
    };
    for (const Case& c : cases) {
        CxBuffer reader(c.bytes.data(), int32(c.bytes.size()));
        Scale scale;
        scale.enabled = c.enabledBefore;
        ASSERT_EQ(scale.ReadChunk(reader), 0) << c.what;
        EXPECT_EQ(scale.enabled, c.enabledAfter) << c.what;
        EXPECT_STREQ(scale.name, "Dorian") << c.what;
        EXPECT_EQ(scale.count, 3) << c.what;
        EXPECT_EQ(scale.intervals[2], 3) << c.what;
    }
}

TEST(ScaleChunkTest, RefusesForeignTruncatedAndOversizedChunks) {
    const std::vector<uint8> good = ChunkBytes(2, "Major", 2, 7, {0, 2, 4, 5, 7, 9, 11}, 0);
    std::vector<uint8> wrongId = good;
    // Turns the id into 'chrd' and leaves every other byte valid, so the id alone has to cause the
    // refusal.
    wrongId[4] = 'c';
    wrongId[5] = 'h';
    wrongId[6] = 'r';
    wrongId[7] = 'd';
    std::vector<uint8> noTerminator = good;
    // Keeps the 12 header bytes and "Maj", so the data ends inside the name.
    noTerminator.resize(15);
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
    };
    // The limit is 12 intervals, so 13 is the first count refused. The huge count times 4 does not
    // fit an int32, so it has to be rejected before it is used in size arithmetic. A size of 12
    // would end the chunk right after the version word.
    const Case cases[] = {
        {"another chunk", wrongId},
        {"version 3", ChunkBytes(3, "Major", 2, 0, {}, 0)},
        {"version 0", ChunkBytes(0, "Major", 2, 0, {}, 0)},
        {"13 intervals", ChunkBytes(2, "Big", 0, 13, std::vector<int32>(13, 1), 0)},
        {"a negative count", ChunkBytes(2, "Neg", 0, -1, {}, 0)},
        {"a huge count", ChunkBytes(2, "Huge", 0, 0x7FFFFFFF, {0, 2}, 0)},
        {"a size past the data", ChunkBytes(2, "Major", 2, 7, {0, 2, 4, 5, 7, 9, 11}, 0, 4096)},
        {"a size below its fields", ChunkBytes(2, "Major", 2, 7, {0, 2, 4, 5, 7, 9, 11}, 0, 12)},
        {"a name without its end", noTerminator},
    };
    for (const Case& c : cases) {
        CxBuffer reader(c.bytes.data(), int32(c.bytes.size()));
        // Starts from a filled scale, so a reader that stored fields before finding the error
        // would be caught by the comparison.
        Scale scale("Locrian", 3, nullptr);
        const Scale before = scale;
        EXPECT_EQ(scale.ReadChunk(reader), -1) << c.what;
        ExpectSameScale(scale, before);
    }

    // Every cut of the chunk short of its fields is refused; only the final padding may be missing.
    for (size_t length = 0; length < good.size(); ++length) {
        std::vector<uint8> cut(good.begin(), good.begin() + long(length));
        CxBuffer reader(cut.empty() ? nullptr : cut.data(), int32(cut.size()));
        Scale scale;
        // The fields end at byte 70, so lengths 70 and 71 still read although the size word says
        // 72.
        EXPECT_EQ(scale.ReadChunk(reader), length >= 70 ? 0 : -1) << length;
        EXPECT_STREQ(scale.name, length >= 70 ? "Major" : "") << length;
    }

    CxBuffer empty;
    Scale scale;
    EXPECT_EQ(scale.ReadChunk(empty), -1);
    CxBuffer atEnd(good.data(), int32(good.size()));
    atEnd.offset = 72;
    EXPECT_EQ(scale.ReadChunk(atEnd), -1);
}

TEST(ScaleChunkTest, CorruptedBytesNeverReadPastTheChunk) {
    const std::vector<uint8> good = ChunkBytes(2, "Minor", 9, 7, {0, 2, 3, 5, 7, 8, 10}, 0);
    // A fixed start value makes each run corrupt the same bytes, so a failing round can be
    // repeated.
    uint32 state = 99;
    for (int32 round = 0; round < 2000; ++round) {
        std::vector<uint8> bytes = good;
        for (int32 flips = 0; flips < 1 + round % 4; ++flips) {
            state = state * 1664525u + 1013904223u;
            // Position and value come from the higher bits, because the low bits of such a
            // generator repeat after short periods.
            bytes[(state >> 8) % bytes.size()] = uint8(state >> 24);
        }
        // A copy on the heap of exactly the chunk's length lets the sanitizer catch any read past it.
        std::vector<uint8> exact(bytes);
        CxBuffer reader(exact.data(), int32(exact.size()));
        Scale scale;
        // Accepting a damaged chunk is no failure, as a changed interval can still be valid. What
        // must hold then is a count in range, a terminated name and an offset inside the data.
        if (scale.ReadChunk(reader) == 0) {
            EXPECT_GE(scale.count, 0);
            EXPECT_LE(scale.count, 12);
            EXPECT_LT(std::strlen(scale.name), size_t(Scale::kNameSize));
            EXPECT_LE(reader.offset, int32(exact.size()));
        }
    }
}

} // namespace

TEST(ScaleChunkTest, FieldsOfANewerVersionAreSkippedWithTheChunk) {
    std::vector<uint8> bytes = ChunkBytes(2, "Major", 2, 7, {0, 2, 4, 5, 7, 9, 11}, 0);
    // Two words a later version might append, counted in the chunk's size.
    PutWord(bytes, 0x11111111);
    PutWord(bytes, 0x22222222);
    const uint32 size = uint32(bytes.size());
    // ChunkBytes already stored 72, so the size has to be rewritten as 80 after the two words are
    // added and before the next chunk follows. A reader that stopped after the fields it knows
    // would take 0x11111111 for the next chunk's size.
    std::memcpy(bytes.data(), &size, sizeof size);
    const uint32 firstEnd = size;
    const std::vector<uint8> next = ChunkBytes(2, "Minor", 9, 7, {0, 2, 3, 5, 7, 8, 10}, 0);
    bytes.insert(bytes.end(), next.begin(), next.end());

    CxBuffer reader(bytes.data(), int32(bytes.size()));
    Scale a;
    Scale b;
    ASSERT_EQ(a.ReadChunk(reader), 0);
    EXPECT_EQ(uint32(reader.offset), firstEnd);
    ASSERT_EQ(b.ReadChunk(reader), 0);
    EXPECT_STREQ(b.name, "Minor");
    EXPECT_EQ(b.base, 9);
}
