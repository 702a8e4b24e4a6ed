#include "BaseClasses/Libraries/ScrambleBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The key stream one step at a time, as files scrambled by earlier versions were written.
std::vector<uint8> ScrambledOneByOne(std::vector<uint8> bytes) {
    uint32 state = 0x5EC7A11Du;
    for (uint8& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte ^= uint8(0x80u | (state >> 25));
    }
    return bytes;
}

TEST(ScrambleBufferKeysTest, EveryByteIsKeyedAsTheSequenceStepsWhateverTheLength) {
    for (const uint32 length : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u, 4099u}) {
        std::vector<uint8> bytes(length);
        for (uint32 i = 0; i < length; ++i)
            bytes[i] = uint8(i * 7 + 3);
        const std::vector<uint8> plain = bytes;
        EXPECT_EQ(ScrambleBuffer(bytes.data(), length), int32(length));
        EXPECT_EQ(bytes, ScrambledOneByOne(plain)) << length;
        // Into another array the same keys, the source untouched; into the same array as in place.
        std::vector<uint8> into(length, 0xEE);
        EXPECT_EQ(ScrambleBufferInto(plain.data(), into.data(), length), int32(length));
        EXPECT_EQ(into, bytes) << length;
        std::vector<uint8> same = plain;
        EXPECT_EQ(ScrambleBufferInto(same.data(), same.data(), length), int32(length));
        EXPECT_EQ(same, bytes) << length;
    }
    uint8 byte = 0;
    EXPECT_EQ(ScrambleBufferInto(nullptr, &byte, 1), -1);
    EXPECT_EQ(ScrambleBufferInto(&byte, nullptr, 1), -1);
    EXPECT_EQ(ScrambleBufferInto(&byte, &byte, 0), -1);
}

} // namespace
