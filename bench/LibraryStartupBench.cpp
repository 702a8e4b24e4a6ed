// Start-up loading of a seeded data folder: every library of the shipped data, then the SoundFont step
// with the installed General MIDI SoundFont listed (as the settings list it after the first start), which
// loads its instrument file. The first start's import, which reads the SoundFont itself, happens once
// before the measured runs. Goal: under 150 ms.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Session/LibraryLoader.h"

namespace {

void BM_LoadSeededLibraries(benchmark::State& state) {
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "vt-bench-startup";
    std::filesystem::remove_all(data);
    if (SeedFactoryData(VELLATONE_SHIPPED_DATA, data.c_str()) <= 0) {
        state.SkipWithError("cannot seed the data folder");
        return;
    }
    LoadLibraries(data.c_str(), nullptr);
    LoadSoundFontInstruments(nullptr);
    FreeLibraries();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadLibraries(data.c_str(), nullptr));
        benchmark::DoNotOptimize(LoadSoundFontInstruments(nullptr));
        state.PauseTiming();
        FreeLibraries();
        state.ResumeTiming();
    }
    delete SF2Synth::Existing();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_LoadSeededLibraries)->Unit(benchmark::kMillisecond);

} // namespace
