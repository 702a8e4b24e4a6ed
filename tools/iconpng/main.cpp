// Writes the program's icon as PNG files of the sizes desktops look for, rasterised from its SVG:
//     vellatone-iconpng <icon.svg> <output folder> <size>...
// Each size goes to <output folder>/<size>x<size>/apps/vellatone.png.
#include "CORVEX/RenderingKit/SvgImage.h"
#include "Platform/PngImage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <icon.svg> <output folder> <size>...\n", argv[0]);
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::unique_ptr<SvgImage> image = SvgParse(text.data(), text.size(), "px", 96.0f);
    if (!image || image->width <= 0) {
        std::fprintf(stderr, "%s: %s is not an icon this program can read\n", argv[0], argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024)
            return 1;
        std::vector<uint8> bytes(size_t(size) * size_t(size) * 4, 0);
        SvgRasterize(*image, 0, 0, float(size) / image->width, bytes.data(), size, size, size * 4);
        std::vector<uint32_t> pixels(size_t(size) * size_t(size));
        for (size_t p = 0; p < pixels.size(); ++p) {
            const uint8* b = &bytes[p * 4];
            pixels[p] = (uint32_t(b[3]) << 24) | (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2];
        }
        const std::vector<uint8_t> png = EncodePng(pixels.data(), size, size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(argv[2]) / name / "apps";
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / "vellatone.png", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        if (!out)
            return 1;
    }
    return 0;
}
