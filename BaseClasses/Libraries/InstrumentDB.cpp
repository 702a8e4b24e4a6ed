/*
 * Keeps the instrument library: turns lines of library files into Instrument objects attached to
 * records, writes them back, and finds them by group, name or program. A record's group is derived
 * from the name of its file, so RecordPath ties file handling and lookups together. Lines that
 * describe a plug-in become entries in plugin_entries instead, and WriteRecord puts such a line
 * back ahead of the plug-in's instruments. Instruments refer to their plug-in or SoundFont folder
 * by an index from InstrumentSources, which must exist before such lines are read. Walks through a
 * group share the one cursor of InstrumentInGroup.
 */
#include "BaseClasses/Libraries/InstrumentDB.h"

#include <cstdio>
#include <cstring>

#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Core/VSTiStateFile.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

namespace {

// The longest kind compared is "VSTICHUNK", which needs 10 bytes with its terminator.
constexpr int32 kKindSize = 16;
// ReadRecord cuts a "_file" value to one character less than this, 1023.
constexpr int32 kPathSize = 1024;

// The file name of a path ('/' or '\\' before it), without its last extension.
std::string GroupOfPath(const char* path) {
    if (path == nullptr)
        return std::string();
    const char* name = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    std::string group = name;
    // Only the last extension goes. A library file named after its sound source, such as
    // "Synth.dll.qvINST", therefore gives the group "Synth.dll", which is why a plug-in's file
    // name can be used directly as a group name.
    const size_t dot = group.rfind('.');
    if (dot != std::string::npos)
        group.resize(dot);
    return group;
}

// The text after the last '/' or '\\', or the whole path.
std::string SourceFileName(const char* path) {
    if (path == nullptr)
        return std::string();
    const char* name = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// A SoundFont's path from the synthesiser's folder and its file, joined as the synthesiser joins them.
std::string JoinSourcePath(const char* folder, const char* file) {
    // RemoveSoundFontInstruments compares this result byte for byte with a caller's path, so the
    // separator must not be changed in one place only. The folder is expected without a separator
    // at its end.
    return std::string(folder) + "/" + file;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The sizes are compared first because the subtraction is unsigned and would wrap around for a
    // text shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const char* KindText(const Instrument& instrument) {
    // A plug-in instrument has two texts: with a state file it is "VSTICHUNK", which tells
    // ReadRecord to look for "_chunk" and "_chunkchn".
    if (instrument.kind == Instrument::kVSTi)
        return instrument.chunk.Length() > 0 ? "VSTICHUNK" : "VSTI";
    return instrument.kind == Instrument::kSoundFont ? "SF2" : "MIDI";
}

// The "_file" value the writer gives an instrument: the roster's plug-in path or the synthesiser's
// folder and file; for a source neither knows, the value the record was read with, else the file name.
CxString FileValue(const Instrument& instrument) {
    InstrumentSources* sources = InstrumentSources::Current();
    if (instrument.kind == Instrument::kVSTi) {
        const CxString path = sources->PluginPath(instrument.source_index);
        // An empty path means the roster does not know the plug-in, so the search goes on with the
        // record's tags below.
        if (path.Length() > 0)
            return path;
    } else if (const char* folder = sources->FolderAt(instrument.source_index)) {
        return CxString(JoinSourcePath(folder, instrument.file.Text()).c_str());
    }
    CxString read;
    // This reads the tag set, so it only helps as long as RemoveInstrumentTags has not yet taken
    // "_file" out of it.
    if (instrument.record != nullptr && instrument.record->taglist != nullptr &&
        instrument.record->taglist->GetValue("_file", read) && read.Length() > 0)
        return read;
    return instrument.file;
}

// The instrument's own values in the order the file lists them; the writer and the record's tag set both
// take them, so the two never disagree on which keys a kind of instrument carries.
template <typename TextFn, typename IntFn>
void ForEachInstrumentValue(const Instrument& instrument, TextFn text, IntFn number) {
    text("name", instrument.name.Text());
    if (instrument.kind == Instrument::kVSTi || instrument.kind == Instrument::kSoundFont)
        text("_file", FileValue(instrument).Text());
    text("kind", KindText(instrument));
    if (instrument.kind == Instrument::kVSTi && instrument.chunk.Length() > 0) {
        text("_chunk", instrument.chunk.Text());
        number("_chunkchn", instrument.chunk_channel);
    }
    number("_program", instrument.program);
    // The two MIDI bank numbers are written only if a bank select is to be sent. A SoundFont
    // instrument keeps its bank in bank_msb and writes it as "_bank", so a kit in bank 128 gives
    // "_bank" 128.
    if (instrument.kind == Instrument::kVSTi && instrument.send_bank_select == 1) {
        number("_midibankmsb", instrument.bank_msb);
        number("_midibanklsb", instrument.bank_lsb);
    } else if (instrument.kind == Instrument::kSoundFont) {
        number("_bank", instrument.bank_msb);
    }
    text("category", instrument.category.Text());
    number("function", instrument.function);
    number("_chord", instrument.chord);
}

} // namespace

InstrumentDB::InstrumentDB(const char* folder) {
    // Set before any file is loaded, since ReadRecord allocates entries and leaves them to this
    // list to free.
    plugin_entries.ownsItems = true;
    if (folder == nullptr)
        return;
    // Without a folder the library stays empty. Otherwise the path and extension are set first,
    // then the General MIDI and percussion files are loaded ahead of the wildcard groups;
    // FirstInstrument, the last resort of many lookups, depends on which record ends up first.
    SetDefaultPath(folder, 0);
    SetExtension(kExtension);
    LoadFile(folder, LibraryPath(folder, kGeneralMidiFile).c_str(), 3);
    LoadFile(folder, LibraryPath(folder, kPercussionFile).c_str(), 3);
    LoadAll(folder, "MIDI_*.qvINST", 0);
    LoadAll(folder, "Custom*.qvINST", 0);
}

InstrumentDB::~InstrumentDB() {
    // Saving comes first because WriteRecord still needs the Instrument objects and the plug-in
    // entries. The records are deleted here and not left to the base class, whose destructor can
    // no longer reach this class's overrides.
    SaveModified();
    DeleteAllRecords();
    group_files.clear();
    plugin_entries.MakeEmpty();
}

Instrument* InstrumentDB::InstrumentOf(const Record2* record) {
    // The cast relies on this class putting nothing but Instrument objects into its records. A
    // record may have no object, so callers have to expect null.
    return record != nullptr ? static_cast<Instrument*>(record->object) : nullptr;
}

int32 InstrumentDB::ReadRecord(Record2* record, PropertyList* line) {
    // Returns 0 when an instrument has been attached to the record, -1 when the line has no name,
    // and -2 when the line yields no record: a plug-in line, a SoundFont without a usable path, or
    // a null argument.
    if (record == nullptr || line == nullptr)
        return -2;
    // The pointer is cleared along with the delete, because several returns below leave the record
    // without a new tag set.
    delete record->taglist;
    record->taglist = nullptr;

    CxString plugin;
    if (line->GetString("vstiplugin", plugin, 0) == 0) {
        const std::string fileName = SourceFileName(plugin.Text());
        // The first line for a plug-in wins. Names are compared without regard to case, so a later
        // "SYNTH.DLL" is dropped when "Synth.dll" is already known.
        if (FindPluginEntry(fileName.c_str()) != nullptr)
            return -2;
        auto* entry = new VSTiPluginEntry();
        entry->file_name.SetTo(fileName.c_str());
        entry->path = plugin;
        entry->properties = std::make_unique<PropertyList>(*line, true);
        plugin_entries.AddItem(entry);
        return -2;
    }

    Database2::ReadRecord(record, line);
    // Held by a unique_ptr until the end, so each early return below frees the half-filled
    // instrument.
    auto instrument = std::make_unique<Instrument>();
    if (line->GetString("name", instrument->name, 0) != 0)
        return -1;

    InstrumentSources* sources = InstrumentSources::Current();
    char kind[kKindSize] = {};
    line->GetString("kind", kind, 0);
    CxString path;
    if (std::strcmp(kind, "VSTI") == 0 || std::strcmp(kind, "VSTICHUNK") == 0) {
        instrument->kind = Instrument::kVSTi;
        if (line->GetString("_file", path, 0) == 0) {
            path.SetTo(path.Text(), kPathSize - 1);
            instrument->file.SetTo(PathFileNameOrSelf(path.Text()));
        } else {
            // Without "_file" the plug-in is taken from the library file's own name:
            // "Synth.dll.qvINST" stands for "Synth.dll".
            path.SetTo(GroupOfPath(FilePath(record->file_id)).c_str());
            instrument->file = path;
        }
        instrument->source_index = sources->FindPlugin(path.Text());
        if (std::strcmp(kind, "VSTICHUNK") == 0) {
            line->GetString("_chunk", instrument->chunk, 0);
            // A chunk line that names no channel uses channel 1.
            if (line->GetInt("_chunkchn", &instrument->chunk_channel, 0) != 0)
                instrument->chunk_channel = 1;
        }
    } else if (std::strcmp(kind, "SF2") == 0) {
        instrument->kind = Instrument::kSoundFont;
        if (line->GetString("_file", path, 0) != 0)
            return -2;
        path.SetTo(path.Text(), kPathSize - 1);
        std::string folder;
        std::string fileName;
        if (const char* name = PathFileName(path.Text()); name != nullptr) {
            // PathFileName points just behind the separator, so one step back leaves the separator
            // out: "/sf/Grand.sf2" splits into "/sf" and "Grand.sf2". JoinSourcePath puts the
            // separator back.
            folder.assign(path.Text(), size_t(name - 1 - path.Text()));
            fileName = name;
        } else {
            // A bare file name is looked for beside the library file: "Grand.sf2" listed in
            // "/lib/Grand.sf2.qvINST" gets the folder "/lib". If the library file has no folder
            // either, the line is given up.
            const char* libraryFile = FilePath(record->file_id);
            const char* inFolder = PathFileName(libraryFile);
            if (inFolder == nullptr)
                return -2;
            folder.assign(libraryFile, size_t(inFolder - 1 - libraryFile));
            fileName = path.Text();
        }
        instrument->source_index = sources->FolderIndex(folder.c_str());
        instrument->file.SetTo(fileName.c_str());
    }

    // From here on -1 stands for a missing program or bank number. Either MIDI bank key switches
    // the bank select on, so a line with only "_midibanklsb" 3 ends with bank_lsb 3, bank_msb -1
    // and send_bank_select 1.
    instrument->send_bank_select = 0;
    if (line->GetInt("_program", &instrument->program, 0) != 0)
        instrument->program = -1;
    if (line->GetInt("_midibanklsb", &instrument->bank_lsb, 0) == 0)
        instrument->send_bank_select = 1;
    else
        instrument->bank_lsb = -1;
    instrument->bank_msb = -1;
    if (line->GetInt("_midibankmsb", &instrument->bank_msb, 0) == 0)
        instrument->send_bank_select = 1;
    // Comes after "_midibankmsb" and shares its field, so "_bank" wins if both are present. It
    // leaves send_bank_select alone, and a missing key has to leave the field as it was.
    line->GetInt("_bank", &instrument->bank_msb, 0);

    // A missing category and the text "-1" both become the empty category. The tag is changed
    // along with the field so that the two agree; the function below is treated the same way.
    if (line->GetString("category", instrument->category, 0) != 0 || instrument->category == "-1") {
        instrument->category.SetTo("");
        if (record->taglist != nullptr)
            record->taglist->Rename("category", "category", "");
    }
    if (line->GetInt("function", &instrument->function, 0) != 0 || instrument->function < 0) {
        instrument->function = 0;
        if (record->taglist != nullptr)
            record->taglist->Rename("function", "function", "0");
    }
    if (line->GetInt("chord", &instrument->chord, 0) != 0)
        instrument->chord = 0;

    // Done last, when nothing can fail any more. The record takes over the instrument, which
    // DeleteObject frees later, and record->name gets the text that the lookups compare.
    instrument->record = record;
    record->SetName(instrument->name.Text());
    record->object = instrument.release();
    return 0;
}

void InstrumentDB::WriteRecord(Record2* record, PropertyList* out) {
    Instrument* instrument = InstrumentOf(record);
    if (instrument == nullptr || out == nullptr) {
        Database2::WriteRecord(record, out);
        return;
    }
    // The plug-in's settings line goes out once, ahead of the first plug-in instrument. The flag
    // is set even if no entry is found, so later instruments do not search again; this method
    // never sets it back.
    if (instrument->kind == Instrument::kVSTi && preamble_written == 0) {
        if (const VSTiPluginEntry* entry = FindPluginEntry(instrument->file.Text())) {
            const std::string settings(entry->properties->CurrentLine(), entry->properties->CurrentLineEnd());
            // The copy keeps the line's end; the writer ends the line itself.
            std::string text = settings;
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
                text.pop_back();
            out->AddText(text.c_str());
            out->EndLine();
        }
        preamble_written = 1;
    }
    // Must run before the tags are stripped below, because FileValue may still need the "_file"
    // tag.
    ForEachInstrumentValue(
        *instrument, [&](const char* key, const char* value) { out->SetString(key, value); },
        [&](const char* key, auto value) { out->SetInt(key, value); });
    if (record->taglist != nullptr) {
        // These keys have just been written from the instrument, so they leave the tag set before
        // the base class writes the record. This changes the record's own tags, not a copy;
        // SetInstrumentTags can fill them in again.
        RemoveInstrumentTags(record->taglist);
        // The group is written here; the tags must not repeat it.
        record->taglist->Remove("group2");
        record->taglist->Remove("group");
    }
    if (record->physical_or_virtual_group_id >= 0 && GroupPath(record->physical_or_virtual_group_id)[0] != 0)
        out->SetString("group2", GroupPath(record->physical_or_virtual_group_id));
    Database2::WriteRecord(record, out);
}

void InstrumentDB::WriteHeader(PropertyList* out) {
    if (out == nullptr)
        return;
    out->AddComment(kHeaderTitle);
    out->AddComment(kHeaderFormat);
}

void InstrumentDB::DeleteObject(Record2* record) {
    if (record == nullptr)
        return;
    // Deleted through the Instrument pointer so that its destructor runs. Clearing the object
    // afterwards makes a second call harmless.
    delete InstrumentOf(record);
    record->object = nullptr;
}

bool InstrumentDB::ColumnValue(Record2* record, const char* key, char* out, int32 outSize) {
    const Instrument* instrument = InstrumentOf(record);
    // Only the column "instkind" is answered here, and the answer needs two bytes: one digit and
    // the terminator.
    if (key == nullptr || std::strcmp(key, "instkind") != 0 || instrument == nullptr || out == nullptr ||
        outSize < 2)
        return false;
    // Indexed by the value of kind, so the order must follow the kinds of Instrument: kind 1 gives
    // "4", kind 2 gives "2". A value beyond the table gives "0".
    static const char kKinds[] = {'1', '4', '2', '8'};
    out[0] = instrument->kind < 4 ? kKinds[instrument->kind] : '0';
    out[1] = 0;
    return true;
}

void InstrumentDB::RemoveInstrumentTags(TagSet* tags) {
    if (tags == nullptr)
        return;
    // This list has to contain each key ForEachInstrumentValue can give; a new key added there but
    // not here would stay in the tags and could be written twice. It also drops some keys that are
    // not written there, such as "_wave".
    for (const char* key : {"name", "kind", "_program", "category", "function", "_chord", "_lowestnote",
                            "_highestnote", "_polyphony", "_bending", "_wave", "_envlength", "_file",
                            "_chunk", "_chunkchn", "_bank", "_midibankmsb", "_midibanklsb", "_note"})
        tags->Remove(key);
}

void InstrumentDB::SetInstrumentTags(Record2* record) {
    const Instrument* instrument = InstrumentOf(record);
    if (instrument == nullptr)
        return;
    // Creates the tag set if the record has none. Existing keys are overwritten, and keys that no
    // longer apply to the instrument are not removed here.
    if (record->taglist == nullptr)
        record->taglist = new TagSet();
    TagSet* tags = record->taglist;
    ForEachInstrumentValue(
        *instrument, [&](const char* key, const char* value) { tags->Set(key, value); },
        [&](const char* key, auto value) { tags->SetInt(key, value); });
}

// ---- groups ----

CxString InstrumentDB::RecordPath(const Record2* record) const {
    if (record == nullptr)
        return CxString();
    // The result is the group name, not a path: no folder and no last extension. RecordFilePath is
    // what gives the file itself.
    return CxString(GroupOfPath(FilePath(record->file_id)).c_str());
}

void InstrumentDB::RefreshGroups() {
    // The list is rebuilt only when the number of records differs from the last time, which keeps
    // repeated calls cheap.
    if (group_files_record_count == CountRecords())
        return;
    group_files.clear();
    group_files_record_count = CountRecords();
    for (int32 i = 0; i < CountRecords(); ++i) {
        const int32 id = RecordAt(i)->file_id;
        bool known = false;
        // Keeps each file once, in order of first appearance: the ids 5, 5, 7, 5 give 5, 7.
        for (const int32 file : group_files)
            known = known || file == id;
        if (!known)
            group_files.push_back(id);
    }
}

int32 InstrumentDB::CountGroups() {
    RefreshGroups();
    return int32(group_files.size());
}

const char* InstrumentDB::GroupName(int32 index) {
    if (index < 0)
        return nullptr;
    RefreshGroups();
    if (group_files.empty())
        return nullptr;
    // An index past the end gives the last group: with three groups, index 9 returns the third. A
    // negative index gives null.
    if (index >= int32(group_files.size()))
        index = int32(group_files.size()) - 1;
    group_name_buffer = GroupOfPath(FilePath(group_files[size_t(index)]));
    if (group_name_buffer.size() > 127)
        group_name_buffer.resize(127);
    // The text lives in a shared buffer and changes with the next call, so a caller that needs it
    // longer has to copy it.
    return group_name_buffer.c_str();
}

// ---- lookups ----

Instrument* InstrumentDB::FirstInstrument() const {
    // Lookups end here when nothing better fits. The result is still null if there is no first
    // record or it has no instrument.
    return InstrumentOf(RecordAt(0));
}

Instrument* InstrumentDB::FindInstrument(const char* group, const char* name) {
    // The base class lookup is tried first; if it finds no instrument, the walk below compares
    // name and group itself.
    if (group != nullptr && name != nullptr)
        if (Instrument* found = InstrumentOf(FindByName(name, group)))
            return found;
    if (group == nullptr) {
        // Without a group, the first record of that name in the whole library counts; without
        // either, the first instrument does.
        if (name == nullptr)
            return FirstInstrument();
        for (int32 i = 0; i < CountRecords(); ++i)
            if (std::strcmp(RecordAt(i)->name, name) == 0)
                return InstrumentOf(RecordAt(i));
        return nullptr;
    }
    Instrument* lastWithChunk = nullptr;
    for (int32 i = 0; i < CountRecords(); ++i) {
        Record2* record = RecordAt(i);
        Instrument* instrument = InstrumentOf(record);
        if (RecordPath(record) != group)
            continue;
        if (name != nullptr) {
            if (std::strcmp(record->name, name) == 0)
                return instrument;
            continue;
        }
        if (instrument == nullptr)
            continue;
        // With only a group given, a plain instrument is preferred to one with a stored state.
        // Chunk A, chunk B, plain C returns C; with A and B alone, the last one, B, is returned.
        if (instrument->chunk.Length() == 0)
            return instrument;
        lastWithChunk = instrument;
    }
    return name == nullptr ? lastWithChunk : nullptr;
}

Instrument* InstrumentDB::InstrumentInGroup(const char* group, int32 index, Record2** record) {
    if (group == nullptr)
        return nullptr;
    // The walk's cursor is shared by every caller (a panel being built, a drop): one walk at a time.
    CxAutoLock guard(lock.get());
    int32 position = 0;
    int32 counter = 0;
    // Asking for 0, 1, 2 and so on in one group continues behind the last hit, so a full walk
    // passes over the records once instead of starting again for each index. This counts on the
    // records keeping their places between the steps.
    if (index == last_index + 1 && last_group == group) {
        position = last_position + 1;
        counter = last_index + 1;
    }
    last_group = group;
    // A group name longer than 127 characters never equals its shortened copy, so such a walk
    // starts from the beginning at each call; the results are the same, because the comparison
    // below uses the full name.
    if (last_group.size() > 127)
        last_group.resize(127);
    last_index = index;
    for (; position < CountRecords(); ++position) {
        Record2* candidate = RecordAt(position);
        if (RecordPath(candidate) != group)
            continue;
        if (counter == index) {
            last_position = position;
            if (record != nullptr)
                *record = candidate;
            return InstrumentOf(candidate);
        }
        ++counter;
    }
    // With -2 the next call for index 0 starts afresh; -1 would make 0 look like the continuation
    // of this walk.
    last_index = -2;
    if (record != nullptr)
        *record = nullptr;
    return nullptr;
}

Instrument* InstrumentDB::FindGeneralMidiProgram(int32 program) {
    for (int32 i = 0;; ++i) {
        Record2* record = nullptr;
        Instrument* instrument = InstrumentInGroup(kGeneralMidiGroup, i, &record);
        // The end of the group shows in the null record, not in a null instrument, since a record
        // in the middle may have no object. The other loops over a group stop in the same way.
        if (record == nullptr)
            break;
        if (instrument != nullptr && instrument->program == program)
            return instrument;
    }
    if (Instrument* fallback = FindInstrument(kGeneralMidiGroup, kFallbackName))
        return fallback;
    return FirstInstrument();
}

Instrument* InstrumentDB::FindProgramInGroup(int32 program, const char* group) {
    if (group == nullptr)
        return FirstInstrument();
    Instrument* first = nullptr;
    for (int32 i = 0;; ++i) {
        Record2* record = nullptr;
        Instrument* instrument = InstrumentInGroup(group, i, &record);
        if (record == nullptr)
            break;
        if (first == nullptr)
            first = instrument;
        if (instrument != nullptr && instrument->program == program)
            return instrument;
    }
    // If the program is missing, the group's first instrument is used before the library's.
    return first != nullptr ? first : FirstInstrument();
}

Instrument* InstrumentDB::FindDrumKitInGroup(const char* group) {
    for (int32 i = 0; group != nullptr; ++i) {
        Record2* record = nullptr;
        Instrument* instrument = InstrumentInGroup(group, i, &record);
        if (record == nullptr)
            break;
        // Drum kits are recognised by bank 128. The second test accepts both 0 and the -1 that
        // ReadRecord stores when no "_midibanklsb" was given.
        if (instrument != nullptr && instrument->bank_msb == 128 && instrument->bank_lsb < 1)
            return instrument;
    }
    return DefaultPercussionInstrument();
}

Instrument* InstrumentDB::DefaultPercussionInstrument() {
    if (Instrument* found = FindInstrument(kPercussionGroup, kDefaultPercussionName))
        return found;
    return FirstInstrument();
}

Instrument* InstrumentDB::VSTOutputInstrument() {
    if (Instrument* found = InstrumentInGroup(kVSTOutputGroup, 0))
        return found;
    return FirstInstrument();
}

Instrument* InstrumentDB::DefaultInstrument() {
    // In bridge mode the VST output group takes precedence over any piano.
    if (gVSTBridgeMode.load() != 0)
        return VSTOutputInstrument();
    if (Instrument* piano = FindInstrument(kPianoGroup, kPianoName))
        return piano;
    // The SoundFont may give its piano another name: bank 0, program 0 is the piano of General MIDI.
    for (int32 i = 0; i < CountRecords(); ++i) {
        Instrument* instrument = InstrumentOf(RecordAt(i));
        // A SoundFont line without a bank has -1 here and is not taken for bank 0.
        if (instrument == nullptr || instrument->kind != Instrument::kSoundFont || instrument->program != 0 ||
            instrument->bank_msb != 0)
            continue;
        const CxString group = RecordPath(RecordAt(i));
        if (group == kPianoGroup || group == kInstalledPianoGroup)
            return instrument;
    }
    if (Instrument* fallback = FindInstrument(kGeneralMidiGroup, kFallbackName))
        return fallback;
    return FirstInstrument();
}

void InstrumentDB::CopyDefaultInstrument(Instrument* target) {
    Instrument* found = DefaultInstrument();
    // If no instrument is found, the target keeps its old contents.
    if (found != nullptr && target != nullptr)
        target->AssignAll(*found);
}

CxString InstrumentDB::GeneralMidiSoundFontName() {
    // The group of the expected name is preferred; otherwise the first SoundFont record with
    // file_position 127 supplies its group name. An empty text means neither exists.
    if (InstrumentInGroup(kGeneralMidiSoundFont, 0) != nullptr)
        return CxString(kGeneralMidiSoundFont);
    for (int32 i = 0; i < CountRecords(); ++i) {
        const Record2* record = RecordAt(i);
        const Instrument* instrument = InstrumentOf(record);
        if (instrument != nullptr && record->file_position == 127 &&
            instrument->kind == Instrument::kSoundFont)
            return RecordPath(record);
    }
    return CxString();
}

// ---- sound-source instrument files ----

int32 InstrumentDB::LoadInstrumentFileOf(const char* path, uint8 applyView) {
    if (path == nullptr || !FileExists(path))
        return 0;
    // The extension is added, not exchanged, so "Grand.sf2" and "Grand.dll" have separate
    // instrument files. A file beside the sound source is preferred to one of the same name in the
    // library folder.
    std::string file = std::string(path) + "." + kExtension;
    if (!FileExists(file.c_str())) {
        file = LibraryPath(Folder(), (SourceFileName(path) + "." + kExtension).c_str());
        if (!FileExists(file.c_str()))
            return 0;
    }
    LoadFile(Folder(), file.c_str(), 3);
    if (applyView != 0)
        ApplyViewPattern(view.get(), nullptr, true);
    return 1;
}

bool InstrumentDB::HasInstrumentFileOf(const char* path) const {
    if (path == nullptr)
        return false;
    // Looks in the same two places as LoadInstrumentFileOf but does not ask whether the sound
    // source itself exists, so this can be true where loading returns 0.
    if (FileExists((std::string(path) + "." + kExtension).c_str()))
        return true;
    return FileExists(LibraryPath(Folder(), (SourceFileName(path) + "." + kExtension).c_str()).c_str());
}

void InstrumentDB::RemovePluginInstruments(const char* fileName) {
    if (fileName == nullptr)
        return;
    for (int32 i = 0; i < CountRecords();) {
        Record2* record = RecordAt(i);
        const Instrument* instrument = InstrumentOf(record);
        if (instrument != nullptr && instrument->file == fileName) {
            // After a removal the index stays, because the next record moves into this place. If
            // the count has not changed, the removal was refused, and going on would try the same
            // record forever.
            const int32 before = CountRecords();
            RemoveRecord(record);
            if (CountRecords() == before)
                return; // another thread holds the library
        } else {
            ++i;
        }
    }
}

void InstrumentDB::RemoveSoundFontInstruments(const char* path) {
    if (path == nullptr)
        return;
    const std::string fileName = SourceFileName(path);
    InstrumentSources* sources = InstrumentSources::Current();
    for (int32 i = 0; i < CountRecords();) {
        Record2* record = RecordAt(i);
        const Instrument* instrument = InstrumentOf(record);
        const char* folder = instrument != nullptr ? sources->FolderAt(instrument->source_index) : nullptr;
        // The folder has to match as well as the file name, so removing "/a/Grand.sf2" leaves the
        // instruments of "/b/Grand.sf2" alone.
        if (instrument != nullptr && instrument->kind == Instrument::kSoundFont &&
            instrument->file == fileName.c_str() && folder != nullptr &&
            JoinSourcePath(folder, fileName.c_str()) == path) {
            const int32 before = CountRecords();
            RemoveRecord(record);
            if (CountRecords() == before)
                return;
        } else {
            ++i;
        }
    }
}

int32 InstrumentDB::CountInstrumentsInFileOf(const Instrument* instrument) const {
    if (instrument == nullptr || instrument->record == nullptr)
        return 0;
    // A record with a negative file_position counts as a single instrument, without its file being
    // asked.
    if (instrument->record->file_position < 0)
        return 1;
    return CountRecordsOfFile(RecordFilePath(instrument->record).Text());
}

// ---- VST instruments and plug-in settings ----

bool InstrumentDB::NameTaken(const char* group, const char* candidate) {
    if (InstrumentOf(FindByName(candidate, group)) != nullptr)
        return true;
    for (int32 i = 0; i < CountRecords(); ++i) {
        const Record2* record = RecordAt(i);
        if (record->object != nullptr && std::strcmp(record->name, candidate) == 0 &&
            RecordPath(record) == group)
            return true;
    }
    return false;
}

Record2* InstrumentDB::AddVSTiInstrument(const char* pluginFile, const void* state, int32 stateSize,
                                         const char* name, int32 channel) {
    if (pluginFile == nullptr || name == nullptr || stateSize < 0)
        return nullptr;
    char recordName[kRecordNameSize];
    std::snprintf(recordName, sizeof(recordName), "%s (VSTi)", name);
    // Numbers start at 2: if "Lead (VSTi)" is taken in this plug-in's group, "Lead 2 (VSTi)" is
    // tried next. The plug-in's bare file name serves as the group here and as part of the file
    // names below.
    for (int32 k = 2; NameTaken(pluginFile, recordName); ++k)
        std::snprintf(recordName, sizeof(recordName), "%s %d (VSTi)", name, int(k));

    const std::string stateName = VSTiStateFile::FileName(pluginFile, recordName);
    const std::string statePath = LibraryPath(Folder(), stateName.c_str());
    // The state is written before any object is created, so a failure here leaves the library's
    // records as they were.
    if (VSTiStateFile::Write(statePath.c_str(), state, stateSize) < 1)
        return nullptr;

    auto* instrument = new Instrument();
    instrument->name.SetTo(recordName);
    instrument->kind = Instrument::kVSTi;
    instrument->file.SetTo(pluginFile);
    instrument->source_index = InstrumentSources::Current()->FindPlugin(pluginFile);
    // The instrument holds the name of the state file, not the state itself.
    instrument->chunk.SetTo(stateName.c_str());
    instrument->chunk_channel = channel;
    instrument->function = instrument->chord = instrument->program = 0;
    instrument->bank_msb = instrument->bank_lsb = 0;
    instrument->send_bank_select = 0;

    auto* record = new Record2();
    record->SetName(recordName);
    record->object = instrument;
    record->db = this;
    // Marks the record as changed. The record owns the instrument from here on, and the instrument
    // points back to it for FileValue and CountInstrumentsInFileOf.
    record->is_dirty = 1;
    instrument->record = record;

    const std::string instrumentFile = std::string(pluginFile) + "." + kExtension;
    std::string target = LibraryPath(Folder(), instrumentFile.c_str());
    // If a loaded record already comes from a file of this name, the new one joins it there, even
    // outside the default folder; otherwise the path in the library folder is used.
    for (int32 i = 0; i < CountRecords(); ++i) {
        const std::string path = RecordFilePath(RecordAt(i)).Text();
        if (EndsWith(path, instrumentFile)) {
            target = path;
            break;
        }
    }
    Save(record, "", target.c_str(), false);
    return record;
}

const InstrumentDB::VSTiPluginEntry* InstrumentDB::FindPluginEntry(const char* pluginFile) const {
    if (pluginFile == nullptr)
        return nullptr;
    for (int32 i = 0; i < plugin_entries.CountItems(); ++i) {
        const VSTiPluginEntry* entry = plugin_entries.ItemAt(i);
        // ReadRecord uses this same comparison to keep duplicates out, so there is one entry at
        // most for a name. The entry stays the property of the list.
        if (CompareNoCase(entry->file_name.Text(), pluginFile) == 0)
            return entry;
    }
    return nullptr;
}

PropertyList* InstrumentDB::PluginProperties(const char* pluginFile) {
    const VSTiPluginEntry* entry = FindPluginEntry(pluginFile);
    // The caller gets the entry's own properties, the same object WriteRecord takes the plug-in's
    // line from, and must not delete them.
    return entry != nullptr ? entry->properties.get() : nullptr;
}

const char* InstrumentDB::PluginPath(const char* pluginFile) const {
    const VSTiPluginEntry* entry = FindPluginEntry(pluginFile);
    return entry != nullptr ? entry->path.Text() : nullptr;
}

bool InstrumentDB::LookupPlugin(const char* fileName, CxString* path, int32* createNewInstance) {
    // Works on the global library, so it can be called without one at hand and answers false while
    // none exists. On false the outputs are left untouched.
    if (gInstrumentDB == nullptr)
        return false;
    const VSTiPluginEntry* entry = gInstrumentDB->FindPluginEntry(fileName);
    if (entry == nullptr)
        return false;
    if (path != nullptr)
        *path = entry->path;
    // A plug-in line that does not mention the setting counts as 1.
    if (createNewInstance != nullptr &&
        entry->properties->GetInt("create_new_instance", createNewInstance, 0) != 0)
        *createNewInstance = 1;
    return true;
}
