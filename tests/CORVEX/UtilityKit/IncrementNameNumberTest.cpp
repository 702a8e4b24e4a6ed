/*
 * Runs a table of names through the in-place increment, including names without a number, numbers
 * that gain a digit, and null.
 */
#include "CORVEX/UtilityKit/IncrementNameNumber.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(IncrementNameNumber, CountsTheRightmostNumberUp) {
    const struct {
        const char* name;
        const char* next;
    } cases[] = {
        {"Phrase", "Phrase002"},
        {"Phrase 1", "Phrase 2"},
        {"Phrase 9", "Phrase 10"},
        {"Take 99", "Take 100"},
        {"A19B", "A20B"},
        {"Take 3 (copy)", "Take 4 (copy)"},
        {"9", "10"},
        {"999999", "1000000"},
        {"", ""},
        {"v1.9", "v1.10"},
    };
    for (const auto& c : cases) {
        // The buffer is larger than any name needs, since the result can grow: "Phrase" gains
        // three characters.
        char buffer[64] = {};
        std::strcpy(buffer, c.name);
        IncrementNameNumber(buffer);
        EXPECT_STREQ(c.next, buffer) << c.name;
    }
    IncrementNameNumber(nullptr);
}
