// The byte buffer's 'XBuf' record and its primitive reads. A refused record leaves the buffer as it was
// and moves the source past the magic word at most; an accepted one owns a copy of exactly the stored
// bytes, and flattening it gives a record that reads back to the same bytes. Reads never leave the data.
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Content(const CxBuffer& buffer) {
    if (buffer.buffer == nullptr || buffer.offset <= 0)
        return {};
    return std::vector<uint8_t>(buffer.buffer, buffer.buffer + buffer.offset);
}

void CheckRecord(const uint8_t* data, int32 length) {
    CxBuffer source(data, length);
    CxBuffer restored;
    restored.WriteString("kept");
    const std::vector<uint8_t> before = Content(restored);
    const int32 beforeAllocated = restored.allocated;
    if (restored.Unflatten(source) != 0) {
        FUZZ_CHECK(Content(restored) == before);
        FUZZ_CHECK(restored.allocated == beforeAllocated);
        FUZZ_CHECK(source.offset == 0 || source.offset == 4);
        return;
    }
    // magic, allocated, length, readonly, then the bytes.
    FUZZ_CHECK(restored.readonly == 0);
    FUZZ_CHECK(source.offset >= 16 && source.offset <= length);
    const int32 stored = source.offset - 16;
    FUZZ_CHECK(restored.offset == stored);
    FUZZ_CHECK(stored == 0 || std::memcmp(Content(restored).data(), data + 16, size_t(stored)) == 0);

    CxBuffer record;
    restored.Flatten(record);
    CxBuffer reading(record.buffer, record.offset);
    CxBuffer again;
    FUZZ_CHECK(again.Unflatten(reading) == 0);
    FUZZ_CHECK(reading.Remaining() == 0);
    FUZZ_CHECK(Content(again) == Content(restored));
}

// Reads chosen by the input itself walk it to its end; every read stays inside it.
void CheckReads(const uint8_t* data, int32 length) {
    CxBuffer source(data, length);
    for (int32 step = 0; source.Remaining() > 0 && step < 4096; ++step) {
        const int32 at = source.offset;
        const uint8 choice = *source.Current();
        source.offset += 1;
        bool read = true;
        switch (choice % 6) {
        case 0: {
            int32 value = 0;
            read = source.ReadInt32(value);
            break;
        }
        case 1: {
            int64 value = 0;
            read = source.ReadInt64(value);
            break;
        }
        case 2: {
            float value = 0;
            read = source.ReadFloat(value);
            break;
        }
        case 3: {
            CxString text;
            source.ReadString(text);
            FUZZ_CHECK(text.Length() <= length - at - 1);
            break;
        }
        case 4: {
            uint8 bytes[7];
            read = source.ReadBytes(bytes, choice % 8);
            break;
        }
        default: {
            uint32 value = 0;
            read = source.ReadUInt32(value);
            break;
        }
        }
        FUZZ_CHECK(source.offset <= length);
        if (!read) {
            FUZZ_CHECK(source.offset == at + 1);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    CheckRecord(data, int32(size));
    CheckReads(data, int32(size));
    return 0;
}
