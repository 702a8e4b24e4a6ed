#pragma once
// Sample conversions of audio clips: integer PCM bytes to floats, stereo frames split into two float
// channels, and resampling by nearest-sample stepping (10 fractional bits, no interpolation) for quick
// previews of 16-bit audio.

#include "CORVEX/UtilityKit/CxTypes.h"

struct SoundFormat;

// Signed integer PCM samples of 16, 24 or 32 bits (the format's encoding must be PCM) to floats of full
// scale +-1.0, least significant byte first unless bigEndian. Other formats write nothing.
void ConvertSamplesToFloat(const void* raw, const SoundFormat& format, int64 sampleCount, float* out,
                           bool bigEndian = false);

// Interleaved little-endian stereo frames to two float channels. Encoding 1 is signed PCM, 2 offset-binary
// PCM (16, 24 or 32 bits each), 3 IEEE float (32 bits); other combinations write nothing.
void DeinterleaveSamples(const void* source, const SoundFormat& format, int32 frames, float* left,
                         float* right);

// Nearest-sample resampling from the source rate to the destination rate, stopping at the end of the source
// or of the destination's capacity (bytes); each returns the frames written. The float forms keep the raw
// 16-bit values (unscaled).
int32 ResampleStereoToFloat(const int16* source, int32 sourceFrames, int32 sourceRate, float* destination,
                            int32 capacityBytes, int32 destinationRate);
int32 ResampleMonoToStereoFloat(const int16* source, int32 sourceFrames, int32 sourceRate, float* destination,
                                int32 capacityBytes, int32 destinationRate);
// May work in place (source and destination the same buffer) when upsampling or at equal rates: it then
// fills the output from its end so that unread source frames are never overwritten.
int32 ResampleStereo16(const int16* source, int32 sourceFrames, int32 sourceRate, int16* destination,
                       int32 capacityBytes, int32 destinationRate);
// The fixed-point source step per output frame: trunc(sourceRate x 1024 / destinationRate); 0 for rates
// that are not positive.
int32 ResampleStep(int32 sourceRate, int32 destinationRate);
