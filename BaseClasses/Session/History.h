#pragma once
// History: the versions of the open composition. Every edit stores a complete, scrambled composition image
// with a short description and a time stamp; undo, redo and revert read a stored image back into a new
// composition. A composition with a file keeps its versions in "<file>.history" beside it (a shortened
// name where that one would not fit; an index of 96-byte entries and one data file per version id), so
// that they survive the program; an untitled one keeps them in memory. "LastSession.txt" in the settings
// folder names the composition whose history is open while it is open, so finding it at start-up means
// the last run did not end normally.
//
// Versions form a simple list or, with the complexity setting on, a tree: a new version after an undo
// then starts a branch instead of discarding what could be redone.
//
// The disk stays consistent whatever moment the program is killed at: data files are written before the
// index that lists them, every file is replaced atomically, and data files leave only after the index no
// longer lists them. The index read back is untrusted and refused whole when it does not hold together.
//
// One process writes a history: the folder is locked while its history is open, and a second program
// opening the same composition reads its versions but writes nothing there (OpenedElsewhere). The first
// program to start also holds "LastSession.txt" for its whole run; a later one neither reads it as a
// sign of an abnormal end nor changes it. History files take the composition file's own permissions.
//
// A step is taken in two halves: CaptureVersion takes the composition's image at once (the caller holds
// the song lock), so the step holds the state it names; the list takes it at the next StorePending, which
// every other call makes first. The image is taken with its note records held back as copies of the notes
// (DeferredNotes): storing encodes them, giving the bytes a plain write gives, so the caller is held for a
// block copy and the rest of the image only. Capturing and storing are safe from any thread, and so is
// asking: the list is read and changed under its own lock, and what is handed out is a copy.
// StoreInBackground hands the storing (scrambling the image, writing its data file and the index) to the
// history's own thread, so a long composition's step does not hold the window; that thread also writes
// what the write interval held back once the interval has passed. The rest is called from the main
// thread.

#include "BaseClasses/Phrases/DeferredNotes.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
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
    // Its data file was written (or the entry was read from the index): the index may list it.
    bool stored = false;
    // The version's image while it is pending (not yet in its data file), or always in memory-only mode.
    std::vector<uint8> data;
    // data is the image as written, not yet scrambled: it is scrambled on its way into the data file, so
    // that an undo of a version still in memory reads it where it lies. Images read back from data files
    // stay scrambled.
    bool plain = false;
};

class History {
public:
    static constexpr int32 kEntrySize = 96;
    static constexpr int32 kPathSize = 1024;
    // Steps repeating a "*" description this close together (seconds) merge into one version.
    static constexpr int32 kMergeSeconds = 2;
    // Pending data reaches the disk with the first step at least this long (seconds) after the last write,
    // or, when no step comes, at that time by the history's own thread: no version waits longer.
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
    // A composition saved under a new name: a file without versions of its own takes these as MoveTo
    // gives them (true); a file with its own keeps them, never replaced: its history is opened (false),
    // and the caller records the composition saved there.
    bool MoveToNewFile(const char* compositionPath);
    // The history folder of a composition: "<file>.history" beside it, or, for a name that leaves no
    // room for the suffix, a shortened name beside it; empty for a path too long for the fixed fields.
    static std::string HistoryFolderFor(const char* compositionPath);
    // Whether the composition file has a history of its own that holds versions.
    static bool HasVersionsOf(const char* compositionPath);
    void Close();
    // For an end that leaves the composition to the next start: what is pending is written, an untitled
    // history goes to the untitled history folder (RecoveryPathForUntitled), and the history is closed
    // with "LastSession.txt" left naming it, so that the next start offers to recover it; the versions of
    // a history another program holds go to the untitled history folder as well. A program that does not
    // hold "LastSession.txt" (another ran first, or its start left the work it names: LeaveKeptWork)
    // keeps an untitled history in "Untitled-<process>.qvCOMP"
    // and names what it kept in "KeptSession-<process>.txt" of the settings folder, which the next start
    // reads when "LastSession.txt" names nothing. Returns false when nothing could be kept.
    bool KeepForRecovery();
    // Puts every version on disk for the next start, the history staying open: where it lives, or, when
    // that folder takes nothing (a read-only or full file system, another program's history), in the
    // untitled history folder, which "LastSession.txt" then names. False when neither could keep it.
    bool SecureForRecovery();
    // The path "LastSession.txt" records, or without it the path a program that ran beside this one's
    // predecessor kept at its end; null for neither. Null as well while another running program holds
    // it: the file is then that program's, not a sign of an abnormal end.
    const char* ReadLastSession();
    // The work ReadLastSession names is not offered now (Ctrl held, an instance a host started), or not
    // yet (its recovery waits behind the start): that note and the history it names stay as they were
    // found, for the next start to offer. This program's own work is kept as a program beside the
    // session's holder keeps it, under "Untitled-<process>.qvCOMP" and "KeptSession-<process>.txt", never
    // in the folder it would replace. TakeKeptWork, as the recovery opens that work, ends it.
    void LeaveKeptWork();
    void TakeKeptWork();
    // Empties the untitled history folder beside the settings folder (unless another program has it
    // open); an untitled history kept there that is open now is dropped first.
    void ClearUntitled();
    // The composition path an untitled history is kept under for recovery: "Untitled.qvCOMP" beside the
    // settings folder (no such file is written; its ".history" folder is the untitled history folder).
    std::string RecoveryPathForUntitled() const;
    // True for the path RecoveryPathForUntitled gives: a recovered composition from it has no file yet.
    bool IsRecoveryPathForUntitled(const char* path) const;
    // Another running program holds the history of the open composition: its versions are read, new
    // ones stay in memory, and nothing in its folder is written or deleted.
    bool OpenedElsewhere() const { return mOpenedElsewhere; }

    // CaptureVersion and StorePending in one.
    void AddVersion(const char* description, Song* song);
    // The composition's image and the time now, waiting for the list. With unlessUnchanged the step adds
    // no version while the current version holds the same image (a composition opened again).
    void CaptureVersion(const char* description, Song* song, bool unlessUnchanged = false);
    // Captured steps join the list in the order they were taken.
    void StorePending();
    // Wakes the history's thread to store what was captured; returns at once.
    void StoreInBackground();
    bool HasPendingSteps();
    void Write();
    // When (SystemTime scale) the history's thread writes the versions held back by the write interval;
    // 0 when none waits.
    int64 HeldWriteDue();
    // Notes the last capture copied; the others it shared with the capture before (a measure, for tests).
    int64 LastCapturedNoteCopies();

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
        HistoryEntry entry; // description, time stamp and plug-in flag
        // The composition's image as written, its note records held back: StoreStep assembles the whole.
        CxBuffer written;
        DeferredNotes notes;
        int64 localSeconds = 0;
        // A description cut to fit is never merged: the cut text would match others it does not name.
        bool cut = false;
        // Stored only when it differs from the current version.
        bool unlessUnchanged = false;
    };
    void StoreStep(PendingStep& step);
    // MoveTo; the moved files take keptMode (-1: as the composition file has them) where no file is.
    void MoveVersions(const char* compositionPath, int32 keptMode);
    // Says once for each composition that its history is kept under a shortened name.
    void TellShortenedName();
    // Whether the version's stored image is this (plain) image.
    bool HoldsImage(int32 id, const std::vector<uint8>& plain);
    void StoreLoop();
    // The versions held back by the write interval reach the disk once it has passed since the last write.
    void ArmHeldWrite(int64 localSeconds, bool justWritten);
    // The history's thread at the due time: everything pending is written.
    void WriteHeld();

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
    // Whether this program holds "LastSession.txt" (taking it when the one that held it has ended).
    bool HoldsSession();
    // Whether this program writes and removes "LastSession.txt": it holds it and has not left it.
    bool OwnsLastSession();
    // Locks the history folder for this program; false when another program holds it.
    bool LockFolder();
    void UnlockFolder();
    // The permissions history files and the folder take: the composition file's own, -1 when it has none.
    int32 FileMode() const;
    int32 FolderMode() const;
    // The entry that may still merge with the next step and has never been written: it stays pending so
    // that a continuous edit reaches the disk once. -1 when there is none.
    int32 HeldEntry() const;
    // Where an untitled history is kept for recovery: RecoveryPathForUntitled, or beside a program that
    // holds the session "Untitled-<process>.qvCOMP".
    std::string KeptUntitledPath();
    // The "KeptSession-<process>.txt" files of the settings folder, sorted.
    std::vector<std::string> KeptSessionFiles() const;
    // The path a session file names, or empty.
    static std::string ReadPathFile(const std::string& path);
    // Removes the versions older than the number of past states to keep; true when any went.
    bool Purge();
    void NewList();
    // Writes every pending data file but the one at position held, keeping the data of a version that
    // could not be written. False when one could not.
    bool WritePendingData(int32 held = -1);
    // Pending data first, then the whole index, atomically; a failed index write is reported when asked.
    // With hold, the entry HeldEntry names is neither written nor listed yet. False when something failed.
    bool WriteIndex(bool report = true, bool hold = false);
    // Write, leaving the entry HeldEntry names pending.
    void WriteHolding(bool hold);
    // Takes the marked entries out of the list; on disk the index is rewritten first, then their data
    // files are deleted.
    void RemoveMarked();
    void RemoveLastSession();
    // Drops the open history without writing it: no list, no paths, the folder unlocked.
    void Forget();
    void ReleaseSpareRoom();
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
    // The room of a stored step (its held notes and its written bytes), for the next capture to fill
    // without growing it; let go with the open history.
    DeferredNotes mSpareNotes; // guarded by mPendingMutex
    // The last capture's note copies, which the next one shares for every list unchanged since. Taken
    // out under mPendingMutex by the capture using it (null meanwhile).
    std::unique_ptr<DeferredNotes::NoteReuse> mNoteReuse = std::make_unique<DeferredNotes::NoteReuse>();
    CxBuffer mSpareWritten; // guarded by mPendingMutex
    // Guards the list (mEntries and the files it names) and mStoring; the public calls take it whole.
    std::recursive_mutex mStoreMutex;
    bool mStoring = false;
    // The thread StoreInBackground wakes, started with the first call.
    std::mutex mWorkerMutex;
    std::condition_variable mWorkerWake;
    bool mWorkerWanted = false; // guarded by mWorkerMutex
    bool mWorkerStop = false;   // guarded by mWorkerMutex
    int64 mWriteDue = 0;        // guarded by mWorkerMutex; see HeldWriteDue
    std::thread mWorker;        // guarded by mWorkerMutex
    // Versions left the list while memory-only, their data files still in the folder: they go once the
    // index no longer lists them.
    bool mUnlistedDataFiles = false;
    // The locked history folder, and the settings folder while this program holds "LastSession.txt".
    int mFolderLock = -1;
    int mSessionLock = -1;
    // LeaveKeptWork was called: "LastSession.txt" is left as found.
    bool mKeptWorkLeft = false;
    bool mOpenedElsewhere = false;
    // A write that may fail without a word: the caller tries elsewhere.
    bool mQuiet = false;
    // The permissions of history files without a composition file beside them (kept for recovery): those
    // of the composition they keep; -1 for the default.
    int32 mKeptMode = -1;
    std::unordered_set<std::string> mToldShortened;
};

// The one history of the program.
History& TheHistory();
