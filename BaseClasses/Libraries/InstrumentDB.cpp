#include "BaseClasses/Libraries/InstrumentDB.h"

#include "BaseClasses/Libraries/PropertyList.h"
#include "CORVEX/UtilityKit/CxString.h"

InstrumentDB::InstrumentDB(const char* folder) {
    SetExtension("qvINST");
    LoadAll(folder, "*.qvINST", kLoadGroupFromTags);
}

int32 InstrumentDB::ReadRecord(Record2* record, PropertyList* line) {
    const int32 result = Database2::ReadRecord(record, line);
    if (result != 0)
        return result;
    CxString name;
    if (line->GetString("name", name, 0) != 0)
        return -2;
    record->SetName(name.Text());
    return 0;
}
