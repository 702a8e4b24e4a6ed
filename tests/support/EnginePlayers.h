#pragma once
// The audio engine's players under one key, counted under the engine lock: all of them, and those that
// play.
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"

#include <mutex>
#include <utility>

struct PlayersUnderKey {
    int32 listed = 0;
    int32 playing = 0;
};

inline PlayersUnderKey PlayersUnder(RTAudioEngine* engine, uint64 key) {
    PlayersUnderKey found;
    if (engine == nullptr)
        return found;
    std::lock_guard guard(engine->EngineLock());
    for (int32 i = 0; i < engine->CountPlayers(); ++i) {
        SongPlayer* player = engine->PlayerAt(i);
        if (player->key == key) {
            ++found.listed;
            found.playing += player->running.load() ? 1 : 0;
        }
    }
    return found;
}
