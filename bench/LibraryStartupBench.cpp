// Start-up loading of a seeded data folder: every library of the shipped data, plus the instrument file
// of the installed General MIDI SoundFont when there is one. Goal: under 150 ms.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "BaseClasses/Libraries/LibraryLoader.h"
#include "BaseClasses/Libraries/SoundFontInstrumentFile.h"

namespace {

void BM_LoadSeededLibraries(benchmark::State& state) {
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "vt-bench-startup";
    std::filesystem::remove_all(data);
    if (SeedFactoryData(VELLATONE_SHIPPED_DATA, data.c_str()) <= 0) {
        state.SkipWithError("cannot seed the data folder");
        return;
    }
    ImportFirstSoundFont(data.c_str(), kDefaultSoundFontPath);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadLibraries(data.c_str(), nullptr));
        state.PauseTiming();
        FreeLibraries();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_LoadSeededLibraries)->Unit(benchmark::kMillisecond);

} // namespace
