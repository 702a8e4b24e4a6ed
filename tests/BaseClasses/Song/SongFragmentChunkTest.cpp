/*
 * Checks the binary form of a fragment tree by writing fragments to bytes, reading bytes back, and
 * reading chunks put together by hand. The small helpers turn buffers into vectors, so that chunks
 * can be compared, patched at fixed offsets or nested in one another. Write produces version 4,
 * while hand-made chunks cover the older versions and the input that Read must refuse. Read
 * returns 0 when it accepts a chunk and -1 when it refuses one.
 */
#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "SongTestSupport.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace songtest;

class SongFragmentChunkTest : public SongTest {
protected:
    // The flag is global, so it is cleared here even when a failed ASSERT leaves a test early;
    // otherwise later tests would read tempos as if a host were connected.
    void TearDown() override {
        HostConnected = 0;
        SongTest::TearDown();
    }
};

// Takes only the bytes up to the write position, so unused buffer capacity never enters a
// comparison.
std::vector<uint8> Bytes(const CxBuffer& buffer) {
    return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
}

std::vector<uint8> Written(const SongFragment& fragment) {
    CxBuffer out;
    fragment.Write(out);
    return Bytes(out);
}

int32 ReadInto(SongFragment& fragment, const std::vector<uint8>& bytes) {
    CxBuffer in(bytes.data(), int32(bytes.size()));
    return fragment.Read(in);
}

// Copies the four bytes because words after the names need not be aligned, as with offset 37 in
// the empty root. The value is in the machine's own byte order.
uint32 Word(const std::vector<uint8>& bytes, size_t at) {
    uint32 value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A hand-made 'frag' chunk: version, name, parent name, then the given words (version 3 and earlier
// carry no rule-set name), padded, followed by the nested bytes and sized over all.
std::vector<uint8> Chunk(int32 version, const char* name, std::initializer_list<uint32> words,
                         const std::vector<uint8>& nested = {}) {
    // The size is unknown until everything is written, so a zero holds its place and is
    // overwritten at the end.
    CxBuffer out;
    out.WriteInt32(0);
    out.WriteBytes("frag", 4);
    out.WriteInt32(version);
    out.WriteString(name);
    out.WriteString("");
    for (uint32 word : words)
        out.WriteInt32(int32(word));
    // Padding comes before the nested bytes, so the first child starts on a multiple of 4.
    while (out.offset % 4 != 0)
        out.WriteByte(0);
    if (!nested.empty())
        out.WriteBytes(nested.data(), int32(nested.size()));
    std::vector<uint8> bytes = Bytes(out);
    const uint32 size = uint32(bytes.size());
    std::memcpy(bytes.data(), &size, 4);
    return bytes;
}

TEST_F(SongFragmentChunkTest, EmptyRootIsSixtyFourBytes) {
    SongFragment root;
    root.SetName("Composition");
    const std::vector<uint8> bytes = Written(root);
    // The header takes 12 bytes, the name with its terminator 12 and the empty parent name 1, so
    // the words start at 25. Nine words end at 61, and the rule-set terminator plus two padding
    // bytes make 64.
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(Word(bytes, 0), 64u);
    EXPECT_EQ(std::memcmp(bytes.data() + 4, "frag", 4), 0);
    EXPECT_EQ(Word(bytes, 8), 4u);
    EXPECT_EQ(std::memcmp(bytes.data() + 12, "Composition\0\0", 13), 0);
    // Tempo through the third reserved word, then the empty rule-set name and two bytes of padding.
    EXPECT_EQ(Word(bytes, 25 + 12), uint32(-1)); // chord notation
    EXPECT_EQ(bytes[61], 0);
}

TEST_F(SongFragmentChunkTest, ReferenceStoresOnlyItsNames) {
    SongFragment root;
    root.SetName("Composition");
    root.AddChild(LineOf("Part 1", {"C"}));
    SongFragment* reference = Node("./Part 1", {});
    // These values must not reach the chunk. Its 36 bytes are the 12-byte header, 9 for the name,
    // 12 for the parent name and 3 of padding, so a fragment read from it has zero length and
    // tempo.
    reference->length = 1024;
    reference->tempo = 90.0f;
    root.AddChild(reference);
    const std::vector<uint8> bytes = Written(*reference);
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(Word(bytes, 0), 36u);
    EXPECT_EQ(std::memcmp(bytes.data() + 12, "./Part 1\0Composition\0", 21), 0);

    SongFragment read;
    ASSERT_EQ(ReadInto(read, bytes), 0);
    EXPECT_STREQ(read.GetName(), "./Part 1");
    EXPECT_STREQ(read.parentName, "Composition");
    EXPECT_EQ(read.length, 0);
    EXPECT_EQ(read.tempo, 0.0f);
    EXPECT_EQ(read.CountChildren(), 0);
}

TEST_F(SongFragmentChunkTest, TreeRoundTripsByteForByte) {
    SongFragment root;
    root.SetName("Composition");
    root.tempo = 96.5f;
    root.beatsPerBar = 3;
    root.scale = Scale("Dorian", 7, std::array<int16, 7>{0, 2, 3, 5, 7, 9, 10}.data());
    root.ruleSetName.SetTo("Pop");
    root.AddChild(Node("Part 1", {LineOf("Line 1", {"C", "Am"}), LineOf("Line 2", {"F"})}));
    root.ChildAt(0)->color = 0xFF123456;
    root.ChildAt(0)->chordNotation = 2;
    root.AddChild(Node("/Part 1/Line 2", {}));
    const std::vector<uint8> first = Written(root);

    SongFragment read;
    ASSERT_EQ(ReadInto(read, first), 0);
    ASSERT_EQ(read.CountChildren(), 2);
    const SongFragment* part = read.ChildAt(0);
    EXPECT_EQ(part->color, 0xFF123456u);
    EXPECT_EQ(part->chordNotation, 2);
    EXPECT_EQ(part->ChildAt(0)->ChildAt(1)->length, 1024);
    EXPECT_EQ(ChordName(part->ChildAt(0)->ChildAt(1)), "Minor");
    EXPECT_EQ(part->ChildAt(0)->ChildAt(1)->chord.base, 9);
    EXPECT_STREQ(read.scale.name, "Dorian");
    EXPECT_STREQ(read.ruleSetName.Text(), "Pop");
    EXPECT_EQ(read.tempo, 96.5f);
    // Writing the copy again also covers the fields and nodes that are not checked one by one
    // above.
    EXPECT_EQ(Written(read), first);
}

TEST_F(SongFragmentChunkTest, OldTempoWords) {
    struct Case {
        uint32 raw;
        float tempo;
    };
    float tiny = 0.0f;
    const uint32 tinyBits = 601;
    std::memcpy(&tiny, &tinyBits, 4);
    // A tempo word up to 600 is a whole number, and a larger one holds the bits of a float. So 100
    // and 0x42C80000 both mean 100 BPM, while 600 and 601 mark the two sides of the limit; 601
    // read as bits is a tiny positive float.
    const Case cases[] = {{100, 100.0f}, {0x42C80000u, 100.0f}, {600, 600.0f}, {601, tiny}, {20, 20.0f}};
    for (const Case& c : cases) {
        SongFragment read;
        ASSERT_EQ(ReadInto(read, Chunk(1, "Composition", {c.raw, 4, 2048})), 0);
        EXPECT_EQ(read.tempo, c.tempo) << c.raw;
        EXPECT_EQ(read.beatsPerBar, 4);
        EXPECT_EQ(read.length, 2048);
    }
}

TEST_F(SongFragmentChunkTest, HostTempoFollowsTheHostOnlyWhenOneIsConnected) {
    float followHost = -2.0f;
    uint32 bits = 0;
    std::memcpy(&bits, &followHost, 4);
    const std::vector<uint8> bytes = Chunk(2, "Composition", {bits, uint32(-2), 1024, 0});
    SongFragment alone;
    ASSERT_EQ(ReadInto(alone, bytes), 0);
    EXPECT_EQ(alone.tempo, 120.0f);
    EXPECT_EQ(alone.beatsPerBar, 4);
    // The flag is consulted during Read: the same bytes gave fixed values of 120 and 4 before, and
    // now keep -2 as the mark for following the host.
    HostConnected = 1;
    SongFragment hosted;
    ASSERT_EQ(ReadInto(hosted, bytes), 0);
    EXPECT_EQ(hosted.tempo, -2.0f);
    EXPECT_EQ(hosted.beatsPerBar, -2);
}

TEST_F(SongFragmentChunkTest, RefusedChunks) {
    std::vector<uint8> wrongId = Chunk(4, "Composition", {0, 0, 0});
    std::memcpy(wrongId.data() + 4, "frak", 4);
    std::vector<uint8> tooSmall = Chunk(4, "Composition", {0, 0, 0});
    const uint32 four = 4;
    std::memcpy(tooSmall.data(), &four, 4);
    // Versions just above and below the accepted 1 to 4, a wrong identifier, a stated size smaller
    // than the 12-byte header, and input too short to hold even the size word.
    const std::vector<std::vector<uint8>> refused = {
        Chunk(5, "Composition", {}), Chunk(0, "Composition", {}), wrongId, tooSmall, {1, 2, 3}};
    for (const std::vector<uint8>& bytes : refused) {
        SongFragment read;
        EXPECT_EQ(ReadInto(read, bytes), -1);
    }
}

TEST_F(SongFragmentChunkTest, ForeignChunkEndsTheChildren) {
    SongFragment line;
    line.SetName("Line 1");
    line.AddChild(Section(1024, "C", "A"));
    line.AddChild(Section(512, "G", "B"));
    std::vector<uint8> children = Written(*line.ChildAt(0));
    // A well-formed chunk of 12 bytes with an unknown identifier. A valid section follows it, so
    // finding one child proves that reading stops here and does not skip ahead, yet the parent is
    // still accepted.
    const std::vector<uint8> foreign = {12, 0, 0, 0, 'x', 'y', 'z', 'w', 0, 0, 0, 0};
    children.insert(children.end(), foreign.begin(), foreign.end());
    const std::vector<uint8> second = Written(*line.ChildAt(1));
    children.insert(children.end(), second.begin(), second.end());
    const std::vector<uint8> bytes = Chunk(3, "Line 1", {0, 0, 2048, 0, 0, 0, 0, 0, 0}, children);

    SongFragment read;
    ASSERT_EQ(ReadInto(read, bytes), 0);
    ASSERT_EQ(read.CountChildren(), 1);
    EXPECT_STREQ(read.ChildAt(0)->GetName(), "A");
}

TEST_F(SongFragmentChunkTest, FragmentsBelowChordSectionsArePassedOver) {
    // Fifty fragments each nested in the one before: only root, part, line and section are built.
    std::vector<uint8> nested;
    // Built from the inside out: each pass wraps the previous result, so the last chunk made is
    // the root. The surplus depth must not make Read fail.
    for (int32 depth = 0; depth < 50; ++depth)
        nested = Chunk(3, "N", {0, 0, 256, 0, 0, 0, 0, 0, 0}, nested);
    SongFragment read;
    ASSERT_EQ(ReadInto(read, nested), 0);
    const SongFragment* node = &read;
    int32 levels = 0;
    while (node->CountChildren() > 0) {
        node = node->ChildAt(0);
        ++levels;
    }
    EXPECT_EQ(levels, 3);
}

TEST_F(SongFragmentChunkTest, ChildSizeIsBoundedByItsParent) {
    SongFragment line;
    line.SetName("Line 1");
    line.AddChild(Section(1024, "C", "A"));
    std::vector<uint8> child = Written(*line.ChildAt(0));
    // The child claims far more than the parent holds; it is read within the parent's end.
    const uint32 huge = 0x7FFFFFF0;
    // The size is still positive as an int32, but added to the child's start at byte 56 it would
    // exceed the int32 maximum, so the limit cannot come from a plain sum.
    std::memcpy(child.data(), &huge, 4);
    const std::vector<uint8> bytes = Chunk(3, "Line 1", {0, 0, 2048, 0, 0, 0, 0, 0, 0}, child);
    SongFragment read;
    ASSERT_EQ(ReadInto(read, bytes), 0);
    ASSERT_EQ(read.CountChildren(), 1);
    EXPECT_EQ(ChordName(read.ChildAt(0)), "Major");
}

} // namespace
