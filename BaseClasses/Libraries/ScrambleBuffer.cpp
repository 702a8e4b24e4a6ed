#include "BaseClasses/Libraries/ScrambleBuffer.h"

#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Each byte is XORed with a key byte that always has bit 7 set (so ASCII lands at 0x80 and above) and
// whose low seven bits run through a fixed 32-bit linear congruential sequence; XOR makes it self-inverse.
constexpr uint32 kScrambleSeed = 0x5EC7A11Du;
constexpr uint32 kScrambleMultiplier = 1664525u;
constexpr uint32 kScrambleIncrement = 1013904223u;

// The sequence is computed in kLanes interleaved copies, each stepping kLanes places at once, so that the
// steps do not wait on each other: the same keys, several times faster on large files.
constexpr uint32 kLanes = 16;

struct Step {
    uint32 multiplier;
    uint32 increment;
};

// n steps of the sequence as one: state * multiplier + increment.
constexpr Step StepsOf(uint32 n) {
    Step step{1u, 0u};
    for (uint32 i = 0; i < n; ++i)
        step = {step.multiplier * kScrambleMultiplier,
                step.increment * kScrambleMultiplier + kScrambleIncrement};
    return step;
}

constexpr Step kLaneStep = StepsOf(kLanes);

uint32 Next(uint32 state) {
    return state * kScrambleMultiplier + kScrambleIncrement;
}

} // namespace

// A long composition's image is scrambled at every version stored and restored at every undo: where the
// processor has the wider vector unit, a copy of the loops built for it runs (the keys are the same). The
// copy is chosen here at the call, not by the loader: a loader's resolver runs before ThreadSanitizer has
// started, and one compiler exports a cloned function only under its resolver's name.
#if defined(__x86_64__)
#define VELLATONE_SCRAMBLE_WIDE 1
#endif

namespace {

// key[j] keys the byte j places ahead of the first.
[[gnu::always_inline]] inline void FirstKeys(uint32 (&key)[kLanes]) {
    uint32 state = kScrambleSeed;
    for (uint32 j = 0; j < kLanes; ++j) {
        state = Next(state);
        key[j] = state;
    }
}

// Pointer and size_t steps, so that the lanes become one vector operation; inlined into each processor's
// copy of the callers. The bytes past the last whole group of lanes are keyed one by one.
[[gnu::always_inline]] inline void ScrambleInPlace(uint8* data, uint32 length) {
    uint32 key[kLanes];
    FirstKeys(key);
    uint8* p = data;
    uint8* const end = data + length;
    for (; size_t(end - p) >= kLanes; p += kLanes) {
        for (size_t j = 0; j < kLanes; ++j) {
            p[j] ^= uint8(0x80u | (key[j] >> 25));
            key[j] = key[j] * kLaneStep.multiplier + kLaneStep.increment;
        }
    }
    for (uint32 state = key[0]; p < end; ++p) {
        *p ^= uint8(0x80u | (state >> 25));
        state = Next(state);
    }
}

[[gnu::always_inline]] inline void ScrambleCopy(const uint8* __restrict from, uint8* __restrict to,
                                                uint32 length) {
    uint32 key[kLanes];
    FirstKeys(key);
    size_t i = 0;
    for (; length - i >= kLanes; i += kLanes) {
        for (size_t j = 0; j < kLanes; ++j) {
            to[i + j] = from[i + j] ^ uint8(0x80u | (key[j] >> 25));
            key[j] = key[j] * kLaneStep.multiplier + kLaneStep.increment;
        }
    }
    for (uint32 state = key[0]; i < length; ++i) {
        to[i] = from[i] ^ uint8(0x80u | (state >> 25));
        state = Next(state);
    }
}

int32 Processed(uint32 length) {
    return int32(length > 0x7FFFFFFFu ? 0x7FFFFFFFu : length);
}

} // namespace

namespace {

[[gnu::always_inline]] inline int32 ScrambleBufferBody(uint8* data, uint32 length) {
    if (data == nullptr || length == 0)
        return -1;
    ScrambleInPlace(data, length);
    return Processed(length);
}

[[gnu::always_inline]] inline int32 ScrambleBufferIntoBody(const uint8* from, uint8* to, uint32 length) {
    if (from == nullptr || to == nullptr || length == 0)
        return -1;
    if (from == to)
        ScrambleInPlace(to, length);
    else
        ScrambleCopy(from, to, length);
    return Processed(length);
}

#if defined(VELLATONE_SCRAMBLE_WIDE)
// The wide unit keys 32 bytes a step with the sequence's 32 interleaved copies in four registers, narrowed
// to bytes by packing: the compiler's own vectors of the loop above narrow each lane alone, at several
// times the instructions a byte. The bytes past the last group of 32 go to the common loop, from the keys
// they are at.
constexpr uint32 kWideLanes = 32;
constexpr Step kWideStep = StepsOf(kWideLanes);

__attribute__((target("avx2"))) size_t WideScrambleGroups(const uint8* from, uint8* to, size_t length,
                                                          uint32* nextState) {
    alignas(32) uint32 first[kWideLanes];
    uint32 state = kScrambleSeed;
    for (uint32& key : first) {
        state = Next(state);
        key = state;
    }
    __m256i keys[4];
    for (int i = 0; i < 4; ++i)
        keys[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(first + 8 * i));
    const __m256i multiplier = _mm256_set1_epi32(int32(kWideStep.multiplier));
    const __m256i increment = _mm256_set1_epi32(int32(kWideStep.increment));
    const __m256i high = _mm256_set1_epi8(char(0x80));
    // Packing interleaves the registers' 128-bit halves four bytes at a time; this puts them back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    for (; length - i >= kWideLanes; i += kWideLanes) {
        const __m256i low =
            _mm256_packus_epi32(_mm256_srli_epi32(keys[0], 25), _mm256_srli_epi32(keys[1], 25));
        const __m256i upper =
            _mm256_packus_epi32(_mm256_srli_epi32(keys[2], 25), _mm256_srli_epi32(keys[3], 25));
        const __m256i bytes =
            _mm256_or_si256(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, upper), order), high);
        const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_xor_si256(data, bytes));
        for (__m256i& key : keys)
            key = _mm256_add_epi32(_mm256_mullo_epi32(key, multiplier), increment);
    }
    // The first lane's key is the one of the byte at i.
    *nextState = uint32(_mm256_extract_epi32(keys[0], 0));
    return i;
}

// The keys from state on, for the bytes the groups left.
void ScrambleTail(const uint8* from, uint8* to, size_t length, uint32 state) {
    for (size_t i = 0; i < length; ++i) {
        to[i] = from[i] ^ uint8(0x80u | (state >> 25));
        state = Next(state);
    }
}

__attribute__((target("avx2"))) int32 WideScrambleBufferInto(const uint8* from, uint8* to, uint32 length) {
    if (from == nullptr || to == nullptr || length == 0)
        return -1;
    uint32 state = 0;
    const size_t done = WideScrambleGroups(from, to, length, &state);
    if (done == 0)
        return ScrambleBufferIntoBody(from, to, length);
    ScrambleTail(from + done, to + done, length - done, state);
    return Processed(length);
}

__attribute__((target("avx2"))) int32 WideScrambleBuffer(uint8* data, uint32 length) {
    return WideScrambleBufferInto(data, data, length);
}

bool HasWideUnit() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

int32 ScrambleBuffer(uint8* data, uint32 length) {
#if defined(VELLATONE_SCRAMBLE_WIDE)
    if (HasWideUnit())
        return WideScrambleBuffer(data, length);
#endif
    return ScrambleBufferBody(data, length);
}

int32 ScrambleBufferInto(const uint8* from, uint8* to, uint32 length) {
#if defined(VELLATONE_SCRAMBLE_WIDE)
    if (HasWideUnit())
        return WideScrambleBufferInto(from, to, length);
#endif
    return ScrambleBufferIntoBody(from, to, length);
}
