/*
 * Builds the bridge's object names and clears away reply semaphores left by dead processes. The
 * sweep takes apart what Reply puts together, process id then token, so the two must change
 * together. A name that doesn't parse in full is left alone.
 */
#include "BaseClasses/Audio/BridgeNames.h"

#include "Platform/NamedSemaphore.h"

#include <cerrno>
#include <charconv>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Signal 0 delivers nothing and only tests for the process. Zero and negative ids would address
// process groups, hence the check first.
bool ProcessExists(pid_t process) {
    // EPERM: it exists, but belongs to someone else.
    return process > 0 && (::kill(process, 0) == 0 || errno == EPERM);
}

// The number at the front of text, which must be followed by end or by the separator.
bool ParseNumber(std::string_view& text, uint64& value, char separator) {
    // For "812.7" the call with '.' yields 812 and leaves "7"; the call with 0 then needs 7 to end
    // the text. Signs, spaces and overflow fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(size_t(end - text.data()));
    if (separator == 0)
        return text.empty();
    if (text.empty() || text.front() != separator)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

std::string BridgeNames::Object(const std::string& prefix, const char* base) {
    return "/" + prefix + base + "." + std::to_string(uint32(::geteuid()));
}

std::string BridgeNames::Reply(const std::string& prefix, uint32 processId, uint64 token) {
    return Object(prefix, "QVVSTreply") + "." + std::to_string(processId) + "." + std::to_string(token);
}

int32 BridgeNames::RemoveStaleReplies(const std::string& prefix) {
    const std::string stem = Object(prefix, "QVVSTreply") + ".";
    int32 removed = 0;
    for (const std::string& name : NamedSemaphore::Names(stem.c_str())) {
        std::string_view rest(name);
        rest.remove_prefix(stem.size());
        uint64 process = 0;
        uint64 token = 0;
        // The range check keeps the cast to pid_t below from changing the number.
        if (!ParseNumber(rest, process, '.') || !ParseNumber(rest, token, 0) || process > uint64(INT32_MAX))
            continue;
        if (ProcessExists(pid_t(process)))
            continue;
        NamedSemaphore::Unlink(name.c_str());
        ++removed;
    }
    return removed;
}
