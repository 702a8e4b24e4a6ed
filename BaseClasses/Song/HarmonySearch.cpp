#include "BaseClasses/Song/HarmonySearch.h"

#include "CORVEX/UtilityKit/CxClock.h"

#include <algorithm>

HarmonySearch::HarmonySearch(int32 count, GenerateOperation generateOperation,
                             ReleaseOperation releaseOperation, CopyOperation copyOperation,
                             void* operationData)
    : stepCount(count), generate(generateOperation), release(releaseOperation), copy(copyOperation),
      data(operationData) {
    steps.ownsItems = true;
}

HarmonySearch::~HarmonySearch() {
    DropStepsFrom(0);
    ReleaseList(best);
}

void HarmonySearch::ReleaseList(CxList& list) {
    if (release != nullptr && !list.IsEmpty())
        release(data, &list);
    list.MakeEmpty();
}

void HarmonySearch::DropStepsFrom(int32 index) {
    PathChangedAt(index);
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
    bestPrefix = 0;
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

void HarmonySearch::PathChangedAt(int32 depth) {
    if (depth < bestPrefix)
        bestPrefix = depth < 0 ? 0 : depth;
}

void HarmonySearch::Choose(HarmonySearchStep* step, int32 depth, int32 index) {
    step->index = index;
    PathChangedAt(depth);
}

void HarmonySearch::KeepDeepest(int32 depth) {
    if (depth <= bestDepth)
        return;
    // Only the copies of steps chosen anew since the best chain was taken are made again, so that a
    // straight descent copies each candidate once.
    const int32 keep = std::min(bestPrefix, best.CountItems());
    if (keep < best.CountItems()) {
        CxList stale;
        for (int32 i = keep; i < best.CountItems(); ++i)
            stale.AddItem(best.ItemAt(i));
        ReleaseList(stale);
        while (best.CountItems() > keep)
            best.RemoveItem(best.CountItems() - 1);
    }
    // A step without a chosen candidate leaves no item, so the items after it no longer line up with
    // their steps.
    int32 aligned = depth;
    for (int32 i = keep; i < depth; ++i) {
        void* chosen = ChosenAt(i);
        if (chosen != nullptr)
            best.AddItem(copy != nullptr ? copy(data, chosen) : nullptr);
        else if (aligned == depth)
            aligned = i;
    }
    bestDepth = depth;
    bestPrefix = aligned;
}

bool HarmonySearch::TimeIsUp() {
    if (Now() > startTime + limit) {
        timedOut = true;
        return true;
    }
    return false;
}

bool HarmonySearch::Enter(int32 depth) {
    KeepDeepest(depth);
    if (TimeIsUp())
        return true;
    HarmonySearchStep* step = steps.ItemAt(depth);
    if (step == nullptr) {
        step = new HarmonySearchStep();
        steps.AddItem(step);
    } else {
        Choose(step, depth, 0);
        ReleaseList(step->candidates);
        DropStepsFrom(depth + 1);
    }
    void* previous = depth >= 1 ? ChosenAt(depth - 1) : nullptr;
    if (generate != nullptr)
        generate(data, depth, previous, &step->candidates);
    return depth >= stepCount - 1;
}

bool HarmonySearch::StepBack(int32& depth, int32 floor) {
    while (--depth >= floor) {
        HarmonySearchStep* step = steps.ItemAt(depth);
        if (step->index + 1 < step->candidates.CountItems()) {
            Choose(step, depth, step->index + 1);
            ++depth;
            return true;
        }
    }
    return false;
}

// The walk is a loop rather than a recursion, so that a melody of thousands of windows cannot exhaust
// the stack.
bool HarmonySearch::Descend(int32 depth, int32 floor) {
    for (;;) {
        if (Enter(depth))
            return true;
        HarmonySearchStep* step = steps.ItemAt(depth);
        if (!step->candidates.IsEmpty()) {
            Choose(step, depth, 0);
            ++depth;
            continue;
        }
        if (!StepBack(depth, floor))
            return false;
    }
}

bool HarmonySearch::Search(int32 depth) {
    // Steps are entered one after another; anything else is a caller's mistake.
    if (depth < 0 || depth > steps.CountItems())
        return false;
    return Descend(depth, depth);
}

bool HarmonySearch::Next(int32 depth) {
    if (depth < 0)
        return false;
    int32 d = depth;
    for (;;) {
        KeepDeepest(d);
        if (TimeIsUp())
            return true;
        if (d >= steps.CountItems())
            return d == steps.CountItems() && Descend(d, depth);
        HarmonySearchStep* step = steps.ItemAt(d);
        const int32 count = step->candidates.CountItems();
        if (d >= stepCount - 1) {
            // The last step of a chain: its next candidate is the next chain.
            Choose(step, d, step->index + 1);
            if (step->index < count)
                return true;
        } else {
            const int32 k = step->index + (d == steps.CountItems() - 1 ? 1 : 0);
            if (k < count) {
                Choose(step, d, k);
                ++d;
                continue;
            }
        }
        // This way is exhausted: the earlier steps' further candidates are searched afresh.
        if (!StepBack(d, depth))
            return false;
        return Descend(d, depth);
    }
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
