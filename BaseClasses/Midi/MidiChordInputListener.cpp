/*
 * Carries held notes from the MIDI engine's dispatch thread to the owner's thread and decides
 * there when they form a chord. OnInput reads the key states into a message and posts it; Take,
 * called by the owner with that message, unpacks it through ReadHeld and compares its count with
 * the one before. mHeldCount and mLastTime are touched by Take and not by OnInput, so they need no
 * lock.
 */
#include "BaseClasses/Midi/MidiChordInputListener.h"

#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <cstring>
#include <thread>

MidiChordInputListener::MidiChordInputListener(RTMidiEngine* engine, uint32 code, PostFunction post,
                                               CxClock* clock)
    : mEngine(engine), mCode(code), mPost(std::move(post)), mClock(clock) {
    // Registered last, when every member is set, because OnInput may be called from then on.
    if (mEngine != nullptr)
        mEngine->AddInputListener(&MidiChordInputListener::OnInput, this);
}

RTMidiEngine* MidiChordInputListener::CurrentEngine() {
    RTMidiEngine* engine = ExistingMidiEngine();
    for (int32 tries = 0; engine == nullptr && tries < 1000; ++tries) {
        std::this_thread::yield();
        engine = ExistingMidiEngine();
    }
    return engine;
}

MidiChordInputListener::~MidiChordInputListener() {
    if (mEngine != nullptr)
        mEngine->RemoveInputListener(&MidiChordInputListener::OnInput, this);
}

bool MidiChordInputListener::OnInput(void* cookie, uint32 /*message*/) {
    auto* listener = static_cast<MidiChordInputListener*>(cookie);
    // Returning false leaves the input to others.
    if (listener == nullptr || listener->mEngine == nullptr || !listener->mPost ||
        (listener->mActive && !listener->mActive()))
        return false;
    // The held notes as they are now: this thread touches nothing of the owner's.
    uint8 held[kNoteCount];
    for (int32 note = 0; note < kNoteCount; ++note)
        held[note] = listener->mEngine->IsNoteHeld(uint8(note)) ? 1 : 0;
    CxClock& clock = listener->mClock != nullptr ? *listener->mClock : CxClock::Current();
    CxMessage notes(listener->mCode);
    notes.AddData(kHeldField, kCxTypeBuffer, held, kNoteCount);
    notes.AddInt32(kCountField, listener->mEngine->HeldNoteCount());
    notes.AddInt64(kTimeField, clock.SystemTime());
    listener->mPost(notes);
    listener->mPosted.fetch_add(1);
    return listener->mConsumes;
}

bool MidiChordInputListener::ReadHeld(const CxMessage& notes, uint8 (&held)[kNoteCount], int32* count) {
    const void* data = nullptr;
    uint32 size = 0;
    int32 given = 0;
    // All fields are checked before `held` is written, so a damaged message leaves the caller's
    // table as it was.
    if (notes.FindData(kHeldField, kCxTypeBuffer, &data, &size) != kCxOk || size != kNoteCount ||
        notes.FindInt32(kCountField, &given) != kCxOk)
        return false;
    std::memcpy(held, data, kNoteCount);
    if (count != nullptr)
        *count = given;
    return true;
}

bool MidiChordInputListener::Take(const CxMessage& notes, int32 minimum, std::vector<uint8>& out) {
    uint8 held[kNoteCount];
    int32 count = 0;
    if (!ReadHeld(notes, held, &count))
        return false;
    int64 time = 0;
    if (notes.FindInt64(kTimeField, &time) == kCxOk)
        mLastTime = time;
    // With a minimum of 3, counts of 1, 2, 3, 2, 3 give a chord at each 3. The count is stored
    // even when the answer is false, so releasing a key lowers the bar for the next chord.
    const bool grew = count >= minimum && count >= mHeldCount;
    mHeldCount = count;
    if (!grew)
        return false;
    out.clear();
    for (int32 note = 0; note < kNoteCount; ++note)
        if (held[note] != 0)
            out.push_back(uint8(note));
    return !out.empty();
}
