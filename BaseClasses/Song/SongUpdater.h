#pragma once
// Brings songs up to date for playback off the render thread. A render that finds a song changed (its
// structure, tempo map or a track to regenerate) would allocate and wait for the tracks' locks there;
// instead it asks this thread, which takes the song without waiting for it, renders the changed tracks
// and leaves the next window to the render thread. While no engine runs it (tests of the model alone)
// the render brings the song up to date itself.

class Song;

class SongUpdater {
public:
    // The audio engine, as it starts and ends (counted: engines may overlap).
    static void Start();
    static void Stop();
    static bool IsRunning();
    // Every song while it lives; Unregister waits for an update of the song in progress.
    static void Register(Song* song);
    static void Unregister(Song* song);
    // The render thread: lock-free, allocates nothing.
    static void Request(Song* song);
    // The same for the tempo map's upkeep (Song::KeepTempoMapUpkeep), done without the song's lock.
    static void RequestUpkeep(Song* song);
    // Updates done (read by tests).
    static long Updates();
};
