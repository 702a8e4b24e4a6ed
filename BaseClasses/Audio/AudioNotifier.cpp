#include "BaseClasses/Audio/AudioNotifier.h"

#include "Platform/DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace {

struct HandlerSlot {
    AudioNotifier::Handler handler;
    void* context;
};

std::atomic<HandlerSlot*> gSlot{nullptr};
HandlerSlot gSlots[2];
int gNextSlot = 0;

} // namespace

void AudioNotifier::SetHandler(Handler handler, void* context) {
    if (handler == nullptr) {
        gSlot.store(nullptr);
        return;
    }
    // Two slots, so that a reader never sees a half-written one while the handler changes.
    HandlerSlot& slot = gSlots[gNextSlot];
    gNextSlot = 1 - gNextSlot;
    slot = HandlerSlot{handler, context};
    gSlot.store(&slot);
}

void AudioNotifier::Alert(const char* title, const char* text) {
    if (HandlerSlot* slot = gSlot.load()) {
        slot->handler(slot->context, title, text);
        return;
    }
    char line[512];
    std::snprintf(line, sizeof(line), "%s: %s\n", title, text);
    DebugOutput(line);
}
