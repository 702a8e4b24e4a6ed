#include "CORVEX/ApplicationKit/CxListenerList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Call {
    std::string who;
    uint32 bits;
    void* data;
    int32 value;
    bool operator==(const Call&) const = default;
};

CxListenerList::Callback Recorder(std::vector<Call>& calls, const char* who) {
    return [&calls, who](CxListenerList*, uint32 bits, void* data, int32 value) {
        calls.push_back({who, bits, data, value});
    };
}

TEST(CxListenerListTest, NotifyCallsListenersWhoseMaskSharesABit) {
    std::vector<Call> calls;
    int ownerA = 0;
    int ownerB = 0;
    CxListenerList list;
    list.Connect(&ownerA, 6, Recorder(calls, "first"));
    list.Connect(&ownerA, 6, Recorder(calls, "A")); // same owner and mask: replaces the callback
    list.Connect(&ownerB, 2, Recorder(calls, "B"));
    EXPECT_EQ(list.CountListeners(), 2);

    list.Notify(4, 9);
    int payload = 0;
    list.NotifyWithData(2, &payload, 1);
    EXPECT_EQ(calls, (std::vector<Call>{{"A", 4, nullptr, 9}, {"A", 2, &payload, 1}, {"B", 2, &payload, 1}}));

    calls.clear();
    list.Disconnect(&ownerA);
    list.Notify(6, 0);
    EXPECT_EQ(calls, (std::vector<Call>{{"B", 2, nullptr, 0}}));
}

TEST(CxListenerListTest, SelectedNotificationAndTheEndOfTheList) {
    std::vector<Call> calls;
    int owners[4] = {};
    auto list = std::make_unique<CxListenerList>();
    list->ConnectWithSelector(&owners[0], 1, 3, Recorder(calls, "three"));
    list->ConnectWithSelector(&owners[0], 1, 5, Recorder(calls, "five"));
    list->Connect(&owners[1], 1, Recorder(calls, "any"));
    list->Connect(&owners[2], CxListenerList::kListDestroyed | 1, Recorder(calls, "end"));
    list->NotifySelected(1, 3, nullptr, 0);
    EXPECT_EQ(calls,
              (std::vector<Call>{{"three", 1, nullptr, 0}, {"any", 1, nullptr, 0}, {"end", 1, nullptr, 0}}));

    calls.clear();
    list.reset();
    EXPECT_EQ(calls, (std::vector<Call>{{"end", CxListenerList::kListDestroyed, nullptr, 0}}));
}

TEST(CxListenerListTest, ACallbackMayDisconnectItself) {
    int owner = 0;
    int calls = 0;
    CxListenerList list;
    list.Connect(&owner, 1, [&](CxListenerList* sender, uint32, void*, int32) {
        ++calls;
        sender->Disconnect(&owner);
    });
    list.Notify(1, 0);
    list.Notify(1, 0);
    EXPECT_EQ(calls, 1);
}

} // namespace
