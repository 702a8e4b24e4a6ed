#include "BaseClasses/Libraries/InstrumentDB.h"

#include <cstdlib>

#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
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

Record2* InstrumentDB::FindProgram(const char* kind, int32 bank, int32 program) const {
    for (int32 i = 0; i < CountRecords(); ++i) {
        Record2* record = RecordAt(i);
        const TagSet* tags = record->taglist;
        if (tags == nullptr || !tags->ValueEquals("kind", kind))
            continue;
        char value[32];
        const int32 recordBank = tags->GetValue("_bank", value) ? std::atoi(value) : 0;
        const int32 recordProgram = tags->GetValue("_program", value) ? std::atoi(value) : -1;
        if (recordBank == bank && recordProgram == program && !tags->Has("_note"))
            return record;
    }
    return nullptr;
}

Record2* InstrumentDB::DefaultInstrument() const {
    Record2* piano = FindProgram("SF2", 0, 0);
    return piano != nullptr ? piano : FindProgram("MIDI", 0, 0);
}
