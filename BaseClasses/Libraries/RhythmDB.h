#pragma once
// The rhythm library: records that each own a PhraseDefinition holding a rhythm, onsets with lengths and
// accent levels at the fixed pitch 60. Factory rhythms come from "Rhythms.qvRHYT"; the user's from the
// "*.qvRHYT" files under the custom rhythm folder. A record line holds "name", "length", "explanation",
// "group2" and the note lists "_startbeat", "_notelength", "_level", "_octaveoffset", then the other tags.

#include "BaseClasses/Libraries/Database2.h"
#include "CORVEX/UtilityKit/CxString.h"

class PhraseDefinition;

class RhythmDB : public Database2 {
public:
    static constexpr const char* kFactoryFile = "Rhythms.qvRHYT";
    static constexpr const char* kHeader = "Rhythm Description";
    static constexpr int32 kTicksPerBeat = 256;
    static constexpr int32 kRhythmPitch = 60;
    // The flags of every definition this library reads.
    static constexpr uint32 kRhythmFlag = 0x1;
    // The length follows the phrase-length setting.
    static constexpr uint32 kFollowsPhraseLength = 0x100;
    static constexpr uint32 kRhythmNoteFlags = 0x4010;
    static constexpr int32 kMaxExplanation = 4095;
    // Note lists longer than this are cut: no rhythm needs more onsets.
    static constexpr int32 kMaxNotes = 65536;

    // Builds the library over the folder from the one file in it (an empty library when it is missing).
    RhythmDB(const char* folder, const char* fileName);
    // Saves the modified files, then deletes the records with their definitions.
    ~RhythmDB() override;

    int32 ReadRecord(Record2* record, PropertyList* line) override;
    void WriteRecord(Record2* record, PropertyList* out) override;
    void WriteHeader(PropertyList* out) override;
    void DeleteObject(Record2* record) override;
    // "rhythmkind", "namewithlength", "lengthbeats", "length".
    bool ColumnValue(Record2* record, const char* key, char* out, int32 outSize) override;

    // Stores the definition (the library takes it) as a new record, or in place of the definition of the
    // record with its name in the group.
    void AddRhythm(bool writeProtected, PhraseDefinition* definition, const char* group);
    // Gives the record of the old name in the group the new definition, its name and a file of its own.
    // The former file is deleted when the record was alone in it, else written again without the record.
    // 0, or -1 when there is no such record (the definition is then not taken).
    int32 ReplaceRhythm(PhraseDefinition* definition, const char* group, const char* oldName);
    void LoadCustomFolder(const char* path);
    // Saves the custom folder's changed records, then removes them from the library (a reload follows).
    void UnloadCustomFolder();
    int32 SaveCustomRhythms();

    // The phrase-length setting: 1..99 bars, 100 + n beats.
    void SetPhraseLengthSetting(int32 setting) { mPhraseLengthSetting = setting; }
    const CxString& CustomFolder() const { return mCustomFolder; }

private:
    CxString mCustomFolder;
    int32 mPhraseLengthSetting = 1;
};

// Appends to out the definitions of the library's records whose flags masked equal value and, with a
// length other than 0, whose length equals it or is 0. 0 when the list is not empty afterwards, else -1.
int32 CollectDefinitionsByFlags(const Database2& library, uint32 value, uint32 mask, int32 unused,
                                int32 length, CxList& out);
