#pragma once
// What reaches a test's target context: copies of the messages in order, kept under a lock so that the
// test thread reads what the window's thread delivered.

#include "CORVEX/UtilityKit/CxMessage.h"

#include <mutex>
#include <vector>

class Context;

struct ReceivedMessages {
    std::mutex mutex;
    std::vector<CxMessage> messages;

    static ReceivedMessages& Instance() {
        static ReceivedMessages received;
        return received;
    }
    // The target's handler.
    static int32 Handle(Context*, CxMessage* message) {
        std::lock_guard guard(Instance().mutex);
        Instance().messages.push_back(*message);
        return 1;
    }
    size_t Count() {
        std::lock_guard guard(mutex);
        return messages.size();
    }
    CxMessage Last() {
        std::lock_guard guard(mutex);
        return messages.back();
    }
    void Clear() {
        std::lock_guard guard(mutex);
        messages.clear();
    }
    std::vector<CxMessage> Of(uint32 code) {
        std::lock_guard guard(mutex);
        std::vector<CxMessage> found;
        for (const CxMessage& message : messages)
            if (message.what == code)
                found.push_back(message);
        return found;
    }
};
