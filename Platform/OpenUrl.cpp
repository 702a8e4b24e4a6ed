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

constexpr size_t kMailToLimit = 2020;

// Everything but the unreserved characters, so that '&', '=' and line breaks stay inside their field.
void PercentEncode(std::string& out, const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (const char* c = text != nullptr ? text : ""; *c != 0; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (std::isalnum(byte) != 0 || byte == '-' || byte == '_' || byte == '.' || byte == '~') {
            out += char(byte);
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
}

} // namespace

std::string MailToUrl(const std::string& address, const char* subject, const char* body) {
    std::string url = "mailto:" + address + "?subject=";
    PercentEncode(url, subject);
    url += "&body=";
    PercentEncode(url, body);
    if (url.size() <= kMailToLimit)
        return url;
    size_t cut = kMailToLimit;
    // Not inside "%XX" of the encoded fields: an encoded byte is taken whole or not at all.
    const size_t fields = url.find('?');
    if (url[cut - 1] == '%' && cut - 1 > fields)
        cut -= 1;
    else if (url[cut - 2] == '%' && cut - 2 > fields)
        cut -= 2;
    // Nor inside an encoded UTF-8 character: a lead byte whose continuation bytes were cut goes too.
    const auto encodedByteBefore = [&](size_t end) {
        if (end < 3 || end - 3 <= fields || url[end - 3] != '%')
            return -1;
        return int(std::strtol(url.substr(end - 2, 2).c_str(), nullptr, 16));
    };
    size_t end = cut;
    int32_t continuation = 0;
    for (int byte = encodedByteBefore(end); byte >= 0 && (byte & 0xC0) == 0x80;
         byte = encodedByteBefore(end)) {
        ++continuation;
        end -= 3;
    }
    if (const int lead = encodedByteBefore(end); lead >= 0xC0) {
        const int32_t needed = lead >= 0xF0 ? 3 : (lead >= 0xE0 ? 2 : 1);
        if (continuation < needed)
            cut = end - 3;
    }
    // Nor inside the address's own UTF-8 characters.
    while (cut > 0 && (static_cast<unsigned char>(url[cut]) & 0xC0) == 0x80)
        --cut;
    return url.substr(0, cut);
}

bool OpenMailTo(const std::string& address, const char* subject, const char* body) {
    return OpenUrl(MailToUrl(address, subject, body));
}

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
