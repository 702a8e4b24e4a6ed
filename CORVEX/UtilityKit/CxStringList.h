#pragma once
// A list of CxString objects; set ownsItems when the list should delete its strings.

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"

using CxStringList = CxOwningList<CxString>;
