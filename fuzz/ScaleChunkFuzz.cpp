// The scale chunk, read as a stream of chunks the way a file holds them. A refused chunk leaves the scale
// as it was; an accepted one moves the read position forward, and the scale written again reads back to
// a scale that writes the same chunk.
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

std::vector<uint8> Written(const Scale& scale) {
    CxBuffer buffer;
    FUZZ_CHECK(scale.WriteChunk(buffer) == 0);
    return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    CxBuffer source(data, int32(size));
    const int16 intervals[] = {0, 2, 3, 5, 7, 8, 11};
    Scale scale("Harmonic Minor", 7, intervals);
    scale.SetBase(9);
    for (int32 count = 0; count < 64; ++count) {
        const std::vector<uint8> before = Written(scale);
        const int32 at = source.offset;
        if (scale.ReadChunk(source) != 0) {
            FUZZ_CHECK(Written(scale) == before);
            break;
        }
        FUZZ_CHECK(source.offset > at && source.offset <= int32(size));
        // The name and the symbols are made from the stored fields alone.
        scale.ReadableName();
        const std::vector<uint8> image = Written(scale);
        CxBuffer reading(image.data(), int32(image.size()));
        Scale again;
        FUZZ_CHECK(again.ReadChunk(reading) == 0);
        FUZZ_CHECK(reading.Remaining() == 0);
        FUZZ_CHECK(Written(again) == image);
    }
    return 0;
}
