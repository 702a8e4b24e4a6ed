#include "Platform/PngImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t kMaxSide = 16384;
constexpr size_t kStoredBlockLimit = 65535;

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

uint32_t Crc(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void PutBig(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBig(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig(out, Crc(out.data() + start, out.size() - start));
}

uint32_t GetBig(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

uint32_t Adler(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// The stored blocks of a zlib stream, joined; false for compressed blocks or a damaged stream.
bool Unstore(const std::vector<uint8_t>& zlib, size_t expected, std::vector<uint8_t>& raw) {
    if (zlib.size() < 6 || (zlib[0] & 0x0F) != 8 || (zlib[0] << 8 | zlib[1]) % 31 != 0 || (zlib[1] & 0x20))
        return false;
    size_t at = 2;
    bool last = false;
    while (!last) {
        if (zlib.size() - at < 5 || (zlib[at] & 0x06) != 0)
            return false;
        last = zlib[at] & 1;
        const size_t length = size_t(zlib[at + 1] | zlib[at + 2] << 8);
        const size_t check = size_t(zlib[at + 3] | zlib[at + 4] << 8);
        at += 5;
        if ((length ^ check) != 0xFFFF || zlib.size() - at < length || raw.size() + length > expected)
            return false;
        raw.insert(raw.end(), zlib.begin() + std::ptrdiff_t(at), zlib.begin() + std::ptrdiff_t(at + length));
        at += length;
    }
    return zlib.size() - at == 4 && raw.size() == expected && GetBig(zlib.data() + at) == Adler(raw);
}

} // namespace

bool DecodePng(const uint8_t* bytes, size_t size, std::vector<uint32_t>* pixels, int32_t* width,
               int32_t* height) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes == nullptr || size < 8 || std::memcmp(bytes, kSignature, 8) != 0)
        return false;
    size_t at = 8;
    uint32_t w = 0, h = 0;
    bool header = false, end = false;
    std::vector<uint8_t> zlib;
    while (!end) {
        if (size - at < 12)
            return false;
        const uint32_t length = GetBig(bytes + at);
        if (length > size - at - 12)
            return false;
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = type + 4;
        if (GetBig(data + length) != Crc(type, length + 4))
            return false;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // 8-bit RGBA, no interlacing: the only form the encoder writes.
            static const uint8_t kForm[5] = {8, 6, 0, 0, 0};
            if (header || length != 13 || std::memcmp(data + 8, kForm, 5) != 0)
                return false;
            w = GetBig(data);
            h = GetBig(data + 4);
            if (w == 0 || h == 0 || w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide))
                return false;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // No more than the stored blocks of the image take: a file cannot make the reader hold more.
            const size_t raw = (size_t(w) * 4 + 1) * h;
            if (!header || zlib.size() + length > raw + (raw / kStoredBlockLimit + 1) * 5 + 6)
                return false;
            zlib.insert(zlib.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        } else if (!(type[0] & 0x20)) {
            return false; // an unknown critical chunk
        }
        at += 12 + size_t(length);
    }
    const size_t rowBytes = size_t(w) * 4 + 1;
    std::vector<uint8_t> raw;
    if (!header || !Unstore(zlib, rowBytes * h, raw))
        return false;
    std::vector<uint32_t> out(size_t(w) * h);
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* row = raw.data() + y * rowBytes;
        if (row[0] != 0)
            return false;
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* p = row + 1 + x * 4;
            out[y * w + x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    if (pixels != nullptr)
        *pixels = std::move(out);
    if (width != nullptr)
        *width = int32_t(w);
    if (height != nullptr)
        *height = int32_t(h);
    return true;
}

std::vector<uint8_t> EncodePng(const uint32_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return {};
    // Each row: filter byte 0, then red, green, blue, alpha.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 4 + 1));
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p =
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
            raw.push_back(static_cast<uint8_t>(p >> 24));
        }
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    size_t offset = 0;
    do {
        const size_t length = std::min(kStoredBlockLimit, raw.size() - offset);
        const bool last = offset + length == raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<uint8_t>(length));
        zlib.push_back(static_cast<uint8_t>(length >> 8));
        zlib.push_back(static_cast<uint8_t>(~length));
        zlib.push_back(static_cast<uint8_t>(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                    raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    PutBig(zlib, Adler(raw));

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig(header, static_cast<uint32_t>(width));
    PutBig(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", zlib);
    Chunk(out, "IEND", {});
    return out;
}
