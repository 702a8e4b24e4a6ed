// A browser's stored open groups: any flattened message either fails to read or loads into a library
// whose regrouped view opens exactly the groups the state asks for, and saves a state that loads back to
// the same open groups.
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <set>
#include <string>

namespace {

// The library has one record in each group the message names, and one in a group it cannot name.
void AddRecords(Database2& library, const CxMessage& state) {
    const char* text = nullptr;
    for (int32 i = 0; i < 64 && state.FindString("grp", &text, i) == 0 && text != nullptr; ++i) {
        auto* record = new Record2();
        record->SetName("r");
        record->physical_or_virtual_group_id = library.FindOrAddGroup(text);
        library.InsertRecord(record);
    }
    auto* other = new Record2();
    other->SetName("o");
    other->physical_or_virtual_group_id = library.FindOrAddGroup("\x01never");
    library.InsertRecord(other);
}

std::set<std::string> OpenGroups(const Database2& library) {
    std::set<std::string> open;
    for (int32 i = 0; i < library.view_group_list.CountItems(); ++i) {
        const ViewGroup* group = library.view_group_list.ItemAt(i);
        if (group->expanded != 0)
            open.insert(group->path);
    }
    return open;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16)
        return 0;
    CxMessage state;
    if (state.Unflatten(data, static_cast<uint32>(size)) != 0)
        return 0;
    Database2 library;
    library.LoadViewState(&state);
    FUZZ_CHECK(library.forget_expanded_groups >= 0 && library.forget_expanded_groups <= 2);
    FUZZ_CHECK(library.expanded_groups.CountItems() <= Database2::kMaxStoredGroups);
    AddRecords(library, state);
    RecordView view(&library);
    library.ApplyViewPattern(&view, "{group}", true);
    for (int32 i = 0; i < library.view_group_list.CountItems(); ++i) {
        const ViewGroup* group = library.view_group_list.ItemAt(i);
        FUZZ_CHECK(std::strlen(group->path) < sizeof group->path);
        FUZZ_CHECK((group->expanded != 0) == library.IsGroupExpanded(group->path));
        if (library.forget_expanded_groups != 0)
            FUZZ_CHECK((group->expanded != 0) == (library.forget_expanded_groups == 2));
    }
    const std::set<std::string> open = OpenGroups(library);

    CxMessage saved;
    library.SaveViewState(&saved);
    Database2 again;
    again.LoadViewState(&saved);
    FUZZ_CHECK(again.forget_expanded_groups == library.forget_expanded_groups);
    if (again.forget_expanded_groups == 0) {
        std::set<std::string> loaded;
        for (int32 i = 0; i < again.expanded_groups.CountItems(); ++i)
            loaded.insert(again.expanded_groups.ItemAt(i)->Text());
        FUZZ_CHECK(loaded == open);
    }
    return 0;
}
