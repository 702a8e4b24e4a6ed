#pragma once
// Free functions for code that handles a file in one piece or through a raw system handle, without a
// CxFile: whole-file transfer, existence tests, file-name sanitising and the handle layer of the sound
// files. Paths may use '\\' as well as '/' as their separator.

#include <cstddef>
#include <string>

#include "CORVEX/UtilityKit/CxTypes.h"

// The largest file ReadFileToBuffer accepts (4 MiB).
constexpr uint32 kMaxFileBufferSize = 0x400000;

// Reads a whole regular file of at most 4 MiB into a new malloc'ed block (no terminating zero) stored
// through block; the caller frees it, also after a failed read. Returns the bytes read, or -1.
int32 ReadFileToBuffer(const char* path, void** block);

// Replaces the file with the bytes as a whole (WriteFileAtomically). Returns size, or -1; a short write
// is a failure and leaves an existing file as it was.
int32 WriteBufferToFile(const char* path, const void* data, uint32 size);

// The longest file name (one path component) the file systems take, in bytes.
constexpr size_t kMaxFileNameBytes = 255;

// Writes the bytes into a new file in the same folder as path, flushes it and renames it over path, so
// that path holds either its old content or all of the new bytes. A new file gets the permissions of the
// file it replaces, or 0666 less the umask; a mode of 0 or more is given to the file instead (the
// temporary one is never readable by others before). The temporary name is "<name>.tmp-PID-N", the name cut
// so that it fits the folder's limit. Returns size, or -1 with path unchanged and errno saying why.
int64 WriteFileAtomically(const char* path, const void* data, size_t size, int32 mode = -1);

// Removes the temporary files WriteFileAtomically left in the folder when its process was killed: only
// regular files named "<name>.tmp-PID-N" whose process no longer runs. Returns how many went.
int32 RemoveStaleTemporaryFiles(const char* folder);

// The step of WriteFileAtomically that puts the finished file in place (rename(2) by default). Returns 0
// or -1 like rename(2). Setting null restores the default; the previous function is returned. Exists so
// that failures of that step can be exercised.
using FileReplaceFunction = int (*)(const char* from, const char* to);
FileReplaceFunction SetFileReplaceFunction(FileReplaceFunction replace);

// True when path opens for reading and is not a directory.
bool FileExists(const char* path);
// True when path is a directory (a plain file is not).
bool DirectoryExists(const char* path);

// For a whole path: every '<', '>', '*', '?', '"' and '|' becomes '_'; separators and ':' stay.
void SanitizeFileName(char* text);
// For one file name made from outside text (preset or plug-in names): additionally every '/', '\\', ':'
// and control byte becomes '_', and a name "." or ".." becomes "_" or "__", so the name stays inside
// the folder it is joined to. Bytes 0x80-0xFF (UTF-8) stay. The empty text stays empty.
void SanitizeFileNameComponent(char* text);

// The path with its '\\' turned into '/' (old settings' separator), except in names the file system has as
// written: a backslash is an ordinary byte of a name here, and a new last name beside an existing folder
// keeps it too; null gives the empty text.
std::string NativePath(const char* path);
// The file's own name: what follows the last separator of its NativePath, whole whatever it holds.
std::string WholeFileName(const char* path);

// The handle layer of the sound-file readers and writers.
using FileHandle = int;
constexpr FileHandle kInvalidFileHandle = -1;

// The one way the framework opens a file by its path (CxFile, these helpers, the buffers): close-on-exec,
// and without blocking while it opens, so that a FIFO or a device cannot hang the caller; reads and
// writes block as usual afterwards. flags are open(2)'s. The handle, or -1.
FileHandle OpenFileHandle(const char* path, int flags, uint32 permissions = 0666);
// The same, refusing anything but a regular file (whose handle is then closed again).
FileHandle OpenRegularFile(const char* path, int flags, uint32 permissions = 0666);
constexpr int32 kFileOpenReadWrite = 0x002;
constexpr int32 kFileOpenCreate = 0x100;

// Bit 0x100: create or replace, read and write. Otherwise the file must exist and is opened for reading,
// and also for writing with bit 0x002. The permissions argument is accepted and not used.
FileHandle FileOpen(const char* path, int32 flags, int32 permissions);
// whence 0 from the start, 1 from the current position, any other value from the end; the new position,
// or -1.
int64 FileSeek(FileHandle handle, int64 offset, int32 whence);
// Bytes transferred (fewer only at the end of the file), or -1.
int64 FileRead(FileHandle handle, void* buffer, uint32 count);
int64 FileWrite(FileHandle handle, const void* buffer, uint32 count);
// The same at a position, leaving the file position where it was.
int64 FileReadAt(FileHandle handle, int64 position, void* buffer, uint32 count);
int64 FileWriteAt(FileHandle handle, int64 position, const void* buffer, uint32 count);
void FileClose(FileHandle handle);
