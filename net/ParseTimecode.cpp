#include "net/ParseTimecode.h"

#include <cmath>

namespace {

// Far above any real field, low enough that hours x 3600 x 1000000 stays within 64 bits.
constexpr int64 kFieldLimit = 1000000000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal value read as atoi reads it (white space and a sign first), held below kFieldLimit.
int64 ReadNumber(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    int64 value = 0;
    while (IsDigit(*text)) {
        if (value < kFieldLimit)
            value = value * 10 + (*text - '0');
        ++text;
    }
    if (value > kFieldLimit)
        value = kFieldLimit;
    return negative ? -value : value;
}

// Past the digits at the position, then past one separator unless the text ends.
const char* SkipField(const char* text, bool separator) {
    while (IsDigit(*text))
        ++text;
    if (separator && *text != '\0')
        ++text;
    return text;
}

} // namespace

uint64* ParseTimecode(uint64* result, const char* text, float framesPerSecond) {
    if (result == nullptr)
        return result;
    if (text == nullptr)
        text = "";
    const int64 hours = ReadNumber(text);
    text = SkipField(text, true);
    const int64 minutes = ReadNumber(text);
    text = SkipField(text, true);
    const int64 seconds = ReadNumber(text);
    text = SkipField(text, false);
    const char mark = *text;
    if (mark != '\0')
        ++text;
    const int64 fraction = ReadNumber(text);

    int64 time = (hours * 3600 + minutes * 60 + seconds) * 1000000;
    if (mark == '.') {
        time += fraction * 10000;
    } else if (framesPerSecond > 0.0f && std::isfinite(framesPerSecond)) {
        // A frame part beyond 4e18 microseconds is ignored: with the fields' part (below 3.7e18 by the
        // field limit) the sum stays within 64 bits.
        const float frames = float(fraction) * 1000000.0f / framesPerSecond;
        if (std::fabs(frames) < 4.0e18f)
            time += int64(frames);
    }
    *result = time < 0 ? 0 : uint64(time);
    return result;
}
