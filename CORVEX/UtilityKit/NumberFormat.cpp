#include "CORVEX/UtilityKit/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32 kMaxWidthDigits = 2; // widths and precisions up to 99

// strchr would find the terminator itself, so the end of the text is never a conversion.
bool IsFloatConversion(char c) {
    return c != 0 && std::strchr("fFeEgGaA", c) != nullptr;
}
bool IsIntegerConversion(char c) {
    return c != 0 && std::strchr("diuxXo", c) != nullptr;
}

// Appends text with every '%' doubled, so that printf shows it as written.
void AppendLiteral(std::string& out, const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) {
        out += *p;
        if (*p == '%')
            out += '%';
    }
}

long long ToInteger(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 9.2e18)
        return 9200000000000000000LL;
    if (value <= -9.2e18)
        return -9200000000000000000LL;
    return static_cast<long long>(value);
}

} // namespace

CxString FormatNumber(const char* format, double value) {
    if (format == nullptr)
        return CxString();
    std::string safe;
    char conversion = 0;
    const char* p = format;
    while (*p != 0) {
        if (*p != '%') {
            safe += *p++;
            continue;
        }
        if (p[1] == '%') {
            safe += "%%";
            p += 2;
            continue;
        }
        const char* start = p++;
        std::string conversionText = "%";
        while (*p != 0 && std::strchr("-+ #0", *p) != nullptr)
            conversionText += *p++;
        int32 digits = 0;
        while (*p >= '0' && *p <= '9' && digits++ < kMaxWidthDigits)
            conversionText += *p++;
        bool valid = !(*p >= '0' && *p <= '9');
        if (valid && *p == '.') {
            conversionText += *p++;
            digits = 0;
            while (*p >= '0' && *p <= '9' && digits++ < kMaxWidthDigits)
                conversionText += *p++;
            valid = !(*p >= '0' && *p <= '9');
        }
        while (valid && *p != 0 && std::strchr("hlLqjzt", *p) != nullptr)
            ++p; // length modifiers are chosen below to match the argument
        const char c = *p;
        if (valid && conversion == 0 && (IsFloatConversion(c) || IsIntegerConversion(c))) {
            conversion = c;
            if (IsIntegerConversion(c))
                conversionText += "ll";
            conversionText += c;
            safe += conversionText;
            ++p;
        } else {
            // Not a conversion we fill: shown as written, up to and including its last character.
            if (c != 0)
                ++p;
            AppendLiteral(safe, start, p);
        }
    }

    char small[128];
    int needed;
    const long long integer = ToInteger(value);
    if (conversion == 0)
        needed = std::snprintf(small, sizeof small, safe.c_str(), 0);
    else if (IsFloatConversion(conversion))
        needed = std::snprintf(small, sizeof small, safe.c_str(), value);
    else
        needed = std::snprintf(small, sizeof small, safe.c_str(), integer);
    if (needed < 0)
        return CxString();
    if (size_t(needed) < sizeof small)
        return CxString(small);
    std::string large(size_t(needed) + 1, '\0');
    if (conversion == 0)
        std::snprintf(large.data(), large.size(), safe.c_str(), 0);
    else if (IsFloatConversion(conversion))
        std::snprintf(large.data(), large.size(), safe.c_str(), value);
    else
        std::snprintf(large.data(), large.size(), safe.c_str(), integer);
    return CxString(large.c_str());
}
