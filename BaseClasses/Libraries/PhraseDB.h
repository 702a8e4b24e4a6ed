#pragma once
// PhraseDB: the library of the phrases. Its records own PhraseDefinition objects of three kinds: one
// write-protected record per phrase generator in the group "Generators" (through which stored generated
// phrases are set up again), the factory phrases of "Phrases.qvPHRS", and the user's phrases, one file each,
// below the custom phrase folder (binary one-record files).
//
// A record line holds "name", "length", "explanation" and "group2", then either the note lists of a plain
// phrase ("_startbeat", "_notelength", "_noteindex", "_noteoffsetsteps", "_noteoffsetsemi",
// "_octaveoffset", "_noteflags", "_level") or the generator of a generated one ("_flags", "_generator" with
// its parameter lists, "_rgenerator" with its lists, the points of a manual rhythm, and the nested material
// as hexadecimal chunks "phrs" and "rphrs"), then the record's other tags. The writer takes its own keys
// out of the tags first, so a file read and written again keeps its bytes.

#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Libraries/Database2.h"
#include "CORVEX/UtilityKit/CxString.h"

class GeneratorRegistry;
class PhraseDefinition;

class PhraseDB : public Database2, public PhraseLibraryLookup {
public:
    static constexpr const char* kHeader = "Phrase Description";
    static constexpr const char* kFactoryFile = "Phrases.qvPHRS";
    static constexpr int32 kTicksPerBeat = 256;
    // Note lists longer than this are cut.
    static constexpr int32 kMaxNotes = 65536;
    // Nested chunks per record ("phrs", "rphrs") beyond this are not read.
    static constexpr int32 kMaxNested = 256;

    // The generators of the registry (when given) become the records of "Generators" before the file
    // folder/fileName is read; then the container and percussion generators get their default material.
    PhraseDB(const char* folder, const char* fileName, const GeneratorRegistry* registry = nullptr);
    // Saves the modified files, then deletes the records with their definitions.
    ~PhraseDB() override;

    int32 ReadRecord(Record2* record, PropertyList* line) override;
    void WriteRecord(Record2* record, PropertyList* out) override;
    int32 ReadBinaryRecord(Record2* record, CxBuffer* data) override;
    void WriteBinaryRecord(Record2* record, CxBuffer* data) override;
    void WriteHeader(PropertyList* out) override;
    void DeleteObject(Record2* record) override;
    // "phrasekind", "namewithlength", "lengthbeats", "length".
    bool ColumnValue(Record2* record, const char* key, char* out, int32 outSize) override;

    // The library takes the definition. A record of its name in the group gets it in place of its old one
    // (and is saved unless write-protected); otherwise a new record: write-protected ones stay in memory
    // ("Freehand", "Line" and, while hidden, "Markov Melody Generator" are not shown), the others get a
    // file of their own below the default folder and are written.
    void StorePhrase(uint8 writeProtected, PhraseDefinition* definition, const char* group);
    // The record of the definition's name in the group takes a copy of it, generators included; nothing
    // is written to disk.
    Record2* StorePhrase(const PhraseDefinition& definition, const char* group);
    // Every phrase generator of the registry, in registry order, as write-protected records of
    // "Generators".
    void StoreGenerators(const GeneratorRegistry& registry);
    // Gives the record of the old name in the group the new definition (taken), its name and a file of its
    // own. The former file is deleted when the record was alone in it, else written again without it.
    void RenamePhrase(PhraseDefinition* definition, const char* group, const char* oldName);
    void LoadCustomFolder(const char* folder);
    void UnloadCustomFolder();
    const CxString& CustomFolder() const { return custom_folder; }

    // The preference "show_markov_melody": while it is off the Markov melody generator is not shown.
    static void SetShowMarkovMelody(bool show) { sShowMarkovMelody = show; }

    // The definition a record holds; null for none.
    static const PhraseDefinition* DefinitionOf(const Record2* record);

    int32 GetPhrase(const char* name, const char* group, PhraseDefinition* out) const override;

private:
    // The generator's default nested phrases and percussion lines.
    void AddGeneratorDefaults();
    const GeneratorRegistry& Registry() const;

    static inline bool sShowMarkovMelody = true;

    CxString custom_folder;
    const GeneratorRegistry* mRegistry = nullptr;
};
