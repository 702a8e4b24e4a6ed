#include "Platform/OpenUrl.h"

#include "Platform/Folders.h"
#include "Platform/ModalScript.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

bool StartsWithFolded(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

bool IsOpenableUrl(const std::string& url) {
    for (const char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return StartsWithFolded(url, "http://") || StartsWithFolded(url, "https://") ||
           StartsWithFolded(url, "mailto:");
}

bool IsOpenableFileUrl(const std::string& url, const std::string& folder) {
    constexpr size_t kScheme = 7;
    if (folder.empty() || !StartsWithFolded(url, "file://") || url.size() <= kScheme || url[kScheme] != '/')
        return false;
    for (const char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    // Links and ".." are resolved first, so the file cannot lie outside the folder under another name.
    char file[PATH_MAX];
    char base[PATH_MAX];
    if (realpath(url.c_str() + kScheme, file) == nullptr || realpath(folder.c_str(), base) == nullptr)
        return false;
    const std::string real(file);
    const std::string inside = std::string(base) + "/";
    struct stat info {};
    return real.compare(0, inside.size(), inside) == 0 && stat(file, &info) == 0 && S_ISREG(info.st_mode);
}

bool OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url) && !IsOpenableFileUrl(url, Folders::DataFolder()))
        return false;
    if (ModalScript::InUse()) {
        ModalScript::RecordUrl(url);
        return true;
    }
    // Some openers stay until the browser ends: the caller never waits for it, a thread of its own reaps it.
    pid_t child = 0;
    std::string address = url;
    char program[] = "xdg-open";
    char* arguments[] = {program, address.data(), nullptr};
    if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0)
        return false;
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
