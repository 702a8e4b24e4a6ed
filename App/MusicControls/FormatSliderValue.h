#pragma once
// The value texts of sliders: printf-style formats extended by slider tokens, searched in this order and
// the first one found decides:
//   "%s"   note name of (whole value) & 127 ("C-1" .. "G9")
//   "%8s"  beat text of the whole value as an int16 count of eighths, with " beat" or " beats"
//   "%8S"  the same without the word
//   "%4B"  (whole value as int16) x 0.25 as "%.2f"
//   "%0F"  value x 100 as "%.0f";  "%0R" (1 - value) x 100 as "%.0f"
//   "%.0f" floor(value + 0.5)
//   "%0dB" the value as "%.1f", or a minus and the infinity sign for -60 and below
// Without a token the value fills the first number conversion. Only the one conversion the token or
// rule names receives an argument: every other '%' sequence of the format is shown as written, and "%%"
// is a percent sign. Formats may come from outside (a plug-in's parameter names reach the labels), so
// none ever reaches printf whole. Formats are read up to 255 bytes and texts are at most 255 bytes.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

constexpr int32 kSliderTextLimit = 255;

void FormatSliderValue(CxString* out, const char* format, float value);
// Two values: the tokens "%s", "%8s", "%8S", "%4B" and "%0F" fill their first two occurrences; without a
// token the first two number conversions get the two values.
void FormatSliderValues(CxString* out, const char* format, float value1, float value2);

// The beat text of a count of eighths: 4 " 1/2 beat", 8 "1 beat", 12 "1 1/2 beats", 0 "0 beats".
CxString SliderBeatText(int32 eighths, bool withWord);
// "C4" for 60.
CxString SliderNoteName(int32 note);

// The text for two values derived from a one-value format: its first conversion, a hyphen and the
// conversion again ("Vel: %.0f" gives "Vel: %.0f-%.0f"); a slider token is repeated whole. Without a
// conversion the text itself. withStrings lets "%s" count (main texts).
CxString TwoValueSliderText(const CxString& text, bool withStrings);
// A label made safe for a format: every '%' doubled.
CxString EscapeSliderLabel(const char* label);
// A slider's main text: the label (its '%' doubled), then ": " unless it ends with ':' (then " ") or a
// space (then nothing), then the format; without a label the format alone. Null texts read as empty.
CxString ComposeSliderMainText(const char* label, const char* format);
