/*
 * Stores objects into the preferences message of a context and seeds the flattened message. A
 * default record, a filled record and a set of chord selector settings all take the same path
 * through AddStored.
 */
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/ArchivedRecord.h"
#include "fuzz/FuzzSeeds.h"

#include <cstring>

namespace {

// The message is held by reference from the local context, so flattening has to finish before the
// function returns. The vector is sized from FlattenedSize first because Flatten writes into
// memory the caller provides.
void AddStored(FuzzSeedSink& seeds, const char* name, Object& object) {
    Context context("seed");
    object.StoreMembers(&context);
    const CxMessage& message = *context.EnsurePreferences();
    std::vector<uint8_t> bytes(message.FlattenedSize());
    message.Flatten(bytes.data(), static_cast<uint32>(bytes.size()));
    seeds.Add(name, bytes);
}

} // namespace

VELLATONE_FUZZ_SEEDS(ObjectPreferences) {
    ArchivedRecord plain;
    AddStored(seeds, "default", plain);

    ArchivedRecord filled;
    filled.count = 77;
    filled.ratio = -0.5f;
    std::strcpy(filled.group, "brass");
    filled.title.SetTo("Coda");
    filled.embedded.value = 3;
    filled.embedded.AddCollection(new DataItem(int32(8), "depth"));
    filled.frames[1] = CxRect(5, 5, 200, 120);
    filled.steps[2] = -4;
    filled.skipped = 12;
    AddStored(seeds, "filled", filled);

    SelectorPreferences selector;
    selector.settings.SetColorMode(ChordButtonSettings::kColorCommonNotes);
    // 0x8006 sets bits 1, 2 and 15, so both ends of a 16-bit flag word are in use.
    selector.settings.SetPreviewFlags(0x8006);
    selector.settings.SetMidiIn(0);
    selector.sizes[0] = CxRect(0, 0, 640, 420);
    AddStored(seeds, "chord-settings", selector);
}
