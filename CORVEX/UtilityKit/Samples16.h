#pragma once
// Interleaving and mixing of 16-bit signed samples in native byte order. Byte counts are sizes of the
// interleaved data; frames are counted by whole frames only.

#include "CORVEX/UtilityKit/CxTypes.h"

void DeinterleaveQuad16(const int16* source, int32 byteCount, int16* channel0, int16* channel1,
                        int16* channel2, int16* channel3);
// Either array may be null and is then skipped.
void DeinterleaveStereo16(const int16* source, int32 byteCount, int16* left, int16* right);
void InterleaveQuad16(int16* destination, int32 byteCount, const int16* channel0, const int16* channel1,
                      const int16* channel2, const int16* channel3);
void InterleaveStereo16(int16* destination, int32 byteCount, const int16* left, const int16* right);
// destination[i] += source[i], clamped to -32767..32767; nothing for null arrays or a count below 1.
void MixSamplesSaturated16(int16* destination, const int16* source, int32 count);
