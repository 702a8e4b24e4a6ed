// The flattened message image: a read either fails leaving the message as it was, or succeeds and
// flattens into an image that reads back to the same image, whose copy flattens the same and whose
// every field is found again by its name.
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

std::vector<uint8_t> FlattenToBytes(const CxMessage& message) {
    std::vector<uint8_t> bytes(message.FlattenedSize());
    FUZZ_CHECK(message.Flatten(bytes.data(), static_cast<uint32>(bytes.size())) == 0);
    return bytes;
}

// Every stored field is reachable through the lookups, and the name enumeration counts them all.
void CheckLookups(const CxMessage& message) {
    for (uint32 i = 0; i < message.CountFields(); ++i) {
        const CxMessageField* field = message.FieldAt(i);
        const void* data = nullptr;
        uint32 size = 0;
        FUZZ_CHECK(message.FindData(field->name, field->type, &data, &size, 0) == 0);
    }
    int32 total = 0;
    const uint32 names = message.CountNames(kCxTypeAny);
    for (uint32 i = 0; i < names; ++i) {
        const char* name = nullptr;
        uint32 type = 0;
        int32 count = 0;
        FUZZ_CHECK(message.GetInfo(kCxTypeAny, int32(i), &name, &type, &count) == 0);
        FUZZ_CHECK(count > 0);
        total += count;
    }
    // Fields of one name but several types are counted under the name's first type only.
    FUZZ_CHECK(uint32(total) <= message.CountFields());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    CxMessage message(FourCC("PRE0"));
    message.AddInt32("kept", 7);
    const std::vector<uint8_t> before = FlattenToBytes(message);
    if (message.Unflatten(data, static_cast<uint32>(size)) != 0) {
        FUZZ_CHECK(FlattenToBytes(message) == before);
        return 0;
    }
    CheckLookups(message);
    const std::vector<uint8_t> image = FlattenToBytes(message);
    CxMessage again;
    FUZZ_CHECK(again.Unflatten(image.data(), static_cast<uint32>(image.size())) == 0);
    FUZZ_CHECK(again.what == message.what);
    FUZZ_CHECK(FlattenToBytes(again) == image);
    const CxMessage copy(message);
    FUZZ_CHECK(FlattenToBytes(copy) == image);
    // An image cut short by a word is refused.
    if (image.size() >= 4) {
        CxMessage cut;
        FUZZ_CHECK(cut.Unflatten(image.data(), static_cast<uint32>(image.size() - 4)) != 0);
    }
    return 0;
}
