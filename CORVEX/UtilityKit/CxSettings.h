#pragma once
// CxSettings: the application's persistent settings, one 'Pref' message read from its file when the
// store is built and written back, as the message's flattened image, by Save and by the destructor.
// Every key holds one value: each setter removes every field of the name first. Getters with a default
// store the default when the key is missing, so every key asked for appears in the next file.
//
// The file is replaced as a whole (a temporary file in the same folder, flushed and renamed over it), so
// a failed or interrupted save leaves the previous file as it was.
//
// The store is shared by every thread that opens or closes a panel: the contexts under the application's
// keep their messages in it and write them back as they go, wherever they go. The store and every
// preference message headed for it are therefore read and written under the one process-wide lock,
// SharedLock: the store's own members take it; a write through CxMessage's members holds a Guard.

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <mutex>

constexpr uint32 kCxSettingsCode = FourCC("Pref");

class CxSettings : public CxMessage {
public:
    // The file is fileName's text after its first separator ('/' or '\\'), or the whole name, inside
    // folder; without a folder, inside the data folder's "Settings" folder. With createFolders, the
    // missing levels of folder are created first. InitCheck tells whether the file was read.
    CxSettings(const char* fileName, const char* folder, bool createFolders);
    // Saves, then releases the message.
    ~CxSettings() override;

    // Innermost: nothing that waits on another lock or thread runs while it is held. Recursive, so a
    // getter that stores its default can call the setter.
    static std::recursive_mutex& SharedLock();
    using Guard = std::lock_guard<std::recursive_mutex>;

    CxSettings(const CxSettings&) = delete;
    CxSettings& operator=(const CxSettings&) = delete;

    // 0 when the file was read and accepted at construction; -1 when it was missing, unreadable, empty,
    // larger than 256 MiB or damaged (the store is then empty).
    int32 InitCheck() const { return mStatus; }

    // Writes the file; 0, or -1 when it could not be written completely (the old file then stays).
    int32 Save();

    // The file's full path; valid while the store lives.
    const char* Path();

    void SetString(const char* name, const char* text);
    void SetInt32(const char* name, int32 value);
    void SetFloat(const char* name, float value);
    // Stores a copy; the caller keeps its message.
    void SetMessage(const char* name, const CxMessage& message);
    void SetRaw(const char* name, const void* data, int32 size);

    // The first text of the name (pointing into the store, valid until it next changes). When there is
    // none: the default is stored and returned itself, or, without a default, null and nothing stored.
    const char* GetString(const char* name, const char* defaultText);
    int32 GetInt32(const char* name, int32 defaultValue);
    float GetFloat(const char* name, float defaultValue);
    // 0 and a copy of the nested message in *message, or -1; nothing is stored.
    int32 GetMessage(const char* name, CxMessage* message) const;
    // 0 with a pointer into the store and the size, or -1; nothing is stored.
    int32 GetRaw(const char* name, const void** data, int32* size) const;

private:
    void CreateFolders() const;
    void BuildPath();
    void Load();

    CxString mFileName;
    CxString mFolder;
    bool mHasFolder;
    int32 mStatus = 0;
    CxString mPath;
};
