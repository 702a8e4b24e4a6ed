#include "App/MusicControls/MidiChordRecorder.h"

#include <mutex>

namespace {

std::mutex gMutex;
void* gInstance = nullptr;
MidiChordRecorder::Callback gCallback = nullptr;
std::function<void()> gEnd;

} // namespace

void MidiChordRecorder::Register(void* instance, Callback callback) {
    std::lock_guard guard(gMutex);
    gInstance = instance;
    gCallback = callback;
}

bool MidiChordRecorder::TakeRegistration(void** instance, Callback* callback) {
    std::lock_guard guard(gMutex);
    if (gInstance == nullptr)
        return false;
    *instance = gInstance;
    *callback = gCallback;
    gInstance = nullptr;
    gCallback = nullptr;
    return true;
}

void MidiChordRecorder::Withdraw(void* instance) {
    std::function<void()> end;
    {
        std::lock_guard guard(gMutex);
        if (instance == nullptr || gInstance != instance)
            return;
        gInstance = nullptr;
        gCallback = nullptr;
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
