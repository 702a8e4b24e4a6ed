/*
 * Drives an FTP client against scripted peers and checks both what it returns and the bytes it
 * sends. Reply and command cases preload one end of a socket pair; log-in and transfer cases run
 * loopback servers that follow a script, one for the control connection and, for passive
 * transfers, another for the data. A transfer case must log in first, and its script lists the
 * commands in the order the client has to send them. Servers are waited for before their received
 * bytes are compared where the client's return alone does not settle them.
 */
#include "net/FtpClient.h"

#include "net/LoopbackServer.h"
#include "net/SocketPair.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A client whose control connection already holds the server's bytes.
struct ScriptedControl {
    explicit ScriptedControl(const std::string& bytes, bool end = true) {
        // The replies are written before the client gets its end, so they are already waiting at
        // the first read.
        pair.Write(bytes);
        // Closing only the sending direction lets the client see the end of the stream after the
        // last reply instead of waiting out its timeout, while the peer can still read what the
        // client sends.
        if (end)
            ::shutdown(pair.peer, SHUT_WR);
        client.SetTimeout(2000);
        client.AdoptControl(pair.Take());
    }
    // Declared before the client and so destroyed after it.
    SocketPair pair;
    FtpClient client;
};

struct Reply {
    // The -7 defaults below match no expected result, so a value that ReadReply left unset shows
    // up in a comparison.
    bool connected = false;
    int32 code = -7;
    int32 replyClass = -7;
    std::string text;
};

Reply Read(FtpClient& client) {
    Reply reply;
    reply.connected = client.ReadReply(&reply.text, &reply.code, &reply.replyClass);
    return reply;
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps line ends as stored. A file that can't be opened reads as an empty string.
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// A control script: greeting and log-in without a password, then the exchanges given.
LoopbackScript LoggedIn() {
    // The 230 directly after USER completes the log-in, so these scripts need no PASS exchange.
    return LoopbackScript().Send("220 ready\r\n").ReadUntil("USER anonymous\r\n").Send("230 in\r\n");
}

std::string PassiveReply(uint16_t port) {
    // The port travels as two numbers, high byte first: 533 becomes 2,21. The address is
    // deliberately not the loopback one, so a client that followed it would miss the data server.
    return "227 Entering Passive Mode (10,0,0,5," + std::to_string(port / 256) + "," +
           std::to_string(port % 256) + ")\r\n";
}

FtpClient* Connect(FtpClient& client, const LoopbackServer& server) {
    client.SetPort(server.Port());
    client.SetTimeout(3000);
    // Login pauses for two seconds through this function; an empty one keeps the tests quick.
    client.SetSnoozeFunction([](int64) {});
    return client.Login("127.0.0.1", "anonymous", "guest") == 0 ? &client : nullptr;
}

} // namespace

TEST(FtpReplies, SingleAndMultiLineReplies) {
    // A reply opened by "220-" runs until a line with the same code and a space. "1500 c" starts
    // with 150 but has a digit in fourth place, so it is text within the reply, and a bare "226"
    // is complete by itself.
    ScriptedControl multi(
        "220-Welcome\r\n220-to the server\r\n220 Ready\r\n150-a\r\n150-b\r\n1500 c\r\n150 d\r\n226\r\n");
    Reply first = Read(multi.client);
    EXPECT_TRUE(first.connected);
    EXPECT_EQ(first.code, 220);
    EXPECT_EQ(first.replyClass, 2);
    EXPECT_EQ(first.text, "220-Welcome\n220-to the server\n220 Ready\n");
    EXPECT_EQ(Read(multi.client).text, "150-a\n150-b\n1500 c\n150 d\n");
    EXPECT_EQ(Read(multi.client).code, 226);
    // The script has run out: the end of the stream gives code 0 and class 0, and later commands
    // fail with -1.
    Reply closed = Read(multi.client);
    EXPECT_EQ(closed.code, 0);
    EXPECT_EQ(closed.replyClass, 0);
    EXPECT_EQ(multi.client.ChangeDir("x"), -1);

    ScriptedControl cut("220-Welcome\r\n220-and then nothing");
    EXPECT_EQ(Read(cut.client).code, 0) << "a reply cut before its last line is no answer";
}

TEST(FtpReplies, TelnetOptionsAreRefused) {
    // The literals are split because a hex escape would swallow a following digit: \x01 and the 0
    // of "220" must stay apart. The options sit inside the code and the text to show that they are
    // taken out wherever they fall.
    ScriptedControl telnet(std::string("22\xFF\xFB\x01"
                                       "0 o\xFF\xFD\x18k \xFF\xFFx\r\n",
                                       17));
    Reply reply = Read(telnet.client);
    EXPECT_EQ(reply.code, 220);
    EXPECT_EQ(reply.text, "220 ok \xFFx\n");
    // An offer (FB) is answered with FE and a request (FD) with FC, each with the option's own
    // number. The doubled FF is no option but one literal FF in the text.
    EXPECT_EQ(telnet.pair.ReadAll(), std::string("\xFF\xFE\x01\xFF\xFC\x18", 6));
    // The byte EC ends a line as a line break does, so two replies are read.
    ScriptedControl lineEnd("331 a\xEC"
                            "230 b\r\n");
    EXPECT_EQ(Read(lineEnd.client).code, 331);
    EXPECT_EQ(Read(lineEnd.client).code, 230);
}

TEST(FtpReplies, LongLinesAreCutAndServiceClosingDropsTheConnection) {
    ScriptedControl reply("200 " + std::string(10000, 'a') + "\r\n421 bye\r\n");
    Reply longReply = Read(reply.client);
    EXPECT_EQ(longReply.code, 200);
    // The line has 10004 characters. The text stops at the limit, and the remainder must be
    // discarded, or the next read would take it for a reply instead of finding 421.
    EXPECT_EQ(longReply.text.size(), size_t(FtpClient::kLineSize));
    EXPECT_EQ(Read(reply.client).code, 421);
    EXPECT_FALSE(reply.client.HasControlConnection());
    EXPECT_EQ(reply.client.ChangeDir("x"), -1);
    // With the connection gone, reading still reports 421, with a text of the client's own and
    // connected false.
    Reply after = Read(reply.client);
    EXPECT_FALSE(after.connected);
    EXPECT_EQ(after.code, 421);
    EXPECT_EQ(after.text, "Remote host has closed the connection.\n");
}

TEST(FtpCommands, ArgumentsWithLineBreaksAreNeverSent) {
    // The peer's sending side stays open, so the refusals below can't come from a closed
    // connection.
    ScriptedControl control("250 ok\r\n", false);
    EXPECT_EQ(control.client.Delete("a\r\nDELE b"), -1);
    // Only the second name is bad, yet nothing at all is sent: both names are checked before the
    // first command goes out.
    EXPECT_FALSE(control.client.Rename("a", "b\nc"));
    EXPECT_EQ(control.pair.ReadAll(), "");
    // An empty name is sent as "/".
    EXPECT_EQ(control.client.Delete(""), 0);
    EXPECT_EQ(control.pair.ReadAll(), "DELE /\r\n");
}

TEST(FtpLogin, UserAndPasswordReplies) {
    struct Case {
        LoopbackScript script;
        int32 result;
        bool sentPass;
    } cases[] = {
        {LoopbackScript().Send("220 hi\r\n").ReadUntil("USER").Send("230 in\r\n"), 0, false},
        {LoopbackScript()
             .Send("220 hi\r\n")
             .ReadUntil("USER")
             .Send("331 pw\r\n")
             .ReadUntil("PASS")
             .Send("530 no\r\n"),
         FtpClient::kPasswordRefused, true},
        {LoopbackScript().Send("220 hi\r\n").ReadUntil("USER").Send("530 no\r\n"), FtpClient::kLoginFailed,
         false},
        {LoopbackScript().Send("421 busy\r\n"), FtpClient::kLoginFailed, false},
    };
    // The same 530 gives different results by its place: after PASS it means a refused password,
    // after USER a failed log-in. A 230 after USER ends the log-in without PASS.
    for (Case& c : cases) {
        LoopbackServer server({c.script});
        FtpClient client;
        client.SetPort(server.Port());
        client.SetTimeout(3000);
        std::vector<int64> pauses;
        client.SetSnoozeFunction([&](int64 microseconds) { pauses.push_back(microseconds); });
        EXPECT_EQ(client.Login("127.0.0.1", "user", "secret"), c.result);
        EXPECT_EQ(client.IsLoggedIn(), c.result == 0);
        // One pause of two seconds is asked for in each case, even when the server greets with
        // 421.
        EXPECT_EQ(pauses, std::vector<int64>{2000000});
        // A failed log-in also gives up the control connection.
        EXPECT_EQ(client.HasControlConnection(), c.result == 0);
        server.WaitDone();
        EXPECT_EQ(server.Received(0).find("PASS secret\r\n") != std::string::npos, c.sentPass);
    }
}

TEST(FtpLogin, AnOwnerCanKeepASecretPasswordOffThePlainConnection) {
    // A plain connection carries PASS readable to anyone on the way: an owner that switched sending it
    // off sends no secret password; an anonymous log-in's address is no secret.
    struct Case {
        const char* user;
        const char* password;
        bool allowed;
        int32 result;
        bool sentPass;
    } cases[] = {
        {"user", "secret", false, FtpClient::kLoginFailed, false},
        {"user", "secret", true, 0, true},
        {"anonymous", "me@example.org", false, 0, true},
        {"FTP", "me@example.org", false, 0, true},
        {"user", "", false, 0, true},
    };
    // The first case fails although the script would accept the password, because the client stops
    // at the 331. "FTP" counts as an anonymous user, and an empty password is no secret, so PASS
    // goes out for both with sending switched off.
    for (const Case& c : cases) {
        LoopbackServer server({LoopbackScript()
                                   .Send("220 hi\r\n")
                                   .ReadUntil("USER")
                                   .Send("331 pw\r\n")
                                   .ReadUntil("PASS", 500)
                                   .Send("230 in\r\n")});
        {
            // The inner block ends the client before the server is waited for.
            FtpClient client;
            client.SetPort(server.Port());
            client.SetTimeout(1000);
            client.SetSnoozeFunction([](int64) {});
            client.AllowPasswordInTheClear(c.allowed);
            EXPECT_EQ(client.Login("127.0.0.1", c.user, c.password), c.result) << c.user << " " << c.allowed;
            EXPECT_EQ(client.IsLoggedIn(), c.result == 0);
        }
        server.WaitDone();
        EXPECT_EQ(server.Received(0).find("PASS") != std::string::npos, c.sentPass) << c.user;
    }
}

TEST(FtpData, PassiveReplyGivesOnlyAPort) {
    int32 port = 0;
    // 2 * 256 + 21 = 533.
    EXPECT_TRUE(FtpClient::ParsePassiveReply("227 Entering Passive Mode (10,0,0,5,2,21)", &port));
    EXPECT_EQ(port, 533);
    // A number above 255 keeps its low byte: 258 counts as 2, which gives 533 again.
    EXPECT_TRUE(FtpClient::ParsePassiveReply("227 (10,0,0,5,258,21)", &port));
    EXPECT_EQ(port, 533);
    // Both the parentheses and all six numbers are required.
    EXPECT_FALSE(FtpClient::ParsePassiveReply("227 10,0,0,5,2,21", &port));
    EXPECT_FALSE(FtpClient::ParsePassiveReply("227 (10,0,0,5,2)", &port));
}

TEST(FtpData, SizesAndNames) {
    EXPECT_EQ(FtpClient::ExpectedSize("150 Opening BINARY connection for a.mid (500 bytes)\n"), 500);
    EXPECT_EQ(FtpClient::ExpectedSize("150 Sending 500 bytes\n"), 500);
    // Without a byte count in the reply, a fixed one million is assumed.
    EXPECT_EQ(FtpClient::ExpectedSize("150 Here it comes\n"), 1000000);
    struct Case {
        std::string data;
        std::vector<std::string> names;
    } cases[] = {
        {"a.mid\r\nb.mid\r\n", {"a.mid", "b.mid"}},
        {"a.mid\r\nb.mid", {"a.mid"}},
        {"na\x80me\r\n", {"na", "me"}},
        {"\r\nx\r\n", {"", "x"}},
        {std::string("a\r\n\0b\r\n", 7), {"a", "b"}},
        {std::string("\0a\r\n", 4), {}},
    };
    // A name counts only once something ends it, so "b.mid" without a line break is dropped. The
    // byte 0x80 ends a name too. A zero byte ahead of a later name is skipped, but data that
    // starts with one gives no names.
    for (const Case& c : cases) {
        std::vector<std::string> names;
        FtpClient::SplitNames(c.data, &names);
        EXPECT_EQ(names, c.names);
    }
}

TEST(FtpTransfers, PassiveDownloadJoinsThePortToTheControlPeer) {
    TempFolder folder;
    LoopbackServer data({LoopbackScript().Send("hello").Close()});
    // The 150 and the 226 arrive together, so the client has to keep the second reply until the
    // data connection has ended.
    LoopbackServer control({LoggedIn()
                                .ReadUntil("TYPE I\r\n")
                                .Send("200 ok\r\n")
                                .ReadUntil("PASV\r\n")
                                .Send(PassiveReply(data.Port()))
                                .ReadUntil("RETR a.mid\r\n")
                                .Send("150 Opening (5 bytes)\r\n226 done\r\n")});
    FtpClient client;
    ASSERT_NE(Connect(client, control), nullptr);
    client.SetPassive(true);
    const std::string target = folder.Path() + "/a.mid";
    EXPECT_EQ(client.Download("a.mid", target.c_str(), true), 0);
    EXPECT_EQ(ReadFile(target), "hello");
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    EXPECT_EQ(data.Accepted(), 1) << "the data went to 127.0.0.1, not to the address in the reply";
}

TEST(FtpTransfers, ProgressIsToldOncePerBlockEvenWhenItArrivesInPieces) {
    TempFolder folder;
    // The delay splits six bytes into two arrivals that still belong to one block.
    LoopbackServer data({LoopbackScript().Send("abc").Delay(150).Send("def").Close()});
    LoopbackServer control({LoggedIn()
                                .ReadUntil("TYPE I\r\n")
                                .Send("200 ok\r\n")
                                .ReadUntil("PASV\r\n")
                                .Send(PassiveReply(data.Port()))
                                .ReadUntil("RETR a.mid\r\n")
                                .Send("150 Opening (6 bytes)\r\n226 done\r\n")});
    FtpClient client;
    ASSERT_NE(Connect(client, control), nullptr);
    client.SetPassive(true);
    // The callback captures nothing, so its record must be static; clearing it keeps a repeated
    // run from seeing old calls.
    static std::vector<std::pair<int64, int64>> calls;
    calls.clear();
    client.SetProgressCallback([](int64 done, int64 other) {
        calls.emplace_back(done, other);
        return false;
    });
    const std::string target = folder.Path() + "/a.mid";
    EXPECT_EQ(client.Download("a.mid", target.c_str(), true), 0);
    EXPECT_EQ(ReadFile(target), "abcdef");
    // A download reports 0 as the second value, where an upload reports the file's size.
    EXPECT_EQ(calls, (std::vector<std::pair<int64, int64>>{{6, 0}}));
}

TEST(FtpTransfers, FailedDownloadLeavesTheTargetAlone) {
    TempFolder folder;
    LoopbackServer data({LoopbackScript().Hold(1000)});
    LoopbackServer control({LoggedIn()
                                .ReadUntil("TYPE I\r\n")
                                .Send("200 ok\r\n")
                                .ReadUntil("PASV\r\n")
                                .Send(PassiveReply(data.Port()))
                                .ReadUntil("RETR a.mid\r\n")
                                .Send("550 no such file\r\n")});
    FtpClient client;
    ASSERT_NE(Connect(client, control), nullptr);
    client.SetPassive(true);
    const std::string target = folder.Path() + "/a.mid";
    // The temporary stream closes at the end of the statement, so "old" is on disk before the
    // download starts.
    std::ofstream(target) << "old";
    // The data connection opens, but the 550 to RETR must end the download before the existing
    // file is replaced.
    EXPECT_EQ(client.Download("a.mid", target.c_str(), true), -1);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

TEST(FtpTransfers, AsciiUploadSendsLineEndsAsCrLf) {
    TempFolder folder;
    const std::string source = folder.Path() + "/x.mid";
    std::ofstream(source, std::ios::binary) << "A\nB";
    LoopbackServer data({LoopbackScript().Hold(2000)});
    LoopbackServer control({LoggedIn()
                                .ReadUntil("TYPE A\r\n")
                                .Send("200 ok\r\n")
                                .ReadUntil("PASV\r\n")
                                .Send(PassiveReply(data.Port()))
                                .ReadUntil("STOR pub/x.mid\r\n")
                                .Send("150 go\r\n")
                                .Delay(50)
                                .Send("226 stored\r\n")});
    FtpClient client;
    ASSERT_NE(Connect(client, control), nullptr);
    client.SetPassive(true);
    // The leading slash is not sent: the script waits for "STOR pub/x.mid".
    EXPECT_EQ(client.Upload("/pub/x.mid", source.c_str(), false), 0);
    // The upload can return before the data server has finished recording, so its bytes are read
    // only after this wait.
    data.WaitDone();
    EXPECT_EQ(data.Received(0), "A\r\nB");
    // The source can't be opened, which has a result of its own, apart from the server's refusals.
    EXPECT_EQ(client.Upload("x", (folder.Path() + "/missing").c_str(), false), FtpClient::kFileError);
}

TEST(FtpTransfers, AnUploadStoppedByItsProgressDeletesThePartlyStoredFile) {
    TempFolder folder;
    const std::string source = folder.Path() + "/x.mid";
    // The size needs three blocks: 8192, 8192 and 3616 bytes.
    std::ofstream(source, std::ios::binary) << std::string(20000, 'x');
    LoopbackServer data({LoopbackScript().Hold(2000)});
    LoopbackServer control({LoggedIn()
                                .ReadUntil("TYPE I\r\n")
                                .Send("200 ok\r\n")
                                .ReadUntil("PASV\r\n")
                                .Send(PassiveReply(data.Port()))
                                .ReadUntil("STOR pub/x.mid\r\n")
                                .Send("150 go\r\n")
                                .Delay(50)
                                .Send("426 aborted\r\n")
                                .ReadUntil("DELE pub/x.mid\r\n")
                                .Send("250 deleted\r\n")});
    FtpClient client;
    ASSERT_NE(Connect(client, control), nullptr);
    client.SetPassive(true);
    static std::vector<std::pair<int64, int64>> calls;
    calls.clear();
    client.SetProgressCallback([](int64 done, int64 size) {
        calls.emplace_back(done, size);
        // Returning true asks the client to stop.
        return true;
    });
    EXPECT_EQ(client.Upload("/pub/x.mid", source.c_str(), true), FtpClient::kStopped);
    EXPECT_EQ(calls, (std::vector<std::pair<int64, int64>>{{8192, 20000}}));
    data.WaitDone();
    // The block is sent before its progress is told, so exactly one block reached the server. The
    // client then reads the 426 before it sends DELE on the same connection.
    EXPECT_EQ(data.Received(0).size(), size_t(8192));
    EXPECT_NE(control.Received(0).find("DELE pub/x.mid\r\n"), std::string::npos);
}

TEST(FtpTransfers, ActiveModeAcceptsOnlyWithinTheTimeout) {
    LoopbackServer control({LoggedIn()
                                .ReadUntil("TYPE A\r\n")
                                .Send("200 ok\r\n")
                                .ReadUntil("PORT 127,0,0,1,")
                                .Send("200 port ok\r\n")
                                .ReadUntil("LIST\r\n")
                                .Send("150 here\r\n")});
    FtpClient client;
    ASSERT_NE(Connect(client, control), nullptr);
    // Shortened only after the log-in, which keeps its three seconds; the wait for the server's
    // connection then ends after 100 milliseconds.
    client.SetTimeout(100);
    // The old content shows that a failed listing still empties the text.
    std::string text = "x";
    EXPECT_EQ(client.List(nullptr, &text), -1) << "the server never connected";
    EXPECT_EQ(text, "");
}

TEST(FtpCommands, KeepAliveLogsInAgainAfterTheServerClosed) {
    // One script per connection: the first session ends with 421 at NOOP, the second serves the
    // new log-in and answers NOOP with 200.
    LoopbackServer server({LoggedIn().ReadUntil("NOOP\r\n").Send("421 closing\r\n"),
                           LoggedIn().ReadUntil("NOOP\r\n").Send("200 fine\r\n")});
    FtpClient client;
    ASSERT_NE(Connect(client, server), nullptr);
    EXPECT_EQ(client.KeepAlive(), -1);
    EXPECT_FALSE(client.HasControlConnection());
    // This call finds no connection and logs in with the user name given to Login earlier. Its -1
    // does not mean the log-in failed, so IsLoggedIn has to be asked.
    EXPECT_EQ(client.KeepAlive(), -1) << "it logs in again, and still reports no answer";
    EXPECT_TRUE(client.IsLoggedIn());
    EXPECT_EQ(client.KeepAlive(), 0);
    EXPECT_EQ(server.Accepted(), 2);
}
