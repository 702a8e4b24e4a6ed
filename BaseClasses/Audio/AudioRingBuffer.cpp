/*
 * Keeps whole frames in a byte ring at the start of a larger reserved block. One mutex guards the
 * positions and the full flag, and writes and reads hold it for the whole call. Write brings the
 * free space into one piece before it copies, by enlarging the ring or shifting the held frames,
 * so only readers have to deal with frames that run round the end. The reads share Take, which
 * finds the slices and moves the read position while a callback copies or converts them.
 */
#include "BaseClasses/Audio/AudioRingBuffer.h"

#include <algorithm>
#include <cstring>

// The this-> forms use the clamped members, not the raw parameters of the same names. That works
// because frameSize and maximumFrames are declared before capacity and data.
AudioRingBuffer::AudioRingBuffer(int32 initialFrames, int32 maximumFrames, int32 frameSize)
    : frameSize(std::max<int32>(frameSize, 1)), maximumFrames(std::max({initialFrames, maximumFrames, 1})),
      capacity(std::max<int32>(initialFrames, 1) * this->frameSize),
      data(new uint8[size_t(this->maximumFrames) * size_t(this->frameSize)]) {}

int32 AudioRingBuffer::HeldBytes() const {
    // Equal positions mean either empty or full, and only the flag tells them apart. Callers hold
    // the lock.
    if (writePosition == readPosition)
        return full ? capacity : 0;
    if (writePosition > readPosition)
        return writePosition - readPosition;
    return capacity - readPosition + writePosition;
}

int32 AudioRingBuffer::FramesAvailable() {
    std::lock_guard<std::mutex> guard(lock);
    return HeldBytes() / frameSize;
}

int32 AudioRingBuffer::Write(const void* frames, int32 count) {
    if (count <= 0)
        return 0;
    std::lock_guard<std::mutex> guard(lock);
    const int64 bytes = int64(count) * frameSize;
    const int32 held = HeldBytes();
    const int32 freeFrames = (capacity - held) / frameSize;
    if (freeFrames < count) {
        // The ring grows by just the shortfall: with a capacity of 8 frames, 6 held and 5 to
        // write, 3 are missing and it becomes 11, which this write then fills exactly.
        const int64 newCapacity = int64(count - freeFrames) * frameSize + capacity;
        if (newCapacity > int64(maximumFrames) * frameSize)
            return -1;
        // Growing keeps the held frames in order at the start of the block; the reserved block is
        // rotated in place instead of being replaced.
        std::rotate(data.get(), data.get() + readPosition, data.get() + capacity);
        readPosition = 0;
        writePosition = held;
        full = false;
        capacity = int32(newCapacity);
    } else if (readPosition <= writePosition && capacity - writePosition < bytes) {
        // A write never splits round the end: move the held frames to the start first.
        std::memmove(data.get(), data.get() + readPosition, size_t(held));
        readPosition = 0;
        writePosition = held;
    }
    std::memcpy(data.get() + writePosition, frames, size_t(bytes));
    writePosition += int32(bytes);
    if (writePosition >= capacity)
        writePosition = 0;
    // At least one frame was written, so meeting the read position here can only mean full.
    if (writePosition == readPosition)
        full = true;
    return 0;
}

// Needs the lock held. The sink receives its slice length in frames, and as third argument the
// output frame where the slice belongs.
template <typename Sink> int32 AudioRingBuffer::Take(int32 count, Sink&& sink) {
    const int32 heldFrames = HeldBytes() / frameSize;
    count = std::clamp(count, 0, heldFrames);
    if (count == 0)
        return 0;
    // Something is held at this point, so equal positions mean a full ring. Counting in frames
    // with capacity 8, read at 6 and write at 2, a request for 3 yields slices of 2 and 1 and
    // leaves the read position at 1.
    const bool wraps = full || writePosition <= readPosition;
    const int32 contiguousFrames = ((wraps ? capacity : writePosition) - readPosition) / frameSize;
    if (contiguousFrames >= count) {
        sink(data.get() + readPosition, count, 0);
        readPosition += count * frameSize;
    } else {
        sink(data.get() + readPosition, contiguousFrames, 0);
        sink(data.get(), count - contiguousFrames, contiguousFrames);
        readPosition = (count - contiguousFrames) * frameSize;
    }
    if (readPosition >= capacity)
        readPosition = 0;
    full = false;
    return count;
}

int32 AudioRingBuffer::Read(void* destination, int32 count, int32* delivered) {
    std::lock_guard<std::mutex> guard(lock);
    auto* out = static_cast<uint8*>(destination);
    const int32 taken = Take(count, [&](const uint8* slice, int32 frames, int32 first) {
        std::memcpy(out + size_t(first) * frameSize, slice, size_t(frames) * frameSize);
    });
    if (delivered)
        *delivered = taken;
    return 0;
}

namespace {

float Limit(float sample) {
    return std::clamp(sample, -1.0f, 1.0f);
}

} // namespace

int32 AudioRingBuffer::ReadFloatPlanar(float* left, float* right, int32 count, int32* delivered) {
    std::lock_guard<std::mutex> guard(lock);
    const int32 taken = Take(count, [&](const uint8* slice, int32 frames, int32 first) {
        for (int32 i = 0; i < frames; ++i) {
            float pair[2];
            // Copying the pair out puts no alignment demand on the frame, but the frame must be at
            // least two floats long.
            std::memcpy(pair, slice + size_t(i) * frameSize, sizeof(pair));
            left[first + i] = Limit(pair[0]);
            right[first + i] = Limit(pair[1]);
        }
    });
    if (delivered)
        *delivered = taken;
    return 0;
}

int32 AudioRingBuffer::ReadInt16(int16* destination, int32 count, int32* delivered) {
    std::lock_guard<std::mutex> guard(lock);
    const int32 taken = Take(count, [&](const uint8* slice, int32 frames, int32 first) {
        for (int32 i = 0; i < frames; ++i) {
            float pair[2];
            std::memcpy(pair, slice + size_t(i) * frameSize, sizeof(pair));
            // A sample of 0.5 gives 16383.5 and is stored as 16383; -1 gives -32767, the lowest
            // value a limited sample reaches.
            destination[2 * (first + i)] = int16(Limit(pair[0]) * 32767.0f);
            destination[2 * (first + i) + 1] = int16(Limit(pair[1]) * 32767.0f);
        }
    });
    if (delivered)
        *delivered = taken;
    return 0;
}
