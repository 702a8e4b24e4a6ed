#pragma once
// A MIDI file dropped (or dragged) onto a view is read and built on a worker of its own ("async"), never on
// the window's threads: reading a large file or analysing its harmony takes long, and the importer's drop
// cache may be held by another reader meanwhile. The worker copies out what the view asked for and asks the
// window's looper to hand it over: there, with the window's view lock held, the owner's landing function
// takes the result. Nothing lands once the reader is destroyed, and destroying it never waits for the
// worker: whoever frees what the workers read (the libraries, at quit) waits for them first.

#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CxMessage;
class Phrase;
class UIWindow;

class MidiDropReader {
public:
    struct Job {
        std::string path;
        // The first phrase of the file as imported (absolute pitches).
        bool absolute = false;
        // The first phrase of the chord-relative form.
        bool relative = false;
        // The chords of the chord-relative form's sections, each as long as its section.
        bool chords = false;
    };
    struct Result {
        // The importer's text when the file gave no composition; empty otherwise.
        std::string alert;
        std::unique_ptr<Phrase> absolute;
        std::unique_ptr<Phrase> relative;
        std::vector<Chord> chords;
    };
    // On the window's looper with its view lock held. The reader may be destroyed inside.
    using Land = std::function<void(Result& result)>;

    MidiDropReader();
    ~MidiDropReader();
    MidiDropReader(const MidiDropReader&) = delete;
    MidiDropReader& operator=(const MidiDropReader&) = delete;

    // Queues the job and returns at once. Without a window nothing is read.
    void Read(UIWindow* window, Job job, Land land);
    // Jobs queued, being read, or read and not landed yet (tests wait for 0).
    int32 Pending() const;
    // Jobs no worker has taken yet.
    int32 Queued() const;
    // Waits until no worker of any reader runs; false if one still ran after the time-out. A worker whose
    // reader is gone ends after the file it is reading.
    static bool WaitForWorkers(int64 timeoutMicroseconds = 30000000);

private:
    struct Shared;
    static void Work(std::shared_ptr<Shared> shared);
    static bool Finish(void* cookie, CxMessage* message);

    std::shared_ptr<Shared> mShared;
};
