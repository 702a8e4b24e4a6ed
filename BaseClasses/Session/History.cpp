#include "BaseClasses/Session/History.h"

#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_set>

namespace {

constexpr int64 kSecondsFrom1601To1970 = 11644473600LL;
constexpr const char* kLastSessionName = "LastSession.txt";
constexpr const char* kUntitledFolderName = "Untitled.qvCOMP.history";
// "KeptSession-<process>.txt": the path a program that did not hold "LastSession.txt" kept at its end.
constexpr const char* kKeptSessionPrefix = "KeptSession-";
// Data files above this size are not read (the composition reader refuses them as well).
constexpr int64 kMaxDataSize = int64(1) << 30;

void PutInt32(uint8* at, int32 value) {
    std::memcpy(at, &value, 4);
}

int32 GetInt32(const uint8* at) {
    int32 value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int64 DaysFromCivil(int64 year, int64 month, int64 day) {
    year -= month <= 2 ? 1 : 0;
    const int64 era = (year >= 0 ? year : year - 399) / 400;
    const int64 yearOfEra = year - era * 400;
    const int64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void Alert(const char* title, const char* format, const std::string& path) {
    char text[History::kPathSize + 64];
    std::snprintf(text, sizeof(text), format, path.c_str());
    UserNotifier::Report(title, text, kAlertIconWarning);
}

// Reads a whole regular file of at most maxSize bytes into out (grown to its size plus 4096 when too small);
// the size read, or -1.
int64 ReadWholeFile(const std::string& path, std::vector<uint8>& out, int64 maxSize) {
    const FileHandle handle = OpenRegularFile(path.c_str(), O_RDONLY);
    if (handle == kInvalidFileHandle)
        return -1;
    const int64 size = FileSeek(handle, 0, 2);
    int64 done = -1;
    if (size > 0 && size <= maxSize && FileSeek(handle, 0, 0) == 0) {
        if (int64(out.size()) < size)
            out.resize(size_t(size) + 4096);
        done = 0;
        while (done < size) {
            const int64 got =
                FileRead(handle, out.data() + done, uint32(std::min<int64>(size - done, 1 << 30)));
            if (got <= 0)
                break;
            done += got;
        }
        if (done != size)
            done = -1;
    }
    FileClose(handle);
    return done;
}

// The ids the data files in the history folder are named by.
std::vector<int32> DataFileIds(const std::string& historyFolder) {
    std::vector<int32> ids;
    CxFile folder(historyFolder.c_str(), kCxFileReadOnly);
    char name[kCxFileNameBufferSize];
    bool isDirectory = false;
    for (int32 found = folder.GetFirstEntry(name, nullptr, &isDirectory); found == 0;
         found = folder.GetNextEntry(name, &isDirectory)) {
        char* end = nullptr;
        const long id = std::strtol(name, &end, 10);
        if (!isDirectory && end != name && *end == '\0' && name[0] >= '0' && name[0] <= '9' && id > 0 &&
            id < History::kMaxSuccessorId)
            ids.push_back(int32(id));
    }
    return ids;
}

bool WriteWholeFile(const std::string& path, const uint8* data, size_t size, int32 mode = -1) {
    return WriteFileAtomically(path.c_str(), data, size, mode) == int64(size);
}

// The folder's descriptor locked for this process alone, or -1 when another process (or another
// descriptor of this one) holds it. *elsewhere tells the two failures apart.
int LockFolderOf(const std::string& folder, bool* elsewhere) {
    *elsewhere = false;
    const int fd = ::open(NativePath(folder.c_str()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *elsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the composition path leaves room for the history's own names within the fixed field.
bool FitsHistoryNames(const char* compositionPath) {
    if (compositionPath == nullptr || compositionPath[0] == '\0')
        return false;
    const size_t length = std::strlen(compositionPath);
    return length + std::strlen(".history") + std::strlen("/index") < size_t(History::kPathSize);
}

// The longest name the folder takes; 255 when it does not say.
size_t NameLimitIn(const std::string& folder) {
    const long limit = ::pathconf(folder.empty() ? "/" : NativePath(folder.c_str()).c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : 255;
}

uint32 FoldedNameNumber(const char* text) {
    uint32 hash = 2166136261u;
    for (const char* at = text; *at != '\0'; ++at)
        hash = (hash ^ uint8(*at)) * 16777619u;
    return hash;
}

std::string FolderOf(const std::string& path);

} // namespace

std::string History::HistoryFolderFor(const char* compositionPath) {
    if (!FitsHistoryNames(compositionPath))
        return std::string();
    const std::string path = compositionPath;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t limit = NameLimitIn(slash == std::string::npos ? std::string(".") : FolderOf(path));
    const size_t suffix = std::strlen(".history");
    if (name.size() + suffix <= limit)
        return path + ".history";
    // No room for the suffix: the name is cut at the start of a character, and a number made from the
    // whole name tells it from others cut alike.
    char tag[16];
    std::snprintf(tag, sizeof(tag), "~%08x", unsigned(FoldedNameNumber(name.c_str())));
    size_t keep =
        std::min(name.size(), limit > suffix + std::strlen(tag) ? limit - suffix - std::strlen(tag) : 0);
    while (keep > 0 && (uint8(name[keep]) & 0xC0) == 0x80)
        --keep;
    return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + name.substr(0, keep) + tag +
           ".history";
}

bool History::HasVersionsOf(const char* compositionPath) {
    const std::string folder = HistoryFolderFor(compositionPath);
    if (folder.empty())
        return false;
    std::vector<uint8> bytes;
    std::vector<HistoryEntry> entries;
    const int64 size = ReadWholeFile(folder + "/index", bytes, kMaxIndexSize);
    return size > 0 && ParseIndex(bytes.data(), size_t(size), entries) && entries.size() > 1;
}

void History::TellShortenedName() {
    if (mCompositionPath.empty() || mHistoryFolder == mCompositionPath + ".history" ||
        !mToldShortened.insert(mCompositionPath).second)
        return;
    const std::string text =
        "The name of this composition is too long for a history folder named after it:\n" + mCompositionPath +
        "\nIts versions are kept beside it in:\n" + mHistoryFolder.substr(mHistoryFolder.rfind('/') + 1);
    UserNotifier::Report("History", text.c_str(), kAlertIconInformation);
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

History& TheHistory() {
    static History history;
    return history;
}

History::History() = default;

History::~History() {
    {
        std::lock_guard guard(mWorkerMutex);
        mWorkerStop = true;
    }
    mWorkerWake.notify_all();
    if (mWorker.joinable())
        mWorker.join();
    UnlockFolder();
    if (mSessionLock >= 0)
        ::close(mSessionLock);
}

void History::SetSettingsFolder(const char* folder) {
    std::string next = folder != nullptr ? folder : "";
    if (next.size() >= size_t(kPathSize))
        next.clear();
    if (next != mSettingsFolder && mSessionLock >= 0) {
        ::close(mSessionLock);
        mSessionLock = -1;
    }
    if (next != mSettingsFolder)
        mKeptWorkLeft = false;
    mSettingsFolder = next;
    // Settings files are replaced through temporary files: those of a program killed meanwhile go.
    if (!mSettingsFolder.empty())
        RemoveStaleTemporaryFiles(mSettingsFolder.c_str());
}

bool History::HoldsSession() {
    if (mSessionLock >= 0)
        return true;
    if (mSettingsFolder.empty())
        return false;
    bool elsewhere = false;
    mSessionLock = LockFolderOf(mSettingsFolder, &elsewhere);
    return mSessionLock >= 0;
}

bool History::OwnsLastSession() {
    return !mKeptWorkLeft && HoldsSession();
}

void History::LeaveKeptWork() {
    std::lock_guard store(mStoreMutex);
    mKeptWorkLeft = true;
}

void History::TakeKeptWork() {
    std::lock_guard store(mStoreMutex);
    mKeptWorkLeft = false;
}

bool History::LockFolder() {
    UnlockFolder();
    bool elsewhere = false;
    mFolderLock = LockFolderOf(mHistoryFolder, &elsewhere);
    // A folder that could not be made is nobody's: the writes that follow report it.
    return mFolderLock >= 0 || !elsewhere;
}

void History::UnlockFolder() {
    if (mFolderLock >= 0)
        ::close(mFolderLock);
    mFolderLock = -1;
}

int32 History::FileMode() const {
    struct stat info {};
    if (mCompositionPath.empty() || ::stat(NativePath(mCompositionPath.c_str()).c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return mCompositionPath.empty() ? -1 : mKeptMode;
    // Read and write as the composition has them; a composition that may be run gives copies that may not.
    return int32(info.st_mode & 0666) | 0200;
}

int32 History::FolderMode() const {
    const int32 mode = FileMode();
    // Whoever may read the files may enter the folder.
    return mode < 0 ? -1 : mode | ((mode & 0444) >> 2);
}

// ---- the index format ----

std::vector<uint8> History::FormatIndex(const std::vector<HistoryEntry>& entries) {
    std::vector<uint8> bytes(entries.size() * size_t(kEntrySize), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const HistoryEntry& entry = entries[i];
        uint8* at = bytes.data() + i * size_t(kEntrySize);
        PutInt32(at, entry.id);
        PutInt32(at + 4, entry.branch);
        if (i == 0)
            continue;
        at[24] = entry.flags & uint8(~HistoryEntry::kMarked);
        at[25] = entry.year;
        at[26] = entry.month;
        at[27] = entry.day;
        at[28] = entry.hour;
        at[29] = entry.minute;
        at[30] = entry.second;
        std::memcpy(at + 31, entry.description, HistoryEntry::kDescriptionSize - 1);
    }
    return bytes;
}

bool History::ParseIndex(const uint8* bytes, size_t size, std::vector<HistoryEntry>& out) {
    if (bytes == nullptr || size < size_t(kEntrySize) || size % size_t(kEntrySize) != 0 ||
        int64(size) > kMaxIndexSize)
        return false;
    const size_t count = size / size_t(kEntrySize);
    std::vector<HistoryEntry> entries(count);
    std::unordered_set<int32> ids;
    for (size_t i = 0; i < count; ++i) {
        const uint8* at = bytes + i * size_t(kEntrySize);
        for (int32 k = 8; k < 24; ++k) {
            if (at[k] != 0)
                return false;
        }
        if (at[94] != 0)
            return false;
        HistoryEntry& entry = entries[i];
        entry.id = GetInt32(at);
        entry.branch = GetInt32(at + 4);
        if (i == 0)
            continue;
        entry.flags = at[24] & uint8(~HistoryEntry::kMarked);
        entry.year = at[25];
        entry.month = at[26];
        entry.day = at[27];
        entry.hour = at[28];
        entry.minute = at[29];
        entry.second = at[30];
        std::memcpy(entry.description, at + 31, HistoryEntry::kDescriptionSize);
        if (entry.id < 1 || entry.branch < 0 || !ids.insert(entry.id).second)
            return false;
    }
    const HistoryEntry& header = entries[0];
    if (header.branch < 1 || header.id < 0 || (header.id != 0 && ids.count(header.id) == 0))
        return false;
    for (size_t i = 1; i < count; ++i) {
        if (entries[i].id >= header.branch)
            return false;
    }
    out = std::move(entries);
    return true;
}

// ---- opening and closing ----

void History::NewList() {
    mEntries.clear();
    mEntries.reserve(129);
    HistoryEntry header;
    header.id = 0;
    header.branch = 1;
    mEntries.push_back(std::move(header));
}

void History::RemoveLastSession() {
    if (mSettingsFolder.empty() || !OwnsLastSession())
        return;
    std::remove((mSettingsFolder + "/" + kLastSessionName).c_str());
}

void History::Open(const char* compositionPath) {
    std::lock_guard store(mStoreMutex);
    // Pending versions of the history open before reach its files first.
    Write();
    if (!mCompositionPath.empty()) {
        mCompositionPath.clear();
        mLastWriteTime = 0;
        RemoveLastSession();
    }
    UnlockFolder();
    mOpenedElsewhere = false;
    mEntries.clear();
    mHistoryFolder.clear();
    mIndexPath.clear();
    mTemporaryMark = -1;
    mUnlistedDataFiles = false;

    if (!FitsHistoryNames(compositionPath)) {
        // Paths that leave no room for the history's own names get an untitled history too.
        mMemoryOnly = 1;
        NewList();
        return;
    }
    mMemoryOnly = 0;
    mCompositionPath = compositionPath;
    mHistoryFolder = HistoryFolderFor(compositionPath);
    mIndexPath = mHistoryFolder + "/index";
    mLastWriteTime = 0;
    mKeptMode = -1;
    // A history without its composition file (work kept for recovery) keeps the permissions it was given.
    struct stat info {};
    if (::stat(NativePath(mCompositionPath.c_str()).c_str(), &info) != 0 &&
        ::stat(NativePath(mIndexPath.c_str()).c_str(), &info) == 0 && S_ISREG(info.st_mode))
        mKeptMode = int32(info.st_mode & 0666) | 0200;
    TellShortenedName();

    // The lock comes before the index is read: two programs starting at once do not both take it.
    if (!DirectoryExists(mHistoryFolder.c_str()))
        CreateFolder();
    if (!LockFolder()) {
        mOpenedElsewhere = true;
        mMemoryOnly = 1;
    }

    std::vector<uint8> bytes;
    const int64 size = ReadWholeFile(mIndexPath, bytes, kMaxIndexSize);
    if (size <= 0 || !ParseIndex(bytes.data(), size_t(size), mEntries)) {
        NewList();
        // An index that cannot be used: ids of data files still lying there are not given again.
        for (const int32 id : DataFileIds(mHistoryFolder))
            Header().branch = std::max(Header().branch, id + 1);
        // Opening reports nothing: later writes try again, and they report.
        WriteIndex(false);
    } else {
        mEntries.reserve(mEntries.size() + 128);
        for (HistoryEntry& entry : mEntries)
            entry.stored = true;
    }
    if (mOpenedElsewhere)
        return;

    // What a save killed on its way left beside the composition and in its history.
    RemoveStaleTemporaryFiles(FolderOf(mCompositionPath).c_str());
    RemoveStaleTemporaryFiles(mHistoryFolder.c_str());
    if (const int32 mode = FolderMode(); mode >= 0)
        ::chmod(NativePath(mHistoryFolder.c_str()).c_str(), mode_t(mode));
    WriteLastSession();
}

void History::CreateFolder() {
    const size_t slash = mHistoryFolder.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return;
    const int32 mode = FolderMode();
    const std::string native = NativePath(mHistoryFolder.c_str());
    // Only the last level: the composition's folder exists. Made closed, then opened as far as the
    // composition is, so that it is never more open than its copies.
    if (mode < 0)
        ::mkdir(native.c_str(), 0777);
    else if (::mkdir(native.c_str(), 0700) == 0)
        ::chmod(native.c_str(), mode_t(mode));
}

void History::WriteLastSession() {
    if (mSettingsFolder.empty() || mOpenedElsewhere || !OwnsLastSession())
        return;
    std::string text = mCompositionPath;
    text.push_back('\0');
    if (!WriteWholeFile(mSettingsFolder + "/" + kLastSessionName, reinterpret_cast<const uint8*>(text.data()),
                        text.size()))
        return;
    // Work another program kept for this start is this program's now: "LastSession.txt" names it.
    for (const std::string& file : KeptSessionFiles())
        if (ReadPathFile(file) == mCompositionPath)
            std::remove(file.c_str());
}

void History::MoveTo(const char* compositionPath) {
    MoveVersions(compositionPath, -1);
}

bool History::MoveToNewFile(const char* compositionPath) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!FitsHistoryNames(compositionPath) || mCompositionPath == compositionPath ||
        !HasVersionsOf(compositionPath)) {
        MoveTo(compositionPath);
        return true;
    }
    Open(compositionPath);
    return false;
}

void History::MoveVersions(const char* compositionPath, int32 keptMode) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!FitsHistoryNames(compositionPath) || mCompositionPath == compositionPath)
        return;
    if (!HasList())
        NewList();
    // Every image into memory first: the files of the old name stay that file's history.
    for (size_t i = 1; i < mEntries.size(); ++i) {
        HistoryEntry& entry = mEntries[i];
        if (entry.data.empty() && !mHistoryFolder.empty()) {
            const int64 size = ReadWholeFile(DataPath(entry.id), entry.data, kMaxDataSize);
            if (size <= 0)
                entry.data.clear();
            else
                entry.data.resize(size_t(size));
            entry.plain = false;
        }
        entry.stored = false;
    }
    UnlockFolder();
    mOpenedElsewhere = false;
    mMemoryOnly = 0;
    mCompositionPath = compositionPath;
    mHistoryFolder = HistoryFolderFor(compositionPath);
    mIndexPath = mHistoryFolder + "/index";
    mLastWriteTime = 0;
    mTemporaryMark = -1;
    mKeptMode = keptMode;
    TellShortenedName();
    if (!DirectoryExists(mHistoryFolder.c_str()))
        CreateFolder();
    else if (const int32 mode = keptMode >= 0 ? FolderMode() : -1; mode >= 0)
        ::chmod(NativePath(mHistoryFolder.c_str()).c_str(), mode_t(mode));
    if (!LockFolder()) {
        // The other program's history of that file stays as it is; these versions stay in memory.
        mOpenedElsewhere = true;
        mMemoryOnly = 1;
        return;
    }
    // Data files of a history the file had before, which the new index does not list, go with the write.
    mUnlistedDataFiles = true;
    WriteIndex();
    WriteLastSession();
}

void History::Forget() {
    mKeptMode = -1;
    mCompositionPath.clear();
    mHistoryFolder.clear();
    mIndexPath.clear();
    mEntries.clear();
    mEntries.shrink_to_fit();
    mLastWriteTime = 0;
    mTemporaryMark = -1;
    UnlockFolder();
    mOpenedElsewhere = false;
    ReleaseSpareRoom();
}

void History::ReleaseSpareRoom() {
    std::vector<uint8>().swap(mReadBuffer);
    std::lock_guard guard(mPendingMutex);
    mSpareNotes = DeferredNotes();
    mSpareWritten = CxBuffer();
    if (mNoteReuse != nullptr)
        *mNoteReuse = DeferredNotes::NoteReuse();
}

void History::Close() {
    std::lock_guard store(mStoreMutex);
    Write();
    Forget();
    RemoveLastSession();
}

bool History::SecureForRecovery() {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (mTemporaryMark >= 0) {
        // The steps of an edit still going on are kept with the rest.
        mMemoryOnly = mSavedMemoryOnly;
        mTemporaryMark = -1;
    }
    if (!HasList())
        return false;
    const auto writtenHere = [this](bool quiet) {
        if (mCompositionPath.empty() || mOpenedElsewhere || mMemoryOnly != 0)
            return false;
        // A folder that could not be made before (its parent took nothing then) is tried again: the
        // parent may take it now.
        if (mFolderLock < 0 && !DirectoryExists(mHistoryFolder.c_str())) {
            CreateFolder();
            if (!LockFolder()) {
                mOpenedElsewhere = true;
                mMemoryOnly = 1;
                return false;
            }
        }
        mQuiet = quiet;
        bool kept = WriteIndex(!quiet);
        mQuiet = false;
        for (size_t i = 1; i < mEntries.size() && kept; ++i)
            kept = mEntries[i].data.empty();
        return kept;
    };
    // Where it lives first; versions another program's history cannot take, or a folder that takes
    // nothing, go where an untitled composition's go.
    const std::string untitled = KeptUntitledPath();
    const bool movable = mEntries.size() > 1 && !untitled.empty() && mCompositionPath != untitled;
    if (writtenHere(movable))
        return true;
    if (!movable)
        return false;
    // What was private stays so where it is kept.
    MoveVersions(untitled.c_str(), FileMode());
    return writtenHere(false);
}

bool History::KeepForRecovery() {
    std::lock_guard store(mStoreMutex);
    StorePending();
    const bool kept = SecureForRecovery();
    // "LastSession.txt" is another program's, or names work this start left: the next start finds this
    // one's work by a file of its own.
    if (kept && !mCompositionPath.empty() && !mSettingsFolder.empty() && !OwnsLastSession()) {
        std::string text = mCompositionPath;
        text.push_back('\0');
        WriteWholeFile(mSettingsFolder + "/" + kKeptSessionPrefix + std::to_string(::getpid()) + ".txt",
                       reinterpret_cast<const uint8*>(text.data()), text.size());
    }
    // Closed as Close does, but "LastSession.txt" stays for the next start.
    Forget();
    return kept;
}

std::string History::KeptUntitledPath() {
    const std::string untitled = RecoveryPathForUntitled();
    // Beside a running program that holds the session, whose own untitled history may take that folder,
    // or over work a start left there.
    if (untitled.empty() || OwnsLastSession())
        return untitled;
    return untitled.substr(0, untitled.size() - std::strlen(".qvCOMP")) + "-" + std::to_string(::getpid()) +
           ".qvCOMP";
}

std::vector<std::string> History::KeptSessionFiles() const {
    std::vector<std::string> files;
    if (mSettingsFolder.empty())
        return files;
    CxFile folder(mSettingsFolder.c_str(), kCxFileReadOnly);
    char name[kCxFileNameBufferSize];
    bool isDirectory = false;
    const size_t prefix = std::strlen(kKeptSessionPrefix);
    for (int32 found = folder.GetFirstEntry(name, nullptr, &isDirectory); found == 0;
         found = folder.GetNextEntry(name, &isDirectory)) {
        const size_t length = std::strlen(name);
        if (!isDirectory && length > prefix + 4 && std::strncmp(name, kKeptSessionPrefix, prefix) == 0 &&
            std::strcmp(name + length - 4, ".txt") == 0)
            files.push_back(mSettingsFolder + "/" + name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string History::ReadPathFile(const std::string& path) {
    std::vector<uint8> bytes;
    const int64 size = ReadWholeFile(path, bytes, 1 << 20);
    if (size <= 0)
        return std::string();
    size_t length = 0;
    while (length < size_t(size) && length < size_t(kPathSize - 1) && bytes[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

std::string History::RecoveryPathForUntitled() const {
    const size_t slash = mSettingsFolder.find_last_of("/\\");
    if (slash == std::string::npos)
        return std::string();
    return mSettingsFolder.substr(0, slash + 1) + "Untitled.qvCOMP";
}

bool History::IsRecoveryPathForUntitled(const char* path) const {
    const std::string untitled = RecoveryPathForUntitled();
    if (path == nullptr || untitled.empty())
        return false;
    if (untitled == path)
        return true;
    // "Untitled-<process>.qvCOMP", where a program beside the one holding the session kept its own.
    const std::string stem = untitled.substr(0, untitled.size() - std::strlen(".qvCOMP")) + "-";
    const std::string text = path;
    if (text.size() <= stem.size() + std::strlen(".qvCOMP") || text.compare(0, stem.size(), stem) != 0 ||
        text.compare(text.size() - 7, 7, ".qvCOMP") != 0)
        return false;
    for (size_t i = stem.size(); i < text.size() - 7; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

const char* History::ReadLastSession() {
    // While another program holds the file, it names that program's open composition.
    if (mSettingsFolder.empty() || !HoldsSession())
        return nullptr;
    mRecordedPath = ReadPathFile(mSettingsFolder + "/" + kLastSessionName);
    // Without it, what a program that ran beside the holder kept at its end.
    for (const std::string& file : KeptSessionFiles()) {
        if (!mRecordedPath.empty())
            break;
        mRecordedPath = ReadPathFile(file);
    }
    return mRecordedPath.empty() ? nullptr : mRecordedPath.c_str();
}

void History::ClearUntitled() {
    std::lock_guard store(mStoreMutex);
    StorePending();
    const size_t slash = mSettingsFolder.find_last_of("/\\");
    if (slash == std::string::npos)
        return;
    const std::string folder = mSettingsFolder.substr(0, slash + 1) + kUntitledFolderName;
    if (mHistoryFolder == folder) {
        // The recovered untitled history open now is left behind, not written into the emptied folder.
        Forget();
        mMemoryOnly = 1;
        RemoveLastSession();
    } else if (const char* recorded = ReadLastSession();
               recorded != nullptr && IsRecoveryPathForUntitled(recorded)) {
        // An untitled composition kept at the end of the last run waits for its recovery.
        return;
    }
    if (!DirectoryExists(folder.c_str()))
        return;
    bool elsewhere = false;
    const int lock = LockFolderOf(folder, &elsewhere);
    if (lock < 0 && elsewhere)
        return;
    CxFile target(folder.c_str(), kCxFileReadOnly);
    target.RemoveContents(nullptr);
    if (lock >= 0)
        ::close(lock);
}

// ---- time ----

void History::StampNow(HistoryEntry& entry, int64* localSeconds) const {
    const time_t seconds = time_t(CxClock::Current().SystemTime() / 1000000 - kSecondsFrom1601To1970);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr)
        std::memset(&local, 0, sizeof(local));
    entry.year = uint8(std::clamp(local.tm_year, 0, 255));
    entry.month = uint8(local.tm_mon + 1);
    entry.day = uint8(local.tm_mday);
    entry.hour = uint8(local.tm_hour);
    entry.minute = uint8(local.tm_min);
    entry.second = uint8(local.tm_sec);
    if (localSeconds != nullptr)
        *localSeconds = LocalSeconds(entry);
}

int64 History::LocalSeconds(const HistoryEntry& entry) {
    return DaysFromCivil(1900 + entry.year, entry.month, entry.day) * 86400 + entry.hour * 3600 +
           entry.minute * 60 + entry.second;
}

// ---- the tree ----

int32 History::FindIndex(int32 id) const {
    for (size_t i = 1; i < mEntries.size(); ++i) {
        if (mEntries[i].id == id)
            return int32(i);
    }
    return -1;
}

int32 History::Predecessor(int32 id) const {
    const int32 at = FindIndex(id);
    if (at < 0)
        return -1;
    const HistoryEntry& version = mEntries[size_t(at)];
    if ((version.flags & HistoryEntry::kBranchStart) != 0)
        return FindIndex(version.branch) >= 0 ? version.branch : -1;
    int32 best = -1;
    for (int32 i = 1; i < at; ++i) {
        const HistoryEntry& entry = mEntries[size_t(i)];
        if (entry.branch == version.branch && entry.id < version.id && entry.id > best)
            best = entry.id;
    }
    return best;
}

int32 History::Successor(int32 id) const {
    const int32 at = FindIndex(id);
    if (at < 0)
        return -1;
    const HistoryEntry& version = mEntries[size_t(at)];
    int32 best = -1;
    for (size_t i = size_t(at) + 1; i < mEntries.size(); ++i) {
        const HistoryEntry& entry = mEntries[i];
        if (entry.branch == version.branch && entry.id > version.id && entry.id < kMaxSuccessorId &&
            (best < 0 || entry.id < best))
            best = entry.id;
    }
    return best;
}

bool History::Descends(int32 id, int32 ancestor) const {
    // Bounded by the count: ids read from a file may form a loop.
    int32 walk = id;
    for (size_t steps = 0; walk >= 0 && steps <= mEntries.size(); ++steps) {
        if (walk == ancestor)
            return true;
        walk = Predecessor(walk);
    }
    return false;
}

// ---- writing ----

std::string History::DataPath(int32 id) const {
    return mHistoryFolder + "/" + std::to_string(id);
}

bool History::WritePendingData(int32 held) {
    const int32 mode = FileMode();
    bool ok = true;
    for (size_t i = 1; i < mEntries.size(); ++i) {
        HistoryEntry& entry = mEntries[i];
        if (entry.data.empty() || int32(i) == held)
            continue;
        const std::string path = DataPath(entry.id);
        // Scrambled in place: the data stays scrambled whether or not the write succeeds.
        if (entry.plain) {
            ScrambleBuffer(entry.data.data(), uint32(entry.data.size()));
            entry.plain = false;
        }
        if (!WriteWholeFile(path, entry.data.data(), entry.data.size(), mode)) {
            ok = false;
            // The data stays pending, so a later write tries again and the version stays readable.
            if (!mQuiet)
                Alert("History Error",
                      DirectoryExists(mHistoryFolder.c_str()) ? "Could not write data file:\n%s"
                                                              : "Could not create data file:\n%s",
                      path);
            continue;
        }
        entry.data.clear();
        entry.data.shrink_to_fit();
        entry.stored = true;
    }
    return ok;
}

int32 History::HeldEntry() const {
    if (mEntries.size() < 2)
        return -1;
    const HistoryEntry& last = mEntries.back();
    if (last.description[0] != '*' || last.stored || last.data.empty() || last.id != Header().id)
        return -1;
    return int32(mEntries.size()) - 1;
}

bool History::WriteIndex(bool report, bool hold) {
    if (mMemoryOnly != 0 || mIndexPath.empty() || !HasList())
        return false;
    const int32 held = hold ? HeldEntry() : -1;
    bool ok = WritePendingData(held);
    std::vector<uint8> bytes = FormatIndex(mEntries);
    if (held >= 0) {
        // Not listed before its data is on disk: the index names the version before it as current.
        bytes.resize(bytes.size() - size_t(kEntrySize));
        PutInt32(bytes.data(), std::max(0, Predecessor(mEntries[size_t(held)].id)));
    }
    if (!WriteWholeFile(mIndexPath, bytes.data(), bytes.size(), FileMode())) {
        if (report)
            Alert("History Error #2", "Could not write index file:\n%s", mIndexPath);
        return false;
    }
    if (mUnlistedDataFiles) {
        RemoveUnlistedDataFiles();
        mUnlistedDataFiles = false;
    }
    return ok;
}

void History::RemoveUnlistedDataFiles() {
    if (mHistoryFolder.empty() || !DirectoryExists(mHistoryFolder.c_str()))
        return;
    std::unordered_set<int32> listed;
    for (size_t i = 1; i < mEntries.size(); ++i)
        listed.insert(mEntries[i].id);
    for (const int32 id : DataFileIds(mHistoryFolder)) {
        if (listed.count(id) == 0)
            std::remove(DataPath(id).c_str());
    }
}

void History::Write() {
    WriteHolding(false);
}

void History::WriteHolding(bool hold) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!HasList())
        return;
    if (mMemoryOnly != 0) {
        // Versions kept in memory are bounded too (not while a temporary edit runs: it removes its own).
        if (mTemporaryMark < 0)
            Purge();
        return;
    }
    if (mIndexPath.empty())
        return;
    if (Purge())
        return;
    WriteIndex(true, hold);
}

bool History::Purge() {
    const int32 current = Header().id;
    if (current < 1)
        return false;
    // The number of past states to keep, as the user set it.
    const int32 keep = std::max(0, ModelSettings::Get(ModelSetting::kHistoryKeepLastNEntries));
    // The cut is the keep-th ancestor of the current version, whatever the ids on the way: an undo
    // followed by an edit, or a branch of the tree, leaves gaps in them. What does not descend from it
    // goes.
    int32 cut = current;
    for (int32 step = 0; step < keep; ++step) {
        const int32 previous = Predecessor(cut);
        if (previous < 1)
            break;
        cut = previous;
    }
    bool any = false;
    int32 left = 0;
    for (size_t i = 1; i < mEntries.size(); ++i) {
        HistoryEntry& entry = mEntries[i];
        if (!Descends(entry.id, cut)) {
            entry.flags |= HistoryEntry::kMarked;
            any = true;
        } else {
            ++left;
        }
    }
    // The tree's other branches count too: their oldest ends go until the bound holds.
    if (left > keep + 1) {
        const size_t count = mEntries.size();
        std::vector<int32> parent(count, -1);
        std::vector<int32> children(count, 0);
        std::vector<bool> onLine(count, false);
        for (size_t i = 1; i < count; ++i) {
            if ((mEntries[i].flags & HistoryEntry::kMarked) != 0)
                continue;
            parent[i] = FindIndex(Predecessor(mEntries[i].id));
            onLine[i] = Descends(current, mEntries[i].id);
        }
        for (size_t i = 1; i < count; ++i)
            if (parent[i] > 0 && (mEntries[size_t(parent[i])].flags & HistoryEntry::kMarked) == 0)
                ++children[size_t(parent[i])];
        while (left > keep + 1) {
            int32 oldest = -1;
            for (size_t i = 1; i < count; ++i) {
                const HistoryEntry& entry = mEntries[i];
                if ((entry.flags & HistoryEntry::kMarked) == 0 && !onLine[i] && children[i] == 0 &&
                    (oldest < 0 || entry.id < mEntries[size_t(oldest)].id))
                    oldest = int32(i);
            }
            if (oldest < 0)
                break;
            mEntries[size_t(oldest)].flags |= HistoryEntry::kMarked;
            if (parent[size_t(oldest)] > 0)
                --children[size_t(parent[size_t(oldest)])];
            any = true;
            --left;
        }
    }
    if (any)
        RemoveMarked();
    return any;
}

void History::RemoveMarked() {
    std::vector<int32> removed;
    std::vector<HistoryEntry> kept;
    kept.reserve(mEntries.capacity());
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (i > 0 && (mEntries[i].flags & HistoryEntry::kMarked) != 0)
            removed.push_back(mEntries[i].id);
        else
            kept.push_back(std::move(mEntries[i]));
    }
    mEntries = std::move(kept);
    if (removed.empty())
        return;
    if (mMemoryOnly != 0) {
        // Nothing touches the disk now; the files go with the next write of the index.
        mUnlistedDataFiles = mUnlistedDataFiles || !mHistoryFolder.empty();
        return;
    }
    // The index stops listing them before their data goes.
    WriteIndex();
    for (const int32 id : removed)
        std::remove(DataPath(id).c_str());
}

// ---- adding ----

void History::AddVersion(const char* description, Song* song) {
    CaptureVersion(description, song);
    StorePending();
}

void History::CaptureVersion(const char* description, Song* song, bool unlessUnchanged) {
    if (song == nullptr)
        return;
    song->ClearRestoreViewState();
    VSTiRoster* roster = VSTiRoster::Existing();
    const bool pluginChanged = roster != nullptr && roster->HasChangedState(song);
    PendingStep step;
    std::unique_ptr<DeferredNotes::NoteReuse> reuse;
    {
        std::lock_guard guard(mPendingMutex);
        step.notes = std::move(mSpareNotes);
        step.written = std::move(mSpareWritten);
        step.written.offset = 0;
        reuse = std::move(mNoteReuse);
    }
    // The note records, most of a long composition's image, are encoded when the step is stored, from
    // copies taken now: the caller is held only for the rest and a block copy of the notes that changed
    // since the last capture.
    step.notes.Begin(step.written, reuse.get());
    const int32 written = song->Write(step.written);
    step.notes.End();
    if (reuse != nullptr) {
        std::lock_guard guard(mPendingMutex);
        mNoteReuse = std::move(reuse);
    }
    if (written != 0 || step.written.offset <= 0)
        return;
    step.entry.flags = pluginChanged ? HistoryEntry::kPluginStateChanged : 0;
    step.unlessUnchanged = unlessUnchanged;
    const char* text = description != nullptr ? description : "";
    std::strncpy(step.entry.description, text, HistoryEntry::kDescriptionSize - 1);
    step.cut = std::strlen(text) >= size_t(HistoryEntry::kDescriptionSize);
    StampNow(step.entry, &step.localSeconds);
    std::lock_guard guard(mPendingMutex);
    mPending.push_back(std::move(step));
}

int64 History::LastCapturedNoteCopies() {
    std::lock_guard guard(mPendingMutex);
    return mNoteReuse != nullptr ? mNoteReuse->CopiedNotes() : -1;
}

bool History::HasPendingSteps() {
    std::lock_guard guard(mPendingMutex);
    return !mPending.empty();
}

void History::StorePending() {
    std::lock_guard store(mStoreMutex);
    // The list's own calls made while a step is stored find nothing more to store.
    if (mStoring)
        return;
    mStoring = true;
    for (;;) {
        PendingStep step;
        {
            std::lock_guard guard(mPendingMutex);
            if (mPending.empty())
                break;
            step = std::move(mPending.front());
            mPending.pop_front();
        }
        StoreStep(step);
    }
    mStoring = false;
}

void History::StoreInBackground() {
    {
        std::lock_guard guard(mWorkerMutex);
        if (mWorkerStop)
            return;
        mWorkerWanted = true;
        if (!mWorker.joinable())
            mWorker = std::thread([this] { StoreLoop(); });
    }
    mWorkerWake.notify_one();
}

int64 History::HeldWriteDue() {
    std::lock_guard guard(mWorkerMutex);
    return mWriteDue;
}

void History::ArmHeldWrite(int64 localSeconds, bool justWritten) {
    if (mMemoryOnly != 0 || mIndexPath.empty() || !HasList())
        return;
    bool pending = false;
    for (size_t i = 1; i < mEntries.size() && !pending; ++i)
        pending = !mEntries[i].data.empty();
    if (!pending)
        return;
    const int64 seconds =
        justWritten ? kWriteInterval
                    : std::clamp<int64>(mLastWriteTime + kWriteInterval - localSeconds, 0, kWriteInterval);
    const int64 due = CxClock::Current().SystemTime() + seconds * 1000000;
    {
        std::lock_guard guard(mWorkerMutex);
        if (mWorkerStop)
            return;
        // After a write the interval starts again; otherwise the earliest due time stands.
        if (justWritten || mWriteDue == 0 || due < mWriteDue)
            mWriteDue = due;
        if (!mWorker.joinable())
            mWorker = std::thread([this] { StoreLoop(); });
    }
    mWorkerWake.notify_one();
}

void History::WriteHeld() {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!HasList() || mMemoryOnly != 0 || mIndexPath.empty())
        return;
    // A continuous edit's step goes too: a later merge makes it pending again, for the next interval.
    Write();
    HistoryEntry now;
    StampNow(now, &mLastWriteTime);
}

void History::StoreLoop() {
    // A manual clock reaches a due time only through a change: the hook makes the wait look again.
    const int32 hook = CxClock::AddChangeHook([this] {
        std::lock_guard guard(mWorkerMutex);
        mWorkerWake.notify_all();
    });
    std::unique_lock guard(mWorkerMutex);
    while (!mWorkerStop) {
        if (mWorkerWanted) {
            mWorkerWanted = false;
            guard.unlock();
            // The captured images cannot change: the list takes them as they were when the step was made.
            StorePending();
            guard.lock();
            continue;
        }
        if (mWriteDue == 0) {
            mWorkerWake.wait(guard);
            continue;
        }
        const int64 wait = CxClock::Current().RealWaitUntil(mWriteDue);
        if (wait == 0) {
            mWriteDue = 0;
            guard.unlock();
            WriteHeld();
            guard.lock();
        } else if (wait < 0) {
            mWorkerWake.wait(guard);
        } else {
            mWorkerWake.wait_for(guard, std::chrono::microseconds(wait));
        }
    }
    guard.unlock();
    CxClock::RemoveChangeHook(hook);
}

void History::StoreStep(PendingStep& step) {
    std::vector<uint8>& data = step.entry.data;
    const bool whole = step.notes.Assemble(step.written.buffer, step.written.offset, data);
    // The room goes to the next capture as a new buffer would be: zero from the start.
    if (step.written.buffer != nullptr && step.written.readonly == 0 && step.written.allocated > 0)
        std::memset(step.written.buffer, 0, size_t(step.written.allocated));
    step.written.offset = 0;
    {
        std::lock_guard guard(mPendingMutex);
        mSpareNotes = std::move(step.notes);
        mSpareWritten = std::move(step.written);
    }
    if (!whole || data.empty())
        return;
    const bool pluginChanged = (step.entry.flags & HistoryEntry::kPluginStateChanged) != 0;
    if (!HasList())
        NewList();
    if (step.unlessUnchanged && HoldsImage(Header().id, data))
        return;
    if (mEntries.size() == mEntries.capacity())
        mEntries.reserve(mEntries.size() + 128);

    const char* text = step.entry.description;
    HistoryEntry version;
    std::memcpy(version.description, text, HistoryEntry::kDescriptionSize);
    version.year = step.entry.year;
    version.month = step.entry.month;
    version.day = step.entry.day;
    version.hour = step.entry.hour;
    version.minute = step.entry.minute;
    version.second = step.entry.second;
    const int64 now = step.localSeconds;

    const int32 current = Header().id;
    if (TreeMode() && FindIndex(current) >= 0 && Successor(current) >= 0) {
        version.id = Header().branch++;
        version.branch = current;
        version.flags = HistoryEntry::kBranchStart | (pluginChanged ? HistoryEntry::kPluginStateChanged : 0);
        version.data = std::move(data);
        version.plain = true;
        mEntries.push_back(std::move(version));
        Header().id = mEntries.back().id;
        // Written at once, together with whatever is pending, so the index lists only what is on disk.
        WriteIndex();
        return;
    }
    if (!TreeMode())
        DeleteVersionsAfter(Header().id, 0);

    HistoryEntry& last = mEntries.back();
    if (text[0] == '*' && !step.cut && mEntries.size() > 1 && last.id == Header().id &&
        last.description[0] == '*' && std::strcmp(last.description, text) == 0) {
        const int64 then = LocalSeconds(last);
        if (now >= then && now < then + kMergeSeconds) {
            last.data = std::move(data);
            last.plain = true;
            last.year = version.year;
            last.month = version.month;
            last.day = version.day;
            last.hour = version.hour;
            last.minute = version.minute;
            last.second = version.second;
            ArmHeldWrite(now, false);
            return;
        }
    }

    const int32 at = FindIndex(Header().id);
    version.id = Header().branch++;
    version.branch = at >= 0 ? mEntries[size_t(at)].branch : 0;
    version.flags = pluginChanged ? HistoryEntry::kPluginStateChanged : 0;
    version.data = std::move(data);
    version.plain = true;
    mEntries.push_back(std::move(version));
    Header().id = mEntries.back().id;

    if (mMemoryOnly == 0 && (now < mLastWriteTime || now >= mLastWriteTime + kWriteInterval)) {
        // A step that a continuous edit may still merge into waits for the next write.
        WriteHolding(true);
        mLastWriteTime = now;
        ArmHeldWrite(now, true);
    } else if (mMemoryOnly != 0 && mTemporaryMark < 0) {
        Purge();
    } else {
        ArmHeldWrite(now, false);
    }
}

bool History::HoldsImage(int32 id, const std::vector<uint8>& plain) {
    const int32 at = FindIndex(id);
    if (at < 0 || plain.empty())
        return false;
    const HistoryEntry& entry = mEntries[size_t(at)];
    std::vector<uint8> stored;
    bool scrambled = true;
    if (!entry.data.empty()) {
        stored = entry.data;
        scrambled = !entry.plain;
    } else {
        const int64 size = mHistoryFolder.empty() ? -1 : ReadWholeFile(DataPath(id), stored, kMaxDataSize);
        if (size <= 0)
            return false;
        stored.resize(size_t(size));
    }
    if (stored.size() != plain.size())
        return false;
    if (scrambled)
        ScrambleBuffer(stored.data(), uint32(stored.size()));
    // The image opens with its chunk header, its version, the name and the composer, then the time it
    // was written (six numbers), which two writes of one composition do not share.
    size_t time = plain.size();
    size_t p = 12;
    for (int32 text = 0; text < 2 && p < plain.size(); ++text) {
        while (p < plain.size() && plain[p] != 0)
            ++p;
        ++p;
    }
    if (p + 24 <= plain.size())
        time = p;
    const size_t after = std::min(plain.size(), time + 24);
    return std::equal(plain.begin(), plain.begin() + std::ptrdiff_t(time), stored.begin()) &&
           std::equal(plain.begin() + std::ptrdiff_t(after), plain.end(),
                      stored.begin() + std::ptrdiff_t(after));
}

// ---- reading ----

int32 History::ReadVersion(int32 target, Song* song, bool keepPluginStates) {
    const int32 at = FindIndex(target);
    if (at < 0 || song == nullptr)
        return -1;
    const HistoryEntry& entry = mEntries[size_t(at)];
    // An image still in memory as written is read where it lies (nothing changes it while the list's lock
    // is held). A scrambled one is restored into the history's own buffer, so the reader makes no copy of
    // a long image (one that was not scrambled comes out marked, and the reader restores it).
    int64 size = 0;
    const uint8* bytes = mReadBuffer.data();
    if (!entry.data.empty() && entry.plain) {
        size = int64(entry.data.size());
        bytes = entry.data.data();
    } else if (!entry.data.empty()) {
        size = int64(entry.data.size());
        if (size > int64(INT32_MAX))
            return -1;
        if (int64(mReadBuffer.size()) < size)
            mReadBuffer.resize(size_t(size) + 4096);
        bytes = mReadBuffer.data();
        ScrambleBufferInto(entry.data.data(), mReadBuffer.data(), uint32(size));
    } else if (!mHistoryFolder.empty()) {
        size = ReadWholeFile(DataPath(target), mReadBuffer, kMaxDataSize);
        bytes = mReadBuffer.data();
        if (size > 0)
            ScrambleBuffer(mReadBuffer.data(), uint32(size));
    }
    if (size <= 0 || size > int64(INT32_MAX))
        return -1;
    CxBuffer image(bytes, int32(size));
    if (keepPluginStates)
        song->SetKeepInstrumentStates(true);
    const int32 result = song->Read(image);
    song->SetKeepInstrumentStates(false);
    // The current version moves only when its image was taken.
    if (result == 0)
        Header().id = target;
    return result;
}

int32 History::Undo(Song* song) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!HasList())
        return -1;
    const int32 current = Header().id;
    const int32 at = FindIndex(current);
    const int32 target = Predecessor(current);
    if (at < 0 || target < 0)
        return -1;
    const bool keep = (mEntries[size_t(at)].flags & HistoryEntry::kPluginStateChanged) == 0;
    return ReadVersion(target, song, keep);
}

int32 History::Redo(Song* song) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!HasList())
        return -1;
    const int32 target = Successor(Header().id);
    if (target < 0)
        return -1;
    const bool keep = (mEntries[size_t(FindIndex(target))].flags & HistoryEntry::kPluginStateChanged) == 0;
    return ReadVersion(target, song, keep);
}

int32 History::GoToVersion(int32 id, Song* song) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!HasList() || FindIndex(id) < 0)
        return -1;
    return ReadVersion(id, song, false);
}

// ---- removing ----

void History::DeleteVersionsAfter(int32 id, int32 depth) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    const int32 at = FindIndex(id);
    if (at < 0)
        return;
    const int32 branch = mEntries[size_t(at)].branch;
    const int32 current = Header().id;
    for (size_t i = size_t(at) + 1; i < mEntries.size(); ++i) {
        HistoryEntry& entry = mEntries[i];
        if (entry.id == current)
            Header().id = id;
        if (entry.id > id && entry.branch == branch)
            entry.flags |= HistoryEntry::kMarked;
        if ((entry.flags & HistoryEntry::kBranchStart) != 0 && entry.id > id) {
            const int32 fork = FindIndex(entry.branch);
            if (fork >= 0 && (mEntries[size_t(fork)].flags & HistoryEntry::kMarked) != 0) {
                DeleteVersionsAfter(entry.id, depth + 1);
                mEntries[i].flags |= HistoryEntry::kMarked;
            }
        }
    }
    if (depth == 0 && mEntries.size() > 1)
        RemoveMarked();
}

int32 History::DeleteVersionsBefore(int32 id) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!HasList() || FindIndex(id) < 0)
        return -1;
    if (!Descends(Header().id, id))
        return -1;
    for (size_t i = 1; i < mEntries.size(); ++i) {
        if (!Descends(mEntries[i].id, id))
            mEntries[i].flags |= HistoryEntry::kMarked;
    }
    RemoveMarked();
    return 0;
}

void History::DeleteVersion(int32 id) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!HasList() || id == Header().id)
        return;
    const int32 at = FindIndex(id);
    if (at < 0)
        return;
    mEntries[size_t(at)].flags |= HistoryEntry::kMarked;
    RemoveMarked();
}

void History::BeginTemporary() {
    std::lock_guard store(mStoreMutex);
    StorePending();
    mTemporaryMark = HasList() ? Header().id : -1;
    mSavedMemoryOnly = mMemoryOnly;
    mMemoryOnly = 1;
}

void History::EndTemporary() {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (mTemporaryMark < 0)
        return;
    if (FindIndex(mTemporaryMark) >= 0)
        DeleteVersionsAfter(mTemporaryMark, 0);
    mMemoryOnly = mSavedMemoryOnly;
    mTemporaryMark = -1;
}

// ---- queries ----

int32 History::CountVersions() {
    std::lock_guard store(mStoreMutex);
    StorePending();
    return int32(mEntries.size()) - 1;
}

int32 History::GetVersionInfo(int32 n, uint8* year, uint8* month, uint8* day, uint8* hour, uint8* minute,
                              uint8* second, std::string* description, int32* id, int32* branch) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (n < 0 || n >= CountVersions())
        return -1;
    const HistoryEntry& entry = mEntries[size_t(n) + 1];
    if (year != nullptr)
        *year = entry.year;
    if (month != nullptr)
        *month = entry.month;
    if (day != nullptr)
        *day = entry.day;
    if (hour != nullptr)
        *hour = entry.hour;
    if (minute != nullptr)
        *minute = entry.minute;
    if (second != nullptr)
        *second = entry.second;
    if (description != nullptr)
        description->assign(entry.description);
    if (id != nullptr)
        *id = entry.id;
    if (branch != nullptr)
        *branch = entry.branch;
    return 0;
}

int32 History::CurrentVersionId() {
    std::lock_guard store(mStoreMutex);
    StorePending();
    return HasList() ? Header().id : -1;
}

int32 History::LastVersionId() {
    std::lock_guard store(mStoreMutex);
    StorePending();
    return HasList() ? Header().branch - 1 : -1;
}

int32 History::IndexOfVersion(int32 id) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    return FindIndex(id);
}

int32 History::NextVersion(int32 id) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!HasList())
        return -1;
    return Successor(id < 0 ? Header().id : id);
}

int32 History::PreviousVersion(int32 id) {
    std::lock_guard store(mStoreMutex);
    StorePending();
    if (!HasList())
        return -1;
    return Predecessor(id < 0 ? Header().id : id);
}
