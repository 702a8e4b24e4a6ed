#include "CORVEX/UtilityKit/FormatScan.h"

#include <cstring>

namespace {

constexpr int32 kMaxWidthDigits = 2; // widths and precisions up to 99

// Appends text with every '%' doubled, so that printf shows it as written.
void AppendLiteral(std::string& out, const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) {
        out += *p;
        if (*p == '%')
            out += '%';
    }
}

// Reads up to kMaxWidthDigits digits; false when more follow.
bool ReadDigits(const char*& p, std::string& out) {
    int32 digits = 0;
    while (*p >= '0' && *p <= '9' && digits++ < kMaxWidthDigits)
        out += *p++;
    return !(*p >= '0' && *p <= '9');
}

} // namespace

// strchr would find the terminator itself, so the end of the text is never a conversion.
bool IsFloatConversion(char c) {
    return c != 0 && std::strchr("fFeEgGaA", c) != nullptr;
}

bool IsIntegerConversion(char c) {
    return c != 0 && std::strchr("diuxXo", c) != nullptr;
}

ScannedNumberFormat ScanNumberFormat(const char* format, bool acceptFloat) {
    ScannedNumberFormat scanned;
    if (format == nullptr)
        return scanned;
    std::string& safe = scanned.format;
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
        ++scanned.sequences;
        const char* start = p++;
        std::string conversionText = "%";
        while (*p != 0 && std::strchr("-+ #0", *p) != nullptr)
            conversionText += *p++;
        bool valid = ReadDigits(p, conversionText);
        if (valid && *p == '.') {
            conversionText += *p++;
            valid = ReadDigits(p, conversionText);
        }
        std::string modifier;
        while (valid && *p != 0 && std::strchr("hlLqjzt", *p) != nullptr)
            modifier += *p++;
        const char c = *p;
        const bool fills = IsIntegerConversion(c) || (acceptFloat && IsFloatConversion(c));
        if (valid && scanned.conversion == 0 && fills) {
            scanned.conversion = c;
            scanned.lengthModifier = modifier;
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
    return scanned;
}
