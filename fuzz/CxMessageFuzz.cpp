// The flattened message image: a read either fails leaving the message as it was, or succeeds and
// flattens into an image that reads back to the same image.
#include "CORVEX/UtilityKit/CxMessage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> FlattenToBytes(const CxMessage& message) {
    std::vector<uint8_t> bytes(message.FlattenedSize());
    if (message.Flatten(bytes.data(), static_cast<uint32>(bytes.size())) != 0)
        std::abort();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    CxMessage message(FourCC("PRE0"));
    message.AddInt32("kept", 7);
    const std::vector<uint8_t> before = FlattenToBytes(message);
    if (message.Unflatten(data, static_cast<uint32>(size)) != 0) {
        if (FlattenToBytes(message) != before)
            std::abort();
        return 0;
    }
    const std::vector<uint8_t> image = FlattenToBytes(message);
    CxMessage again;
    if (again.Unflatten(image.data(), static_cast<uint32>(image.size())) != 0)
        std::abort();
    if (FlattenToBytes(again) != image)
        std::abort();
    return 0;
}
