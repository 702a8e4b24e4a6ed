/*
 * Hands out pooled scales by moving next_ forward through the list, and allocates when no free one
 * follows.
 */
#include "BaseClasses/Harmony/ScalePool.h"

Scale* ScalePool::Acquire() {
    for (int32 i = next_; i < scales_.CountItems(); ++i) {
        Scale* scale = scales_.ItemAt(i);
        if (scale != nullptr && scale->poolMark == Scale::kPoolFree) {
            scale->poolMark = Scale::kPoolInUse;
            next_ = i + 1;
            return scale;
        }
    }
    Scale* scale = new Scale();
    scales_.AddItem(scale);
    // next_ now equals the count, so further calls allocate at once until ReleaseAll rewinds it.
    next_ = scales_.CountItems();
    return scale;
}

void ScalePool::ReleaseAll() {
    next_ = 0;
    for (int32 i = 0; i < scales_.CountItems(); ++i) {
        if (Scale* scale = scales_.ItemAt(i))
            scale->poolMark = Scale::kPoolFree;
    }
}
