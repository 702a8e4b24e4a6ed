#include "CORVEX/UtilityKit/NamedRecord.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Counts come from the caller's data; cap them so that the block size cannot overflow.
constexpr int32 kMaxRecords = 1 << 20;

} // namespace

bool CopyNamedRecord(NamedRecord* target, const NamedRecord* source) {
    if (target == nullptr || source == nullptr)
        return false;
    if (target == source)
        return true;
    // strnlen: the source name need not be terminated within its array.
    const size_t nameLength = strnlen(source->name, sizeof source->name - 1);
    std::memcpy(target->name, source->name, nameLength);
    std::memset(target->name + nameLength, 0, sizeof target->name - nameLength);
    target->type = source->type;
    std::memcpy(target->values, source->values, sizeof target->values);
    std::memcpy(target->extra, source->extra, sizeof target->extra);
    return true;
}

bool NamedRecordArrayCopier::CopyNamedRecordArray(NamedRecordArray** target, const NamedRecordArray* source) {
    if (source == nullptr || target == nullptr)
        return false;
    if (!PrepareTarget(target) || !ReserveRecords(target, source->count) || *target == nullptr)
        return false;
    NamedRecordArray* array = *target;
    array->kind = source->kind;
    for (int32 i = 0; i < array->count && i < source->count; ++i) {
        if (!CopyRecord(&array->records[i], &source->records[i]))
            return false;
    }
    return true;
}

bool NamedRecordArrayCopier::PrepareTarget(NamedRecordArray** target) {
    FreeNamedRecordArray(*target);
    *target = nullptr;
    return true;
}

bool NamedRecordArrayCopier::ReserveRecords(NamedRecordArray** target, int32 count) {
    if (count < 0 || count > kMaxRecords)
        return false;
    const size_t bytes = offsetof(NamedRecordArray, records) + size_t(count) * sizeof(NamedRecord);
    auto* array = static_cast<NamedRecordArray*>(std::calloc(1, bytes));
    if (array == nullptr)
        return false;
    array->count = count;
    *target = array;
    return true;
}

bool NamedRecordArrayCopier::CopyRecord(NamedRecord* target, const NamedRecord* source) {
    return CopyNamedRecord(target, source);
}

bool CopyNamedRecordArray(NamedRecordArray** target, const NamedRecordArray* source) {
    NamedRecordArrayCopier copier;
    return copier.CopyNamedRecordArray(target, source);
}

void FreeNamedRecordArray(NamedRecordArray* array) {
    std::free(array);
}
