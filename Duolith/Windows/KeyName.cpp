/*
 * Turns a key code into display text, trying the table of named keys first, then the function
 * keys, then printable characters, and last the bare number.
 */
#include "Duolith/Windows/KeyName.h"

#include <cstdio>
#include <cstring>

namespace {

struct NamedKey {
    int32 key;
    const char* name;
};

constexpr NamedKey kNamedKeys[] = {
    {0, "Unknown"},    {1, "Home"},     {4, "End"},        {5, "Insert"},     {8, "Backspace"},
    {9, "Tab"},        {11, "Page Up"}, {12, "Page Down"}, {13, "Return"},    {26, "Substitute"},
    {27, "Escape"},    {28, "Left"},    {29, "Right"},     {30, "Up"},        {31, "Down"},
    {32, "Space"},     {127, "Delete"}, {186, ";"},        {187, "="},        {188, ","},
    {189, "-"},        {190, "."},      {191, "/"},        {192, "`"},        {219, "["},
    {220, "\\"},       {221, "]"},      {222, "'"},        {0x200D, "Print"}, {0x200E, "Scroll"},
    {0x200F, "Pause"},
};

// The range covers F1 to F15 without gaps, so the number follows from the distance to the first
// code: 0x100C gives 11 + 1, "F12".
constexpr int32 kFirstFunctionKey = 0x1001;
constexpr int32 kLastFunctionKey = 0x100F;

} // namespace

// The table must be searched before the ranges. Code 190 gives "." from the table, 65 gives "A" as
// a character, and 200, found in neither, gives "[200]".
void GetKeyName(int32 key, char* buffer) {
    for (const NamedKey& named : kNamedKeys) {
        if (named.key == key) {
            std::snprintf(buffer, kKeyNameSize, "%s", named.name);
            return;
        }
    }
    if (key >= kFirstFunctionKey && key <= kLastFunctionKey)
        std::snprintf(buffer, kKeyNameSize, "F%d", int(key - kFirstFunctionKey + 1));
    else if (key >= 33 && key <= 126)
        std::snprintf(buffer, kKeyNameSize, "%c", char(key));
    else
        std::snprintf(buffer, kKeyNameSize, "[%d]", int(key));
}
