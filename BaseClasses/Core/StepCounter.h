#pragma once
// StepCounter: the elementary steps (comparisons, points or notes visited, items moved) of the model's
// searches and walks over long lists, counted per thread. Tests read it to show that a walk's work follows
// what it finds, not the size of the song it walks over; counting costs one increment.

#include "CORVEX/UtilityKit/CxTypes.h"

class StepCounter {
public:
    static void Add(int64 steps) { count += steps; }
    static void Step() { ++count; }
    static int64 Count() { return count; }
    static void Reset() { count = 0; }

private:
    static inline thread_local int64 count = 0;
};
