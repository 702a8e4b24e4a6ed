#include "App/Shell/ProgramIcon.h"

#include "CORVEX/RenderingKit/SvgImage.h"

#include <cstring>
#include <memory>

namespace {

constexpr const char* kIconSvg =
#include "ProgramIconSvg.inc"
    ;
constexpr int32 kMaxSize = 512;

} // namespace

std::vector<uint32> ProgramIconPixels(int32 size) {
    if (size <= 0 || size > kMaxSize)
        return {};
    std::unique_ptr<SvgImage> image = SvgParse(kIconSvg, std::strlen(kIconSvg), "px", 96.0f);
    if (!image || image->width <= 0)
        return {};
    std::vector<uint8> bytes(size_t(size) * size_t(size) * 4, 0);
    SvgRasterize(*image, 0, 0, float(size) / image->width, bytes.data(), size, size, size * 4);
    std::vector<uint32> pixels(size_t(size) * size_t(size));
    for (size_t p = 0; p < pixels.size(); ++p) {
        const uint8* b = &bytes[p * 4];
        pixels[p] = (uint32(b[3]) << 24) | (uint32(b[0]) << 16) | (uint32(b[1]) << 8) | b[2];
    }
    return pixels;
}
