// The running program: keys and controllers played on the MIDI keyboard reach the SoundFont instrument
// of the track that takes live input, and the chord preview's while no track takes it, with the
// transport stopped.
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ProgramHarness.h"
#include "support/SharedMidiPorts.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char* kKeys = "Keys: Port 0";

uint32 Controller(uint8 channel, uint8 number, uint8 value) {
    return (0xB0u | channel) | uint32(number) << 8 | uint32(value) << 16;
}

bool Sounding(SF2Synth& synth) {
    return synth.peakLeft.load() > 0.0f || synth.peakRight.load() > 0.0f;
}

} // namespace

TEST(LiveInputProgram, KeysReachTheSoundFontOfTheTrackTakingInputAndOtherwiseTheChordPreview) {
    auto devices = std::make_shared<MidiPortsMemory>();
    devices->AddInput(kKeys);
    ProgramHarness program([](CxSettings& store) { store.SetString("midiin", kKeys); });
    SetMidiEngine(std::make_unique<RTMidiEngine>(std::make_unique<SharedMidiPorts>(devices), false));
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_EQ(devices->OpenInputName(), kKeys);
    RTMidiEngine* midi = ExistingMidiEngine();
    ASSERT_NE(midi, nullptr);
    SF2Synth* synth = SF2Synth::Existing();
    ASSERT_NE(synth, nullptr);
    auto play = [&](uint32 message) {
        ASSERT_TRUE(devices->Inject(message));
        ASSERT_TRUE(midi->Dispatcher().WaitUntilIdle(10000000));
    };

    Song* song = GetSong(VARNEditor::Instance());
    ASSERT_NE(song, nullptr);
    Track* track = song->TrackAt(0);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(window->LockViews());
    const uint32 kind = track->GetInstrument().kind;
    const int32 channel = track->GetMidiChannel() - 1;
    track->SetMidiInputEnabled(true);
    window->UnlockViews();
    ASSERT_EQ(kind, Instrument::kSoundFont) << "the shipped default instrument";

    // A controller and a key from the keyboard's channel 16 play on the track's own channel.
    play(Controller(15, 7, 77));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return synth->ControllerValue(channel, 7) == 77; }, 20))
        << synth->ControllerValue(channel, 7);
    synth->peakLeft.store(0.0f);
    synth->peakRight.store(0.0f);
    play(0x70409F);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return Sounding(*synth); }, 20)) << "the key sounds";
    play(0x00408F);

    // No track takes input: the chord preview's SoundFont plays it on the preview's channel.
    ASSERT_TRUE(window->LockViews());
    track->SetMidiInputEnabled(false);
    window->UnlockViews();
    MidiInputTarget fallback;
    ASSERT_TRUE(GetMidiInputFallback(&fallback));
    ASSERT_EQ(fallback.kind, MidiInputTarget::Kind::kSoundFont);
    const int32 previewChannel = fallback.midiChannel - 1;
    play(Controller(0, 7, 55));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return synth->ControllerValue(previewChannel, 7) == 55; }, 20))
        << synth->ControllerValue(previewChannel, 7);

    ASSERT_TRUE(program.Quit());
}
