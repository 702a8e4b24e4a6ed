/*
 * Moves ticks onto a time grid by rounding, flooring or ceiling. The three public snap functions
 * just pick a mode and hand over to Snap, which uses remainder tables for the triplet divisions, a
 * bit mask for powers of two and floor division for other values. Sums are formed in 64 bits and
 * cut to 32 at the end, so a result past the tick range wraps. SnapToNextBeat works apart from
 * these and either moves a tick forward to a beat or leaves it alone.
 */
#include "BaseClasses/Phrases/TimeGrid.h"

#include "BaseClasses/Settings/ModelSettings.h"

#include "BaseClasses/Harmony/PitchMath.h"

namespace {

enum class SnapKind { kRound, kFloor, kCeil };

bool IsPowerOfTwo(int32 value) {
    return value > 0 && (value & (value - 1)) == 0;
}

// Two's complement arithmetic in unsigned form, so ticks near the ends of the range wrap instead of
// overflowing.
Tick MaskToGrid(int64 value, int32 division) {
    // Negating a power of two gives a mask with the low bits clear. With 64, rounding 100 masks
    // 132 down to 128, and flooring -1 gives -64, so negative ticks go down and not toward zero.
    return Tick(int32(uint32(uint64(value)) & uint32(-uint32(division))));
}

struct Step {
    int32 last; // the highest remainder of this step
    // Distance from the block start to the grid point. The last round and ceiling steps hold the
    // whole block length, which lands on the start of the next block.
    int32 offset;
};

// Remainder ladders of the triplet grids, inclusive upper bounds in ascending order.
constexpr Step kRound170[] = {{84, 0}, {255, 170}, {426, 340}, {511, 512}};
constexpr Step kRound85[] = {{41, 0}, {127, 85}, {213, 170}, {255, 256}};
constexpr Step kRound42[] = {{20, 0}, {62, 43}, {104, 85}, {146, 128}, {188, 171}, {234, 213}, {255, 256}};
constexpr Step kFloor170[] = {{169, 0}, {339, 170}, {511, 340}};
constexpr Step kFloor85[] = {{84, 0}, {169, 85}, {255, 170}};
// A floored tick can end up to three ticks above the input here: remainder 168 gives 171.
constexpr Step kFloor42[] = {{41, 0}, {83, 43}, {125, 85}, {167, 128}, {209, 171}, {255, 213}};
constexpr Step kCeil170[] = {{0, 0}, {170, 170}, {340, 340}, {511, 512}};
constexpr Step kCeil85[] = {{0, 0}, {85, 85}, {170, 170}, {255, 256}};
constexpr Step kCeil42[] = {{0, 0}, {42, 43}, {84, 85}, {126, 128}, {168, 171}, {210, 213}, {255, 256}};

// The first step whose bound reaches the remainder wins, so the bounds must ascend. Each table
// ends at the highest remainder of its block, which leaves the final return as a fallback.
template <size_t N> int32 OffsetFor(const Step (&steps)[N], int32 remainder) {
    for (const Step& step : steps) {
        if (remainder <= step.last)
            return step.offset;
    }
    return steps[N - 1].offset;
}

Tick SnapTriplet(Tick tick, int32 division, SnapKind kind) {
    const int32 block = division == kQuarterTriplet ? 512 : 256;
    // The mask gives 0 to block - 1 for negative ticks too: on the 85 grid, tick -10 has remainder
    // 246 and base -256, and rounds by 256 to 0.
    const int32 remainder = int32(uint32(tick) & uint32(block - 1));
    const int64 base = int64(tick) - remainder;
    int32 offset = 0;
    switch (kind) {
    case SnapKind::kRound:
        offset = division == kQuarterTriplet  ? OffsetFor(kRound170, remainder)
                 : division == kEighthTriplet ? OffsetFor(kRound85, remainder)
                                              : OffsetFor(kRound42, remainder);
        break;
    case SnapKind::kFloor:
        offset = division == kQuarterTriplet  ? OffsetFor(kFloor170, remainder)
                 : division == kEighthTriplet ? OffsetFor(kFloor85, remainder)
                                              : OffsetFor(kFloor42, remainder);
        break;
    case SnapKind::kCeil:
        offset = division == kQuarterTriplet  ? OffsetFor(kCeil170, remainder)
                 : division == kEighthTriplet ? OffsetFor(kCeil85, remainder)
                                              : OffsetFor(kCeil42, remainder);
        break;
    }
    return Tick(int32(uint32(uint64(base + offset))));
}

Tick Snap(Tick tick, int32 division, SnapKind kind) {
    // Also keeps a zero division away from the floor division below.
    if (division <= 1)
        return tick;
    if (division == kQuarterTriplet || division == kEighthTriplet || division == kSixteenthTriplet)
        return SnapTriplet(tick, division, kind);
    if (IsPowerOfTwo(division)) {
        switch (kind) {
        case SnapKind::kRound:
            return MaskToGrid(int64(tick) + division / 2, division);
        case SnapKind::kFloor:
            return MaskToGrid(tick, division);
        case SnapKind::kCeil:
            // With 64, tick 65 becomes 128 while 64 stays 64.
            return MaskToGrid(int64(tick) + division - 1, division);
        }
    }
    // Other divisions (a stored setting may hold one) snap to plain multiples, worked out in 64 bits and
    // wrapped as the power-of-two grids wrap.
    const int64 below = int64(division) * PitchMath::FloorDiv(tick, division);
    auto wrap = [](int64 value) { return Tick(int32(uint32(uint64(value)))); };
    switch (kind) {
    case SnapKind::kRound:
        // The threshold is half the division, rounded up: with 5, a remainder of 2 goes down and 3
        // goes up.
        return wrap(tick - below >= (int64(division) + 1) / 2 ? below + division : below);
    case SnapKind::kFloor:
        return wrap(below);
    case SnapKind::kCeil:
        return below == tick ? tick : wrap(below + division);
    }
    return tick;
}

} // namespace

Tick SnapTimeRound(Tick tick, int32 division) {
    return Snap(tick, division, SnapKind::kRound);
}
Tick SnapTimeFloor(Tick tick, int32 division) {
    return Snap(tick, division, SnapKind::kFloor);
}
Tick SnapTimeCeil(Tick tick, int32 division) {
    return Snap(tick, division, SnapKind::kCeil);
}

Tick SnapToNextBeat(Tick tick, int32 threshold) {
    if (threshold < 0)
        threshold = ModelSettings::Get(ModelSetting::kMidiAnalysisAllowedImprecision);
    const int32 position = int32(uint32(tick) & uint32(kTicksPerBeat - 1));
    // The comparison is strict: with a threshold of 10, positions 247 to 255 move to the beat and
    // 246 stays. A threshold of 0 moves nothing.
    if (position > kTicksPerBeat - threshold)
        return Tick(int64(tick) - position + kTicksPerBeat);
    return tick;
}
