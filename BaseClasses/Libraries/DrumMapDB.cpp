#include "BaseClasses/Libraries/DrumMapDB.h"

#include "BaseClasses/Libraries/PropertyList.h"
#include "CORVEX/UtilityKit/CxString.h"

DrumMapDB::DrumMapDB(const char* folder) {
    SetExtension("qvDRUM");
    LoadAll(folder, "*.qvDRUM", kLoadGroupFromTags);
}

int32 DrumMapDB::ReadRecord(Record2* record, PropertyList* line) {
    const int32 result = Database2::ReadRecord(record, line);
    if (result != 0)
        return result;
    CxString name;
    if (line->GetString("drummap", name, 0) != 0)
        return -2;
    record->SetName(name.Text());
    return 0;
}
