#include "BaseClasses/Core/MIDIEventList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Queued {
    int64 time;
    uint8 kind;
    uint8 number;
};

std::string Order(const MIDIEventList& list) {
    std::string order;
    for (int32 i = 0; i < list.CountEvents(); ++i) {
        const MIDIEvent& event = list.EventAt(i);
        order += std::to_string(event.time) + ":" + std::to_string(int32(event.kind)) + "/" +
                 std::to_string(int32(event.number)) + " ";
    }
    return order;
}

} // namespace

// A note-off queued at a time that already holds events goes before them, so a key released where the
// next note on it starts does not silence that note; every other event keeps its order of arrival.
TEST(MIDIEventListTest, TimedNoteOffsGoBeforeTheEventsAtTheirTime) {
    const struct {
        const char* name;
        std::vector<Queued> queued;
        const char* expected;
    } kCases[] = {
        {"short-form note-off after a note-on on the same key",
         {{100, 0, 60}, {100, 1, 60}},
         "100:1/60 100:0/60 "},
        {"status note-off with channel bits after a note-on and a controller",
         {{100, 0x93, 60}, {100, 0xB3, 7}, {100, 0x83, 60}},
         "100:131/60 100:147/60 100:179/7 "},
        {"note-ons and controllers at one time stay in arrival order",
         {{100, 0, 60}, {100, 0xB0, 7}, {100, 0, 64}},
         "100:0/60 100:176/7 100:0/64 "},
        {"a note-off later than every event is appended", {{100, 0, 60}, {200, 1, 60}}, "100:0/60 200:1/60 "},
        {"a note-off between two times goes after the earlier ones",
         {{100, 0, 60}, {300, 0, 62}, {200, 1, 60}, {100, 1, 59}},
         "100:1/59 100:0/60 200:1/60 300:0/62 "},
    };
    for (const auto& c : kCases) {
        MIDIEventList list(16);
        ASSERT_TRUE(list.TryLock());
        for (const Queued& event : c.queued)
            EXPECT_TRUE(list.AddTimedEvent(event.time, event.kind, event.number, 100, 0)) << c.name;
        EXPECT_EQ(Order(list), c.expected) << c.name;
        list.Unlock();
    }
}
