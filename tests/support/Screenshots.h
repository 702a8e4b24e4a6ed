#pragma once
// What a person sees, kept as a picture: screenshots of real windows, or of a part of the screen, on a
// private X server (read back with the server's own tool, xwd), written to build/test/screenshots/<name>.png
// and compared tolerantly with the golden tests/data/screenshots/<name>.png. Fonts and servers differ a
// little between machines, so a channel may differ by 16 and 0.5 % of the pixels, scattered, may differ
// more; a cluster of differing pixels, or any in an area a test compares strictly, fails.
// VELLATONE_WRITE_GOLDEN=1 rewrites the golden from the screenshot.

#include "CORVEX/UtilityKit/CxRect.h"
#include "Platform/PngImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef VELLATONE_SCREENSHOTS
#define VELLATONE_SCREENSHOTS "screenshots"
#endif

extern char** environ;

struct Screenshot {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, rows top down

    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The part of the given size whose top-left corner is at (left, top); it must lie inside.
    Screenshot Part(int32_t left, int32_t top, int32_t partWidth, int32_t partHeight) const {
        Screenshot part;
        part.width = partWidth;
        part.height = partHeight;
        for (int32_t y = 0; y < partHeight; ++y)
            for (int32_t x = 0; x < partWidth; ++x)
                part.pixels.push_back(At(left + x, top + y));
        return part;
    }
};

namespace screenshots {

inline uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 |
           uint32_t(bytes[offset + 2]) << 8 | uint32_t(bytes[offset + 3]);
}

inline int Shift(uint32_t mask) {
    int shift = 0;
    while (mask != 0 && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace screenshots

namespace screenshots {

// Runs xwd with the arguments (after -silent and the display) into scratchFile and reads its image.
inline bool ReadXwd(const std::string& display, const std::vector<std::string>& what,
                    const std::string& scratchFile, Screenshot& out) {
    std::vector<std::string> words = {"/usr/bin/xwd", "-silent", "-display", display};
    words.insert(words.end(), what.begin(), what.end());
    words.insert(words.end(), {"-out", scratchFile});
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t process = -1;
    if (posix_spawn(&process, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
        return false;
    // xwd waits on the server: one that stops answering fails the picture after a minute instead of
    // holding the test (its end is waited for on a process descriptor, with a time-out).
    int status = 0;
    const int ended = int(syscall(SYS_pidfd_open, process, 0));
    if (ended >= 0) {
        pollfd entry{ended, POLLIN, 0};
        const bool exited = poll(&entry, 1, 60000) == 1;
        close(ended);
        if (!exited) {
            kill(process, SIGKILL);
            waitpid(process, &status, 0);
            return false;
        }
    }
    if (waitpid(process, &status, 0) != process || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    const std::vector<uint8_t> bytes = ReadFile(scratchFile);
    if (bytes.size() < 100)
        return false;
    const uint32_t headerSize = Word(bytes, 0);
    const uint32_t format = Word(bytes, 8);
    out.width = int32_t(Word(bytes, 16));
    out.height = int32_t(Word(bytes, 20));
    const uint32_t byteOrder = Word(bytes, 28);
    const uint32_t bitsPerPixel = Word(bytes, 44);
    const uint32_t bytesPerLine = Word(bytes, 48);
    const uint32_t masks[3] = {Word(bytes, 56), Word(bytes, 60), Word(bytes, 64)};
    const uint32_t colours = Word(bytes, 76);
    const size_t data = size_t(headerSize) + size_t(colours) * 12;
    if (format != 2 || bitsPerPixel != 32 || out.width <= 0 || out.height <= 0 ||
        data + size_t(bytesPerLine) * size_t(out.height) > bytes.size() ||
        bytesPerLine < uint32_t(out.width) * 4)
        return false;
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            const uint8_t* p = &bytes[data + size_t(y) * bytesPerLine + size_t(x) * 4];
            const uint32_t value =
                byteOrder == 0
                    ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                    : (uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
            uint32_t rgb = 0;
            for (int c = 0; c < 3; ++c)
                rgb = (rgb << 8) | (((value & masks[c]) >> Shift(masks[c])) & 0xFF);
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = rgb;
        }
    }
    return true;
}

} // namespace screenshots

// The window's image as the server shows it; scratchFile is where xwd writes it. False when xwd is
// missing or fails, or gives a form other than the 32-bit Z pixmaps of a depth-24 TrueColor window.
inline bool TakeScreenshot(const std::string& display, unsigned long window, const std::string& scratchFile,
                           Screenshot& out) {
    return screenshots::ReadXwd(display, {"-id", std::to_string(window)}, scratchFile, out);
}

// The part of the screen in the rectangle (root coordinates), with whatever windows lie over it: menus
// and other pop-ups are top-level windows of their own beside their owner. False as TakeScreenshot, and
// when the rectangle is not wholly on the screen.
inline bool TakeScreenScreenshot(const std::string& display, int32_t left, int32_t top, int32_t width,
                                 int32_t height, const std::string& scratchFile, Screenshot& out) {
    Screenshot screen;
    if (!screenshots::ReadXwd(display, {"-root"}, scratchFile, screen))
        return false;
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > screen.width ||
        top + height > screen.height)
        return false;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            out.pixels[size_t(y) * size_t(width) + size_t(x)] = screen.At(left + x, top + y);
    return true;
}

// The part of the screenshot inside the area (a panel's frame in the window's coordinates), cut to the
// shot: a panel reaching past the window's edge is taken as far as it shows.
inline Screenshot CropScreenshot(const Screenshot& shot, CxRect area) {
    Screenshot part;
    const int32_t left = std::max(0, int32_t(area.left));
    const int32_t top = std::max(0, int32_t(area.top));
    area.left = float(left);
    area.top = float(top);
    part.width = std::max(0, std::min(int32_t(area.right), shot.width) - left);
    part.height = std::max(0, std::min(int32_t(area.bottom), shot.height) - top);
    for (int32_t y = 0; y < part.height; ++y)
        for (int32_t x = 0; x < part.width; ++x)
            part.pixels.push_back(shot.At(int32_t(area.left) + x, int32_t(area.top) + y));
    return part;
}

// A headless window's snapshot (NativeWindowHeadless::Snapshot) as a screenshot; empty when unreadable.
inline Screenshot ScreenshotFromPng(const std::vector<uint8_t>& png) {
    Screenshot shot;
    if (!DecodePng(png.data(), png.size(), &shot.pixels, &shot.width, &shot.height))
        return Screenshot{};
    for (uint32_t& pixel : shot.pixels)
        pixel &= 0xFFFFFF;
    return shot;
}

inline std::string ScreenshotPath(const std::string& name) {
    return std::string(VELLATONE_SCREENSHOTS) + "/" + name + ".png";
}

// Writes build/test/screenshots/<name>.png; false when it cannot be written.
inline bool SaveScreenshot(const std::string& name, const Screenshot& shot) {
    mkdir(VELLATONE_SCREENSHOTS, 0755);
    std::vector<uint32_t> opaque(shot.pixels);
    for (uint32_t& pixel : opaque)
        pixel |= 0xFF000000u;
    const std::vector<uint8_t> png = EncodePng(opaque.data(), shot.width, shot.height);
    return !png.empty() && screenshots::WriteFile(ScreenshotPath(name), png);
}

// Saves the screenshot, then compares it with its golden: empty when it matches, else what differs.
// A pixel differs when a channel differs by more than 16. At most 0.5 % of the pixels may differ, spread
// as fonts and servers spread them: a detail that is missing or moved (a tick, an arrow over a label's
// last letter) differs in a cluster, and 16 differing pixels within one 8 x 8 square fail the picture
// however few they are in all. In the strict areas (the shot's coordinates) no pixel may differ.
// With VELLATONE_WRITE_GOLDEN=1 the golden is written from the screenshot instead.
inline std::string CompareWithGolden(const std::string& name, const Screenshot& shot,
                                     const std::vector<CxRect>& strict = {}) {
    if (!SaveScreenshot(name, shot))
        return "the screenshot " + ScreenshotPath(name) + " could not be written";
    const std::string golden = std::string(VELLATONE_TEST_DATA) + "/screenshots/" + name + ".png";
    const char* write = std::getenv("VELLATONE_WRITE_GOLDEN");
    if (write != nullptr && std::string(write) == "1") {
        mkdir((std::string(VELLATONE_TEST_DATA) + "/screenshots").c_str(), 0755);
        return screenshots::WriteFile(golden, screenshots::ReadFile(ScreenshotPath(name)))
                   ? std::string()
                   : "the golden " + golden + " could not be written";
    }
    const Screenshot expected = ScreenshotFromPng(screenshots::ReadFile(golden));
    if (expected.pixels.empty())
        return "no readable golden " + golden + " (VELLATONE_WRITE_GOLDEN=1 writes it)";
    if (expected.width != shot.width || expected.height != shot.height)
        return "size " + std::to_string(shot.width) + " x " + std::to_string(shot.height) + ", golden " +
               std::to_string(expected.width) + " x " + std::to_string(expected.height);
    constexpr int32_t kSquare = 8;
    constexpr size_t kClusterLimit = 16;
    const int32_t across = (shot.width + kSquare - 1) / kSquare;
    std::vector<size_t> squares(size_t(across) * size_t((shot.height + kSquare - 1) / kSquare), 0);
    size_t beyond = 0;
    std::string strictAt;
    for (int32_t y = 0; y < shot.height; ++y) {
        for (int32_t x = 0; x < shot.width; ++x) {
            const size_t i = size_t(y) * size_t(shot.width) + size_t(x);
            bool differs = false;
            for (int shift = 0; shift < 24 && !differs; shift += 8) {
                const int a = int(shot.pixels[i] >> shift & 0xFF);
                const int b = int(expected.pixels[i] >> shift & 0xFF);
                differs = a - b > 16 || b - a > 16;
            }
            if (!differs)
                continue;
            ++beyond;
            ++squares[size_t(y / kSquare) * size_t(across) + size_t(x / kSquare)];
            for (const CxRect& area : strict)
                if (strictAt.empty() && float(x) >= area.left && float(x) < area.right &&
                    float(y) >= area.top && float(y) < area.bottom)
                    strictAt = std::to_string(x) + ", " + std::to_string(y);
        }
    }
    const std::string see = " (see " + ScreenshotPath(name) + ")";
    if (!strictAt.empty())
        return "the pixel at " + strictAt + " differs from the golden in an area compared strictly" + see;
    for (size_t square = 0; square < squares.size(); ++square)
        if (squares[square] >= kClusterLimit)
            return std::to_string(squares[square]) + " pixels of the " + std::to_string(kSquare) + " x " +
                   std::to_string(kSquare) + " square at " +
                   std::to_string(int32_t(square % size_t(across)) * kSquare) + ", " +
                   std::to_string(int32_t(square / size_t(across)) * kSquare) + " differ from the golden" +
                   see;
    // At most 0.5 % of the pixels.
    if (beyond * 200 > shot.pixels.size())
        return std::to_string(beyond) + " of " + std::to_string(shot.pixels.size()) +
               " pixels differ from the golden by more than 16 in a channel" + see;
    return {};
}
