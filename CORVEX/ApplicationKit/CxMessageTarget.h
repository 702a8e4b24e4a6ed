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
    // What a looper calls: MessageReceived, or, for a target that serialises its deliveries (Context),
    // MessageReceived under its own rule.
    virtual int32 Deliver(CxMessage* message) { return MessageReceived(message); }
};
