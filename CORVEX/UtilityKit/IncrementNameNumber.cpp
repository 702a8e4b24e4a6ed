/*
 * Counts up the rightmost run of digits directly in the caller's buffer, carrying from right to
 * left as on paper. A name without digits first gets a number, which the same loop then raises.
 */
#include "CORVEX/UtilityKit/IncrementNameNumber.h"

#include <cstring>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void IncrementNameNumber(char* text) {
    if (text == nullptr || text[0] == '\0')
        return;
    size_t length = std::strlen(text);
    size_t last = length;
    for (size_t i = length; i-- > 0;) {
        if (IsDigit(text[i])) {
            last = i;
            break;
        }
    }
    if (last == length) {
        // Four bytes, so the terminator is copied too.
        std::memcpy(text + length, "001", 4);
        length += 3;
        last = length - 1;
    }
    for (size_t i = last;; --i) {
        if (text[i] != '9') {
            ++text[i];
            return;
        }
        text[i] = '0';
        // With "Take 99" both nines become 0, then the move shifts "00" and the terminator right,
        // giving "Take 100".
        if (i == 0 || !IsDigit(text[i - 1])) {
            // The carry leaves the run of digits: a "1" goes in front of it.
            std::memmove(text + i + 1, text + i, length - i + 1);
            text[i] = '1';
            return;
        }
    }
}
