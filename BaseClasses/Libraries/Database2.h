#pragma once
// Database2: the base of every library (chords, scales, phrases, instruments, drum maps ...). A library
// holds Record2 records, loaded from a folder tree of library files (text files of one record per line,
// one-record files in sub-folders, binary one-record files after a "QVBN" marker), looked up by name,
// grouped by group paths ("Pop\Ballads": levels joined by a backslash, which is data, not a path), and
// written back whole file by whole file when records are dirty. The kinds fill in the virtual operations.
//
// Library files are untrusted input: a record line longer than kMaxRecordLineLength is dropped, folders
// deeper than the load depth are not read, and every name taken from a path is cut to its field.
//
// Loading, saving and lookups run on the caller's thread: a loader's thread loads while commands store
// and look names up, so appending a record, the file and group tables, a store's scans and the name
// lookups take the library's "DB" lock. The operations that remove or reorder records take it too and
// do nothing while another thread has made the lock exclusive to itself. Listeners are called after the
// lock has been released, and removing one waits for its call on another thread, so a listener takes no
// lock (the view lock above all) that the thread removing it may hold; a change has the view regrouped on
// its browser's looper (RefreshViewLater).

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxStringList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class Context;
class CxBuffer;
class CxMessage;
class Database2;
class PropertyList;
class RecordView;
class TagSet;
struct GeneratorMenuItem;

// The binary one-record file marker, stored as these four bytes at the start of the file (the reversed
// order is read as well).
constexpr uint32 kBinaryRecordMarker = FourCC("QVBN");
constexpr uint32 kBinaryRecordMarkerReversed = FourCC("NBQV");

// Load flags (the base tests these bits; the kinds may pass others).
constexpr int32 kLoadOneRecordFiles = 0x10;
constexpr int32 kLoadGroupFromTags = 0x40;
constexpr int32 kLoadKindReadsFile = 0x80;
constexpr int32 kLoadBinaryRecords = 0x100;
constexpr int32 kLoadNamesOnly = 0x200;

// Change codes passed to listeners.
constexpr int32 kRecordAdded = 0;
constexpr int32 kRecordDeleted = 1;
constexpr int32 kRecordChanged = 2;

// Field sizes.
constexpr int32 kRecordNameSize = 256;
constexpr int32 kLibraryPathSize = 1024;
constexpr int32 kExtensionSize = 16;

struct Record2 {
    Record2();
    ~Record2();
    Record2(const Record2&) = delete;
    Record2& operator=(const Record2&) = delete;

    // Copies at most 255 characters of the text into name.
    void SetName(const char* text);
    void Dump() const;

    char name[kRecordNameSize];
    void* object;
    int32 flags;
    Database2* db;
    uint8 is_dirty;
    uint8 is_selected;
    uint8 write_protected;
    uint8 inhibit_showing;
    TagSet* taglist; // owned
    int32 groupid;
    int32 physical_or_virtual_group_id;
    int32 file_id;
    int32 file_position;
};

struct ViewGroup {
    int32 id;
    char path[kLibraryPathSize];
    uint8 expanded;
};

using LibraryCallback = void (*)(Database2* library, void* cookie, int32 code);

struct LibraryListener {
    void* cookie;
    LibraryCallback callback;
};

class Database2 {
public:
    // One-record files deeper than this below the folder given to LoadAll are not read.
    static constexpr int32 kMaxLoadDepth = 12;
    // Longer record lines are dropped by the loaders.
    static constexpr int32 kMaxRecordLineLength = 1 << 20;

    Database2();
    virtual ~Database2();
    Database2(const Database2&) = delete;
    Database2& operator=(const Database2&) = delete;

    // The operations a kind fills in. ReadRecord answers 0 (keep), -2 (drop and go on) or -1 (stop the
    // file); the base parses the line into the record's tag set. WriteRecord writes the record's text into
    // the current line of out (the writer ends the line); the base writes the tag set.
    virtual int32 ReadRecord(Record2* record, PropertyList* line);
    virtual void WriteRecord(Record2* record, PropertyList* out);
    virtual int32 ReadBinaryRecord(Record2* record, CxBuffer* data);
    virtual void WriteBinaryRecord(Record2* record, CxBuffer* data);
    virtual void WriteHeader(PropertyList* out);
    virtual void DeleteObject(Record2* record);
    // A value the kind computes for a token (at most outSize - 1 characters into out); false for none.
    virtual bool ColumnValue(Record2* record, const char* key, char* out, int32 outSize);
    // Called after records were added, removed, reordered or changed (in place too: an edit is saved or
    // announced), for a kind whose objects others work things out from; may run under the lock.
    virtual void RecordsChanged() {}

    // Records.
    int32 CountRecords() const { return record_list.CountItems(); }
    // The count under the library's lock: for a thread that counts while another may load or store.
    int32 CountRecordsLocked() const;
    Record2* RecordAt(int32 index) const { return record_list.ItemAt(index); }
    void RemoveRecord(Record2* record);
    void DeleteAllRecords();
    // Appends the record (the library owns it) and registers its tag keys as column keys.
    void InsertRecord(Record2* record);

    // Files.
    int32 FindOrAddFile(const char* path);
    const char* FilePath(int32 id) const;
    // Copies at most outSize - 1 characters of the record's file path; "" when it has none.
    void RecordFilePath(const Record2* record, char* out, int32 outSize) const;
    CxString RecordFilePath(const Record2* record) const;
    void RecordsOfFile(CxList* out, const char* path) const;
    int32 CountRecordsOfFile(const char* path) const;
    // The records whose base folder (the file's folder, less the group's sub-folders for a one-record
    // file) is the folder; "/" and "\\" compare as one separator.
    void RecordsInFolder(CxList* out, const char* folder) const;
    CxString RecordBaseFolder(const Record2* record) const;

    // Groups.
    int32 FindOrAddGroup(const char* path);
    const char* GroupPath(int32 index) const;
    const char* GroupOfRecord(const Record2* record) const;
    bool IsRecordInGroup(const Record2* record, const char* group) const;

    // View groups.
    void ClearViewGroups();
    ViewGroup* ViewGroupById(int32 id) const;
    const char* ViewGroupPath(int32 id) const;
    int32 FindViewGroup(const char* path, uint8* expanded) const;
    int32 FindOrAddViewGroup(const char* path);

    // Settings and listeners.
    void SetExtension(const char* ext);
    const char* GetExtension() const { return file_extension; }
    const char* GetDefaultPath() const { return defaultpath; }
    void SetDefaultPath(const char* path, uint8 isFile);
    void AddListener(void* cookie, LibraryCallback callback);
    // Once it returns, no call of the cookie's listener runs or starts: a call running on another thread
    // is waited for (one this thread is making, a listener removing itself, is not). So the caller must
    // not hold a lock that the listener's callback takes.
    void RemoveListener(void* cookie);
    void NotifyListeners(int32 code);
    // Threads waiting in RemoveListener for a call to end (tests see the wait).
    int32 ListenerRemovalsWaiting() const { return listener_removals_waiting.load(); }
    void Dump() const;

    // Loading.
    void LoadAll(const char* folder, const char* pattern, int32 loadFlags);
    void LoadFolder(const char* base, const char* folder, const char* pattern, int32 loadFlags, int32 depth,
                    int32 maxDepth);
    int32 LoadFile(const void* setDefault, const char* path, int32 loadFlags);
    int32 LoadRecordFile(const char* base, const char* path, int32 loadFlags);

    // Saving and deleting. The writers return 0, or -1 when a file could not be written: its records
    // then stay dirty, and one line goes to the error output per call.
    // An older record of the same name in the same place is replaced unless keepOlder is set.
    int32 Save(Record2* record, const char* group, const char* target, bool ownFile, bool keepOlder = false);
    int32 SaveModified();
    int32 SaveRecords(CxList* records);
    int32 SaveAndRemoveRecords(CxList* records);
    void DeleteRecord(Record2* record);
    // The file a record of this name and group gets in a folder library.
    CxString OwnFilePath(const char* name, const char* group) const;
    // Gives a record a new object and name in a file of its own below group (null: no group), then saves:
    // a file the record had alone is removed, one it shared is written again without it, so renaming
    // never deletes other records' data nor leaves the record twice on disk.
    void MoveRecordToOwnFile(Record2* record, void* object, const char* name, const char* group);

    // Gives the view group of that path the new name as its last level, and every record in it and below
    // it the new group path; a folder library renames the group's folder and the file paths below it.
    void RenameGroup(const char* oldPath, const char* newName);

    // Lookups and change notification.
    Record2* FindByName(const char* name, const char* group) const;
    Record2* FindByObject(const void* object) const;
    // Appends the object of every record of the library, in library order; returns the number of records.
    static int32 CollectObjects(const Database2* library, CxList* out);
    void ApplyViewPattern(RecordView* recordView, const char* groupPattern, bool resort);
    // record_list in the order of the view's sort pattern (no lock).
    void SortRecords(const RecordView& recordView);
    void RecordChanged(Record2* record);
    void SetNotifyEnabled(bool enabled);

    // Record views (Database2Views.cpp). The shell installs the factory of the browsers' list views, so
    // the model never builds a view of the widget set; without one a plain RecordView is made. The view is
    // kept in `view`, replacing (and deleting) an earlier one, under the library's lock.
    using ViewFactory = std::unique_ptr<RecordView> (*)(Database2* library, int32 options, int32 code,
                                                        Context* target);
    static void SetViewFactory(ViewFactory factory);
    RecordView* CreateView(int32 options, int32 code, Context* target);
    // After a load, a store, a removal or a change, on whichever thread made it: the view regroups on its
    // browser's thread (RecordView::RegroupOnOwnThread), the one thread that sorts the records for the
    // view and rebuilds its rows; at once on that thread or for a view without a browser.
    void RefreshViewLater();
    // "state" (forget_expanded_groups) and, while it is 0, one "grp" text per open view group.
    void SaveViewState(CxMessage* message);
    // Stored messages are untrusted: at most kMaxStoredGroups texts are taken, each cut to a group path.
    void LoadViewState(const CxMessage* message);
    bool IsGroupExpanded(const char* path) const;
    void CollectSelected(CxList* out) const;
    void SelectAll(bool selected);
    // Appends the key unless column_keys holds it ignoring ASCII case.
    void AddColumnKey(const char* key);
    // The menu of the column keys, for the browsers' pattern choices: "None" and "Any" (each followed by
    // a separator) when asked, then the keys in order, "name" only withName, only the first of "group" and
    // "group2", and "file" withFile before the first key that sorts after it. With a code each item sends
    // a message holding the pointer "context" and the text "name"; the current key's item is marked, else
    // the first; an empty menu holds "<no items found>".
    struct KeyMenuFlags {
        bool none = false;
        bool any = false;
        bool name = false;
        bool file = false;
    };
    std::vector<GeneratorMenuItem> BuildKeyMenu(void* context, uint32 code, const char* current,
                                                KeyMenuFlags flags) const;
    static constexpr int32 kMaxStoredGroups = 4096;

    // The fields of the library base.
    uint8 preamble_written = 0;
    int32 forget_expanded_groups = 0;
    // Written by the shell's thread while a loader thread scans.
    std::atomic<uint8> loading_enabled{1};
    CxStringList file_list;
    CxOwningList<ViewGroup> view_group_list;
    CxStringList group_list;
    CxOwningList<Record2> record_list;
    CxStringList column_keys;
    // Listeners come and go on any thread (the pickers of a window being built or torn down).
    std::mutex listener_mutex;
    CxOwningList<LibraryListener> listener_list;
    // The calls being made, so that RemoveListener can wait for them; guarded by listener_mutex.
    struct ListenerCall {
        void* cookie;
        std::thread::id thread;
    };
    std::vector<ListenerCall> listener_calls;
    std::condition_variable listener_call_ended;
    std::atomic<int32> listener_removals_waiting{0};
    std::unique_ptr<RecordView> view;
    CxStringList expanded_groups;
    uint8 modified = 0;
    int32 next_view_group_id = 1;
    char file_extension[kExtensionSize] = {};
    char defaultpath[kLibraryPathSize] = {};
    uint8 defaultpath_is_file = 0;
    uint8 binary_records = 0;
    std::unique_ptr<CxLock> lock;
    const char* loading_path = nullptr;
    uint8 notify_enabled = 1;
    int32 pending_change = -1;
    Record2* pending_record = nullptr;

private:
    // ApplyViewPattern's grouping and sort, under the library's lock; false when the lock was refused.
    bool GroupAndSort(RecordView* recordView, const char* groupPattern, bool resort);

    // Appends a record read or saved into the library: list, modified mark, db, column keys, index.
    void AppendRecord(Record2* record);
    // Under the lock: the saved record's file and place in it, then appended.
    void PlaceAndAppend(Record2* record, const std::string& group, bool inDefaultFolder, const char* target);
    // The first record in list order with the record's group id and exactly its name, or null.
    Record2* FirstWithGroupAndName(const Record2* record);
    // Called whenever records are removed or reordered.
    void MarkOrderChanged() {
        mFirstByGroupAndNameStale = true;
        RecordsChanged();
    }
    void AddColumnKeys(const Record2* record);
    void SortColumnKeys();
    void SetGroupFromTags(Record2* record);
    void TakeExtension(const char* path);
    // The file's id, added when new, as the file being loaded.
    int32 TakeLoadingFile(const char* path);
    // LoadFile over a file list that is already open.
    int32 LoadFileFrom(const void* setDefault, const char* path, int32 loadFlags, PropertyList& file);
    // Writes the file of the record with all its records; 0 or -1.
    int32 WriteFileOf(const Record2* record);
    int32 WriteDirty(CxList& records);
    void ReportWriteFailures(int32 failures, const char* firstPath) const;
    // After table entries were changed in place.
    void RebuildPathIndexes();

    // Look-up indexes over the append-only file and group tables, and over the first record of each
    // group id and name (rebuilt after records were removed or reordered).
    std::unordered_map<std::string, int32> mFileIndex;
    std::unordered_map<std::string, int32> mGroupIndex;
    std::unordered_map<std::string, Record2*> mFirstByGroupAndName;
    bool mFirstByGroupAndNameStale = false;
    int32 mIndexedRecordCount = 0;
};

// In place: every "/" becomes "^", so a group level may be a file or folder name.
void EscapeGroupForPath(char* text);
// One level of a group path or a record name as a file or folder name: "/" as "^", and nothing in it may
// leave the folder or hide the file. At most room bytes (a file name's 255 by default), cut between
// characters.
std::string SafePathComponent(const char* level, size_t room = 255);
// The group as the library keeps it, wherever the group comes from (a store, a lookup, a record's tags): a
// group path never begins with an empty level, so leading "\\" are dropped, and it holds at most
// kLibraryPathSize - 1 bytes.
std::string LibraryGroupKey(const char* group);
// In place: "/" and "\\" become "\\", "^" becomes "/" (group text read from files and paths).
void GroupFromPath(char* text);
