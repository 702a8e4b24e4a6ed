#pragma once
// A list of reusable Scale records, one per chord section, so the track renderer does not allocate a
// scale for every section on every update. The pool owns its scales.

#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

class ScalePool {
public:
    ScalePool() { scales_.ownsItems = true; }
    ScalePool(const ScalePool&) = delete;
    ScalePool& operator=(const ScalePool&) = delete;

    // The earliest released scale (its contents as they were), or a new default scale.
    Scale* Acquire();
    // Marks every pooled scale free; their contents stay.
    void ReleaseAll();

    int32 CountItems() const { return scales_.CountItems(); }
    Scale* ItemAt(int32 index) const { return scales_.ItemAt(index); }

private:
    CxOwningList<Scale> scales_;
    // Scales are handed out in list order and released all at once: every scale before this index is in use,
    // so a phrase over many sections takes its scales in constant time each.
    int32 next_ = 0;
};
