#pragma once
// A fixed-layout named record and an array of them, with their copy operations.

#include "CORVEX/UtilityKit/CxTypes.h"

struct NamedRecord {
    uint32 values[4];
    char name[64]; // at most 63 characters and a terminator
    int32 type;
    uint8 extra[28];
};

// A header followed by count records in one heap block (allocated with malloc, freed with free).
struct NamedRecordArray {
    int32 kind;
    int32 count;
    NamedRecord records[];
};

// False when either pointer is null; otherwise copies the record, cutting the name to 63 characters.
bool CopyNamedRecord(NamedRecord* target, const NamedRecord* source);

// Copies a record array in three overridable steps: prepare the target handle, give it room for the
// source's records, copy each record. The default steps free any array the handle held, allocate a
// zeroed array of the source's count and copy with CopyNamedRecord.
class NamedRecordArrayCopier {
public:
    virtual ~NamedRecordArrayCopier() = default;

    // Builds in *target a copy of source; false when source is null or any step fails (records already
    // copied stay in the target).
    bool CopyNamedRecordArray(NamedRecordArray** target, const NamedRecordArray* source);

    virtual bool PrepareTarget(NamedRecordArray** target);
    virtual bool ReserveRecords(NamedRecordArray** target, int32 count);
    virtual bool CopyRecord(NamedRecord* target, const NamedRecord* source);
};

// The copy with the default steps.
bool CopyNamedRecordArray(NamedRecordArray** target, const NamedRecordArray* source);

// Frees an array built by the default steps (null does nothing).
void FreeNamedRecordArray(NamedRecordArray* array);
