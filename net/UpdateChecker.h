#pragma once
// Asks the update server, in one HTTP request, which version is the latest, and tells whether it is
// newer than the running one. The server's address and the pages around it are plain settings, passed
// in. A check never takes longer than its deadline, its reply body is bounded, and the version text it
// hands back is only a display hint: at most kMaxVersion bytes of digits, letters and dots. Nothing of
// the reply is ever run or opened.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <string_view>

// The settings of the update check and of the support page's links. Key names and defaults are the
// settings registry's.
struct UpdateSettings {
    static constexpr const char* kHostKey = "update_host";
    static constexpr const char* kPortKey = "update_port";
    static constexpr const char* kPathKey = "update_path";
    static constexpr const char* kBetaPathKey = "update_beta_path";
    static constexpr const char* kDownloadUrlKey = "download_url";
    static constexpr const char* kWikiUrlKey = "wiki_url";
    static constexpr const char* kForumUrlKey = "forum_url";
    static constexpr const char* kSupportEmailKey = "support_email";
    static constexpr const char* kIntervalKey = "updchkint";
    static constexpr const char* kLastCheckKey = "updlastchk";

    // No host: no check (a manual one reports a failure).
    static constexpr const char* kDefaultHost = "";
    static constexpr int32 kDefaultPort = 80;
    static constexpr const char* kDefaultPath = "/updatewinv3.php";
    static constexpr const char* kDefaultBetaPath = "/updatewinbetav3.php";
    // "Never".
    static constexpr uint32 kDefaultInterval = 0;
    static constexpr int32 kDefaultConnectTimeout = 5000;
    static constexpr int32 kDefaultCheckTimeout = 10000;

    std::string host = kDefaultHost;
    int32 port = kDefaultPort;
    std::string path = kDefaultPath;
    std::string betaPath = kDefaultBetaPath;
    std::string downloadUrl;
    std::string wikiUrl;
    std::string forumUrl;
    std::string supportEmail;
    // Milliseconds for the connection, and for the whole check from its start.
    int32 connectTimeout = kDefaultConnectTimeout;
    int32 checkTimeout = kDefaultCheckTimeout;
};

class UpdateChecker {
public:
    static constexpr const char* kOwnVersion = "3.64";
    static constexpr int32 kMaxBody = 64 * 1024;
    static constexpr int32 kMaxVersion = 32;
    static constexpr const char* kMarker = "atest version: ";

    explicit UpdateChecker(UpdateSettings settings, std::string ownVersion = kOwnVersion);

    // -1 without a check when now is before lastCheck + interval; otherwise lastCheck becomes now (a
    // failed query counts as a check) and the release channel is asked. -1 failed, 0 current, 1 newer
    // (versionOut, when given, receives the version; it is untouched otherwise).
    int32 CheckForUpdatesIfDue(std::string* versionOut, uint32* lastCheck, uint32 interval);
    int32 CheckForUpdates(std::string* versionOut);
    // The beta channel, whose versions are compared by their numbers.
    int32 CheckForBetaUpdates(std::string* versionOut);

    // Seconds since 1970-01-01 UTC on the program's clock, reduced to 32 bits.
    static uint32 Now();
    static bool IsDue(uint32 now, uint32 lastCheck, uint32 interval);
    // The request path of a channel: its path with the query the server expects.
    static std::string RequestPath(const std::string& path);
    // The version text after the marker, up to a blank, CR, LF, '<' or the end. 0, or -1 when the
    // marker is missing or the text is not a plain version.
    static int32 FindVersion(std::string_view body, std::string* version);
    // Release order: byte order of the texts (so 3.10 is not newer than 3.64), with a beta build of its
    // own ranking just below its release.
    static bool IsNewerRelease(const std::string& own, const std::string& latest);
    static bool IsNewerBeta(const std::string& own, const std::string& latest);

private:
    int32 Check(const std::string& path, bool beta, std::string* versionOut);

    UpdateSettings mSettings;
    std::string mOwnVersion;
};
