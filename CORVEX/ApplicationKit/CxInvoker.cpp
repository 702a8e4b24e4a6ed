#include "CORVEX/ApplicationKit/CxInvoker.h"

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"

namespace {

constexpr const char* kArchivedMessage = "msg";

} // namespace

CxInvoker::CxInvoker(const CxMessage* source) : message(source ? new CxMessage(*source) : nullptr)
{
}

CxInvoker::CxInvoker(uint32 code) : message(code != 0 ? new CxMessage(code) : nullptr)
{
}

CxInvoker::~CxInvoker()
{
    delete message;
}

int32 CxInvoker::Archive(CxMessage* into) const
{
    if (into && message)
        into->AddMessage(kArchivedMessage, *message);
    return kCxOk;
}

int32 CxInvoker::Unarchive(const CxMessage* from)
{
    if (!from)
        return kCxOk;
    CxMessage archived;
    if (from->FindMessage(kArchivedMessage, &archived) == kCxOk)
        SetMessage(&archived);
    return kCxOk;
}

void CxInvoker::SetMessage(const CxMessage* source)
{
    if (!source) {
        delete message;
        message = nullptr;
    } else if (message) {
        if (message != source)
            *message = *source;
    } else {
        message = new CxMessage(*source);
    }
}

void CxInvoker::SetTarget(CxLooper* looper, Context* handler)
{
    targetLooper = looper;
    targetHandler = handler;
}

int32 CxInvoker::Invoke(CxMessage* given)
{
    CxMessage* sent = given ? given : message;
    if (!sent || !targetLooper)
        return kCxError;
    return targetLooper->PostMessageTo(sent, targetHandler);
}
