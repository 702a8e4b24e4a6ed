#pragma once
// A PNG encoder for snapshots of windows: 8-bit RGBA, no filtering, the image data in stored (not
// compressed) deflate blocks. Snapshots stay byte-for-byte stable, so they can be compared with goldens.

#include <cstdint>
#include <vector>

// pixels: width * height 0xAARRGGBB words, rows top down. Empty for a size of 0 or above 16384.
std::vector<uint8_t> EncodePng(const uint32_t* pixels, int32_t width, int32_t height);
