#pragma once
// One record of a looper's handler table: a function asked for messages of one code (or of every code
// but '_QRQ' with kCxAnyMessage), with the cookie it is called with.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;

// True means the message is consumed and no later handler sees it.
using CxHandlerFunction = bool (*)(void* cookie, CxMessage* message);

constexpr uint32 kCxAnyMessage = FourCC("****");

struct CxHandler {
    uint32 code = 0;
    void* cookie = nullptr;
    CxHandlerFunction function = nullptr;
};
