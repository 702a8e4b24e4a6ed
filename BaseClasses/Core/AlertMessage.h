#pragma once
// The message the model posts to the application for an alert the user must read ("msg": its text), from
// whichever layer finds the fault.

#include "CORVEX/UtilityKit/CxTypes.h"

constexpr uint32 kAlertMessage = FourCC("Alrt");
