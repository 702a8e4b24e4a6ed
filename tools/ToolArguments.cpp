/*
 * Walks the command line with one cursor, mNext, which moves only when a reader recognises the
 * word under it. Number and Real are built on Text, and Text on Flag, so a match at the bottom
 * consumes the name and the layers above take and check the value. The first error is stored and
 * makes AtEnd true, which stops the readers and ends the caller's loop. The caller must then ask
 * HasError, because a reader answers true even when its value was bad.
 */
#include "tools/ToolArguments.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Formatted(const char* format, va_list arguments) {
    // Longer messages are cut at 1023 characters; vsnprintf still ends them with a null.
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, arguments);
    return text;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& path) {
    std::string trimmed = path;
    // Trailing slashes go first, so "out/db/" gives "out" and not "out/db". A path of one
    // character is left alone, which keeps "/" intact; "db" gives "." and "/db" gives "/".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : trimmed.substr(0, slash);
}

} // namespace

ToolArguments::ToolArguments(const char* program, const char* usage, int argc, char** argv)
    : mProgram(program), mUsage(usage), mArgc(argc), mArgv(argv) {}

bool ToolArguments::WantsHelp() const {
    // Looks at the whole line without moving mNext, so a "-h" standing as an option's value counts
    // as well.
    for (int i = 1; i < mArgc; ++i) {
        if (std::strcmp(mArgv[i], "--help") == 0 || std::strcmp(mArgv[i], "-h") == 0)
            return true;
    }
    return false;
}

int ToolArguments::Help() const {
    std::fputs(mUsage, stdout);
    return kDone;
}

bool ToolArguments::Flag(const char* name) {
    if (AtEnd() || std::strcmp(mArgv[mNext], name) != 0)
        return false;
    ++mNext;
    return true;
}

bool ToolArguments::Text(const char* name, const char** value) {
    if (!Flag(name))
        return false;
    // The name is already consumed, so the answer is true and *value stays untouched.
    if (mNext >= mArgc) {
        Bad("%s needs a value", name);
        return true;
    }
    *value = mArgv[mNext++];
    return true;
}

bool ToolArguments::Number(const char* name, int64_t low, int64_t high, int64_t* value) {
    const char* text = nullptr;
    if (!Text(name, &text))
        return false;
    if (mError)
        return true;
    if (!ParseWhole(text, low, high, value))
        Bad("%s takes a whole number from %lld to %lld, not \"%s\"", name, static_cast<long long>(low),
            static_cast<long long>(high), text);
    return true;
}

bool ToolArguments::Real(const char* name, double low, double high, double* value) {
    const char* text = nullptr;
    if (!Text(name, &text))
        return false;
    if (mError)
        return true;
    if (!ParseReal(text, low, high, value))
        Bad("%s takes a number from %g to %g, not \"%s\"", name, low, high, text);
    return true;
}

const char* ToolArguments::Operand() {
    if (AtEnd())
        return nullptr;
    const char* word = mArgv[mNext];
    if (word[0] == '-' && word[1] != '\0')
        return nullptr;
    ++mNext;
    return word;
}

const char* ToolArguments::SingleOperand(const char* what) {
    const char* word = Operand();
    // Peek, unlike AtEnd, ignores the error state, so null from both means the words have run out.
    if (word == nullptr && Peek() == nullptr) {
        Bad("no %s given", what);
        return nullptr;
    }
    if (word == nullptr || !AtEnd()) {
        Unknown();
        return nullptr;
    }
    return word;
}

int ToolArguments::Unknown() {
    const char* word = Peek();
    if (word == nullptr)
        return Bad("missing argument");
    if (word[0] == '-' && word[1] != '\0')
        return Bad("unknown option \"%s\"", word);
    return Bad("one argument too many: \"%s\"", word);
}

int ToolArguments::Bad(const char* format, ...) {
    // The first error wins, so a later one cannot hide the cause.
    if (!mError) {
        va_list arguments;
        va_start(arguments, format);
        mMessage = Formatted(format, arguments);
        va_end(arguments);
        mError = true;
    }
    return kBadArguments;
}

int ToolArguments::ErrorStatus() const {
    std::fprintf(stderr, "%s: %s\n%s", mProgram, mMessage.c_str(), mUsage);
    return kBadArguments;
}

int ToolArguments::Fail(const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    const std::string message = Formatted(format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s: %s\n", mProgram, message.c_str());
    return kFailed;
}

bool ToolArguments::ParseWhole(const char* text, int64_t low, int64_t high, int64_t* value) {
    if (text == nullptr || text[0] == '\0')
        return false;
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '\0')
        return false;
    // Checked by hand because strtoll would skip leading blanks and accept " 5".
    for (const char* q = p; *q != '\0'; ++q) {
        if (*q < '0' || *q > '9')
            return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    // On overflow strtoll gives the nearest limit, which could lie inside the allowed range, so
    // ERANGE is tested as well.
    if (errno == ERANGE || end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

bool ToolArguments::ParseReal(const char* text, double low, double high, double* value) {
    if (text == nullptr || text[0] == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    // strtod also reads "nan" and "inf". NaN would pass both range tests, since comparisons with
    // it are false, hence isfinite.
    if (errno == ERANGE || end == text || *end != '\0' || !std::isfinite(parsed) || parsed < low ||
        parsed > high)
        return false;
    *value = parsed;
    return true;
}

int ToolArguments::PrepareOutputFolder(const std::string& folder) const {
    if (folder.empty())
        return Fail("no folder given");
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return Fail("%s is not a folder", folder.c_str());
        return kDone;
    }
    const std::string parent = ParentOf(folder);
    if (!IsFolder(parent))
        return Fail("the folder %s does not exist", parent.c_str());
    // If something else made the folder after the stat above, mkdir fails but the folder is there,
    // and that counts as success.
    if (::mkdir(folder.c_str(), 0777) != 0 && !IsFolder(folder))
        return Fail("cannot make the folder %s: %s", folder.c_str(), std::strerror(errno));
    return kDone;
}

bool ToolArguments::SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // Device and inode together identify a file; inode numbers alone repeat between file systems.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
