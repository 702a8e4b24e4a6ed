/*
 * Owns a private copy of a message and posts it, or one given for the occasion, to a target
 * looper. SetMessage manages the copy, and Archive and Unarchive carry it as a nested message.
 */
#include "CORVEX/ApplicationKit/CxInvoker.h"

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"

namespace {

constexpr const char* kArchivedMessage = "msg";

} // namespace

CxInvoker::CxInvoker(const CxMessage* source) : mMessage(source ? new CxMessage(*source) : nullptr) {}

CxInvoker::CxInvoker(uint32 code) : mMessage(code != 0 ? new CxMessage(code) : nullptr) {}

CxInvoker::~CxInvoker() {
    delete mMessage;
}

int32 CxInvoker::Archive(CxMessage* into) const {
    if (into && mMessage)
        into->AddMessage(kArchivedMessage, *mMessage);
    return kCxOk;
}

int32 CxInvoker::Unarchive(const CxMessage* from) {
    if (!from)
        return kCxOk;
    CxMessage archived;
    // SetMessage copies, so the local may go out of scope. If nothing is found, the held message
    // stays.
    if (from->FindMessage(kArchivedMessage, &archived) == kCxOk)
        SetMessage(&archived);
    return kCxOk;
}

void CxInvoker::SetMessage(const CxMessage* source) {
    if (!source) {
        delete mMessage;
        mMessage = nullptr;
    } else if (mMessage) {
        // Callers can get the held pointer from Message() and pass it back.
        if (mMessage != source)
            *mMessage = *source;
    } else {
        mMessage = new CxMessage(*source);
    }
}

void CxInvoker::SetTarget(CxLooper* looper, Context* handler) {
    // Both pointers are only stored; the destructor deletes the message alone.
    mTargetLooper = looper;
    mTargetHandler = handler;
}

int32 CxInvoker::Invoke(CxMessage* given) {
    // A given message takes precedence for this call and does not replace the held one.
    CxMessage* sent = given ? given : mMessage;
    if (!sent || !mTargetLooper)
        return kCxError;
    return mTargetLooper->PostMessageTo(sent, mTargetHandler);
}
