#pragma once
// MIDI files dropped on a track row of the song editor. Reading and building the file can take long, so it
// runs on a worker of its own ("async"), never on the window's threads: the worker copies the first phrase
// of the built composition and asks the window's looper to place it. There, under the view lock, the copy
// goes into the track (in the lane at the snapped drop tick; on the header from the track's start, after
// the track was emptied) as one undo step "MIDI file dropped". A track or composition that went away
// meanwhile takes nothing.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CxMessage;
class Phrase;
class Song;
class SongEditor;
class UIWindow;

class SongEditorMidiDrops {
public:
    static constexpr const char* kEmptyTracks = "Empty tracks found in MIDI file";

    struct Request {
        std::string path;
        // Chords detected and the notes made chord-relative (Ctrl held at the drop).
        bool relative = false;
        // The header's drop: the track's phrases go first.
        bool replace = false;
        int32 tick = 0;
        int32 trackId = -1;
        const Song* song = nullptr;
    };

    explicit SongEditorMidiDrops(SongEditor* editor);
    // Forgets the editor (nothing queued is placed any more) and waits for the worker's current file.
    ~SongEditorMidiDrops();
    SongEditorMidiDrops(const SongEditorMidiDrops&) = delete;
    SongEditorMidiDrops& operator=(const SongEditorMidiDrops&) = delete;

    // Queues the drop and returns at once; the window's looper places the result.
    void Start(UIWindow* window, Request request);
    // Drops queued, being read, or read and not yet placed (tests wait for 0).
    int32 Pending() const;

private:
    struct Done {
        Request request;
        std::unique_ptr<Phrase> phrase;
        std::string alert;
    };
    void Work();
    // On the window's looper, with the view lock held.
    void PlaceFinished();
    void Place(Done& done);
    static bool Finish(void* cookie, CxMessage* message);

    SongEditor* mEditor;
    UIWindow* mWindow = nullptr;
    mutable std::mutex mLock;
    std::deque<Request> mQueue;
    std::deque<Done> mDone;
    int32 mPending = 0;
    bool mWorking = false;
    std::thread mWorker;
};
