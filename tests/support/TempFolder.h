#pragma once
// A fresh folder for one test, removed with everything in it afterwards. It also becomes the documents
// folder ($VELLATONE_DOCUMENTS) while it lives, and its ".config" the roaming folder ($XDG_CONFIG_HOME), so
// nothing a test does reaches the user's files.

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/vellatone-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            fPath = pattern;
        if (const char* previous = std::getenv("VELLATONE_DOCUMENTS"))
            fPreviousDocuments = previous;
        ::setenv("VELLATONE_DOCUMENTS", fPath.c_str(), 1);
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            fPreviousConfig = previous;
        ::setenv("XDG_CONFIG_HOME", (fPath + "/.config").c_str(), 1);
    }

    ~TempFolder() {
        if (fPreviousDocuments)
            ::setenv("VELLATONE_DOCUMENTS", fPreviousDocuments->c_str(), 1);
        else
            ::unsetenv("VELLATONE_DOCUMENTS");
        if (fPreviousConfig)
            ::setenv("XDG_CONFIG_HOME", fPreviousConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        if (fPath.empty())
            return;
        // Tests make entries read-only; give write access back so that everything can be removed.
        ::nftw(
            fPath.c_str(),
            [](const char* p, const struct stat* s, int type, struct FTW*) {
                if (type == FTW_D || type == FTW_DNR)
                    ::chmod(p, (s->st_mode & 07777) | S_IRWXU);
                return 0;
            },
            16, FTW_PHYS);
        ::nftw(
            fPath.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) {
                ::remove(p);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

    // Writes a file below the folder (the parent folders must exist) and returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string path = *this / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    std::string MakeFolder(const std::string& name) const {
        std::string path = *this / name;
        ::mkdir(path.c_str(), 0777);
        return path;
    }

    static std::string Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    static bool Exists(const std::string& path) {
        struct stat info;
        return ::lstat(path.c_str(), &info) == 0;
    }

    static bool RunningAsRoot() { return ::geteuid() == 0; }

private:
    std::string fPath;
    std::optional<std::string> fPreviousDocuments;
    std::optional<std::string> fPreviousConfig;
};

// A folder of this test process's own below the temporary folder, removed when the process ends: tests
// that name their folders put them here, so test programs of two checkouts running at once never share one.
inline const std::filesystem::path& ProcessTempBase() {
    struct Base {
        Base() {
            std::string pattern = (std::filesystem::temp_directory_path() / "vellatone-run-XXXXXX").string();
            path = ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern)
                                                        : std::filesystem::temp_directory_path();
            owned = path != std::filesystem::temp_directory_path();
        }
        ~Base() {
            std::error_code ignored;
            if (owned)
                std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
        bool owned = false;
    };
    static const Base base;
    return base.path;
}

// Without a running program dragged-out files go to the working folder: a scratch one while it lives.
struct ScratchWorkingFolder {
    ScratchWorkingFolder() {
        // An earlier program run may have left the working folder deleted.
        std::error_code gone;
        previous = std::filesystem::current_path(gone);
        if (gone)
            previous = std::filesystem::temp_directory_path();
        std::filesystem::current_path(folder.Path());
    }
    ~ScratchWorkingFolder() { std::filesystem::current_path(previous); }
    std::string Path() const { return folder.Path(); }
    TempFolder folder;
    std::filesystem::path previous;
};
