// The real program: MIDI Start, Continue, Stop and Song Position Pointer from the MIDI input drive
// playback as "rec_midistart" and "rec_midispp" allow.
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

namespace {

// A message as the input thread hands it on: status in the low byte, then the data bytes.
void Receive(uint32 message) {
    RTMidiEngine::ProcessInput(message, 0, ExistingMidiEngine());
}

// The Song Position Pointer of the position in sixteenth notes.
uint32 PositionPointer(uint32 sixteenths) {
    return 0xF2 | ((sixteenths & 0x7F) << 8) | (((sixteenths >> 7) & 0x7F) << 16);
}

} // namespace

TEST(MidiTransportProgram, StartContinueStopAndThePositionPointerDrivePlayback) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("rec_midistart", 1);
        store.SetInt32("rec_midispp", 1);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(ExistingMidiEngine(), nullptr);

    // The pointer moves the playhead without playing: 16 sixteenths are a bar of 1024 ticks; one past
    // 127 needs the second data byte.
    Receive(PositionPointer(16));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() == 1024; }, 20));
    Receive(PositionPointer(130));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() == 130 * 64; }, 20));
    EXPECT_FALSE(control->IsPlaying());

    // Start plays from the beginning, Continue while playing changes nothing, Stop ends it.
    Receive(0xFA);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    EXPECT_EQ(control->PlaybackStartTick(), 0);
    Receive(0xFB);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(control->IsPlaying());
    EXPECT_EQ(control->PlaybackStartTick(), 0);
    Receive(0xFC);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    // The stop report places the playhead too: handled before the pointer moves it.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->Following(); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // Continue from where the pointer put it.
    Receive(PositionPointer(32));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() == 2048; }, 20));
    Receive(0xFB);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    EXPECT_EQ(control->PlaybackStartTick(), 2048);
    Receive(0xFC);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    EXPECT_TRUE(program.Quit());
}

TEST(MidiTransportProgram, WithoutTheFlagsTheCommandsAreIgnored) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    const int32 before = control->Playhead();
    Receive(PositionPointer(16));
    Receive(0xFA);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(control->IsPlaying());
    EXPECT_EQ(control->Playhead(), before);
    EXPECT_TRUE(program.Quit());
}
