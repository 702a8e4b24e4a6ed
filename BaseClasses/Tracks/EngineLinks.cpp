/*
 * Holds the one process-wide links pointer, which is never null because gNoEngine replaces a null
 * argument.
 */
#include "BaseClasses/Tracks/EngineLinks.h"

namespace {

NoEngineLinks gNoEngine;
EngineLinks* gLinks = &gNoEngine;

} // namespace

EngineLinks& EngineLinks::Current() {
    return *gLinks;
}

EngineLinks* EngineLinks::SetCurrent(EngineLinks* links) {
    EngineLinks* previous = gLinks;
    gLinks = links != nullptr ? links : &gNoEngine;
    return previous;
}
