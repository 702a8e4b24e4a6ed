#pragma once
// The framework's uniform random numbers in [0, 1): a lagged Fibonacci generator (lags 97 and 33) combined
// with an arithmetic sequence, in 32-bit floats. Every value is a multiple of 2^-24, so a seed gives the
// same sequence on every machine. One process-wide state; draws are serialised by a lock.

#include "CORVEX/UtilityKit/CxTypes.h"

constexpr int32 kRanmarDefaultSeedIJ = 1802;
constexpr int32 kRanmarDefaultSeedKL = 9373;
constexpr int32 kRanmarMaxSeedIJ = 31328;
constexpr int32 kRanmarMaxSeedKL = 30081;

// Seeds the state and restarts the sequence. A pair outside 0..31328, 0..30081 is replaced by the
// default pair 1802, 9373.
void RanmarSeed(int32 ij, int32 kl);
void RanmarSeedDefault();
// The next number; seeds with the default pair first when the state has never been seeded.
float RanmarUniform();
// Stores the next count numbers (the values count calls of RanmarUniform would give); nothing for
// count < 1. An unseeded state is seeded with the default pair first.
void RanmarFill(float* values, int32 count);
// Seeds with the default pair; always 0. The program entry calls it once at start-up.
int32 RandomInit();
// Returns the state to its program-start form (unseeded), so tests start from a known state.
void RanmarReset();
