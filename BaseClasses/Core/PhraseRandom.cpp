/*
 * Draws from the shift register and the xorshift generator, and numbers permutations.
 * Shift-register draws step either the shared atomic word or a caller's record, and UnitFromWord
 * scales the low 15 bits. A record stuck at zero refills itself from the shared word, so that draw
 * advances both. The permutation functions use no random state.
 */
#include "BaseClasses/Core/PhraseRandom.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<uint32> gRandomState{kRandomStartState};

constexpr int32 kFactorials[kFactorialTableSize + 1] = {1,    1,     2,      6,       24,       120,      720,
                                                        5040, 40320, 362880, 3628800, 39916800, 479001600};

float UnitFromWord(uint32 word) {
    return float(word & 0x7FFFu) * (1.0f / 32768.0f);
}

} // namespace

uint32 RandomNext() {
    uint32 old = gRandomState.load(std::memory_order_relaxed);
    uint32 next = RandomStep(old);
    // A failed exchange loads the current value into old, so next must be computed again from it.
    while (!gRandomState.compare_exchange_weak(old, next, std::memory_order_relaxed))
        next = RandomStep(old);
    return next;
}

void ResetGlobalRandomState() {
    gRandomState.store(kRandomStartState, std::memory_order_relaxed);
}

float RandomUnit(RandomState* state) {
    if (state == nullptr)
        return UnitFromWord(RandomNext());
    // Bit 31 is left out because the next shift drops it: 0x80000000 would step to 0 as well.
    if ((state->current & 0x7FFFFFFFu) == 0)
        state->current = RandomNext();
    state->current = RandomStep(state->current);
    return UnitFromWord(state->current);
}

void SeedRandomState(RandomState* state, uint32 seed) {
    if (state == nullptr)
        return;
    state->seed = seed;
    state->current = seed;
}

float RandomUnitXorShift(XorShiftState& state) {
    const uint64 oldS1 = state.s1;
    const uint64 x = state.s0 ^ (state.s0 << 23);
    const uint64 n = x ^ oldS1 ^ (x >> 17) ^ (oldS1 >> 26);
    state.s0 = oldS1;
    state.s1 = n;
    const float value = float(uint32((oldS1 + n) & 0x7FFFFFFFu)) * (1.0f / 2147483648.0f);
    // The conversion rounds the largest 31-bit values up to 1.0; callers scale by counts.
    return value < 1.0f ? value : 0x1.fffffep-1f;
}

void InitFactorialTable(int32) {}

int32 Factorial(int32 n) {
    if (n < 0)
        return 1;
    return kFactorials[std::min(n, kFactorialTableSize)];
}

void PermutationFromIndex(int32* values, int32 n, int32 index) {
    if (values == nullptr || n < 1 || n > kFactorialTableSize || index < 1)
        return;
    const int32 number = index % kFactorials[n];
    int32 a[kFactorialTableSize + 1] = {};
    a[n] = 1;
    // Builds from the right, each pass placing q + 1 and lifting the later values above q to keep
    // them distinct. For n = 3 and number 3, the passes give 2,1 and then 2,3,1.
    for (int32 i = 0; i <= n - 2; ++i) {
        const int32 q = (number % kFactorials[i + 2]) / kFactorials[i + 1];
        a[n - 1 - i] = q + 1;
        for (int32 j = n - i; j <= n; ++j) {
            if (a[j] > q)
                ++a[j];
        }
    }
    std::copy(a + 1, a + n + 1, values);
}

void NextPermutation(int32 n, int32* values, int32& hasNext) {
    hasNext = 0;
    if (values == nullptr || n < 1)
        return;
    values[0] = 0;
    int32 i = n - 1;
    while (i > 0 && values[i] >= values[i + 1])
        --i;
    if (i == 0)
        return;
    hasNext = 1;
    // The tail after i is descending, so the last larger value is the smallest one that fits, and
    // reversing makes the tail ascending: 1,3,2 becomes 2,3,1 and then 2,1,3.
    int32 j = n;
    while (values[j] <= values[i])
        --j;
    std::swap(values[i], values[j]);
    std::reverse(values + i + 1, values + n + 1);
}
