// Flattening, unflattening, copying and listing the names of a message of 10 000 fields.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CORVEX/UtilityKit/CxMessage.h"

namespace {

// Both the mixed message and the listing of names use this count, and the listing must give back
// exactly this many names.
constexpr int kFields = 10000;

// A mix like a large settings message: numbers, short and long texts, rectangles, some nested messages.
CxMessage LargeMessage() {
    CxMessage message(FourCC("Pref"));
    CxMessage nested;
    nested.AddInt32("x", 1).AddString("label", "nested");
    for (int i = 0; i < kFields; ++i) {
        // Only 500 names serve the 10 000 fields, so each name is added 20 times. As 500 is a
        // multiple of 5, a name always meets the same case below: field_7 comes from i = 7, 507,
        // 1007 and so on, each time a rectangle.
        const std::string name = "field_" + std::to_string(i % 500);
        switch (i % 5) {
        case 0:
            message.AddInt32(name.c_str(), i);
            break;
        case 1:
            message.AddString(name.c_str(), "a text value of some length, past the record");
            break;
        case 2:
            message.AddRect(name.c_str(), CxRect(0, 0, float(i), float(i)));
            break;
        case 3:
            message.AddFloat(name.c_str(), float(i) * 0.5f);
            break;
        default:
            // One in ten of the 2 000 fields that get here is a nested message, 200 in total, and
            // the other 1 800 are bools. No name mixes the two: field_4 and field_54 hold
            // messages, field_9 holds bools.
            if (i % 50 == 4)
                message.AddMessage(name.c_str(), nested);
            else
                message.AddBool(name.c_str(), (i & 1) != 0);
            break;
        }
    }
    return message;
}

void BM_MessageFlatten(benchmark::State& state) {
    const CxMessage message = LargeMessage();
    std::vector<uint8> buffer(message.FlattenedSize());
    for (auto _ : state) {
        // Working out the size is inside the loop, so its cost is part of the flattening time.
        const uint32 size = message.FlattenedSize();
        benchmark::DoNotOptimize(message.Flatten(buffer.data(), size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(buffer.size()));
}
BENCHMARK(BM_MessageFlatten);

void BM_MessageUnflatten(benchmark::State& state) {
    const CxMessage message = LargeMessage();
    std::vector<uint8> image(message.FlattenedSize());
    message.Flatten(image.data(), uint32(image.size()));
    // One target serves all passes: from the second on it has been read into before, so the time
    // covers reading into a used message.
    CxMessage read;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read.Unflatten(image.data(), uint32(image.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(image.size()));
}
BENCHMARK(BM_MessageUnflatten);

void BM_MessageCopy(benchmark::State& state) {
    const CxMessage message = LargeMessage();
    for (auto _ : state) {
        // The copy dies at the end of each pass, so its destruction is timed too.
        CxMessage copy(message);
        benchmark::DoNotOptimize(copy.CountFields());
    }
}
BENCHMARK(BM_MessageCopy);

// Every field a name of its own, as in a large settings store: the listing must stay linear.
void BM_MessageListNames(benchmark::State& state) {
    CxMessage message(FourCC("Pref"));
    for (int i = 0; i < kFields; ++i)
        message.AddInt32(("setting_" + std::to_string(i)).c_str(), i);
    for (auto _ : state) {
        const std::vector<CxMessageNameInfo> names = message.Names(kCxTypeAny);
        benchmark::DoNotOptimize(names.data());
        if (names.size() != size_t(kFields))
            state.SkipWithError("names lost");
    }
}
BENCHMARK(BM_MessageListNames)->Unit(benchmark::kMillisecond);

} // namespace
