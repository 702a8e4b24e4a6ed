#pragma once
// The companion plug-in's side of the bridge, as a program on this machine plays it: it attaches to the
// application's shared block, makes its own reply semaphore, writes one request at a time under the
// shared lock, signals the request semaphore and waits for the answer with a time-out (so a server that
// does not answer fails a caller instead of hanging it). The tests, the fuzz seeds and the companion
// tool in tools/ speak the protocol through it; no companion plug-in exists on Linux.

#include "BaseClasses/Audio/BridgeSharedBlock.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>
#include <string>
#include <vector>

class NamedSemaphore;
class SharedBlock;

// Request writers: each puts one request's fields into a block at the layout's offsets.
namespace BridgeRequests {

// The name text goes into the event area, which a registration does not use.
void WriteRegister(uint8* block, uint64 key, uint32 processId, uint64 reply, const char* name);
void WriteCommand(uint8* block, uint64 key, uint32 processId, uint64 reply, uint32 command, int32 value);
void WriteProcess(uint8* block, uint64 key, uint32 processId, uint64 reply, int32 frames,
                  const VstTimeInfo& time, const VstMidiEvent* events, int32 count);

} // namespace BridgeRequests

class BridgeCompanion {
public:
    static constexpr int32 kDefaultTimeoutMs = 2000;

    // key 0 makes the instance known by its reply token.
    explicit BridgeCompanion(uint64 key, const char* namePrefix = "");
    ~BridgeCompanion();
    BridgeCompanion(const BridgeCompanion&) = delete;
    BridgeCompanion& operator=(const BridgeCompanion&) = delete;

    // Attaches to the block and the semaphores and makes the reply semaphore. False when no server runs.
    bool Connect();
    void Disconnect();
    // Makes a new reply semaphore (a new token); the next registration announces it.
    bool RenewReply();

    // Each false when the server did not answer within the time-out.
    bool Register(const char* name, int32* number);
    bool Unregister();
    bool SetSampleRate(int32 rate);
    bool NoOperation();
    bool BringToFront();
    bool SendCommand(uint32 command, int32 value);
    // The whole composition, fetched piece by piece; the piece lengths in order when asked.
    bool GetComposition(std::vector<uint8>& chunk, std::vector<uint32>* pieces = nullptr);
    // One host block: the time info (written back as the server left it), the host's events, and the
    // answer's events and command field (0xFF00 + a key code, or 6).
    bool Process(VstTimeInfo& time, int32 frames, const std::vector<VstMidiEvent>& in,
                 std::vector<VstMidiEvent>& out, uint32* command = nullptr);

    // Writes a request the caller made into the block (under the lock), signals and waits for the answer.
    // The caller's write function fills the block; the answer is read in read().
    template <typename WriteFn, typename ReadFn> bool Exchange(WriteFn write, ReadFn read);

    uint8* Block() const;
    uint64 Key() const { return mKey; }
    uint64 ReplyToken() const { return mToken; }
    uint32 ProcessId() const { return mProcessId; }
    void SetTimeout(int32 milliseconds) { mTimeoutMs = milliseconds; }

private:
    bool Lock();
    void Unlock();
    bool PostAndWait();

    uint64 mKey;
    std::string mPrefix;
    uint32 mProcessId;
    uint64 mToken = 0;
    int32 mTimeoutMs = kDefaultTimeoutMs;
    std::unique_ptr<SharedBlock> mBlock;
    std::unique_ptr<NamedSemaphore> mMutex;
    std::unique_ptr<NamedSemaphore> mRequests;
    std::unique_ptr<NamedSemaphore> mReply;
};

template <typename WriteFn, typename ReadFn> bool BridgeCompanion::Exchange(WriteFn write, ReadFn read) {
    uint8* block = Block();
    // Without a block nothing can be exchanged (and the readers never see a null block).
    if (block == nullptr || !Lock())
        return false;
    write(block);
    const bool answered = PostAndWait();
    if (answered)
        read(block);
    Unlock();
    return answered;
}
