// The update check's version extractor and orders: a version found is a plain text of at most 32 bytes,
// and comparing it never fails.
#include "net/UpdateChecker.h"

#include "fuzz/FuzzSupport.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string version = "kept";
    if (UpdateChecker::FindVersion(body, &version) != 0) {
        FUZZ_CHECK(version == "kept");
        return 0;
    }
    FUZZ_CHECK(version.size() <= size_t(UpdateChecker::kMaxVersion));
    for (char c : version)
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.');
    FUZZ_CHECK(!UpdateChecker::IsNewerRelease(version, version) || version.find('b') != std::string::npos);
    FUZZ_CHECK(!UpdateChecker::IsNewerBeta(version, version));
    UpdateChecker::IsNewerRelease("3.64", version);
    UpdateChecker::IsNewerBeta("3.65b1", version);
    return 0;
}
