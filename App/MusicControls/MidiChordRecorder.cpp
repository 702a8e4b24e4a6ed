/*
 * Holds a single process-wide registration saying who receives the next take, with one mutex
 * guarding it and the end hook. Register overwrites whatever was pending; TakeRegistration and
 * Withdraw both clear it, so whichever runs first leaves the other nothing to act on.
 * DeliverPosted works from the message alone and leaves the registration untouched.
 */
#include "App/MusicControls/MidiChordRecorder.h"

#include "CORVEX/UtilityKit/CxMessage.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex gMutex;
void* gInstance = nullptr;
CxLooper* gLooper = nullptr;
MidiChordRecorder::Callback gCallback = nullptr;
std::function<void()> gEnd;

} // namespace

void MidiChordRecorder::Register(void* instance, Callback callback, CxLooper* deliverOn) {
    std::lock_guard guard(gMutex);
    gInstance = instance;
    gCallback = callback;
    gLooper = deliverOn;
}

bool MidiChordRecorder::TakeRegistration(void** instance, Callback* callback, CxLooper** deliverOn) {
    std::lock_guard guard(gMutex);
    if (gInstance == nullptr)
        return false;
    *instance = gInstance;
    *callback = gCallback;
    if (deliverOn != nullptr)
        *deliverOn = gLooper;
    gInstance = nullptr;
    gCallback = nullptr;
    gLooper = nullptr;
    return true;
}

bool MidiChordRecorder::DeliverPosted(const CxMessage& take, void* alive) {
    void* instance = nullptr;
    void* callback = nullptr;
    const void* data = nullptr;
    uint32 size = 0;
    int32 count = 0;
    // The size must match the count exactly: 3 events of two uint32 each need 24 bytes.
    if (take.FindPointer("recorder_instance", &instance) != kCxOk || instance == nullptr ||
        instance != alive || take.FindPointer("recorder_callback", &callback) != kCxOk ||
        callback == nullptr || take.FindInt32("count", &count) != kCxOk || count < 0 ||
        take.FindData("events", kCxTypeBuffer, &data, &size) != kCxOk ||
        size != uint32(count) * sizeof(MidiTakeEvent))
        return false;
    // One spare zeroed record, so a count of 0 still yields a readable array.
    auto* events = new MidiTakeEvent[size_t(count) + 1];
    std::memcpy(events, data, size);
    reinterpret_cast<Callback>(callback)(instance, events, uint32(count), 0);
    return true;
}

void MidiChordRecorder::Withdraw(void* instance) {
    std::function<void()> end;
    {
        std::lock_guard guard(gMutex);
        // Without the null test, a null instance would match an empty registration and run the
        // hook.
        if (instance == nullptr || gInstance != instance)
            return;
        gInstance = nullptr;
        gCallback = nullptr;
        gLooper = nullptr;
        // Copied here and called after unlocking, since a hook calling back into this class would
        // deadlock on the non-recursive mutex.
        end = gEnd;
    }
    if (end)
        end();
}

void* MidiChordRecorder::PendingInstance() {
    std::lock_guard guard(gMutex);
    return gInstance;
}

void MidiChordRecorder::SetEndHook(std::function<void()> end) {
    std::lock_guard guard(gMutex);
    gEnd = std::move(end);
}
