// Writes the program's icon as PNG files of the sizes desktops look for, rasterised from its SVG:
//     vellatone-iconpng <icon.svg> <output folder> <size>...
// Each size goes to <output folder>/<size>x<size>/apps/vellatone.png.
#include "CORVEX/RenderingKit/SvgImage.h"
#include "Platform/PngImage.h"
#include "tools/ToolArguments.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Parses the SVG once and rasterises it anew for each size, so no size is scaled from another. All
// arguments are checked before the first file is written.
int main(int argc, char** argv) {
    ToolArguments arguments("vellatone-iconpng",
                            "usage: vellatone-iconpng <icon.svg> <output folder> <size>...\n", argc, argv);
    if (arguments.WantsHelp())
        return arguments.Help();
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) {
        int64_t size = 0;
        // The first bad size ends the loop, so just that one is reported.
        if (!ToolArguments::ParseWhole(argv[i], 1, 1024, &size)) {
            arguments.Bad("a size is a whole number from 1 to 1024, not \"%s\"", argv[i]);
            break;
        }
        sizes.push_back(int(size));
    }
    if (argc < 4 && !arguments.HasError())
        arguments.Bad("an icon, a folder and at least one size are needed");
    if (arguments.HasError())
        return arguments.ErrorStatus();
    std::ifstream input(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::unique_ptr<SvgImage> image = SvgParse(text.data(), text.size(), "px", 96.0f);
    // The width divides the scale below, so zero has to be turned away here as well as a failed
    // parse.
    if (!image || image->width <= 0) {
        return arguments.Fail("%s is not an icon this program can read", argv[1]);
    }
    for (const int size : sizes) {
        std::vector<uint8> bytes(size_t(size) * size_t(size) * 4, 0);
        // The scale comes from the width alone: an icon 48 wide drawn at size 96 is scaled by 2 in
        // both directions. The last argument is the length of a row in bytes.
        SvgRasterize(*image, 0, 0, float(size) / image->width, bytes.data(), size, size, size * 4);
        std::vector<uint32_t> pixels(size_t(size) * size_t(size));
        for (size_t p = 0; p < pixels.size(); ++p) {
            const uint8* b = &bytes[p * 4];
            // Moves byte 3 to the top and bytes 0, 1 and 2 below it, so the bytes 10 20 30 FF
            // (hex) become 0xFF102030 on any byte order.
            pixels[p] = (uint32_t(b[3]) << 24) | (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2];
        }
        const std::vector<uint8_t> png = EncodePng(pixels.data(), size, size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(argv[2]) / name / "apps";
        // Folders that already exist are no error, so a second run replaces the files in place.
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / "vellatone.png", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        // A failed open leaves the stream failed too, so this one test covers both. Sizes written
        // earlier stay on disk.
        if (!out)
            return 1;
    }
    return 0;
}
