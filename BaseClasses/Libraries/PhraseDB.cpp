#include "BaseClasses/Libraries/PhraseDB.h"

#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <cstring>

PhraseDB::PhraseDB(const char* /*folder*/, const char* /*fileName*/) {}

PhraseDB::~PhraseDB() {
    DeleteAllRecords();
}

void PhraseDB::DeleteObject(Record2* record) {
    if (record == nullptr)
        return;
    delete static_cast<PhraseDefinition*>(record->object);
    record->object = nullptr;
}

Record2* PhraseDB::StorePhrase(const PhraseDefinition& definition, const char* group) {
    const char* groupPath = group != nullptr ? group : "";
    Record2* record = FindByName(definition.name.Text(), groupPath);
    if (record == nullptr) {
        record = new Record2();
        record->SetName(definition.name.Text());
        record->physical_or_virtual_group_id = FindOrAddGroup(groupPath);
        record->file_id = -1;
        record->file_position = -1;
        record->taglist = new TagSet();
        InsertRecord(record);
    } else {
        DeleteObject(record);
    }
    auto* copy = new PhraseDefinition();
    copy->CopyFrom(definition, true);
    copy->explanation = definition.explanation;
    record->object = copy;
    return record;
}

void PhraseDB::StoreGenerators(const GeneratorRegistry& registry) {
    for (int32 i = 0; i < registry.CountPhraseGenerators(); ++i) {
        if (const PhraseDefinition* entry = registry.PhraseGeneratorAt(i))
            StorePhrase(*entry, kGeneratorsGroup);
    }
}

const PhraseDefinition* PhraseDB::DefinitionOf(const Record2* record) {
    return record != nullptr ? static_cast<const PhraseDefinition*>(record->object) : nullptr;
}

int32 PhraseDB::GetPhrase(const char* name, const char* group, PhraseDefinition* out) const {
    if (name == nullptr)
        return -1;
    // Phrases of the line generator were stored under its old name.
    const char* wanted = std::strcmp(name, "LineGen") == 0 ? "Line" : name;
    const PhraseDefinition* definition = DefinitionOf(FindByName(wanted, group != nullptr ? group : ""));
    if (definition == nullptr)
        return -1;
    if (out != nullptr)
        out->CopyFrom(*definition, true);
    return 0;
}
