// The SVG reader: any bytes either fail to parse or give an image that parses the same way again and
// rasterises without reaching outside its pixels.
#include "CORVEX/RenderingKit/SvgImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kSvgLargestDocument)
        return 0;
    const std::vector<char> text(data, data + size);
    auto image = SvgParse(text.data(), text.size(), "px", 96);
    if (!image)
        return 0;
    auto again = SvgParse(text.data(), text.size(), "px", 96);
    if (!again || again->shapes.size() != image->shapes.size() || again->width != image->width)
        std::abort();
    if (!(image->width > 0 && image->height > 0 && image->width <= kSvgLargestSize &&
          image->height <= kSvgLargestSize))
        std::abort();
    // A small raster whatever the declared size: the scale brings the image into it.
    const int32 w = std::min<int32>(int32(image->width), 64), h = std::min<int32>(int32(image->height), 64);
    if (w <= 0 || h <= 0)
        return 0;
    const float scale = std::min(float(w) / image->width, float(h) / image->height);
    std::vector<uint8> pixels(size_t(w) * size_t(h) * 4);
    SvgRasterize(*image, 0, 0, scale, pixels.data(), w, h, w * 4);
    return 0;
}
