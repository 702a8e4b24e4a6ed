#pragma once
// The first-in first-out store of rendered frames between the render thread and whoever consumes them
// (the device callbacks, the audio export). Whole frames only; it grows up to a fixed maximum when the
// writer gets ahead. The block for the maximum is reserved at construction, so growing never allocates
// on the render thread.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>
#include <mutex>

class AudioRingBuffer {
public:
    AudioRingBuffer(int32 initialFrames, int32 maximumFrames, int32 frameSize);
    ~AudioRingBuffer() = default;
    AudioRingBuffer(const AudioRingBuffer&) = delete;
    AudioRingBuffer& operator=(const AudioRingBuffer&) = delete;

    int32 FramesAvailable();
    // Appends count frames in one contiguous copy; -1 (nothing written) when they do not fit within the
    // maximum.
    int32 Write(const void* frames, int32 count);
    // The three reads remove up to count frames and say how many in delivered; they always return 0.
    int32 Read(void* destination, int32 count, int32* delivered);
    // Frames of two floats: each sample limited to -1..1.
    int32 ReadFloatPlanar(float* left, float* right, int32 count, int32* delivered);
    // Frames of two floats as interleaved 16-bit samples: sample x 32767, truncated toward zero; samples
    // outside -1..1 are limited first, so an unclipped block cannot wrap round.
    int32 ReadInt16(int16* destination, int32 count, int32* delivered);

    int32 Capacity() const { return capacity; }
    int32 FrameSize() const { return frameSize; }

private:
    int32 HeldBytes() const;
    // Removes up to count frames, handing each contiguous slice to sink(bytes, byteCount, firstFrame).
    template <typename Sink> int32 Take(int32 count, Sink&& sink);

    int32 frameSize;
    int32 maximumFrames;
    int32 capacity; // bytes in use as the ring
    int32 readPosition = 0;
    int32 writePosition = 0;
    std::unique_ptr<uint8[]> data; // maximumFrames x frameSize bytes
    bool full = false;
    std::mutex lock;
};
