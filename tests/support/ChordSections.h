/*
 * Collects the section-level fragments under the song's root and returns them as typed pointers,
 * taking no song lock itself.
 */
#pragma once
// The chord sections of a composition, in time order.

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <vector>

inline std::vector<SongFragment*> ChordSectionsOf(Song& song) {
    CxList list;
    song.GetRoot()->CollectByLevel(list, SongFragment::kSectionLevel, SongFragment::kSectionLevel, true);
    std::vector<SongFragment*> out;
    // The cast is unchecked, so the list must hold only SongFragment pointers; an empty list gives
    // an empty vector.
    for (int32 i = 0; i < list.CountItems(); ++i)
        out.push_back(static_cast<SongFragment*>(list.ItemAt(i)));
    return out;
}
