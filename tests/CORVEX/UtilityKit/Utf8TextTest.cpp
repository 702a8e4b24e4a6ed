#include "CORVEX/UtilityKit/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int32 Length(const std::string& s) {
    return int32(s.size());
}

TEST(Utf8Text, CutsNeverSplitACharacter) {
    struct Case {
        std::string text;
        int32 limit;
        int32 expected;
    };
    const Case cases[] = {
        {"abc", 5, 3},
        {"abc", 2, 2},
        {"a\xC3\xA9", 2, 1}, // é is two bytes: the cut falls before it
        {"a\xC3\xA9", 3, 3},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, 3}, // €€
        {"\xF0\x9F\x8E\xB5x", 3, 0},        // a four-byte note sign does not fit in three
        {"\xF0\x9F\x8E\xB5x", 4, 4},
        {"\xFF\xFE", 1, 1}, // malformed bytes count one each
        {"", 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Utf8Text::CutLength(c.text.data(), Length(c.text), c.limit)) << c.text;
}

TEST(Utf8Text, NextAndPreviousWalkWholeCharactersAndMalformedBytesOneByOne) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\x80z"; // a é € (stray continuation) z
    const int32 starts[] = {0, 1, 3, 6, 7, 8};
    int32 position = 0;
    for (size_t i = 1; i < std::size(starts); ++i) {
        position = Utf8Text::Next(text.data(), Length(text), position);
        EXPECT_EQ(starts[i], position);
    }
    for (size_t i = std::size(starts) - 1; i > 0; --i) {
        position = Utf8Text::Previous(text.data(), Length(text), position);
        EXPECT_EQ(starts[i - 1], position);
    }
    EXPECT_EQ(5, Utf8Text::CountCharacters(text.data(), Length(text)));
}

TEST(Utf8Text, OneLineDropsWhatALineCannotHold) {
    struct Case {
        std::string bytes;
        int32 limit;
        std::string expected;
    };
    const Case cases[] = {
        {std::string("na\0me", 5), 100, "name"},
        {"first\nsecond", 100, "first"},
        {"a\tb", 100, "a b"},
        {"\xC3\x28ok", 100, "(ok"},          // a lead byte without its continuation
        {"\xED\xA0\x80x", 100, "x"},         // an encoded surrogate
        {"\xC0\xAFx", 100, "x"},             // an overlong slash
        {"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9"}, // cut before the second é
        {"\x1B[1m\x7F", 100, "[1m"},
    };
    for (const Case& c : cases) {
        const std::string line = Utf8Text::OneLine(c.bytes.data(), c.bytes.size(), c.limit);
        EXPECT_EQ(c.expected, line);
        EXPECT_TRUE(Utf8Text::IsWellFormed(line.data(), line.size()));
    }
}

} // namespace
