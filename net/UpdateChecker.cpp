/*
 * Asks a server for the latest version and compares it with the program's own. The CheckFor calls
 * pick a path and a release or beta comparison and lead to Check, which fetches the page, lets
 * FindVersion cut the version out of it and hands it over only when it is newer. Results are 1 for
 * newer, 0 for not newer and -1 for no answer, which includes a check that was not due.
 */
#include "net/UpdateChecker.h"

#include "net/HttpClient.h"

#include "CORVEX/UtilityKit/CxClock.h"

#include <cstdlib>
#include <utility>

namespace {

// Seconds from 1601-01-01 (the program clock's origin) to 1970-01-01.
constexpr int64 kUnixEpochSeconds = 11644473600LL;

bool IsVersionByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.';
}

float NumberOf(const std::string& text) {
    return std::strtof(text.c_str(), nullptr);
}

int32 IntegerOf(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32(value);
}

// The text before the first 'b' (all of it without one) and the number after it (0 without one).
std::pair<std::string, int32> SplitBeta(const std::string& version) {
    const size_t b = version.find('b');
    if (b == std::string::npos)
        return {version, 0};
    return {version.substr(0, b), IntegerOf(version.substr(b + 1))};
}

} // namespace

UpdateChecker::UpdateChecker(UpdateSettings settings, std::string ownVersion)
    : mSettings(std::move(settings)), mOwnVersion(std::move(ownVersion)) {}

uint32 UpdateChecker::Now() {
    return uint32(uint64(SystemTime() / 1000000 - kUnixEpochSeconds));
}

bool UpdateChecker::IsDue(uint32 now, uint32 lastCheck, uint32 interval) {
    // With a last check at 1000 and an interval of 600, 1599 is too early and 1600 is due.
    return !(now < uint32(lastCheck + interval));
}

std::string UpdateChecker::RequestPath(const std::string& path) {
    return path + "?a=" + std::to_string(0u) + "&b=" + "0";
}

// The version runs from the first marker to a space, a line end, '<' or the end of the body;
// *version is written only on success.
int32 UpdateChecker::FindVersion(std::string_view body, std::string* version) {
    const size_t marker = body.find(kMarker);
    if (marker == std::string_view::npos)
        return -1;
    const size_t begin = marker + std::string_view(kMarker).size();
    size_t end = begin;
    while (end < body.size() && body[end] != ' ' && body[end] != '\r' && body[end] != '\n' &&
           body[end] != '<')
        ++end;
    if (end - begin > size_t(kMaxVersion))
        return -1;
    for (size_t i = begin; i < end; ++i)
        if (!IsVersionByte(body[i]))
            return -1;
    *version = std::string(body.substr(begin, end - begin));
    return 0;
}

bool UpdateChecker::IsNewerRelease(const std::string& own, const std::string& latest) {
    // A beta must sort below the final release of the same number, so the character before the 'b'
    // is lowered by one: own 1.5b2 becomes 1.4b2, and 1.5 compares greater as text.
    std::string working = own;
    const size_t b = working.find('b');
    if (b != std::string::npos && b > 0)
        working[b - 1] = char(working[b - 1] - 1);
    return latest.compare(working) > 0;
}

bool UpdateChecker::IsNewerBeta(const std::string& own, const std::string& latest) {
    const auto [ownBase, ownBeta] = SplitBeta(own);
    const auto [latestBase, latestBeta] = SplitBeta(latest);
    if (NumberOf(ownBase) > NumberOf(latestBase))
        return false;
    if (ownBase != latestBase)
        return true;
    // Beta numbers compare as integers, so 1.5b10 is newer than 1.5b9, which text order would
    // deny.
    return latestBeta > ownBeta;
}

int32 UpdateChecker::Check(const std::string& path, bool beta, std::string* versionOut) {
    if (mSettings.host.empty())
        return -1;
    HttpClient client;
    client.SetConnectTimeout(mSettings.connectTimeout);
    // One deadline, set before connecting, in microseconds: a checkTimeout of 10000 adds 10
    // seconds.
    client.SetDeadline(MonotonicTime() + int64(mSettings.checkTimeout) * 1000);
    client.SetMaxBody(kMaxBody);
    if (client.Connect(mSettings.host.c_str(), mSettings.port) != 0)
        return -1;
    std::string body;
    if (client.GetWithHost(RequestPath(path).c_str(), &body) != 0 || !client.IsSuccess())
        return -1;
    std::string latest;
    if (FindVersion(body, &latest) != 0)
        return -1;
    const bool newer = beta ? IsNewerBeta(mOwnVersion, latest) : IsNewerRelease(mOwnVersion, latest);
    if (!newer)
        return 0;
    if (versionOut != nullptr)
        *versionOut = latest;
    return 1;
}

// The time is stored before the check runs, so a failed check also waits a full interval before
// the next try. lastCheck must not be null.
int32 UpdateChecker::CheckForUpdatesIfDue(std::string* versionOut, uint32* lastCheck, uint32 interval) {
    const uint32 now = Now();
    if (!IsDue(now, *lastCheck, interval))
        return -1;
    *lastCheck = now;
    return Check(mSettings.path, false, versionOut);
}

int32 UpdateChecker::CheckForUpdates(std::string* versionOut) {
    return Check(mSettings.path, false, versionOut);
}

int32 UpdateChecker::CheckForBetaUpdates(std::string* versionOut) {
    return Check(mSettings.betaPath, true, versionOut);
}
