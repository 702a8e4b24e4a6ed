/*
 * Builds a list of records from the variation registry, one per prototype, and answers name
 * lookups through it. A lookup asks the registry for the prototype, then searches the records for
 * that same pointer.
 */
#include "BaseClasses/Libraries/ScriptDB.h"

#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Variations/VariationRegistry.h"

ScriptDB::ScriptDB(const char* folder, const VariationRegistry& registry) : mRegistry(registry) {
    for (int32 i = 0; i < registry.CountVariations(); ++i)
        AddVariation(registry.VariationAt(i));
    SetDefaultPath(folder, 0);
    SetExtension("lua");
}

ScriptDB::~ScriptDB() {
    // Runs while the object is still a ScriptDB, so a virtual call to DeleteObject from here
    // reaches the override that spares the registry's descriptors.
    SaveModified();
    DeleteAllRecords();
}

int32 ScriptDB::ReadRecord(Record2* /*record*/, PropertyList* /*line*/) {
    return 0;
}

void ScriptDB::DeleteObject(Record2* record) {
    record->object = nullptr;
}

void ScriptDB::AddVariation(const GeneratorDescriptor* variation) {
    auto* record = new Record2();
    record->SetName(variation->GetName());
    // Records never write, so the object is never changed through them.
    record->object = const_cast<GeneratorDescriptor*>(variation);
    record->write_protected = 1;
    record->is_dirty = 0;
    record->groupid = FindOrAddGroup(nullptr);
    // Minus one in both: the record comes from no file.
    record->file_id = -1;
    record->file_position = -1;
    record->taglist = new TagSet();
    InsertRecord(record);
}

int32 ScriptDB::CreateScriptVariation(const char* name, const GeneratorDescriptor** out) const {
    if (name == nullptr || CountRecords() == 0)
        return -1;
    // The registry knows the old names; the record with the prototype's name is the library's answer.
    const GeneratorDescriptor* prototype = mRegistry.Find(name);
    if (prototype == nullptr)
        return -1;
    // Compared by pointer, not by name: an old name that the registry resolves differs from the
    // name its record carries.
    for (int32 i = 0; i < CountRecords(); ++i) {
        if (RecordAt(i)->object == prototype) {
            if (out != nullptr)
                *out = prototype;
            return 0;
        }
    }
    return -1;
}
