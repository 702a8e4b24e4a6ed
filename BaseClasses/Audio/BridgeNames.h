#pragma once
// The names of the bridge's shared objects, built here for both sides: the application's bridge and the
// companion. Each name carries the user's id, so that every user of the machine has a bridge of their
// own; a prefix keeps test runs apart. The block is "/<prefix>QVVSTmem.<uid>", its mutex
// "/<prefix>QVVSTmutex.<uid>", the request semaphore "/<prefix>QVVSTsem.<uid>" and a companion's reply
// semaphore "/<prefix>QVVSTreply.<uid>.<process id>.<token>".

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class BridgeNames {
public:
    static std::string Block(const std::string& prefix) { return Object(prefix, "QVVSTmem"); }
    static std::string Mutex(const std::string& prefix) { return Object(prefix, "QVVSTmutex"); }
    static std::string Requests(const std::string& prefix) { return Object(prefix, "QVVSTsem"); }
    static std::string Reply(const std::string& prefix, uint32 processId, uint64 token);
    // Removes this user's reply semaphores whose companion process no longer exists (a host that
    // crashed leaves them behind); returns how many went.
    static int32 RemoveStaleReplies(const std::string& prefix);

private:
    static std::string Object(const std::string& prefix, const char* base);
};
