// The BMP reader: a refused file touches none of the caller's variables; an accepted one describes its
// pixel memory consistently, and a 24- or 32-bit image written again reads back to the same pixels.
#include "CORVEX/UtilityKit/BmpFile.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

uint32 Get32(const uint8_t* at) {
    return uint32(at[0]) | uint32(at[1]) << 8 | uint32(at[2]) << 16 | uint32(at[3]) << 24;
}

// Files may claim images far larger than themselves (their missing pixels read as zeros); those are
// valid but only slow the search down.
bool ClaimsHugeImage(const uint8_t* data, size_t size) {
    if (size < 30)
        return false;
    const double width = int32(Get32(data + 18));
    const double height = int32(Get32(data + 22));
    const double bits = double(data[28] | data[29] << 8);
    return width * (height < 0 ? -height : height) * bits > 2.0 * 8 * 1024 * 1024;
}

// The pixel bytes of each row without its padding, top row first.
std::vector<uint8> PackedRows(const DibSection& dib) {
    const size_t used = size_t(dib.width) * size_t(dib.bitsPerPixel / 8);
    std::vector<uint8> packed;
    for (int32 y = 0; y < dib.height; ++y) {
        const uint8* row = dib.pixels.data() + size_t(y) * size_t(dib.rowBytes);
        packed.insert(packed.end(), row, row + used);
    }
    return packed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 22 || ClaimsHugeImage(data, size))
        return 0;
    const std::string path = FuzzScratchFolder() + "/input.bmp";
    FuzzWriteFile(path, data, size);
    void* pixels = &pixels;
    int32 width = -7;
    int32 height = -7;
    int32 bits = -7;
    std::unique_ptr<DibSection> dib(ReadBmpToDib(path.c_str(), &pixels, &width, &height, &bits));
    if (dib == nullptr) {
        FUZZ_CHECK(pixels == &pixels && width == -7 && height == -7 && bits == -7);
        return 0;
    }
    FUZZ_CHECK(pixels == dib->pixels.data());
    FUZZ_CHECK(width == dib->width && height == dib->height && bits == dib->bitsPerPixel);
    FUZZ_CHECK(width > 0 && height > 0);
    FUZZ_CHECK(int64(dib->rowBytes) * 8 >= int64(width) * bits && dib->rowBytes % 4 == 0);
    FUZZ_CHECK(dib->pixels.size() == size_t(dib->rowBytes) * size_t(height));
    FUZZ_CHECK(dib->colors.size() <= 259);
    if (bits != 24 && bits != 32)
        return 0;

    const std::vector<uint8> packed = PackedRows(*dib);
    const std::string again = FuzzScratchFolder() + "/again.bmp";
    FUZZ_CHECK((bits == 24 ? WriteBmp24 : WriteBmp32)(again.c_str(), width, height, packed.data()) == 1);
    std::unique_ptr<DibSection> reread(ReadBmpToDib(again.c_str(), nullptr, nullptr, nullptr, nullptr));
    FUZZ_CHECK(reread != nullptr);
    FUZZ_CHECK(reread->width == width && reread->height == height && reread->bitsPerPixel == bits);
    FUZZ_CHECK(PackedRows(*reread) == packed);
    return 0;
}
