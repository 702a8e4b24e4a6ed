/*
 * Flattens one record type in three states: as constructed, with its members changed, and with
 * data items attached to both the record and its embedded object.
 */
#include "CORVEX/ApplicationKit/DataItem.h"
#include "fuzz/ArchivedRecord.h"
#include "fuzz/FuzzSeeds.h"

#include <cstring>

VELLATONE_FUZZ_SEEDS(Object) {
    seeds.Add("default", FlattenedBytes(ArchivedRecord()));

    ArchivedRecord filled;
    filled.count = -12;
    filled.ratio = 2.5f;
    std::strcpy(filled.group, "strings");
    filled.title.SetTo("Main theme");
    filled.embedded.value = 9;
    filled.embedded.label.SetTo("inner");
    // Written through the pointer the record's own construction set up; nothing here allocates it.
    filled.pointed->value = 44;
    filled.bytes.WriteString("raw bytes").WriteInt32(1234);
    filled.skipped = 3;
    seeds.Add("filled", FlattenedBytes(filled));

    ArchivedRecord items;
    // The argument types choose the DataItem constructor, so the cast to int32, the f suffix and
    // the CxString decide what each item holds.
    items.AddCollection(new DataItem(int32(5), "level"));
    items.AddCollection(new DataItem(0.25f, "mix"));
    items.AddCollection(new DataItem(CxString("Verse"), "section"));
    items.embedded.AddCollection(new DataItem(int32(-1), "inner"));
    seeds.Add("items", FlattenedBytes(items));
}
