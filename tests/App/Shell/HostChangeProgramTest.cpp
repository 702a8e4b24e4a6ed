// The companion's host changes reaching the real program's main window: a sample rate is taken, a tempo
// change carrying a rate as well handles only the tempo.
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

TEST(HostChangeProgram, RateTempoAndSignatureChangesOfTheHost) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    const int32 rate = Song::EngineSampleRate();
    const auto post = [&](std::initializer_list<std::pair<const char*, int32>> fields) {
        CxMessage change(FourCC("host"));
        for (const auto& [name, value] : fields)
            change.AddInt32(name, value);
        window->PostMessage(&change);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    };

    // A one-second clip on an audio track, of a length no tempo gives it.
    Phrase* clip = nullptr;
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        Track* audio = song->CreateAudioTrack();
        std::vector<float> second(2 * size_t(rate), 0.25f);
        clip = new Phrase(nullptr);
        clip->definition.SetAudioSamples(second.data(), rate);
        clip->SetLength(100);
        clip->track = audio;
        audio->phrases.AddItem(clip);
        UnlockSong(song);
    }
    post({{"tempo", 100}, {"srate", 96000}});
    EXPECT_EQ(Song::EngineSampleRate(), rate) << "with a tempo the rate waits";
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        // One second of beats at the tempo in force.
        EXPECT_NEAR(clip->length, song->TempoAtTick(0) * 256.0f / 60.0f, 1);
        UnlockSong(song);
    }
    post({{"srate", 44100}});
    EXPECT_EQ(Song::EngineSampleRate(), 44100);
    Song::SetEngineSampleRate(rate);
    ASSERT_TRUE(program.Quit());
}

// Changes the host made before the main window existed wait for it five seconds, the newest value of
// each field kept, and are dropped after that.
TEST(HostChangesBeforeTheWindow, AreKeptFiveSecondsThenDropped) {
    using Fields = std::vector<std::pair<std::string, int32>>;
    struct Case {
        int64 takenAfter;
        Fields expected;
    };
    for (const Case& c : {Case{0, {{"sig", 6}, {"srate", 44100}}},
                          Case{HeldHostChanges::kHoldMicros, {{"sig", 6}, {"srate", 44100}}},
                          Case{HeldHostChanges::kHoldMicros + 1, {}}}) {
        HeldHostChanges held;
        held.Hold("sig", 3, 1000);
        held.Hold("srate", 44100, 2000000);
        held.Hold("sig", 6, 3000000);
        EXPECT_EQ(held.Take(1000 + c.takenAfter), c.expected) << c.takenAfter;
        EXPECT_TRUE(held.Take(1000).empty()) << "taken once";
    }
}
