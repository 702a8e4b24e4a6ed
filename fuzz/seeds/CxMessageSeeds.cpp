#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSeeds.h"

#include <vector>

namespace {

void AddMessage(FuzzSeedSink& seeds, const char* name, const CxMessage& message) {
    std::vector<uint8_t> bytes(message.FlattenedSize());
    message.Flatten(bytes.data(), static_cast<uint32>(bytes.size()));
    seeds.Add(name, bytes);
}

} // namespace

VELLATONE_FUZZ_SEEDS(CxMessage) {
    AddMessage(seeds, "empty", CxMessage(FourCC("EMPT")));

    CxMessage fields(FourCC("FLDS"));
    fields.AddInt32("count", 3).AddString("name", "Piano").AddBool("on", true).AddFloat("gain", 0.5f);
    AddMessage(seeds, "fields", fields);

    CxMessage outer(FourCC("OUTR"));
    outer.AddMessage("inner", fields).AddString("name", "outer");
    AddMessage(seeds, "nested", outer);
}
