#pragma once
// A looper: a named thread with a message queue. Any thread posts copies of messages; the looper's thread
// takes them one at a time in posting order and delivers each, with the looper locked, to the message's
// own handlers, its callback, its target (through CxMessageTarget::MessageReceived), or the handler table
// (newest registration first).

#include "CORVEX/ApplicationKit/CxHandler.h"
#include "CORVEX/ApplicationKit/CxMessageTarget.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

class CallCompletion;
class Context;
class CxLock;
class CxThread;

constexpr uint32 kQuitRequested = FourCC("_QRQ");
constexpr const char* kApplicationLooperName = "APP";

// Who deletes a looper once it has quit, fixed by its creator. A looper made with new is handed over to
// its own Quit; one whose creator keeps it (the application, owned by the program) outlives Quit.
enum class CxLooperOwner { kQuit, kCreator };

// One (key, value) pair of PostFields and SetFields. The key is a type prefix and the field name:
// "s:" text pointer, "b:" bool, "p:" pointer, "f:" pointer to a float, "i:" or "i32:" int32, "i16:",
// "i8:"; a key with another prefix adds nothing.
struct CxFieldPair {
    const char* key;
    uint64 value;

    CxFieldPair(const char* key, const void* pointer)
        : key(key), value(reinterpret_cast<uintptr_t>(pointer)) {}
    CxFieldPair(const char* key, std::nullptr_t) : key(key), value(0) {}
    template <typename T>
    requires std::is_integral_v<T> || std::is_enum_v<T> CxFieldPair(const char* key, T number)
        : key(key), value(static_cast<uint64>(static_cast<int64>(number))) {}
};

class CxLooper {
public:
    static constexpr int32 kMaxNameLength = 63;
    static constexpr int32 kMaxFieldPairs = 7;
    static constexpr int32 kThreadPriority = 10;

    // Null gives "unnamed looper". The thread is created suspended: posts wait until Run. Quit deletes it.
    explicit CxLooper(const char* name = nullptr);
    // The same with the owner given: CxLooperOwner::kCreator leaves the deleting to the creator.
    CxLooper(const char* name, CxLooperOwner owner);
    // Stops and waits for a running thread first (unless called on it); queued messages are freed
    // undelivered.
    virtual ~CxLooper();
    CxLooper(const CxLooper&) = delete;
    CxLooper& operator=(const CxLooper&) = delete;

    // Ends the looper: the message being delivered finishes, queued ones are dropped. From another thread
    // it waits for the looper thread's end (so the caller must not hold the looper lock); on the looper's
    // own thread it returns at once. Then a looper that Quit owns is deleted: at once, or, when called on
    // the looper's own thread, when its thread loop ends. Only the first call acts.
    virtual void Quit();
    // Posts '_QRQ' to the application, whichever looper it is called on.
    virtual void PostQuitRequest();
    // The first call starts the thread and returns its id; later calls return 0.
    virtual uint32 Run();
    // False at once while quitting or when another thread is the lock's exclusive thread.
    virtual bool Lock();
    // Releases one level of the looper lock held by the calling thread.
    virtual void Unlock();
    // Makes the looper lock exclusive to that thread (0 clears it): other threads' Lock fails and the
    // looper thread discards what it pops.
    virtual void SetLockOwner(uint32 threadId);
    // Delivers on the calling thread; 1 when the message made the looper quit, else 0.
    virtual int32 DispatchMessage(CxMessage* message, uint32 flag);

    // Posting: each queues a heap copy or a new message and returns 0 (-1 for a null message).
    int32 PostMessage(const CxMessage* message);
    // Writes the target into the caller's message first when it has neither a target nor a callback.
    int32 PostMessageTo(CxMessage* message, Context* target);
    int32 PostWhat(uint32 code);
    int32 PostWhatTo(uint32 code, Context* target);
    // At most kMaxFieldPairs pairs are read, up to the first null key.
    int32 PostFields(uint32 code, std::initializer_list<CxFieldPair> pairs);
    int32 PostFieldsWithCallback(uint32 code, CxMessage::Callback callback, void* cookie,
                                 std::initializer_list<CxFieldPair> pairs);
    static void SetFields(CxMessage* message, uint32 code, std::initializer_list<CxFieldPair> pairs);

    // Registration is newest first; the same code, function and cookie are registered once. 0.
    int32 AddHandler(uint32 code, CxHandlerFunction function, void* cookie);
    // 0 when a matching record was removed, -1 when none matched. To be sure the handler is not running
    // any more, remove it on the looper's thread or while holding the looper lock.
    int32 RemoveHandler(uint32 code, CxHandlerFunction function, void* cookie);
    // The answer of the first handler registered for exactly '_QRQ' to a new empty '_QRQ'; true without.
    bool QuitRequested();

    static uint32 ThreadLoop(void* looper);

    const char* Name() const { return name; }
    uint32 ThreadId() const;
    bool IsQuitting() const { return mQuitting.load(); }
    bool IsStarted() const { return mStarted.load(); }
    CxLock* LooperLock() const { return mLooperLock.get(); }
    int32 CountQueued() const;
    // Nothing queued and nothing being delivered (tests wait for it); true once the looper quits.
    bool IsIdle() const { return mUnfinished.load() == 0 || mQuitting.load(); }

protected:
    // Ends a running looper thread and waits for it, unless called on that thread. A derived class calls
    // it first in its destructor, so that no delivery runs while its own part is torn down.
    void StopThread();

private:
    struct QueueItem {
        uint32 kind;
        std::unique_ptr<CxMessage> message; // null for a stop item
    };
    static constexpr uint32 kPostedMessage = FourCC("MSGP");
    static constexpr uint32 kStopItem = FourCC("XXX!");

    int32 Enqueue(std::unique_ptr<CxMessage> message);
    // Takes the oldest queue item; false when the queue is empty.
    bool PopItem(QueueItem& item);
    bool FirstHandlerFor(uint32 code, CxHandler* handler) const;

    char name[kMaxNameLength + 1];
    std::unique_ptr<CallCompletion> mWakeCounter;
    mutable std::unique_ptr<CxLock> mQueueLock;
    std::deque<QueueItem> mQueue;
    std::unique_ptr<CxLock> mLooperLock;
    std::unique_ptr<CxThread> mThread;
    std::atomic<bool> mQuitting{false};
    // Messages posted and not yet delivered to the end (the idle probe).
    std::atomic<int32> mUnfinished{0};
    std::atomic<bool> mStarted{false};
    const CxLooperOwner mOwner;
    // Set when Quit ran on the looper's own thread for a looper it owns: the thread loop deletes the
    // looper as it ends.
    bool mDeleteOnExit = false;
    mutable std::mutex mHandlersMutex;
    std::vector<CxHandler> mHandlers;
};
