#pragma once
// SongFragmentList: a list of fragment pointers. With ownsItems set, emptying or destroying the list
// deletes its fragments (each with its subtree); a fragment's own child list leaves both flags clear,
// since the fragment deletes its children itself.

#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

class SongFragmentList : public CxOwningList<SongFragment> {
public:
    SongFragmentList() = default;
    explicit SongFragmentList(bool owning) { ownsItems = owning; }
};
