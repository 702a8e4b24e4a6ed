#include "App/MusicControls/MidiChordRecorder.h"

#include "App/MusicControls/UIChordController.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <mutex>

namespace {

std::mutex gMutex;
void* gInstance = nullptr;
MidiChordRecorder::Callback gCallback = nullptr;
RTMidiEngine* gEngine = nullptr;

} // namespace

bool MidiChordRecorder::HandleRequest(RTMidiEngine* engine, CxLooper* notify, const CxMessage* message) {
    if (message == nullptr || message->what != UIChordController::kRecordRequest)
        return false;
    // The second request (the toggle released) ends the take and delivers it.
    if (PendingInstance() != nullptr) {
        Deliver(engine);
        return true;
    }
    void* instance = nullptr;
    void* callback = nullptr;
    int32 state = 1, autoStart = 0, stopSeconds = 0, timeoutSeconds = 0;
    message->FindInt32("state", &state);
    message->FindInt32("auto_start", &autoStart);
    message->FindInt32("stop_seconds", &stopSeconds);
    message->FindInt32("timeout_seconds", &timeoutSeconds);
    if (engine == nullptr || state == 0 || message->FindPointer("recorder_instance", &instance) != kCxOk ||
        message->FindPointer("recorder_callback", &callback) != kCxOk || instance == nullptr || callback == nullptr)
        return true;
    {
        std::lock_guard guard(gMutex);
        gInstance = instance;
        gCallback = reinterpret_cast<Callback>(callback);
        gEngine = engine;
    }
    engine->StartRecording(notify, autoStart != 0, uint32(stopSeconds), uint32(timeoutSeconds));
    return true;
}

bool MidiChordRecorder::HandleTimeout(RTMidiEngine* engine, const CxMessage* message) {
    int32 identity = 0;
    if (message == nullptr || message->what != kMidiRecordingTimeout || engine == nullptr ||
        message->FindInt32("lParam", &identity) != kCxOk ||
        identity != int32(uint32(reinterpret_cast<uintptr_t>(engine))) || PendingInstance() == nullptr)
        return false;
    Deliver(engine);
    return true;
}

void MidiChordRecorder::Deliver(RTMidiEngine* engine) {
    void* instance = nullptr;
    Callback callback = nullptr;
    {
        std::lock_guard guard(gMutex);
        instance = gInstance;
        callback = gCallback;
        engine = gEngine != nullptr ? gEngine : engine;
        gInstance = nullptr;
        gCallback = nullptr;
        gEngine = nullptr;
    }
    if (engine == nullptr)
        return;
    engine->EndRecording();
    uint32 count = 0;
    RecordedMidiEvent* events = nullptr;
    engine->TakeRecording(&count, &events);
    if (instance != nullptr && callback != nullptr)
        callback(instance, events, count, 0);
    else
        delete[] events;
}

void MidiChordRecorder::Withdraw(void* instance) {
    RTMidiEngine* engine = nullptr;
    {
        std::lock_guard guard(gMutex);
        if (instance == nullptr || gInstance != instance)
            return;
        engine = gEngine;
        gInstance = nullptr;
        gCallback = nullptr;
        gEngine = nullptr;
    }
    if (engine != nullptr)
        engine->EndRecording();
}

void* MidiChordRecorder::PendingInstance() {
    std::lock_guard guard(gMutex);
    return gInstance;
}
