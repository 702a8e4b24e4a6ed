// Saved plug-in states: a state file reads back exactly the bytes written, whole, or not at all.
#include "BaseClasses/Core/VSTiStateFile.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > (1 << 20))
        return 0;
    const std::string path = FuzzScratchFolder() + "/state.qvVSTI";
    FuzzWriteFile(path, data, size);
    std::vector<uint8> bytes;
    const bool read = VSTiStateFile::Read(path.c_str(), bytes);
    FUZZ_CHECK(read == (size > 0));
    FUZZ_CHECK(bytes == std::vector<uint8>(data, data + size));
    FUZZ_CHECK(VSTiStateFile::Write(path.c_str(), data, int64(size)) == int64(size));
    return 0;
}
