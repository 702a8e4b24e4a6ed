/*
 * Flattens messages with various field types, repeated names, nesting and a file drop. AddMessage
 * asks for the size first and lets Flatten fill a vector of just that size.
 */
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

    CxMessage types(FourCC("TYPE"));
    types.AddRect("frame", CxRect(1, 2, 30, 40)).AddPoint("at", CxPoint(5, 6)).AddInt8("small", -3);
    types.AddInt16("short", 300).AddInt64("big", -1234567890123LL).AddString("multi", "one");
    // Repeating a name adds another value under it, so "multi" ends with three, the last one
    // empty.
    types.AddString("multi", "two").AddString("multi", "", 0);
    const uint8 raw[] = {0, 255, 7, 1, 2};
    // The array holds a zero byte, so its size is passed; "odd" takes just the first 3 bytes, 0,
    // 255 and 7.
    types.AddData("raw", kCxTypeRaw, raw, sizeof raw).AddData("odd", FourCC("ODDT"), raw, 3);
    const double value = 0.125;
    types.AddData("double", kCxTypeDouble, &value, sizeof value);
    AddMessage(seeds, "types", types);

    CxMessage deep(FourCC("DEEP"));
    for (int32 level = 0; level < 8; ++level) {
        // A fresh wrapper takes in the message built so far and then replaces it. After 8 passes
        // the outermost level is 7, and level 0 holds the DEEP message.
        CxMessage wrapper(FourCC("WRAP"));
        wrapper.AddInt32("level", level).AddMessage("inner", deep);
        deep = wrapper;
    }
    AddMessage(seeds, "deep", deep);

    // A drop of two files as the window hands it on.
    CxMessage drop(FourCC("_DRP"));
    drop.AddString("file", "/home/user/Song.qvCOMP").AddString("file", "/home/user/Bass.qvTRAK");
    drop.AddPoint("drop_point", CxPoint(600, 400));
    AddMessage(seeds, "drop", drop);
}
