/*
 * Keeps rhythms as records whose object is a PhraseDefinition, and converts between these and the
 * property lines of rhythm files. ReadRecord builds a definition from parallel lists with one
 * value per note, and WriteRecord writes the lists back in the same note order. A record owns its
 * definition, which DeleteObject frees; AddRhythm and ReplaceRhythm hand a new one to a record.
 * The custom folder's records are found again by the path kept in mCustomFolder, so loading has to
 * come before saving or unloading them.
 */
#include "BaseClasses/Libraries/RhythmDB.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Libraries/CreationDateTags.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

PhraseDefinition* DefinitionOf(const Record2* record) {
    // The cast is unchecked: the record's object must be a PhraseDefinition or null.
    return record != nullptr ? static_cast<PhraseDefinition*>(record->object) : nullptr;
}

void Write(char* out, int32 outSize, const std::string& text) {
    if (out == nullptr || outSize <= 0)
        return;
    std::snprintf(out, size_t(outSize), "%s", text.c_str());
}

std::string BeatsText(int32 length) {
    // Whole beats only: a length of two and a half beats reads "2 beats", and anything up to one
    // beat, 0 included, reads "1 beat".
    return length <= RhythmDB::kTicksPerBeat ? std::string("1 beat")
                                             : std::to_string(length / RhythmDB::kTicksPerBeat) + " beats";
}

} // namespace

RhythmDB::RhythmDB(const char* folder, const char* fileName) {
    // The default path and extension are set before the file is loaded. The extension is all that
    // follows the first dot, so "a.b.c" gives "b.c".
    SetDefaultPath(folder != nullptr ? folder : "", 0);
    const char* dot = fileName != nullptr ? std::strchr(fileName, '.') : nullptr;
    if (dot != nullptr)
        SetExtension(dot + 1);
    if (folder != nullptr && fileName != nullptr) {
        const std::string path = std::string(folder) + "/" + fileName;
        LoadFile(nullptr, path.c_str(), 3);
    }
}

RhythmDB::~RhythmDB() {
    // Saving comes first because it needs the definitions that are about to go. Both calls belong
    // here: a virtual call made from the base destructor would no longer reach this class.
    SaveModified();
    DeleteAllRecords();
}

int32 RhythmDB::ReadRecord(Record2* record, PropertyList* line) {
    if (record == nullptr || line == nullptr)
        return -2;
    delete record->taglist;
    record->taglist = nullptr;
    if (Database2::ReadRecord(record, line) != 0)
        return -2;

    CxString name;
    // The name is required. It is checked before the definition is created, so a failure leaves
    // nothing to free.
    if (line->GetString("name", name, 0) != 0)
        return -2;
    auto definition = std::make_unique<PhraseDefinition>();
    definition->flags = kRhythmFlag;
    definition->name = name;
    int32 length = 0;
    // A missing length stays 0, which CollectDefinitionsByFlags treats as fitting every requested
    // length.
    line->GetInt("length", &length, 0);
    definition->length = length;
    char explanation[kMaxExplanation + 1] = {};
    if (line->GetText("explanation", explanation, 0) == 0 && explanation[0] != 0)
        definition->explanation.SetTo(explanation);

    PhraseNote note;
    int32 value = 0;
    // The number of "startbeat" values, up to kMaxNotes, decides the number of notes. The note is
    // declared outside the loop, so a missing length or level repeats the previous note's: three
    // start beats with the single length 120 give three notes of 120. A missing octave offset is
    // reset to 0 instead.
    for (int32 i = 0; i < kMaxNotes && line->GetInt("startbeat", &value, i) == 0; ++i) {
        note.startbeat = value;
        note.startoffset = 0;
        if (line->GetInt("notelength", &value, i) == 0)
            note.notelength = value;
        note.pitch = kRhythmPitch;
        note.noteindex = int8(kRhythmPitch);
        note.noteoffsetsteps = 0;
        note.noteoffsetsemi = 0;
        note.octaveoffset = line->GetInt("octaveoffset", &value, i) == 0 ? int8(value) : int8(0);
        // 1, 2 and 3 are the accents; the test is on the stored byte, so that a level reads back as written.
        if (line->GetInt("level", &value, i) == 0) {
            // A level of 2 is stored as -2, and so is 258, whose low byte is 2. A value that is
            // already -2 stays as it is, so writing and reading again does not change it.
            const int8 level = int8(value);
            note.level = level >= 1 && level <= 3 ? int8(-level) : level;
        }
        note.velocity = 1.0f;
        note.noteflags = kRhythmNoteFlags;
        definition->AddNote(note);
    }

    // release gives up ownership, so the definition must not be used through this pointer
    // afterwards.
    FinishPhraseLikeRecord(record, definition.release(), loading_path, '/');
    return 0;
}

void RhythmDB::WriteRecord(Record2* record, PropertyList* out) {
    const PhraseDefinition* definition = DefinitionOf(record);
    if (definition == nullptr || out == nullptr)
        return;
    WritePhraseLikeHeader(*this, record, *definition, out);
    for (int32 i = 0; i < definition->CountNotes(); ++i) {
        const PhraseNote& note = definition->NoteAt(i);
        out->SetInt("_startbeat", note.startbeat);
        out->SetInt("_notelength", note.notelength);
        out->SetInt("_level", note.level);
    }
    // The octave offsets are written too, so that a rewritten file keeps them.
    bool anyOctave = false;
    for (int32 i = 0; i < definition->CountNotes() && !anyOctave; ++i)
        anyOctave = definition->NoteAt(i).octaveoffset != 0;
    // If one note has an offset, the zeros of the others are written as well, because ReadRecord
    // pairs values by index. Offsets 0, 1, 0 need all three values; a lone 1 would land on the
    // first note.
    for (int32 i = 0; anyOctave && i < definition->CountNotes(); ++i)
        out->SetInt("_octaveoffset", definition->NoteAt(i).octaveoffset);
    if (record->taglist != nullptr) {
        // These keys hold what the definition already supplies, so they leave the tag set before
        // the base class writes the record. The record's own tag set is changed, not a copy.
        for (const char* key :
             {"_startbeat", "_notelength", "_level", "_octaveoffset", "octaveoffset", "startbeat",
              "notelength", "level", "name", "length", "explanation", "group", "group2"})
            record->taglist->Remove(key);
    }
    Database2::WriteRecord(record, out);
}

void RhythmDB::WriteHeader(PropertyList* out) {
    if (out != nullptr)
        out->AddComment(kHeader);
}

void RhythmDB::DeleteObject(Record2* record) {
    if (record == nullptr)
        return;
    delete DefinitionOf(record);
    // Clearing the pointer makes a second call harmless, since deleting null does nothing. The
    // record itself stays.
    record->object = nullptr;
}

bool RhythmDB::ColumnValue(Record2* record, const char* key, char* out, int32 outSize) {
    const PhraseDefinition* definition = DefinitionOf(record);
    if (definition == nullptr || key == nullptr)
        return false;
    // A rhythm that follows the phrase length takes its displayed length from the setting s:
    // values below 100 are bars, and those above are beats plus 100. So 4 reads "4 bars" and 102
    // reads "2 beats".
    const bool follows = (definition->flags & kFollowsPhraseLength) != 0;
    const int32 s = mPhraseLengthSetting;
    // A record without a file path counts as "2", like one whose path does not contain
    // kFactoryFile.
    if (std::strcmp(key, "rhythmkind") == 0) {
        Write(out, outSize,
              RecordFilePath(record).Text()[0] != 0 &&
                      std::strstr(RecordFilePath(record).Text(), kFactoryFile) != nullptr
                  ? "1"
                  : "2");
    } else if (std::strcmp(key, "namewithlength") == 0) {
        std::string text = definition->name.Text();
        if (!follows)
            text += " (" + BeatsText(definition->length) + ")";
        Write(out, outSize, text);
    } else if (std::strcmp(key, "lengthbeats") == 0) {
        if (!follows)
            Write(out, outSize, BeatsText(definition->length));
        else if (s == 1)
            Write(out, outSize, "1 bar");
        else if (s == 101)
            Write(out, outSize, "1 beat");
        else if (s < 100)
            Write(out, outSize, std::to_string(s) + " bars");
        else
            Write(out, outSize, std::to_string(s - 100) + " beats");
    } else if (std::strcmp(key, "length") == 0) {
        // This column is a bare number of beats, and a fixed length below one beat gives 0 here,
        // not 1. A following rhythm counts four beats to the bar: s = 2 gives 8, and s = 103 gives
        // 3.
        if (!follows)
            Write(out, outSize, std::to_string(definition->length / kTicksPerBeat));
        else
            Write(out, outSize, std::to_string(s < 100 ? s * 4 : s - 100));
    } else {
        // An unknown key leaves out untouched.
        return false;
    }
    return true;
}

void RhythmDB::AddRhythm(bool writeProtected, PhraseDefinition* definition, const char* group) {
    if (definition == nullptr)
        return;
    Record2* found = FindByName(definition->name.Text(), group);
    const char* g = group;
    while (g != nullptr && *g == '/')
        ++g;
    if (found != nullptr) {
        // The caller may pass the very definition the record already holds; deleting it would
        // leave the record with a dangling pointer.
        if (found->object != definition)
            DeleteObject(found);
        found->object = definition;
        found->is_dirty = 1;
        if (!writeProtected)
            SaveModified();
        return;
    }
    auto* record = new Record2();
    record->write_protected = writeProtected ? 1 : 0;
    record->physical_or_virtual_group_id = FindOrAddGroup(g != nullptr ? g : "");
    record->is_dirty = 1;
    record->SetName(definition->name.Text());
    record->object = definition;
    record->taglist = new TagSet();
    definition->group.SetTo(g != nullptr ? g : "");
    if (writeProtected) {
        // A write-protected rhythm gets no file of its own, hence -1, and returns without saving.
        record->file_id = -1;
        InsertRecord(record);
        return;
    }
    const CxString path = OwnFilePath(definition->name.Text(), g);
    record->file_id = path.Length() > 0 ? FindOrAddFile(path.Text()) : -1;
    // The record is complete, file included, before it is inserted, and only then saved.
    InsertRecord(record);
    SaveModified();
}

int32 RhythmDB::ReplaceRhythm(PhraseDefinition* definition, const char* group, const char* oldName) {
    if (definition == nullptr || oldName == nullptr)
        return -1;
    // The lookup uses the old name because the definition may already carry a new one. On -1 the
    // definition has not been handed over and still belongs to the caller.
    Record2* record = FindByName(oldName, group);
    if (record == nullptr)
        return -1;
    MoveRecordToOwnFile(record, definition, definition->name.Text(), group);
    return 0;
}

void RhythmDB::LoadCustomFolder(const char* path) {
    if (path == nullptr || path[0] == 0)
        return;
    mCustomFolder.SetTo(path);
    SetDefaultPath(mCustomFolder.Text(), 0);
    LoadAll(mCustomFolder.Text(), "*.qvRHYT", 0);
}

void RhythmDB::UnloadCustomFolder() {
    if (mCustomFolder.Length() == 0)
        return;
    // The records are gathered into a separate list first, so removing them does not disturb a
    // walk through the library.
    CxList records;
    RecordsInFolder(&records, mCustomFolder.Text());
    SaveAndRemoveRecords(&records);
}

int32 RhythmDB::SaveCustomRhythms() {
    if (mCustomFolder.Length() == 0)
        return 0;
    CxList records;
    RecordsInFolder(&records, mCustomFolder.Text());
    return SaveRecords(&records);
}

int32 CollectDefinitionsByFlags(const Database2& library, uint32 value, uint32 mask, int32, int32 length,
                                CxList& out) {
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        auto* definition = DefinitionOf(library.RecordAt(i));
        // Only the bits in mask count: with mask 6 and value 2, flags 3 match (3 & 6 = 2) and
        // flags 6 do not.
        if (definition == nullptr || (definition->flags & mask) != value)
            continue;
        // A requested length of 0 accepts every definition, and a definition of length 0 fits
        // every request.
        if (length != 0 && definition->length != length && definition->length != 0)
            continue;
        out.AddItem(definition);
    }
    // out is not emptied first, so items it held before the call also make the result 0. The
    // definitions added still belong to their records.
    return out.CountItems() > 0 ? 0 : -1;
}
