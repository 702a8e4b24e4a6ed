/*
 * Keeps a library's records in one list beside the tables they refer to by number: file paths,
 * group paths and view groups. Appending a record under the lock gives it its library pointer,
 * registers its column keys and enters it in the index of first records by group and name; a
 * removal marks that index stale, and the next lookup rebuilds it. Reading and writing default to
 * the record's tag set, and a kind overrides them together with DeleteObject, because the base
 * does not know the type of a record's object. Listeners have a mutex of their own, released while
 * a callback runs.
 */
#include "BaseClasses/Libraries/Database2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

namespace {

constexpr const char* kBaseHeader =
    "This is a library file. Feel free to edit it in a text editor as long as you know what you are doing.";

// The size counts the closing zero and must be at least 1; a null source gives "". With size 16, a
// text of 20 bytes keeps its first 15. The two buffers must not overlap, and bytes after the zero
// keep their old content.
void CopyCut(char* target, const char* source, int32 size) {
    const size_t length = source != nullptr ? std::strlen(source) : 0;
    const size_t kept = length < size_t(size - 1) ? length : size_t(size - 1);
    if (kept > 0)
        std::memcpy(target, source, kept);
    target[kept] = 0;
}

// The id goes in as its raw bytes, always the same number of them, so id 1 with name "2x" cannot
// give the same key as id 12 with name "x". The key may hold zero bytes, so it must be handled as
// a std::string and not as C text.
std::string GroupAndNameKey(int32 groupId, const char* name) {
    std::string key(reinterpret_cast<const char*>(&groupId), sizeof(groupId));
    key += name;
    return key;
}

// The folder part of a path: up to its last separator ("" when it has none), with '/' separators.
std::string FolderOf(const char* path) {
    std::string folder = path != nullptr ? path : "";
    const size_t cut = folder.find_last_of("/\\");
    folder.resize(cut == std::string::npos ? 0 : cut);
    for (char& c : folder) {
        if (c == '\\')
            c = '/';
    }
    return folder;
}

std::string WithSlashes(const char* text) {
    std::string result = text != nullptr ? text : "";
    for (char& c : result) {
        if (c == '\\')
            c = '/';
    }
    return result;
}

} // namespace

// ---- Record2 ----

Record2::Record2()
    : object(nullptr), flags(0), db(nullptr), is_dirty(0), is_selected(0), write_protected(0),
      inhibit_showing(0), taglist(nullptr), groupid(-1), physical_or_virtual_group_id(-1), file_id(-1),
      file_position(-1) {
    name[0] = 0;
}

// Only the tag set goes with the record. The object is untyped here, so DeleteObject has to
// release it beforehand.
Record2::~Record2() {
    delete taglist;
}

void Record2::SetName(const char* text) {
    CopyCut(name, text, kRecordNameSize);
}

void Record2::Dump() const {
    std::vector<char> tags(4096, 0);
    if (taglist != nullptr)
        taglist->Format(tags.data(), int32(tags.size()));
    // ViewGroupPath answers null for an unknown id, while GroupOfRecord and FilePath answer "", so
    // only this result is tested before printing.
    const char* viewPath = db != nullptr ? db->ViewGroupPath(groupid) : nullptr;
    std::fprintf(
        stderr,
        "Record2(%p): name=%s  object=%p  db=%p  is_dirty=%d, write_protected=%d, inhibit_showing=%d\n"
        "     groupid=%d (%s)\n     physical_or_virtual_group_id=%d (%s)\n     file_id=%d (%s)\n"
        "     taglist=%p (%s)\n",
        static_cast<const void*>(this), name, object, static_cast<const void*>(db), is_dirty, write_protected,
        inhibit_showing, groupid, viewPath != nullptr ? viewPath : "", physical_or_virtual_group_id,
        db != nullptr ? db->GroupOfRecord(this) : "", file_id, db != nullptr ? db->FilePath(file_id) : "",
        static_cast<const void*>(taglist), tags.data());
}

// ---- construction ----

Database2::Database2() {
    // The lists delete their items when emptied. RemoveItem only takes an item out, so code that
    // removes a single item deletes it itself.
    file_list.ownsItems = true;
    view_group_list.ownsItems = true;
    group_list.ownsItems = true;
    record_list.ownsItems = true;
    column_keys.ownsItems = true;
    listener_list.ownsItems = true;
    expanded_groups.ownsItems = true;
    column_keys.AddItem(new CxString("name"));
    lock = std::make_unique<CxLock>("DB");
}

Database2::~Database2() {
    // The kind has released the objects; the base never calls DeleteObject here.
    for (int32 i = 0; i < record_list.CountItems(); ++i)
        record_list.ItemAt(i)->object = nullptr;
    record_list.MakeEmpty();
    file_list.MakeEmpty();
    group_list.MakeEmpty();
    ClearViewGroups();
    view.reset();
    expanded_groups.MakeEmpty();
    listener_list.MakeEmpty();
}

// ---- the base versions of the kind's operations ----

int32 Database2::ReadRecord(Record2* record, PropertyList* line) {
    // The old tag set is deleted first, so a record can be read again without a leak. A null
    // argument answers -2: the record is dropped and the file goes on.
    if (record == nullptr || line == nullptr)
        return -2;
    delete record->taglist;
    record->taglist = TagSetParse(line->CurrentLine(), line->CurrentLineEnd());
    return 0;
}

void Database2::WriteRecord(Record2* record, PropertyList* out) {
    if (record == nullptr || record->taglist == nullptr || out == nullptr)
        return;
    // A group is written without its leading slashes, where what is left is written bare and reads back
    // as written (not empty, not beginning with a blank). The group's own entry: the same letters inside
    // another value are that value's.
    TagEntry* group = nullptr;
    for (int32 i = 0; i < record->taglist->CountEntries() && group == nullptr; ++i) {
        if (record->taglist->EntryAt(i)->name == "group")
            group = record->taglist->EntryAt(i);
    }
    const char* value = group != nullptr ? group->value.Text() : "";
    const char* rest = value;
    while (*rest == '/')
        ++rest;
    // "//Pop" is written as "Pop". The test above 0x20 rejects an empty rest as well as a leading
    // blank, and its uint8 cast lets bytes above 127 through. A rest holding ";" keeps its
    // slashes.
    const bool strip = rest != value && uint8(*rest) > 0x20 && std::strchr(rest, ';') == nullptr;
    // The copy serves twice: value and rest point into the text that SetTo replaces, so the new
    // text is taken from the copy, and the tag gets its original value back after formatting.
    // Writing thus leaves the record's tags unchanged.
    const CxString kept = strip ? group->value : CxString();
    if (strip)
        group->value.SetTo(kept.Text() + (rest - value));
    // The buffer grows with the number of entries and the length of their text, on top of a fixed
    // reserve, so the text of a large tag set is not held to a fixed size.
    const int32 size = 4096 + 128 * record->taglist->CountEntries() + record->taglist->TextLength();
    std::vector<char> text(size_t(size), 0);
    record->taglist->Format(text.data(), size);
    if (strip)
        group->value = kept;
    out->AddText(text.data());
}

// The base has no binary form, so each such record is dropped until a kind overrides this.
int32 Database2::ReadBinaryRecord(Record2*, CxBuffer*) {
    return -2;
}
void Database2::WriteBinaryRecord(Record2*, CxBuffer*) {}
void Database2::WriteHeader(PropertyList* out) {
    if (out != nullptr)
        out->AddComment(kBaseHeader);
}
void Database2::DeleteObject(Record2*) {}
bool Database2::ColumnValue(Record2*, const char*, char*, int32) {
    return false;
}

// ---- records ----

void Database2::RemoveRecord(Record2* record) {
    // CxAutoLock can be refused, and then nothing is removed, whereas the CxLockGuard of the
    // appending and lookup methods is not tested.
    CxAutoLock guard(lock.get());
    if (!guard.IsLocked() || record == nullptr)
        return;
    // The object goes first, while the record is still whole, since the kind finds it through the
    // record.
    DeleteObject(record);
    // The record leaves the list, the index and the view before it is deleted, so none of them is
    // left pointing at freed memory. RecordsChanged runs in between, when the list no longer holds
    // the record.
    if (record_list.RemoveItem(record)) {
        MarkOrderChanged();
        if (view)
            view->Forget(record);
        delete record;
    }
    modified = 1;
}

void Database2::DeleteAllRecords() {
    CxAutoLock guard(lock.get());
    if (!guard.IsLocked())
        return;
    // Notification is off while objects are being released, and the pending change is dropped
    // because its record is about to be deleted.
    notify_enabled = 0;
    pending_change = -1;
    pending_record = nullptr;
    for (int32 i = 0; i < record_list.CountItems(); ++i) {
        DeleteObject(record_list.ItemAt(i));
        modified = 1;
    }
    // Null stands for all records here; the view lets go of them before MakeEmpty deletes them.
    if (view)
        view->Forget(nullptr);
    record_list.MakeEmpty();
    MarkOrderChanged();
    pending_change = -1;
    notify_enabled = 1;
}

int32 Database2::CountRecordsLocked() const {
    CxLockGuard guard(*lock);
    return record_list.CountItems();
}

void Database2::InsertRecord(Record2* record) {
    if (record != nullptr)
        AppendRecord(record);
}

void Database2::AppendRecord(Record2* record) {
    // A loader's thread appends while commands store, count and look names up.
    CxLockGuard guard(*lock);
    record_list.AddItem(record);
    modified = 1;
    record->db = this;
    RecordsChanged();
    AddColumnKeys(record);
    // The index is extended only if it covered everything before this record: with 6 records
    // listed, it must have counted 5. Otherwise it is marked stale and left to the next lookup,
    // which avoids a rebuild for each record of a load.
    if (!mFirstByGroupAndNameStale && mIndexedRecordCount == record_list.CountItems() - 1) {
        // try_emplace keeps an entry that is already there, so the earliest record in list order
        // stays the answer for duplicates. The key uses the group id and name the record has now,
        // so both must be set before it is appended.
        mFirstByGroupAndName.try_emplace(GroupAndNameKey(record->physical_or_virtual_group_id, record->name),
                                         record);
        mIndexedRecordCount = record_list.CountItems();
    } else {
        mFirstByGroupAndNameStale = true;
    }
}

// The match is exact, including case, and the answer may be the given record itself when it is
// listed. The record must not be null.
Record2* Database2::FirstWithGroupAndName(const Record2* record) {
    CxLockGuard guard(*lock);
    // The count is compared too, so a list that grew or shrank without the stale mark still causes
    // a rebuild.
    if (mFirstByGroupAndNameStale || mIndexedRecordCount != record_list.CountItems()) {
        mFirstByGroupAndName.clear();
        for (int32 i = 0; i < record_list.CountItems(); ++i) {
            Record2* listed = record_list.ItemAt(i);
            mFirstByGroupAndName.try_emplace(
                GroupAndNameKey(listed->physical_or_virtual_group_id, listed->name), listed);
        }
        mIndexedRecordCount = record_list.CountItems();
        mFirstByGroupAndNameStale = false;
    }
    const auto found =
        mFirstByGroupAndName.find(GroupAndNameKey(record->physical_or_virtual_group_id, record->name));
    return found != mFirstByGroupAndName.end() ? found->second : nullptr;
}

void Database2::AddColumnKeys(const Record2* record) {
    if (record->taglist == nullptr)
        return;
    for (int32 i = 0; i < record->taglist->CountEntries(); ++i) {
        const TagEntry* entry = record->taglist->EntryAt(i);
        // Names beginning with "_" get no column, and a known key is not added twice. The list
        // owns its strings, so it gets a copy of the tag's name.
        if (entry->name.FirstChar() == '_' || column_keys.HasString(entry->name.Text()))
            continue;
        column_keys.AddItem(new CxString(entry->name));
    }
}

void Database2::SortColumnKeys() {
    CxLockGuard guard(*lock);
    // The sort passes pointers to the list's slots, and the slots hold string pointers, hence the
    // double step to reach each text.
    column_keys.SortItems([](const void* a, const void* b) {
        return int(CompareNoCase((*static_cast<CxString* const*>(a))->Text(),
                                 (*static_cast<CxString* const*>(b))->Text()));
    });
}

// ---- files ----

int32 Database2::FindOrAddFile(const char* path) {
    if (path == nullptr)
        return -1;
    CxLockGuard guard(*lock);
    // Paths are compared as written, so "a/b" and "a\b" get two ids. An id is the entry's position
    // in file_list, so entries must not be removed or reordered while records refer to them.
    const auto found = mFileIndex.find(path);
    if (found != mFileIndex.end())
        return found->second;
    file_list.AddItem(new CxString(path));
    const int32 id = file_list.CountItems() - 1;
    mFileIndex.emplace(path, id);
    return id;
}

// An id outside the table, such as the -1 of a record without a file, gives "" and not null.
// Callers compare and copy the result without a test.
const char* Database2::FilePath(int32 id) const {
    const CxString* path = file_list.ItemAt(id);
    return path != nullptr ? path->Text() : "";
}

void Database2::RecordFilePath(const Record2* record, char* out, int32 outSize) const {
    if (out == nullptr || outSize <= 0)
        return;
    CopyCut(out, record != nullptr ? FilePath(record->file_id) : "", outSize);
}

CxString Database2::RecordFilePath(const Record2* record) const {
    return CxString(record != nullptr ? FilePath(record->file_id) : "");
}

void Database2::RecordsOfFile(CxList* out, const char* path) const {
    if (out == nullptr)
        return;
    out->MakeEmpty();
    // Path text is compared, not the id. A null or empty path therefore picks the records that
    // have no file. The list receives pointers only; the records still belong to the library.
    const char* wanted = path != nullptr ? path : "";
    CxLockGuard guard(*lock);
    for (int32 i = 0; i < record_list.CountItems(); ++i) {
        Record2* record = record_list.ItemAt(i);
        if (std::strcmp(FilePath(record->file_id), wanted) == 0)
            out->AddItem(record);
    }
}

int32 Database2::CountRecordsOfFile(const char* path) const {
    const char* wanted = path != nullptr ? path : "";
    int32 count = 0;
    CxLockGuard guard(*lock);
    for (int32 i = 0; i < record_list.CountItems(); ++i) {
        if (std::strcmp(FilePath(record_list.ItemAt(i)->file_id), wanted) == 0)
            ++count;
    }
    return count;
}

CxString Database2::RecordBaseFolder(const Record2* record) const {
    if (record == nullptr || record->file_id < 0)
        return CxString();
    std::string folder = FolderOf(FilePath(record->file_id));
    // A negative position means the file holds this one record, so its folder may end in the
    // group's levels. For "lib/Pop/Ballads/x.txt" in group "Pop\Ballads" the result is "lib"; for
    // a record with a position in a shared file the folder stays whole.
    if (record->file_position < 0) {
        // The group's levels are the file's sub-folders, with "/" inside a level written "^".
        char group[kLibraryPathSize];
        CopyCut(group, GroupOfRecord(record), kLibraryPathSize);
        // Escaping must come before the separators are turned round: "Pop/Rock\Slow" becomes
        // "Pop^Rock\Slow" and then "Pop^Rock/Slow". In the other order the level separators would
        // become "^" too.
        EscapeGroupForPath(group);
        const std::string levels = WithSlashes(group);
        // The levels are cut only where they form whole folder names below something: group "Pop"
        // is taken off "lib/Pop" but not off "lib/HipPop", where the character before it is no
        // "/".
        if (!levels.empty() && folder.size() > levels.size() &&
            folder.compare(folder.size() - levels.size(), levels.size(), levels) == 0 &&
            folder[folder.size() - levels.size() - 1] == '/')
            folder.resize(folder.size() - levels.size() - 1);
    }
    return CxString(folder.c_str());
}

void Database2::RecordsInFolder(CxList* out, const char* folder) const {
    if (out == nullptr)
        return;
    out->MakeEmpty();
    // Only the separators are evened out. A trailing one stays, so "lib/" does not match the base
    // folder "lib".
    const std::string wanted = WithSlashes(folder);
    for (int32 i = 0; i < record_list.CountItems(); ++i) {
        Record2* record = record_list.ItemAt(i);
        if (wanted == RecordBaseFolder(record).Text())
            out->AddItem(record);
    }
}

// ---- groups ----

int32 Database2::FindOrAddGroup(const char* path) {
    if (path == nullptr)
        return -1;
    // A group read from a record's tags is the group a store or a lookup of the same text means.
    const std::string key = LibraryGroupKey(path);
    CxLockGuard guard(*lock);
    // The index is searched by the normalised key, so "\Pop" and "Pop" share one number. That
    // number is the position in group_list, and records keep it as physical_or_virtual_group_id.
    const auto found = mGroupIndex.find(key);
    if (found != mGroupIndex.end())
        return found->second;
    group_list.AddItem(new CxString(key.c_str()));
    const int32 index = group_list.CountItems() - 1;
    mGroupIndex.emplace(key, index);
    return index;
}

const char* Database2::GroupPath(int32 index) const {
    const CxString* path = group_list.ItemAt(index);
    return path != nullptr ? path->Text() : "";
}

const char* Database2::GroupOfRecord(const Record2* record) const {
    return record != nullptr ? GroupPath(record->physical_or_virtual_group_id) : "";
}

bool Database2::IsRecordInGroup(const Record2* record, const char* group) const {
    if (record == nullptr)
        return false;
    const char* wanted = group != nullptr ? group : "";
    const char* path = GroupOfRecord(record);
    const size_t length = std::strlen(wanted);
    if (std::strncmp(path, wanted, length) != 0)
        return false;
    // The prefix must end at a level: "Pop" takes in "Pop" and "Pop\Ballads" but not "Popular". An
    // empty group matches only records without a group, because a stored path does not begin with
    // a backslash.
    return path[length] == 0 || path[length] == '\\';
}

void EscapeGroupForPath(char* text) {
    // One character replaces another, so the length stays the same and no extra room is needed.
    // Backslashes are left as level separators, and null is accepted.
    for (char* p = text; p != nullptr && *p != 0; ++p) {
        if (*p == '/')
            *p = '^';
    }
}

void GroupFromPath(char* text) {
    // One pass looks at each character once, so a "/" made from "^" is not taken for a separator
    // afterwards: "Pop^Rock/Slow" gives "Pop/Rock\Slow".
    for (char* p = text; p != nullptr && *p != 0; ++p) {
        if (*p == '/' || *p == '\\')
            *p = '\\';
        else if (*p == '^')
            *p = '/';
    }
}

// ---- view groups ----

void Database2::ClearViewGroups() {
    // Numbering restarts at 1, so an id kept from before may name another group afterwards, and
    // records need new group ids once the groups are built again.
    view_group_list.MakeEmpty();
    next_view_group_id = 1;
}

ViewGroup* Database2::ViewGroupById(int32 id) const {
    // Ids are handed out in order from 1, so until groups are cleared a group sits at its id less one.
    if (id >= 1 && id <= view_group_list.CountItems()) {
        // The id is checked even at its expected place; if the list is in another order, the scan
        // below finds the group.
        ViewGroup* group = view_group_list.ItemAt(id - 1);
        if (group->id == id)
            return group;
    }
    for (int32 i = 0; i < view_group_list.CountItems(); ++i) {
        ViewGroup* group = view_group_list.ItemAt(i);
        if (group->id == id)
            return group;
    }
    return nullptr;
}

const char* Database2::ViewGroupPath(int32 id) const {
    const ViewGroup* group = ViewGroupById(id);
    return group != nullptr ? group->path : nullptr;
}

int32 Database2::FindViewGroup(const char* path, uint8* expanded) const {
    for (int32 i = 0; path != nullptr && i < view_group_list.CountItems(); ++i) {
        const ViewGroup* group = view_group_list.ItemAt(i);
        if (std::strcmp(group->path, path) == 0) {
            if (expanded != nullptr)
                *expanded = group->expanded;
            return group->id;
        }
    }
    // A path with no view group, or a null one, counts as expanded, although the id is -1.
    if (expanded != nullptr)
        *expanded = 1;
    return -1;
}

int32 Database2::FindOrAddViewGroup(const char* path) {
    if (path == nullptr)
        return -1;
    const int32 existing = FindViewGroup(path, nullptr);
    if (existing >= 0)
        return existing;
    char copy[kLibraryPathSize];
    CopyCut(copy, path, kLibraryPathSize);
    // Parents are added before their children: "Pop\Ballads" first adds "Pop" as id 1, then itself
    // as id 2. The separator is put back afterwards because the copy still has to serve as this
    // group's own path.
    if (char* last = std::strrchr(copy, '\\')) {
        *last = 0;
        FindOrAddViewGroup(copy);
        *last = '\\';
    }
    auto* group = new ViewGroup();
    group->id = next_view_group_id++;
    CopyCut(group->path, copy, kLibraryPathSize);
    if (forget_expanded_groups == 1)
        group->expanded = 0;
    else if (forget_expanded_groups == 2)
        group->expanded = 1;
    else
        group->expanded = 0;
    // Modes 1 and 2 fix every new group as closed or open. In any other mode a group starts closed
    // and is opened only if its path is among the remembered expanded_groups.
    if (forget_expanded_groups != 1 && forget_expanded_groups != 2) {
        for (int32 i = 0; i < expanded_groups.CountItems(); ++i) {
            if (*expanded_groups.ItemAt(i) == group->path) {
                group->expanded = 1;
                break;
            }
        }
    }
    view_group_list.AddItem(group);
    return group->id;
}

// ---- settings and listeners ----

void Database2::SetExtension(const char* ext) {
    // CopyCut writes no further than the closing zero, so clearing the field first leaves nothing
    // of a longer, earlier extension behind it.
    std::memset(file_extension, 0, sizeof(file_extension));
    CopyCut(file_extension, ext, kExtensionSize);
}

void Database2::SetDefaultPath(const char* path, uint8 isFile) {
    CopyCut(defaultpath, path, kLibraryPathSize);
    defaultpath_is_file = isFile;
}

void Database2::AddListener(void* cookie, LibraryCallback callback) {
    std::lock_guard guard(listener_mutex);
    listener_list.AddItem(new LibraryListener{cookie, callback});
}

void Database2::RemoveListener(void* cookie) {
    // A unique_lock is needed because the wait below has to release the mutex. Without that, the
    // notifying thread could not take its finished call off the list and the wait would not end.
    std::unique_lock guard(listener_mutex);
    for (int32 i = 0; i < listener_list.CountItems(); ++i) {
        LibraryListener* listener = listener_list.ItemAt(i);
        if (listener->cookie == cookie) {
            // The entry goes before the wait, so a notification already under way finds it
            // unregistered and starts no new call of it.
            listener_list.RemoveItem(i);
            delete listener;
            break;
        }
    }
    // The listener's owner may go once this returns: a call of it on another thread ends first. One this
    // thread makes (the listener removing itself) returns to it afterwards.
    const std::thread::id self = std::this_thread::get_id();
    const auto running = [&] {
        return std::any_of(listener_calls.begin(), listener_calls.end(), [&](const ListenerCall& call) {
            return call.cookie == cookie && call.thread != self;
        });
    };
    if (!running())
        return;
    listener_removals_waiting.fetch_add(1);
    // The condition is tested again after each wake-up, because every finished call of any
    // listener wakes the waiting threads.
    listener_call_ended.wait(guard, [&] { return !running(); });
    listener_removals_waiting.fetch_sub(1);
}

void Database2::NotifyListeners(int32 code) {
    RecordsChanged();
    // A callback may add or remove listeners: the ones registered now are called, each only while it is
    // still registered, with no lock held.
    std::vector<LibraryListener> listeners;
    {
        // The entries are copied by value, so a callback that removes a listener cannot leave this
        // loop with a deleted one. A listener added during the loop first hears the next change.
        std::lock_guard guard(listener_mutex);
        for (int32 i = 0; i < listener_list.CountItems(); ++i)
            listeners.push_back(*listener_list.ItemAt(i));
    }
    const std::thread::id self = std::this_thread::get_id();
    for (const LibraryListener& listener : listeners) {
        if (listener.callback == nullptr)
            continue;
        {
            std::lock_guard guard(listener_mutex);
            bool registered = false;
            for (int32 i = 0; i < listener_list.CountItems() && !registered; ++i) {
                const LibraryListener* each = listener_list.ItemAt(i);
                registered = each->cookie == listener.cookie && each->callback == listener.callback;
            }
            if (!registered)
                continue;
            // The test and this entry share one hold of the mutex. A removal on another thread
            // therefore either comes first and prevents the call, or sees the call listed and
            // waits for it.
            listener_calls.push_back(ListenerCall{listener.cookie, self});
        }
        listener.callback(this, listener.cookie, code);
        {
            std::lock_guard guard(listener_mutex);
            // This thread's newest call of the cookie: a nested notification's call ended first.
            const auto call =
                std::find_if(listener_calls.rbegin(), listener_calls.rend(), [&](const ListenerCall& c) {
                    return c.cookie == listener.cookie && c.thread == self;
                });
            // The search ran backwards, and the base of a reverse iterator lies one element
            // further on. Stepping once more gives the same element: in a list of A and B, a find
            // at B erases B.
            if (call != listener_calls.rend())
                listener_calls.erase(std::next(call).base());
        }
        // Waiting threads are woken after the entry is gone and the mutex is free, so they can
        // test their condition at once.
        listener_call_ended.notify_all();
    }
}

void Database2::Dump() const {
    std::fprintf(stderr, "Database2(%p)  file extension=%s  defaultpath=%s\n\nrecord_list: %d records:",
                 static_cast<const void*>(this), file_extension, defaultpath, record_list.CountItems());
    for (int32 i = 0; i < record_list.CountItems(); ++i) {
        std::fprintf(stderr, "%d: ", i);
        record_list.ItemAt(i)->Dump();
    }
}
