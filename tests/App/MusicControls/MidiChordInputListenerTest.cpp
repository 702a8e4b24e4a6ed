// The MIDI chord listener: copies of the held notes with the injected clock's time, handed to the owner's
// post function off the dispatch thread, and the owner-side rule that says when they make a new chord.
#include "BaseClasses/Midi/MidiChordInputListener.h"

#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Platform/MidiPortsMemory.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr uint32 kCode = FourCC("Mhld");

class MidiChordInputListenerTest : public ::testing::Test {
protected:
    void Play(uint32 note, bool down) {
        const int32 before = listener->PostedCount();
        RTMidiEngine::ProcessInput((down ? 0x90u : 0x80u) | note << 8 | (down ? 100u : 0u) << 16, uint32(-1),
                                   &midi);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return listener->PostedCount() > before; }));
    }
    CxMessage Last() {
        std::lock_guard guard(mutex);
        return posted.back();
    }

    CxManualClock clock;
    RTMidiEngine midi{std::make_unique<MidiPortsMemory>(), false};
    std::mutex mutex;
    std::vector<CxMessage> posted;
    std::unique_ptr<MidiChordInputListener> listener = std::make_unique<MidiChordInputListener>(
        &midi, kCode,
        [this](CxMessage& notes) {
            std::lock_guard guard(mutex);
            posted.push_back(notes);
        },
        &clock);
};

TEST_F(MidiChordInputListenerTest, HeldNotesMakeAChordAndReleasingKeepsIt) {
    // The owner's side sees: a chord once three notes are held, nothing while they are let go one by one,
    // a new chord when a key goes down again.
    const struct {
        uint32 note;
        bool down;
        bool chord;
        int32 held;
    } steps[] = {{60, true, false, 1},  {64, true, false, 2}, {67, true, true, 3},
                 {64, false, false, 2}, {64, true, true, 3},  {72, true, true, 4}};
    MidiChordInputListener owner(nullptr, kCode, nullptr);
    for (const auto& step : steps) {
        clock.Advance(1000);
        Play(step.note, step.down);
        const CxMessage notes = Last();
        EXPECT_EQ(notes.what, kCode);
        int64 time = 0;
        notes.FindInt64(MidiChordInputListener::kTimeField, &time);
        EXPECT_EQ(time, clock.SystemTime());
        std::vector<uint8> pitches;
        EXPECT_EQ(owner.Take(notes, 3, pitches), step.chord) << step.note;
        EXPECT_EQ(owner.HeldCount(), step.held);
        if (step.chord) {
            EXPECT_EQ(pitches.size(), size_t(step.held));
        }
    }
    // A damaged copy changes nothing.
    CxMessage damaged(kCode);
    damaged.AddInt32(MidiChordInputListener::kCountField, 9);
    std::vector<uint8> pitches;
    EXPECT_FALSE(owner.Take(damaged, 3, pitches));
    EXPECT_EQ(owner.HeldCount(), 4);
}

// A doubled note-on and a release of a key never pressed leave the count equal to the keys held, so the
// next chord is still recognised when its third key goes down.
TEST_F(MidiChordInputListenerTest, ADoubledPressOrAStrayReleaseKeepsTheCountOfHeldKeys) {
    MidiChordInputListener owner(nullptr, kCode, nullptr);
    const struct {
        uint32 note;
        bool down;
        int32 held;
        bool chord;
    } steps[] = {{60, true, 1, false}, {60, true, 1, false}, {61, false, 1, false},
                 {64, true, 2, false}, {67, true, 3, true},  {60, false, 2, false}};
    for (const auto& step : steps) {
        Play(step.note, step.down);
        EXPECT_EQ(midi.HeldNoteCount(), step.held) << step.note << step.down;
        std::vector<uint8> pitches;
        EXPECT_EQ(owner.Take(Last(), 3, pitches), step.chord) << step.note << step.down;
    }
}

TEST_F(MidiChordInputListenerTest, InactiveOrRemovedListenersPostNothing) {
    std::atomic<bool> active{false};
    std::atomic<int32> asked{0};
    listener->SetActive([&] {
        asked.fetch_add(1);
        return active.load();
    });
    RTMidiEngine::ProcessInput(0x90u | 60u << 8 | 100u << 16, uint32(-1), &midi);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return asked.load() == 1; }));
    EXPECT_EQ(listener->PostedCount(), 0);
    active = true;
    Play(62, true); // waits for this one: the earlier message was dispatched before it
    EXPECT_EQ(listener->PostedCount(), 1);
    listener.reset();
    // Once removed the listener is not called: the message reaches the engine's target alone.
    RTMidiEngine::ProcessInput(0x90u | 64u << 8 | 100u << 16, uint32(-1), &midi);
    std::lock_guard guard(mutex);
    EXPECT_EQ(posted.size(), 1u);
}

} // namespace
