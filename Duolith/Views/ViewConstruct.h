#pragma once

#include "Duolith/Views/UIView.h"

// A new layout view: frame (0, 0, 1, 1), flags 0, limits 1 to 6000 both ways, children arranged by kind
// (1 side by side, 2 stacked). The caller owns it until it is added to a parent.
UIView* ViewConstruct(int32 kind, const char* name, float weight, int32 alignment);
// A plain view held at width x height (minimum and maximum alike) with that layout weight: margins and
// gaps between laid-out views.
UIView* FixedSpacer(float width, float height, float weight);
