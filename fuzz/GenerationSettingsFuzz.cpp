// The generation settings chunk and the progressions in it. A refused chunk leaves the settings as they
// were; an accepted one moves the read position forward within the input, and the settings written again
// read back to the same bytes.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

std::vector<uint8> Written(const Song& song) {
    CxBuffer out;
    FUZZ_CHECK(song.WriteGenerationChunk(out) == 0);
    return std::vector<uint8>(out.buffer, out.buffer + out.offset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    static const StandardHarmonyLibraries libraries;
    Song song;
    const std::vector<uint8> before = Written(song);
    CxBuffer in(data, int32(size));
    if (song.ReadGenerationSettings(in) != 0) {
        FUZZ_CHECK(Written(song) == before);
        return 0;
    }
    FUZZ_CHECK(in.offset > 0 && in.offset <= int32(size) + 3);
    const std::vector<uint8> image = Written(song);
    Song again;
    CxBuffer reading(image.data(), int32(image.size()));
    FUZZ_CHECK(again.ReadGenerationSettings(reading) == 0);
    FUZZ_CHECK(Written(again) == image);
    return 0;
}
