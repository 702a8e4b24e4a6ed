// Writes every target's seeds, made by the real writers, into <folder>/<target>/<name>.
#include "fuzz/FuzzSeeds.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    for (const FuzzSeedRegistration& registration : FuzzSeedRegistry()) {
        FuzzSeedSink sink;
        registration.function(sink);
        const std::filesystem::path folder = root / registration.target;
        // Makes missing parent folders as well, and a folder that already exists is no error, so
        // the tool can run again over the same corpus.
        std::filesystem::create_directories(folder);
        for (const FuzzSeed& seed : sink.Seeds()) {
            // A seed of the same name is replaced whole; files under other names stay in the
            // folder.
            std::ofstream stream(folder / seed.name, std::ios::binary | std::ios::trunc);
            stream.write(reinterpret_cast<const char*>(seed.bytes.data()),
                         static_cast<std::streamsize>(seed.bytes.size()));
            // Catches a failed open as well, since writing to a stream that did not open leaves it
            // failed. Seeds written before the failure remain.
            if (!stream) {
                std::fprintf(stderr, "cannot write %s\n", (folder / seed.name).c_str());
                return 1;
            }
        }
        std::printf("%s: %zu seeds\n", registration.target, sink.Seeds().size());
    }
    return 0;
}
