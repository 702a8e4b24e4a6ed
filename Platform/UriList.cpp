/*
 * Converts between URI list text and plain paths in both directions. Decoding cuts the text into
 * lines, strips the CR, skips blank and comment lines, and passes the rest to PathOf, whose empty
 * result means the line is dropped without an error. Encoding walks each path byte by byte and
 * lets KeptAsIs choose between the byte itself and a percent escape. Nothing is shared between
 * calls.
 */
#include "Platform/UriList.h"

#include <climits>
#include <cstring>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of a file:// URI of this machine, or empty.
std::string PathOf(const std::string& uri) {
    constexpr const char* kScheme = "file://";
    constexpr size_t kSchemeLength = 7;
    if (uri.size() <= kSchemeLength || uri.compare(0, kSchemeLength, kScheme) != 0)
        return std::string();
    size_t start = kSchemeLength;
    if (uri[start] != '/') {
        // A host: only this machine's names it.
        const size_t slash = uri.find('/', start);
        if (slash == std::string::npos || uri.compare(start, slash - start, "localhost") != 0)
            return std::string();
        start = slash;
    }
    std::string path;
    for (size_t i = start; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && HexValue(uri[i + 1]) >= 0 && HexValue(uri[i + 2]) >= 0) {
            path += char(HexValue(uri[i + 1]) * 16 + HexValue(uri[i + 2]));
            i += 2;
        } else if (uri[i] == '%') {
            // One malformed escape rejects the whole URI, so a half-decoded name never comes out.
            return std::string();
        } else {
            path += uri[i];
        }
    }
    // Checked after decoding, since escapes shrink the text and %00 only becomes a NUL there.
    if (path.size() >= PATH_MAX || path.find('\0') != std::string::npos)
        return std::string();
    return path;
}

// '%' is not in the set, so a literal one is written as %25 and survives decoding.
bool KeptAsIs(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("/-._~!$&'()*+,;=:@", c) != nullptr;
}

} // namespace

std::vector<std::string> DecodeUriList(const char* data, size_t size) {
    std::vector<std::string> paths;
    if (data == nullptr)
        return paths;
    if (size > kMaxUriListBytes)
        size = kMaxUriListBytes;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        std::string line(data + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#') {
            const std::string path = PathOf(line);
            if (!path.empty())
                paths.push_back(path);
        }
        start = end + 1;
    }
    return paths;
}

std::string EncodeUriList(const std::vector<std::string>& paths) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string list;
    for (const std::string& path : paths) {
        list += "file://";
        for (const char c : path) {
            // Unsigned, so that byte 0xC3 gives indexes 12 and 3, hence "%C3"; a negative char
            // would index outside kHex.
            const auto byte = static_cast<unsigned char>(c);
            if (KeptAsIs(byte)) {
                list += c;
            } else {
                list += '%';
                list += kHex[byte >> 4];
                list += kHex[byte & 0xF];
            }
        }
        list += "\r\n";
    }
    return list;
}
