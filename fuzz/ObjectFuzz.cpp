// Archived objects: an accepted form, flattened again, reads into a fresh object that flattens the same.
// A refused form may leave a part read (members are read in place); it must only be refused cleanly.
#include "fuzz/ArchivedRecord.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    CxBuffer source(data, int32(size));
    ArchivedRecord record;
    const int32 result = record.Unflatten(source);
    FUZZ_CHECK(source.offset >= 0 && source.offset <= int32(size));
    // Whatever was read, the object can be flattened and dumped.
    const std::vector<uint8> image = FlattenedBytes(record);
    if (result != 0)
        return 0;
    CxBuffer reading(image.data(), int32(image.size()));
    ArchivedRecord again;
    FUZZ_CHECK(again.Unflatten(reading) == 0);
    FUZZ_CHECK(reading.Remaining() == 0);
    FUZZ_CHECK(FlattenedBytes(again) == image);
    return 0;
}
