// Replays inputs through one fuzz target without the fuzzing engine: first the empty input and the seeds
// its writer makes now, then every file of the folders (or files) named on the command line. A missing folder
// is passed over, so a target without regressions needs no empty folder.
#include "fuzz/FuzzSeeds.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Replay(const std::vector<uint8_t>& bytes) {
    // A copy of exactly the input's size, so the sanitizers see any read past its end.
    std::vector<uint8_t> input(bytes);
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

bool ReplayFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    Replay(bytes);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The engine always tries the empty input first; so does this driver.
    Replay({});
    int replayed = 1;
    for (const FuzzSeedRegistration& registration : FuzzSeedRegistry()) {
        FuzzSeedSink sink;
        registration.function(sink);
        for (const FuzzSeed& seed : sink.Seeds()) {
            Replay(seed.bytes);
            ++replayed;
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            if (!ReplayFile(path))
                return 1;
            ++replayed;
            continue;
        }
        if (!std::filesystem::is_directory(path, error))
            continue;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            if (!ReplayFile(file))
                return 1;
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return 0;
}
