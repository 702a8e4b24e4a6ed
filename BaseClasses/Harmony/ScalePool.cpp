#include "BaseClasses/Harmony/ScalePool.h"

Scale* ScalePool::Acquire() {
    for (int32 i = 0; i < scales_.CountItems(); ++i) {
        Scale* scale = scales_.ItemAt(i);
        if (scale != nullptr && scale->poolMark == Scale::kPoolFree) {
            scale->poolMark = Scale::kPoolInUse;
            return scale;
        }
    }
    Scale* scale = new Scale();
    scales_.AddItem(scale);
    return scale;
}

void ScalePool::ReleaseAll() {
    for (int32 i = 0; i < scales_.CountItems(); ++i) {
        if (Scale* scale = scales_.ItemAt(i))
            scale->poolMark = Scale::kPoolFree;
    }
}
