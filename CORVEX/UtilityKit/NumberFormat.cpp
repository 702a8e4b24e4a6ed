#include "CORVEX/UtilityKit/NumberFormat.h"

#include "CORVEX/UtilityKit/FormatScan.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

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
    const ScannedNumberFormat scanned = ScanNumberFormat(format, true);
    const std::string& safe = scanned.format;
    const char conversion = scanned.conversion;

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
