/*
 * Runs byte patterns through the pixel encoder and seeds the encoded output. The patterns are
 * repeated four-byte groups, one repeated byte, bytes without repeats, and the pixels of a
 * rendered icon.
 */
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "fuzz/FuzzSeeds.h"

#include <vector>

namespace {

void AddEncoded(FuzzSeedSink& seeds, const char* name, const std::vector<uint8>& bytes) {
    CxBuffer encoded;
    EncodePixelRLE(bytes.data(), int32(bytes.size()), encoded);
    seeds.Add(name, encoded.buffer, size_t(encoded.offset));
}

} // namespace

VELLATONE_FUZZ_SEEDS(PixelRLE) {
    std::vector<uint8> groups;
    // 130 groups of four make 520 bytes; the single 5 added afterwards brings it to 521, which is
    // not a multiple of four.
    for (int32 i = 0; i < 130; ++i)
        groups.insert(groups.end(), {9, 8, 7, 6});
    groups.push_back(5);
    AddEncoded(seeds, "group-runs", groups);
    AddEncoded(seeds, "byte-runs", std::vector<uint8>(200, 0x55));
    std::vector<uint8> mixed;
    // Steps of 37 modulo 256 give 0, 37, 74 and so on, so no two neighbours are equal and no value
    // returns until 256 bytes later.
    for (int32 i = 0; i < 300; ++i)
        mixed.push_back(uint8((i * 37) & 255));
    AddEncoded(seeds, "literals", mixed);
    // An icon's pixels, the data the codec is for.
    if (CxBufferWindow* icon =
            RenderSVGTemplate(FindIconTemplate(FourCC("gear"))->text, 0, 16, 16, 0xFF203040)) {
        AddEncoded(seeds, "icon-pixels",
                   std::vector<uint8>(icon->Pixels(), icon->Pixels() + icon->ByteSize()));
        // The pixels were copied into a vector above, so the rendered icon can go.
        delete icon;
    }
}
