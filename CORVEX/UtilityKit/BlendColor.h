#pragma once
// Mixes colour b into colour a by b's alpha: each of red, green and blue becomes
// (b x alpha + a x (256 - alpha)) div 256; the result keeps a's alpha.

#include "CORVEX/UtilityKit/CxColor.h"

CxColor BlendColor(CxColor a, CxColor b);
