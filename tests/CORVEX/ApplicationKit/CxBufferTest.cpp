/*
 * Checks CxBuffer's growth, reading, flattened form, wrapping of foreign memory and file access. A
 * single position, offset, serves both directions: after writing it is the length of the content,
 * which Bytes, Flatten, Append and SaveToFile use, and for reading it has to be set back first.
 * Reads are bounded by allocated, not by how much was written. Wrapping bytes or loading a file
 * leaves the position at 0 with allocated as the readable end. readonly marks memory the buffer
 * does not own; it must move to a block of its own before it is changed.
 */
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Platform/DebugOutput.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Takes the bytes before the position, so it gives the whole content only after writes; after
// reads it would give just the part already read. An untouched buffer yields an empty vector.
std::vector<uint8> Bytes(const CxBuffer& buffer) {
    return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
}

TEST(CxBufferTest, FirstWriteReservesAndLaterGrowthIsGeometric) {
    CxBuffer buffer;
    buffer.offset = 77; // a buffer without a block starts writing at 0
    buffer.WriteInt32(5);
    // The 4 bytes needed plus a reserve of 16384.
    EXPECT_EQ(buffer.allocated, 16388);
    EXPECT_EQ(buffer.offset, 4);

    // A linear 16 KiB step would move the block 64 times for 1 MiB.
    std::set<const uint8*> blocks{buffer.buffer};
    // Together with the first value this makes 256 * 1024 values of 4 bytes, exactly 1 MiB.
    for (int32 i = 1; i < 256 * 1024; ++i) {
        buffer.WriteInt32(i);
        blocks.insert(buffer.buffer);
    }
    // Doubling, for example, needs six moves: 16388 * 64 is 1048832, just over 1 MiB. A block that
    // lands on an earlier address is counted once.
    EXPECT_LE(blocks.size(), 10u);
    ASSERT_EQ(buffer.offset, 1024 * 1024);
    buffer.offset = 0;
    for (int32 i = 0; i < 256 * 1024; ++i) {
        int32 value = -1;
        ASSERT_TRUE(buffer.ReadInt32(value));
        ASSERT_EQ(value, i == 0 ? 5 : i);
    }
}

// Bytes taken from the buffer's own block land whole whether the block has room for them or must grow
// (and move) first; single bytes fill the block to its last byte before it grows.
TEST(CxBufferTest, WritesFromItsOwnBlockAndUpToTheBlocksEndKeepEveryByte) {
    // Sixteen more bytes are added to 32: with 64 spare they fit, with 8 or 0 the block has to
    // grow first.
    for (const int32 room : {64, 8, 0}) {
        SCOPED_TRACE(room);
        CxBuffer buffer;
        buffer.EnsureCapacity(32 + room, 0);
        for (uint8 i = 0; i < 32; ++i)
            buffer.WriteByte(uint8(i + 1));
        // The source lies in the block being written to. If growth released the old block before
        // the copy, this pointer would dangle.
        buffer.WriteBytes(buffer.buffer + 8, 16);
        ASSERT_EQ(buffer.offset, 48);
        EXPECT_GE(buffer.allocated, 48);
        // The copy starts at index 8, which holds 9, so index 32 must hold 9 again and index 47
        // must hold 24.
        for (int32 i = 0; i < 48; ++i)
            ASSERT_EQ(buffer.buffer[i], i < 32 ? i + 1 : i - 32 + 9) << i;
    }
    CxBuffer full;
    full.EnsureCapacity(4, 0);
    for (uint8 value : {1, 2, 3, 4, 5})
        full.WriteByte(value);
    EXPECT_EQ(Bytes(full), (std::vector<uint8>{1, 2, 3, 4, 5}));
}

TEST(CxBufferTest, ReserveGrowsOnlyWhenNeededAndKeepsTheWholeBlock) {
    CxBuffer buffer;
    buffer.offset = 9;
    buffer.Reserve(4, 16384);
    EXPECT_EQ(buffer.allocated, 16388);
    EXPECT_EQ(buffer.offset, 0) << "a buffer without a block starts at 0";
    buffer.buffer[16387] = 0x5A; // past the written length: still kept on growth
    const uint8* block = buffer.buffer;
    buffer.Reserve(16388, 16384);
    EXPECT_EQ(buffer.buffer, block) << "needed equal to the allocation moves nothing";
    // One byte more than the block holds, so it grows to at least 16389 + 16384 = 32773 bytes.
    buffer.Reserve(16389, 16384);
    EXPECT_GE(buffer.allocated, 16389 + 16384);
    // The position is 0 here, so a growth that copied only the bytes before it would lose this
    // one.
    EXPECT_EQ(buffer.buffer[16387], 0x5A);
    EXPECT_EQ(buffer.offset, 0);
    CxBuffer tiny;
    tiny.Reserve(0, 0);
    EXPECT_EQ(tiny.allocated, 1) << "a sum below 1 allocates 1 byte";
}

TEST(CxBufferTest, WritesAreLittleEndianAndTextsCarryTheirTerminator) {
    CxBuffer buffer;
    // Each write returns the buffer, which allows the chain. -2 becomes FE and seven FF, 1.0f is
    // 0x3F800000 with its lowest byte first, and a null text is written as a lone terminator, the
    // same as an empty one.
    buffer.WriteByte(0xAB).WriteInt32(0x01020304).WriteInt64(-2).WriteFloat(1.0f);
    buffer.WriteString("abc").WriteString(nullptr);
    const std::vector<uint8> expected = {0xAB, 4,    3, 2, 1,    0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0, 0, 0x80, 0x3F, 'a',  'b',  'c',  0,    0};
    EXPECT_EQ(Bytes(buffer), expected);
}

// A failed read sets its result to 0 and leaves the position alone, so the 3 bytes left over stay
// unread and later reads fail in the same way.
TEST(CxBufferTest, ReadsPastTheEndYieldZerosAndStay) {
    const uint8 data[7] = {1, 0, 0, 0, 9, 9, 9};
    CxBuffer buffer(data, sizeof data);
    int32 value = -1;
    EXPECT_TRUE(buffer.ReadInt32(value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(buffer.ReadInt32(value)); // 3 bytes left
    EXPECT_EQ(value, 0);
    EXPECT_EQ(buffer.offset, 4);
    int64 wide = -1;
    EXPECT_FALSE(buffer.ReadInt64(wide));
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(buffer.ReadInt32(), 0);
    EXPECT_EQ(buffer.offset, 4);

    // Whatever a caller stores in the position, reads stay inside the data.
    for (int32 bad : {-1, -4, 8, 1000, 0x7FFFFFFF}) {
        // -4 would pass a check of the end alone, since -4 + 4 is 0, and 0x7FFFFFFF + 4 overflows
        // int32. The bad position must also be left as it is, not corrected.
        buffer.offset = bad;
        uint32 word = 7;
        EXPECT_FALSE(buffer.ReadUInt32(word)) << bad;
        EXPECT_EQ(word, 0u);
        CxString text("x");
        buffer.ReadString(text);
        EXPECT_EQ(text, "");
        EXPECT_EQ(buffer.offset, bad);
    }
}

TEST(CxBufferTest, ReadStringStopsAtTheTerminatorOrTheEnd) {
    const char data[] = {'a', 'b', 0, 'c', 'd'};
    CxBuffer buffer(data, sizeof data);
    CxString text;
    buffer.ReadString(text);
    EXPECT_EQ(text, "ab");
    // The terminator is consumed as well, so the next text starts at index 3.
    EXPECT_EQ(buffer.offset, 3);
    buffer.ReadString(text); // no terminator: the rest of the data
    EXPECT_EQ(text, "cd");
    EXPECT_EQ(buffer.offset, 5);
    buffer.ReadString(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(buffer.offset, 5);
}

TEST(CxBufferTest, FlattenedFormRoundTrips) {
    CxBuffer empty;
    CxBuffer image;
    empty.Flatten(image);
    // Even an empty buffer writes the full 16-byte header: four marker bytes and three 32-bit
    // fields, all 0 here.
    const std::vector<uint8> emptyForm = {'f', 'u', 'B', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(image), emptyForm);

    CxBuffer ten;
    for (uint8 i = 0; i < 10; ++i)
        ten.WriteByte(uint8(i + 1));
    // The leading value puts the record at position 4, which shows that Flatten appends and that
    // Unflatten starts at the stream's current position.
    CxBuffer stream;
    stream.WriteInt32(42);
    ten.Flatten(stream);
    ASSERT_EQ(stream.offset, 4 + 16 + 10);

    stream.offset = 4;
    CxBuffer restored;
    restored.WriteInt32(99); // replaced, not appended to
    ASSERT_EQ(restored.Unflatten(stream), kCxOk);
    // The restored block has the exact size of the content, without a reserve.
    EXPECT_EQ(restored.allocated, 10);
    EXPECT_EQ(restored.offset, 10);
    EXPECT_EQ(restored.readonly, 0);
    EXPECT_EQ(Bytes(restored), Bytes(ten));
    // The stream ends up just behind the record, 4 + 16 + 10, so whatever follows could be read
    // next.
    EXPECT_EQ(stream.offset, 30);

    // Flattening into itself copies the content that was there before the header.
    ten.Flatten(ten);
    // Ten old bytes, the header, then the copy, which therefore starts at 26. Taking the length
    // after the header was written would copy too much.
    EXPECT_EQ(ten.offset, 10 + 16 + 10);
    EXPECT_EQ(std::memcmp(ten.buffer + 26, ten.buffer, 10), 0);
}

// An empty record restores a buffer with nothing to read, which flattens as the empty form again.
TEST(CxBufferTest, EmptyRecordRestoresNothingReadable) {
    CxBuffer image;
    CxBuffer().Flatten(image);
    // Wraps the same bytes to get a read position of 0; image itself stands at the end of what it
    // wrote.
    CxBuffer source(image.buffer, image.offset);
    CxBuffer restored;
    restored.WriteInt32(99);
    ASSERT_EQ(restored.Unflatten(source), kCxOk);
    EXPECT_EQ(restored.allocated, 0);
    restored.offset = 0;
    EXPECT_EQ(restored.Remaining(), 0);
    CxBuffer again;
    restored.Flatten(again);
    EXPECT_EQ(Bytes(again), Bytes(image));
    // Writing to it afterwards still works.
    restored.WriteInt32(5);
    EXPECT_EQ(restored.offset, 4);
    EXPECT_EQ(restored.ReadInt32(), 0);
}

TEST(CxBufferTest, UnflattenRefusesForeignAndTruncatedRecords) {
    CxBuffer content;
    content.WriteString("payload!");
    CxBuffer image;
    content.Flatten(image);
    const std::vector<uint8> whole = Bytes(image);

    CxBuffer target;
    target.WriteInt32(1234);
    const std::vector<uint8> before = Bytes(target);
    // Tries each cut from 0 to 24 of the 25 bytes, through the header and the content. The target
    // must keep its old content each time, so nothing may be replaced before the whole record has
    // been checked.
    for (size_t length = 0; length < whole.size(); ++length) {
        std::vector<uint8> cut(whole.begin(), whole.begin() + length);
        CxBuffer source(cut.data(), int32(cut.size()));
        EXPECT_EQ(target.Unflatten(source), kCxError) << length;
        EXPECT_EQ(Bytes(target), before) << length;
        EXPECT_LE(source.offset, int32(length));
    }

    std::vector<uint8> foreign = whole;
    foreign[0] = 'g';
    CxBuffer foreignSource(foreign.data(), int32(foreign.size()));
    EXPECT_EQ(target.Unflatten(foreignSource), kCxError);
    EXPECT_EQ(Bytes(target), before);

    // A stored length beyond the data, or negative, must not be believed.
    for (int32 length : {int32(whole.size()), 0x7FFFFFF0, -1}) {
        std::vector<uint8> lying = whole;
        // The length field is at byte 8. Only 9 bytes follow the header, so 25 is too long;
        // 0x7FFFFFF0 + 16 would overflow int32, and -1 would slip past a check of the upper limit
        // alone.
        std::memcpy(lying.data() + 8, &length, 4);
        CxBuffer source(lying.data(), int32(lying.size()));
        EXPECT_EQ(target.Unflatten(source), kCxError) << length;
        EXPECT_EQ(Bytes(target), before);
    }
}

TEST(CxBufferTest, StreamReadonlyFlagIsNotTaken) {
    // The last header field, at byte 12, is 1 here. Taking it over would mark the restored
    // buffer's own block as foreign.
    const uint8 record[] = {'f', 'u', 'B', 'X', 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 7, 8};
    CxBuffer source(record, sizeof record);
    CxBuffer restored;
    ASSERT_EQ(restored.Unflatten(source), kCxOk);
    EXPECT_EQ(restored.readonly, 0); // so its block is freed (LeakSanitizer watches)
    EXPECT_EQ(restored.buffer[1], 8);
}

TEST(CxBufferTest, WrappedBytesAreNeverWrittenOrFreed) {
    const std::vector<uint8> original = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8> foreign = original;
    {
        CxBuffer wrapper(foreign.data(), int32(foreign.size()));
        EXPECT_EQ(wrapper.readonly, 1);
        wrapper.WriteInt32(-1); // at offset 0, inside the wrapped bytes
        EXPECT_EQ(foreign, original);
        EXPECT_EQ(wrapper.readonly, 0);
        EXPECT_NE(wrapper.buffer, foreign.data());
        EXPECT_EQ(wrapper.buffer[4], 5); // the rest was copied
    }
    {
        CxBuffer wrapper(foreign.data(), int32(foreign.size()));
        // Eight bytes are already enough for 4, yet the block must still be replaced, because a
        // caller may write to it directly afterwards.
        wrapper.EnsureCapacity(4, 0);
        EXPECT_NE(wrapper.buffer, foreign.data());
    }
    {
        TempFolder folder;
        // Two bytes would fit into the eight wrapped ones; loading must still not put them there.
        folder.Write("f", "xy");
        CxBuffer wrapper(foreign.data(), int32(foreign.size()));
        ASSERT_EQ(wrapper.LoadFromFile((folder / "f").c_str()), kCxOk);
        EXPECT_NE(wrapper.buffer, foreign.data());
    }
    // Checked after all three wrappers are gone, so it covers their destructors too.
    EXPECT_EQ(foreign, original);
}

TEST(CxBufferTest, AppendCopiesTheUsedBytes) {
    CxBuffer empty;
    CxBuffer target;
    target.Append(empty);
    // Appending nothing allocates nothing.
    EXPECT_EQ(target.buffer, nullptr);

    CxBuffer source;
    source.WriteString("abc");
    target.Append(source);
    EXPECT_EQ(target.allocated, 4); // a first block is sized exactly
    EXPECT_EQ(target.offset, 4);
    // Source and target are the same object, so its length and block can change during the call.
    // The 4 bytes must be added once, giving 8.
    target.Append(target);
    EXPECT_EQ(target.offset, 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.buffer) + 4), "abc");
}

TEST(CxBufferTest, AppendToAnEmptyWrapperOwnsItsCopy) {
    // The first append replaces the wrapped (empty) bytes by a block of its own, which this buffer must
    // then free and grow like any other: the leak checker sees a block left marked as foreign.
    const char foreign[4] = {'x', 'y', 'z', 0};
    CxBuffer source;
    source.WriteString("abc");
    CxBuffer wrapper(foreign, 0);
    wrapper.Append(source);
    EXPECT_EQ(wrapper.readonly, 0);
    wrapper.WriteString("de");
    // "abc" and "de" with their terminators: 4 + 3.
    EXPECT_EQ(wrapper.offset, 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(wrapper.buffer) + 4), "de");
    EXPECT_EQ(std::string(foreign), "xyz");
}

TEST(CxBufferTest, LoadFromFileSetsTheReadableEnd) {
    TempFolder folder;
    CxBuffer buffer;
    EXPECT_EQ(buffer.LoadFromFile((folder / "missing").c_str()), kCxError);
    EXPECT_EQ(buffer.LoadFromFile(folder.Path().c_str()), kCxError);

    folder.Write("empty", "");
    ASSERT_EQ(buffer.LoadFromFile((folder / "empty").c_str()), kCxOk);
    // An empty file is a success and still gives a block, unlike a buffer that was never filled.
    EXPECT_NE(buffer.buffer, nullptr);
    EXPECT_EQ(buffer.offset, 0);
    EXPECT_EQ(buffer.Remaining(), 0);

    // A file smaller than the current block: nothing of the old content stays readable.
    CxBuffer big;
    for (int32 i = 0; i < 100; ++i)
        big.WriteInt32(0x41414141);
    // The explicit length keeps the terminator in the file, which makes it 3 bytes. The buffer
    // held 400 before, so a stale position or size would show.
    folder.Write("small", std::string("hi\0", 3));
    ASSERT_EQ(big.LoadFromFile((folder / "small").c_str()), kCxOk);
    EXPECT_EQ(big.allocated, 3);
    EXPECT_EQ(big.offset, 0);
    EXPECT_EQ(big.readonly, 0);
    CxString text;
    big.ReadString(text);
    EXPECT_EQ(text, "hi");
    EXPECT_EQ(big.Remaining(), 0);
}

TEST(CxBufferTest, SaveToFileWritesTheUsedBytesAndReportsFailures) {
    TempFolder folder;
    CxBuffer buffer;
    buffer.WriteString("saved");
    const std::string path = folder / "out";
    ASSERT_EQ(buffer.SaveToFile(path.c_str()), kCxOk);
    CxBuffer loaded;
    ASSERT_EQ(loaded.LoadFromFile(path.c_str()), kCxOk);
    // Five letters and the terminator, which is saved as part of the content.
    EXPECT_EQ(loaded.allocated, 6);
    EXPECT_EQ(std::memcmp(loaded.buffer, "saved", 6), 0);

    EXPECT_EQ(buffer.SaveToFile(folder.Path().c_str()), kCxError);
    EXPECT_EQ(buffer.SaveToFile((folder / "no/such/folder").c_str()), kCxError);
    // On Linux this device can be opened but refuses all data for lack of space. The check is
    // skipped where it does not exist.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(buffer.SaveToFile("/dev/full"), kCxError); // every write fails: a short write
    }
}

TEST(CxBufferTest, AFailedSaveLeavesTheOldFileAsItWas) {
    TempFolder folder;
    const std::string path = folder / "song";
    // 15 characters, a zero byte and 5 more. The length is given because the constructor would
    // otherwise stop at the zero.
    const std::string old("old composition\0bytes", 21);
    folder.Write("song", old);
    CxBuffer buffer;
    buffer.WriteString("a newer and longer composition");

    // The last step fails: the file still holds every old byte and no temporary file is left.
    FileReplaceFunction previous = SetFileReplaceFunction([](const char*, const char*) { return -1; });
    EXPECT_EQ(buffer.SaveToFile(path.c_str()), kCxError);
    SetFileReplaceFunction(previous);
    EXPECT_EQ(TempFolder::Read(path), old);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"song"});

    ASSERT_EQ(buffer.SaveToFile(path.c_str()), kCxOk);
    // 30 characters and the terminator.
    EXPECT_EQ(TempFolder::Read(path), std::string("a newer and longer composition\0", 31));
}

TEST(CxBufferTest, LoadingAFifoFailsAtOnce) {
    TempFolder folder;
    const std::string path = folder / "pipe";
    // A FIFO can be found under its path like a file, but a plain blocking open for reading would
    // hang the test here.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    CxBuffer buffer;
    EXPECT_EQ(buffer.LoadFromFile(path.c_str()), kCxError); // no writer: opening must not wait for one
}

TEST(CxBufferTest, DumpAsArrayPrintsAnInitialiser) {
    CxBuffer buffer;
    buffer.WriteByte(1).WriteByte(2).WriteByte(255);
    DebugOutputCapture capture;
    // Two values per line: the third goes on a line of its own, and no comma follows the last.
    buffer.DumpAsArray("table", 2);
    EXPECT_EQ(capture.Text(), "uint8 table[3]={\n\t0x01,0x02,\n\t0xFF\n};\n");
}

TEST(CxBufferTest, DumpPrintsTheFieldsIndented) {
    CxBuffer buffer;
    buffer.WriteInt32(1);
    DebugOutputCapture capture;
    buffer.Dump(1);
    char expected[256];
    // Built at run time because the two addresses differ from run to run. Level 1 indents the
    // heading by two spaces and the fields by four.
    std::snprintf(
        expected, sizeof expected,
        "  CxBuffer @ 0x%016llX:\n    allocated=16388  offset=4  readonly=0\n    buffer=0x%016llX    \n",
        static_cast<unsigned long long>(uintptr_t(&buffer)),
        static_cast<unsigned long long>(uintptr_t(buffer.buffer)));
    EXPECT_EQ(capture.Text(), expected);
}

} // namespace
