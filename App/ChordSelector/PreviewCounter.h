#pragma once
// PreviewCounter: the process-wide thread "PreviewCounter" that ends chord previews when their deadline
// passes and silences the chord preview instrument at its deadline. It runs while at least one holder
// (the chord selector, the song editor) has acquired it, and sleeps until the nearest deadline of the
// current clock or until woken: without a deadline it costs nothing.
//
// The deadlines and flags are atomics any thread writes; whoever sets a deadline calls Wake. The render
// thread reports an ended preview through MarkPreviewEnded, which neither locks nor allocates; the
// ended-preview handler then runs on the counter thread.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>

class Chord;
class Scale;
class UIWindow;

class PreviewCounter {
public:
    // Starts a chord preview: true when one started. What the preview tells goes to the window as a
    // notice, to the main window without one.
    using PreviewFunction =
        std::function<bool(uint32 flags, const Chord& chord, const Scale* scale, UIWindow* window)>;
    using StopFunction = std::function<void(uint32 flags)>;
    using Function = std::function<void()>;

    static constexpr uint32 kStartFlags = 8;

    static void Acquire();
    // The last holder's release stops the thread and returns once it has ended; without a holder nothing
    // happens.
    static void Release();
    static int32 Users();
    static bool IsRunning();
    // Deadlines served so far (for tests).
    static int32 ServedCount();

    static void Wake();
    // Sets the preview's end deadline and wakes the counter.
    static void SetPreviewEnd(int64 time);
    // A chord preview's end: the preview ends then and the chord preview instrument is silenced with it,
    // so nothing a player left on that instrument sounds on.
    static void SetChordPreviewEnd(int64 time);
    static void MarkPreviewEnded();

    // The sound behind the previews; empty functions play nothing.
    static void SetPreviewFunctions(PreviewFunction preview, StopFunction stop, Function silence);
    // Run on the counter thread after MarkPreviewEnded; a replacement returns once a running call is over.
    static void SetPreviewEndedFunction(Function ended);

    // Starts a preview through the preview function, recording its start time and dropping the silence
    // deadline of the preview before; the window (null: the main window) is the one the preview was asked
    // for in.
    static bool PreviewChord(uint32 flags, const Chord& chord, const Scale* scale,
                             UIWindow* window = nullptr);
    // Ends the sounding preview and clears its deadlines.
    static void StopChordPreview(uint32 flags);

    static std::atomic<int64> previewStart;
    static std::atomic<int64> previewEnd;
    static std::atomic<int64> silenceAt;
    static std::atomic<uint32> lastPreviewFlags;
};
