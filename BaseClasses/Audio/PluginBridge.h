#pragma once
// The server side of the bridge to the companion plug-in: a VST host loads the companion, which talks to
// the running application through one shared block, a lock, a request semaphore and one reply semaphore
// per companion instance. The "VSTProcessor" thread waits for requests and answers them one at a time:
// register, unregister, set the sample rate, no operation, get a piece of the composition, process one
// host block, bring the window to the front.
//
// What the bridge needs of the application (the block processing, the composition, bridge mode, the main
// window, quitting) comes through PluginBridgeHost, so the bridge runs and is tested without them. All
// names of shared objects start with a prefix given at construction ("" for the real names), so that
// parallel runs never meet.

#include "BaseClasses/Audio/BridgeSharedBlock.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CxThread;
class NamedSemaphore;
class SharedBlock;

class PluginBridgeHost {
public:
    // The waits the bridge makes, so that tests can shorten or control them.
    enum class Pause { kAfterClientChange, kQuitCheck, kChunkWait };

    virtual ~PluginBridgeHost() = default;
    // Command 6: one host block. events hold incomingCount records from the companion; the answer's
    // records are appended at *eventCount, never beyond capacity. time may be written back (snapped or
    // wrapped positions). client is the registered instance's number, 0 for an unknown key.
    virtual void ProcessBlock(VstTimeInfo& time, int32 frames, int32 incomingCount, VstMidiEvent* events,
                              int32* eventCount, int32 capacity, int32 client) {
        (void)time, (void)frames, (void)incomingCount, (void)events, (void)eventCount, (void)capacity,
            (void)client;
    }
    // Writes the current composition into chunk (from offset 0). False when there is none yet; the
    // bridge then keeps the earlier contents.
    virtual bool BuildCompositionChunk(CxBuffer& chunk) {
        (void)chunk;
        return false;
    }
    // After a registration, or an unregistration that leaves clients (on "VSTProcessor").
    virtual void ApplyBridgeConnection() {}
    // Command 3, with a rate the bridge found plausible.
    virtual void SetSampleRate(int32 rate) { (void)rate; }
    virtual void BringMainWindowToFront() {}
    // The last client left and none came back: the application quits ('QWIT').
    virtual void PostQuit() {}
    virtual void Wait(Pause pause, int64 microseconds);
};

// A companion instance's reply semaphore, opened from the process id and token it registered with.
class BridgeReplyPort {
public:
    virtual ~BridgeReplyPort() = default;
    virtual void Release() = 0;
};

class BridgeReplyPorts {
public:
    virtual ~BridgeReplyPorts() = default;
    // Null when the companion's semaphore cannot be opened.
    virtual std::unique_ptr<BridgeReplyPort> Open(uint32 processId, uint64 token) = 0;
};

class PluginBridge {
public:
    static constexpr int32 kStatusRunning = 0;
    static constexpr int32 kStatusBlockTaken = -1;
    static constexpr int32 kStatusNoMutex = -2;
    static constexpr int32 kStatusNoSemaphore = -3;
    // Key codes reach only clients numbered below this.
    static constexpr int32 kKeyClientLimit = 20000;
    static constexpr int64 kClientChangePause = 1000000;
    static constexpr int64 kQuitCheckStep = 1000000;
    static constexpr int32 kQuitCheckSteps = 3;
    static constexpr int64 kChunkWaitStep = 500000;
    static constexpr int32 kChunkWaitSteps = 10;
    static constexpr int32 kMutexTimeoutMs = 5000;
    static constexpr int32 kMinSampleRate = 8000;
    static constexpr int32 kMaxSampleRate = 192000;

    // What one handled request did.
    struct Outcome {
        int32 answeredClient = -1; // the number of the client signalled, -1 for none
        bool clientsChanged = false;
    };

    // host and ports are not owned; a null ports uses the named semaphores under the prefix.
    PluginBridge(PluginBridgeHost* host, const char* namePrefix = "", BridgeReplyPorts* ports = nullptr);
    ~PluginBridge();
    PluginBridge(const PluginBridge&) = delete;
    PluginBridge& operator=(const PluginBridge&) = delete;

    // Creates the shared objects and starts "VSTProcessor"; the status (0 or negative).
    int32 Start();
    // Ends the thread and the quit checks (joined), then closes every shared object.
    void Stop();
    int32 Status() const { return mStatus; }

    // A key code for the companion's host, handed out with the next processed block of the lowest-numbered
    // client. Any thread.
    void QueueRequest(uint32 keyCode);
    // Registered companion instances; 0 while the table is kept by another thread.
    int32 CountClients();
    bool ClientsRegistered() const { return mClientsRegistered.load(); }
    bool AcceptingRegistrations() const { return mAccepting.load(); }
    // The client names in table order, with their numbers (for the "VST Output" instruments).
    struct ClientInfo {
        int32 number;
        std::string name;
    };
    std::vector<ClientInfo> Clients();

    // Reads the request in block, acts, writes the answer and signals the client: the loop's body. The
    // loop then applies a change of clients and pauses; the fuzz target calls it on a block of its own.
    Outcome Serve(uint8* block);

    // Whether the "vstsendkeys" mask passes a key to the companion's host: bit 0 space, bit 1 Enter,
    // bit 2 the arrows, bit 3 Escape, bit 4 Tab, bit 5 Home and End.
    static bool SendsKey(int32 mask, uint32 key);
    // What the main window shows when Start failed (empty for a running bridge).
    static std::string StartFailureText(int32 status);
    // The quit request's warning while clients are registered.
    static std::string QuitWarningText(int32 clients);

private:
    struct Client {
        uint64 key = 0;
        uint64 reply = 0;
        uint32 processId = 0;
        int32 number = 0;
        char name[BridgeBlock::kMaxClientName + 1] = {};
        std::unique_ptr<BridgeReplyPort> port;
    };

    static uint32 LoopEntry(void* bridge);
    static uint32 QuitCheckEntry(void* bridge);
    void Loop();
    void Register(uint8* block, const BridgeBlock::Request& request, Outcome& outcome);
    void Unregister(const BridgeBlock::Request& request, Outcome& outcome);
    void SendChunkPiece(uint8* block, const BridgeBlock::Request& request);
    void Process(uint8* block, const BridgeBlock::Request& request);
    void StartQuitCheck();
    void QuitCheck();
    Client* FindLocked(uint64 key, uint64 reply);

    PluginBridgeHost* mHost;
    PluginBridgeHost mDefaultHost;
    std::string mPrefix;
    BridgeReplyPorts* mPorts;
    std::unique_ptr<BridgeReplyPorts> mOwnPorts;
    int32 mStatus = kStatusBlockTaken;

    std::unique_ptr<SharedBlock> mBlock;
    std::unique_ptr<NamedSemaphore> mMutex;
    std::unique_ptr<NamedSemaphore> mRequests;
    std::unique_ptr<CxThread> mThread;
    std::atomic<bool> mQuit{false};

    CxLock mTableLock;
    std::vector<std::unique_ptr<Client>> mClients;
    int32 mNextNumber = 0;
    std::atomic<bool> mClientsRegistered{false};
    std::atomic<bool> mAccepting{true};

    // Appended by the window's key handling, taken by "VSTProcessor": a plain mutex, held for a few
    // instructions on either side.
    std::mutex mQueueLock;
    std::vector<uint32> mKeyQueue;

    CxBuffer mChunk;
    int32 mChunkSize = 0;

    std::mutex mQuitCheckLock;
    std::vector<std::unique_ptr<CxThread>> mQuitChecks;
};

// The process's bridge, under the names the rest of the program calls it by. The main window's
// constructor starts it (and shows StartFailureText for a negative status); its destructor stops it.
// The prefix goes before the shared objects' names ("" for the real ones).
int32 StartPluginBridge(PluginBridgeHost* host, const char* namePrefix = "");
void StopPluginBridge();
// Null while no bridge was started.
PluginBridge* ThePluginBridge();
void QueuePluginRequest(uint32 keyCode);
int32 CountBridgeClients();
