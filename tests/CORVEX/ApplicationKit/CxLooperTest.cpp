/*
 * Tests a message looper from posting through dispatch to its destruction. Messages posted from
 * any thread queue up until Run starts the looper's thread, which hands them one by one to the
 * message's own handlers, its target or the looper's handler table. Quit also deletes the looper,
 * so tests that call it create the looper with new and don't touch the pointer afterwards; loopers
 * on the stack are never run or quit. Results come back through logs and completions that outlive
 * the looper.
 */
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxMessageTarget.h"
#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ten seconds, an upper limit for waits that normally end much sooner; it only decides how long a
// failing test takes.
constexpr int64 kGenerousMicroseconds = 10'000'000;
constexpr uint32 kPing = FourCC("ping");
constexpr uint32 kPong = FourCC("pong");

// Calls of the delivery stages, in order, from any thread.
struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> entries;

    void Add(std::string entry) {
        {
            std::lock_guard guard(mutex);
            entries.push_back(std::move(entry));
        }
        changed.notify_all();
    }
    // Returns false when the time runs out. The condition is at least size, so extra entries don't
    // fail here; the tests compare a snapshot afterwards to catch them.
    bool WaitForSize(size_t size) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::microseconds(kGenerousMicroseconds),
                                [&] { return entries.size() >= size; });
    }
    void Clear() {
        std::lock_guard guard(mutex);
        entries.clear();
    }
    // Returns a copy made under the lock, so the caller can compare it while the looper's thread
    // goes on adding.
    std::vector<std::string> Snapshot() {
        std::lock_guard guard(mutex);
        return entries;
    }
};

// A looper whose destruction the test can observe, also when it happens on the looper's own thread.
class WatchedLooper : public CxLooper {
public:
    WatchedLooper(const char* name, CallCompletion* destroyed, std::atomic<uint32>* destroyedOn)
        : CxLooper(name), destroyed(destroyed), destroyedOn(destroyedOn) {}
    // The thread id is stored before the signal, so whoever wakes on the completion reads the
    // final value. This body runs before the base class destructor.
    ~WatchedLooper() override {
        *destroyedOn = CurrentThreadId();
        destroyed->Signal();
    }

private:
    CallCompletion* destroyed;
    std::atomic<uint32>* destroyedOn;
};

struct Watched {
    CallCompletion destroyed;
    std::atomic<uint32> destroyedOn{0};
    // The caller gets a bare pointer and no duty to delete it, because Quit or an accepted quit
    // request does that.
    WatchedLooper* Make(const char* name) { return new WatchedLooper(name, &destroyed, &destroyedOn); }
};

// Unpacks the code from its highest byte down, so kPing is logged as "ping", and claims the
// message by answering true.
bool RecordCode(void* cookie, CxMessage* message) {
    char code[5] = {char(message->what >> 24), char(message->what >> 16), char(message->what >> 8),
                    char(message->what), 0};
    static_cast<Log*>(cookie)->Add(code);
    return true;
}

// Logs like RecordCode but declines the message, so that handlers further along the table are
// still asked.
bool RecordAnyCode(void* cookie, CxMessage* message) {
    RecordCode(cookie, message);
    return false;
}

TEST(CxLooperTest, FourPostersThousandEachAreDeliveredOnceInPerPosterOrder) {
    constexpr int32 kPosters = 4;
    constexpr int32 kPerPoster = 1000;
    struct Received {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::vector<int32>> sequences = std::vector<std::vector<int32>>(kPosters);
        int32 total = 0;
        std::atomic<int32> wrongThread{0};
        // Not atomic: it is written once before Run starts the thread that reads it.
        uint32 looperThread = 0;
    } received;

    auto handler = [](void* cookie, CxMessage* message) {
        auto* r = static_cast<Received*>(cookie);
        // Counted rather than asserted on the spot, so the test thread can report the total once
        // delivery is over.
        if (CurrentThreadId() != r->looperThread)
            ++r->wrongThread;
        std::lock_guard guard(r->mutex);
        r->sequences.at(size_t(message->GetInt32("poster"))).push_back(message->GetInt32("seq"));
        ++r->total;
        r->changed.notify_all();
        return true;
    };

    Watched watched;
    CxLooper* looper = watched.Make("counting");
    looper->AddHandler(kPing, handler, &received);
    // ThreadId is already valid before Run, and Run returns the same id. A second Run starts
    // nothing and returns 0.
    received.looperThread = looper->ThreadId();
    EXPECT_EQ(looper->Run(), looper->ThreadId());
    EXPECT_EQ(looper->Run(), 0u);

    std::vector<std::thread> posters;
    for (int32 poster = 0; poster < kPosters; ++poster)
        posters.emplace_back([looper, poster] {
            for (int32 seq = 0; seq < kPerPoster; ++seq)
                looper->PostFields(kPing, {{"i:poster", poster}, {"i:seq", seq}});
        });
    for (std::thread& poster : posters)
        poster.join();

    {
        std::unique_lock lock(received.mutex);
        // Four posters with 1000 messages each make 4000. Waiting for all of them matters, because
        // Quit drops whatever is still queued.
        ASSERT_TRUE(received.changed.wait_for(lock, std::chrono::microseconds(kGenerousMicroseconds),
                                              [&] { return received.total == kPosters * kPerPoster; }));
    }
    looper->Quit();
    // A wait of zero only polls: kDone means the looper was already destroyed when Quit returned.
    // That is also why the counters below can be read without the lock.
    EXPECT_EQ(watched.destroyed.WaitFor(0), CallCompletion::kDone);
    EXPECT_EQ(received.total, kPosters * kPerPoster);
    EXPECT_EQ(received.wrongThread.load(), 0);
    for (int32 poster = 0; poster < kPosters; ++poster) {
        ASSERT_EQ(received.sequences[size_t(poster)].size(), size_t(kPerPoster));
        // Messages of different posters may interleave freely; only the order within one poster is
        // fixed, so each sequence must read 0 to 999.
        for (int32 seq = 0; seq < kPerPoster; ++seq)
            ASSERT_EQ(received.sequences[size_t(poster)][size_t(seq)], seq) << "poster " << poster;
    }
}

TEST(CxLooperTest, PostsBeforeRunWaitAndArriveInOrder) {
    Log log;
    auto* looper = new CxLooper("waiting");
    looper->AddHandler(kCxAnyMessage, &RecordCode, &log);
    looper->PostWhat(FourCC("aaaa"));
    CxMessage second(FourCC("bbbb"));
    looper->PostMessage(&second);
    looper->PostFields(FourCC("cccc"), {});
    // Nothing has been delivered yet, as the looper's thread starts only with Run; all three ways
    // of posting feed the same queue.
    EXPECT_EQ(looper->CountQueued(), 3);
    looper->Run();
    ASSERT_TRUE(log.WaitForSize(3));
    looper->Quit();
    EXPECT_EQ(log.Snapshot(), (std::vector<std::string>{"aaaa", "bbbb", "cccc"}));
}

// Each stage records its letter and answers as the case says.
struct Stages {
    Log log;
    bool answer[7] = {};
    // The values index answer and follow the order in which the stages are asked, with kNewest,
    // kAny and kOldest being entries of the handler table.
    enum { kHandler, kCookieHandler, kCallback, kTarget, kNewest, kAny, kOldest };
};

class RecordingTarget : public Context {
public:
    explicit RecordingTarget(Stages* stages) : Context("recording target"), stages(stages) {}
    // The answer is recorded as 1 or 0, but dispatch stops at the target either way, as the case
    // ending in "HCBT" shows.
    int32 MessageReceived(CxMessage*) override {
        stages->log.Add("T");
        return stages->answer[Stages::kTarget] ? 1 : 0;
    }
    Stages* stages;
};

bool Callback(void* cookie, CxMessage*) {
    auto* stages = static_cast<Stages*>(cookie);
    stages->log.Add("B");
    return stages->answer[Stages::kCallback];
}
bool Newest(void* cookie, CxMessage*) {
    auto* stages = static_cast<Stages*>(cookie);
    stages->log.Add("N");
    return stages->answer[Stages::kNewest];
}
bool Any(void* cookie, CxMessage*) {
    auto* stages = static_cast<Stages*>(cookie);
    stages->log.Add("A");
    return stages->answer[Stages::kAny];
}
bool Oldest(void* cookie, CxMessage*) {
    auto* stages = static_cast<Stages*>(cookie);
    stages->log.Add("O");
    return stages->answer[Stages::kOldest];
}

TEST(CxLooperTest, DispatchPrecedence) {
    struct Case {
        const char* what;
        uint32 code;
        bool ownHandlers; // handler function, cookie handler and callback set on the message
        bool target;
        int consumer; // the stage that answers true, -1 for none
        const char* expected;
    };
    // The letters in expected are the stages in calling order. With kHandler as consumer the walk
    // stops after "H"; with -1 and no target each stage declines and the walk runs through the
    // whole table, giving "HCBNAO".
    const Case cases[] = {
        {"handler function first", kPing, true, true, Stages::kHandler, "H"},
        {"then the handler with cookie", kPing, true, true, Stages::kCookieHandler, "HC"},
        {"then the callback", kPing, true, true, Stages::kCallback, "HCB"},
        {"a target consumes whatever it answers", kPing, true, true, -1, "HCBT"},
        {"then the table, newest first", kPing, true, false, -1, "HCBNAO"},
        {"a true answer ends the walk", kPing, false, false, Stages::kNewest, "N"},
        {"'****' is asked in its place", kPing, false, false, Stages::kAny, "NA"},
        {"other codes reach only '****'", kPong, false, false, -1, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stages stages;
        if (c.consumer >= 0)
            stages.answer[c.consumer] = true;
        RecordingTarget target(&stages);
        CxLooper looper("dispatch");
        // Registered in the reverse of the expected order, because the table is walked from the
        // newest entry to the oldest. The '****' entry takes its turn by age like the others.
        looper.AddHandler(kPing, &Oldest, &stages);
        looper.AddHandler(kCxAnyMessage, &Any, &stages);
        looper.AddHandler(kPing, &Newest, &stages);
        // Repeats the registration above on purpose: it must not add a second entry, or "N" would
        // show up twice in the expected strings.
        looper.AddHandler(kPing, &Newest, &stages);

        CxMessage message(c.code);
        if (c.ownHandlers) {
            message.handlerFunction = [&](CxMessage*) {
                stages.log.Add("H");
                return stages.answer[Stages::kHandler];
            };
            // This handler receives the cookie set on the message, the same one the plain callback
            // gets.
            message.cookieHandlerFunction = [&](CxMessage*, void* cookie) {
                EXPECT_EQ(cookie, &stages);
                stages.log.Add("C");
                return stages.answer[Stages::kCookieHandler];
            };
            message.callback = &Callback;
            message.cookie = &stages;
        }
        if (c.target)
            message.target = &target;
        // Dispatch runs right here on the test's thread, with no queue involved. It returns 0
        // whether or not a stage consumed the message.
        EXPECT_EQ(looper.DispatchMessage(&message, 1), 0);
        std::string order;
        for (const std::string& entry : stages.log.Snapshot())
            order += entry;
        EXPECT_EQ(order, c.expected);
    }
}

TEST(CxLooperTest, HandlerRegistrationIsUniqueAndRemovable) {
    Stages stages;
    CxLooper looper("handlers");
    EXPECT_EQ(looper.AddHandler(kPing, &Newest, &stages), 0);
    EXPECT_EQ(looper.AddHandler(kPing, &Newest, &stages), 0);
    CxMessage message(kPing);
    looper.DispatchMessage(&message, 1);
    EXPECT_EQ(stages.log.Snapshot().size(), 1u);
    EXPECT_EQ(looper.RemoveHandler(kPing, &Newest, &stages), 0);
    // The duplicate AddHandler left one entry, so a single removal empties the table and the
    // second finds nothing.
    EXPECT_EQ(looper.RemoveHandler(kPing, &Newest, &stages), -1);
    looper.DispatchMessage(&message, 1);
    EXPECT_EQ(stages.log.Snapshot().size(), 1u);
}

struct QuitProbe {
    Log log;
    std::atomic<bool> answer{false};
    // Starts at -1 so that a handler that was never called can't be mistaken for one that saw an
    // empty message.
    std::atomic<int32> fieldsSeen{-1};
};

bool AnswerQuit(void* cookie, CxMessage* message) {
    auto* probe = static_cast<QuitProbe*>(cookie);
    probe->fieldsSeen = int32(message->CountFields());
    probe->log.Add(message->what == kQuitRequested ? "_QRQ" : "other");
    return probe->answer.load();
}

TEST(CxLooperTest, QuitRequestsAreAnsweredOnlyByQuitHandlers) {
    QuitProbe probe;
    Watched watched;
    CxLooper* looper = watched.Make("asking");
    // Without a handler for kQuitRequested the looper agrees to quit.
    EXPECT_TRUE(looper->QuitRequested());
    looper->AddHandler(kCxAnyMessage, &RecordAnyCode, &probe.log);
    looper->AddHandler(kQuitRequested, &AnswerQuit, &probe);
    // The quit handler answers false here, which refuses the request. The '****' handler declines
    // messages too, but it is not asked about quitting.
    EXPECT_FALSE(looper->QuitRequested());
    // The direct question above already left an entry, which would upset the counts below.
    probe.log.Clear();
    looper->Run();

    // Refused: the handler gets a fresh, empty request and the looper goes on.
    CxMessage request(kQuitRequested);
    request.AddInt32("reason", 3);
    looper->PostMessage(&request);
    looper->PostWhat(kPing);
    ASSERT_TRUE(probe.log.WaitForSize(2));
    // One entry for the request shows that only the quit handler was asked, since the '****'
    // handler would have logged it as well. The ping proves the looper survived the refusal.
    EXPECT_EQ(probe.log.Snapshot(), (std::vector<std::string>{"_QRQ", "ping"}));
    // The posted request carried "reason", yet the handler counted no fields, so it was not given
    // the posted message itself.
    EXPECT_EQ(probe.fieldsSeen.load(), 0);

    // "quit" true ends the looper without asking; it is deleted on its own thread.
    CxMessage forced(kQuitRequested);
    forced.AddBool("quit", true);
    looper->PostMessage(&forced);
    ASSERT_EQ(watched.destroyed.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    // Still two entries: the forced request reached neither handler.
    EXPECT_EQ(probe.log.Snapshot().size(), 2u);
    EXPECT_NE(watched.destroyedOn.load(), CurrentThreadId());
}

TEST(CxLooperTest, QuitOfAnIdleLooperReturnsAfterItsThreadEnded) {
    Watched watched;
    CxLooper* looper = watched.Make("idle");
    looper->Run();
    looper->Quit();
    EXPECT_EQ(watched.destroyed.WaitFor(0), CallCompletion::kDone);
    // When another thread calls Quit, the deletion happens on that calling thread, once the
    // looper's own thread has ended.
    EXPECT_EQ(watched.destroyedOn.load(), CurrentThreadId());

    // A looper that never ran is deleted at once, with its queued messages.
    CxLooper* never = watched.Make("never run");
    never->PostWhat(kPing);
    never->Quit();
    EXPECT_EQ(watched.destroyed.WaitFor(0), CallCompletion::kDone);
}

// The two completions form a handshake: entered tells the test that the handler is running, and
// release lets the handler return.
struct Gate {
    Log log;
    CallCompletion entered;
    CallCompletion release;
};

bool BlockOnFirst(void* cookie, CxMessage* message) {
    auto* gate = static_cast<Gate*>(cookie);
    gate->log.Add(std::to_string(message->GetInt32("n")));
    if (message->GetInt32("n") == 0) {
        gate->entered.Signal();
        // Bounded, so that a test that failed before releasing the gate ends instead of hanging.
        EXPECT_EQ(gate->release.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    }
    return true;
}

TEST(CxLooperTest, QuitOfABusyLooperFinishesTheCurrentMessageAndDropsTheRest) {
    Gate gate;
    Watched watched;
    CxLooper* looper = watched.Make("busy");
    looper->AddHandler(kPing, &BlockOnFirst, &gate);
    // All six are queued before Run, so five are certainly waiting while the first is being
    // handled.
    for (int32 n = 0; n < 6; ++n)
        looper->PostFields(kPing, {{"i:n", n}, {"s:payload", "kept on the heap until freed"}});
    looper->Run();
    ASSERT_EQ(gate.entered.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);

    // Quit waits for the message in progress, which itself waits for the gate, so it needs a
    // thread of its own; called here it would block the release below.
    std::thread quitter([looper] { looper->Quit(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reading the looper is possible at this point because the closed gate keeps Quit from
    // deleting it.
    while (!looper->IsQuitting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Quitting has begun, but the looper must not be destroyed while its handler is still running.
    EXPECT_EQ(watched.destroyed.WaitFor(0), CallCompletion::kTimedOut);
    gate.release.Signal();
    quitter.join();

    EXPECT_EQ(watched.destroyed.WaitFor(0), CallCompletion::kDone);
    // Messages 1 to 5 were dropped without being delivered.
    EXPECT_EQ(gate.log.Snapshot(), std::vector<std::string>{"0"});
}

struct SelfQuit {
    Log log;
    CxLooper* looper = nullptr;
};

bool QuitFromInside(void* cookie, CxMessage* message) {
    auto* self = static_cast<SelfQuit*>(cookie);
    self->log.Add(std::to_string(message->GetInt32("n")));
    // Called on the looper's own thread, so Quit returns at once instead of waiting for that
    // thread to end, and the deletion follows after this delivery.
    self->looper->Quit();
    // The looper must still be usable until its thread loop ends.
    self->looper->Lock();
    self->looper->Unlock();
    return false;
}

TEST(CxLooperTest, QuitFromOneOfItsOwnHandlersDeletesTheLooperAfterTheDelivery) {
    SelfQuit self;
    Watched watched;
    CxLooper* looper = watched.Make("self quitting");
    // Set before Run, because the handler uses this pointer from the looper's thread.
    self.looper = looper;
    looper->AddHandler(kPing, &QuitFromInside, &self);
    looper->AddHandler(kPing, &RecordAnyCode, &self.log);
    for (int32 n = 0; n < 3; ++n)
        looper->PostFields(kPing, {{"i:n", n}});
    // The id is kept from Run's return value, since the looper may already be gone by the next
    // line.
    uint32 looperThread = looper->Run();
    ASSERT_EQ(watched.destroyed.WaitFor(kGenerousMicroseconds), CallCompletion::kDone);
    EXPECT_EQ(watched.destroyedOn.load(), looperThread);
    // The newer handler declined, so the older one got the message and quit; nothing after it was delivered.
    EXPECT_EQ(self.log.Snapshot(), (std::vector<std::string>{"ping", "0"}));
}

TEST(CxLooperTest, SetFieldsReadsTypedPairsUpToSeven) {
    float gain = 0.75f;
    int marker = 0;
    CxMessage message;
    // The prefix before the colon picks the field type. The pair with the unknown prefix x is
    // skipped but still uses one of the seven places, so "p:looper" is the seventh and "i8:tiny"
    // the eighth.
    CxLooper::SetFields(&message, FourCC("opnD"),
                        {{"s:path", "/tmp/song"},
                         {"b:flag", 2},
                         {"x:ignored", 5},
                         {"f:gain", &gain},
                         {"i32:message", -7},
                         {"i16:small", 0x12345},
                         {"p:looper", &marker},
                         {"i8:tiny", 0x1FF}});
    EXPECT_EQ(message.what, FourCC("opnD"));
    EXPECT_STREQ(message.GetString("path"), "/tmp/song");
    EXPECT_TRUE(message.GetBool("flag"));
    EXPECT_EQ(message.FindInt32("ignored", nullptr), -1);
    EXPECT_FLOAT_EQ(message.GetFloat("gain"), 0.75f);
    EXPECT_EQ(message.GetInt32("message"), -7);
    // The value is cut to its low 16 bits: 0x12345 becomes 0x2345.
    EXPECT_EQ(message.GetInt16("small"), int16(0x2345));
    EXPECT_EQ(message.GetPointer("looper"), &marker);
    EXPECT_EQ(message.FindInt8("tiny", nullptr), -1) << "an eighth pair is not read";

    CxMessage stopped;
    // A null name ends the list, so the pair after it is never read.
    CxLooper::SetFields(&stopped, kPing, {{"i:a", 1}, {nullptr, 0}, {"i:b", 2}});
    EXPECT_EQ(stopped.GetInt32("a"), 1);
    EXPECT_EQ(stopped.FindInt32("b", nullptr), -1);

    CxMessage repeated;
    CxLooper::SetFields(&repeated, kPing, {{"i:v", 1}, {"i:v", 2}});
    // A repeated name adds a second value instead of replacing the first, so index 1 holds 2.
    EXPECT_EQ(repeated.GetInt32("v", 1), 2);
}

TEST(CxLooperTest, PostMessageToWritesTheTargetOnlyIntoAnUnaddressedMessage) {
    Stages stages;
    RecordingTarget first(&stages);
    RecordingTarget second(&stages);
    CxLooper looper("addressing");

    CxMessage plain(kPing);
    looper.PostMessageTo(&plain, &first);
    // The target is written into the caller's own message, which is why the second post finds it
    // addressed already and leaves it alone.
    EXPECT_EQ(plain.target, &first);
    looper.PostMessageTo(&plain, &second);
    EXPECT_EQ(plain.target, &first);

    CxMessage withCallback(kPing);
    withCallback.callback = &Callback;
    looper.PostMessageTo(&withCallback, &first);
    EXPECT_EQ(withCallback.target, nullptr);
    // Each call queued its message, including the two that left the target unchanged.
    EXPECT_EQ(looper.CountQueued(), 3);
}

TEST(CxLooperTest, NameLockAndLockOwner) {
    std::string longName(70, 'n');
    CxLooper named(longName.c_str());
    // Names are cut to 63 characters, so 7 of the 70 are lost.
    EXPECT_EQ(std::string(named.Name()), longName.substr(0, 63));
    CxLooper unnamed(nullptr);
    EXPECT_STREQ(unnamed.Name(), "unnamed looper");

    EXPECT_TRUE(named.Lock());
    // The same thread may lock again, and every Lock needs its own Unlock before the lock is free.
    EXPECT_TRUE(named.Lock());
    named.Unlock();
    named.Unlock();
    EXPECT_FALSE(named.LooperLock()->IsHeldByCurrentThread());

    // Any id other than this thread's would do. While an owner is set, Lock fails for other
    // threads instead of blocking, and a failed Lock must not be paired with Unlock.
    named.SetLockOwner(CurrentThreadId() + 1);
    EXPECT_FALSE(named.Lock());
    named.SetLockOwner(CurrentThreadId());
    EXPECT_TRUE(named.Lock());
    named.Unlock();
    // Zero removes the restriction.
    named.SetLockOwner(0);
    EXPECT_TRUE(named.Lock());
    named.Unlock();
}

} // namespace
