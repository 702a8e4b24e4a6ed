#pragma once
// Colours by which the chord selector and the circle of fifths show chords: a ramp from red through amber
// to green shared by the consonance and fifths-distance colours. The colours computed from a chord are
// Chord members (ConsonanceColor, TonalityColor, TonalCenterDistanceColor).

#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxTypes.h"

// Red below 0, amber (0xFFFFE800) at 0.5, green at 1.0; above 1.0 and not-a-number give 0xFF5BEF71.
CxColor HarmonyColorRamp(float v);
// Steps around the circle of fifths from the tonal centre; 6 (the tritone) is the farthest.
CxColor FifthsDistanceColor(int32 steps);
