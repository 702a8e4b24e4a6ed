/*
 * Checks which subscribers an event reaches and what they are handed. The matching table asks
 * FindSubscription directly, while the other tests raise or post through a source context and look
 * at what arrives. A context without a callback gets the event as a kContextEvent message, which
 * Listener unpacks into a Delivery; a callback writes into the CallbackRecord passed as its
 * cookie. RaiseEvent has delivered by the time it returns, so its results are read straight away,
 * whereas posted events arrive on other threads and have to be awaited through an Inbox.
 */
#include "CORVEX/ApplicationKit/Context.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "ContextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each row gets a fresh context, so no subscription carries over. Every subscription has its own
// cookie address, which tells which of them was chosen.
TEST(ContextEventTest, MatchingTable) {
    struct Case {
        const char* key;
        std::vector<const char*> subscriptions;
        int matchedIndex; // -1: no match
        // Not simply the subscription's text. For the key "Song:FragmentDataChanged/NameChanged",
        // subscribing to "Song:FragmentDataChanged" reports the whole key, while
        // "FragmentDataChanged" reports just that name.
        const char* matchedName;
    };
    // A subscription can name the whole key or only the part after its last colon:
    // "Structure:view:ActiveViewChanged" is found by "ActiveViewChanged" but not by
    // "view:ActiveViewChanged", and "Structure" alone finds nothing.
    const Case cases[] = {
        {"Structure:ActiveViewChanged", {"Structure:ActiveViewChanged"}, 0, "Structure:ActiveViewChanged"},
        {"Structure:ActiveViewChanged", {"ActiveViewChanged"}, 0, "ActiveViewChanged"},
        {"Structure:ActiveViewChanged", {"Other:ActiveViewChanged", "Structure"}, -1, ""},
        {"Structure:view:ActiveViewChanged", {"view:ActiveViewChanged"}, -1, ""},
        {"Structure:view:ActiveViewChanged", {"ActiveViewChanged"}, 0, "ActiveViewChanged"},
        {"Song:FragmentDataChanged/NameChanged", {"FragmentDataChanged"}, 0, "FragmentDataChanged"},
        {"Song:FragmentDataChanged/NameChanged",
         {"Song:FragmentDataChanged"},
         0,
         "Song:FragmentDataChanged/NameChanged"},
        {"Song:FragmentDataChanged/NameChanged",
         {"FragmentDataChanged/NameChanged"},
         0,
         "FragmentDataChanged/NameChanged"},
        {"Song:FragmentDataChanged", {"FragmentDataChanged/NameChanged"}, 0, "FragmentDataChanged"},
        {"Song:FragmentDataChanged", {"Song:FragmentDataChanged/NameChanged"}, 0, "Song:FragmentDataChanged"},
        // An exact match anywhere wins over a sub-event match earlier in the list.
        {"Song:FragmentDataChanged",
         {"FragmentDataChanged/X", "FragmentDataChanged"},
         1,
         "FragmentDataChanged"},
        // The first of two equal candidates receives it.
        {"Song:Changed", {"Changed", "Song:Changed"}, 0, "Changed"},
        // The sub-event comparison uses a fixed length, so a shorter head agrees too.
        {"Song:FragmentDataChanged", {"Frag/x"}, 0, "FragmentDataChanged"},
        {"Song:TrackContentsChanged", {"FragmentDataChanged"}, -1, ""},
        {"Plain", {"Plain"}, 0, "Plain"},
    };
    // Only the addresses matter. A row may hold up to four subscriptions before the index below
    // leaves the array.
    int cookies[4] = {};
    for (const Case& c : cases) {
        Context context("matcher");
        for (size_t i = 0; i < c.subscriptions.size(); ++i)
            context.Subscribe(c.subscriptions[i], nullptr, &cookies[i]);
        Context::EventCallback callback = nullptr;
        void* cookie = nullptr;
        char matched[Context::kMaxKeyLength + 1] = "";
        const bool found = context.FindSubscription(c.key, &callback, &cookie, matched);
        EXPECT_EQ(found, c.matchedIndex >= 0) << c.key;
        // A wrong outcome is already reported above. Without the second condition, an unexpected
        // match in a row with -1 would index before the array.
        if (found && c.matchedIndex >= 0) {
            EXPECT_EQ(cookie, &cookies[c.matchedIndex]) << c.key;
            EXPECT_STREQ(matched, c.matchedName) << c.key;
        }
    }
}

// One event as its handler saw it. The strings are copies that outlive the message; the pointers
// are kept only to be compared.
struct Delivery {
    std::string receiver;
    std::string name;
    std::string objectName;
    Context* source;
    void* cookie;
    void* object;
    int32 state;
    int32 dataValue;
};

// Receives events as messages and records their fields.
class Listener : public Context {
public:
    // The log and the inbox are borrowed and must outlive the listener. With an inbox, only the
    // receiver's name is recorded and the log stays empty.
    Listener(const char* name, std::vector<Delivery>* log, Inbox* inbox = nullptr, bool ownLooper = false)
        : Context(name, nullptr, ownLooper), log(log), inbox(inbox) {}
    // Has to happen here, while the derived part still exists: after this body a virtual call no
    // longer reaches this class's MessageReceived.
    ~Listener() override { StopDeliveries(); }

    int32 MessageReceived(CxMessage* message) override {
        if (message->what != kContextEvent)
            return 0;
        // The initializers follow the order of Delivery's fields. The empty name, the null
        // pointers and the -1 remain for whatever the event doesn't carry.
        Delivery delivery{Name().Text(), message->GetString("name"), "", nullptr, nullptr, nullptr, 0, -1};
        const char* objectName = nullptr;
        // The object name is optional, and a std::string must not be built from a null pointer, so
        // it is assigned only when the lookup succeeds.
        if (message->FindString("objname", &objectName) == kCxOk)
            delivery.objectName = objectName;
        delivery.source = static_cast<Context*>(message->GetPointer("context"));
        delivery.cookie = message->GetPointer("cookie");
        delivery.object = message->GetPointer("object");
        delivery.state = message->GetInt32("state");
        CxMessage data;
        if (message->FindMessage("data", &data) == kCxOk)
            delivery.dataValue = data.GetInt32("v");
        // The log has no lock, so it serves only events raised on the test's own thread; listeners
        // that other threads reach are given an inbox.
        if (inbox != nullptr)
            inbox->Push(delivery.receiver);
        else
            log->push_back(delivery);
        return 1;
    }

    std::vector<Delivery>* log;
    Inbox* inbox;
};

// The fields are plain, so a test whose callback runs on another thread must join that thread
// before reading them.
struct CallbackRecord {
    void* cookie = nullptr;
    Context* source = nullptr;
    void* object = nullptr;
    int32 state = 0;
    int32 dataValue = -1;
    int calls = 0;
};

// The cookie is the record's own address, which lets a plain function find where to write. An
// event without data is recorded as -1.
void RecordCallback(void* cookie, Context* source, void* object, int32 state, CxMessage* data) {
    auto* record = static_cast<CallbackRecord*>(cookie);
    record->cookie = cookie;
    record->source = source;
    record->object = object;
    record->state = state;
    record->dataValue = data != nullptr ? data->GetInt32("v") : -1;
    ++record->calls;
}

TEST(ContextEventTest, RaiseDeliversOncePerContextOnTheCallersThread) {
    std::vector<Delivery> log;
    Listener source("Structure", &log);
    Listener twice("twice", &log);
    Listener unrelated("unrelated", &log);
    Context callbackContext("callbacks");
    CallbackRecord record;
    int cookie = 0;
    // The raiser subscribes to its own event, so its absence from the first raise shows that it
    // was left out and not merely unsubscribed.
    source.Subscribe("ActiveViewChanged", nullptr, nullptr);
    twice.Subscribe("ActiveViewChanged", nullptr, &cookie);
    twice.Subscribe("Structure:view:ActiveViewChanged", nullptr, nullptr);
    unrelated.Subscribe("SomethingElse", nullptr, nullptr);
    callbackContext.Subscribe("Structure:view:ActiveViewChanged", &RecordCallback, &record);

    CxMessage data;
    data.AddInt32("v", 12);
    int object = 0;
    // The key is built from the raiser's name, the object's name and the event:
    // "Structure:view:ActiveViewChanged". Both subscriptions of "twice" match it, yet it gets one
    // message.
    source.RaiseEvent("ActiveViewChanged", "view", &object, 3, &data, false);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].receiver, "twice");
    EXPECT_EQ(log[0].name, "ActiveViewChanged"); // the first of its two matching subscriptions
    EXPECT_EQ(log[0].objectName, "view");
    EXPECT_EQ(log[0].source, &source);
    EXPECT_EQ(log[0].cookie, &cookie);
    EXPECT_EQ(log[0].object, &object);
    EXPECT_EQ(log[0].state, 3);
    EXPECT_EQ(log[0].dataValue, 12);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.cookie, &record);
    EXPECT_EQ(record.source, &source);
    EXPECT_EQ(record.object, &object);
    EXPECT_EQ(record.dataValue, 12);

    log.clear();
    source.RaiseEvent("ActiveViewChanged", nullptr, nullptr, 0, nullptr, true);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].receiver, "Structure"); // the raiser takes part only when asked
    EXPECT_EQ(log[0].name, "ActiveViewChanged");
    EXPECT_EQ(log[0].dataValue, -1);
    EXPECT_EQ(log[1].cookie, &cookie);

    twice.Unsubscribe("ActiveViewChanged");
    // Removing a name that was never subscribed changes nothing, so two subscriptions less one
    // leaves one.
    twice.Unsubscribe("not there");
    EXPECT_EQ(twice.CountSubscriptions(), 1);
}

// The subscriber is told the name it subscribed to, without "/NameChanged", so it can't tell from
// the name which sub-event was raised.
TEST(ContextEventTest, SubEventReachesTheSubscribersOfItsName) {
    std::vector<Delivery> log;
    Listener editor("SongEditor", &log);
    Listener inspector("inspector", &log);
    inspector.Subscribe("FragmentDataChanged", nullptr, nullptr);
    editor.RaiseEvent("FragmentDataChanged/NameChanged", nullptr, nullptr, 0, nullptr, false);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].name, "FragmentDataChanged");
}

// Takes a lock another thread holds, as a handler takes the window's views.
class WaitingListener : public Context {
public:
    WaitingListener(std::mutex* views, std::atomic<bool>* entered)
        : Context("waiting", nullptr, false), views(views), entered(entered) {}
    ~WaitingListener() override { StopDeliveries(); }
    int32 MessageReceived(CxMessage* message) override {
        if (message->what != kContextEvent)
            return 0;
        // Set before the lock is tried: the test holds the lock and would otherwise wait for a
        // flag that can't come.
        entered->store(true);
        std::lock_guard<std::mutex> hold(*views);
        return 1;
    }
    std::mutex* views;
    std::atomic<bool>* entered;
};

// RaiseEvent must not keep a lock that other raises need while a handler runs. If it did, the
// second raise would wait for the first handler, which waits for the mutex held here.
TEST(ContextEventTest, AThreadHoldingWhatAHandlerWaitsForCanStillRaise) {
    std::mutex views;
    std::atomic<bool> entered{false};
    std::atomic<bool> raised{false};
    std::vector<Delivery> log;
    Listener source("Song", &log);
    Listener other("other", &log);
    WaitingListener waiting(&views, &entered);
    waiting.Subscribe("TimelinePositionChanged", nullptr, nullptr);

    // Taken before the delivering thread starts, so the handler is certain to block on it.
    std::unique_lock<std::mutex> holding(views);
    std::thread delivering(
        [&] { source.RaiseEvent("TimelinePositionChanged", nullptr, nullptr, 0, nullptr, false); });
    // The thread holding the views raises while the handler waits for them.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!entered.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(entered.load());
    // Raised on a thread of its own, so that a raise that gets stuck ends in a failed expectation
    // instead of hanging the test here.
    std::thread raising([&] {
        other.RaiseEvent("SelectionChanged", nullptr, nullptr, 0, nullptr, false);
        raised.store(true);
    });
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!raised.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // An EXPECT and not an ASSERT, so the unlock and the joins below still run after a failure.
    EXPECT_TRUE(raised.load());
    // Must come before the joins, because the delivering thread can't end until its handler gets
    // the mutex.
    holding.unlock();
    delivering.join();
    raising.join();
}

class ContextEventAsyncTest : public ContextTestBase {};

TEST_F(ContextEventAsyncTest, PostedEventsArriveOnTheSharedThreadWithTheSameFields) {
    // The log and the inbox are declared before the listeners and so are destroyed after them.
    std::vector<Delivery> log;
    Inbox inbox;
    Listener source("Transport", &log, &inbox);
    Listener subscriber("display", &log, &inbox);
    Listener looped("looped", &log, &inbox, true);
    Context callbackContext("callbacks");
    CallbackRecord record;
    source.Subscribe("PlaybackStarted", nullptr, nullptr);
    subscriber.Subscribe("PlaybackStarted", nullptr, nullptr);
    looped.Subscribe("Transport:PlaybackStarted", nullptr, nullptr);
    callbackContext.Subscribe("PlaybackStarted", &RecordCallback, &record);

    CxMessage data;
    data.AddInt32("v", 4);
    int object = 0;
    source.PostEvent("PlaybackStarted", nullptr, &object, 1, &data, false);
    // Two entries, from "display" and "looped": the raiser is left out and the callback doesn't
    // write to the inbox. They come from different loopers, so they are counted by name and not by
    // position.
    ASSERT_TRUE(inbox.WaitFor(2));
    const std::vector<std::string> first = inbox.Entries();
    EXPECT_EQ(std::count(first.begin(), first.end(), "display"), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), "looped"), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), "Transport"), 0);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NE(inbox.ThreadOf(i), std::this_thread::get_id());

    source.PostEvent("PlaybackStarted", nullptr, &object, 1, &data, true);
    // The second post includes the raiser and adds three entries to the first two.
    ASSERT_TRUE(inbox.WaitFor(5));
    Context::StopSharedLooper(); // joins the shared thread, so the callback record is settled
    const std::vector<std::string> all = inbox.Entries();
    EXPECT_EQ(std::count(all.begin(), all.end(), "Transport"), 1);
    EXPECT_EQ(record.calls, 2);
    EXPECT_EQ(record.source, &source);
    EXPECT_EQ(record.object, &object);
    EXPECT_EQ(record.state, 1);
    EXPECT_EQ(record.dataValue, 4);
}

} // namespace
