// The settings file: a file the store refuses leaves it empty with its code; a file it accepts is saved
// again as a file that loads back to the same settings.
#include "CORVEX/UtilityKit/CxSettings.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

std::vector<uint8_t> FlattenToBytes(const CxMessage& message) {
    std::vector<uint8_t> bytes(message.FlattenedSize());
    FUZZ_CHECK(message.Flatten(bytes.data(), static_cast<uint32>(bytes.size())) == 0);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    const std::string& folder = FuzzScratchFolder();
    FuzzWriteFile(folder + "/Fuzz.settings", data, size);
    std::vector<uint8_t> image;
    {
        CxSettings settings("Settings/Fuzz.settings", folder.c_str(), false);
        if (settings.InitCheck() != 0) {
            FUZZ_CHECK(settings.IsEmpty());
            FUZZ_CHECK(settings.what == kCxSettingsCode);
            return 0;
        }
        image = FlattenToBytes(settings);
        FUZZ_CHECK(settings.Save() == 0);
    }
    // The destructor saved once more; the file holds the same settings.
    CxSettings again("Fuzz.settings", folder.c_str(), false);
    FUZZ_CHECK(again.InitCheck() == 0);
    FUZZ_CHECK(FlattenToBytes(again) == image);
    return 0;
}
