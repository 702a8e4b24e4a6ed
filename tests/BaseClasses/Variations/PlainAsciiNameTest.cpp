#include "BaseClasses/Variations/PlainAsciiName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Plain(std::string text) {
    MakePlainAsciiName(text.data());
    return std::string(text.c_str());
}

TEST(PlainAsciiNameTest, QuotesAndBytesAbove127Become7BitText) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"Big \"Fat\" Bass", "Big 'Fat' Bass"},
        // Latin-1 bytes.
        {"Tr\xE8s \xC9l\xE9gant", "Tres Elegant"},
        {"Gar\xE7on Ma\xF1"
         "ana \xB5",
         "Gar?on Ma?ana u"},
        // UTF-8 sequences: accented letters fold, others become one question mark each.
        {"Caf\xC3\xA9 \xC3\x89t\xC3\xA9", "Cafe Ete"},
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "?od?"},
        {"Piano \xE2\x99\xAA", "Piano ?"},
        // A backslash stays and the byte it escapes is filtered.
        {"Say \\\"hi\\\"", "Say \\'hi\\'"},
        {"Tail\\", "Tail\\"},
        {"", ""},
        // A name stays on its record's line.
        {"Line\r\nbreak\tTab", "Line  break Tab"},
        // Latin-1 letters without a plain form, and other bytes above 127.
        {"\xe7\xf1\xd8\xdf\xff\x80\xa9", "???????"},
        // A lead byte without its continuation is a Latin-1 letter.
        {"\xC3"
         "A",
         "AA"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Plain(row.in), row.out) << row.in;
}

TEST(PlainAsciiNameTest, LatinOneNamesKeepTheirLength) {
    std::string name = "\xC0\xC8\xCC\xD2\xD9\xE0\xE8\xEC\xF2\xF9\"\xFF";
    const size_t length = name.size();
    MakePlainAsciiName(name.data());
    EXPECT_EQ(std::string(name.c_str()), "AEIOUaeiou'?");
    EXPECT_EQ(std::string(name.c_str()).size(), length);
    MakePlainAsciiName(nullptr);
}

} // namespace
