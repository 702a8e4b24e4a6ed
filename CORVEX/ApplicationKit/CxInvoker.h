#pragma once
// A message and a target (a looper and the object there that receives it) that a control posts when it
// fires; the second base class of the controls.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxLooper;
class CxMessage;
class Context;

class CxInvoker {
public:
    CxInvoker() = default;
    // Holds a copy of the message (none for null).
    explicit CxInvoker(const CxMessage* message);
    // Holds a new message with that code (none for 0).
    explicit CxInvoker(uint32 code);
    virtual ~CxInvoker();
    CxInvoker(const CxInvoker&) = delete;
    CxInvoker& operator=(const CxInvoker&) = delete;

    // Adds the held message as the nested message "msg" (nothing without one). 0.
    virtual int32 Archive(CxMessage* into) const;
    // Takes the nested message "msg" when present. 0.
    virtual int32 Unarchive(const CxMessage* from);
    // Assigns into the held message (copies when none is held); null deletes the held message.
    virtual void SetMessage(const CxMessage* message);
    virtual void SetTarget(CxLooper* looper, Context* handler);

    CxLooper* Target() const { return mTargetLooper; }
    Context* TargetHandler() const { return mTargetHandler; }
    CxMessage* Message() const { return mMessage; }

    // Posts the given message, else the held one, to the target looper for the target handler. 0; -1 when
    // there is no message or no target looper.
    int32 Invoke(CxMessage* message = nullptr);

private:
    CxMessage* mMessage = nullptr;
    CxLooper* mTargetLooper = nullptr;
    Context* mTargetHandler = nullptr;
};
