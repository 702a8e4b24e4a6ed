#pragma once
// Numbers written into short fixed-width texts. The buffer holds maxLen + 1 characters; the text is cut to
// maxLen characters and always terminated. Values that do not fit the width read "Huge!".

#include "CORVEX/UtilityKit/CxTypes.h"

// At most 8 characters including the point: 3.25 -> "3.250000", -1.5 -> "-1.50000", 1234567 -> "1234567.".
void FloatToText(float value, char* text, int32 maxLen);

// Decimal digits: 42 -> "42", 0 -> "0", -7 -> "-7"; 100000000 and above (or -1000000000 and below) ->
// "Huge!".
void IntToText(int32 value, char* text, int32 maxLen);
