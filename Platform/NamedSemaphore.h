#pragma once
// A counting semaphore that other processes find by name: the stand-in for the Windows named semaphore
// (and, with a count of 1, for the named mutex). Names are "/name" with no other slash. A semaphore is
// made readable and writable by its creator's user alone, and one another user made is never opened.

#include <cstdint>
#include <string>
#include <vector>

class NamedSemaphore {
public:
    NamedSemaphore() = default;
    ~NamedSemaphore();
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    // A fresh semaphore with the initial count: one left under the name by a process that died is
    // removed first, so its count cannot leak into this run. False on failure.
    bool Create(const char* name, uint32_t initial);
    // Attaches to an existing semaphore of this user. False when there is none, or another user owns it.
    bool Open(const char* name);
    // Detaches; the creator also removes the name.
    void Close();
    bool IsOpen() const { return mHandle != nullptr; }

    bool Post();
    // Waits without a time-out (a signal does not end the wait). False on failure.
    bool Wait();
    // False when the count stayed 0 for the whole time.
    bool TimedWait(int32_t milliseconds);
    // Takes one count when there is one, without waiting.
    bool TryWait();

    static void Unlink(const char* name);
    // The names ("/name") of the semaphores on this machine that begin with the prefix ("/...").
    static std::vector<std::string> Names(const char* prefix);

private:
    void* mHandle = nullptr;
    bool mCreator = false;
    char mName[256] = {};
};
