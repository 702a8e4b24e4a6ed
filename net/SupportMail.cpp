/*
 * Builds mailto links from a recipient, a subject and a body. BugReport and FeatureRequest supply
 * the texts, and Compose checks the address and joins the parts; an empty result means that the
 * address was refused.
 */
#include "net/SupportMail.h"

#include <sys/utsname.h>

namespace {

bool IsAddressByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '+' || c == '@';
}

} // namespace

std::string SupportMail::OperatingSystemText() {
    utsname name{};
    if (::uname(&name) != 0)
        return "Linux";
    return std::string("Linux ") + name.release;
}

std::string SupportMail::Encode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : text) {
        // Unsigned, because a char of 128 or more may be negative and would then index kHex out of
        // range.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            // High half first: a space, 0x20, becomes %20.
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

std::string SupportMail::Compose(const std::string& address, const std::string& subject,
                                 const std::string& body) {
    // Requires exactly one '@' with text on both sides. The address goes in unencoded, so the byte
    // check below keeps out '?', '&' and '%', which have a meaning of their own in a link.
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= address.size() ||
        address.find('@', at + 1) != std::string::npos)
        return {};
    for (char c : address)
        if (!IsAddressByte(c))
            return {};
    return "mailto:" + address + "?subject=" + Encode(subject) + "&body=" + Encode(body);
}

std::string SupportMail::BugReport(const std::string& address, const std::string& version) {
    return Compose(address, std::string(kProduct) + " " + version + " Bug Report", OperatingSystemText());
}

std::string SupportMail::FeatureRequest(const std::string& address, const std::string& version) {
    return Compose(address, std::string(kProduct) + " " + version + " Feature Request", kFeatureBody);
}
