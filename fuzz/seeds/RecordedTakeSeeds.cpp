// Takes recorded from the in-memory MIDI device under the manual clock: a melody, a chord held past the
// end, a stray note-off and a note-on of velocity 0, as the recorder stores them.
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Platform/MidiPortsMemory.h"
#include "fuzz/FuzzSeeds.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The message packs its MIDI bytes with the status lowest: 0x643C90 is note-on 0x90, key 0x3C
// (60), velocity 0x64 (100).
struct Played {
    int64 waitMicroseconds;
    uint32 message;
};

// Plays the messages into a fresh engine and returns the tempo byte followed by eight bytes per
// recorded event. If the input cannot be opened or recording does not start, the result is the
// tempo byte alone.
std::vector<uint8_t> Record(uint8_t tempo, const std::vector<Played>& played) {
    // Declared first so that it outlives the local objects below; time moves on only through
    // Advance.
    CxManualClock clock;
    ResetMidiEngineGlobals();
    auto memory = std::make_unique<MidiPortsMemory>();
    // Ownership of the ports moves into the engine, so this plain pointer is kept for injecting
    // messages and is usable only while the engine lives. The engine pointer below is kept for the
    // same reason when the engine is handed over in turn.
    MidiPortsMemory* ports = memory.get();
    ports->AddInput("Keys: Port 1");
    ports->SetTimeSource([] { return MonotonicTime(); });
    auto owned = std::make_unique<RTMidiEngine>(std::move(memory), false);
    RTMidiEngine* engine = owned.get();
    SetMidiEngine(std::move(owned));
    std::vector<uint8_t> bytes{tempo};
    if (engine->SetInput("Keys: Port 1") == 0 && engine->StartRecording(nullptr, true, 0, 0) == 0) {
        for (const Played& each : played) {
            // The clock moves before the message goes in, so each wait is the gap in front of its
            // own message.
            clock.Advance(each.waitMicroseconds);
            ports->Inject(each.message);
            // Lets the dispatcher finish with this message before the clock moves again, so that a
            // late handler does not see the next message's time.
            engine->Dispatcher().WaitUntilIdle(10000000);
        }
        engine->EndRecording();
        uint32 count = 0;
        RecordedMidiEvent* events = nullptr;
        engine->TakeRecording(&count, &events);
        for (uint32 i = 0; i < count; ++i) {
            uint8_t record[8];
            // Four bytes of time, then four of message, copied in the machine's own byte order.
            std::memcpy(record, &events[i].time, 4);
            std::memcpy(record + 4, &events[i].message, 4);
            bytes.insert(bytes.end(), record, record + 8);
        }
        // The array passes to the caller with TakeRecording; if it was never set, deleting the
        // null pointer does nothing.
        delete[] events;
    }
    // Comes while the clock still exists, since the engine was installed globally and would
    // otherwise outlast this function.
    ResetMidiEngineGlobals();
    return bytes;
}

} // namespace

VELLATONE_FUZZ_SEEDS(RecordedTake) {
    // The waits add up to key 60 from 0 to 250 ms, key 62 from 500 to 1000 ms and key 64 from 1010
    // to 1750 ms.
    seeds.Add("melody", Record(120, {{0, 0x643C90},
                                     {250000, 0x003C80},
                                     {250000, 0x503E90},
                                     {500000, 0x003E80},
                                     {10000, 0x604090},
                                     {740000, 0x004080}}));
    // Keys 60, 64 and 67 go down 5 ms apart, but only 60 is released, at 610 ms, so the other two
    // are still held when recording ends.
    seeds.Add("held-chord",
              Record(90, {{0, 0x643C90}, {5000, 0x644090}, {5000, 0x644390}, {600000, 0x003C80}}));
    seeds.Add(
        "stray-and-silent",
        Record(1,
               {{0, 0x004580}, {1000, 0x644590}, {300000, 0x004590}, {300000, 0x7F4790}, {1000, 0xB07F40}}));
    seeds.Add("empty", Record(120, {}));
}
