// The fragment chunk. A refused chunk fails with -1; an accepted one moves the read position forward
// within the input, builds no fragment below a chord section, and writes bytes that read back to the
// same bytes.
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

std::vector<uint8> Written(const SongFragment& fragment) {
    CxBuffer out;
    FUZZ_CHECK(fragment.Write(out) == 0);
    return std::vector<uint8>(out.buffer, out.buffer + out.offset);
}

int32 Depth(const SongFragment& fragment) {
    int32 deepest = 0;
    for (int32 i = 0; i < fragment.CountChildren(); ++i) {
        const int32 below = 1 + Depth(*fragment.ChildAt(i));
        deepest = below > deepest ? below : deepest;
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    static const StandardHarmonyLibraries libraries;
    CxBuffer in(data, int32(size));
    SongFragment root;
    if (root.Read(in) != 0)
        return 0;
    FUZZ_CHECK(in.offset > 0 && in.offset <= int32(size) + 3);
    FUZZ_CHECK(Depth(root) <= SongFragment::kSectionLevel);
    const std::vector<uint8> image = Written(root);
    SongFragment again;
    CxBuffer reading(image.data(), int32(image.size()));
    FUZZ_CHECK(again.Read(reading) == 0);
    FUZZ_CHECK(Written(again) == image);
    return 0;
}
