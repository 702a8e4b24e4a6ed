#pragma once
// One choice of a choice control: its label, its value (a bit mask in bit-flag mode) and a flag.

#include "CORVEX/UtilityKit/CxString.h"

struct UIValueInfo {
    int32 flag = 0;
    CxString label;
    int32 value = 0;
};
