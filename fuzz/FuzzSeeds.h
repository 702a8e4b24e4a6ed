#pragma once
// Seeds for the fuzz targets, written by the real writers so they stay valid as formats grow.
// A seeds file registers one function per target:
//
//     VELLATONE_FUZZ_SEEDS(CxMessage) { seeds.Add("empty", bytes, size); }
//
// The replay driver feeds these (fresh from the writer) and the committed corpus to the target;
// the seed tool writes them into fuzz/corpus/<target>/.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FuzzSeed {
    std::string name;
    std::vector<uint8_t> bytes;
};

class FuzzSeedSink {
public:
    void Add(const char* name, const void* data, size_t size) {
        const auto* begin = static_cast<const uint8_t*>(data);
        mSeeds.push_back({name, std::vector<uint8_t>(begin, begin + size)});
    }
    void Add(const char* name, const std::vector<uint8_t>& bytes) { mSeeds.push_back({name, bytes}); }
    void Add(const char* name, const std::string& bytes) { Add(name, bytes.data(), bytes.size()); }
    const std::vector<FuzzSeed>& Seeds() const { return mSeeds; }

private:
    std::vector<FuzzSeed> mSeeds;
};

using FuzzSeedFunction = void (*)(FuzzSeedSink& seeds);

struct FuzzSeedRegistration {
    const char* target;
    FuzzSeedFunction function;
};

// Every registration linked into the program, in link order.
std::vector<FuzzSeedRegistration>& FuzzSeedRegistry();

struct FuzzSeedRegistrar {
    FuzzSeedRegistrar(const char* target, FuzzSeedFunction function) {
        FuzzSeedRegistry().push_back({target, function});
    }
};

#define VELLATONE_FUZZ_SEEDS(target)                                                                         \
    static void FuzzSeeds_##target(FuzzSeedSink& seeds);                                                     \
    static FuzzSeedRegistrar gFuzzSeedRegistrar_##target(#target, &FuzzSeeds_##target);                      \
    static void FuzzSeeds_##target(FuzzSeedSink& seeds)
