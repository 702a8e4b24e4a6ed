// Instantiation: resolving the plug-in, sharing, constructing on the main thread, numbering, recording,
// starting and the user's messages for failed loads; and the folder scan.
#include "BaseClasses/Plugins/VSTiRoster.h"

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxFile.h"
#include "Platform/Folders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr const char* kProgressTitle = "Loading VST Plug-in";
constexpr const char* kCompanionPrefix = "Vellatone";
constexpr uint32 kRegisteredFlags = VSTiInstance::kAcceptInstrument;
constexpr uint32 kTemporaryFlags = VSTiInstance::kAcceptInstrument | VSTiInstance::kNoEditorWindow;

// Carries the arguments of a construction to the main thread and the new instance back, since
// RunOnMainThread passes just two integers.
struct CreateRequest {
    uint32 loadFlags;
    const char* path;
    VSTiInstance* instance;
};

// Runs on the main thread and writes its result into the request that Create keeps on its stack.
void CreateCall(uint64 /*word*/, uint64 pointer) {
    auto* request = reinterpret_cast<CreateRequest*>(pointer);
    request->instance = new VSTiInstance(request->path, request->loadFlags);
}

// The audio engine's registration of a new instance; without an engine it starts with its defaults.
void StartCall(uint64 /*word*/, uint64 pointer) {
    auto* instance = reinterpret_cast<VSTiInstance*>(pointer);
    if (RTAudioEngine* engine = RTAudioEngine::Get())
        engine->AttachInstrument(instance);
    else
        instance->Start(0, 0);
}

// The length test leaves out a file named just ".so". "Synth.SO" passes, "libsynth.so.1" does not,
// as the suffix has to end the name.
bool EndsWithSharedObject(const char* name) {
    size_t length = std::strlen(name);
    return length > 3 && strcasecmp(name + length - 3, ".so") == 0;
}

} // namespace

// The final true makes the caller wait: the request lives in this stack frame and its instance
// field is read right after, so the call must have run before Create goes on. A non-null result
// may still have failed to load; callers check GetStatus.
VSTiInstance* VSTiRoster::Create(const char* path, uint32 loadFlags) {
    CreateRequest request{loadFlags, path, nullptr};
    RunOnMainThread(&CreateCall, 0, reinterpret_cast<uint64>(&request), true);
    return request.instance;
}

// Gives the full path to load and the bare file name used for messages, lookup and sharing. A null
// or empty path leaves both outputs untouched. When the lookup fails, fileName is already set
// though the result is false.
bool VSTiRoster::ResolvePath(const char* path, CxString* resolved, CxString* fileName) const {
    if (!path || !*path)
        return false;
    CxString text(path);
    *fileName = text.FileNamePart();
    // An absolute path is taken as it stands, with no check that the file exists; a missing file
    // shows up as a failed load. Any other path is looked up by its last part, so "sub/Synth.so"
    // is searched as "Synth.so".
    if (path[0] == '/') {
        *resolved = text;
        return true;
    }
    int32 option = 1;
    return mLookup && mLookup(fileName->Text(), resolved, &option) && resolved->Length() > 0;
}

// 0 means that the tracks of a composition share one instance of this plug-in, 1 that each gets
// its own. Without a lookup, or for a plug-in it does not know, the answer is 1; other non-zero
// options also become 1.
int32 VSTiRoster::CreateNewInstanceOption(const char* fileName) const {
    CxString path;
    int32 option = 1;
    if (!mLookup || !mLookup(fileName, &path, &option))
        return 1;
    return option == 0 ? 0 : 1;
}

// Picks the id under which an instance is recorded. An instance with neither song nor owner track
// takes its negative ownerTrack as its id and uses up no number.
int32 VSTiRoster::Number(Song* song, int32 ownerTrack) {
    if (!song && ownerTrack < 0)
        return ownerTrack;
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    int32 largest = 0;
    for (const VSTiInstanceRecord& record : mRecords)
        largest = std::max(largest, record.id);
    // Both bounds count: with ids 1, 2 and 5 recorded and mNextId 4 the result is 6 and mNextId
    // becomes 7. If 6 and 5 are then removed, the next is still 7, so a number a track may have
    // saved is not given to another instance.
    int32 number = std::max(largest + 1, mNextId);
    mNextId = number + 1;
    return number;
}

void VSTiRoster::Register(VSTiInstance* instance, int32 references, Song* song, int32 ownerTrack,
                          int32 number) {
    {
        // The lock covers the record alone and is released before the wait for the main thread,
        // which may itself need it for a call it is running.
        std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
        mRecords.push_back(VSTiInstanceRecord{instance, references, song, ownerTrack, number, {}});
        // A number read from a composition can lie ahead of the counter: registering 7 while
        // mNextId is 3 moves it to 8.
        mNextId = std::max(mNextId, number + 1);
    }
    RunOnMainThread(&StartCall, 0, reinterpret_cast<uint64>(instance), true);
}

void VSTiRoster::Report(const char* text) {
    // On a thread of its own: the hook may wait for the window, and the loader must not wait for it.
    if (gApplication)
        gApplication->ReportProgressAsync(CxString(kProgressTitle), CxString(text));
}

CxString VSTiRoster::LoadFailureText(int32 status, const char* fileName, bool fromInstanceFor) {
    const char* name = fileName ? fileName : "";
    switch (status) {
    case VSTiInstance::kCrashed:
        return CxString("Plug-in \"%s\" crashed during instantiation.\nPlease contact support.", name);
    case VSTiInstance::kEffectRefused:
        return CxString("Plug-in \"%s\" is a VST effect.\nPlease select a VST instrument.", name);
    case VSTiInstance::kLibraryFailed:
        return CxString("Error when loading plug-in \"%s\".\nWrong architecture?", name);
    case VSTiInstance::kNoEntry:
        return CxString("Plug-in \"%s\" entry point not found.\nNo VST instrument or wrong architecture.",
                        name);
    default:
        return fromInstanceFor
                   ? CxString("Error when instantiating plug-in \"%s\".\nPlease contact support.", name)
                   : CxString("Error when instantiating plug-in \"%s\".\nPlease select another instrument.",
                              name);
    }
}

// Without an instance the status says nothing, so kNoEffect is used, which falls to the general
// text in LoadFailureText.
void VSTiRoster::Alert(int32 status, VSTiInstance* instance, const char* fileName, bool fromInstanceFor) {
    CxString text = LoadFailureText(instance ? status : VSTiInstance::kNoEffect, fileName, fromInstanceFor);
    if (gApplication)
        gApplication->PostFields(kAlertMessage, {{"s:msg", text.Text()}});
}

// Returns an instance for a track, sharing a recorded one where the plug-in's option allows it, or
// else loads a new one. Null means that the path was not resolved or the load failed. With
// registerInstance false the new instance has no record, and the caller must delete it, as
// AddPlugin does.
VSTiInstance* VSTiRoster::InstanceFor(const char* path, bool registerInstance, Song* song, int32 ownerTrack) {
    CxString resolved;
    CxString fileName;
    if (!ResolvePath(path, &resolved, &fileName))
        return nullptr;
    // Temporary loads, with no song and a negative owner, skip the sharing, so that their caller
    // can delete what it gets without taking it from a track.
    if (song || ownerTrack >= 0) {
        if (CreateNewInstanceOption(fileName.Text()) == 0) {
            if (song)
                ownerTrack = -1;
            std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
            for (VSTiInstanceRecord& record : mRecords)
                if (record.song == song && record.instance &&
                    strcasecmp(record.instance->fileName.Text(), fileName.Text()) == 0) {
                    // Each sharing adds a reference, to be given back by a release. The owner
                    // becomes -1 because the instance no longer belongs to a single track.
                    ++record.referenceCount;
                    record.ownerTrack = -1;
                    return record.instance;
                }
        }
    }
    Report(fileName.Text());
    VSTiInstance* instance = Create(resolved.Text(), registerInstance ? kRegisteredFlags : kTemporaryFlags);
    Report(instance ? "Done." : "Failure.");
    int32 status = instance ? instance->GetStatus() : VSTiInstance::kNoEffect;
    if (instance && status == VSTiInstance::kLoaded) {
        if (registerInstance)
            Register(instance, 1, song, ownerTrack, Number(song, ownerTrack));
        return instance;
    }
    // AddPlugin passes kTemporarySilent when it adds plug-ins in bulk, where a message for each
    // failure would be in the way.
    if (ownerTrack != kTemporarySilent)
        Alert(status, instance, fileName.Text(), true);
    DeleteInstance(instance);
    return nullptr;
}

// Unlike InstanceFor, this makes a new instance even if one that could be shared is recorded. With
// referenced false the record starts at count 0: RelinkSong then counts the tracks it connects,
// and ReleaseUnused drops the record if there were none.
VSTiInstance* VSTiRoster::Instantiate(const char* path, bool registerInstance, Song* song, int32 ownerTrack,
                                      bool referenced, int32 number) {
    CxString resolved;
    CxString fileName;
    if (!ResolvePath(path, &resolved, &fileName))
        return nullptr;
    if (CreateNewInstanceOption(fileName.Text()) == 0 && song)
        ownerTrack = -1;
    Report(fileName.Text());
    VSTiInstance* instance = Create(resolved.Text(), kRegisteredFlags);
    Report(instance ? "Done." : "Failure.");
    int32 status = instance ? instance->GetStatus() : VSTiInstance::kNoEffect;
    if (instance && status == VSTiInstance::kLoaded) {
        // A number of 0 or more is kept as given, since RelinkSong finds an instance by comparing
        // its id with the one the track saved. A negative number asks for a fresh one.
        if (registerInstance)
            Register(instance, referenced ? 1 : 0, song, ownerTrack,
                     number < 0 ? Number(song, ownerTrack) : number);
        return instance;
    }
    Alert(status, instance, fileName.Text(), false);
    DeleteInstance(instance);
    return nullptr;
}

VSTiInstance* InstantiateVSTi(const char* path, bool registerInstance, Song* song, int32 ownerTrack,
                              bool referenced, int32 number) {
    return VSTiRoster::Get()->Instantiate(path, registerInstance, song, ownerTrack, referenced, number);
}

// Appends to mFound without clearing it. Depth counts the levels below this folder: 0 lists its
// own files, 1 its direct subfolders too.
void VSTiRoster::ScanFolder(const char* folder, int32 depth) {
    if (!folder)
        return;
    CxFile directory(folder);
    char name[kCxFileNameBufferSize];
    bool isDirectory = false;
    std::vector<std::string> folders;
    for (int32 got = directory.GetFirstEntry(name, nullptr, &isDirectory); got == 0;
         got = directory.GetNextEntry(name, &isDirectory)) {
        std::string path = std::string(folder) + "/" + name;
        if (isDirectory) {
            // The dot test skips hidden folders and also "." and "..", which would lead the scan
            // back into itself or upwards.
            if (name[0] != '.' && depth > 0)
                folders.push_back(path);
        } else if (EndsWithSharedObject(name) &&
                   std::strncmp(name, kCompanionPrefix, std::strlen(kCompanionPrefix)) != 0) {
            mFound.push_back(path);
        }
    }
    // Subfolders come after the whole listing, so a folder's own plug-ins stand before those below
    // it.
    for (const std::string& sub : folders)
        ScanFolder(sub.c_str(), depth - 1);
}

// The pointer belongs to mFound and is valid until the list is next changed.
const char* VSTiRoster::FoundPluginAt(int32 index) const {
    return index >= 0 && size_t(index) < mFound.size() ? mFound[size_t(index)].c_str() : nullptr;
}

namespace {

// stat follows links, so a link to a folder counts as one.
bool IsFolder(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

// The order is the priority: VST_PATH first, then the home folders, then the system ones.
// ProbeDefaultVSTiFolder takes the first that exists.
std::vector<std::string> VSTiRoster::PluginFolders() {
    std::vector<std::string> candidates;
    if (const char* list = std::getenv("VST_PATH")) {
        std::string folders(list);
        // Empty parts are skipped: "/a::/b" gives "/a" and "/b". After the last part start is size
        // + 1, which ends the loop.
        for (size_t start = 0; start <= folders.size();) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            if (end > start)
                candidates.push_back(folders.substr(start, end - start));
            start = end + 1;
        }
    }
    const std::string home = Folders::Home();
    if (!home.empty()) {
        candidates.push_back(home + "/.vst");
        candidates.push_back(home + "/.lxvst");
    }
    candidates.push_back("/usr/local/lib/vst");
    candidates.push_back("/usr/lib/vst");
    std::vector<std::string> folders;
    for (std::string& candidate : candidates) {
        // Trailing slashes go before the comparison, so "/usr/lib/vst/" and "/usr/lib/vst" count
        // as one folder; a lone "/" stays.
        while (candidate.size() > 1 && candidate.back() == '/')
            candidate.pop_back();
        if (IsFolder(candidate) && std::find(folders.begin(), folders.end(), candidate) == folders.end())
            folders.push_back(candidate);
    }
    return folders;
}

void VSTiRoster::ScanPluginFolders() {
    ClearFoundPlugins();
    for (const std::string& folder : PluginFolders())
        ScanFolder(folder.c_str(), kScanDepth);
    // A folder listed twice under different names (a link) gives its plug-ins once.
    std::vector<std::string> unique;
    // Nested folders give the same path twice: with "/a" and "/a/b" both listed, "/a/b/x.so" is
    // found again if the scan of "/a" reaches it. The first place is kept.
    for (const std::string& path : mFound)
        if (std::find(unique.begin(), unique.end(), path) == unique.end())
            unique.push_back(path);
    mFound.swap(unique);
}

void ProbeDefaultVSTiFolder(CxString* folder) {
    if (!folder)
        return;
    std::vector<std::string> folders = VSTiRoster::PluginFolders();
    *folder = folders.empty() ? "" : folders.front().c_str();
}
