#pragma once
// Bounds on what a phrase holds, shared by its readers and the generators.

#include "CORVEX/UtilityKit/CxTypes.h"

// The last tick of a composition: no phrase plays beyond it, so a longer length read from a file is
// taken as this, and what a generator makes over a phrase stays bounded.
inline constexpr int32 kLongestPhraseLength = 0x7FFFFF;
