/*
 * Runs one song as an audition on the audio engine and tells the owner when it ends. Start hands a
 * player to the engine under mKey; from then on it is found again by scanning the engine's players
 * for that key under the engine lock, so no player pointer is kept here. A watcher thread polls
 * Playing and posts mEndCode once nothing plays, whether the song ran out or Stop ended it.
 * EndWatcher joins that thread before a new one starts and before the object goes.
 */
#include "App/Browsers/BrowserPreview.h"

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/Context.h"

#include <algorithm>
#include <chrono>

bool BrowserPreview::Playing() const {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return false;
    std::lock_guard guard(engine->EngineLock());
    for (int32 i = 0; i < engine->CountPlayers(); ++i) {
        const SongPlayer* player = engine->PlayerAt(i);
        if (player->key == mKey && player->running.load())
            return true;
    }
    return false;
}

int32 BrowserPreview::Tick() const {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return -1;
    // Under the engine lock the player and the song it owns stay.
    std::lock_guard guard(engine->EngineLock());
    // A matching player without a song does not end the search; the result is -1 only when no
    // match has one.
    for (int32 i = 0; i < engine->CountPlayers(); ++i) {
        SongPlayer* player = engine->PlayerAt(i);
        if (player->key == mKey && player->running.load())
            if (const Song* song = player->GetSong())
                return song->SampleToTick(player->position.load());
    }
    return -1;
}

bool BrowserPreview::Stop() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return false;
    bool stopped = false;
    // Under the engine lock no render pass disposes of the player while it is stopped.
    std::lock_guard guard(engine->EngineLock());
    for (int32 i = 0; i < engine->CountPlayers(); ++i) {
        SongPlayer* player = engine->PlayerAt(i);
        if (player->key == mKey && player->running.load()) {
            player->Stop();
            stopped = true;
        }
    }
    return stopped;
}

bool BrowserPreview::Start(Song* song, bool loop, int32 fromTick) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (song == nullptr || engine == nullptr) {
        delete song;
        return false;
    }
    // A watcher that has finished is still joinable, and assigning to a joinable std::thread ends
    // the process, so the old one is joined before mWatcher is set below.
    EndWatcher();
    engine->PrepareSongPreview(song);
    auto* player = new SongPlayer(song, true, true, true);
    // Cued before the engine has it: once added, the engine may render or delete it on its own threads.
    player->Cue(std::max(0, fromTick), 0, -1, loop);
    engine->AddPlayer(player, mKey);
    mStopWatching = false;
    mWatcher = std::thread([this] { Watch(); });
    return true;
}

void BrowserPreview::Watch() {
    std::unique_lock lock(mMutex);
    while (!mStopWatching) {
        mWake.wait_for(lock, std::chrono::milliseconds(20));
        if (!mStopWatching && !Playing()) {
            mOwner->PostWhat(mEndCode, true, 0);
            return;
        }
    }
}

void BrowserPreview::EndWatcher() {
    {
        std::lock_guard guard(mMutex);
        mStopWatching = true;
    }
    mWake.notify_all();
    // Joined with mMutex released, as Watch needs it to leave its wait. The caller must not hold
    // the engine lock either: Playing takes it on the watcher's thread.
    if (mWatcher.joinable())
        mWatcher.join();
}
