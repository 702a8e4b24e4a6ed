/*
 * Builds a small library of grouped records, opens its groups and saves the view state under
 * different values of forget_expanded_groups. SavedState does this for a list of group paths, and
 * AddMessage flattens the result into a seed.
 */
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSeeds.h"

#include <vector>

namespace {

void AddMessage(FuzzSeedSink& seeds, const char* name, const CxMessage& message) {
    std::vector<uint8_t> bytes(message.FlattenedSize());
    message.Flatten(bytes.data(), static_cast<uint32>(bytes.size()));
    seeds.Add(name, bytes);
}

// The state a library saves with the named groups open, as the browser stores it.
CxMessage SavedState(std::vector<const char*> open, int32 forget) {
    Database2 library;
    for (const char* path : open) {
        auto* record = new Record2();
        record->SetName("r");
        record->physical_or_virtual_group_id = library.FindOrAddGroup(path);
        library.InsertRecord(record);
    }
    RecordView view(&library);
    // Grouping by this pattern comes before the loop below, which opens whatever groups are then
    // in the list.
    library.ApplyViewPattern(&view, "{group}", true);
    for (int32 i = 0; i < library.view_group_list.CountItems(); ++i)
        library.view_group_list.ItemAt(i)->expanded = 1;
    library.forget_expanded_groups = forget;
    CxMessage state;
    library.SaveViewState(&state);
    return state;
}

} // namespace

VELLATONE_FUZZ_SEEDS(BrowserViewState) {
    AddMessage(seeds, "none-open", SavedState({}, 0));
    // A backslash separates levels, so the longest path lies three groups deep.
    AddMessage(seeds, "nested-open", SavedState({"Generators", "Pop\\Ballads", "Pop\\Ballads\\Slow"}, 0));
    AddMessage(seeds, "all-closed", SavedState({"Generators"}, 1));
    AddMessage(seeds, "all-open", SavedState({"Generators"}, 2));
}
