/*
 * Flattens buffers into records: an empty one, one with typed values, one around a foreign array,
 * and the last two in a row.
 */
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSeeds.h"

#include <vector>

namespace {

void AddRecord(FuzzSeedSink& seeds, const char* name, const CxBuffer& buffer) {
    CxBuffer record;
    buffer.Flatten(record);
    seeds.Add(name, record.buffer, size_t(record.offset));
}

} // namespace

VELLATONE_FUZZ_SEEDS(CxBuffer) {
    AddRecord(seeds, "empty", CxBuffer());

    CxBuffer values;
    values.WriteInt32(-7).WriteInt64(1234567890123LL).WriteFloat(0.5f).WriteString("text").WriteByte(9);
    AddRecord(seeds, "values", values);

    const uint8 foreign[] = {1, 2, 3, 4, 5, 6, 7, 8};
    CxBuffer wrapped(foreign, int32(sizeof foreign));
    // The offset marks where a buffer's content ends, so it is moved past the 8 bytes to count
    // them as content.
    wrapped.offset = int32(sizeof foreign);
    AddRecord(seeds, "wrapped", wrapped);

    // Two records in a row, as archives hold them.
    CxBuffer both;
    values.Flatten(both);
    wrapped.Flatten(both);
    seeds.Add("sequence", both.buffer, size_t(both.offset));
}
