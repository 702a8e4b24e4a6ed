// FtpClient's data connection and transfers.
#include "net/FtpClient.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ReadSixNumbers(const std::string& text, int32 numbers[6]) {
    const char* c = text.c_str();
    for (int32 i = 0; i < 6; ++i) {
        while (*c == ' ')
            ++c;
        char* end = nullptr;
        const long value = std::strtol(c, &end, 10);
        if (end == c)
            return false;
        numbers[i] = int32(value & 0xFF);
        c = end;
        while (*c == ' ')
            ++c;
        if (i < 5 && *c++ != ',')
            return false;
    }
    return true;
}

} // namespace

bool FtpClient::ParsePassiveReply(const std::string& text, int32* port) {
    const size_t open = text.find('(');
    if (open == std::string::npos)
        return false;
    const size_t close = text.find(')', open);
    if (close == std::string::npos)
        return false;
    int32 numbers[6];
    if (!ReadSixNumbers(text.substr(open + 1, close - open - 1), numbers))
        return false;
    *port = numbers[4] * 256 + numbers[5];
    return true;
}

int64 FtpClient::ExpectedSize(const std::string& text) {
    auto number = [](const char* c) {
        int64 value = 0;
        while (*c == ' ')
            ++c;
        while (*c >= '0' && *c <= '9' && value < (int64(1) << 40))
            value = value * 10 + (*c++ - '0');
        return value;
    };
    const size_t open = text.rfind('(');
    if (open != std::string::npos)
        return number(text.c_str() + open + 1);
    const size_t bytes = text.find(" bytes");
    if (bytes != std::string::npos) {
        size_t start = bytes;
        while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
            --start;
        return number(text.c_str() + start);
    }
    return kDefaultExpected;
}

void FtpClient::SplitNames(const std::string& data, std::vector<std::string>* names) {
    auto separates = [](unsigned char c) { return c < 0x20 || c >= 0x80; };
    size_t position = 0;
    while (position < data.size() && data[position] != '\0') {
        size_t end = position;
        while (end < data.size() && !separates(static_cast<unsigned char>(data[end])))
            ++end;
        if (end >= data.size())
            break; // a last name without a separator
        if (end - position <= size_t(kMaxName))
            names->push_back(data.substr(position, end - position));
        // The run of separators after a name is skipped, zero bytes in it included.
        while (end < data.size() && separates(static_cast<unsigned char>(data[end])))
            ++end;
        position = end;
    }
}

bool FtpClient::OpenDataConnection() {
    mData = std::make_unique<Socket>(Socket::kStream);
    mData->SetTimeout(mTimeout);
    mData->SetConnectTimeout(mTimeout);
    if (IsPassive() && !mControl)
        SetPassive(false);
    if (IsPassive()) {
        std::string text;
        int32 replyClass = 0;
        if (!Exchange("PASV", &text, nullptr, &replyClass) || !mControl || replyClass != 2)
            return false;
        int32 port = 0;
        if (ParsePassiveReply(text, &port))
            // Only the port is taken: the data goes to the server the control connection reached.
            return mData->Connect(SocketAddress(mControl->PeerAddress().Address(), port)) == 0;
        SetPassive(false);
    }
    if (!mControl)
        return false;
    mData->Bind(SocketAddress(mControl->LocalAddress().Address(), 0));
    mData->Listen(5);
    char address[16] = "0.0.0.0";
    uint16 port = 0;
    mData->LocalAddress().GetText(address, &port);
    for (char* c = address; *c != '\0'; ++c)
        if (*c == '.')
            *c = ',';
    int32 replyClass = 0;
    const std::string command =
        "PORT " + std::string(address) + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
    return Exchange(command, nullptr, nullptr, &replyClass) && replyClass == 2;
}

bool FtpClient::AcceptData() {
    if (!mData || !mData->IsListening())
        return mData != nullptr;
    std::unique_ptr<Socket> accepted = mData->Accept(mTimeout);
    // Only the server itself may deliver the data.
    if (!accepted || !mControl || !accepted->PeerAddress().SameHost(mControl->PeerAddress()))
        return false;
    accepted->SetTimeout(mTimeout);
    mData = std::move(accepted);
    return true;
}

bool FtpClient::BeginTransfer(bool image, const std::string& command, std::string* replyText) {
    if (mControl)
        Exchange(image ? "TYPE I" : "TYPE A", nullptr, nullptr, nullptr);
    int32 replyClass = 0;
    if (!OpenDataConnection() || !mControl || !Exchange(command, replyText, nullptr, &replyClass) ||
        (replyClass != 1 && replyClass != 2) || !AcceptData()) {
        mData.reset();
        return false;
    }
    return true;
}

int32 FtpClient::FinishTransfer() {
    mData.reset();
    int32 replyClass = 0;
    ReadReply(nullptr, nullptr, &replyClass);
    return replyClass > 2 || replyClass == 0 ? -1 : 0;
}

bool FtpClient::ReceiveAll(std::string* data, int32 limit) {
    char block[kBlockSize];
    for (;;) {
        const int32 count = mData->ReceiveSome(block, kBlockSize);
        if (count <= 0)
            return true;
        if (int64(data->size()) + count > limit)
            return false;
        data->append(block, size_t(count));
    }
}

int32 FtpClient::Transfer(const char* remoteName, const char* localPath, bool image,
                          FtpContextProgress callback, void* context) {
    if (remoteName == nullptr || localPath == nullptr)
        return -1;
    const std::string part = std::string(localPath) + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr)
        return kFileError;
    auto finish = [&](int32 result) {
        if (std::fclose(file) != 0 && result == 0)
            result = -1;
        if (result == 0 && std::rename(part.c_str(), localPath) == 0)
            return 0;
        std::remove(part.c_str());
        return result == 0 ? -1 : result;
    };
    std::string reply;
    if (!BeginTransfer(image, std::string("RETR ") + remoteName, &reply))
        return finish(-1);
    int64 expected = ExpectedSize(reply);
    int64 received = 0;
    bool stopped = false;
    char block[kBlockSize];
    bool ended = false;
    while (expected > 0 && !ended) {
        // A block is whole unless the data connection ends inside it: the progress hears of blocks.
        const int32 wanted = int32(std::min<int64>(expected, kBlockSize));
        int32 count = 0;
        while (count < wanted) {
            const int32 piece = mData->ReceiveSome(block + count, wanted - count);
            if (piece <= 0) {
                ended = true;
                break;
            }
            count += piece;
        }
        if (count == 0)
            break;
        received += count;
        expected -= count;
        if (std::fwrite(block, 1, size_t(count), file) != size_t(count)) {
            mData.reset();
            return finish(-1);
        }
        if (callback != nullptr ? !callback(context, int32(received), int32(expected))
                                : mProgress != nullptr && mProgress(received, expected)) {
            stopped = true;
            break;
        }
    }
    const int32 result = FinishTransfer();
    return finish(stopped ? kStopped : result);
}

int32 FtpClient::Download(const char* remoteName, const char* localPath, bool image) {
    return Transfer(remoteName, localPath, image, nullptr, nullptr);
}

int32 FtpClient::DownloadWithProgress(const char* remoteName, const char* localPath, bool image,
                                      FtpContextProgress callback, void* context) {
    if (callback == nullptr)
        return Transfer(remoteName, localPath, image, nullptr, nullptr);
    return Transfer(remoteName, localPath, image, callback, context);
}

int32 FtpClient::Upload(const char* remoteName, const char* localPath, bool image) {
    struct stat info {};
    if (remoteName == nullptr || localPath == nullptr || ::stat(localPath, &info) != 0 ||
        !S_ISREG(info.st_mode))
        return kFileError;
    std::FILE* file = std::fopen(localPath, "rb");
    if (file == nullptr)
        return kFileError;
    if (remoteName[0] == '/' || remoteName[0] == '\\')
        ++remoteName;
    const int64 size = int64(info.st_size);
    if (mControl)
        Exchange(image ? "TYPE I" : "TYPE A", nullptr, nullptr, nullptr);
    Pause(1000000);
    const bool opened = OpenDataConnection();
    Pause(1000000);
    int32 replyClass = 0;
    bool ready = opened && mControl && SendCommand(std::string("STOR ") + remoteName);
    if (ready) {
        Pause(1000000);
        ready = ReadReply(nullptr, nullptr, &replyClass) && (replyClass == 1 || replyClass == 2);
        Pause(1000000);
    }
    if (!ready || !AcceptData()) {
        mData.reset();
        std::fclose(file);
        return -1;
    }
    char block[kBlockSize];
    char converted[2 * kBlockSize];
    int64 read = 0;
    bool stopped = false;
    for (;;) {
        const size_t count = std::fread(block, 1, sizeof(block), file);
        if (count == 0)
            break;
        read += int64(count);
        const char* out = block;
        size_t length = count;
        if (!image) {
            length = 0;
            for (size_t i = 0; i < count; ++i) {
                if (block[i] == '\n')
                    converted[length++] = '\r';
                converted[length++] = block[i];
            }
            out = converted;
        }
        mData->Send(out, int32(length), 0);
        if (mProgress != nullptr && mProgress(read, size)) {
            stopped = true;
            break;
        }
    }
    const int32 result = FinishTransfer();
    std::fclose(file);
    if (!stopped)
        return result;
    SimpleCommand("DELE", remoteName);
    return kStopped;
}

int32 FtpClient::List(const char* path, std::string* text) {
    if (text == nullptr)
        return -1;
    text->clear();
    if (path != nullptr && std::strpbrk(path, "\r\n") != nullptr)
        return -1;
    if (!BeginTransfer(false, path != nullptr ? std::string("LIST ") + path : std::string("LIST"), nullptr))
        return -1;
    std::string data;
    const bool complete = ReceiveAll(&data, kMaxListing);
    const int32 result = FinishTransfer();
    if (!complete)
        return -1;
    *text = data.substr(0, data.find('\0'));
    return result;
}

int32 FtpClient::NameList(const char* path, std::vector<std::string>* names) {
    if (names == nullptr)
        return -1;
    if (path != nullptr && std::strpbrk(path, "\r\n") != nullptr)
        return -1;
    if (!BeginTransfer(false, path != nullptr ? std::string("NLST ") + path : std::string("NLST"), nullptr))
        return -1;
    std::string data;
    const bool complete = ReceiveAll(&data, kMaxListing);
    const int32 result = FinishTransfer();
    if (!complete)
        return -1;
    SplitNames(data, names);
    return result;
}
