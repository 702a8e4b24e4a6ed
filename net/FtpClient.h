#pragma once
// A File Transfer Protocol client over stream sockets: a control connection that carries commands and
// Telnet-framed replies (every Telnet option is refused), log-in, the commands without data, and the
// transfers (download, upload, the two listings) over a passive or active data connection.
//
// The server is untrusted: reply lines, replies and listings are bounded, commands holding CR, LF or
// NUL are refused, a passive reply gives only a port (joined to the control connection's peer), an
// active data connection is accepted only from that peer and within the time-out, and a download writes
// "name.part" and renames it only when the transfer succeeded. Nothing here logs a password.

#include "net/Socket.h"

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// (bytes done, bytes still expected or the file's size); true asks the transfer to stop.
using FtpProgressCallback = bool (*)(int64 done, int64 other);
// (context, bytes done, bytes still expected); false asks the transfer to stop.
using FtpContextProgress = bool (*)(void* context, int32 done, int32 remaining);

class FtpClient {
public:
    static constexpr uint32 kLoggedIn = 2;
    static constexpr uint32 kPassive = 4;

    static constexpr int32 kLineSize = 4096;
    static constexpr int32 kMaxReply = 8192;
    static constexpr int32 kMaxReplyLines = 1000;
    static constexpr int32 kMaxCommand = 1024;
    static constexpr int32 kBlockSize = 8192;
    static constexpr int32 kMaxName = 8192;
    static constexpr int32 kMaxListing = 16 * 1024 * 1024;
    static constexpr int64 kDefaultExpected = 1000000;
    static constexpr int32 kDefaultTimeout = 30000;
    static constexpr int32 kDefaultPort = 21;

    static constexpr int32 kPasswordRefused = -101;
    static constexpr int32 kLoginFailed = -102;
    static constexpr int32 kStopped = -103;
    static constexpr int32 kFileError = int32(0x80006002u);

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    void SetPassive(bool passive);
    bool IsPassive() const { return (mFlags & kPassive) != 0; }
    bool IsLoggedIn() const { return (mFlags & kLoggedIn) != 0; }
    bool HasControlConnection() const { return mControl != nullptr; }
    void SetProgressCallback(FtpProgressCallback callback) { mProgress = callback; }
    // The control connection is plain text, as the protocol has it: a password goes out readable on the
    // way. An owner that will not have a secret (any but an anonymous log-in's address) sent so switches
    // it off; on at first, as every named log-in needs it.
    void AllowPasswordInTheClear(bool allow) { mPasswordInTheClear = allow; }
    // Milliseconds every wait on the control and data connections lasts at most.
    void SetTimeout(int32 milliseconds) { mTimeout = milliseconds; }
    void SetPort(int32 port) { mPort = port; }
    // The pauses of a log-in and an upload (microseconds); tests replace the sleep.
    void SetSnoozeFunction(std::function<void(int64)> snooze) { mSnooze = std::move(snooze); }
    // Reads replies from a connection made elsewhere (a socket pair fed from memory).
    void AdoptControl(Socket socket);

    // 0; kPasswordRefused when the password is refused; kLoginFailed for every other failure.
    int32 Login(const char* host, const char* user, const char* password);
    int32 Delete(const char* name);
    int32 MakeDir(const char* name);
    int32 RemoveDir(const char* name);
    int32 ChangeDir(const char* path);
    bool Rename(const char* from, const char* to);
    int32 GetCurrentDir(std::string* path);
    int32 KeepAlive();

    // Sends the verb and its argument with CR LF. False when there is no control connection or the
    // command is refused (CR, LF or NUL in it, or longer than kMaxCommand).
    bool SendCommand(const std::string& command);
    // One reply: its code (421 without a connection), class and text (each line and an LF, no CR,
    // at most kMaxReply bytes). False when there was no control connection.
    bool ReadReply(std::string* text, int32* code, int32* replyClass);
    // One line without its end into line (size bytes with the zero). False without a connection.
    bool ReadLine(char* line, int32 size);

    bool OpenDataConnection();
    // 0, -1, kStopped or kFileError.
    int32 Download(const char* remoteName, const char* localPath, bool image);
    int32 DownloadWithProgress(const char* remoteName, const char* localPath, bool image,
                               FtpContextProgress callback, void* context);
    int32 Upload(const char* remoteName, const char* localPath, bool image);
    int32 List(const char* path, std::string* text);
    // Appends the names of the listing.
    int32 NameList(const char* path, std::vector<std::string>* names);

    // The port of a passive reply "(h1,h2,h3,h4,p1,p2)": the low bytes of p1 and p2. The address in the
    // reply is not used. False without six numbers in parentheses.
    static bool ParsePassiveReply(const std::string& text, int32* port);
    // The size a RETR reply names: after its last '(', else before " bytes", else kDefaultExpected.
    static int64 ExpectedSize(const std::string& text);
    // The names of a name listing: bytes below 0x20 or from 0x80 on separate them, a zero byte ends the
    // data, and a last name without a separator is dropped.
    static void SplitNames(const std::string& data, std::vector<std::string>* names);

private:
    int32 SimpleCommand(const char* verb, const char* argument);
    bool Exchange(const std::string& command, std::string* text, int32* code, int32* replyClass);
    // The type command, the data connection, the transfer command and (active) the server's connection.
    bool BeginTransfer(bool image, const std::string& command, std::string* replyText);
    // Closes the data connection and reads the completion reply: 0 or -1.
    int32 FinishTransfer();
    bool AcceptData();
    void DropControl();
    void Pause(int64 microseconds);
    int32 Transfer(const char* remoteName, const char* localPath, bool image, FtpContextProgress callback,
                   void* context);
    // Receives the data connection's bytes until it ends, at most limit: false when there were more.
    bool ReceiveAll(std::string* data, int32 limit);

    uint32 mFlags = 0;
    std::unique_ptr<Socket> mControl;
    std::unique_ptr<Socket> mData;
    std::string mHost;
    std::string mUser;
    std::string mPassword;
    FtpProgressCallback mProgress = nullptr;
    bool mPasswordInTheClear = true;
    int32 mTimeout = kDefaultTimeout;
    int32 mPort = kDefaultPort;
    std::function<void(int64)> mSnooze;
    // The last line read ended because the connection failed.
    bool mLineFailed = false;
};
