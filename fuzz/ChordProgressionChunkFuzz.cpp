// The chord progression chunk, read as a stream of chunks. An accepted chunk moves the read position
// forward within the input and holds at most the chords a chunk may hold, and the progression written
// again reads back to the same bytes.
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

std::vector<uint8> Written(const ChordProgression& progression) {
    CxBuffer out;
    FUZZ_CHECK(progression.WriteChunk(out) == 0);
    return std::vector<uint8>(out.buffer, out.buffer + out.offset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    static const StandardHarmonyLibraries libraries;
    CxBuffer source(data, int32(size));
    for (int32 count = 0; count < 64; ++count) {
        ChordProgression progression;
        const int32 at = source.offset;
        if (progression.ReadChunk(source) != 0)
            break;
        FUZZ_CHECK(source.offset > at && source.offset <= int32(size) + 3);
        FUZZ_CHECK(progression.CountChords() <= ChordProgression::kMaxStoredChords);
        const std::vector<uint8> image = Written(progression);
        ChordProgression again;
        CxBuffer reading(image.data(), int32(image.size()));
        FUZZ_CHECK(again.ReadChunk(reading) == 0);
        FUZZ_CHECK(Written(again) == image);
    }
    return 0;
}
