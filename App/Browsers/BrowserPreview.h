#pragma once
// BrowserPreview: one audition of a browser at a time. The song plays on a player of the audio engine
// registered under the browser's key; a watcher posts the end code to the browser once the player has
// stopped, so that the browser resets its button (found by name in its open panel, never by a pointer
// that may have gone). A second press stops the audition.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class Context;
class Song;

class BrowserPreview {
public:
    BrowserPreview(Context* owner, uint64 key, uint32 endCode)
        : mOwner(owner), mKey(key), mEndCode(endCode) {}
    // A preview still playing goes on; only its watcher ends.
    ~BrowserPreview() { EndWatcher(); }
    BrowserPreview(const BrowserPreview&) = delete;
    BrowserPreview& operator=(const BrowserPreview&) = delete;

    bool Playing() const;
    // The tick the audition plays at; -1 while none plays.
    int32 Tick() const;
    // True when one was playing.
    bool Stop();
    // Takes the song; false (the song freed) without an audio engine. A looping song plays until stopped,
    // wrapping to its start; the first pass starts at the tick.
    bool Start(Song* song, bool loop = false, int32 fromTick = 0);
    uint64 Key() const { return mKey; }

private:
    void Watch();
    void EndWatcher();

    Context* mOwner;
    uint64 mKey;
    uint32 mEndCode;
    std::thread mWatcher;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopWatching = false;
};
