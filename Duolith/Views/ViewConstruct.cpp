/*
 * Allocates views with new: a layout view that takes its alignment as a float, and a spacer whose
 * equal limits fix its size.
 */
#include "Duolith/Views/ViewConstruct.h"

UIView* ViewConstruct(int32 kind, const char* name, float weight, int32 alignment) {
    return new UIView(kind, name, weight, float(alignment));
}

UIView* FixedSpacer(float width, float height, float weight) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, weight, 0);
}
