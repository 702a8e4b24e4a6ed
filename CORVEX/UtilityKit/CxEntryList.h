#pragma once
// A list of full entry paths that owns its strings: emptying or destroying it deletes them.

#include "CORVEX/UtilityKit/CxStringList.h"

class CxEntryList : public CxStringList {
public:
    CxEntryList() {
        ownsItems = true;
        ownsBlocks = false;
    }
    CxEntryList(CxEntryList&&) noexcept = default;
    CxEntryList& operator=(CxEntryList&&) noexcept = default;
};
