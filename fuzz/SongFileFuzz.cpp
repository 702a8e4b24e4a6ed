// The composition file. An image the reader accepts leaves a tree with at least one part (an empty one is
// repaired), and what is written of it reads back and writes the same bytes again. A refused image never
// crashes, hangs or allocates without bound, and the input is never written. An accepted composition is
// rendered over its first bars.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <vector>

namespace {

// The image with its six time fields (after the name and the composer) zeroed: two writes may fall in
// different seconds.
std::vector<uint8> Written(Song& song) {
    CxBuffer out;
    FUZZ_CHECK(song.Write(out) == 0);
    std::vector<uint8> image(out.buffer, out.buffer + out.offset);
    const size_t time = 12 + std::strlen(song.GetName()) + 1 + std::strlen(song.GetComposer()) + 1;
    FUZZ_CHECK(time + 24 <= image.size());
    std::memset(image.data() + time, 0, 24);
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    static const StandardHarmonyLibraries libraries;
    const std::vector<uint8> input(data, data + size);
    // The plug-in states are kept as read, as when a composition is opened without its plug-ins, so they
    // take part in the round trip.
    Song song;
    song.HoldBackPlugins(true);
    CxBuffer in(data, int32(size));
    const int32 result = song.Read(in);
    FUZZ_CHECK(size == 0 || std::memcmp(data, input.data(), size) == 0);
    if (result != 0)
        return 0;
    FUZZ_CHECK(in.offset > 0 && in.offset <= int32(size) + 3);
    FUZZ_CHECK(song.GetRoot()->CountChildren() > 0);
    const std::vector<uint8> image = Written(song);
    Song again;
    again.HoldBackPlugins(true);
    CxBuffer reading(image.data(), int32(image.size()));
    FUZZ_CHECK(again.Read(reading) == 0);
    FUZZ_CHECK(Written(again) == image);

    // Used as the program uses an opened composition: its first bars rendered, as playback renders them.
    again.InvalidateAll();
    again.RenderRange(0, 4 * 1024, 0, false);
    return 0;
}
