/*
 * Turns 0xAARRGGBB pixels into one fixed form of PNG and reads that same form back. Encoding lays
 * the rows out as bytes, compresses them with zlib into a single IDAT chunk and puts it between
 * IHDR and IEND. Decoding walks the chunks, checks each length and sum before using the data,
 * gathers the IDAT bytes, then inflates and unpacks them in one go. Nothing is kept between calls
 * but a constant checksum table, and failure shows as false or an empty vector.
 */
#include "Platform/PngImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <zlib.h>

namespace {

// Keeps the size arithmetic in range: the largest image unpacks to (16384 * 4 + 1) * 16384 =
// 1073758208 bytes, which fits zlib's 32-bit counts.
constexpr int32_t kMaxSide = 16384;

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

// The CRC-32 that PNG chunks carry: the register starts as all ones and is inverted at the end, so
// leading zero bytes change the sum too.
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

// The length counts the data alone while the sum covers type and data, so an empty IEND takes 12
// bytes: 4 of length, 4 of type, 4 of sum.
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

// Inflates a zlib stream into exactly `expected` bytes; false for a damaged stream, one that holds more or
// less, or one with bytes after its end. The output never grows past `expected`, whatever the input says.
bool Inflate(const std::vector<uint8_t>& zlib, size_t expected, std::vector<uint8_t>& raw) {
    raw.assign(expected, 0);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(zlib.data());
    stream.avail_in = static_cast<uInt>(zlib.size());
    stream.next_out = raw.data();
    stream.avail_out = static_cast<uInt>(expected);
    // One call is enough, since all the input and all the room are there; Z_FINISH gives
    // Z_STREAM_END only when the stream is complete and its checksum holds.
    int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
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
        // 12 is the size of an empty chunk. `at` never passes `size`, so the subtraction cannot
        // wrap, and a file that ends before IEND fails here.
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
            // No more than the image could take at worst: a file cannot make the reader hold more.
            const size_t raw = (size_t(w) * 4 + 1) * h;
            if (!header || zlib.size() + length > compressBound(static_cast<uLong>(raw)))
                return false;
            zlib.insert(zlib.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        } else if (!(type[0] & 0x20)) {
            // Bit 0x20 makes an ASCII letter lower case, which marks a chunk that may be skipped:
            // tEXt passes, PLTE stops the read.
            return false; // an unknown critical chunk
        }
        at += 12 + size_t(length);
    }
    // One more byte per row for the filter: an image 2 pixels wide has rows of 9 bytes.
    const size_t rowBytes = size_t(w) * 4 + 1;
    std::vector<uint8_t> raw;
    if (!header || !Inflate(zlib, rowBytes * h, raw))
        return false;
    std::vector<uint32_t> out(size_t(w) * h);
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* row = raw.data() + y * rowBytes;
        if (row[0] != 0)
            return false;
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* p = row + 1 + x * 4;
            // The bytes are red, green, blue, alpha: 10 20 30 FF becomes 0xFF102030.
            out[y * w + x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    // The outputs are touched only after every check has passed; a caller may pass null for those
    // it does not need.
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
    // zlib's output is the same for the same pixels, so snapshots still compare byte for byte; compressed,
    // a golden takes a tenth of the room it took stored.
    std::vector<uint8_t> zlib(compressBound(static_cast<uLong>(raw.size())));
    // Holds the room available before the call and the bytes written after it; the buffer is then
    // cut to that.
    uLongf packed = static_cast<uLongf>(zlib.size());
    if (compress2(zlib.data(), &packed, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return {};
    zlib.resize(packed);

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
