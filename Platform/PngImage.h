#pragma once
// A PNG encoder for snapshots of windows: 8-bit RGBA, no filtering, the image data deflated by zlib.
// Snapshots stay byte-for-byte stable, so they can be compared with goldens.

#include <cstddef>
#include <cstdint>
#include <vector>

// pixels: width * height 0xAARRGGBB words, rows top down. Empty for a size of 0 or above 16384.
std::vector<uint8_t> EncodePng(const uint32_t* pixels, int32_t width, int32_t height);

// Reads back what EncodePng writes (goldens are such files, older ones in stored deflate blocks): 8-bit
// RGBA, filter 0, checked sums. Any other PNG, a damaged one or one above 16384 a side gives false and leaves
// the outputs unchanged; otherwise the pixels are 0xAARRGGBB words, rows top down.
bool DecodePng(const uint8_t* bytes, size_t size, std::vector<uint32_t>* pixels, int32_t* width,
               int32_t* height);
