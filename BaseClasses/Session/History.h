#pragma once
// History: the versions of the open composition. Every edit stores a complete, scrambled composition image
// with a short description and a time stamp; undo, redo and revert read a stored image back into a new
// composition. A composition with a file keeps its versions in "<file>.history" beside it (an index of
// 96-byte entries and one data file per version id), so that they survive the program; an untitled one
// keeps them in memory. "LastSession.txt" in the settings folder names the composition whose history is
// open while it is open, so finding it at start-up means the last run did not end normally.
//
// Versions form a simple list or, with the complexity setting on, a tree: a new version after an undo
// then starts a branch instead of discarding what could be redone.
//
// The disk stays consistent whatever moment the program is killed at: data files are written before the
// index that lists them, every file is replaced atomically, and data files leave only after the index no
// longer lists them. The index read back is untrusted and refused whole when it does not hold together.
//
// A step is taken in two halves: CaptureVersion copies the composition's image at once (the caller holds
// the song lock), so the step holds the state it names; the list takes it at the next StorePending, which
// every other call makes first. Capturing and storing are safe from any thread, and so is asking: the list
// is read and changed under its own lock, and what is handed out is a copy. StoreInBackground hands the
// storing (scrambling the image, writing its data file and the index) to the history's own thread, so a
// long composition's step does not hold the window. The rest is called from the main thread.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Song;

// One version, or (entry 0) the header with the current and the next id.
struct HistoryEntry {
    static constexpr uint8 kBranchStart = 0x01;
    static constexpr uint8 kMarked = 0x02;
    static constexpr uint8 kPluginStateChanged = 0x04;
    static constexpr int32 kDescriptionSize = 64;

    int32 id = 0;     // header: the current version, 0 for none
    int32 branch = 0; // header: the id the next version gets
    uint8 flags = 0;
    uint8 year = 0; // minus 1900
    uint8 month = 0;
    uint8 day = 0;
    uint8 hour = 0;
    uint8 minute = 0;
    uint8 second = 0;
    char description[kDescriptionSize] = {};
    // The version's image while it is pending (not yet in its data file), or always in memory-only mode.
    std::vector<uint8> data;
};

class History {
public:
    static constexpr int32 kEntrySize = 96;
    static constexpr int32 kPathSize = 1024;
    // Steps repeating a "*" description this close together (seconds) merge into one version.
    static constexpr int32 kMergeSeconds = 2;
    // Pending data reaches the disk with the first step at least this long (seconds) after the last write.
    static constexpr int32 kWriteInterval = 10;
    // Successors are looked for below this id.
    static constexpr int32 kMaxSuccessorId = 10000000;
    // Index files above this size are refused (about 2.7 million versions).
    static constexpr int64 kMaxIndexSize = int64(kEntrySize) << 22;

    History();
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // The folder of "LastSession.txt"; its parent holds the untitled history folder.
    void SetSettingsFolder(const char* folder);
    // The history complexity setting ("complexhist": 0 simple list, 1 version tree); null counts as 0.
    void AttachComplexity(const int32* complexity) { mComplexity = complexity; }

    // Opens the history of the composition file, or an untitled history in memory for a null path. What
    // the history open before still held in memory is written first.
    void Open(const char* compositionPath);
    // The composition was stored under a new name: its versions go with it, into the history of that
    // file (replacing one the file had), so undo reaches what came before the save. The old file's
    // history stays as it was. A null path or one too long for the history's names changes nothing.
    void MoveTo(const char* compositionPath);
    void Close();
    // The path "LastSession.txt" records, or null.
    const char* ReadLastSession();
    // Empties the untitled history folder beside the settings folder.
    void ClearUntitled();

    // CaptureVersion and StorePending in one.
    void AddVersion(const char* description, Song* song);
    // The composition's image and the time now, waiting for the list.
    void CaptureVersion(const char* description, Song* song);
    // Captured steps join the list in the order they were taken.
    void StorePending();
    // Wakes the history's thread to store what was captured; returns at once.
    void StoreInBackground();
    bool HasPendingSteps();
    void Write();

    // Each reads its target into the song and makes it current; 0, or -1 (or Song::Read's result) with the
    // current version unchanged.
    int32 Undo(Song* song);
    int32 Redo(Song* song);
    int32 GoToVersion(int32 id, Song* song);

    void DeleteVersionsAfter(int32 id, int32 depth);
    int32 DeleteVersionsBefore(int32 id);
    void DeleteVersion(int32 id);
    void BeginTemporary();
    void EndTemporary();

    // The number of versions; -1 without a list (before the first Open, after Close).
    int32 CountVersions();
    int32 GetVersionInfo(int32 n, uint8* year, uint8* month, uint8* day, uint8* hour, uint8* minute,
                         uint8* second, std::string* description, int32* id, int32* branch);
    int32 CurrentVersionId();
    int32 LastVersionId();
    int32 IndexOfVersion(int32 id);
    int32 NextVersion(int32 id);
    int32 PreviousVersion(int32 id);

    bool IsMemoryOnly() const { return mMemoryOnly != 0; }
    const std::string& HistoryFolder() const { return mHistoryFolder; }
    const std::string& IndexPath() const { return mIndexPath; }

    // The index file's bytes for the entries, bytes 8 to 23 zero.
    static std::vector<uint8> FormatIndex(const std::vector<HistoryEntry>& entries);
    // Parses and checks an index file: at least the header, whole entries only, every description
    // terminated, the in-memory bytes zero, ids unique, positive and below the next id, the current id 0
    // or listed. false leaves out untouched.
    static bool ParseIndex(const uint8* bytes, size_t size, std::vector<HistoryEntry>& out);

private:
    struct PendingStep {
        HistoryEntry entry; // description, time stamp, plug-in flag and the unscrambled image
        int64 localSeconds = 0;
        // A description cut to fit is never merged: the cut text would match others it does not name.
        bool cut = false;
    };
    void StoreStep(PendingStep& step);
    void StoreLoop();

    bool HasList() const { return !mEntries.empty(); }
    HistoryEntry& Header() { return mEntries[0]; }
    const HistoryEntry& Header() const { return mEntries[0]; }
    bool TreeMode() const { return mComplexity != nullptr && *mComplexity != 0; }
    int32 FindIndex(int32 id) const;
    int32 Predecessor(int32 id) const;
    int32 Successor(int32 id) const;
    bool Descends(int32 id, int32 ancestor) const;
    int32 ReadVersion(int32 target, Song* song, bool keepPluginStates);
    std::string DataPath(int32 id) const;
    // The history folder beside the composition (its parent must exist).
    void CreateFolder();
    // "LastSession.txt" names the open composition.
    void WriteLastSession();
    void NewList();
    // Writes every pending data file, keeping the data of a version that could not be written.
    void WritePendingData();
    // Pending data first, then the whole index, atomically; a failed index write is reported when asked.
    void WriteIndex(bool report = true);
    // Takes the marked entries out of the list; on disk the index is rewritten first, then their data
    // files are deleted.
    void RemoveMarked();
    void RemoveLastSession();
    // Deletes the data files in the history folder that name no version of the list.
    void RemoveUnlistedDataFiles();
    void StampNow(HistoryEntry& entry, int64* localSeconds) const;
    static int64 LocalSeconds(const HistoryEntry& entry);

    std::string mSettingsFolder;
    std::string mRecordedPath;
    std::string mCompositionPath;
    std::string mHistoryFolder;
    std::string mIndexPath;
    int32 mTemporaryMark = -1;
    std::vector<HistoryEntry> mEntries;
    uint8 mMemoryOnly = 0;
    uint8 mSavedMemoryOnly = 0;
    std::vector<uint8> mReadBuffer;
    // Local seconds (days and time of day) of the last automatic write; -1 after open and close.
    int64 mLastWriteTime = -1;
    const int32* mComplexity = nullptr;
    std::mutex mPendingMutex;
    std::deque<PendingStep> mPending; // guarded by mPendingMutex
    // Guards the list (mEntries and the files it names) and mStoring; the public calls take it whole.
    std::recursive_mutex mStoreMutex;
    bool mStoring = false;
    // The thread StoreInBackground wakes, started with the first call.
    std::mutex mWorkerMutex;
    std::condition_variable mWorkerWake;
    bool mWorkerWanted = false; // guarded by mWorkerMutex
    bool mWorkerStop = false;   // guarded by mWorkerMutex
    std::thread mWorker;        // guarded by mWorkerMutex
    // Versions left the list while memory-only, their data files still in the folder: they go once the
    // index no longer lists them.
    bool mUnlistedDataFiles = false;
};

// The one history of the program.
History& TheHistory();
