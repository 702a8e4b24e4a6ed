// Dropped URI lists: every path that comes out names a possible file, and writing the paths back as a
// list and reading it again gives the same paths.
#include "Platform/UriList.h"
#include "fuzz/FuzzSupport.h"

#include <climits>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> paths = DecodeUriList(reinterpret_cast<const char*>(data), size);
    for (const std::string& path : paths) {
        FUZZ_CHECK(!path.empty());
        FUZZ_CHECK(path.size() < PATH_MAX);
        FUZZ_CHECK(path.find('\0') == std::string::npos);
    }
    const std::string again = EncodeUriList(paths);
    FUZZ_CHECK(DecodeUriList(again.data(), again.size()) == paths);
    return 0;
}
