// An object's members loaded from a context's preference message (a settings file holds such messages):
// whatever the message holds, the members stored again load into a fresh object that stores the same.
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/ArchivedRecord.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::vector<uint8_t> FlattenToBytes(const CxMessage& message) {
    std::vector<uint8_t> bytes(message.FlattenedSize());
    FUZZ_CHECK(message.Flatten(bytes.data(), static_cast<uint32>(bytes.size())) == 0);
    return bytes;
}

// The preference message the object's members store into an empty context.
CxMessage Stored(Object& object) {
    Context context("stored");
    object.StoreMembers(&context);
    return *context.EnsurePreferences();
}

// Loads a fresh object of the kind from the message, stores it, and checks that a second object loaded
// from what was stored stores the same.
template <typename TObject> void CheckRoundTrip(const CxMessage& message) {
    CxMessage source(message);
    Context context("loaded");
    context.SetPreferences(&source, true);
    TObject record;
    record.LoadMembers(&context);
    const CxMessage stored = Stored(record);
    Context reloading("reloading");
    CxMessage copy(stored);
    reloading.SetPreferences(&copy, true);
    TObject again;
    again.LoadMembers(&reloading);
    FUZZ_CHECK(FlattenToBytes(Stored(again)) == FlattenToBytes(stored));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    CxMessage message;
    if (message.Unflatten(data, static_cast<uint32>(size)) != 0)
        return 0;
    // The plain message form reads texts and numbers only.
    ArchivedRecord plain;
    plain.LoadMembersFromMessage(&message);
    CheckRoundTrip<ArchivedRecord>(message);
    CheckRoundTrip<SelectorPreferences>(message);
    return 0;
}
