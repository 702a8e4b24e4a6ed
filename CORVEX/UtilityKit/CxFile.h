#pragma once
// CxFile: a handle on one file-system entry, a plain file or a directory. Opening resolves the path to
// an absolute path with '/' separators ('\\' in the input is taken as a separator too), opens a file,
// or records a directory that the process can enter. Files offer reads and writes, seeking and the
// size; directories offer a search over their entries (sorted by name, ASCII case folded) and the tree
// operations. Every failure is a result code; nothing is reported or logged.
//
// One thread uses an object at a time. Nothing here changes the process's current directory.
//
// Other openers are not kept from writing a file the object holds: POSIX has no such sharing rule.

#include <string>
#include <vector>

#include "CORVEX/UtilityKit/CxEntryList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxList;

// Status and result codes besides 0 (success) and -1 (unset, a failed system call, nothing left).
constexpr int32 kCxFileNotFound = int32(0x80006002);     // not found, cannot be opened, or nothing open
constexpr int32 kCxFileIsDirectory = int32(0x80006004);  // a plain file is needed
constexpr int32 kCxFileNotDirectory = int32(0x80006005); // a directory is needed

// Open modes. Access is read and write when any bit of 0x302 is set, else write only with 0x001, else
// read only. 0x100 creates the file or replaces an existing one; else 0x200 truncates an existing file;
// else the file must exist.
constexpr uint32 kCxFileReadOnly = 0x000;
constexpr uint32 kCxFileWriteOnly = 0x001;
constexpr uint32 kCxFileReadWrite = 0x002;
constexpr uint32 kCxFileCreate = 0x100;
constexpr uint32 kCxFileTruncate = 0x200;

// ReadAll refuses larger files.
constexpr int64 kCxFileMaxReadAll = 0x10000000;
// The name buffers of the directory search hold at least this many characters.
constexpr int32 kCxFileNameBufferSize = 260;

class CxFile {
public:
    enum Kind : int32 { kPlainFile = 0, kDirectory = 1 };

    // A null path leaves the object unset (status -1).
    explicit CxFile(const char* path = nullptr, uint32 mode = kCxFileReadOnly);
    CxFile(const CxString& path, uint32 mode);
    // Opens directory + "/" + name; a null name opens the directory alone.
    CxFile(const char* directory, const char* name, uint32 mode);
    virtual ~CxFile();

    CxFile(const CxFile&) = delete;
    CxFile& operator=(const CxFile&) = delete;

    int32 SetTo(const char* path, uint32 mode);
    int32 SetTo(const char* directory, const char* name, uint32 mode);
    // Closes the file and ends a search; the status, the exists flag and the kind stay.
    void Unset();

    const char* Path() const { return mPath.Text(); }
    bool Exists() const { return mExists; }
    bool IsFile() const { return mKind == kPlainFile; }
    int32 InitCheck() const { return mStatus; }

    // Each gives kCxFileIsDirectory for a directory, the status when it is not 0, kCxFileNotFound when
    // nothing is open; else bytes transferred or -1. ReadAt and WriteAt leave the position as it was.
    virtual int32 Read(void* buffer, uint32 count);
    virtual int32 ReadAt(int64 position, void* buffer, uint32 count);
    virtual int32 Write(const void* buffer, uint32 count);
    virtual int32 WriteAt(int64 position, const void* buffer, uint32 count);
    // whence 0 from the start, 1 from the current position, any other value from the end; the new
    // position, or -1.
    virtual int64 Seek(int64 offset, int32 whence);
    virtual int64 SeekToStart();
    virtual int64 GetSize();

    // Reads the file from the current position into a new malloc'ed block of the file's size, which the
    // caller frees; the result of the read (bytes, or -1) goes through size. -1 for an empty file or one
    // larger than 256 MiB; with a null block pointer nothing is read and the result is 0.
    int32 ReadAll(void** block, int64* size);

    // The directory search: the entries of this directory that match the pattern ('*' and '?', case
    // folded; null for all), without "." and "..", in name order. name receives the entry's name and
    // must hold kCxFileNameBufferSize characters. 0, or -1 when nothing (more) is found.
    int32 GetFirstEntry(char* name, const char* pattern, bool* isDirectory);
    int32 GetNextEntry(char* name, bool* isDirectory);

    // Deletes a file (closing it first) or an empty directory; 0 or -1.
    int32 Remove();

    // Appends a new CxString with the full path of every sub-directory, or every plain file matching the
    // pattern, of this directory; names beginning with '.' are left out. Nothing for a plain file.
    void AppendDirectories(CxList& list);
    void AppendFiles(CxList& list, const CxString& pattern);
    CxEntryList GetDirectories();
    CxEntryList GetFiles(const CxString& pattern);

    // Deletes everything inside the target directory (this object when null), never following a
    // symbolic link: a link is removed, not what it points to. A file that cannot be opened for reading
    // and writing stays, and so does its folder. 0, or -1 when the target is a plain file.
    int32 RemoveContents(CxFile* target);
    // Creates (or replaces with an empty file) the file name inside this directory, opening file on it
    // when given. kCxFileNotDirectory for a plain file, the status when it is not 0, else 0 or -1.
    int32 CreateFile(const char* name, CxFile* file);
    // Creates the sub-directory name (which must not exist), opening directory on it when given.
    int32 CreateDirectory(const char* name, CxFile* directory);
    // Creates every missing directory level of the path; always 0 (check the outcome on disk).
    static int32 MakePath(const char* path);
    // Rename gives the entry a new name in its directory, MoveTo moves it into another directory under
    // its own name. Neither ever replaces an existing entry. Afterwards the object is open (read and
    // write) on the new path and the result is its status; -1 when the move failed, and the object then
    // keeps its old path but is no longer open.
    int32 Rename(const char* newName);
    int32 MoveTo(const char* directory);

    // Turns every '\\' of the text into '/'.
    static void ConvertSlashes(char* text);

private:
    struct FoundEntry {
        std::string name;
        bool isDirectory;
        bool isLink;
    };

    void Open(const char* path, uint32 mode);
    void OpenJoined(const char* directory, const char* name, uint32 mode);
    void CloseHandle();
    int32 CheckFileAccess() const;
    // Reads and sorts the matching entries of this directory into the search; false when it cannot be
    // read.
    bool StartSearch(const char* pattern);
    void EndSearch();
    int32 DeliverNext(char* name, bool* isDirectory);
    void AppendEntries(CxList& list, const char* pattern, bool directories);
    int32 MoveEntry(const std::string& newPath);

    int32 mStatus = -1;
    CxString mPath;
    bool mOpen = false;
    bool mExists = false;
    Kind mKind = kPlainFile;
    int mHandle = -1;
    bool mSearchOpen = false;
    std::vector<FoundEntry> mFound;
    size_t mNextFound = 0;
};
