#include "net/HttpClient.h"

#include "CORVEX/UtilityKit/CxClock.h"

#include <strings.h>

#include <climits>
#include <cstring>

namespace {

bool IsHostByte(unsigned char c) {
    return c > 0x20 && c < 0x7F && c != '/' && c != '@';
}

// Characters a request path may carry as they are; everything else is percent-encoded, and '%' is kept
// so that a path already encoded goes out unchanged.
bool IsPathByte(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("-._~!$&'()*+,;=:@/?%", c) != nullptr && c != '\0';
}

bool BeginsNoCase(const char* line, const char* name) {
    return ::strncasecmp(line, name, std::strlen(name)) == 0;
}

// The value after a header name: blanks skipped, up to the first byte outside 0x21 to 0x7F.
std::string HeaderValue(const char* text) {
    while (*text == ' ')
        ++text;
    const char* end = text;
    while (static_cast<unsigned char>(*end) >= 0x21 && static_cast<unsigned char>(*end) <= 0x7F)
        ++end;
    return std::string(text, size_t(end - text));
}

// A Content-length value: blanks skipped, digits read as atoi reads them. False for a sign or a value
// beyond 32 bits.
bool ParseLength(const char* text, int32* length) {
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '-' || *text == '+')
        return false;
    int64 value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        if (value > INT32_MAX)
            return false;
    }
    *length = int32(value);
    return true;
}

} // namespace

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() = default;

int32 HttpClient::Connect(const char* host, int32 port) {
    mSocket.reset();
    if (host == nullptr || host[0] == '\0')
        return -1;
    for (const char* c = host; *c != '\0'; ++c)
        if (!IsHostByte(static_cast<unsigned char>(*c)))
            return -1;
    mHost = host;
    mSocket = std::make_unique<Socket>(Socket::kStream);
    mSocket->SetTimeout(kTimeout);
    mSocket->SetConnectTimeout(mConnectTimeout);
    mSocket->SetDeadline(mDeadline);
    return mSocket->Connect(host, port < 1 ? 80 : port);
}

void HttpClient::Adopt(Socket socket) {
    mSocket = std::make_unique<Socket>(std::move(socket));
    mSocket->SetTimeout(kTimeout);
    mSocket->SetDeadline(mDeadline);
}

void HttpClient::SetDeadline(int64 monotonicTime) {
    mDeadline = monotonicTime;
    if (mSocket)
        mSocket->SetDeadline(monotonicTime);
}

bool HttpClient::DeadlinePassed() const {
    return mDeadline > 0 && MonotonicTime() >= mDeadline;
}

bool HttpClient::BuildRequest(const char* path, const char* host, std::string* request) {
    if (path == nullptr || path[0] == '\0')
        path = "/";
    std::string encoded;
    for (const char* c = path; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '\r' || byte == '\n')
            return false;
        if (IsPathByte(byte)) {
            encoded += char(byte);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    if (host == nullptr) {
        *request = "GET " + encoded + " HTTP/1.0\r\n\r\n";
        return true;
    }
    if (host[0] == '\0')
        return false;
    for (const char* c = host; *c != '\0'; ++c)
        if (!IsHostByte(static_cast<unsigned char>(*c)))
            return false;
    *request = "GET " + encoded + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    return true;
}

int32 HttpClient::Fetch(const std::string& request) {
    if (!mSocket)
        return -1;
    if (mSocket->Send(request.data(), int32(request.size()), 0) != int32(request.size()))
        return -1;
    return ParseHeader() ? 0 : -1;
}

int32 HttpClient::Get(const char* path, std::string* body, int32* length) {
    std::string request;
    if (!BuildRequest(path, nullptr, &request) || Fetch(request) != 0)
        return -1;
    return ReadBody(mContentLength, body, length) ? 0 : -1;
}

int32 HttpClient::GetWithHost(const char* path, std::string* body, int32* length) {
    std::string request;
    if (!BuildRequest(path, mHost.c_str(), &request) || Fetch(request) != 0)
        return -1;
    return ReadBody(mContentLength, body, length) ? 0 : -1;
}

int32 HttpClient::ReadLine(char* line, int32 size) {
    if (size <= 0)
        return -1;
    line[0] = '\0';
    if (!mSocket)
        return 0;
    int32 count = 0;
    while (count < size - 1) {
        char c;
        if (mSocket->Receive(&c, 1, 0) != 1)
            break;
        line[count++] = c;
        if (c == '\n') {
            line[count] = '\0';
            return count;
        }
    }
    line[count] = '\0';
    return count < size - 1 ? count : -1;
}

bool HttpClient::ParseHeader(std::string* headerText) {
    mContentLength = -1;
    mContentType.reset();
    mContentEncoding.reset();
    if (headerText != nullptr)
        headerText->clear();
    char line[kLineSize];
    int32 count = ReadLine(line, kLineSize);
    if (count <= 0)
        return false;
    int32 total = count;
    if (std::strncmp(line, "HTTP/", 5) != 0) {
        mStatus = 400;
        mVersion = 0;
    } else {
        const char* blank = std::strchr(line, ' ');
        const long status = blank != nullptr ? std::strtol(blank + 1, nullptr, 10) : 0;
        mStatus = status < 0 || status > 999 ? 0 : int32(status);
        auto digit = [&](int32 i) { return line[i] >= '0' && line[i] <= '9' ? line[i] - '0' : 0; };
        mVersion = 10 * digit(5) + (count > 7 ? digit(7) : 0);
    }
    if (headerText != nullptr)
        headerText->append(line, size_t(count));
    bool lengthValid = true;
    for (;;) {
        count = ReadLine(line, kLineSize);
        if (count == 0)
            break;
        if (count < 0 || (total += count) > kMaxHeader)
            return false;
        if (headerText != nullptr)
            headerText->append(line, size_t(count));
        if (std::strcmp(line, "\r\n") == 0)
            break;
        if (BeginsNoCase(line, "Content-length:")) {
            int32 length = 0;
            if (ParseLength(line + 15, &length))
                mContentLength = length;
            else
                lengthValid = false;
        } else if (BeginsNoCase(line, "Content-type:")) {
            mContentType = HeaderValue(line + 13);
        } else if (BeginsNoCase(line, "Content-encoding:")) {
            mContentEncoding = HeaderValue(line + 17);
        }
    }
    return lengthValid;
}

bool HttpClient::ReadBody(int32 contentLength, std::string* body, int32* length) {
    auto fail = [&] {
        if (length != nullptr)
            *length = -1;
        return false;
    };
    body->clear();
    if (!mSocket || contentLength > mMaxBody)
        return fail();
    if (contentLength > 0) {
        body->resize(size_t(contentLength));
        if (mSocket->Receive(body->data(), contentLength, 0) != contentLength)
            return fail();
        if (length != nullptr)
            *length = contentLength;
        return true;
    }
    // Without a length the body ends when the peer closes or stays silent for the time-out.
    char block[kBlockSize];
    for (;;) {
        const int32 count = mSocket->ReceiveSome(block, kBlockSize);
        if (count <= 0) {
            if (count < 0 && DeadlinePassed())
                return fail();
            break;
        }
        if (int64(body->size()) + count > mMaxBody)
            return fail();
        body->append(block, size_t(count));
    }
    if (length != nullptr)
        *length = int32(body->size());
    return true;
}
