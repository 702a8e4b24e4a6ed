/*
 * Tries the candidates of each step in order and enters the next step with each, until the last
 * step is reached; a false return from below moves a step on to its next candidate. The steps and
 * their indexes stay in place after a run, which is what lets Find continue from the last chain
 * instead of starting again. A true return means a full chain or an expired limit, and timedOut
 * tells the two apart.
 */
#include "BaseClasses/Song/HarmonySearch.h"

#include "CORVEX/UtilityKit/CxClock.h"

HarmonySearch::HarmonySearch(int32 count, GenerateOperation generateOperation,
                             ReleaseOperation releaseOperation, CopyOperation copyOperation,
                             void* operationData)
    : stepCount(count), generate(generateOperation), release(releaseOperation), copy(copyOperation),
      data(operationData) {
    steps.ownsItems = true;
}

HarmonySearch::~HarmonySearch() {
    // This still calls the release operation, so the operation data must outlive the search.
    DropStepsFrom(0);
    ReleaseList(best);
}

void HarmonySearch::ReleaseList(CxList& list) {
    if (release != nullptr && !list.IsEmpty())
        release(data, &list);
    list.MakeEmpty();
}

void HarmonySearch::DropStepsFrom(int32 index) {
    while (steps.CountItems() > index) {
        HarmonySearchStep* step = static_cast<HarmonySearchStep*>(steps.RemoveItem(steps.CountItems() - 1));
        ReleaseList(step->candidates);
        delete step;
    }
}

int64 HarmonySearch::Now() const {
    return clock != nullptr ? clock->SystemTime() : CxClock::Current().SystemTime();
}

void HarmonySearch::Begin(int64 runLimit) {
    // A chain kept from an earlier run would pass for this run's result.
    ReleaseList(best);
    bestDepth = 0;
    timedOut = false;
    limit = runLimit;
    startTime = Now();
}

void* HarmonySearch::ChosenAt(int32 depth) const {
    const HarmonySearchStep* step = steps.ItemAt(depth);
    if (step == nullptr)
        return nullptr;
    return step->candidates.ItemAt(step->index);
}

void HarmonySearch::KeepDeepest(int32 depth) {
    if (depth <= bestDepth)
        return;
    // Copies are kept because back-tracking releases the steps' own candidates. Entering step 3
    // gives depth 3, so best then holds the choices of steps 0 to 2; a later chain of equal depth
    // does not replace it.
    ReleaseList(best);
    for (int32 i = 0; i < depth; ++i) {
        void* chosen = ChosenAt(i);
        if (chosen != nullptr)
            best.AddItem(copy != nullptr ? copy(data, chosen) : nullptr);
    }
    bestDepth = depth;
}

bool HarmonySearch::TimeIsUp() {
    if (Now() > startTime + limit) {
        timedOut = true;
        return true;
    }
    return false;
}

bool HarmonySearch::Search(int32 depth) {
    // Steps are entered one after another; anything else is a caller's mistake.
    if (depth < 0 || depth > steps.CountItems())
        return false;
    KeepDeepest(depth);
    if (TimeIsUp())
        return true;

    HarmonySearchStep* step = steps.ItemAt(depth);
    if (step == nullptr) {
        step = new HarmonySearchStep();
        steps.AddItem(step);
    } else {
        // On re-entry the choice above has changed, so the old candidates and the deeper steps
        // built on them are released before new ones are generated.
        step->index = 0;
        ReleaseList(step->candidates);
        DropStepsFrom(depth + 1);
    }
    void* previous = depth >= 1 ? ChosenAt(depth - 1) : nullptr;
    if (generate != nullptr)
        generate(data, depth, previous, &step->candidates);

    if (depth >= stepCount - 1)
        return true;
    for (int32 k = 0; k < step->candidates.CountItems(); ++k) {
        step->index = k;
        if (Search(depth + 1))
            return true;
    }
    return false;
}

bool HarmonySearch::Next(int32 depth) {
    if (depth < 0)
        return false;
    KeepDeepest(depth);
    if (TimeIsUp())
        return true;
    if (depth >= steps.CountItems())
        return Search(depth);

    HarmonySearchStep* step = steps.ItemAt(depth);
    const int32 count = step->candidates.CountItems();
    // The last step of a chain: its next candidate is the next chain.
    if (depth >= stepCount - 1) {
        ++step->index;
        return step->index < count;
    }
    // With a step below, the first round resumes it through Next and later rounds build it afresh
    // through Search. With two steps at indexes 0 and 2 and three candidates in the last, the last
    // runs out, step 0 moves to 1 and step 1 is generated again.
    const bool lastReached = depth == steps.CountItems() - 1;
    int32 k = step->index + (lastReached ? 1 : 0);
    for (bool first = true; k < count; ++k, first = false) {
        step->index = k;
        if (first ? Next(depth + 1) : Search(depth + 1))
            return true;
    }
    return false;
}

int32 HarmonySearch::Find(bool restart, CxList& out, int64 runLimit) {
    Begin(runLimit);
    const bool found = restart ? Search(0) : Next(0);
    if (found && !timedOut) {
        for (int32 i = 0; i < steps.CountItems(); ++i)
            out.AddItem(ChosenAt(i));
        return 1;
    }
    for (int32 i = 0; i < best.CountItems(); ++i)
        out.AddItem(best.ItemAt(i));
    return 0;
}
