#pragma once
// MidiChordRecorder: the one MIDI take a control may ask for at a time (the chord controller's record
// toggle sends 'MREC'). The main window hands the requests here: a request while nothing records
// registers its "recorder_instance" and "recorder_callback" and starts the engine's recording; the next
// request, or the engine's time-out notification, ends it and delivers the take to the callback. A
// recorder that goes away withdraws itself first, so a pending take is never delivered to freed memory.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxLooper;
class CxMessage;
class RTMidiEngine;
struct RecordedMidiEvent;

class MidiChordRecorder {
public:
    // (instance, events, count, start time): the events are new[] and the callee's to delete[].
    using Callback = void (*)(void* instance, RecordedMidiEvent* events, uint32 count, int64 start);

    // 'MREC': true when it was a recording request (handled), false for other messages.
    static bool HandleRequest(RTMidiEngine* engine, CxLooper* notify, const CxMessage* message);
    // The engine's time-out notification: true when it ended this recorder's take.
    static bool HandleTimeout(RTMidiEngine* engine, const CxMessage* message);
    // Forgets the instance's registration; a take it started is ended without delivery.
    static void Withdraw(void* instance);
    static void* PendingInstance();

private:
    static void Deliver(RTMidiEngine* engine);
};
