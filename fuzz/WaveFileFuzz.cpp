// The WAVE reader on any bytes: it refuses or reads within the file; a file it reads as 16-bit PCM is
// written again by the writer and reads back to the same frames and format. The INFO list's entries are
// the ones a lookup by key finds: the first entry of each key, and nothing outside the list.
#include "fuzz/FuzzSupport.h"
#include "fuzz/SoundFileFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return soundfuzz::CheckReadAndRewrite<WaveFile>(
        data, size, ".wav",
        [](const WaveFile& file, int32 index, uint32* key) {
            // An entry sets the key whatever its id (0 too); past the last one both probes stay as they were.
            uint32 probe = 1;
            *key = 0;
            const char* text = file.GetInfoAt(index, key);
            file.GetInfoAt(index, &probe);
            if (probe == *key) {
                bool earlier = false;
                for (int32 i = 0; i < index && !earlier; ++i) {
                    uint32 before = 0;
                    uint32 other = 1;
                    file.GetInfoAt(i, &before);
                    file.GetInfoAt(i, &other);
                    earlier = before == other && before == *key;
                }
                FUZZ_CHECK(earlier || file.GetInfo(*key) == text);
            } else {
                FUZZ_CHECK(text == nullptr);
            }
            return text;
        },
        [](WaveFile& writer, const SoundFormat& format) { writer.SetFormat(&format); });
}
