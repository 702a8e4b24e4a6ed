#include "CORVEX/UtilityKit/BmpFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "CORVEX/UtilityKit/FileHelpers.h"

namespace {

constexpr uint32 kFileHeaderSize = 14;
constexpr uint32 kInfoHeaderSize = 40;
constexpr int32 kMaxDimension = 32768;
constexpr uint64 kMaxImageBytes = 0x10000000;
constexpr uint32 kBitFields = 3;

void Put16(std::vector<uint8>& out, uint32 value) {
    out.push_back(uint8(value));
    out.push_back(uint8(value >> 8));
}

void Put32(std::vector<uint8>& out, uint32 value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

uint32 Get16(const uint8* p) {
    return uint32(p[0]) | uint32(p[1]) << 8;
}

uint32 Get32(const uint8* p) {
    return Get16(p) | Get16(p + 2) << 16;
}

int32 WriteBmp(const char* path, int32 width, int32 height, const void* pixels, int32 bitsPerPixel) {
    if (pixels == nullptr || width < 1 || height < 1)
        return 0;
    const uint64 pixelBytes = uint64(bitsPerPixel / 8);
    const uint64 sourceRow = uint64(width) * pixelBytes;
    const uint64 row = (sourceRow + 3) & ~uint64(3);
    const uint64 imageSize = row * uint64(height);
    if (imageSize + kFileHeaderSize + kInfoHeaderSize > 0xFFFFFFFFu)
        return 0;
    const uint32 pixelsPerMetre = bitsPerPixel == 24 ? 2834 : 0;

    std::vector<uint8> file;
    file.reserve(size_t(imageSize) + kFileHeaderSize + kInfoHeaderSize);
    Put16(file, 0x4D42);
    Put32(file, uint32(kFileHeaderSize + kInfoHeaderSize + imageSize));
    Put16(file, 0);
    Put16(file, 0);
    Put32(file, kFileHeaderSize + kInfoHeaderSize);
    Put32(file, kInfoHeaderSize);
    Put32(file, uint32(width));
    Put32(file, uint32(height));
    Put16(file, 1);
    Put16(file, uint32(bitsPerPixel));
    Put32(file, 0);
    Put32(file, uint32(imageSize));
    Put32(file, pixelsPerMetre);
    Put32(file, pixelsPerMetre);
    Put32(file, 0);
    Put32(file, 0);
    // Bottom row first; the caller's rows are only read.
    const uint8* source = static_cast<const uint8*>(pixels);
    for (int32 y = height - 1; y >= 0; --y) {
        const uint8* line = source + uint64(y) * sourceRow;
        file.insert(file.end(), line, line + sourceRow);
        file.resize(file.size() + size_t(row - sourceRow), 0);
    }
    return WriteFileAtomically(path, file.data(), file.size()) == int64(file.size()) ? 1 : 0;
}

// Larger than ReadFileToBuffer allows: a bitmap of 1024 x 1024 pixels alone is 4 MiB.
bool ReadWholeFile(const char* path, std::vector<uint8>& out) {
    FileHandle handle = FileOpen(path, 0, 0);
    if (handle == kInvalidFileHandle)
        return false;
    int64 size = FileSeek(handle, 0, 2);
    bool ok = size >= 0 && uint64(size) <= kMaxImageBytes + 0x10000 && FileSeek(handle, 0, 0) == 0;
    if (ok) {
        out.resize(size_t(size));
        ok = FileRead(handle, out.data(), uint32(size)) == size;
    }
    FileClose(handle);
    return ok;
}

} // namespace

int32 WriteBmp32(const char* path, int32 width, int32 height, const void* pixels) {
    return WriteBmp(path, width, height, pixels, 32);
}

int32 WriteBmp24(const char* path, int32 width, int32 height, const void* pixels) {
    return WriteBmp(path, width, height, pixels, 24);
}

DibSection* ReadBmpToDib(const char* path, void** pixels, int32* width, int32* height, int32* bitsPerPixel) {
    std::vector<uint8> file;
    if (!ReadWholeFile(path, file) || file.size() < kFileHeaderSize + kInfoHeaderSize)
        return nullptr;
    const uint8* bytes = file.data();
    const uint32 length = uint32(file.size());
    if (Get16(bytes) != 0x4D42)
        return nullptr;

    const uint8* info = bytes + kFileHeaderSize;
    const uint32 headerSize = Get32(info);
    const int32 fileWidth = int32(Get32(info + 4));
    const int32 fileHeight = int32(Get32(info + 8));
    const uint32 planes = Get16(info + 12);
    const uint32 bits = Get16(info + 14);
    const uint32 compression = Get32(info + 16);
    const uint32 colorsUsed = Get32(info + 32);
    if (headerSize < kInfoHeaderSize || headerSize > length - kFileHeaderSize || planes != 1)
        return nullptr;
    if (fileWidth < 1 || fileWidth > kMaxDimension || fileHeight == 0 || fileHeight < -kMaxDimension ||
        fileHeight > kMaxDimension)
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    if (compression != 0 && !(compression == kBitFields && (bits == 16 || bits == 32)))
        return nullptr;

    uint32 entries;
    if (bits <= 8) {
        if (colorsUsed > (1u << bits))
            return nullptr;
        entries = colorsUsed != 0 ? colorsUsed : 1u << bits;
    } else {
        if (colorsUsed > 256)
            return nullptr;
        entries = colorsUsed + (compression == kBitFields ? 3 : 0);
    }
    const uint64 tableStart = uint64(kFileHeaderSize) + headerSize;
    const uint64 pixelStart = tableStart + 4 * uint64(entries);
    if (pixelStart > length)
        return nullptr;

    const int32 rows = fileHeight < 0 ? -fileHeight : fileHeight;
    const uint64 rowBytes = ((uint64(fileWidth) * bits + 31) / 32) * 4;
    const uint64 imageBytes = rowBytes * uint64(rows);
    if (imageBytes > kMaxImageBytes)
        return nullptr;

    auto dib = std::make_unique<DibSection>();
    dib->width = fileWidth;
    dib->height = rows;
    dib->bitsPerPixel = int32(bits);
    dib->rowBytes = int32(rowBytes);
    for (uint32 i = 0; i < entries; ++i)
        dib->colors.push_back(Get32(bytes + tableStart + 4 * uint64(i)));
    dib->pixels.assign(size_t(imageBytes), 0);
    const uint64 available = std::min<uint64>(length - pixelStart, imageBytes);
    std::memcpy(dib->pixels.data(), bytes + pixelStart, size_t(available));
    // Files store the bottom row first unless the height is negative.
    if (fileHeight > 0) {
        for (int32 top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(dib->pixels.begin() + ptrdiff_t(uint64(top) * rowBytes),
                             dib->pixels.begin() + ptrdiff_t(uint64(top + 1) * rowBytes),
                             dib->pixels.begin() + ptrdiff_t(uint64(bottom) * rowBytes));
    }
    if (pixels != nullptr)
        *pixels = dib->pixels.data();
    if (width != nullptr)
        *width = dib->width;
    if (height != nullptr)
        *height = dib->height;
    if (bitsPerPixel != nullptr)
        *bitsPerPixel = dib->bitsPerPixel;
    return dib.release();
}
