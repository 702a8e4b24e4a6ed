// FtpClient's control connection: replies, log-in and the commands without data.
#include "net/FtpClient.h"

#include "CORVEX/UtilityKit/CxClock.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

// Telnet bytes: 0xFF introduces a command, and after WILL, WONT, DO or DONT one option byte
// follows.
constexpr uint8 kIac = 0xFF;
constexpr uint8 kWill = 0xFB;
constexpr uint8 kWont = 0xFC;
constexpr uint8 kDo = 0xFD;
constexpr uint8 kDont = 0xFE;
// ReadLine ends a line at this byte, whether it comes bare or after kIac.
constexpr uint8 kLineEnd = 0xEC;
// Bytes of one line the reader passes over beyond its buffer before it gives the line up.
constexpr int32 kMaxDiscarded = 64 * 1024;

constexpr const char* kClosedText = "Remote host has closed the connection.\n";

// A CR or LF inside a name would end its command early and start another. Null is refused too;
// other control characters pass.
bool Printable(const char* text) {
    return text != nullptr && std::strpbrk(text, "\r\n") == nullptr;
}

// An anonymous log-in's password is an address the server asks for, no secret.
bool AnonymousUser(const std::string& user) {
    return strcasecmp(user.c_str(), "anonymous") == 0 || strcasecmp(user.c_str(), "ftp") == 0;
}

// A text that held a password is overwritten before its memory is given back.
void Wipe(std::string& text) {
    // Unlike a plain memset before clear(), this call is not optimised away.
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// "220 Ready" gives 220. Text that doesn't start with a number gives 0, which belongs to no reply
// class.
int32 CodeOf(const char* line) {
    // The reply code is the line's first three characters; a shorter line stops at its end.
    char digits[4] = {};
    for (int32 i = 0; i < 3 && line[i] != '\0'; ++i)
        digits[i] = line[i];
    return int32(std::strtol(digits, nullptr, 10));
}

} // namespace

FtpClient::FtpClient() : mSnooze([](int64 microseconds) { Snooze(microseconds); }) {}

FtpClient::~FtpClient() {
    Wipe(mPassword);
}

void FtpClient::SetPassive(bool passive) {
    mFlags = passive ? mFlags | kPassive : mFlags & ~kPassive;
}

// Reads no greeting and leaves the logged-in flag as it was.
void FtpClient::AdoptControl(Socket socket) {
    mControl = std::make_unique<Socket>(std::move(socket));
    mControl->SetTimeout(mTimeout);
}

void FtpClient::Pause(int64 microseconds) {
    if (mSnooze)
        mSnooze(microseconds);
}

// Ends the control connection and the logged-in state together; a data connection is left alone.
void FtpClient::DropControl() {
    mControl.reset();
    mFlags &= ~kLoggedIn;
}

bool FtpClient::SendCommand(const std::string& command) {
    // The explicit length of 3 keeps the NUL in the set; built from the literal alone, the string
    // would stop before it. The size limit doesn't count the CR LF added below.
    if (!mControl || command.size() > size_t(kMaxCommand) ||
        command.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return false;
    std::string line = command + "\r\n";
    mControl->Send(line.data(), int32(line.size()), 0);
    // The line may have carried a password.
    Wipe(line);
    // True means the command was accepted and handed to the socket, not that it arrived; a broken
    // connection shows when the reply is read.
    return true;
}

// Takes one byte at a time, so nothing after the line's end is consumed. A line too long for the
// buffer is cut but read on to its end. The result is true even if the connection fails midway:
// mLineFailed tells that, and line holds what had arrived.
bool FtpClient::ReadLine(char* line, int32 size) {
    mLineFailed = false;
    if (size <= 0)
        return mControl != nullptr;
    line[0] = '\0';
    if (!mControl)
        return false;
    int32 count = 0;
    int32 discarded = 0;
    auto store = [&](uint8 byte) {
        if (count < size - 1)
            line[count++] = char(byte);
        else
            ++discarded;
    };
    auto next = [&](uint8* byte) {
        if (mControl->Receive(byte, 1, 0) == 1)
            return true;
        mLineFailed = true;
        return false;
    };
    uint8 byte = 0;
    // When the surplus reaches its limit the loop stops without setting mLineFailed, and the next
    // call goes on in the middle of the same line.
    while (discarded < kMaxDiscarded && next(&byte)) {
        if (byte == '\n' || byte == kLineEnd)
            break;
        if (byte == '\r')
            continue;
        if (byte != kIac) {
            store(byte);
            continue;
        }
        uint8 command = 0;
        if (!next(&command))
            break;
        if (command == kWill || command == kWont || command == kDo || command == kDont) {
            uint8 option = 0;
            if (!next(&option))
                break;
            // WILL and WONT get DONT, DO and DONT get WONT, so FF FB 01 is answered with FF FE 01.
            const uint8 answer[3] = {kIac, command == kWill || command == kWont ? kDont : kWont, option};
            mControl->Send(answer, 3, 0);
        } else if (command == kLineEnd) {
            break;
        } else {
            // Telnet doubles a data byte of 0xFF, so FF FF stores a single one.
            store(command);
        }
    }
    // store keeps count at size - 1 or below, which leaves room for the zero.
    line[count] = '\0';
    return true;
}

// A '-' as fourth character opens a reply of several lines, which ends at the line that repeats
// the code before a blank: "230-Welcome" runs until "230 Done". Any output may be null. With a
// connection the result is true even if reading failed, so callers have to look at the code or
// class.
bool FtpClient::ReadReply(std::string* text, int32* code, int32* replyClass) {
    std::string reply;
    int32 replyCode = 0;
    const bool connected = mControl != nullptr;
    char line[kLineSize];
    auto append = [&](const char* part) {
        // Text beyond the limit is dropped while its lines are still read, so the next reply
        // starts in the right place. With 8190 bytes held, "230 ok" adds only "23".
        const size_t room = size_t(kMaxReply) - std::min(reply.size(), size_t(kMaxReply));
        const std::string added = std::string(part) + "\n";
        reply.append(added, 0, std::min(room, added.size()));
    };
    if (connected) {
        ReadLine(line, kLineSize);
        append(line);
        replyCode = CodeOf(line);
        if (std::strlen(line) >= 4 && line[3] == '-' && !mLineFailed) {
            // Copied because the following lines overwrite the buffer.
            const std::string first(line, 3);
            bool ended = false;
            for (int32 lines = 0; lines < kMaxReplyLines && mControl; ++lines) {
                ReadLine(line, kLineSize);
                append(line);
                if (std::strncmp(line, first.c_str(), 3) == 0 && line[3] == ' ') {
                    ended = true;
                    break;
                }
                if (mLineFailed)
                    break;
            }
            // A reply cut off before its last line is no answer.
            if (!ended)
                replyCode = 0;
        }
    } else {
        replyCode = 421;
        reply = kClosedText;
    }
    // With 421 the server announces that it is closing the connection, so mControl can be null
    // after any reply.
    if (replyCode == 421)
        DropControl();
    if (code != nullptr)
        *code = replyCode;
    if (replyClass != nullptr)
        *replyClass = replyCode / 100;
    if (text != nullptr)
        *text = reply;
    return connected;
}

// False leaves the outputs untouched, as the command was not sent. True says only that a reply was
// read, not that the server agreed.
bool FtpClient::Exchange(const std::string& command, std::string* text, int32* code, int32* replyClass) {
    if (!SendCommand(command))
        return false;
    return ReadReply(text, code, replyClass);
}

// Connects, reads the greeting and sends USER; PASS follows only on 331, while 230 and 202 log in
// without it. Host, user and password are kept, so KeepAlive can log in again. Once connected,
// both success and failure end with a pause of two seconds.
int32 FtpClient::Login(const char* host, const char* user, const char* password) {
    // KeepAlive passes the pointers of these very members. Comparing addresses avoids assigning a
    // string from itself and, for the password, wiping it before it is copied.
    if (host != mHost.c_str())
        mHost = host != nullptr ? host : "";
    if (user != mUser.c_str())
        mUser = user != nullptr ? user : "";
    if (password != mPassword.c_str()) {
        Wipe(mPassword);
        mPassword = password != nullptr ? password : "";
    }
    mData.reset();
    mControl.reset();
    if (!Printable(mUser.c_str()) || !Printable(mPassword.c_str()) || mHost.empty())
        return kLoginFailed;
    mControl = std::make_unique<Socket>(Socket::kStream);
    mControl->SetTimeout(mTimeout);
    mControl->SetConnectTimeout(mTimeout);
    if (mControl->Connect(mHost.c_str(), mPort) != 0)
        return kLoginFailed;
    auto fail = [this](int32 result) {
        DropControl();
        Pause(2000000);
        return result;
    };
    int32 code = 0;
    int32 replyClass = 0;
    if (!ReadReply(nullptr, &code, &replyClass) || code == 421 || replyClass == 5)
        return fail(kLoginFailed);
    if (!Exchange("USER " + mUser, nullptr, &code, &replyClass))
        return fail(kLoginFailed);
    if (code == 331) {
        // Decided before the command is built, so a password that may not go out never reaches the
        // socket. An empty one is still sent.
        if (!mPassword.empty() && !AnonymousUser(mUser) && !mPasswordInTheClear)
            return fail(kLoginFailed);
        std::string command = "PASS " + mPassword;
        const bool answered = Exchange(command, nullptr, &code, &replyClass);
        // SendCommand wipes only its own line, so this copy is wiped here, before either outcome
        // returns.
        Wipe(command);
        if (!answered || replyClass != 2)
            return fail(kPasswordRefused);
    } else if (code != 230 && code != 202) {
        return fail(kLoginFailed);
    }
    mFlags |= kLoggedIn;
    Pause(2000000);
    return 0;
}

// A null or empty argument turns into the root, whatever the verb: ChangeDir(nullptr) sends "CWD
// /". Only a 2xx reply counts as success.
int32 FtpClient::SimpleCommand(const char* verb, const char* argument) {
    std::string command = std::string(verb) + " " + (argument != nullptr ? argument : "");
    if (argument == nullptr || argument[0] == '\0')
        command += "/";
    int32 replyClass = 0;
    if (!mControl || !Exchange(command, nullptr, nullptr, &replyClass))
        return -1;
    return replyClass == 2 ? 0 : -1;
}

int32 FtpClient::Delete(const char* name) {
    return SimpleCommand("DELE", name);
}

int32 FtpClient::MakeDir(const char* name) {
    return SimpleCommand("MKD", name);
}

int32 FtpClient::RemoveDir(const char* name) {
    return SimpleCommand("RMD", name);
}

int32 FtpClient::ChangeDir(const char* path) {
    return SimpleCommand("CWD", path);
}

bool FtpClient::Rename(const char* from, const char* to) {
    // The new name is checked before RNFR goes out, as refusing it later would leave the server
    // waiting for the second half of the rename.
    if (!mControl || from == nullptr || to == nullptr || !Printable(to))
        return false;
    int32 replyClass = 0;
    // RNFR has to be answered with a 3xx reply, which asks for the RNTO that completes it.
    if (!Exchange(std::string("RNFR ") + from, nullptr, nullptr, &replyClass) || replyClass != 3)
        return false;
    if (!Exchange(std::string("RNTO ") + to, nullptr, nullptr, &replyClass))
        return false;
    return replyClass == 2;
}

int32 FtpClient::GetCurrentDir(std::string* path) {
    std::string text;
    int32 replyClass = 0;
    if (path == nullptr || !mControl || !Exchange("PWD", &text, nullptr, &replyClass) || replyClass != 2)
        return -1;
    // The path stands between the first two quotes: 257 "/pub" is current gives /pub. Without a
    // second quote the rest of the reply is taken, its line end included.
    const size_t first = text.find('"');
    if (first == std::string::npos)
        return -1;
    const size_t second = text.find('"', first + 1);
    *path = second == std::string::npos ? text.substr(first + 1) : text.substr(first + 1, second - first - 1);
    return 0;
}

// Without a connection it logs in again with the stored values and returns -1 even if that works,
// so -1 doesn't mean the client is still disconnected. A new session starts without the directory
// chosen in the old one.
int32 FtpClient::KeepAlive() {
    if (!mControl) {
        Login(mHost.c_str(), mUser.c_str(), mPassword.c_str());
        return -1;
    }
    int32 replyClass = 0;
    if (!Exchange("NOOP", nullptr, nullptr, &replyClass))
        return -1;
    return replyClass == 2 ? 0 : -1;
}
