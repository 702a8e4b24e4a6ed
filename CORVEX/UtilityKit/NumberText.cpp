#include "CORVEX/UtilityKit/NumberText.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32 kBudget = 8;
constexpr char kOverflowText[] = "Huge!";

void WriteCut(char* text, int32 maxLen, const char* source, int32 length) {
    if (text == nullptr || maxLen < 0)
        return;
    const int32 n = length < maxLen ? length : maxLen;
    std::memcpy(text, source, size_t(n));
    text[n] = 0;
}

void WriteCut(char* text, int32 maxLen, const char* source) {
    WriteCut(text, maxLen, source, int32(std::strlen(source)));
}

inline char DigitOf(double x) {
    return char('0' + int(std::fmod(x, 10.0)));
}

} // namespace

void FloatToText(float value, char* text, int32 maxLen) {
    double v = value;
    if (std::isnan(v)) {
        WriteCut(text, maxLen, "NaN");
        return;
    }
    const bool negative = v < 0;
    if (negative) {
        v = -v;
        if (v > 9999999.0) {
            WriteCut(text, maxLen, kOverflowText);
            return;
        }
    } else if (v > 99999999.0) {
        WriteCut(text, maxLen, kOverflowText);
        return;
    }

    // c counts the characters used of the budget: the point and the sign first.
    int32 c = negative ? 2 : 1;
    const double whole = std::floor(v);
    char integerDigits[16]; // right to left
    int32 digitCount = 0;
    integerDigits[digitCount++] = DigitOf(whole);
    ++c;
    double x = whole / 10.0;
    while (x >= 1.0 && c < kBudget) {
        integerDigits[digitCount++] = DigitOf(x);
        x /= 10.0;
        ++c;
    }

    char scratch[32];
    int32 length = 0;
    if (negative)
        scratch[length++] = '-';

    if (x >= 1.0) {
        // The bounds admit one integer digit more than fits beside the point: show the whole number
        // without the point rather than dropping its leading digit.
        while (x >= 1.0 && digitCount < int32(sizeof integerDigits)) {
            integerDigits[digitCount++] = DigitOf(x);
            x /= 10.0;
        }
        while (digitCount > 0)
            scratch[length++] = integerDigits[--digitCount];
        WriteCut(text, maxLen, scratch, length);
        return;
    }

    while (digitCount > 0)
        scratch[length++] = integerDigits[--digitCount];
    scratch[length++] = '.';

    const int32 fractionDigits = kBudget - c;
    if (fractionDigits > 0) {
        // Digits beyond the budget are dropped, not rounded into the last one.
        double m = (v - whole) * std::pow(10.0, fractionDigits);
        for (int32 k = fractionDigits - 1; k >= 0; --k) {
            if (m <= 0.0) {
                scratch[length + k] = '0';
            } else {
                scratch[length + k] = DigitOf(m);
                m /= 10.0;
            }
        }
        length += fractionDigits;
    }
    WriteCut(text, maxLen, scratch, length);
}

void IntToText(int32 value, char* text, int32 maxLen) {
    if (value >= 100000000) {
        WriteCut(text, maxLen, kOverflowText);
        return;
    }
    char scratch[16];
    int32 length = 0;
    int64 magnitude = value;
    if (value < 0) {
        scratch[length++] = '-';
        magnitude = -magnitude;
        // Ten digits would need a first digit above 9.
        if (magnitude >= 1000000000) {
            WriteCut(text, maxLen, kOverflowText);
            return;
        }
    }
    bool started = false;
    for (int64 divisor = 100000000; divisor >= 1; divisor /= 10) {
        const int64 digit = magnitude / divisor;
        magnitude %= divisor;
        if (digit > 0)
            started = true;
        if (started)
            scratch[length++] = char('0' + digit);
    }
    if (!started)
        scratch[length++] = '0';
    WriteCut(text, maxLen, scratch, length);
}
