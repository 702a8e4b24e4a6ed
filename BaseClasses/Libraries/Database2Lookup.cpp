// Database2: lookups by name and object, view groups and order of a record view, change notification.
#include "BaseClasses/Libraries/Database2.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BaseClasses/Libraries/RecordView.h"
#include "BaseClasses/Libraries/TokenExpressions.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

std::string LibraryGroupKey(const char* group) {
    const char* p = group != nullptr ? group : "";
    while (*p == '\\')
        ++p;
    std::string key = p;
    if (key.size() > size_t(kLibraryPathSize - 1))
        key.resize(size_t(kLibraryPathSize - 1));
    return key;
}

Record2* Database2::FindByName(const char* name, const char* group) const {
    if (name == nullptr)
        return nullptr;
    // A loader sorts the list under the library lock while commands look names up.
    CxAutoLock guard(lock.get());
    std::string wanted;
    if (group != nullptr) {
        wanted = LibraryGroupKey(group);
    }
    for (int32 i = 0; i < record_list.CountItems(); ++i) {
        Record2* record = record_list.ItemAt(i);
        if (CompareNoCase(record->name, name) != 0)
            continue;
        if (group == nullptr || wanted == GroupOfRecord(record))
            return record;
    }
    return nullptr;
}

Record2* Database2::FindByObject(const void* object) const {
    for (int32 i = 0; i < record_list.CountItems(); ++i) {
        Record2* record = record_list.ItemAt(i);
        if (record->object == object)
            return record;
    }
    return nullptr;
}

int32 Database2::CollectObjects(const Database2* library, CxList* out) {
    if (library == nullptr)
        return 0;
    for (int32 i = 0; i < library->record_list.CountItems(); ++i) {
        if (out != nullptr)
            out->AddItem(library->record_list.ItemAt(i)->object);
    }
    return library->record_list.CountItems();
}

void Database2::ApplyViewPattern(RecordView* recordView, const char* groupPattern, bool resort) {
    if (recordView == nullptr)
        return;
    // The rows are rebuilt after the library's lock is let go: the rebuild takes the window's view lock,
    // which comes first (a picker refreshing under it reads the library).
    if (!GroupAndSort(recordView, groupPattern, resort) || !resort)
        return;
    recordView->Rebuild();
}

bool Database2::GroupAndSort(RecordView* recordView, const char* groupPattern, bool resort) {
    CxAutoLock guard(lock.get());
    if (!guard.IsLocked())
        return false;
    expanded_groups.MakeEmpty();
    if (forget_expanded_groups == 0) {
        for (int32 i = 0; i < view_group_list.CountItems(); ++i) {
            const ViewGroup* group = view_group_list.ItemAt(i);
            if (group->expanded != 0)
                expanded_groups.AddItem(new CxString(group->path));
        }
    }
    ClearViewGroups();
    if (groupPattern != nullptr && groupPattern != recordView->group_pattern)
        recordView->SetGroupPattern(groupPattern);

    char path[kExpandBufferSize];
    for (int32 i = 0; i < record_list.CountItems(); ++i) {
        Record2* record = record_list.ItemAt(i);
        ExpandTokens(this, record, recordView->group_pattern, path, false, 0);
        char* start = path[0] == '\\' ? path + 1 : path;
        if (start[0] == 0) {
            record->groupid = -1;
            continue;
        }
        const size_t length = std::strlen(start);
        if (start[length - 1] == '\\')
            start[length - 1] = 0;
        record->groupid = FindOrAddViewGroup(start);
    }
    if (!resort)
        return true;
    // The shown records are read by other threads too (a page asking for the selected record): they are
    // refilled with the sort, under the library's lock.
    SortRecords(*recordView);
    recordView->Refill();
    return true;
}

void Database2::SortRecords(const RecordView& recordView) {
    // Reordering the records goes under the library's lock: other threads walk the list (menus of a
    // library's records, a loader appending) while a browser regroups it.
    CxAutoLock guard(lock.get());
    if (!guard.IsLocked())
        return;
    // Each record's key is expanded once, not once per comparison.
    std::vector<std::pair<std::string, Record2*>> keyed;
    keyed.reserve(size_t(record_list.CountItems()));
    char key[kExpandBufferSize];
    for (int32 i = 0; i < record_list.CountItems(); ++i) {
        Record2* record = record_list.ItemAt(i);
        ExpandTokens(this, record, recordView.sort_pattern, key, false, 0);
        NormalizeSortKey(key);
        keyed.emplace_back(key, record);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return CompareNormalizedSortKeys(a.first.c_str(), b.first.c_str()) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        record_list.ReplaceItem(int32(i), keyed[i].second);
    MarkOrderChanged();
}

void Database2::RecordChanged(Record2* record) {
    if (record == nullptr)
        return;
    record->is_dirty = 1;
    RecordsChanged();
    if (notify_enabled != 0) {
        RefreshViewLater();
        NotifyListeners(kRecordChanged);
    } else if (pending_change < 0) {
        pending_change = kRecordChanged;
        pending_record = record;
    } else {
        pending_record = nullptr;
    }
}

void Database2::SetNotifyEnabled(bool enabled) {
    if (!enabled) {
        notify_enabled = 0;
        pending_change = -1;
        pending_record = nullptr;
        return;
    }
    notify_enabled = 1;
    if (pending_change < 0)
        return;
    if (pending_change <= kRecordChanged)
        RefreshViewLater();
    NotifyListeners(pending_change);
}
