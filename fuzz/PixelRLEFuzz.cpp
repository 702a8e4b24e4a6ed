// The pixel run-length codec: decoding any bytes stays within them; encoding any bytes decodes back to
// exactly those bytes.
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16)
        return 0;
    const int32 length = int32(size);
    CxBuffer decoded;
    DecodePixelRLE(data, length, decoded);

    CxBuffer encoded, back;
    EncodePixelRLE(data, length, encoded);
    DecodePixelRLE(encoded.buffer, encoded.offset, back);
    if (back.offset != length || (length > 0 && std::memcmp(back.buffer, data, size) != 0))
        std::abort();

    // What the decoder made is plain bytes too: it must survive the same round trip.
    CxBuffer reencoded, again;
    EncodePixelRLE(decoded.buffer, decoded.offset, reencoded);
    DecodePixelRLE(reencoded.buffer, reencoded.offset, again);
    if (again.offset != decoded.offset ||
        (decoded.offset > 0 && std::memcmp(again.buffer, decoded.buffer, size_t(decoded.offset)) != 0))
        std::abort();
    return 0;
}
