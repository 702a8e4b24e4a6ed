#pragma once
// A stretch of a composition under one harmony, as a phrase asks for it through its track: the song's
// sections implement it, so the phrase code never reads the song itself.

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class Scale;

class HarmonySection {
public:
    virtual ~HarmonySection() = default;

    // The chord and the scale in force, inherited from the enclosing sections. The scale is asked anew
    // each time: an automatic scale follows the chord and lives in one buffer per thread.
    virtual const Chord* SectionChord() const = 0;
    virtual const Scale* SectionScale() const = 0;
    // The tick where the section starts.
    virtual int32 SectionStart() const = 0;
};
