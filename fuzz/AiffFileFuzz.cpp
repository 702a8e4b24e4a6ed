// The AIFF and AIFC reader on any bytes: it refuses or reads within the file; a file it reads as 16-bit PCM
// is written again by the writer and reads back to the same frames and format.
#include "fuzz/SoundFileFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return soundfuzz::CheckReadAndRewrite<AiffFile>(
        data, size, ".aif",
        [](const AiffFile& file, int32 index, uint32* key) { return file.GetTextAt(index, key); },
        [](AiffFile& writer, const SoundFormat& format) { writer.SetFormat(&format, false); });
}
