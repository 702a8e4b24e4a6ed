#pragma once
// One number formatted by a printf-style format that comes from elsewhere ("%.2f", "%d pixels"): the
// first conversion receives the number in the type it expects (a floating conversion a double, an
// integer conversion the number rounded toward zero), so a format and a value of different kinds never
// meet in printf. Other '%' sequences are shown as written; widths and precisions are capped.

#include "CORVEX/UtilityKit/CxString.h"

CxString FormatNumber(const char* format, double value);
