// The MIDI-keyboard chord listener fed any sequence of MIDI messages (three bytes each, as a device sends
// them): the engine's count of held keys always equals the keys it holds, every copy the listener hands
// on reads back whole, and the owner's side only ever names held keys, in ascending order.
#include "BaseClasses/Midi/MidiChordInputListener.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Platform/MidiPortsMemory.h"

#include "fuzz/FuzzSupport.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kCode = FourCC("Mhld");
constexpr size_t kMaxMessages = 512;

bool IsTransport(uint32 status) {
    return status == 0xFA || status == 0xFB || status == 0xFC || status == 0xF2 || status == 0xFE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size / 3 > kMaxMessages)
        return 0;
    CxManualClock clock;
    RTMidiEngine engine(std::make_unique<MidiPortsMemory>(), false);
    std::mutex mutex;
    std::vector<CxMessage> posted;
    int32 pushed = 0;
    {
        MidiChordInputListener listener(
            &engine, kCode,
            [&](CxMessage& notes) {
                std::lock_guard guard(mutex);
                posted.push_back(notes);
            },
            &clock);
        for (size_t i = 0; i + 3 <= size; i += 3) {
            const uint32 message = uint32(data[i]) | uint32(data[i + 1]) << 8 | uint32(data[i + 2]) << 16;
            clock.Advance(1000);
            RTMidiEngine::ProcessInput(message, uint32(-1), &engine);
            pushed += IsTransport(message & 0xFF) ? 0 : 1;
            int32 held = 0;
            for (int32 note = 0; note < MidiChordInputListener::kNoteCount; ++note)
                held += engine.IsNoteHeld(uint8(note)) ? 1 : 0;
            FUZZ_CHECK(engine.HeldNoteCount() == held);
        }
        // Every pushed message reaches the listener on the dispatch thread; bounded, in case one never does.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (listener.PostedCount() < pushed && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        FUZZ_CHECK(listener.PostedCount() == pushed);
    }
    MidiChordInputListener owner(nullptr, kCode, nullptr);
    std::lock_guard guard(mutex);
    for (const CxMessage& notes : posted) {
        uint8 held[MidiChordInputListener::kNoteCount];
        int32 count = -1;
        FUZZ_CHECK(MidiChordInputListener::ReadHeld(notes, held, &count));
        FUZZ_CHECK(count >= 0 && count <= MidiChordInputListener::kNoteCount);
        std::vector<uint8> chord;
        if (owner.Take(notes, 1, chord)) {
            for (size_t n = 0; n < chord.size(); ++n) {
                FUZZ_CHECK(chord[n] < MidiChordInputListener::kNoteCount && held[chord[n]] != 0);
                FUZZ_CHECK(n == 0 || chord[n - 1] < chord[n]);
            }
        }
    }
    return 0;
}
