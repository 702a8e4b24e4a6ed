/*
 * Checks that XORing an array with a key changes just the first count words, that a second pass
 * with the same key restores them, and that counts of 0 and -1 change nothing.
 */
#include "CORVEX/UtilityKit/XorWords.h"

#include <gtest/gtest.h>

namespace {

TEST(XorWords, TouchesOnlyCountWordsAndIsItsOwnInverse) {
    const uint32 original[4] = {0x12345678u, 0u, 0xFFFFFFFFu, 7u};
    uint32 words[4] = {original[0], original[1], original[2], original[3]};
    XorWords(words, 0xF0F0F0F0u, 3);
    EXPECT_EQ(0x12345678u ^ 0xF0F0F0F0u, words[0]);
    EXPECT_EQ(0xF0F0F0F0u, words[1]);
    EXPECT_EQ(0x0F0F0F0Fu, words[2]);
    EXPECT_EQ(7u, words[3]);
    XorWords(words, 0xF0F0F0F0u, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(original[i], words[i]);

    for (int32 count : {0, -1}) {
        XorWords(words, 0xFFu, count);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(original[i], words[i]);
    }
}

} // namespace
