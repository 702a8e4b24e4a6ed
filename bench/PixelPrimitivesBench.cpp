// The drawing primitives over a full-screen back-buffer, on one core: a blended fill and an opaque copy of
// 1920 x 1080 pixels, with memcpy of the same size as the bandwidth reference, and 10,000 anti-aliased
// lines.
#include "CORVEX/RenderingKit/AntiAliasedLines.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int32 kWidth = 1920;
constexpr int32 kHeight = 1080;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

struct Screen {
    Screen() : window(CxRect(0, 0, kWidth, kHeight), 4) { std::memset(window.Pixels(), 0x40, kBytes); }
    CxBufferWindow window;
};

// The best of a few full-screen memcpy runs: the machine's bandwidth for this size.
double MemcpySeconds() {
    static const double seconds = [] {
        std::vector<uint8> from(kBytes, 1), to(kBytes, 2);
        double best = 1e9;
        for (int i = 0; i < 50; ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), kBytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
            best = std::min(best,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }();
    return seconds;
}

// Runs one frame per iteration and reports its time as a multiple of the memcpy reference.
template <typename Frame> void MeasureAgainstMemcpy(benchmark::State& state, Frame frame) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["x_memcpy"] = total / double(state.iterations()) / MemcpySeconds();
    state.counters["memcpy_ms"] = MemcpySeconds() * 1000.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_MemcpyFullScreen(benchmark::State& state) {
    std::vector<uint8> from(kBytes, 1), to(kBytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_MemcpyFullScreen)->Unit(benchmark::kMillisecond);

void BM_BlendedFillFullScreen(benchmark::State& state) {
    Screen screen;
    MeasureAgainstMemcpy(
        state, [&] { FillRect(screen.window, CxRect(0, 0, kWidth, kHeight), kFillBlend, 0x80336699); });
}
BENCHMARK(BM_BlendedFillFullScreen)->Unit(benchmark::kMillisecond);

void BM_OpaqueCopyFullScreen(benchmark::State& state) {
    Screen source, target;
    MeasureAgainstMemcpy(state,
                         [&] { DrawBitmap(target.window, source.window, CxRect(0, 0, kWidth, kHeight), 0); });
}
BENCHMARK(BM_OpaqueCopyFullScreen)->Unit(benchmark::kMillisecond);

void BM_BlendedCopyFullScreen(benchmark::State& state) {
    Screen source, target;
    MeasureAgainstMemcpy(state, [&] {
        DrawBitmap(target.window, source.window, CxRect(0, 0, kWidth, kHeight), kBitmapBlend);
    });
}
BENCHMARK(BM_BlendedCopyFullScreen)->Unit(benchmark::kMillisecond);

void BM_TenThousandAntiAliasedLines(benchmark::State& state) {
    Screen screen;
    std::mt19937 random(1);
    std::vector<float> ends(40000);
    // Lines of up to 100 pixels scattered over the screen, as editors draw them.
    for (size_t i = 0; i < ends.size(); i += 4) {
        ends[i] = float(random() % kWidth);
        ends[i + 1] = float(random() % kHeight);
        ends[i + 2] = ends[i] + float(int32(random() % 200) - 100) + 0.5f;
        ends[i + 3] = ends[i + 1] + float(int32(random() % 200) - 100) + 0.25f;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < ends.size(); i += 4)
            DrawLine(screen.window, ends[i], ends[i + 1], ends[i + 2], ends[i + 3], 0xFFFFFFFF, kFillBlend);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TenThousandAntiAliasedLines)->Unit(benchmark::kMillisecond);

} // namespace
