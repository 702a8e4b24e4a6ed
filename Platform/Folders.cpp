#include "Platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace Folders {
namespace {

constexpr const char* kProductFolder = "VellatoneV3";

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// $XDG_CONFIG_HOME when absolute, else home + "/.config"; empty without either.
std::string ConfigFolder(const std::string& home) {
    std::string config = FromEnvironment("XDG_CONFIG_HOME");
    if (!config.empty() && config[0] == '/')
        return WithoutTrailingSlashes(config);
    return home.empty() ? std::string() : home + "/.config";
}

std::string DocumentsFromUserDirs(const std::string& home) {
    std::string config = ConfigFolder(home);
    if (config.empty())
        return {};
    std::ifstream file(config + "/user-dirs.dirs");
    return DocumentsFromUserDirsLines(file, home);
}

} // namespace

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents". Only "$HOME/" and absolute values
// are valid there; anything else is ignored.
std::string DocumentsFromUserDirsLines(std::istream& lines, const std::string& home) {
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(lines, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        if (value.size() < 2 || value.front() != '"')
            continue;
        size_t close = value.find('"', 1);
        if (close == std::string::npos)
            continue;
        value = value.substr(1, close - 1);
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            if (home.empty())
                continue;
            value = home + value.substr(5);
        }
        if (value.empty() || value[0] != '/')
            continue;
        return WithoutTrailingSlashes(value);
    }
    return {};
}

std::string Home() {
    std::string home = FromEnvironment("HOME");
    if (!home.empty())
        return WithoutTrailingSlashes(home);
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? size_t(bufferSize) : 16384);
    struct passwd entry;
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr)
        return WithoutTrailingSlashes(result->pw_dir);
    return {};
}

std::string Documents() {
    std::string overridden = FromEnvironment("VELLATONE_DOCUMENTS");
    if (!overridden.empty())
        return WithoutTrailingSlashes(overridden);
    std::string home = Home();
    std::string fromUserDirs = DocumentsFromUserDirs(home);
    if (IsDirectory(fromUserDirs))
        return fromUserDirs;
    if (home.empty())
        return {};
    if (IsDirectory(home + "/Documents"))
        return home + "/Documents";
    return home;
}

std::string ApplicationData() {
    return ConfigFolder(Home());
}

std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (size_t(length) < buffer.size()) {
            std::string path(buffer.data(), size_t(length));
            size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                return {};
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string DataFolder() {
    std::string program = ProgramFolder();
    if (!program.empty()) {
        std::string beside = (program == "/" ? std::string() : program) + "/" + kProductFolder;
        if (IsDirectory(beside))
            return beside;
    }
    std::string documents = Documents();
    if (documents.empty())
        return {};
    return (documents == "/" ? std::string() : documents) + "/" + kProductFolder;
}

} // namespace Folders
