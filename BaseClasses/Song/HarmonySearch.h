#pragma once
// HarmonySearch: a depth-first search with back-tracking over a fixed number of steps, in which the
// candidates of a step depend on the candidate chosen at the step before, under a time limit. The search
// knows nothing of what its candidates are: three operations that its user supplies generate the
// candidates of a step, release a list of them, and copy one. It keeps the deepest partial chain it has
// seen, so that a search that runs out of time or finds no complete chain still has the best it reached.

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxClock;

// One step of a search: the candidates generated for it and the index of the one chosen.
struct HarmonySearchStep {
    int32 index = 0;
    CxList candidates;
};

class HarmonySearch {
public:
    static constexpr int64 kDefaultLimit = 60000000;

    // Fills out with the candidates of the step (previous: the candidate chosen at the step before, null
    // at step 0); out may hold the step's former candidates, already released.
    using GenerateOperation = void (*)(void* data, int32 index, void* previous, CxList* out);
    // Frees every candidate of the list and empties it.
    using ReleaseOperation = void (*)(void* data, CxList* list);
    // A new copy of the candidate, freed later through the release operation.
    using CopyOperation = void* (*)(void* data, void* candidate);

    // A null operation does nothing (a null copy gives null places in the best chain).
    HarmonySearch(int32 count, GenerateOperation generateOperation, ReleaseOperation releaseOperation,
                  CopyOperation copyOperation, void* operationData);
    // Releases the candidates of every step and the best chain.
    ~HarmonySearch();
    HarmonySearch(const HarmonySearch&) = delete;
    HarmonySearch& operator=(const HarmonySearch&) = delete;

    // Starts a run: the best chain released (bestDepth 0), timedOut cleared, startTime now.
    void Begin(int64 runLimit);
    // Enters step depth and searches on from it: true when a full chain was reached (the last step ends
    // the chain even without a candidate) or the time ran out, false when the caller must back-track.
    bool Search(int32 depth);
    // Continues a finished search from step depth to its next complete chain.
    bool Next(int32 depth);
    // Begins a run and searches from the first step (restart) or continues after the last chain found.
    // On success appends the chosen candidate of every step (null for a step without one) and returns 1;
    // otherwise appends the best chain and returns 0. The items stay the search's: they live until the
    // next run or the search's end.
    int32 Find(bool restart, CxList& out, int64 runLimit = kDefaultLimit);

    // The candidate chosen at the step; null when the step was not reached or has none at its index.
    void* ChosenAt(int32 depth) const;
    // The time on the search's clock.
    int64 Now() const;

    int32 stepCount;
    // One per step reached, in step order.
    CxOwningList<HarmonySearchStep> steps;
    // The number of steps of the deepest chain seen; best holds copies of its chosen candidates.
    int32 bestDepth = 0;
    CxList best;
    bool timedOut = false;
    int64 startTime = 0;
    int64 limit = kDefaultLimit;
    // The clock the limit is measured on; null: the program's current clock. Not owned.
    CxClock* clock = nullptr;

private:
    // Replaces the best chain by the chosen candidates of the steps before depth when that is deeper.
    void KeepDeepest(int32 depth);
    bool TimeIsUp();
    void ReleaseList(CxList& list);
    // Removes the steps from index on, releasing their candidates.
    void DropStepsFrom(int32 index);

    GenerateOperation generate;
    ReleaseOperation release;
    CopyOperation copy;
    void* data;
};
