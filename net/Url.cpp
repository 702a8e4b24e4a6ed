/*
 * Splits a URL on demand by searching its text from one remembered position, the start of the
 * authority. The constructor finds that position; AuthorityEnd and HostBegin then bound the host
 * and port, and SegmentSlash finds the path segments. Most answers go through Answer into one
 * shared scratch text, so a caller that needs two of them at once must copy the first.
 */
#include "net/Url.h"

#include <cstdlib>
#include <strings.h>

namespace {

bool BeginsNoCase(const std::string& text, const char* prefix, size_t count) {
    return text.size() >= count && ::strncasecmp(text.c_str(), prefix, count) == 0;
}

} // namespace

Url::Url(const char* text) : mText(text != nullptr ? text : "") {
    const size_t colon = mText.find(':');
    if (colon != std::string::npos && mText.compare(colon + 1, 2, "//") == 0)
        mAuthority = colon + 3;
}

// The scratch text is not copied: pointers answered by the other object stay tied to that object.
Url::Url(const Url& other) : mText(other.mText), mAuthority(other.mAuthority) {}

Url& Url::operator=(const Url& other) {
    mText = other.mText;
    mAuthority = other.mAuthority;
    mScratch.clear();
    return *this;
}

Url::~Url() = default;

const char* Url::Answer(std::string text) const {
    mScratch = std::move(text);
    return mScratch.c_str();
}

const char* Url::GetScheme() const {
    if (!HasScheme())
        return Answer("");
    return Answer(mText.substr(0, mText.find(':')));
}

bool Url::IsHttp() const {
    return HasScheme() && BeginsNoCase(mText.substr(0, mText.find(':')), "http", 4);
}

size_t Url::AuthorityEnd() const {
    const size_t slash = mText.find('/', mAuthority);
    return slash == std::string::npos ? mText.size() : slash;
}

size_t Url::HostBegin() const {
    // The user information before the authority's last '@' may hold a colon of its own
    // ("user:password@host").
    const size_t end = AuthorityEnd();
    // An empty authority has no user information. Without this test a text such as "/a@b" would
    // have end 0, end - 1 would wrap round to npos, and the '@' of the path would be taken for the
    // authority's.
    if (end == mAuthority)
        return mAuthority;
    const size_t at = mText.rfind('@', end - 1);
    return at != std::string::npos && at >= mAuthority ? at + 1 : mAuthority;
}

const char* Url::GetHost() const {
    size_t end = AuthorityEnd();
    const size_t begin = HostBegin();
    const size_t colon = mText.find(':', begin);
    if (colon != std::string::npos && colon < end)
        end = colon;
    return Answer(mText.substr(begin, end - begin));
}

const char* Url::GetPortText() const {
    const size_t end = AuthorityEnd();
    const size_t colon = mText.find(':', HostBegin());
    if (colon == std::string::npos || colon >= end)
        return Answer("");
    return Answer(mText.substr(colon + 1, end - colon - 1));
}

int32 Url::GetPort() const {
    const std::string port = GetPortText();
    if (!port.empty()) {
        // atoi's reading, without its undefined overflow.
        const long value = std::strtol(port.c_str(), nullptr, 10);
        // A port beyond 65535 either way reads as 0, so "70000" gives 0, as does a text without
        // leading digits.
        return value > 65535 || value < -65535 ? 0 : int32(value);
    }
    if (!HasScheme())
        return 3888;
    const std::string scheme = mText.substr(0, mText.find(':'));
    if (BeginsNoCase(scheme, "http", 4))
        return 80;
    if (BeginsNoCase(scheme, "ftp", 3))
        return 21;
    return 3888;
}

const char* Url::GetPath() const {
    const size_t slash = mText.find('/', mAuthority);
    return Answer(slash == std::string::npos ? std::string("/") : mText.substr(slash));
}

size_t Url::SegmentSlash(int32 n) const {
    if (n < 0)
        return std::string::npos;
    size_t slash = mText.find('/', mAuthority);
    for (int32 i = 0; i < n && slash != std::string::npos; ++i)
        slash = mText.find('/', slash + 1);
    return slash;
}

const char* Url::GetPathSegment(int32 n) const {
    const size_t slash = SegmentSlash(n);
    if (slash == std::string::npos)
        return nullptr;
    const size_t next = mText.find('/', slash + 1);
    return Answer(mText.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1));
}

const char* Url::GetPathFrom(int32 n) const {
    const size_t slash = SegmentSlash(n);
    // This pointer is into mText, so later answers leave it valid, but AppendPath or an assignment
    // may not.
    return slash == std::string::npos ? nullptr : mText.c_str() + slash + 1;
}

const char* Url::GetPrefix(int32 n) const {
    const size_t slash = SegmentSlash(n);
    return slash == std::string::npos ? nullptr : Answer(mText.substr(0, slash));
}

void Url::AppendPath(const char* segment) {
    if (segment == nullptr || segment[0] == '\0')
        return;
    // The empty test came before this, so a segment of slashes alone still appends one '/'.
    while (*segment == '/')
        ++segment;
    mText += '/';
    mText += segment;
}
