#pragma once
// ArticulationDB: the library of the controller sets and articulations of the instruments. For now its
// records are the tag sets of the "*.qvCTRL" files in and below its folder; the kind's own objects come with
// its editor.

#include "BaseClasses/Libraries/Database2.h"

class ArticulationDB : public Database2 {
public:
    explicit ArticulationDB(const char* folder);
    // Keeps the line's tags; the record is named by its "controllerset" key and dropped without one.
    int32 ReadRecord(Record2* record, PropertyList* line) override;
};
