#pragma once
// The one reading of a printf-style format that comes from elsewhere and is to show a single number:
// it finds the conversion that will receive the number and rewrites everything else so that printf shows
// it as written. FormatNumber and CxString's integer constructor both format through it, so no caller's
// format ever meets an argument of another kind in printf.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

struct ScannedNumberFormat {
    // Ready for printf with one argument: a long long for an integer conversion (the length modifier is
    // replaced by "ll"), a double for a floating one, an unused int when no conversion is filled. Every
    // other '%' sequence is escaped; widths and precisions above 99 make a sequence shown as written.
    std::string format;
    // The conversion character that receives the number, 0 when none does.
    char conversion = 0;
    // The length modifier that stood before it ("", "h", "hh", "l", ...).
    std::string lengthModifier;
    // Every '%' sequence other than "%%" that the format holds, the filled one included.
    int32 sequences = 0;
};

// Fills the first integer conversion (d i u x X o), or also a floating one (f F e E g G a A) when
// acceptFloat. A null format reads as the empty one.
ScannedNumberFormat ScanNumberFormat(const char* format, bool acceptFloat);

bool IsIntegerConversion(char c);
bool IsFloatConversion(char c);
