#include "CORVEX/RenderingKit/BitmapsSVG.h"

#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/SvgImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

struct IconCacheEntry {
    uint32 code;
    int32 width;
    int32 height;
    uint32 color;
    std::unique_ptr<CxBufferWindow> bitmap;
    std::unique_ptr<uint8[]> pixels;
};

// Icons are asked for from every window thread; one lock covers search and append.
struct IconCache {
    std::mutex lock;
    std::vector<IconCacheEntry> entries;
};

IconCache& Cache() {
    static auto* cache = new IconCache;
    return *cache;
}

std::atomic<IconColorResolver> gResolver{nullptr};
std::atomic<int64> gRendered{0};

// The largest icon edge: far beyond any control, small enough that a bitmap stays a few megabytes.
constexpr int32 kLargestIcon = 1024;

} // namespace

void SetIconColorResolver(IconColorResolver resolver) {
    gResolver.store(resolver);
}

int64 RenderedIconCount() {
    return gRendered.load();
}

std::string FormatIconTemplate(const char* templateText, uint32 kind, int32 height, int32 width,
                               uint32 color) {
    const uint32 b0 = color & 255, b1 = (color >> 8) & 255, b2 = (color >> 16) & 255;
    uint32 arguments[5];
    switch (kind) {
    case kIconKindColourFirst:
        arguments[0] = b0, arguments[1] = b1, arguments[2] = b2, arguments[3] = uint32(height),
        arguments[4] = uint32(width);
        break;
    case kIconKindHeightWidth:
        arguments[0] = uint32(height), arguments[1] = uint32(width);
        break;
    case kIconKindWidthHeight:
        arguments[0] = uint32(width), arguments[1] = uint32(height);
        break;
    default:
        arguments[0] = uint32(width), arguments[1] = uint32(height), arguments[2] = b0, arguments[3] = b1,
        arguments[4] = b2;
        break;
    }
    // Only the two placeholder forms are substituted, in order; the template is never used as a format.
    std::string out;
    int32 next = 0;
    for (const char* p = templateText; p && *p; ++p) {
        if (p[0] == '%' && p[1] == 'd' && next < 5) {
            out += std::to_string(int32(arguments[next++]));
            ++p;
        } else if (std::strncmp(p, "%02X", 4) == 0 && next < 5) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "%02X", arguments[next++] & 255);
            out += hex;
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

namespace {

// Steps 7 to 10 of rendering: the window takes the size the rasterisation was made at, so the pixels
// and the window always agree.
std::unique_ptr<CxBufferWindow> Rasterise(const char* templateText, uint32 kind, int32 height, int32 width,
                                          uint32 color, std::unique_ptr<uint8[]>& pixels) {
    const std::string text = FormatIconTemplate(templateText, kind, height, width, color);
    std::unique_ptr<SvgImage> image = SvgParse(text.c_str(), text.size(), "px", 96);
    if (!image) {
        std::fputs("Could not open SVG image.\n", stdout);
        return nullptr;
    }
    const int32 w = TruncateToInt32(image->width);
    const int32 h = TruncateToInt32(image->height);
    if (w <= 0 || h <= 0 || w > kLargestIcon || h > kLargestIcon)
        return nullptr;
    pixels.reset(new uint8[size_t(w) * size_t(h) * 4]());
    std::printf("rasterizing image %d x %d\n", w, h);
    SvgRasterize(*image, 0, 0, 1.0f, pixels.get(), w, h, w * 4);
    gRendered.fetch_add(1);
    return std::make_unique<CxBufferWindow>(CxRect(0, 0, float(w), float(h)), 4, pixels.get());
}

} // namespace

std::string GridIconTemplate(const char* body) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"#%02X%02X%02X\" height=\"%d\" "
                       "width=\"%d\" viewBox=\"0 0 24 24\">") +
           (body != nullptr ? body : "") + "</svg>";
}

const CxBufferWindow* KeptGridIcon(const char* body, uint32 kind, int32 size, uint32 color) {
    static std::mutex lock;
    static std::map<std::tuple<const char*, uint32, int32, uint32>, std::unique_ptr<CxBufferWindow>> kept;
    std::lock_guard guard(lock);
    std::unique_ptr<CxBufferWindow>& icon = kept[{body, kind, size, color}];
    if (!icon)
        icon.reset(RenderSVGTemplate(GridIconTemplate(body).c_str(), kind, size, size, color));
    return icon.get();
}

CxBufferWindow* RenderSVGTemplate(const char* templateText, uint32 kind, int32 height, int32 width,
                                  uint32 color) {
    if (!templateText)
        return nullptr;
    std::unique_ptr<uint8[]> pixels;
    std::unique_ptr<CxBufferWindow> view = Rasterise(templateText, kind, height, width, color, pixels);
    if (!view)
        return nullptr;
    // The caller owns the result: an owning clone of the view.
    return view->Clone();
}

CxBufferWindow* RenderIcon(uint32 code, uint32 color, int32 size, int32 width) {
    if (code == kIconPlaceholder)
        code = kIconDatabase;
    if (size < 8)
        size = TruncateToInt32(float(size) + CxFontEngine::Instance()->LineBoxHeight(nullptr, nullptr));
    if (width == 0)
        width = size;
    if (size <= 0 || width <= 0 || size > kLargestIcon || width > kLargestIcon)
        return nullptr;
    if (color != 0 && color <= 0xFFFFFF) {
        if (IconColorResolver resolver = gResolver.load())
            color = resolver(color);
    }
    IconCache& cache = Cache();
    std::lock_guard guard(cache.lock);
    for (const IconCacheEntry& entry : cache.entries) {
        if (entry.code == code && entry.width == width && entry.height == size && entry.color == color)
            return entry.bitmap.get();
    }
    const IconTemplate* found = FindIconTemplate(code);
    if (!found)
        return nullptr;
    IconCacheEntry entry{code, width, size, color, nullptr, nullptr};
    entry.bitmap = Rasterise(found->text, found->kind, size, width, color, entry.pixels);
    if (!entry.bitmap)
        return nullptr;
    if (cache.entries.size() == cache.entries.capacity())
        cache.entries.reserve(cache.entries.size() + 128);
    cache.entries.push_back(std::move(entry));
    return cache.entries.back().bitmap.get();
}

void DecodePixelRLE(const uint8* input, int32 length, CxBuffer& output) {
    output.offset = 0;
    if (!input || length <= 0)
        return;
    int32 position = 0;
    while (position < length) {
        const uint8 code = input[position++];
        if (code < 0x40) {
            const int32 n = std::min<int32>(code + 1, length - position);
            output.WriteBytes(input + position, n);
            position += n;
        } else if (code < 0x80) {
            if (position >= length)
                break;
            const uint8 value = input[position++];
            for (int32 i = 0; i < (code - 0x40) + 3; ++i)
                output.WriteByte(value);
        } else {
            if (length - position < 4)
                break;
            for (int32 i = 0; i < (code - 0x80) + 2; ++i)
                output.WriteBytes(input + position, 4);
            position += 4;
        }
    }
}

namespace {

void WriteLiterals(const uint8* bytes, int32 count, CxBuffer& output) {
    while (count > 0) {
        const int32 n = std::min(count, 64);
        output.WriteByte(uint8(n - 1));
        output.WriteBytes(bytes, n);
        bytes += n;
        count -= n;
    }
}

} // namespace

void EncodePixelRLE(const uint8* input, int32 length, CxBuffer& output) {
    output.offset = 0;
    if (!input || length <= 0)
        return;
    int32 position = 0;
    int32 literalStart = 0;
    while (position < length) {
        const int32 rest = length - position;
        if (rest >= 8 && std::memcmp(input + position, input + position + 4, 4) == 0) {
            WriteLiterals(input + literalStart, position - literalStart, output);
            int32 groups = 2;
            // A further group counts while at least one byte follows it.
            while (position + (groups + 1) * 4 < length &&
                   std::memcmp(input + position + groups * 4, input + position, 4) == 0)
                ++groups;
            int32 left = groups;
            while (left > 0) {
                int32 n = std::min(left, 129);
                // Never leave a single group behind: it has no packet of its own.
                if (left - n == 1)
                    n -= 1;
                output.WriteByte(uint8(0x80 + n - 2));
                output.WriteBytes(input + position, 4);
                left -= n;
            }
            position += groups * 4;
            literalStart = position;
        } else if (rest >= 3 && input[position] == input[position + 1] &&
                   input[position] == input[position + 2]) {
            WriteLiterals(input + literalStart, position - literalStart, output);
            int32 run = 3;
            while (position + run < length && input[position + run] == input[position])
                ++run;
            int32 left = run;
            while (left > 0) {
                int32 n = std::min(left, 66);
                if (left - n > 0 && left - n < 3)
                    n -= 3 - (left - n);
                output.WriteByte(uint8(0x40 + n - 3));
                output.WriteByte(input[position]);
                left -= n;
            }
            position += run;
            literalStart = position;
        } else {
            ++position;
        }
    }
    WriteLiterals(input + literalStart, position - literalStart, output);
}
