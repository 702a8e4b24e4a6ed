// Whether the main composition plays: read from the audio engine's main player alone.
#include "App/Shell/Playback/PlaybackControl.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Song/Song.h"

#include <gtest/gtest.h>

#include <memory>

// Takes IsPlaybackRunning through no engine, an engine without players, a stopped player, a
// running one and a destroyed engine; only the running player gives true.
TEST(PlaybackRunning, OnlyARunningMainPlayerOfAnEngineCounts) {
    ASSERT_EQ(RTAudioEngine::Get(), nullptr);
    EXPECT_FALSE(IsPlaybackRunning());
    // Declared outside the block so that it outlives the engine and the player given its address.
    Song song;
    {
        RTAudioEngine engine;
        engine.SetOffline(true);
        EXPECT_FALSE(IsPlaybackRunning()) << "an engine without players";
        auto* player = new SongPlayer(&song, false, false, false);
        engine.AddPlayer(player, 1);
        EXPECT_FALSE(IsPlaybackRunning()) << "a stopped player";
        // Only this flag changes between the two checks, so it alone turns the answer.
        player->running.store(true);
        EXPECT_TRUE(IsPlaybackRunning());
        player->running.store(false);
        engine.DeleteAllPlayers();
    }
    EXPECT_FALSE(IsPlaybackRunning()) << "the engine gone";
}
