#pragma once
// What both sound-file formats share: the format record, the open modes, the status codes and the byte
// order helpers.

#include "CORVEX/UtilityKit/CxTypes.h"

// Sample encodings. kEncodingUncompressed has no name of its own: the AIFF writer makes it an
// uncompressed AIFC file, the WAVE writer format tag 0.
constexpr int32 kEncodingUnknown = 0;
constexpr int32 kEncodingPcm = 1;
constexpr int32 kEncodingUncompressed = 2;
constexpr int32 kEncodingFloat = 3;
constexpr int32 kEncodingULaw = 4;
constexpr int32 kEncodingALaw = 5;
constexpr int32 kEncodingAdpcm = 6;

// Open modes.
constexpr int32 kSoundFileRead = 0;
constexpr int32 kSoundFileCreate = 1;
constexpr int32 kSoundFileUpdate = 2;

// Status codes.
constexpr int32 kSoundFileOk = 0;
constexpr int32 kSoundFileCannotOpen = -1;
constexpr int32 kSoundFileWrongForm = -2;
constexpr int32 kSoundFileUnsupported = -3;
constexpr int32 kSoundFileUnknownType = -10;

struct SoundFormat {
    int32 encoding = kEncodingUnknown;
    int16 channels = 0;
    int16 bitsPerSample = 0;
    int32 sampleRate = 0;

    // channels x whole bytes per sample; 0 for a format no frame can be read in.
    int32 FrameSize() const {
        if (channels <= 0 || bitsPerSample <= 0)
            return 0;
        return int32(channels) * ((int32(bitsPerSample) + 7) / 8);
    }
};

// "PCM", "float", "u-law", "a-law", "ADPCM" or "unknown".
const char* EncodingWord(int32 encoding);
// "mono", "stereo", "3-channel", "4-channel" or ">4-channel".
const char* ChannelWord(int32 channels);

uint32 SwapInt32(uint32 value);
uint16 SwapInt16(uint32 value);
// count 16-bit words, each with its bytes exchanged; source and destination may be the same.
void SwapInt16Words(const void* source, void* destination, int32 count);
