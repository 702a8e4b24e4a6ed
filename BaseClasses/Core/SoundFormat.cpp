/*
 * Turns encoding and channel numbers into display words and exchanges the bytes of 16-bit and
 * 32-bit values, without keeping any state.
 */
#include "BaseClasses/Core/SoundFormat.h"

#include <cstring>

const char* EncodingWord(int32 encoding) {
    switch (encoding) {
    case kEncodingPcm:
        return "PCM";
    case kEncodingFloat:
        return "float";
    case kEncodingULaw:
        return "u-law";
    case kEncodingALaw:
        return "a-law";
    case kEncodingAdpcm:
        return "ADPCM";
    default:
        return "unknown";
    }
}

const char* ChannelWord(int32 channels) {
    switch (channels) {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    case 3:
        return "3-channel";
    case 4:
        return "4-channel";
    default:
        return ">4-channel";
    }
}

uint32 SwapInt32(uint32 value) {
    return __builtin_bswap32(value);
}

// Only the low 16 bits count: 0x12345678 gives 0x7856.
uint16 SwapInt16(uint32 value) {
    return __builtin_bswap16(uint16(value));
}

void SwapInt16Words(const void* source, void* destination, int32 count) {
    const auto* in = static_cast<const uint8*>(source);
    auto* out = static_cast<uint8*>(destination);
    for (int32 i = 0; i < count; ++i) {
        // Both bytes are read before either is written, which is what allows swapping in place.
        // Working by bytes also puts no alignment demand on the buffers.
        const uint8 first = in[2 * i];
        const uint8 second = in[2 * i + 1];
        out[2 * i] = second;
        out[2 * i + 1] = first;
    }
}
