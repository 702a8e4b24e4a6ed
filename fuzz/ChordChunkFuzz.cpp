// The chord chunk, read as a stream of chunks the way a file holds them. A refused chunk leaves the chord
// as it was; an accepted one moves the read position forward, and the chord written again reads back to
// a chord that writes the same chunk.
#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

std::vector<uint8> Written(const Chord& chord) {
    CxBuffer buffer;
    FUZZ_CHECK(chord.WriteChunk(buffer) == 0);
    return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    CxBuffer source(data, int32(size));
    const int16 notes[] = {0, 3, 7, 10};
    Chord chord = Chord::ChordFromNotes("Before", 4, notes, Chord::kKeyboardChord, Chord::kNoBass, false);
    for (int32 count = 0; count < 64; ++count) {
        const std::vector<uint8> before = Written(chord);
        const int32 at = source.offset;
        if (chord.ReadChunk(source) != 0) {
            FUZZ_CHECK(Written(chord) == before);
            break;
        }
        FUZZ_CHECK(source.offset > at && source.offset <= int32(size));
        const std::vector<uint8> image = Written(chord);
        CxBuffer reading(image.data(), int32(image.size()));
        Chord again;
        FUZZ_CHECK(again.ReadChunk(reading) == 0);
        FUZZ_CHECK(reading.Remaining() == 0);
        FUZZ_CHECK(Written(again) == image);
    }
    return 0;
}
