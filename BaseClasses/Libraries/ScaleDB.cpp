/*
 * Keeps named scales as database records, turning each text line into one heap Scale and back.
 * Loading passes through ReadRecord, saving through WriteRecord, and DeleteObject frees the scale
 * of a record. Lookups by index or name lend pointers into the library, while GetScale and
 * GetScaleInGroup hand out copies. Menu lists and scale searches are passed on to RecordMenu and
 * ScaleFinder with this library as the source, and the searches read it back through ScaleAt.
 */
#include "BaseClasses/Libraries/ScaleDB.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/ScaleFinder.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"

namespace {
constexpr const char* kUserScalesFile = "UserScales.qvSCAL";

// The reference note sets of the "scalekind" token, bit 1 first.
constexpr int16 kReferenceSets[6][7] = {
    {0, 2, 4, 5, 7, 9, 11}, {0, 2, 4, 5, 7, 8, 11}, {0, 2, 4, 5, 7, 8, 10},
    {0, 2, 3, 5, 7, 8, 10}, {0, 2, 3, 5, 7, 8, 11}, {0, 2, 3, 5, 7, 9, 11},
};

// Built on first use and shared by all callers; being const, it can be lent out without anyone
// owning it.
const Scale& EmptyScale() {
    static const Scale empty;
    return empty;
}
} // namespace

ScaleDB::ScaleDB(const char* folder, bool autoScale) {
    SetDefaultPath(LibraryPath(folder, kUserScalesFile).c_str(), 1);
    SetExtension("qvSCAL");
    // "Auto" must go in before the files are loaded, or it would not be record 0.
    if (autoScale) {
        static constexpr int16 kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
        AddScale(new Scale("Auto", 7, kMajor), nullptr, true);
    }
    LoadAll(folder, "*.qvSCAL", kLoadGroupFromTags);
}

ScaleDB::~ScaleDB() {
    // Both calls belong here and in this order: saving still needs the scales that the deletion
    // frees, and once the base destructor runs, virtual calls no longer reach this class's
    // WriteRecord and DeleteObject.
    SaveModified();
    DeleteAllRecords();
}

// A non-zero base result is passed on and a line without a name gives -2, both before a scale is
// allocated. "notes" wins over "intervals" when a line has both; with neither, the scale keeps its
// name and has no notes.
int32 ScaleDB::ReadRecord(Record2* record, PropertyList* line) {
    record->taglist = nullptr;
    const int32 result = Database2::ReadRecord(record, line);
    if (result != 0)
        return result;
    CxString name;
    if (line->GetString("name", name, 0) != 0)
        return -2;
    auto scale = std::make_unique<Scale>();
    std::snprintf(scale->name, sizeof(scale->name), "%s", name.Text());
    scale->count = 0;
    scale->SetBase(0);
    int32 value = 0;
    if (line->GetInt("notes", &value, 0) == 0) {
        for (int32 i = 0; scale->count < Scale::kMaxIntervals && line->GetInt("notes", &value, i) == 0; ++i)
            scale->intervals[scale->count++] = int16(value);
    } else if (line->GetInt("intervals", &value, 0) == 0) {
        // Running sums of the steps; the last step leads back to the octave and adds no note.
        int32 sum = 0;
        scale->intervals[scale->count++] = 0;
        // Looks one step ahead to recognise the last one. Steps 2 2 1 2 2 2 1 give 0 2 4 5 7 9 11:
        // the final 1 has no successor, so the loop ends before adding 12.
        for (int32 i = 0; line->GetInt("intervals", &value, i) == 0; ++i) {
            int32 next = 0;
            if (line->GetInt("intervals", &next, i + 1) != 0)
                break;
            sum += value;
            // A sum outside 1..11 or a full array ends the reading; the notes gathered so far are
            // kept.
            if (sum >= 12 || sum <= 0 || scale->count >= Scale::kMaxIntervals)
                break;
            scale->intervals[scale->count++] = int16(sum);
        }
    }
    // Taken from the scale, not from the line, so that both names agree even when a long name was
    // cut to the scale's buffer.
    record->SetName(scale->name);
    record->object = scale.release();
    return 0;
}

// A scale that was read from "intervals" is written back as "notes".
void ScaleDB::WriteRecord(Record2* record, PropertyList* out) {
    const auto* scale = static_cast<const Scale*>(record->object);
    if (scale == nullptr)
        return;
    out->SetString("name", scale->name);
    for (int32 i = 0; i < scale->UsedIntervalCount(); ++i)
        out->SetInt("notes", scale->intervals[i]);
    out->SetString("group2", GroupOfRecord(record));
    // These keys were written above or are older forms of the same data. Left in the tag set, they
    // could reach the file a second time, or with outdated values, through the base writer.
    if (record->taglist != nullptr) {
        for (const char* key : {"name", "notes", "intervals", "group2", "group"})
            record->taglist->Remove(key);
    }
    Database2::WriteRecord(record, out);
}

void ScaleDB::WriteHeader(PropertyList* out) {
    out->AddComment("Scale Database");
    out->AddComment(
        "format: name=<scale name>; [notes=<list of notes 0..11]|[intervals=<list of intervals>]");
}

void ScaleDB::DeleteObject(Record2* record) {
    delete static_cast<Scale*>(record->object);
    record->object = nullptr;
}

bool ScaleDB::ColumnValue(Record2* record, const char* key, char* out, int32 outSize) {
    const auto* scale = static_cast<const Scale*>(record->object);
    if (scale == nullptr || key == nullptr || out == nullptr || outSize <= 0)
        return false;
    // Each reference set that the scale fully contains adds its bit, so larger scales can carry
    // several. The plain major notes give 1, all twelve notes give 63, and 64 stands for no match,
    // a value the six bits cannot add up to.
    if (std::strcmp(key, "scalekind") == 0) {
        int32 mask = 0;
        for (int32 set = 0; set < 6; ++set) {
            bool all = true;
            for (int16 note : kReferenceSets[set])
                all = all && scale->ContainsInterval(note);
            if (all)
                mask |= 1 << set;
        }
        std::snprintf(out, size_t(outSize), "%d", mask != 0 ? mask : 64);
        return true;
    }
    if (std::strcmp(key, "notecount") == 0) {
        std::snprintf(out, size_t(outSize), "%d", scale->count);
        return true;
    }
    return false;
}

// The finders take the first null as the end of the library, so each record needs its object for
// the ones behind it to be seen.
const Scale* ScaleDB::ScaleAt(int32 index) const {
    const Record2* record = RecordAt(index);
    return record != nullptr ? static_cast<const Scale*>(record->object) : nullptr;
}

// The result belongs to the library or is the shared empty scale; callers must not delete it.
const Scale* ScaleDB::FindScale(const char* name, bool useDefault) const {
    const Record2* record = name != nullptr ? FindByName(name, nullptr) : nullptr;
    if (record != nullptr && record->object != nullptr)
        return static_cast<const Scale*>(record->object);
    return useDefault ? &EmptyScale() : nullptr;
}

int32 ScaleDB::GetScale(const char* name, Scale& out) const {
    return GetScaleInGroup(name, nullptr, out);
}

// On -1 the caller's scale is left untouched.
int32 ScaleDB::GetScaleInGroup(const char* name, const char* group, Scale& out) const {
    const Record2* record = name != nullptr ? FindByName(name, group) : nullptr;
    if (record == nullptr || record->object == nullptr)
        return -1;
    out = *static_cast<const Scale*>(record->object);
    return 0;
}

// The record owns the scale from here on, and DeleteObject frees it later. A null scale adds
// nothing and returns null.
Record2* ScaleDB::AddScale(Scale* scale, const char* group, bool writeProtected) {
    if (scale == nullptr)
        return nullptr;
    auto* record = new Record2();
    record->SetName(scale->name);
    record->object = scale;
    record->write_protected = writeProtected ? 1 : 0;
    record->is_dirty = 1;
    record->taglist = new TagSet();
    // Group and file ids of -1 mean none: the record is inserted without passing through Save.
    if (writeProtected) {
        record->physical_or_virtual_group_id = group != nullptr ? FindOrAddGroup(group) : -1;
        record->file_id = -1;
        InsertRecord(record);
        return record;
    }
    // Comes last because it writes the file at once, so name, object and tags must already be in
    // place.
    Save(record, group, nullptr, true);
    return record;
}

std::vector<RecordMenuEntry> ScaleDB::ScaleMenuEntries(int32 mode, const char* selected,
                                                       bool withMessage) const {
    return RecordMenu::Entries(*this, mode, selected, withMessage);
}

std::vector<RecordMenuEntry> ScaleDB::GroupSubmenuEntries(const char* prefix, const char* selected) const {
    return RecordMenu::GroupEntries(*this, prefix, selected);
}

void ScaleDB::BestScaleForNotes(const int64* weights, Scale* out, const int32* basePriorities) const {
    ScaleFinder::BestScaleForNotes(*this, weights, out, basePriorities);
}

void ScaleDB::CandidateScalesForNotes(const int64* weights, CxOwningList<Scale>& out,
                                      const int32* basePriorities, uint32 mode) const {
    ScaleFinder::CandidateScalesForNotes(*this, weights, out, basePriorities, mode);
}

void ScaleDB::BestMajorKeys(const int64* weights, Scale* first, Scale* second, Scale* third) const {
    ScaleFinder::BestMajorKeys(*this, weights, first, second, third);
}

void ScaleDB::ScalesForChord(const Chord& chord, CxOwningList<Scale>& out, bool majorMinorOnly,
                             bool addNone) const {
    ScaleFinder::ScalesForChord(*this, chord, out, majorMinorOnly, addNone);
}

// The list holds untyped pointers, so each item is cast back for its destructor to run. Every item
// must be a heap Scale that nobody else owns.
void ScaleDB::FreeScaleList(CxList& list) {
    for (int32 i = 0; i < list.CountItems(); ++i)
        delete static_cast<Scale*>(list.ItemAt(i));
    list.MakeEmpty();
}
