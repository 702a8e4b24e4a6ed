#pragma once
// MidiChordInputListener: chords played on a MIDI keyboard, for any owner that takes them (the chord
// selector, the master track). It listens to the MIDI engine's input; on each message, on the engine's
// dispatch thread, it copies the held notes with the clock's time into a message of the owner's code and
// hands it to the owner's post function (typically the owner window's looper), so that the owner's
// state is only touched on the owner's thread. There the owner feeds the copies to Take, which says
// when the held notes make a new chord: enough notes, and not fewer than before (releasing keys one by
// one keeps the chord that was played).

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <vector>

class CxClock;
class CxMessage;
class RTMidiEngine;

class MidiChordInputListener {
public:
    static constexpr int32 kNoteCount = 128;
    // Fields of the posted message: "held" (128 bytes, 1 = held), "count" (int32), "time" (int64, the
    // clock's SystemTime when the notes were read).
    static constexpr const char* kHeldField = "held";
    static constexpr const char* kCountField = "count";
    static constexpr const char* kTimeField = "time";

    using PostFunction = std::function<void(CxMessage& notes)>;
    using ActiveFunction = std::function<bool()>;

    // Registers with the engine (none: listens to nothing). The clock defaults to the current clock.
    MidiChordInputListener(RTMidiEngine* engine, uint32 code, PostFunction post, CxClock* clock = nullptr);
    // Unregisters; once it returns no post is made any more.
    ~MidiChordInputListener();
    MidiChordInputListener(const MidiChordInputListener&) = delete;
    MidiChordInputListener& operator=(const MidiChordInputListener&) = delete;

    // The program's MIDI engine (null without one). Its lookup gives null for the moment another thread
    // installs or replaces it: a few more tries ride over that without waiting on its lock.
    static RTMidiEngine* CurrentEngine();
    // The engine went away first (the program's end): the listener no longer unregisters from it.
    void ForgetEngine() { mEngine = nullptr; }
    RTMidiEngine* Engine() const { return mEngine; }
    // While this says no (the owner's window hidden, MIDI input off), input is left to others.
    void SetActive(ActiveFunction active) { mActive = std::move(active); }
    // Whether a posted message counts as handled (the notes are then not played); true unless told.
    void SetConsumes(bool consumes) { mConsumes = consumes; }
    // The engine's listener: posts the copy and returns true (handled) when active.
    static bool OnInput(void* cookie, uint32 message);
    int32 PostedCount() const { return mPosted.load(); }

    // The owner's side, on its own thread: true when the copy makes a new chord of at least `minimum`
    // notes; its pitches (ascending) go to out. A damaged message changes nothing.
    bool Take(const CxMessage& notes, int32 minimum, std::vector<uint8>& out);
    int32 HeldCount() const { return mHeldCount; }
    int64 LastTime() const { return mLastTime; }

    // The held notes of a copy as a 128-entry key state table; false for a damaged message.
    static bool ReadHeld(const CxMessage& notes, uint8 (&held)[kNoteCount], int32* count);

private:
    RTMidiEngine* mEngine;
    uint32 mCode;
    PostFunction mPost;
    CxClock* mClock;
    ActiveFunction mActive;
    bool mConsumes = true;
    std::atomic<int32> mPosted{0};
    int32 mHeldCount = 0;
    int64 mLastTime = 0;
};
