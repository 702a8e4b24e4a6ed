/*
 * Keeps the name-sorted plug-in list and the reference-counted records of plug-in instances, and
 * carries calls on those instances over to the main thread. Searches for a record run under
 * mInstanceLock, while small free functions, handed to RunOnMainThread with two 64-bit words as
 * arguments, do the work on the instance itself. State requests that are waited for live on the
 * caller's stack; a delayed restore is copied into a shared list and found again by token. The
 * last release removes the record first and lets go of the lock before it waits for the deletion.
 */
#include "BaseClasses/Plugins/VSTiRoster.h"

#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Platform/DebugOutput.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>

namespace {

// A plug-in whose restore must wait: its state reaches it this long after the call.
constexpr int64 kLaterStateDelay = 1000000;
constexpr const char* kLaterStatePlugin = "Battery";

// States waiting for their later restore. The posted call carries only the token, so a deleted
// instance's entries (and the roster's at shut-down) are dropped here and the call then finds nothing.
struct LaterState {
    // Taken from a counter raised before use, so the first token is 1 and each waiting entry has
    // its own.
    uint64 token;
    VSTiInstance* instance;
    // Checked together with the pointer, because a later instance may be given the same address.
    uint32 serial;
    std::vector<uint8> data;
};
std::mutex gLaterMutex;
std::vector<LaterState> gLaterStates;
uint64 gNextLaterToken = 0;

// A null instance empties the whole list; otherwise all entries of that instance go, since several
// restores may be waiting for it.
void CancelLaterStates(VSTiInstance* instance) {
    std::lock_guard<std::mutex> guard(gLaterMutex);
    std::erase_if(gLaterStates,
                  [&](const LaterState& later) { return !instance || later.instance == instance; });
}

void SetStateLaterCall(uint64 /*size*/, uint64 token) {
    LaterState later;
    {
        std::lock_guard<std::mutex> guard(gLaterMutex);
        auto found = std::find_if(gLaterStates.begin(), gLaterStates.end(),
                                  [&](const LaterState& entry) { return entry.token == token; });
        if (found == gLaterStates.end())
            return;
        // The entry is moved out and the lock released before SetState runs. gLaterMutex is not
        // recursive, so a path from SetState back to SetPluginState or CancelLaterStates on this
        // thread would deadlock under it.
        later = std::move(*found);
        gLaterStates.erase(found);
    }
    if (VSTiInstance::IsLive(later.instance, later.serial))
        later.instance->SetState(later.data.data(), int32(later.data.size()));
}

// After the later states: the roster's destructor, which may run at exit, drops them.
std::unique_ptr<VSTiRoster> gRoster;
std::mutex gRosterMutex;
std::atomic<VSTiRoster*> gExistingRoster{nullptr};

// Serves both directions: reading fills state, restoring uses data and size. It owns nothing, so
// the caller must wait until the call has run.
struct StateRequest {
    VSTiInstance* instance;
    std::vector<uint8>* state;
    const uint8* data;
    int32 size;
};

// Waiting restores are dropped and the editor is closed while the object still exists, so the
// delete must stay last.
void DeleteInstanceCall(uint64 /*word*/, uint64 pointer) {
    auto* instance = reinterpret_cast<VSTiInstance*>(pointer);
    if (!instance)
        return;
    CancelLaterStates(instance);
    instance->CloseEditorWindow();
    delete instance;
}

void SelectProgramCall(uint64 word, uint64 pointer) {
    auto* instance = reinterpret_cast<VSTiInstance*>(pointer);
    // An asynchronous call may arrive after the instance is gone.
    if (instance && VSTiRoster::Get()->ContainsInstance(instance))
        instance->SetProgram(int32(word));
}

void GetStateCall(uint64 /*word*/, uint64 pointer) {
    auto* request = reinterpret_cast<StateRequest*>(pointer);
    request->instance->GetState(*request->state);
}

void SetStateCall(uint64 /*word*/, uint64 pointer) {
    auto* request = reinterpret_cast<StateRequest*>(pointer);
    request->instance->SetState(request->data, request->size);
}

bool EqualsIgnoringCase(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

// room counts the terminator and must be at least 1: a 128-byte field keeps 127 characters. A null
// source gives an empty text.
void CopyCut(char* to, size_t room, const char* from) {
    std::strncpy(to, from ? from : "", room - 1);
    to[room - 1] = 0;
}

} // namespace

VSTiRoster::VSTiRoster() {
    // Started in the body, when all members are constructed, because IdleLoop uses the mutexes,
    // the shown list and mQuit at once.
    mIdleThread = std::thread(&VSTiRoster::IdleLoop, this);
}

VSTiRoster::~VSTiRoster() {
    // The thread has to be joined before any member goes: it reads them, and destroying a joinable
    // std::thread ends the program.
    StopIdleThread();
    CancelLaterStates(nullptr);
}

// The settings count only for the call that creates the roster; later calls ignore them and return
// the existing one.
VSTiRoster* VSTiRoster::Get(const CxMessage* settings) {
    std::lock_guard<std::mutex> guard(gRosterMutex);
    if (gRoster)
        return gRoster.get();
    gRoster.reset(new VSTiRoster());
    gExistingRoster.store(gRoster.get());
    if (settings) {
        // The index ties the three values of an entry together. The first index without a path
        // ends the list, while a missing name or info only gets a placeholder.
        for (int32 i = 0;; ++i) {
            const char* path = nullptr;
            if (settings->FindString("path", &path, i) != 0 || !path)
                break;
            const char* name = nullptr;
            const char* info = nullptr;
            if (settings->FindString("name", &name, i) != 0 || !name)
                name = "<unnamed>";
            if (settings->FindString("info", &info, i) != 0 || !info)
                info = "<no info>";
            gRoster->AddPluginEntry(name, info, path);
        }
    }
    return gRoster.get();
}

void VSTiRoster::Delete() {
    std::lock_guard<std::mutex> guard(gRosterMutex);
    // Cleared first, so that Existing stops handing out the pointer before destruction begins.
    // Joining the idle thread with gRosterMutex held cannot deadlock, as IdleLoop does not take
    // that mutex.
    gExistingRoster.store(nullptr);
    gRoster.reset();
}

VSTiRoster* VSTiRoster::Existing() {
    return gExistingRoster.load();
}

// The pointer leads into the vector, so the next AddPluginEntry may move or replace what it points
// to.
const VSTiPluginEntry* VSTiRoster::PluginAt(int32 index) const {
    return index >= 0 && size_t(index) < mPlugins.size() ? &mPlugins[size_t(index)] : nullptr;
}

// Re-sorts after each insertion, so indices taken earlier may name other entries afterwards. Equal
// names keep their order of insertion, and duplicates are not filtered out.
void VSTiRoster::AddPluginEntry(const char* name, const char* info, const char* path) {
    VSTiPluginEntry entry;
    CopyCut(entry.name, sizeof entry.name, name);
    CopyCut(entry.info, sizeof entry.info, info);
    CopyCut(entry.path, sizeof entry.path, path);
    mPlugins.push_back(entry);
    std::stable_sort(
        mPlugins.begin(), mPlugins.end(),
        [](const VSTiPluginEntry& a, const VSTiPluginEntry& b) { return strcasecmp(a.name, b.name) < 0; });
}

void VSTiRoster::StorePluginList(CxMessage* settings) const {
    if (!settings)
        return;
    for (const VSTiPluginEntry& entry : mPlugins) {
        settings->AddString("path", entry.path);
        settings->AddString("name", entry.name);
        settings->AddString("info", entry.info);
    }
}

// Matches against the stored path, not the display name. Text with a slash or backslash must equal
// the whole path, other text just its file name; the first match in list order wins.
int32 VSTiRoster::FindPluginIndex(const char* name) const {
    if (!name)
        return -1;
    const bool isPath = std::strchr(name, '/') || std::strchr(name, '\\');
    for (size_t i = 0; i < mPlugins.size(); ++i) {
        CxString path(mPlugins[i].path);
        if (isPath ? EqualsIgnoringCase(path.Text(), name)
                   : EqualsIgnoringCase(path.FileNamePart().Text(), name))
            return int32(i);
    }
    return -1;
}

// Chooses between a direct call and the queue. On the main thread a waited call runs directly even
// with a due time, since waiting there would block the thread that empties the queue. While the
// main thread id is still 0, a waited call runs directly and an unwaited one is queued.
bool VSTiRoster::RunOnMainThread(void (*function)(uint64, uint64), uint64 word, uint64 pointer, bool wait,
                                 int64 dueTime) {
    CxApplication* application = gApplication;
    const bool onMainThread = application && application->MainThreadId() == CurrentThreadId();
    // A call due later is queued even from the main thread, so that it waits for its time.
    if (!application || (onMainThread && (wait || dueTime == 0)) ||
        (application->MainThreadId() == 0 && wait)) {
        // No main loop runs that could take the call: the calling thread is the only one there is.
        function(word, pointer);
        return true;
    }
    auto call = std::make_unique<MainThreadCall>();
    call->firstArgument = word;
    call->secondArgument = pointer;
    call->function = function;
    call->dueTime = dueTime;
    std::unique_ptr<CallCompletion> completion;
    if (wait) {
        completion = std::make_unique<CallCompletion>();
        // The call holds a plain pointer to the completion in this frame, so the function must not
        // return before Wait does.
        call->completion = completion.get();
    }
    application->AddMainThreadCall(std::move(call));
    // A refused call is cancelled, which releases the wait as well.
    return wait ? completion->Wait() : true;
}

// The song and owner track may be null when not wanted. For an index out of range they are left
// untouched.
VSTiInstance* VSTiRoster::InstanceAt(int32 index, Song** song, int32* ownerTrack) const {
    if (index < 0 || size_t(index) >= mRecords.size())
        return nullptr;
    const VSTiInstanceRecord& record = mRecords[size_t(index)];
    if (song)
        *song = record.song;
    if (ownerTrack)
        *ownerTrack = record.ownerTrack;
    return record.instance;
}

VSTiInstance* VSTiRoster::InstanceRecordAt(int32 index, int32* id, Song** song, int32* ownerTrack) const {
    if (index >= 0 && size_t(index) < mRecords.size() && id)
        *id = mRecords[size_t(index)].id;
    return InstanceAt(index, song, ownerTrack);
}

bool VSTiRoster::ContainsInstance(VSTiInstance* instance) {
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    return std::any_of(mRecords.begin(), mRecords.end(),
                       [&](const auto& r) { return r.instance == instance; });
}

void VSTiRoster::AddReference(VSTiInstance* instance) {
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    for (VSTiInstanceRecord& record : mRecords)
        if (record.instance == instance) {
            ++record.referenceCount;
            return;
        }
}

void VSTiRoster::ReleaseInstance(VSTiInstance* instance) {
    if (!instance)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
        auto found = std::find_if(mRecords.begin(), mRecords.end(),
                                  [&](const auto& r) { return r.instance == instance; });
        if (found == mRecords.end()) {
            // An over-release must not delete twice.
            DebugOutput("VSTiRoster: release of an instance without a record ignored\n");
            return;
        }
        if (--found->referenceCount >= 1)
            return;
        // With the record gone, ContainsInstance answers false, so a program change that is still
        // queued skips the instance.
        mRecords.erase(found);
    }
    // Called outside the lock scope above: the main thread may first have to run a queued
    // SelectProgramCall, which needs mInstanceLock.
    RunOnMainThread(&DeleteInstanceCall, 0, reinterpret_cast<uint64>(instance), true);
}

void VSTiRoster::CloseAllInstances() {
    std::vector<VSTiInstanceRecord> records;
    {
        std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
        // Takes all records at once, whatever their reference counts, so the deletions run without
        // the lock and a later ReleaseInstance finds no record to delete again.
        records.swap(mRecords);
    }
    for (const VSTiInstanceRecord& record : records)
        DeleteInstance(record.instance);
}

void VSTiRoster::DeleteInstance(VSTiInstance* instance) {
    if (instance)
        RunOnMainThread(&DeleteInstanceCall, 0, reinterpret_cast<uint64>(instance), true);
}

VSTiInstance* VSTiRoster::FindInstanceById(int32 id) {
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    for (const VSTiInstanceRecord& record : mRecords)
        if (record.id == id)
            return record.instance;
    return nullptr;
}

int32 VSTiRoster::InstanceId(VSTiInstance* instance) {
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    for (const VSTiInstanceRecord& record : mRecords)
        if (instance && record.instance == instance)
            return record.id;
    return 0;
}

int32 VSTiRoster::ReferenceCount(VSTiInstance* instance) {
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    for (const VSTiInstanceRecord& record : mRecords)
        if (record.instance == instance)
            return record.referenceCount;
    return -1;
}

int32 VSTiRoster::OwnerTrack(VSTiInstance* instance) {
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    for (const VSTiInstanceRecord& record : mRecords)
        if (record.instance == instance)
            return record.ownerTrack;
    return 0;
}

// Reads the counter without advancing it, so two calls in a row may return the same id.
int32 VSTiRoster::NextId() {
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    return mNextId;
}

void VSTiRoster::AssignInstanceById(int32 id, Song* song, int32 ownerTrack) {
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    for (VSTiInstanceRecord& record : mRecords)
        if (record.id == id) {
            record.song = song;
            record.ownerTrack = ownerTrack;
            return;
        }
}

// Gives the 1-based place among the song's instances of the same plug-in, or 0 when it is the only
// one or has no record. With records A, B, C of one plug-in, C gives 3; with A alone, A gives 0.
int32 VSTiRoster::InstanceIndex(VSTiInstance* instance, Song* song) {
    if (!instance)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    int32 counted = 0;
    int32 position = 0;
    for (const VSTiInstanceRecord& record : mRecords) {
        if (!record.instance)
            break;
        if (record.song == song && record.instance->uniqueID == instance->uniqueID) {
            ++counted;
            if (record.instance == instance)
                position = counted;
        }
        // The place is fixed once found, and a second instance is enough to know that a number is
        // needed.
        if (position > 0 && counted >= 2)
            break;
    }
    return counted >= 2 ? position : 0;
}

void VSTiRoster::PostProgram(VSTiInstance* instance, int32 program) {
    // Going through uint32 keeps the sign from filling the upper half: -1 travels as 0xFFFFFFFF
    // and SelectProgramCall turns it back into -1.
    if (instance)
        RunOnMainThread(&SelectProgramCall, uint64(uint32(program)), reinterpret_cast<uint64>(instance),
                        false);
}

// True means that the call ran, not that the plug-in delivered data. The vector is cleared first,
// so a null instance or a refused call leaves it empty.
bool VSTiRoster::GetPluginState(VSTiInstance* instance, std::vector<uint8>& state) {
    state.clear();
    if (!instance)
        return false;
    StateRequest request{instance, &state, nullptr, 0};
    return RunOnMainThread(&GetStateCall, 0, reinterpret_cast<uint64>(&request), true);
}

void VSTiRoster::SetPluginState(VSTiInstance* instance, const uint8* data, int32 size) {
    if (!instance || !data || size <= 0)
        return;
    // A case-sensitive match anywhere in the file name.
    if (std::strstr(instance->fileName.Text(), kLaterStatePlugin)) {
        // This plug-in takes its state only a while after loading; the caller may free its data at once.
        uint64 token = 0;
        {
            std::lock_guard<std::mutex> guard(gLaterMutex);
            token = ++gNextLaterToken;
            // Stored before the call is posted, so the token can be found whenever the call runs.
            gLaterStates.push_back(
                LaterState{token, instance, instance->serial, std::vector<uint8>(data, data + size)});
        }
        RunOnMainThread(&SetStateLaterCall, uint64(uint32(size)), token, false,
                        SystemTime() + kLaterStateDelay);
        return;
    }
    // The data is not copied here; waiting for the call keeps both the request and the caller's
    // buffer valid.
    StateRequest request{instance, nullptr, data, size};
    RunOnMainThread(&SetStateCall, uint64(uint32(size)), reinterpret_cast<uint64>(&request), true);
}
