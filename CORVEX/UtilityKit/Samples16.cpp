#include "CORVEX/UtilityKit/Samples16.h"

namespace {

int32 Frames(int32 byteCount, int32 frameBytes) {
    return byteCount > 0 ? byteCount / frameBytes : 0;
}

} // namespace

void DeinterleaveQuad16(const int16* source, int32 byteCount, int16* channel0, int16* channel1,
                        int16* channel2, int16* channel3) {
    if (source == nullptr || channel0 == nullptr || channel1 == nullptr || channel2 == nullptr ||
        channel3 == nullptr)
        return;
    int32 frames = Frames(byteCount, 8);
    for (int32 i = 0; i < frames; ++i) {
        channel0[i] = source[4 * i];
        channel1[i] = source[4 * i + 1];
        channel2[i] = source[4 * i + 2];
        channel3[i] = source[4 * i + 3];
    }
}

void DeinterleaveStereo16(const int16* source, int32 byteCount, int16* left, int16* right) {
    if (source == nullptr)
        return;
    int32 frames = Frames(byteCount, 4);
    for (int32 i = 0; i < frames; ++i) {
        if (left != nullptr)
            left[i] = source[2 * i];
        if (right != nullptr)
            right[i] = source[2 * i + 1];
    }
}

void InterleaveQuad16(int16* destination, int32 byteCount, const int16* channel0, const int16* channel1,
                      const int16* channel2, const int16* channel3) {
    if (destination == nullptr || channel0 == nullptr || channel1 == nullptr || channel2 == nullptr ||
        channel3 == nullptr)
        return;
    int32 frames = Frames(byteCount, 8);
    for (int32 i = 0; i < frames; ++i) {
        destination[4 * i] = channel0[i];
        destination[4 * i + 1] = channel1[i];
        destination[4 * i + 2] = channel2[i];
        destination[4 * i + 3] = channel3[i];
    }
}

void InterleaveStereo16(int16* destination, int32 byteCount, const int16* left, const int16* right) {
    if (destination == nullptr || left == nullptr || right == nullptr)
        return;
    int32 frames = Frames(byteCount, 4);
    for (int32 i = 0; i < frames; ++i) {
        destination[2 * i] = left[i];
        destination[2 * i + 1] = right[i];
    }
}

void MixSamplesSaturated16(int16* destination, const int16* source, int32 count) {
    if (destination == nullptr || source == nullptr || count < 1)
        return;
    // A plain loop: the compiler vectorises it, and overlapping arrays still mix in order.
    for (int32 i = 0; i < count; ++i) {
        int32 sum = int32(destination[i]) + int32(source[i]);
        destination[i] = int16(sum > 32767 ? 32767 : sum < -32767 ? -32767 : sum);
    }
}
