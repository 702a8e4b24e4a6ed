#pragma once
// The object a message can be addressed to. A looper hands a message whose target is set to the
// target's MessageReceived on the looper's own thread; Context is the main implementation.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;

class CxMessageTarget {
public:
    virtual ~CxMessageTarget() = default;

    // Non-zero means the message was handled. A looper counts a targeted message as consumed
    // whatever this returns.
    virtual int32 MessageReceived(CxMessage* message) = 0;
};
