/*
 * Serves companion plug-ins in other processes through one shared memory block and named
 * semaphores. Loop waits on its own thread for a request post; Serve reads the request from the
 * block, carries it out, writes any answer back and releases the reply port of the client that
 * asked. The client table is guarded by mTableLock, the key codes by mQueueLock and the list of
 * quit checks by mQuitCheckLock. Start makes the block and semaphores before the thread that uses
 * them, and Stop ends the threads before it lets them go. The free functions at the end share one
 * bridge under gBridgeLock.
 */
#include "BaseClasses/Audio/PluginBridge.h"

#include "BaseClasses/Audio/BridgeNames.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Platform/DebugOutput.h"
#include "Platform/NamedSemaphore.h"
#include "Platform/SharedBlock.h"

#include <algorithm>
#include <cstdio>

using namespace BridgeBlock;

namespace {

// Registrations beyond this many live clients are dropped: each holds an open semaphore.
constexpr size_t kMaxClients = 1024;
// Longer host blocks than this are not real; it keeps the block arithmetic far from overflow.
constexpr int32 kMaxBlockFrames = 1 << 20;
constexpr size_t kMaxQueuedKeys = 4096;
constexpr int32 kProcessorPriority = 110;
constexpr int32 kAsyncPriority = 10;

class NamedReplyPort : public BridgeReplyPort {
public:
    explicit NamedReplyPort(std::unique_ptr<NamedSemaphore> semaphore) : mSemaphore(std::move(semaphore)) {}
    void Release() override { mSemaphore->Post(); }

private:
    std::unique_ptr<NamedSemaphore> mSemaphore;
};

// The companion makes its reply semaphore under the name BridgeNames gives it.
class NamedReplyPorts : public BridgeReplyPorts {
public:
    explicit NamedReplyPorts(std::string prefix) : mPrefix(std::move(prefix)) {}
    // Null when the semaphore cannot be opened; Register then refuses a new client, or leaves a
    // known one with its old port.
    std::unique_ptr<BridgeReplyPort> Open(uint32 processId, uint64 token) override {
        auto semaphore = std::make_unique<NamedSemaphore>();
        if (!semaphore->Open(BridgeNames::Reply(mPrefix, processId, token).c_str()))
            return nullptr;
        return std::make_unique<NamedReplyPort>(std::move(semaphore));
    }

private:
    std::string mPrefix;
};

} // namespace

void PluginBridgeHost::Wait(Pause pause, int64 microseconds) {
    (void)pause;
    Snooze(microseconds);
}

// A null host selects the bridge's own default, and null ports select named semaphores owned by
// the bridge. A host or ports passed in are borrowed and must outlive it.
PluginBridge::PluginBridge(PluginBridgeHost* host, const char* namePrefix, BridgeReplyPorts* ports)
    : mHost(host != nullptr ? host : &mDefaultHost), mPrefix(namePrefix != nullptr ? namePrefix : ""),
      mPorts(ports), mTableLock("PluginBridgeClients") {
    if (mPorts == nullptr) {
        mOwnPorts = std::make_unique<NamedReplyPorts>(mPrefix);
        mPorts = mOwnPorts.get();
    }
}

PluginBridge::~PluginBridge() {
    Stop();
}

// While the thread exists, another call just returns the status. Each failure releases what was
// made before it, so a later call can try again from the beginning.
int32 PluginBridge::Start() {
    if (mThread)
        return mStatus;
    // Companions of this user that died left their reply semaphores behind.
    BridgeNames::RemoveStaleReplies(mPrefix);
    mBlock = std::make_unique<SharedBlock>();
    if (mBlock->Create(BridgeNames::Block(mPrefix).c_str(), kSize) != SharedBlock::kOk) {
        mBlock.reset();
        return mStatus = kStatusBlockTaken;
    }
    mMutex = std::make_unique<NamedSemaphore>();
    if (!mMutex->Create(BridgeNames::Mutex(mPrefix).c_str(), 1)) {
        mMutex.reset();
        mBlock.reset();
        return mStatus = kStatusNoMutex;
    }
    // The header is written with the named mutex held, so a process that takes the same mutex does
    // not see it half written.
    mMutex->Wait();
    WriteHeader(mBlock->Data());
    mMutex->Post();
    mRequests = std::make_unique<NamedSemaphore>();
    // Starts at zero, so the thread sleeps until a request is posted; the mutex above starts at
    // one, free to take.
    if (!mRequests->Create(BridgeNames::Requests(mPrefix).c_str(), 0)) {
        mRequests.reset();
        mMutex.reset();
        mBlock.reset();
        return mStatus = kStatusNoSemaphore;
    }
    // Stop leaves this set, and a new loop would end at once if it were not cleared before the
    // thread starts.
    mQuit = false;
    mThread = std::make_unique<CxThread>("VSTProcessor", &PluginBridge::LoopEntry, kProcessorPriority, this);
    mThread->Resume();
    return mStatus = kStatusRunning;
}

void PluginBridge::Stop() {
    mQuit = true;
    if (mThread) {
        // Wakes a loop that is waiting for requests. mQuit is already set, so the loop leaves
        // without taking this post for a request.
        mRequests->Post();
        mThread->WaitForExit();
        mThread.reset();
    }
    {
        // Done after the loop thread has ended, because an Unregister served there can start
        // another check. The checks do not take this lock, so waiting for them while holding it
        // cannot block them.
        std::lock_guard<std::mutex> guard(mQuitCheckLock);
        for (auto& check : mQuitChecks)
            check->WaitForExit();
        mQuitChecks.clear();
    }
    {
        CxAutoLock guard(mTableLock);
        if (guard.IsLocked())
            mClients.clear();
    }
    mRequests.reset();
    if (mMutex) {
        mMutex->TimedWait(kMutexTimeoutMs);
        mMutex->Post();
        mMutex.reset();
    }
    mBlock.reset();
    if (mStatus == kStatusRunning)
        mStatus = kStatusBlockTaken;
}

uint32 PluginBridge::LoopEntry(void* bridge) {
    static_cast<PluginBridge*>(bridge)->Loop();
    return 0;
}

void PluginBridge::Loop() {
    while (!mQuit.load()) {
        if (!mRequests->Wait() || mQuit.load())
            break;
        const Outcome outcome = Serve(mBlock->Data());
        // By now the reply has gone out and mTableLock is free, so neither the companion nor the
        // table waits for the reconnection and the pause.
        if (outcome.clientsChanged && !mQuit.load()) {
            mHost->ApplyBridgeConnection();
            mHost->Wait(PluginBridgeHost::Pause::kAfterClientChange, kClientChangePause);
        }
    }
    // The chunk is used on this thread alone, without a lock, so the thread also frees it.
    mChunk = CxBuffer();
    mChunkSize = 0;
}

PluginBridge::Outcome PluginBridge::Serve(uint8* block) {
    const Request request = ReadRequest(block);
    Outcome outcome;
    switch (request.command) {
    case kRegister:
        if (!mAccepting.load())
            return outcome; // no answer at all
        Register(block, request, outcome);
        break;
    case kUnregister:
        Unregister(request, outcome);
        return outcome; // answered before the client went away
    case kSetSampleRate:
        // A rate outside the limits is ignored, but the request is still answered below.
        if (request.value >= kMinSampleRate && request.value <= kMaxSampleRate)
            mHost->SetSampleRate(request.value);
        break;
    case kGetChunk:
        SendChunkPiece(block, request);
        break;
    case kProcess:
        Process(block, request);
        break;
    case kBringToFront:
        mHost->BringMainWindowToFront();
        break;
    default:
        break;
    }
    // The reply comes last, since the companion may read the block as soon as it is released. The
    // client is looked up only now, so one that Register has just added is found; a refused one is
    // not, and gets no answer. Unknown commands from a known client are answered too.
    CxAutoLock guard(mTableLock);
    if (!guard.IsLocked())
        return outcome;
    if (Client* client = FindLocked(request.key, request.reply); client != nullptr && client->port) {
        client->port->Release();
        outcome.answeredClient = client->number;
    }
    return outcome;
}

// The caller holds mTableLock, and the result is good only while it does. A nonzero key decides
// alone; with key 0 the reply token is compared, so key 0 and reply 7 finds the client whose reply
// is 7.
PluginBridge::Client* PluginBridge::FindLocked(uint64 key, uint64 reply) {
    for (auto& client : mClients) {
        if (key != 0 ? client->key == key : client->reply == reply)
            return client.get();
    }
    return nullptr;
}

void PluginBridge::Register(uint8* block, const Request& request, Outcome& outcome) {
    CxAutoLock guard(mTableLock);
    if (!guard.IsLocked())
        return;
    if (Client* client = FindLocked(request.key, request.reply); client != nullptr) {
        // A known instance with a new reply semaphore: only the semaphore changes.
        if (client->reply != request.reply || client->processId != request.processId) {
            // The new port is opened before anything changes, so a failure leaves the client with
            // its old port and reply token.
            if (auto port = mPorts->Open(request.processId, request.reply); port) {
                client->port = std::move(port);
                client->reply = request.reply;
                client->processId = request.processId;
            }
        }
        mClientsRegistered = true;
        outcome.clientsChanged = true;
        return;
    }
    if (mClients.size() >= kMaxClients)
        return;
    auto port = mPorts->Open(request.processId, request.reply);
    if (!port)
        return; // nobody could be answered
    auto client = std::make_unique<Client>();
    client->key = request.key;
    client->reply = request.reply;
    client->processId = request.processId;
    // Numbers only count up and are not given again after a client leaves, so the lowest one
    // belongs to the client registered longest. Process relies on this order.
    client->number = mNextNumber++;
    client->port = std::move(port);
    ReadText(block, request.dataOffset, client->name, kMaxClientName);
    Write<int32>(block, kValueOffset, client->number);
    mClients.push_back(std::move(client));
    mClientsRegistered = true;
    outcome.clientsChanged = true;
    DiagnosticLog("PluginBridge: plug-in %d registered, %d in all\n", int(mClients.back()->number),
                  int(mClients.size()));
}

void PluginBridge::Unregister(const Request& request, Outcome& outcome) {
    bool empty = false;
    {
        CxAutoLock guard(mTableLock);
        if (!guard.IsLocked())
            return;
        auto found = std::find_if(mClients.begin(), mClients.end(), [&](const std::unique_ptr<Client>& c) {
            return request.key != 0 ? c->key == request.key : c->reply == request.reply;
        });
        if (found == mClients.end())
            return;
        // The answer must precede the erase, which destroys the port. Serve therefore returns
        // straight after Unregister.
        if ((*found)->port)
            (*found)->port->Release();
        outcome.answeredClient = (*found)->number;
        mClients.erase(found);
        empty = mClients.empty();
        DiagnosticLog("PluginBridge: plug-in %d unregistered, %d left\n", int(outcome.answeredClient),
                      int(mClients.size()));
    }
    // Handled after the table lock is released. When the last client leaves, no connection change
    // is reported; a delayed quit check starts instead. While others remain, the change is
    // reported to Loop.
    if (empty) {
        mClientsRegistered = false;
        StartQuitCheck();
    } else {
        outcome.clientsChanged = true;
    }
}

void PluginBridge::StartQuitCheck() {
    std::lock_guard<std::mutex> guard(mQuitCheckLock);
    auto check = std::make_unique<CxThread>("async", &PluginBridge::QuitCheckEntry, kAsyncPriority, this);
    // Only a thread that really started is kept, as Stop waits for each one in the list. Finished
    // checks stay there until then.
    if (check->Resume() == 0)
        mQuitChecks.push_back(std::move(check));
}

uint32 PluginBridge::QuitCheckEntry(void* bridge) {
    static_cast<PluginBridge*>(bridge)->QuitCheck();
    return 0;
}

// Waits in short steps, so that Stop is noticed after one step at most. A client that registers
// during the wait sets mClientsRegistered, and the program stays open.
void PluginBridge::QuitCheck() {
    for (int32 i = 0; i < kQuitCheckSteps; ++i) {
        if (mQuit.load())
            return;
        mHost->Wait(PluginBridgeHost::Pause::kQuitCheck, kQuitCheckStep);
    }
    if (mQuit.load() || mClientsRegistered.load())
        return;
    // Two checks may run at once (a client came and went again); only the first one posts.
    if (mAccepting.exchange(false))
        mHost->PostQuit();
}

// The request's value is the byte offset wanted. Offset 0 takes a fresh snapshot of the
// composition; later offsets read from that same snapshot, so the pieces fit together even if the
// song is edited in between.
void PluginBridge::SendChunkPiece(uint8* block, const Request& request) {
    if (request.value == 0) {
        for (int32 attempt = 0; attempt < kChunkWaitSteps; ++attempt) {
            CxBuffer fresh;
            if (mHost->BuildCompositionChunk(fresh)) {
                // The size is taken before the move, while fresh still describes its buffer, and
                // is held within the allocated bytes; without a buffer it is 0.
                mChunkSize = std::clamp(fresh.offset, 0, fresh.buffer != nullptr ? fresh.allocated : 0);
                mChunk = std::move(fresh);
                break;
            }
            if (attempt + 1 < kChunkWaitSteps)
                mHost->Wait(PluginBridgeHost::Pause::kChunkWait, kChunkWaitStep);
        }
    }
    // The total is the bridge's own: the copy of it in the block is the companion's to overwrite.
    const uint32 total = uint32(mChunkSize);
    // A negative offset counts as the end. With a total of 1000, offset 900 yields at most 100
    // bytes, and 1000 or -1 yields none. Testing start against total first keeps the unsigned
    // subtraction from wrapping.
    const uint32 start = request.value < 0 ? total : uint32(request.value);
    const uint32 length = start >= total ? 0 : std::min(total - start, kMaxChunkPiece);
    Write<uint32>(block, kDataOffsetOffset, kChunkOffset);
    Write<uint32>(block, kDataLengthOffset, length);
    Write<uint32>(block, kChunkTotalOffset, total);
    if (length > 0)
        std::memcpy(block + kChunkOffset, mChunk.buffer + start, length);
}

void PluginBridge::Process(uint8* block, const Request& request) {
    int32 number = 0;
    bool lowestAsks = false;
    {
        // The lock covers only the lookup, not the render, so other threads can read the table
        // while a block is processed. Without the lock or a matching client the number stays 0.
        CxAutoLock guard(mTableLock);
        if (guard.IsLocked()) {
            const Client* asking = FindLocked(request.key, request.reply);
            const Client* lowest = nullptr;
            for (auto& client : mClients) {
                // Clients numbered kKeyClientLimit or above are never chosen to receive key codes.
                if (client->number < kKeyClientLimit &&
                    (lowest == nullptr || client->number < lowest->number))
                    lowest = client.get();
            }
            number = asking != nullptr ? asking->number : 0;
            lowestAsks = asking != nullptr && asking == lowest;
        }
    }
    // The host works on a copy of the time info, which is written back after the render.
    VstTimeInfo time = Read<VstTimeInfo>(block, kTimeInfoOffset);
    // A negative frame count becomes 0, so the host never sees one.
    const int32 frames = std::clamp(request.value, 0, kMaxBlockFrames);
    // The count lives in a local: the companion may write the shared one while the block renders.
    int32 count = request.eventCount;
    mHost->ProcessBlock(time, frames, request.eventCount, Events(block), &count, kMaxEvents, number);
    Write<VstTimeInfo>(block, kTimeInfoOffset, time);
    Write<int32>(block, kEventCountOffset, ClampEventCount(count));

    // Key codes go to the lowest-numbered client, one per block it processes.
    if (!lowestAsks)
        return;
    std::lock_guard<std::mutex> guard(mQueueLock);
    if (mKeyQueue.empty())
        return;
    // The answer reuses the command field: only the low byte of the code is added, so 0x120 is
    // sent as kKeyCodeAnswer + 0x20. The code is taken off the queue as it is written.
    const uint32 code = mKeyQueue.front();
    mKeyQueue.erase(mKeyQueue.begin());
    Write<uint32>(block, kCommandOffset, kKeyCodeAnswer + (code & 0xFF));
}

void PluginBridge::QueueRequest(uint32 keyCode) {
    std::lock_guard<std::mutex> guard(mQueueLock);
    // Codes nobody takes (no client processes blocks) stop piling up here.
    if (mKeyQueue.size() < kMaxQueuedKeys)
        mKeyQueue.push_back(keyCode);
}

int32 PluginBridge::CountClients() {
    CxAutoLock guard(mTableLock);
    return guard.IsLocked() ? int32(mClients.size()) : 0;
}

// Returns copies, so the caller can use the list after clients have come or gone. It is empty when
// the lock is not had.
std::vector<PluginBridge::ClientInfo> PluginBridge::Clients() {
    std::vector<ClientInfo> clients;
    CxAutoLock guard(mTableLock);
    if (!guard.IsLocked())
        return clients;
    for (auto& client : mClients)
        clients.push_back({client->number, client->name});
    return clients;
}

// Each mask bit admits one group of key codes: mask 5, bits 1 and 4, sends 32 and 28 to 31 and
// nothing else. Codes not listed are never sent.
bool PluginBridge::SendsKey(int32 mask, uint32 key) {
    switch (key) {
    case 32:
        return (mask & 1) != 0;
    case 10:
    case 13:
        return (mask & 2) != 0;
    case 28:
    case 29:
    case 30:
    case 31:
        return (mask & 4) != 0;
    case 27:
        return (mask & 8) != 0;
    case 9:
        return (mask & 16) != 0;
    case 1:
    case 4:
        return (mask & 32) != 0;
    default:
        return false;
    }
}

std::string PluginBridge::StartFailureText(int32 status) {
    if (status >= 0)
        return std::string();
    if (status == kStatusBlockTaken)
        return "Another Vellatone instance is already running.\nOnly the first instance is usable by the QV "
               "VST "
               "plug-in.";
    char text[256];
    // Statuses here are negative, so the sign is turned for display: -7 would read as error #7.
    std::snprintf(
        text, sizeof text,
        "Error #%d during setting up the VST bridge.\nPlease kill all hanging applications and restart "
        "Vellatone.",
        -status);
    return text;
}

std::string PluginBridge::QuitWarningText(int32 clients) {
    char text[512];
    // Singular and plural differ in the verb too: 1 gives "1 plug-in is still", 2 gives "2
    // plug-ins are still".
    std::snprintf(
        text, sizeof text,
        "%d plug-in%s still registered and used through the VST bridge. Are you sure you want to close "
        "the application? It will break the connection to the VST host.",
        clients, clients == 1 ? " is" : "s are");
    return text;
}

namespace {

std::mutex gBridgeLock;
std::unique_ptr<PluginBridge> gBridge;

} // namespace

int32 StartPluginBridge(PluginBridgeHost* host, const char* namePrefix) {
    std::lock_guard<std::mutex> guard(gBridgeLock);
    // Host and prefix count only when the bridge is made; later calls keep the first ones. A
    // bridge whose start failed stays here, and the next call tries it again.
    if (!gBridge)
        gBridge = std::make_unique<PluginBridge>(host, namePrefix);
    return gBridge->Start();
}

void StopPluginBridge() {
    std::unique_ptr<PluginBridge> bridge;
    {
        std::lock_guard<std::mutex> guard(gBridgeLock);
        // Moved out under the lock but stopped outside it. Stop waits for the bridge's threads,
        // and if one of them called a function here that needs gBridgeLock, holding it would leave
        // both waiting forever.
        bridge = std::move(gBridge);
    }
    if (bridge)
        bridge->Stop();
}

// The lock covers only the read of the pointer; the pointer itself is good until StopPluginBridge.
PluginBridge* ThePluginBridge() {
    std::lock_guard<std::mutex> guard(gBridgeLock);
    return gBridge.get();
}

void QueuePluginRequest(uint32 keyCode) {
    std::lock_guard<std::mutex> guard(gBridgeLock);
    if (gBridge)
        gBridge->QueueRequest(keyCode);
}

int32 CountBridgeClients() {
    std::lock_guard<std::mutex> guard(gBridgeLock);
    return gBridge ? gBridge->CountClients() : 0;
}
