#include "BaseClasses/Song/SongUpdater.h"

#include "BaseClasses/Song/Song.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

// A song held by the user's thread is asked again this much later.
constexpr auto kRetry = std::chrono::milliseconds(2);

struct Updater {
    // The songs, and the one being updated; never taken by the render thread, nor held during an update
    // (a track's update may wait for the track, whose holder may be making a song).
    std::mutex songsLock;
    std::condition_variable updated;
    std::vector<Song*> songs;
    Song* updating = nullptr;
    std::mutex runLock; // starts and stops
    int32 starts = 0;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> quit{false};
    std::counting_semaphore<> wake{0};
    std::atomic<long> updates{0};

    // The next song that asked, taken for its update; null when none did.
    Song* TakeWanted() {
        std::lock_guard<std::mutex> guard(songsLock);
        for (Song* song : songs) {
            if (song->renderUpdateWanted.exchange(false)) {
                updating = song;
                return song;
            }
        }
        return nullptr;
    }

    // The tempo maps' upkeep the render asked for; the songs' lock keeps each song alive meanwhile, and the
    // upkeep takes no lock a song's holder may wait on.
    void KeepTempoMaps() {
        std::lock_guard<std::mutex> guard(songsLock);
        for (Song* song : songs) {
            if (song->tempoMapUpkeepWanted.exchange(false))
                song->KeepTempoMapUpkeep();
        }
    }

    void Loop() {
        bool retry = false;
        while (!quit.load()) {
            if (retry)
                (void)wake.try_acquire_for(kRetry);
            else
                wake.acquire();
            retry = false;
            KeepTempoMaps();
            std::vector<Song*> busy;
            while (Song* song = TakeWanted()) {
                const bool done = song->TryRenderChangedTracks();
                std::lock_guard<std::mutex> guard(songsLock);
                updating = nullptr;
                updated.notify_all();
                if (done) {
                    updates.fetch_add(1);
                } else {
                    busy.push_back(song);
                    retry = true;
                }
            }
            // A song still held is asked again after the retry interval, if it still lives.
            std::lock_guard<std::mutex> guard(songsLock);
            for (Song* song : busy) {
                if (std::find(songs.begin(), songs.end(), song) != songs.end())
                    song->renderUpdateWanted.store(true);
            }
        }
    }
};

Updater& TheUpdater() {
    static Updater* updater = new Updater(); // outlives every static song
    return *updater;
}

} // namespace

void SongUpdater::Start() {
    Updater& u = TheUpdater();
    std::lock_guard<std::mutex> guard(u.runLock);
    if (u.starts++ > 0)
        return;
    u.quit = false;
    u.thread = std::thread([&u] { u.Loop(); });
    u.running = true;
}

void SongUpdater::Stop() {
    Updater& u = TheUpdater();
    std::lock_guard<std::mutex> guard(u.runLock);
    if (u.starts == 0 || --u.starts > 0)
        return;
    u.running = false;
    u.quit = true;
    u.wake.release();
    u.thread.join();
}

bool SongUpdater::IsRunning() {
    return TheUpdater().running.load();
}

void SongUpdater::Register(Song* song) {
    Updater& u = TheUpdater();
    std::lock_guard<std::mutex> guard(u.songsLock);
    u.songs.push_back(song);
}

void SongUpdater::Unregister(Song* song) {
    Updater& u = TheUpdater();
    std::unique_lock<std::mutex> guard(u.songsLock);
    u.songs.erase(std::remove(u.songs.begin(), u.songs.end(), song), u.songs.end());
    u.updated.wait(guard, [&] { return u.updating != song; });
}

void SongUpdater::Request(Song* song) {
    Updater& u = TheUpdater();
    // Asked once until served: the semaphore's count stays small however often the render asks.
    if (!song->renderUpdateWanted.exchange(true))
        u.wake.release();
}

void SongUpdater::RequestUpkeep(Song*) {
    // The song's own flag says what is wanted; the wake only has to come.
    TheUpdater().wake.release();
}

long SongUpdater::Updates() {
    return TheUpdater().updates.load();
}
