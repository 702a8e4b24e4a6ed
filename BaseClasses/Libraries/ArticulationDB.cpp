#include "BaseClasses/Libraries/ArticulationDB.h"

#include "BaseClasses/Libraries/PropertyList.h"
#include "CORVEX/UtilityKit/CxString.h"

ArticulationDB::ArticulationDB(const char* folder) {
    SetExtension("qvCTRL");
    LoadAll(folder, "*.qvCTRL", kLoadGroupFromTags);
}

int32 ArticulationDB::ReadRecord(Record2* record, PropertyList* line) {
    const int32 result = Database2::ReadRecord(record, line);
    if (result != 0)
        return result;
    CxString name;
    if (line->GetString("controllerset", name, 0) != 0)
        return -2;
    record->SetName(name.Text());
    return 0;
}
