#include "CORVEX/UtilityKit/CxRandom.h"

#include <mutex>

namespace {

constexpr int32 kTableSize = 97;

struct RanmarState {
    float table[kTableSize] = {};
    int32 first = 0;
    int32 second = 0;
    float c = 0.0f;
    float cd = 0.0f;
    float cm = 0.0f;
    bool seeded = false;
};

// The lock keeps concurrent draws from stepping a lag index past the table's end.
std::mutex& StateLock() {
    static std::mutex lock;
    return lock;
}

RanmarState& State() {
    static RanmarState state;
    return state;
}

void SeedLocked(RanmarState& state, int32 ij, int32 kl) {
    if (ij < 0 || ij > kRanmarMaxSeedIJ || kl < 0 || kl > kRanmarMaxSeedKL) {
        ij = kRanmarDefaultSeedIJ;
        kl = kRanmarDefaultSeedKL;
    }
    int32 i = (ij / 177) % 177 + 2;
    int32 j = ij % 177 + 2;
    int32 k = (kl / 169) % 178 + 1;
    int32 l = kl % 169;
    for (float& entry : state.table) {
        float s = 0.0f;
        float t = 0.5f;
        for (int32 bit = 0; bit < 24; ++bit) {
            const int32 m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32)
                s += t;
            t *= 0.5f;
        }
        entry = s;
    }
    state.c = 362436.0f / 16777216.0f;
    state.cd = 7654321.0f / 16777216.0f;
    state.cm = 16777213.0f / 16777216.0f;
    state.first = kTableSize - 1;
    state.second = 32;
    state.seeded = true;
}

float DrawLocked(RanmarState& state) {
    if (!state.seeded)
        SeedLocked(state, kRanmarDefaultSeedIJ, kRanmarDefaultSeedKL);
    float u = state.table[state.first] - state.table[state.second];
    if (u < 0.0f)
        u += 1.0f;
    state.table[state.first] = u;
    if (--state.first < 0)
        state.first = kTableSize - 1;
    if (--state.second < 0)
        state.second = kTableSize - 1;
    state.c -= state.cd;
    if (state.c < 0.0f)
        state.c += state.cm;
    u -= state.c;
    if (u < 0.0f)
        u += 1.0f;
    return u;
}

} // namespace

void RanmarSeed(int32 ij, int32 kl) {
    std::lock_guard<std::mutex> guard(StateLock());
    SeedLocked(State(), ij, kl);
}

void RanmarSeedDefault() {
    RanmarSeed(kRanmarDefaultSeedIJ, kRanmarDefaultSeedKL);
}

float RanmarUniform() {
    std::lock_guard<std::mutex> guard(StateLock());
    return DrawLocked(State());
}

void RanmarFill(float* values, int32 count) {
    if (values == nullptr || count < 1)
        return;
    std::lock_guard<std::mutex> guard(StateLock());
    RanmarState& state = State();
    for (int32 n = 0; n < count; ++n)
        values[n] = DrawLocked(state);
}

int32 RandomInit() {
    RanmarSeedDefault();
    return 0;
}

void RanmarReset() {
    std::lock_guard<std::mutex> guard(StateLock());
    State() = RanmarState();
}
