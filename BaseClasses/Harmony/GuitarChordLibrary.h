#pragma once
// What chord rendering asks of the guitar chord table: the guitar shape stored under a chord name such as
// "C#m7" or "D/F#". The table proper implements it; tests install a MemoryGuitarChordLibrary. One
// process-wide instance is reached through Current(); without one every lookup fails.

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;

class GuitarChordLibrary {
public:
    virtual ~GuitarChordLibrary() = default;

    // Fills out with the shape of that name (a guitar chord, voicing text cleared); 0, or -1 when the name
    // is unknown (out unchanged).
    virtual int32 Lookup(const char* chordName, Chord& out) const = 0;

    static GuitarChordLibrary* Current();
    static void SetCurrent(GuitarChordLibrary* library);

    class Scoped {
    public:
        explicit Scoped(GuitarChordLibrary* library) : previous_(Current()) { SetCurrent(library); }
        ~Scoped() { SetCurrent(previous_); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        GuitarChordLibrary* previous_;
    };
};
