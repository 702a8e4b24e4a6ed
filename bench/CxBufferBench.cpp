// Building a large archive value by value, as the composition writer does: growth must keep this linear.
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CxBufferWriteTenMegabytes(benchmark::State& state) {
    // 2,621,440 values, counted as four bytes each in the throughput below.
    constexpr int32 kValues = 10 * 1024 * 1024 / 4;
    for (auto _ : state) {
        // A new buffer each iteration, so the growth from empty is measured every time.
        CxBuffer buffer;
        for (int32 i = 0; i < kValues; ++i)
            buffer.WriteInt32(i);
        benchmark::DoNotOptimize(buffer.buffer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 4);
}
BENCHMARK(BM_CxBufferWriteTenMegabytes)->Unit(benchmark::kMillisecond);

// Reaches the same total in bulk: 1024 values make a 4096-byte chunk, and 2560 of them make 10 MB.
// The chunk is filled before the timed loop, so only the appending counts.
void BM_CxBufferAppendChunks(benchmark::State& state) {
    CxBuffer chunk;
    for (int32 i = 0; i < 1024; ++i)
        chunk.WriteInt32(i);
    for (auto _ : state) {
        CxBuffer buffer;
        for (int32 i = 0; i < 2560; ++i)
            buffer.Append(chunk);
        benchmark::DoNotOptimize(buffer.buffer);
    }
}
BENCHMARK(BM_CxBufferAppendChunks)->Unit(benchmark::kMillisecond);

} // namespace
