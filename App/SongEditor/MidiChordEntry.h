#pragma once
// Chords played on a MIDI keyboard for the master track: the pop-up below a chord section shows the held
// keys, names their chord and writes it into the section; released keys apply the remaining chord only
// when held a second, and releasing all of them may move on to the next section. The MIDI engine's
// dispatch thread and the timer's own thread only post to the window's thread, where every change is
// made.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Midi/MidiChordInputListener.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CxClock;
class SongFragment;
class UIKeyboard;
class UILayer;
class UITextView;

// A one-shot deferred action on a thread of its own: armed with a deadline, it runs the action once the
// clock has passed it, checking every 100 ms (or at every change of a manual clock). Arming again
// replaces what was pending; the action runs on the timer's thread without the timer's lock.
class MidiChordTimer {
public:
    static constexpr int64 kPollMicroseconds = 100000;
    using Action = std::function<void()>;

    // The clock defaults to the current clock.
    explicit MidiChordTimer(CxClock* clock = nullptr);
    // Stops the thread; no action runs once it returns.
    ~MidiChordTimer();
    MidiChordTimer(const MidiChordTimer&) = delete;
    MidiChordTimer& operator=(const MidiChordTimer&) = delete;

    void Arm(int64 deadline, Action action);
    void Cancel();
    // The pending deadline, 0 for none.
    int64 Deadline();
    // Actions that have run to their end.
    int32 RunCount();

private:
    void Run();
    CxClock& Clock() const;

    CxClock* mClock;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mRunning = true;
    uint64 mChanges = 0;
    int64 mDeadline = 0;
    Action mAction;
    int32 mRuns = 0;
    int32 mHook = 0;
    std::thread mThread;
};

// What the open MIDI-keyboard pop-up holds; its views live in the pop-up's layer.
struct MidiChordEntry {
    // Posted to the song editor's context: the held notes (MidiChordInputListener's fields) and the
    // timer's deadline, each with the pop-up's session.
    static constexpr uint32 kNotesCode = FourCC("SEmn");
    static constexpr uint32 kDeadlineCode = FourCC("SEmd");
    static constexpr int64 kDeferMicroseconds = 1000000;
    static constexpr const char* kTitle = "Enter chords from MIDI keyboard:";
    static constexpr const char* kSetDeviceLink = "   Click here to set a valid 'MIDI Input' device!";
    static constexpr const char* kJumpLabel = "Jump To Next Chord After Chord Entry From MIDI Keyboard";
    static constexpr const char* kJumpHelp = "When you release the keys, the next chord becomes active.";

    int64 session = 0;
    // The section edited (the keyboard's section), moved on by the jump to the next chord.
    SongFragment* section = nullptr;
    UILayer* layer = nullptr;
    UITextView* midiChordLabel = nullptr;
    UIKeyboard* midiChordKeyboard = nullptr;
    bool midiChordFirstEvent = true;
    int32 midiHeldNoteCount = 0;
    // The chord the timer applies, and the arming it belongs to (a later arming or a cancel drops it).
    Chord pending;
    int64 pendingSerial = 0;
    std::unique_ptr<MidiChordInputListener> listener;
    std::unique_ptr<MidiChordTimer> midiChordTimer;
};
