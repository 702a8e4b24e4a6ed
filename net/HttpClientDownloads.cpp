// HttpClient's downloads into files.
#include "net/HttpClient.h"

#include "CORVEX/UtilityKit/CxClock.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The progress callback's total for a body of unknown length, as the callers expect it.
constexpr int32 kUnknownTotal = 16000;

bool HoldsErrorPage(const char* block, int32 count) {
    const std::string text(block, strnlen(block, size_t(count)));
    return text.find("404 Not Found") != std::string::npos ||
           text.find("Service Unavailable") != std::string::npos;
}

} // namespace

// The body into partPath: 0, -1 or kStopped. A callback of null makes the plain form.
int32 HttpClient::BodyToFile(int32 contentLength, const std::string& partPath, ProgressCallback callback,
                             void* userData) {
    if (!mSocket || contentLength > mMaxBody)
        return -1;
    std::FILE* file = std::fopen(partPath.c_str(), "wb");
    if (file == nullptr)
        return -1;
    std::vector<char> block(kBlockSize + 1, 0);
    int32 result = 0;
    if (contentLength > 0) {
        int32 received = 0;
        while (received < contentLength) {
            const int32 count = std::min(contentLength - received, kBlockSize);
            // A body shorter than its length is a failed download, not a finished one.
            if (mSocket->Receive(block.data(), count, 0) != count) {
                result = -1;
                break;
            }
            block[size_t(count)] = '\0';
            if (callback != nullptr && HoldsErrorPage(block.data(), count)) {
                result = -1;
                break;
            }
            if (std::fwrite(block.data(), 1, size_t(count), file) != size_t(count)) {
                result = -1;
                break;
            }
            received += count;
            if (callback != nullptr && !callback(userData, received, contentLength)) {
                result = kStopped;
                break;
            }
        }
    } else {
        int32 filled = 0;
        int32 written = 0;
        for (;;) {
            const int32 count = mSocket->ReceiveSome(block.data() + filled, kBlockSize - filled);
            if (count <= 0) {
                if (count < 0 && DeadlinePassed())
                    result = -1;
                break;
            }
            if (int64(written) + filled + count > mMaxBody) {
                result = -1;
                break;
            }
            filled += count;
            if (filled < kBlockSize)
                continue;
            if (std::fwrite(block.data(), 1, size_t(kBlockSize), file) != size_t(kBlockSize)) {
                result = -1;
                break;
            }
            written += kBlockSize;
            filled = 0;
            if (callback != nullptr && !callback(userData, written, kUnknownTotal)) {
                result = kStopped;
                break;
            }
        }
        if (result == 0 && filled > 0 && std::fwrite(block.data(), 1, size_t(filled), file) != size_t(filled))
            result = -1;
        if (callback != nullptr)
            callback(userData, 100, 100);
    }
    if (std::fclose(file) != 0 && result == 0)
        result = -1;
    return result;
}

namespace {

// Moves a finished part file over the target, or removes it after a failure.
int32 FinishPart(int32 result, const std::string& partPath, const char* filePath) {
    if (result == 0 && std::rename(partPath.c_str(), filePath) == 0)
        return 0;
    std::remove(partPath.c_str());
    return result == 0 ? -1 : result;
}

} // namespace

bool HttpClient::ReadBodyToFile(int32 contentLength, const char* filePath) {
    if (filePath == nullptr)
        return false;
    const std::string part = std::string(filePath) + ".part";
    return FinishPart(BodyToFile(contentLength, part, nullptr, nullptr), part, filePath) == 0;
}

int32 HttpClient::ReadBodyToFileWithProgress(int32 contentLength, const char* filePath,
                                             ProgressCallback callback, void* userData) {
    if (filePath == nullptr)
        return -1;
    const std::string part = std::string(filePath) + ".part";
    return FinishPart(BodyToFile(contentLength, part, callback, userData), part, filePath);
}

int32 HttpClient::GetToFile(const char* path, const char* filePath) {
    std::string request;
    if (!BuildRequest(path, nullptr, &request) || Fetch(request) != 0 || !IsSuccess())
        return -1;
    return ReadBodyToFile(mContentLength, filePath) ? 0 : -1;
}

int32 HttpClient::GetUrlToFile(Url url, const char* filePath) {
    if (!url.IsHttp())
        return -1;
    int32 port = url.GetPort();
    if (port < 1)
        port = 80;
    const std::string host = url.GetHost();
    if (host.empty() || Connect(host.c_str(), port) != 0)
        return -1;
    const std::string path = url.GetPath();
    return GetToFile(path.c_str(), filePath);
}

int32 HttpClient::GetToFileWithProgress(const char* path, const char* filePath, ProgressCallback callback,
                                        void* userData) {
    std::string request;
    if (!BuildRequest(path, nullptr, &request) || Fetch(request) != 0 || !IsSuccess())
        return -1;
    if (callback != nullptr)
        callback(userData, 0, mContentLength);
    return ReadBodyToFileWithProgress(mContentLength, filePath, callback, userData);
}
