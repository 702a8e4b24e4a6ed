#include "Duolith/Views/ViewConstruct.h"

UIView* ViewConstruct(int32 kind, const char* name, float weight, int32 alignment) {
    return new UIView(kind, name, weight, float(alignment));
}
