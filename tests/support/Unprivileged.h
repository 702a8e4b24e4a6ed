#pragma once
// Permission checks that do not bind root. Run as an ordinary user, a check runs in place. Run as root
// (as CI does), a forked child gives up root for the unprivileged user "nobody" and runs the check there;
// its verdict comes back through the child's exit status. The files a check uses must be reachable by
// that user: hand the test's folder over to it first.

#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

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
};
