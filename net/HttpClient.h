#pragma once
// Fetches one resource per connection over HTTP: connects to a host, sends a GET built from a checked
// path (percent-encoded; CR, LF or NUL refuse it), reads the status line and the header fields it cares
// about, and delivers the body into memory or into a file. Replies are untrusted: lines, the header and
// bodies are bounded, a negative or oversized Content-length fails, and every wait is bounded by the
// socket's time-out and the client's deadline.

#include "net/Socket.h"
#include "net/Url.h"

#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>
#include <optional>
#include <string>

// Progress of a transfer into a file: (user data, bytes done, total); false asks the transfer to stop.
using ProgressCallback = bool (*)(void* userData, int32 done, int32 total);

class HttpClient {
public:
    static constexpr int32 kTimeout = 20000;
    // A reply line holds at most kLineSize - 1 bytes, the whole header at most kMaxHeader.
    static constexpr int32 kLineSize = 4096;
    static constexpr int32 kMaxHeader = 8192;
    static constexpr int32 kDefaultMaxBody = 16 * 1024 * 1024;
    static constexpr int32 kBlockSize = 8192;
    // The result of a download whose progress callback asked it to stop.
    static constexpr int32 kStopped = int32(0x8000000Du);

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // 0, or -1 when the host is refused (empty, blanks or control characters) or the connection fails.
    // A port below 1 means 80.
    int32 Connect(const char* host, int32 port);
    // Reads the reply from a socket made elsewhere (a socket pair fed from memory).
    void Adopt(Socket socket);

    void SetConnectTimeout(int32 milliseconds) { mConnectTimeout = milliseconds; }
    // A monotonic time after which every wait fails (0: none); applies to the current and later sockets.
    void SetDeadline(int64 monotonicTime);
    void SetMaxBody(int32 bytes) { mMaxBody = bytes; }

    // The request bytes: "GET path HTTP/1.0" and an empty header, or with a host "GET path HTTP/1.1",
    // "Host: host" and the empty line. False when the path or host cannot be sent safely. A null or empty
    // path is "/".
    static bool BuildRequest(const char* path, const char* host, std::string* request);

    // Sends an HTTP/1.0 request for the path and reads the whole reply. 0 with the body (also for an
    // error status: see Status), or -1; *length is the body's length, -1 for a body cut short.
    int32 Get(const char* path, std::string* body, int32* length = nullptr);
    // The same as an HTTP/1.1 request naming the connected host.
    int32 GetWithHost(const char* path, std::string* body, int32* length = nullptr);

    // Reads the status line and the header. False when not a byte arrived, a line or the header was too
    // long, or the Content-length was negative or not a number that fits.
    bool ParseHeader(std::string* headerText = nullptr);
    // The rest of the reply: a known length in full, else until the peer closes or falls silent for the
    // time-out. False for a body cut short, one beyond the limit, or a deadline that passed.
    bool ReadBody(int32 contentLength, std::string* body, int32* length);
    // One line with its CR LF into line (size bytes with the zero): its length, 0 when nothing arrived,
    // -1 when it did not fit (line then holds its first size - 1 bytes).
    int32 ReadLine(char* line, int32 size);

    int32 Status() const { return mStatus; }
    int32 Version() const { return mVersion; }
    int32 ContentLength() const { return mContentLength; }
    const char* ContentType() const { return mContentType ? mContentType->c_str() : nullptr; }
    const char* ContentEncoding() const { return mContentEncoding ? mContentEncoding->c_str() : nullptr; }
    bool IsSuccess() const { return mStatus >= 200 && mStatus <= 299; }

    // Downloads into a file. The body goes to "filePath.part", which replaces filePath only when the
    // transfer succeeded; after a failure or a stop filePath is as it was. A status other than 2xx fails.
    int32 GetToFile(const char* path, const char* filePath);
    int32 GetUrlToFile(Url url, const char* filePath);
    // 0, -1 or kStopped. Calls back (0, length or -1) after the header, then after each block; a block
    // whose text holds "404 Not Found" or "Service Unavailable" fails the download.
    int32 GetToFileWithProgress(const char* path, const char* filePath, ProgressCallback callback,
                                void* userData);
    bool ReadBodyToFile(int32 contentLength, const char* filePath);
    int32 ReadBodyToFileWithProgress(int32 contentLength, const char* filePath, ProgressCallback callback,
                                     void* userData);

private:
    // Sends the request and reads the header: 0 or -1.
    int32 Fetch(const std::string& request);
    // True when the client's deadline has passed: a failed read then means "too slow", not "ended".
    bool DeadlinePassed() const;
    int32 BodyToFile(int32 contentLength, const std::string& partPath, ProgressCallback callback,
                     void* userData);

    std::unique_ptr<Socket> mSocket;
    std::string mHost;
    std::optional<std::string> mContentType;
    std::optional<std::string> mContentEncoding;
    int32 mVersion = -1;
    int32 mContentLength = -1;
    int32 mStatus = -1;
    int32 mConnectTimeout = Socket::kDefaultConnectTimeout;
    int32 mMaxBody = kDefaultMaxBody;
    int64 mDeadline = 0;
};
