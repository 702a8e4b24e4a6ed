// The main window's preview commands in the running program on the "Null" output: a chord or scale
// controller's command starts its preview under the controller, a second one stops it, a third starts it
// again; a given chord sounds under a key of its own.
#include "App/ChordSelector/ChordMessages.h"
#include "App/MusicControls/UIChordController.h"
#include "App/Shell/ChordPreviews.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/EnginePlayers.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

int32 PlayingUnder(uint64 key) {
    return PlayersUnder(RTAudioEngine::Get(), key).playing;
}

TEST(ChordPreviewsProgramTest, ControllerCommandsToggleTheirPreviewAndAGivenChordSounds) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(RTAudioEngine::Get(), nullptr);

    UIChordController chords("chords", 0, FourCC("prCh"), nullptr);
    chords.ShowChord(Chord::ChordFromText("Dm"));
    ScaleController scales("scales", 0, FourCC("prSc"), nullptr);
    scales.ShowScale(Scale("Major", 7, nullptr));
    const uint64 chordKey = uint64(reinterpret_cast<uintptr_t>(&chords));
    const uint64 scaleKey = uint64(reinterpret_cast<uintptr_t>(&scales));
    CxMessage chordPress(FourCC("prCh"));
    chordPress.AddPointer("chordcontroller", &chords);
    CxMessage scalePress(FourCC("CASp"));
    scalePress.AddPointer("scalecontroller", &scales);

    for (int32 expected : {1, 0, 1}) {
        main->PostMessage(&chordPress);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(chordKey) == expected; })) << expected;
    }
    main->PostMessage(&scalePress);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(scaleKey) == 1; }));
    // Each controller's preview is its own: the chord's plays on.
    EXPECT_EQ(PlayingUnder(chordKey), 1);

    CxMessage given(FourCC("ChPV"));
    AddChord(given, "chord", Chord::ChordFromText("G7"));
    main->PostMessage(&given);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PlayingUnder(ChordPreviews::kGivenChordKey) == 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_TRUE(program.Quit());
}

} // namespace
