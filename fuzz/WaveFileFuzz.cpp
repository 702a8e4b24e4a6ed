// The WAVE reader on any bytes: it refuses or reads within the file; a file it reads as 16-bit PCM is
// written again by the writer and reads back to the same frames and format.
#include "fuzz/SoundFileFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return soundfuzz::CheckReadAndRewrite<WaveFile>(
        data, size, ".wav",
        [](const WaveFile& file, int32 index, uint32* key) { return file.GetInfoAt(index, key); },
        [](WaveFile& writer, const SoundFormat& format) { writer.SetFormat(&format); });
}
