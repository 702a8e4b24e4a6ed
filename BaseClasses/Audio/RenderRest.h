#pragma once
// Whether the render thread may rest. With no player running, no plug-in instrument sounding and the
// SoundFont synthesiser at rest, a device block is silence: the device callback plays it without waking
// the render thread, so the idle program costs one wake-up per device period instead of two; an output that
// paces itself ("Null") stops pulling altogether. Whatever
// may sound from then on (a player starting, a queued synthesiser event, a plug-in preview) wakes it, and
// the next device period renders again: a start is as quick as without the rest.

#include "CORVEX/UtilityKit/CxTypes.h"

class RenderRest {
public:
    // From any thread: ends a rest.
    static void Wake();
    // The render thread, as a device-driven pass begins: what the pass must see unchanged to rest.
    static uint64 BeginPass();
    // During the pass: something sounds (a plug-in instance rendered), or the synthesiser rested.
    static void NoteSounding();
    static void NoteSynthesiserResting();
    // As the pass ends: it rests when nothing woke it since it began, nothing sounded, the synthesiser
    // rested or there is none, and the engine found nothing else that could sound.
    static void EndPass(uint64 seen, bool quiet, bool hasSynthesiser);
    // The device callback: true while the render thread rests.
    static bool IsResting();
    // A new engine starts awake.
    static void Reset();
};
