/*
 * Works out the settings path, reads the message stored there and writes it back. Construction
 * runs in a fixed order: missing folders, then the path, then Load, which opens that path.
 * Afterwards the values live only in the base message; setters and defaulted getters change it in
 * memory, and the disk is touched again by Save. Each setter removes and adds under one Guard, so
 * another thread that takes the lock does not find the key missing in between.
 */
#include "CORVEX/UtilityKit/CxSettings.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Platform/Folders.h"

CxSettings::CxSettings(const char* fileName, const char* folder, bool createFolders)
    : CxMessage(kCxSettingsCode), mFileName(fileName), mFolder(folder), mHasFolder(folder != nullptr) {
    if (mHasFolder && createFolders)
        CreateFolders();
    what = kCxSettingsCode;
    BuildPath();
    Load();
}

CxSettings::~CxSettings() {
    // Save takes the lock itself. Its result cannot be reported from here, so a caller that must
    // know whether the write succeeded calls Save beforehand.
    Save();
    // Emptied under the lock: a panel closing on another thread may be writing its message in.
    Guard guard(SharedLock());
    MakeEmpty();
}

std::recursive_mutex& CxSettings::SharedLock() {
    // Never destroyed: a context may write its preferences during static destruction.
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

// Visits the folder's levels from the top and creates each missing one inside the level above it.
void CxSettings::CreateFolders() const {
    std::string folder = NativePath(mFolder.Text());
    if (folder.empty() || CxFile(folder.c_str(), kCxFileReadWrite).InitCheck() == 0)
        return;
    size_t previous = std::string::npos;
    size_t position = 0;
    while (position <= folder.size()) {
        // The first search starts at index 1 so that a leading '/' does not end an empty level.
        // For "/x/y" the passes create "x" in "/" and then "y" in "/x"; for "a/b" they create "a"
        // in "." and "b" in "a". Doubled or trailing separators give an empty name, which is
        // skipped.
        size_t separator = folder.find('/', position == 0 ? 1 : position);
        size_t end = separator == std::string::npos ? folder.size() : separator;
        std::string level = folder.substr(0, end);
        size_t nameStart = previous == std::string::npos ? (folder[0] == '/' ? 1 : 0) : previous + 1;
        std::string name = end > nameStart ? folder.substr(nameStart, end - nameStart) : std::string();
        if (!name.empty()) {
            CxFile probe(level.c_str(), kCxFileReadWrite);
            if (probe.InitCheck() != 0 || !probe.Exists()) {
                std::string parent = previous == std::string::npos ? (folder[0] == '/' ? "/" : ".")
                                     : previous == 0               ? "/"
                                                                   : folder.substr(0, previous);
                CxFile(parent.c_str(), kCxFileReadWrite).CreateDirectory(name.c_str(), nullptr);
            }
        }
        if (separator == std::string::npos)
            break;
        previous = separator;
        position = separator + 1;
    }
}

void CxSettings::BuildPath() {
    // Only the first component is cut, not everything up to the last separator: a converted name
    // "App/ui/main" leaves "ui/main".
    std::string name = NativePath(mFileName.Text());
    size_t separator = name.find('/');
    if (separator != std::string::npos)
        name = name.substr(separator + 1);
    std::string folder = mHasFolder ? NativePath(mFolder.Text()) : Folders::DataFolder() + "/Settings";
    // Dropping the trailing separator keeps the join below to a single '/'. The folder "/" becomes
    // empty here and still gives "/name".
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    mPath.SetTo((folder + "/" + name).c_str());
}

const char* CxSettings::Path() {
    BuildPath();
    return mPath.Text();
}

void CxSettings::Load() {
    // Failure is assumed first, so the early return below leaves -1 without setting it.
    mStatus = -1;
    // Reading needs no write access: a read-only settings file still loads.
    CxFile file(mPath, kCxFileReadOnly);
    if (file.InitCheck() != 0 || !file.IsFile())
        return;
    const int64 expected = file.GetSize();
    void* block = nullptr;
    int64 got = -1;
    // The tests run from left to right and each one guards the next: the byte count must match the
    // size taken before the read, and an empty file never reaches Unflatten. The block stays ours
    // and is freed on both outcomes; free accepts null.
    if (file.ReadAll(&block, &got) == 0 && got == expected && got > 0 && Unflatten(block, uint32(got)) == 0)
        mStatus = 0;
    std::free(block);
    if (mStatus != 0) {
        MakeEmpty();
        what = kCxSettingsCode;
    }
}

int32 CxSettings::Save() {
    Guard guard(SharedLock());
    BuildPath();
    // Size and image are taken under one Guard, so the message cannot grow between the two calls.
    const uint32 size = FlattenedSize();
    // The extra byte keeps the vector non-empty, so data() points at real storage even for size 0;
    // it is not written to the file.
    std::vector<uint8> image(size_t(size) + 1, 0);
    if (Flatten(image.data(), size) != 0)
        return -1;
    return WriteFileAtomically(mPath.Text(), image.data(), size) == int64(size) ? 0 : -1;
}

void CxSettings::SetString(const char* name, const char* text) {
    Guard guard(SharedLock());
    // The old fields go before the new text is added, so text must not be a pointer got from this
    // store's GetString.
    RemoveName(name);
    AddString(name, text, -1);
}

void CxSettings::SetInt32(const char* name, int32 value) {
    Guard guard(SharedLock());
    RemoveName(name);
    AddInt32(name, value, -1);
}

void CxSettings::SetFloat(const char* name, float value) {
    Guard guard(SharedLock());
    RemoveName(name);
    AddFloat(name, value, -1);
}

void CxSettings::SetMessage(const char* name, const CxMessage& message) {
    Guard guard(SharedLock());
    RemoveName(name);
    AddMessage(name, message, -1);
}

void CxSettings::SetRaw(const char* name, const void* data, int32 size) {
    Guard guard(SharedLock());
    RemoveName(name);
    // Null data or a size below 1 is passed on as length 0, so a negative size cannot turn into a
    // huge unsigned one.
    AddData(name, kCxTypeRaw, data, size > 0 && data != nullptr ? uint32(size) : 0, -1);
}

const char* CxSettings::GetString(const char* name, const char* defaultText) {
    Guard guard(SharedLock());
    const char* text = nullptr;
    // The Guard ends with the return while the pointer still refers to the store, so a caller with
    // concurrent writers holds its own Guard while using the text.
    if (FindString(name, &text, 0) == 0)
        return text;
    if (defaultText != nullptr)
        SetString(name, defaultText);
    return defaultText;
}

int32 CxSettings::GetInt32(const char* name, int32 defaultValue) {
    Guard guard(SharedLock());
    int32 value = 0;
    // The result of the search, not the value, tells a stored 0 from a missing key.
    if (FindInt32(name, &value, 0) == 0)
        return value;
    SetInt32(name, defaultValue);
    return defaultValue;
}

float CxSettings::GetFloat(const char* name, float defaultValue) {
    Guard guard(SharedLock());
    float value = 0;
    if (FindFloat(name, &value, 0) == 0)
        return value;
    SetFloat(name, defaultValue);
    return defaultValue;
}

int32 CxSettings::GetMessage(const char* name, CxMessage* message) const {
    Guard guard(SharedLock());
    return FindMessage(name, message, 0);
}

int32 CxSettings::GetRaw(const char* name, const void** data, int32* size) const {
    Guard guard(SharedLock());
    const void* bytes = nullptr;
    uint32 length = 0;
    if (FindData(name, kCxTypeRaw, &bytes, &length, 0) != 0)
        return -1;
    // Either output may be null; passing null for both just asks whether the name is there. On
    // failure neither is written.
    if (data != nullptr)
        *data = bytes;
    if (size != nullptr)
        *size = int32(length);
    return 0;
}
