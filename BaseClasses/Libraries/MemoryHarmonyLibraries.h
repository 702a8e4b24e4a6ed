#pragma once
// In-memory chord, scale and guitar chord libraries: the entries the harmony model relies on, without the
// data folder. Tests and tools install them; the standard sets hold the common chord types and scales.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/GuitarChordLibrary.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class MemoryChordLibrary : public ChordLibrary {
public:
    const Chord* ChordAt(int32 index) const override;
    // A keyboard chord type with unset octave and computed consonance.
    void Add(const char* name, const char* shortname, std::initializer_list<int16> intervals);
    void Add(const Chord& chord);
    // Major ",M,Maj", Minor "m,min", the sixths, sevenths, ninths, elevenths and thirteenths, sus, power,
    // add and altered dominant chords.
    void AddStandardChords();

private:
    std::vector<Chord> chords_;
};

class MemoryScaleLibrary : public ScaleLibrary {
public:
    const Scale* ScaleAt(int32 index) const override;
    void Add(const char* name, std::initializer_list<int16> intervals);
    // Major, Minor, the church modes, harmonic and melodic minor and major, pentatonics, blues, whole
    // tone and chromatic.
    void AddStandardScales();

private:
    std::vector<Scale> scales_;
};

class MemoryGuitarChordLibrary : public GuitarChordLibrary {
public:
    int32 Lookup(const char* chordName, Chord& out) const override;
    // A shape of absolute pitches stored under chordName.
    void Add(const char* chordName, const char* typeName, std::initializer_list<int16> pitches);

private:
    std::vector<std::pair<std::string, Chord>> shapes_;
};

// The standard chord and scale sets, installed as the current libraries for the object's lifetime (the
// guitar table is installed empty; add shapes to `guitar`).
class StandardHarmonyLibraries {
public:
    StandardHarmonyLibraries();
    StandardHarmonyLibraries(const StandardHarmonyLibraries&) = delete;
    StandardHarmonyLibraries& operator=(const StandardHarmonyLibraries&) = delete;

    MemoryChordLibrary chords;
    MemoryScaleLibrary scales;
    MemoryGuitarChordLibrary guitar;

private:
    ChordLibrary::Scoped chordGuard_;
    ScaleLibrary::Scoped scaleGuard_;
    GuitarChordLibrary::Scoped guitarGuard_;
};
