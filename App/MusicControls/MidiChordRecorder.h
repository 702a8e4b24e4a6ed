#pragma once
// MidiChordRecorder: the one MIDI take a control may ask for at a time (the chord controller's record
// toggle sends 'MREC'). The main window registers the requester when it starts the take and takes the
// registration back when it delivers it. A recorder that goes away withdraws itself first, which ends
// the running take through the hook the main window installs, so a pending take is never delivered to
// freed memory.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class CxLooper;
class CxMessage;

// One recorded event as the MIDI engine keeps it: milliseconds since the take's start, and the short
// message (status | data1 << 8 | data2 << 16).
struct MidiTakeEvent {
    uint32 time = 0;
    uint32 message = 0;
};

class MidiChordRecorder {
public:
    // (instance, events, count, start time): the events are new[] and the callee's to delete[].
    using Callback = void (*)(void* instance, MidiTakeEvent* events, uint32 count, int64 start);

    // A recorder living on another window's thread gives that window: the take is then posted to it as
    // kDelivery and delivered there, where the recorder checks that it still exists.
    static void Register(void* instance, Callback callback, CxLooper* deliverOn = nullptr);
    // Hands the registration over and clears it; false when none is pending.
    static bool TakeRegistration(void** instance, Callback* callback, CxLooper** deliverOn = nullptr);
    // The take posted to a recorder's window: "recorder_instance", "recorder_callback", "events" (the
    // MidiTakeEvent records) and "count".
    static constexpr uint32 kDelivery = FourCC("MRCd");
    // On the recorder's window: calls the callback with a copy of the events when the instance is the one
    // named (still alive); true when it did.
    static bool DeliverPosted(const CxMessage& take, void* alive);
    // Forgets the instance's registration and ends its take; nothing for any other instance.
    static void Withdraw(void* instance);
    static void* PendingInstance();
    // What ends a withdrawn take (the main window's engine).
    static void SetEndHook(std::function<void()> end);
};
