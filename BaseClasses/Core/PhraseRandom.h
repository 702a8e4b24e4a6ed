#pragma once
// The repeatable random numbers of generators and variations: a 31-bit Galois shift register (feedback
// mask 0x1789FEB3) as one process-wide state and as per-record states, a xorshift128+ generator, and the
// factorial and permutation helpers with which orderings of up to twelve values are numbered and rebuilt.

#include "CORVEX/UtilityKit/CxTypes.h"

// `seed` keeps the value last given to SeedRandomState; draws advance `current`.
struct RandomState {
    uint32 seed = 0;
    uint32 current = 0;
};

// Not both words zero; owned and seeded by its user.
struct XorShiftState {
    uint64 s0 = 0;
    uint64 s1 = 0;
};

constexpr uint32 kRandomStartState = 0x29DEC231u;
constexpr uint32 kRandomFeedback = 0x1789FEB3u;
constexpr int32 kFactorialTableSize = 12;

// One step of the shift register.
constexpr uint32 RandomStep(uint32 state) {
    return (state << 1) ^ ((state & 0x40000000u) != 0 ? kRandomFeedback : 0u);
}

// Advances the process-wide state (atomically, so two threads never draw the same value) and returns it.
uint32 RandomNext();
// Puts the process-wide state back to its program-start value, so tests start from a known sequence.
void ResetGlobalRandomState();
// A value k / 32768, k in 0..32767, from the state (the process-wide one when null). A state whose low 31
// bits are 0 would stay 0 for ever; it is restarted from the process-wide sequence first.
float RandomUnit(RandomState* state);
// Sets both words; null is ignored.
void SeedRandomState(RandomState* state, uint32 seed);
// One xorshift128+ step (shifts 23, 17, 26): a value in [0, 1).
float RandomUnitXorShift(XorShiftState& state);

// The factorials are a constant table; the call remains for callers that build it before use.
void InitFactorialTable(int32 n);
// n! for 0 <= n <= 12, 12! for larger n, 1 below 0.
int32 Factorial(int32 n);
// Writes into values[0..n-1] the permutation of 1..n with lexicographic number index mod n! (index n! and
// 0 both stand for the identity). Leaves values untouched when null, n < 1, n > 12 or index < 1.
void PermutationFromIndex(int32* values, int32 n, int32 index);
// Steps values[1..n] to its lexicographic successor; values[0] is a work cell set to 0. hasNext becomes 0
// and the values stay when they held the last permutation.
void NextPermutation(int32 n, int32* values, int32& hasNext);
