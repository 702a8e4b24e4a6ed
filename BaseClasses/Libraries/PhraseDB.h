#pragma once
// PhraseDB: the library of the phrases. No files of its kind are shipped yet, and its reader comes with its
// editor; at start-up it receives the phrase generators of the registry as the records of the group
// "Generators", through which stored generated phrases are set up again.

#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/PhraseLibraryLookup.h"

class GeneratorRegistry;
class PhraseDefinition;

class PhraseDB : public Database2, public PhraseLibraryLookup {
public:
    explicit PhraseDB(const char* folder, const char* fileName);
    ~PhraseDB() override;

    void DeleteObject(Record2* record) override;

    // The record of the definition's name in the group takes a copy of it, generators included (the record
    // is made when missing, its old definition replaced otherwise). Nothing is written to disk.
    Record2* StorePhrase(const PhraseDefinition& definition, const char* group);
    // Every phrase generator of the registry, in registry order, into the group "Generators".
    void StoreGenerators(const GeneratorRegistry& registry);
    // The definition a record holds; null for none.
    static const PhraseDefinition* DefinitionOf(const Record2* record);

    int32 GetPhrase(const char* name, const char* group, PhraseDefinition* out) const override;
};
