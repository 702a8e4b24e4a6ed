/*
 * Plays the client's part of a request and answer protocol over one shared memory block. Connect
 * opens the block and the two shared semaphores and creates a private one for replies; after that
 * each request goes through Exchange. That takes the shared lock, lets a callback write the
 * request, signals the server, waits on the reply semaphore and lets a second callback read the
 * answer before the lock is released. Request and answer use the same block, so whatever the
 * caller needs must be copied out inside the read callback.
 */
#include "BaseClasses/Audio/BridgeCompanion.h"

#include "BaseClasses/Audio/BridgeNames.h"
#include "Platform/NamedSemaphore.h"
#include "Platform/SharedBlock.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

using namespace BridgeBlock;

namespace BridgeRequests {

namespace {

void WriteIdentity(uint8* block, uint64 key, uint32 processId, uint64 reply, uint32 command) {
    Write<uint32>(block, kProcessIdOffset, processId);
    Write<uint64>(block, kReplyOffset, reply);
    Write<uint64>(block, kKeyOffset, key);
    Write<uint32>(block, kCommandOffset, command);
}

} // namespace

void WriteRegister(uint8* block, uint64 key, uint32 processId, uint64 reply, const char* name) {
    WriteIdentity(block, key, processId, reply, kRegister);
    // Longer names are cut to kMaxClientName bytes before the terminator is added. The name must
    // not be null, since strlen reads it.
    const size_t length = std::min<size_t>(std::strlen(name), kMaxClientName);
    std::memcpy(block + kEventsOffset, name, length);
    block[kEventsOffset + length] = 0;
    Write<uint32>(block, kDataOffsetOffset, kEventsOffset);
}

void WriteCommand(uint8* block, uint64 key, uint32 processId, uint64 reply, uint32 command, int32 value) {
    WriteIdentity(block, key, processId, reply, command);
    Write<int32>(block, kValueOffset, value);
}

void WriteProcess(uint8* block, uint64 key, uint32 processId, uint64 reply, int32 frames,
                  const VstTimeInfo& time, const VstMidiEvent* events, int32 count) {
    // The frame count travels in the value field.
    WriteCommand(block, key, processId, reply, kProcess, frames);
    Write<VstTimeInfo>(block, kTimeInfoOffset, time);
    // The stored count is the clamped one, so it matches the number of records copied.
    const int32 kept = ClampEventCount(count);
    if (kept > 0)
        std::memcpy(block + kEventsOffset, events, size_t(kept) * sizeof(VstMidiEvent));
    Write<int32>(block, kEventCountOffset, kept);
}

} // namespace BridgeRequests

namespace {

// Shared by all companions in the process, so that two of them get different tokens.
std::atomic<uint64> gNextToken{1};

} // namespace

BridgeCompanion::BridgeCompanion(uint64 key, const char* namePrefix)
    : mKey(key), mPrefix(namePrefix != nullptr ? namePrefix : ""), mProcessId(uint32(getpid())) {}

BridgeCompanion::~BridgeCompanion() {
    Disconnect();
}

bool BridgeCompanion::Connect() {
    Disconnect();
    // Read again because a fork since construction would have changed it; the id goes into each
    // request and into the reply semaphore's name.
    mProcessId = uint32(getpid());
    auto block = std::make_unique<SharedBlock>();
    if (block->Open(BridgeNames::Block(mPrefix).c_str(), kSize) != SharedBlock::kOk ||
        !HasHeader(block->Data()))
        return false;
    auto mutex = std::make_unique<NamedSemaphore>();
    auto requests = std::make_unique<NamedSemaphore>();
    if (!mutex->Open(BridgeNames::Mutex(mPrefix).c_str()) ||
        !requests->Open(BridgeNames::Requests(mPrefix).c_str()))
        return false;
    // The members take over only once all three have opened; a failure before this leaves the
    // object disconnected.
    mBlock = std::move(block);
    mMutex = std::move(mutex);
    mRequests = std::move(requests);
    return RenewReply();
}

void BridgeCompanion::Disconnect() {
    mReply.reset();
    mRequests.reset();
    mMutex.reset();
    mBlock.reset();
}

bool BridgeCompanion::RenewReply() {
    // The process id fills the high 32 bits and the counter the low ones: the first token of
    // process 1234 is (1234 << 32) + 1.
    mToken = (uint64(mProcessId) << 32) + gNextToken.fetch_add(1);
    auto reply = std::make_unique<NamedSemaphore>();
    if (!reply->Create(BridgeNames::Reply(mPrefix, mProcessId, mToken).c_str(), 0))
        return false;
    mReply = std::move(reply);
    return true;
}

uint8* BridgeCompanion::Block() const {
    return mBlock ? mBlock->Data() : nullptr;
}

bool BridgeCompanion::Lock() {
    return mMutex && mMutex->TimedWait(mTimeoutMs);
}

void BridgeCompanion::Unlock() {
    mMutex->Post();
}

// The time-out applies to this wait and to the wait for the lock separately, so at 2000 ms a call
// can take about four seconds to fail.
bool BridgeCompanion::PostAndWait() {
    return mRequests->Post() && mReply->TimedWait(mTimeoutMs);
}

bool BridgeCompanion::Register(const char* name, int32* number) {
    return Exchange(
        [&](uint8* block) {
            BridgeRequests::WriteRegister(block, mKey, mProcessId, mToken, name);
            // Preset so that an answer that assigns no number reads back as -1.
            Write<int32>(block, kValueOffset, -1);
        },
        [&](uint8* block) {
            if (number != nullptr)
                *number = Read<int32>(block, kValueOffset);
        });
}

bool BridgeCompanion::SendCommand(uint32 command, int32 value) {
    return Exchange(
        [&](uint8* block) { BridgeRequests::WriteCommand(block, mKey, mProcessId, mToken, command, value); },
        [](uint8*) {});
}

bool BridgeCompanion::Unregister() {
    return SendCommand(kUnregister, 0);
}
bool BridgeCompanion::SetSampleRate(int32 rate) {
    return SendCommand(kSetSampleRate, rate);
}
bool BridgeCompanion::NoOperation() {
    return SendCommand(kNoOperation, 0);
}
bool BridgeCompanion::BringToFront() {
    return SendCommand(kBringToFront, 0);
}

// Each request carries the bytes held so far as its value: a total of 100 sent as 60 and 40 is
// asked for with 0, then with 60. An empty composition gives one piece of length 0 and returns
// true. After a failed exchange the pieces fetched before it stay in chunk.
bool BridgeCompanion::GetComposition(std::vector<uint8>& chunk, std::vector<uint32>* pieces) {
    chunk.clear();
    if (pieces != nullptr)
        pieces->clear();
    uint32 total = 0;
    do {
        uint32 length = 0;
        const bool answered = Exchange(
            [&](uint8* block) {
                BridgeRequests::WriteCommand(block, mKey, mProcessId, mToken, kGetChunk, int32(chunk.size()));
            },
            [&](uint8* block) {
                total = Read<uint32>(block, kChunkTotalOffset);
                length = std::min(Read<uint32>(block, kDataLengthOffset), kMaxChunkPiece);
                const uint32 offset = Read<uint32>(block, kDataOffsetOffset);
                // A piece that would reach past the end of the block counts as empty, which ends
                // the loop below; the result is then false if bytes are still missing.
                if (offset > kSize - length)
                    length = 0;
                chunk.insert(chunk.end(), block + offset, block + offset + length);
            });
        if (!answered)
            return false;
        if (pieces != nullptr)
            pieces->push_back(length);
        // Without this, a piece that adds nothing would make the loop ask for the same offset
        // again and again.
        if (length == 0)
            break;
    } while (chunk.size() < total);
    return chunk.size() == total;
}

bool BridgeCompanion::Process(VstTimeInfo& time, int32 frames, const std::vector<VstMidiEvent>& in,
                              std::vector<VstMidiEvent>& out, uint32* command) {
    // Cleared first, so an unanswered call leaves out empty, while time and command keep the
    // caller's values.
    out.clear();
    return Exchange(
        [&](uint8* block) {
            BridgeRequests::WriteProcess(block, mKey, mProcessId, mToken, frames, time, in.data(),
                                         int32(in.size()));
        },
        [&](uint8* block) {
            time = Read<VstTimeInfo>(block, kTimeInfoOffset);
            const int32 count = ClampEventCount(Read<int32>(block, kEventCountOffset));
            const VstMidiEvent* events = Events(block);
            // Copied while the lock is held; once Exchange has returned, another companion may
            // overwrite the block.
            out.assign(events, events + count);
            // The request itself put kProcess in this field, so that is what comes back if the
            // server leaves it alone.
            if (command != nullptr)
                *command = Read<uint32>(block, kCommandOffset);
        });
}
