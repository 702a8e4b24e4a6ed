/*
 * Looks up a table of codes with GetKeyName: named keys, a letter, a backslash, and codes without
 * a name, which come out as their decimal number in brackets, down to the smallest int32.
 */
#include "Duolith/Windows/KeyName.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(KeyNameTest, NamesEveryCode) {
    const std::pair<int32, const char*> cases[] = {{12, "Page Down"},  {0x100C, "F12"},
                                                   {97, "a"},          {200, "[200]"},
                                                   {220, "\\"},        {-2147483647 - 1, "[-2147483648]"},
                                                   {0x200E, "Scroll"}, {0, "Unknown"}};
    for (const auto& [key, name] : cases) {
        char buffer[kKeyNameSize];
        GetKeyName(key, buffer);
        EXPECT_STREQ(buffer, name);
    }
}

} // namespace
