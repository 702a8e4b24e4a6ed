#pragma once
// DrumMapDB: the library of the drum maps: named notes of drum kits. For now its records are the tag sets of
// the "*.qvDRUM" files in and below its folder; the kind's own objects come with its editor.

#include "BaseClasses/Libraries/Database2.h"

class DrumMapDB : public Database2 {
public:
    explicit DrumMapDB(const char* folder);
    // Keeps the line's tags; the record is named by its "drummap" key and dropped without one.
    int32 ReadRecord(Record2* record, PropertyList* line) override;
};
