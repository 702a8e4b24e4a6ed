#pragma once
// Permission checks that do not bind root. Run as an ordinary user, a check runs in place. Run as root
// (as CI does), a forked child gives up root for the unprivileged user "nobody" and runs the check there;
// its verdict comes back through the child's exit status. The files a check uses must be reachable by
// that user: hand the test's folder over to it first. A program it starts is run from a Reachable copy,
// since the build may lie in a folder that only its owner may enter (a clone in root's home, or in a
// fresh temporary folder).

#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

class Unprivileged {
public:
    static constexpr uid_t kUser = 65534;
    static constexpr gid_t kGroup = 65534;

    static bool RunningAsRoot() { return ::geteuid() == 0; }

    // Gives the folder and everything below it to the user the checks run as; nothing to do unless root.
    // Modes stay as they are, so a read-only file stays read-only for its new owner.
    static bool HandOver(const std::string& folder) {
        if (!RunningAsRoot())
            return true;
        return ::nftw(
                   folder.c_str(),
                   [](const char* path, const struct stat*, int, struct FTW*) {
                       return ::lchown(path, kUser, kGroup) == 0 ? 0 : 1;
                   },
                   16, FTW_PHYS) == 0;
    }

    // Runs check as an unprivileged user and returns its result; false when the user cannot be taken on.
    static bool Run(const std::function<bool()>& check) {
        if (!RunningAsRoot())
            return check();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            // Groups first: once the user id is given up, the groups can no longer be changed.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0 ||
                ::geteuid() == 0) {
                std::fprintf(stderr, "Unprivileged: cannot become user %u\n", unsigned(kUser));
                ::_exit(2);
            }
            // _exit: the child must not run the parent's exit handlers or flush its buffers twice.
            ::_exit(check() ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
            if (errno != EINTR)
                return false;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A copy of a file and of the entries named beside it (the program and the data it finds next to
    // itself) in a fresh folder any user may enter and read, removed with it. As an ordinary user the
    // original is reachable already and Path() gives it unchanged.
    class Reachable {
    public:
        Reachable(const std::string& file, const std::vector<std::string>& beside = {}) : mPath(file) {
            if (!RunningAsRoot())
                return;
            const char* base = std::getenv("TMPDIR");
            std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") +
                                  "/vellatone-reachable-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                mPath.clear();
                return;
            }
            mFolder = pattern;
            namespace fs = std::filesystem;
            const fs::path source(file);
            std::error_code error;
            fs::copy(source, mFolder / source.filename(), error);
            for (const std::string& name : beside) {
                if (!error && fs::exists(source.parent_path() / name))
                    fs::copy(source.parent_path() / name, mFolder / name, fs::copy_options::recursive, error);
            }
            // Entered and read by everyone, written by its owner only: the copy is what the user runs.
            for (auto walk = fs::recursive_directory_iterator(mFolder, error);
                 !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
                const bool folder = walk->is_directory(error);
                const fs::perms mode = walk->status(error).permissions();
                const bool runs = folder || (mode & fs::perms::owner_exec) != fs::perms::none;
                fs::permissions(walk->path(), runs ? fs::perms(0755) : fs::perms(0644), error);
            }
            if (!error)
                fs::permissions(mFolder, fs::perms(0755), error);
            mPath = error ? std::string() : (mFolder / source.filename()).string();
        }
        ~Reachable() {
            std::error_code error;
            if (!mFolder.empty())
                std::filesystem::remove_all(mFolder, error);
        }
        Reachable(const Reachable&) = delete;
        Reachable& operator=(const Reachable&) = delete;

        // The path to run; empty when the copy could not be made.
        const std::string& Path() const { return mPath; }

    private:
        std::filesystem::path mFolder;
        std::string mPath;
    };
};
