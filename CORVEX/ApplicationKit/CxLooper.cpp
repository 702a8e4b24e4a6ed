/*
 * Runs a message loop on a thread of its own and lets other threads feed it. The posting methods
 * end in Enqueue, which counts the message, queues it and signals the wake counter; ThreadLoop
 * waits on that counter, pops one item, takes the looper lock and calls DispatchMessage. Quit and
 * StopThread end the loop through one shared quitting flag, so only the first of them to set it
 * sends the wake-up. Queue, handler table and delivery have separate locks, so posting does not
 * wait for a running handler.
 */
#include "CORVEX/ApplicationKit/CxLooper.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kUnnamedLooper = "unnamed looper";

} // namespace

CxLooper::CxLooper(const char* looperName) : CxLooper(looperName, CxLooperOwner::kQuit) {}

CxLooper::CxLooper(const char* looperName, CxLooperOwner looperOwner) : mOwner(looperOwner) {
    // Zeroing the whole array first guarantees the terminator: strncpy writes at most 63 bytes, so
    // the 64th stays zero even when a longer name is cut.
    std::memset(name, 0, sizeof name);
    std::strncpy(name, looperName ? looperName : kUnnamedLooper, kMaxNameLength);
    mLooperLock = std::make_unique<CxLock>(looperName ? name : "unnamed looper lock");
    mWakeCounter = std::make_unique<CallCompletion>();
    mQueueLock = std::make_unique<CxLock>("datalist");
    mThread = std::make_unique<CxThread>(name, &CxLooper::ThreadLoop, kThreadPriority, this);
}

CxLooper::~CxLooper() {
    StopThread();
}

// Ends a running thread before the looper goes away, unless this is that thread (a looper that quit
// from one of its own handlers is deleted as its thread loop ends).
void CxLooper::StopThread() {
    // A looper whose Run was never called has no loop to end, so there is nothing to wait for.
    if (!mStarted.load() || !mThread || CurrentThreadId() == mThread->Id())
        return;
    if (!mQuitting.exchange(true)) {
        {
            CxLockGuard guard(*mQueueLock);
            mQueue.push_back({kStopItem, nullptr});
        }
        mWakeCounter->Signal();
    }
    mThread->WaitForExit();
}

uint32 CxLooper::ThreadId() const {
    return mThread ? mThread->Id() : 0;
}

int32 CxLooper::Enqueue(std::unique_ptr<CxMessage> message) {
    // Counted before the item becomes visible in the queue: otherwise the looper thread could
    // finish it first, and IsIdle would read a count that does not include it.
    mUnfinished.fetch_add(1);
    {
        CxLockGuard guard(*mQueueLock);
        mQueue.push_back({kPostedMessage, std::move(message)});
    }
    mWakeCounter->Signal();
    return kCxOk;
}

bool CxLooper::PopItem(QueueItem& item) {
    CxLockGuard guard(*mQueueLock);
    if (mQueue.empty())
        return false;
    item = std::move(mQueue.front());
    mQueue.pop_front();
    return true;
}

int32 CxLooper::CountQueued() const {
    CxLockGuard guard(*mQueueLock);
    return static_cast<int32>(mQueue.size());
}

int32 CxLooper::PostMessage(const CxMessage* message) {
    if (!message)
        return kCxError;
    return Enqueue(std::make_unique<CxMessage>(*message));
}

int32 CxLooper::PostMessageTo(CxMessage* message, Context* target) {
    if (!message)
        return kCxError;
    if (target && !message->target && !message->callback)
        message->target = target;
    return Enqueue(std::make_unique<CxMessage>(*message));
}

int32 CxLooper::PostWhat(uint32 code) {
    return Enqueue(std::make_unique<CxMessage>(code));
}

int32 CxLooper::PostWhatTo(uint32 code, Context* target) {
    auto message = std::make_unique<CxMessage>(code);
    // A null target is accepted: DispatchMessage then falls through to the handler table.
    message->target = target;
    return Enqueue(std::move(message));
}

int32 CxLooper::PostFields(uint32 code, std::initializer_list<CxFieldPair> pairs) {
    auto message = std::make_unique<CxMessage>(code);
    SetFields(message.get(), code, pairs);
    return Enqueue(std::move(message));
}

int32 CxLooper::PostFieldsWithCallback(uint32 code, CxMessage::Callback callback, void* cookie,
                                       std::initializer_list<CxFieldPair> pairs) {
    auto message = std::make_unique<CxMessage>(code);
    SetFields(message.get(), code, pairs);
    message->callback = callback;
    message->cookie = cookie;
    return Enqueue(std::move(message));
}

void CxLooper::SetFields(CxMessage* message, uint32 code, std::initializer_list<CxFieldPair> pairs) {
    if (!message)
        return;
    message->what = code;
    int32 read = 0;
    for (const CxFieldPair& pair : pairs) {
        // The counter also runs for pairs that add nothing. Pairs one to seven see 0 to 6 and
        // pass; the eighth sees 7 and ends the loop.
        if (read++ == kMaxFieldPairs || !pair.key)
            break;
        const char* colon = std::strchr(pair.key, ':');
        if (!colon)
            continue;
        // For "i16:width" the prefix is "i16" and the field name "width"; only the first colon
        // splits.
        std::string_view prefix(pair.key, static_cast<size_t>(colon - pair.key));
        const char* field = colon + 1;
        // The s, p and f prefixes read the value as an address. The integer ones narrow the number
        // instead, so -1, stored sign-extended to 64 bits, comes back as -1 at each width.
        const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(pair.value));
        if (prefix == "s")
            message->AddString(field, static_cast<const char*>(pointer));
        else if (prefix == "b")
            message->AddBool(field, pair.value != 0);
        else if (prefix == "p")
            message->AddPointer(field, pointer);
        else if (prefix == "f") {
            if (pointer)
                message->AddFloat(field, *static_cast<const float*>(pointer));
        } else if (prefix == "i" || prefix == "i32")
            message->AddInt32(field, static_cast<int32>(pair.value));
        else if (prefix == "i16")
            message->AddInt16(field, static_cast<int16>(pair.value));
        else if (prefix == "i8")
            message->AddInt8(field, static_cast<int8>(pair.value));
    }
}

int32 CxLooper::AddHandler(uint32 code, CxHandlerFunction function, void* cookie) {
    std::lock_guard guard(mHandlersMutex);
    // A repeated registration succeeds without moving the record, so its place in the order stays
    // that of the first one.
    for (const CxHandler& handler : mHandlers)
        if (handler.code == code && handler.function == function && handler.cookie == cookie)
            return kCxOk;
    mHandlers.insert(mHandlers.begin(), CxHandler{code, cookie, function});
    return kCxOk;
}

int32 CxLooper::RemoveHandler(uint32 code, CxHandlerFunction function, void* cookie) {
    std::lock_guard guard(mHandlersMutex);
    auto found = std::find_if(mHandlers.begin(), mHandlers.end(), [&](const CxHandler& handler) {
        return handler.code == code && handler.function == function && handler.cookie == cookie;
    });
    if (found == mHandlers.end())
        return kCxError;
    mHandlers.erase(found);
    return kCxOk;
}

// Copies the record out so that the caller can run the function after the mutex is released. Codes
// must be equal, so a kCxAnyMessage handler is not asked about quitting.
bool CxLooper::FirstHandlerFor(uint32 code, CxHandler* handler) const {
    std::lock_guard guard(mHandlersMutex);
    for (const CxHandler& candidate : mHandlers) {
        if (candidate.code == code && candidate.function) {
            *handler = candidate;
            return true;
        }
    }
    return false;
}

bool CxLooper::QuitRequested() {
    CxHandler handler;
    if (!FirstHandlerFor(kQuitRequested, &handler))
        return true;
    CxMessage request(kQuitRequested);
    return handler.function(handler.cookie, &request);
}

uint32 CxLooper::Run() {
    if (mStarted.exchange(true))
        return 0;
    // A looper that deletes itself when it quits may be gone as soon as its thread runs: its id is read
    // before, and after the start only when no thread came of it.
    const uint32 id = mThread->Id();
    return mThread->Resume() == 0 ? id : mThread->Id();
}

bool CxLooper::Lock() {
    if (mQuitting.load() || !mLooperLock)
        return false;
    return mLooperLock->LockIfPermitted();
}

void CxLooper::Unlock() {
    if (mLooperLock && mLooperLock->IsHeldByCurrentThread())
        mLooperLock->Unlock();
}

void CxLooper::SetLockOwner(uint32 threadId) {
    if (mLooperLock)
        mLooperLock->SetExclusiveThread(threadId);
}

// Offers the message to one receiver after another until one takes it. The result only tells
// ThreadLoop whether to stop, so 0 covers handled and unhandled messages alike.
int32 CxLooper::DispatchMessage(CxMessage* message, uint32 /*flag*/) {
    if (!message)
        return 0;

    // A quit request is answered only by a handler registered for exactly '_QRQ', and that handler is
    // asked with a fresh message, never the posted one.
    if (message->what == kQuitRequested) {
        bool quit = false;
        if (message->FindBool("quit", &quit) == kCxOk && quit) {
            // Called from another thread, Quit may have deleted the looper by the time it returns,
            // so no member is touched after it.
            Quit();
            return 1;
        }
        if (!QuitRequested())
            return 0;
        Quit();
        return 1;
    }

    if (message->handlerFunction && message->handlerFunction(message))
        return 0;
    if (message->cookieHandlerFunction && message->cookieHandlerFunction(message, message->cookie))
        return 0;
    if (message->callback && message->callback(message->cookie, message))
        return 0;
    // A target takes the message whatever it answers.
    if (CxMessageTarget* target = message->target) {
        target->Deliver(message);
        return 0;
    }

    // Handlers run without the table's mutex so that they may register and remove handlers themselves.
    std::vector<CxHandler> matching;
    {
        std::lock_guard guard(mHandlersMutex);
        for (const CxHandler& handler : mHandlers)
            if ((handler.code == message->what || handler.code == kCxAnyMessage) && handler.function)
                matching.push_back(handler);
    }
    // Newest first, until one answers non-zero. The copy is fixed, so a handler registered during
    // this delivery first sees the next message.
    for (const CxHandler& handler : matching)
        if (handler.function(handler.cookie, message))
            break;
    return 0;
}

void CxLooper::Quit() {
    if (mQuitting.exchange(true))
        return;
    {
        CxLockGuard guard(*mQueueLock);
        // With messages still queued no stop item is needed, because ThreadLoop tests the quitting
        // flag before it pops.
        if (mQueue.empty())
            mQueue.push_back({kStopItem, nullptr});
    }
    mWakeCounter->Signal();

    bool onOwnThread = mStarted.load() && CurrentThreadId() == mThread->Id();
    // Waiting for itself on its own thread would never end, and a looper not yet started has no
    // loop to wait for.
    if (mStarted.load() && !onOwnThread)
        mThread->WaitForExit();
    if (mOwner == CxLooperOwner::kCreator)
        return;
    // The handler that called Quit, DispatchMessage and the held looper lock are still in use on
    // this thread, so the deletion waits until ThreadLoop has left them.
    if (onOwnThread)
        mDeleteOnExit = true;
    else
        delete this;
}

void CxLooper::PostQuitRequest() {
    if (gApplication)
        gApplication->PostWhat(kQuitRequested);
}

uint32 CxLooper::ThreadLoop(void* argument) {
    auto* looper = static_cast<CxLooper*>(argument);
    while (!looper->mQuitting.load()) {
        looper->mWakeCounter->Wait();
        // Tested again because the flag may have been set during the wait; what is still queued is
        // then left for the destructor to free.
        if (looper->mQuitting.load())
            break;
        QueueItem item{0, nullptr};
        if (!looper->PopItem(item))
            continue;
        if (item.kind == kStopItem)
            break;
        int32 result = 0;
        {
            // Refused while quitting or while another thread holds the lock exclusively: the message
            // is dropped.
            CxScopedLock<CxLooper> held(*looper);
            if (held.IsLocked())
                result = looper->DispatchMessage(item.message.get(), 1);
        }
        // Done for dropped messages as well, so the count returns to zero and IsIdle can become
        // true.
        looper->mUnfinished.fetch_sub(1);
        if (result == 1)
            break;
    }
    // The scoped lock is gone by now, and the destructor's StopThread recognises the current
    // thread and does not wait for it. The looper must not be used below.
    if (looper->mDeleteOnExit)
        delete looper;
    return 0;
}
