/*
 * Turns raw sample bytes into floats and changes the rate of 16-bit clips by repeating or skipping
 * source frames, without interpolation. Both byte converters go through SampleToFloat, which picks
 * the decoding by encoding and depth. The resamplers take their fixed-point step from ResampleStep
 * and walk forward with StepThrough, except when a stereo clip is stretched in place, which runs
 * from the end. No state is kept between calls: results go to the caller's buffers, and the
 * resamplers return the number of frames written.
 */
#include "BaseClasses/Phrases/AudioSampleConversion.h"

#include "BaseClasses/Core/SoundFormat.h"

#include <algorithm>
#include <cstring>

namespace {

// Positions in the source carry ten fraction bits, so 1024 means one whole frame. ResampleStep
// writes that 1024 out as a literal, and the two must change together.
constexpr int32 kFractionBits = 10;
constexpr int64 kOne = int64(1) << kFractionBits;

// Each scale divides by the magnitude of the most negative value, so full negative scale becomes
// exactly -1. In 16 bits, 16384 becomes 0.5 and 32767 stays just below 1.
constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;
constexpr float kScale32 = 1.0f / 2147483648.0f;

uint32 Load24Unsigned(const uint8* bytes, bool bigEndian) {
    return bigEndian ? (uint32(bytes[0]) << 16) | (uint32(bytes[1]) << 8) | bytes[2]
                     : (uint32(bytes[2]) << 16) | (uint32(bytes[1]) << 8) | bytes[0];
}

// Shifting up by 8 puts the sample's sign bit into bit 31, and the signed shift back copies it
// down: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608.
int32 Load24(const uint8* bytes, bool bigEndian) {
    return int32(Load24Unsigned(bytes, bigEndian) << 8) >> 8;
}

uint32 Load32(const uint8* bytes, bool bigEndian) {
    return bigEndian
               ? (uint32(bytes[0]) << 24) | (uint32(bytes[1]) << 16) | (uint32(bytes[2]) << 8) | bytes[3]
               : (uint32(bytes[3]) << 24) | (uint32(bytes[2]) << 16) | (uint32(bytes[1]) << 8) | bytes[0];
}

uint32 Load16(const uint8* bytes, bool bigEndian) {
    return bigEndian ? (uint32(bytes[0]) << 8) | bytes[1] : (uint32(bytes[1]) << 8) | bytes[0];
}

// One sample of the format as a float; false for a format without a conversion.
bool SampleToFloat(const uint8* bytes, int32 encoding, int32 bits, bool bigEndian, float& out) {
    if (encoding == kEncodingPcm) {
        if (bits == 16)
            out = float(int16(Load16(bytes, bigEndian))) * kScale16;
        else if (bits == 24)
            out = float(Load24(bytes, bigEndian)) * kScale24;
        else if (bits == 32)
            out = float(int32(Load32(bytes, bigEndian))) * kScale32;
        else
            return false;
        return true;
    }
    // This encoding is read as unsigned with silence at mid-scale, so half the range is subtracted
    // first: a 16-bit 0 gives -1 and 32768 gives 0. The 32-bit case subtracts in int64 because its
    // values don't fit in int32.
    if (encoding == kEncodingUncompressed) {
        if (bits == 16)
            out = float(int32(Load16(bytes, bigEndian)) - 32768) * kScale16;
        else if (bits == 24)
            out = float(int32(Load24Unsigned(bytes, bigEndian)) - 8388608) * kScale24;
        else if (bits == 32)
            out = float(int64(Load32(bytes, bigEndian)) - 2147483648LL) * kScale32;
        else
            return false;
        return true;
    }
    if (encoding == kEncodingFloat && bits == 32) {
        // The bytes are assembled in the requested order, then copied bit for bit. The value is
        // neither scaled nor limited to the range -1 to 1.
        const uint32 image = Load32(bytes, bigEndian);
        std::memcpy(&out, &image, sizeof(out));
        return true;
    }
    return false;
}

} // namespace

// sampleCount counts single samples over all channels, and their interleaving is kept. For an
// encoding other than PCM or another depth, out is left untouched and the caller isn't told.
void ConvertSamplesToFloat(const void* raw, const SoundFormat& format, int64 sampleCount, float* out,
                           bool bigEndian) {
    if (raw == nullptr || out == nullptr || format.encoding != kEncodingPcm)
        return;
    const int32 bits = format.bitsPerSample;
    if (bits != 16 && bits != 24 && bits != 32)
        return;
    const int32 width = bits / 8;
    const uint8* bytes = static_cast<const uint8*>(raw);
    for (int64 i = 0; i < sampleCount; ++i)
        SampleToFloat(bytes + i * width, kEncodingPcm, bits, bigEndian, out[i]);
}

// Reads the source as little-endian interleaved stereo whatever channel count the format states,
// so it must hold 2 * frames samples.
void DeinterleaveSamples(const void* source, const SoundFormat& format, int32 frames, float* left,
                         float* right) {
    if (source == nullptr || left == nullptr || right == nullptr || frames <= 0)
        return;
    const int32 bits = format.bitsPerSample;
    float probe = 0.0f;
    const uint8 zeros[4] = {0, 0, 0, 0};
    // One trial conversion shows whether the encoding and depth are supported. If not, both
    // outputs stay untouched, and the loop needs no check per sample.
    if (!SampleToFloat(zeros, format.encoding, bits, false, probe))
        return;
    const int32 width = bits / 8;
    const uint8* bytes = static_cast<const uint8*>(source);
    for (int32 i = 0; i < frames; ++i) {
        SampleToFloat(bytes + int64(i) * 2 * width, format.encoding, bits, false, left[i]);
        SampleToFloat(bytes + (int64(i) * 2 + 1) * width, format.encoding, bits, false, right[i]);
    }
}

// Source frames to advance per output frame, in 1/1024 units and rounded down: 44100 to 48000
// gives 940, and 48000 to 44100 gives 1114. Invalid rates give 0, as does a ratio below 1/1024.
int32 ResampleStep(int32 sourceRate, int32 destinationRate) {
    if (sourceRate <= 0 || destinationRate <= 0)
        return 0;
    return int32(double(sourceRate) * 1024.0 / double(destinationRate));
}

namespace {

// Walks the output frames: for each, the source frame it takes; stops at the source's end or the room.
template <typename Emit>
int32 StepThrough(int32 sourceFrames, int32 sourceRate, int32 destinationRate, int64 room, Emit emit) {
    const int32 step = ResampleStep(sourceRate, destinationRate);
    // A step of 0 would keep the loop on the same source frame until the room is full.
    if (step <= 0 || sourceFrames <= 0 || room <= 0)
        return 0;
    // Held in 64 bits, because a clip of 2097152 frames already exceeds int32 once multiplied by
    // 1024.
    const int64 end = int64(sourceFrames) * kOne;
    int64 position = 0;
    int64 written = 0;
    while (position < end && written < room) {
        // The shift drops the fraction, so the frame at or before the position is taken. Halving
        // the rate gives step 2048 and source frames 0, 2, 4; doubling it gives step 512 and
        // frames 0, 0, 1, 1.
        emit(written, int32(position >> kFractionBits));
        ++written;
        position += step;
    }
    return int32(written);
}

} // namespace

// The capacity is in bytes, 8 for each stereo float frame, but the result is in frames. Values
// keep their 16-bit range and are not scaled to -1 to 1.
int32 ResampleStereoToFloat(const int16* source, int32 sourceFrames, int32 sourceRate, float* destination,
                            int32 capacityBytes, int32 destinationRate) {
    if (source == nullptr || destination == nullptr)
        return 0;
    return StepThrough(sourceFrames, sourceRate, destinationRate, capacityBytes / 8,
                       [&](int64 k, int32 from) {
                           destination[2 * k] = float(source[2 * int64(from)]);
                           destination[2 * k + 1] = float(source[2 * int64(from) + 1]);
                       });
}

// Works like ResampleStereoToFloat, but writes each mono sample to both output channels.
int32 ResampleMonoToStereoFloat(const int16* source, int32 sourceFrames, int32 sourceRate, float* destination,
                                int32 capacityBytes, int32 destinationRate) {
    if (source == nullptr || destination == nullptr)
        return 0;
    return StepThrough(sourceFrames, sourceRate, destinationRate, capacityBytes / 8,
                       [&](int64 k, int32 from) {
                           destination[2 * k] = float(source[from]);
                           destination[2 * k + 1] = float(source[from]);
                       });
}

// A 16-bit stereo frame takes 4 bytes of capacity. Source and destination may be the same buffer.
int32 ResampleStereo16(const int16* source, int32 sourceFrames, int32 sourceRate, int16* destination,
                       int32 capacityBytes, int32 destinationRate) {
    if (source == nullptr || destination == nullptr)
        return 0;
    // Stretching in place must run backwards, or early writes would overwrite frames not yet read.
    // When the rate falls, the step is at least one frame, so the forward walk below reads at or
    // ahead of where it writes.
    if (source == destination && sourceRate <= destinationRate) {
        const int32 step = ResampleStep(sourceRate, destinationRate);
        if (step <= 0 || sourceFrames <= 0)
            return 0;
        // The step test above has already ruled out a source rate of 0. 100 frames from 22050 to
        // 44100 give 200: outputs 199 and 198 read source frame 99, 197 reads 98, and output 0
        // reads frame 0.
        const int64 count =
            std::min<int64>(int64(sourceFrames) * destinationRate / sourceRate, int64(capacityBytes / 4));
        // From the end: output frame i never lies before the source frame it reads, so nothing unread is
        // overwritten.
        int64 position = 0;
        for (int64 k = 0; k < count; ++k, position += step) {
            const int64 from = std::max<int64>(int64(sourceFrames) - 1 - (position >> kFractionBits), 0);
            const int64 to = count - 1 - k;
            destination[2 * to] = source[2 * from];
            destination[2 * to + 1] = source[2 * from + 1];
        }
        return int32(count);
    }
    return StepThrough(sourceFrames, sourceRate, destinationRate, capacityBytes / 4,
                       [&](int64 k, int32 from) {
                           destination[2 * k] = source[2 * int64(from)];
                           destination[2 * k + 1] = source[2 * int64(from) + 1];
                       });
}
