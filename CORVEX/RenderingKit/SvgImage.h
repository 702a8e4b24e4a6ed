#pragma once
// The small SVG reader and rasteriser the icons use: parse a document into filled shapes in pixel
// coordinates, then rasterise them with anti-aliased coverage. The subset: <svg> with width, height and
// viewBox, <g> with fill inheritance, <path> (M L H V C S Q T Z, absolute and relative), <circle>,
// <ellipse>, <rect> with rounded corners, <polygon>; solid fills (#rgb, #rrggbb, black, white, none) and
// both fill rules. Input is untrusted: lengths, element counts, nesting and points are capped, and a
// document outside the subset fails to parse.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstddef>
#include <memory>
#include <vector>

struct SvgPoint {
    float x;
    float y;
};

struct SvgShape {
    // Bytes as the document writes them: #112233 gives first 0x11, second 0x22, third 0x33.
    uint8 first = 0;
    uint8 second = 0;
    uint8 third = 0;
    bool evenOdd = false;
    // Closed polygons in pixels.
    std::vector<std::vector<SvgPoint>> contours;
};

struct SvgImage {
    float width = 0;
    float height = 0;
    std::vector<SvgShape> shapes;
};

// Limits of what a document may ask for.
constexpr size_t kSvgLargestDocument = 256 * 1024;
constexpr int32 kSvgLargestElements = 2048;
constexpr int32 kSvgDeepestNesting = 32;
constexpr int32 kSvgMostPoints = 200000;
constexpr float kSvgLargestSize = 4096;

// Null when the text is not a document of the subset. units and dpi are accepted for the shape of the
// interface; only pixel units are read.
std::unique_ptr<SvgImage> SvgParse(const char* text, size_t length, const char* units, float dpi);

// Rasterises the shapes, in order, over the pixels (four bytes each: the shape's first, second and third
// byte, then the coverage alpha), at (x, y) + scale * point. Rows are stride bytes apart.
void SvgRasterize(const SvgImage& image, float x, float y, float scale, uint8* pixels, int32 width,
                  int32 height, int32 stride);
