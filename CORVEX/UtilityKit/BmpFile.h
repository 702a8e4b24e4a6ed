#pragma once
// Writing and reading uncompressed BMP files (little-endian, 54-byte headers when written).

#include <vector>

#include "CORVEX/UtilityKit/CxTypes.h"

// Pixels are given top row first (width * 4 bytes a row for 32 bits, width * 3 for 24 bits) and are not
// changed. Returns 1 when the whole file was written, 0 for null pixels, a size below 1, an image too
// large for the format, or a file that could not be written.
int32 WriteBmp32(const char* path, int32 width, int32 height, const void* pixels);
int32 WriteBmp24(const char* path, int32 width, int32 height, const void* pixels);

// A bitmap read from a file: rows of rowBytes bytes (the file's own row size, padded to 4 bytes), top
// row first, in the file's bit depth; colors holds the file's colour table.
struct DibSection {
    int32 width = 0;
    int32 height = 0;
    int32 bitsPerPixel = 0;
    int32 rowBytes = 0;
    std::vector<uint32> colors;
    std::vector<uint8> pixels;
};

// Reads a BMP file with 1, 4, 8, 16, 24 or 32 bits per pixel (no compression, or bit fields). Every size
// in the headers is checked against the file; a damaged file gives null. The pointers that are given
// receive the pixel memory's address, the width, the height (always positive) and the bits per pixel.
// The caller deletes the result; the pixel memory lives as long as it.
DibSection* ReadBmpToDib(const char* path, void** pixels, int32* width, int32* height, int32* bitsPerPixel);
