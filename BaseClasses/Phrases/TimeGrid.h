#pragma once
// The tick time base and the grid snapping that editors, generators, variations and controller lanes share.
// Grids are powers of two (multiples of the division) or the triplet grids 170, 85 and 42, whose points are
// the thirds (sixths) of a 512- or 256-tick block rounded to whole ticks; each block starts again on the
// grid.

#include "CORVEX/UtilityKit/CxTypes.h"

using Tick = int32;

constexpr Tick kTicksPerBeat = 256;
constexpr Tick kTicksPerWholeNote = 1024;

// Triplet divisions: quarter, eighth and sixteenth-note triplets.
constexpr int32 kQuarterTriplet = 170;
constexpr int32 kEighthTriplet = 85;
constexpr int32 kSixteenthTriplet = 42;

// Nearest grid point (a remainder of exactly half goes up), the point at or below, the point at or above.
// A division of 1 or less returns the tick unchanged. On the sixteenth-note triplet grid the floor and
// ceiling boundaries lie at the multiples of 42, not at the grid points 43, 85, 128, 171 and 213.
Tick SnapTimeRound(Tick tick, int32 division);
Tick SnapTimeFloor(Tick tick, int32 division);
Tick SnapTimeCeil(Tick tick, int32 division);

// The next beat when the tick lies within threshold ticks before it, else the tick. A negative threshold
// stands for the setting "midi_analysis_allowed_imprecision".
Tick SnapToNextBeat(Tick tick, int32 threshold);
